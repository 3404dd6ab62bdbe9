/*
 * Merges a delivered set of engine tables (engines, option equivalents, field links) into the
 * local ones, which are SQLite files. MergeMachineTables drives it: open() checks that the local
 * files exist and are not held open, checks each delivered file, opens the local engines for
 * writing with the other two attached as "leq" and "lpa", and loads the delivered equivalents and
 * links into memory by engine id. One immediate transaction then walks the delivered engines, lets
 * MergeDecision choose an action for each, and copies the record and its rows. ResetMachineStates
 * and the deleted-engine list follow, then COMMIT. Any exception rolls back and closes every
 * handle.
 */
#include "UpdMerge.h"

#include <sqlite3.h>
#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cmath>

#include "Cp1252.h"
#include "TableDefs.h"
#include "TdbConnection.h"
#include "TdbDatabase.h"
#include "TdbTable.h"

namespace {

QString quoted(const QString& name) {
  return TdbConnection::quoteName(name);
}

// A null pointer, as SQLite returns for NULL, gives a null QString.
QString text(const unsigned char* s) {
  return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}

// The value of a result column as it is stored.
QVariant columnValue(sqlite3_stmt* st, int i) {
  // NULL and unknown column types give an invalid QVariant, which convertValue treats as null.
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT:
      return QVariant(text(sqlite3_column_text(st, i)));
    // A blob is read as UTF-8 text, so it goes through the text branches of convertValue like any
    // string.
    case SQLITE_BLOB:
      return QVariant(QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                        sqlite3_column_bytes(st, i)));
    default:
      return {};
  }
}

// Only the first 40 characters of the value go into the message. No caller catches the exception,
// so one bad value refuses the whole delivery.
[[noreturn]] void refuseValue(const QString& field, const QVariant& value) {
  throw EDeliveryRefused(
      QStringLiteral("Der gelieferte Wert \"%1\" passt nicht in das Feld %2.").arg(value.toString().left(40), field));
}

// A delivered value as the local field stores it: texts never NULL and cut to
// the field's size, integers within 32 bits, dates and numbers finite.
QVariant convertValue(const TdbFieldDef& def, const QVariant& value) {
  // Covers both the invalid variant columnValue returns for NULL and an explicitly null one.
  const bool null = !value.isValid() || value.isNull();
  const int tid = value.typeId();
  switch (def.type) {
    case TdbFieldType::String:
    case TdbFieldType::Memo: {
      // Text fields never store NULL: a NULL delivered text becomes the empty string.
      if (null) return QString(QLatin1String(""));
      // A double is written with 17 significant digits so that it reads back as the same number,
      // e.g. 0.1 gives "0.10000000000000001".
      const QString s = tid == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17) : value.toString();
      // Only String fields are cut to the field's size with tdbFitText; Memo text is kept whole.
      return def.type == TdbFieldType::String ? tdbFitText(s, def.size) : s;
    }
    case TdbFieldType::Integer:
    case TdbFieldType::Boolean: {
      if (null) return {};
      qint64 n = 0;
      if (tid == QMetaType::LongLong) {
        n = value.toLongLong();
      } else if (tid == QMetaType::Double) {
        const double d = value.toDouble();
        // A double is taken only when it is finite, whole and within ±2147483647. For example, 3.0
        // becomes 3 while 3.5 or infinity refuses the delivery.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 2147483647.0) refuseValue(def.name, value);
        n = qint64(d);
      } else {
        const QString s = value.toString().trimmed();
        // Blank text counts as NULL rather than as a conversion failure.
        if (s.isEmpty()) return {};
        bool ok = false;
        n = s.toLongLong(&ok);
        if (!ok) refuseValue(def.name, value);
      }
      // The 32-bit range check also covers integers and parsed texts, so 4294967296 is refused
      // whichever way it was stored.
      if (n < INT_MIN || n > INT_MAX) refuseValue(def.name, value);
      // Any nonzero number is true, e.g. 5 gives true and 0 gives false.
      if (def.type == TdbFieldType::Boolean) return n != 0;
      return int(n);
    }
    case TdbFieldType::Date:
    case TdbFieldType::DateTime:
    case TdbFieldType::Float: {
      if (null) return {};
      double d = 0;
      // Stored numbers are used directly; only text has to be parsed.
      if (tid == QMetaType::LongLong || tid == QMetaType::Double) {
        d = value.toDouble();
      } else {
        const QString s = value.toString().trimmed();
        if (s.isEmpty()) return {};
        bool ok = false;
        d = s.toDouble(&ok);
        if (!ok) refuseValue(def.name, value);
      }
      if (!std::isfinite(d)) refuseValue(def.name, value);
      // A Date keeps only its whole part, truncated toward zero: 45000.75 becomes 45000.
      if (def.type == TdbFieldType::Date) d = std::trunc(d);
      return d;
    }
  }
  return {};
}

// Binds the values in order to SQLite's 1-based parameter positions.
void bindAll(sqlite3_stmt* st, const QVariantList& values) {
  for (int i = 0; i < values.size(); ++i) TdbConnection::bind(st, i + 1, values[i]);
}

// Returns the quoted field names in definition order. SELECT and INSERT both use this list, so
// column i of a result always matches def.fields[i] and Row index i.
QString fieldList(const TableDefs::Table& def, int from = 0) {
  QStringList cols;
  for (int i = from; i < def.fields.size(); ++i) cols << quoted(def.fields[i].name);
  return cols.join(QLatin1String(", "));
}

// Name comparison ignores case. A field missing from the definition raises EDatabaseError instead
// of returning -1.
int fieldIndex(const TableDefs::Table& def, const char* name) {
  for (int i = 0; i < def.fields.size(); ++i)
    if (def.fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
  throw EDatabaseError(QStringLiteral("Feld %1 fehlt in %2").arg(QLatin1String(name), def.fileName));
}

// Opens a file of a delivery read-only, with nothing in it trusted.
sqlite3* openReadOnly(const QString& file) {
  if (!QFileInfo(file).isFile())
    throw EDeliveryRefused(QStringLiteral("Die Datei %1 fehlt.").arg(QFileInfo(file).fileName()));
  sqlite3* db = nullptr;
  const QByteArray p = QFile::encodeName(file);
  // SQLite may hand back a handle even when opening fails, so it is closed before the refusal is
  // raised.
  if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw EDeliveryRefused(QStringLiteral("%1 ist keine Tabelle.").arg(QFileInfo(file).fileName()));
  }
  // Defensive mode is on, triggers and views are off and the schema is not trusted. Reading the
  // file therefore does not run logic stored in its schema.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  // The program's collations are registered so that indexes built with them (NUVACI, for example)
  // can be read and checked.
  TdbConnection::registerCollations(db);
  return db;
}

// The texts of the first column of a query's rows; false when it fails.
bool queryTexts(sqlite3* db, const char* sql, QStringList* out) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) *out << text(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  // True only when stepping ended in SQLITE_DONE. An error midway returns false and leaves the
  // rows read so far in out.
  return rc == SQLITE_DONE;
}

// Numbers the aliases of the databases RebuildTables opens. It is incremented atomically, so no
// two rebuilds get the same alias.
QAtomicInt aliasCounter;

}  // namespace

// Strips every character with a code of 32 or less at both ends, control characters included. For
// example, "\x01 L \t" gives "L".
QString TrimBlanks(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text.at(b).unicode() <= 32) ++b;
  while (e > b && text.at(e - 1).unicode() <= 32) --e;
  return text.mid(b, e - b);
}

// All four texts are trimmed first. Letters used: status "L" locked, "D" deleted, "C" changed;
// type "M" manual-only, "D" deactivated. The local engine's decision always wins over the
// delivery.
TMergeAction MergeDecision(bool foundLocally, const QString& deliveredStatus, const QString& deliveredType,
                           const QString& localStatus, const QString& localType) {
  const QString dSta = TrimBlanks(deliveredStatus), dTyp = TrimBlanks(deliveredType);
  const QString lSta = TrimBlanks(localStatus), lTyp = TrimBlanks(localType);
  const auto is = [](const QString& s, const char* letter) { return s == QLatin1String(letter); };
  // For example, a delivered engine with status "D" that is not found locally is not appended; any
  // other status appends it.
  if (!foundLocally) return is(dSta, "D") ? TMergeAction::None : TMergeAction::Append;
  // Locked, or deleted by the user: what the user decided stays.
  if (is(lSta, "L") || is(lSta, "D")) return TMergeAction::None;
  if (dSta.isEmpty()) {
    // An unchanged delivered engine only passes on that it became
    // manual-only or deactivated.
    if ((is(dTyp, "M") && !is(lTyp, "M")) || (is(dTyp, "D") && !is(lTyp, "D"))) return TMergeAction::Update;
    return TMergeAction::None;
  }
  // A delivered change overwrites a local engine whose status is empty. Over any other local
  // status it applies only when it switches the engine off. For example, local "C"/"" with
  // delivered "C"/"M" gives Update, while delivered "C"/"" gives None.
  if (is(dSta, "C")) {
    if (lSta.isEmpty()) return TMergeAction::Update;
    const bool deliveredOff = is(dTyp, "M") || is(dTyp, "D");
    const bool localOff = is(lTyp, "M") || is(lTyp, "D");
    return deliveredOff && !localOff ? TMergeAction::Update : TMergeAction::None;
  }
  // A delivered deletion removes the maker's engine, never the user's
  // changed copy of it: that is kept as it is kept on a delivered change.
  if (is(dSta, "D")) return is(lSta, "C") ? TMergeAction::None : TMergeAction::Delete;
  // A delivered status other than empty, "C" or "D" leaves the local engine untouched.
  return TMergeAction::None;
}

// ---------------------------------------------------------------- deleted engines

namespace {

// An engine name as the merge seeks it: trimmed, cut to the field's size,
// and folded as the engine table compares names.
QString nameKey(const QString& name) {
  // The size of MchNam is looked up once, on first use; 100 is used when the definition has no
  // such field.
  static const int size = [] {
    for (const TdbFieldDef& f : TableDefs::engines().fields)
      if (f.name == QLatin1String("MchNam")) return f.size;
    return 100;
  }();
  // Case folding makes "Alpha" and "ALPHA " the same key.
  return tdbFitText(TrimBlanks(name), size).toCaseFolded();
}

}  // namespace

// A missing or unreadable file gives an empty list. Lines are split on '\n'; TrimBlanks also
// removes a trailing '\r', and empty lines are skipped.
QStringList TMachineMerge::ReadDeletedEngines(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList names;
  for (const QString& line : Cp1252::decodeText(f.readAll()).split(u'\n')) {
    const QString name = TrimBlanks(line);
    if (!name.isEmpty()) names << name;
  }
  return names;
}

// Writes one name per line, ending in CRLF, encoded as CP1252, and replaces the whole file; an
// empty list leaves an empty file. Failure to open, a short write or a failed flush raises
// EDatabaseError.
void TMachineMerge::WriteDeletedEngines(const QString& file, const QStringList& names) {
  QString text;
  for (const QString& n : names) text += n + QStringLiteral("\r\n");
  const QByteArray bytes = Cp1252::encodeText(text);
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
    throw EDatabaseError(
        QStringLiteral("Datenbankaktualisierung: %1 kann nicht geschrieben werden").arg(file));
}

// ---------------------------------------------------------------- checks

void TMachineMerge::CheckDeliveredTable(const QString& file, const TableDefs::Table* def) {
  // The handle is closed before any check can throw, so no path leaves it open.
  const QString name = QFileInfo(file).fileName();
  sqlite3* db = openReadOnly(file);
  QStringList result, objects, columns;
  const bool ok = queryTexts(db, "PRAGMA integrity_check", &result) &&
                  queryTexts(db, "SELECT type || ':' || name FROM sqlite_master", &objects) &&
                  queryTexts(db, "SELECT name FROM pragma_table_info('data')", &columns);
  sqlite3_close(db);
  // The integrity check must answer exactly one row, "ok"; any failing query counts the same as
  // damage.
  if (!ok || result != QStringList{QStringLiteral("ok")})
    throw EDeliveryRefused(QStringLiteral("%1 ist beschädigt oder keine Tabelle.").arg(name));
  // One table of rows and its indexes; nothing that runs code on access.
  for (const QString& o : std::as_const(objects))
    if (o != QLatin1String("table:data") && !o.startsWith(QLatin1String("index:")))
      throw EDeliveryRefused(QStringLiteral("%1 enthält mehr als eine Tabelle (%2).").arg(name, o));
  // No columns means the file has no table named "data".
  if (columns.isEmpty()) throw EDeliveryRefused(QStringLiteral("%1 ist keine Tabelle.").arg(name));
  // Without a definition, only the structure is checked.
  if (!def) return;
  QSet<QString> have, want;
  for (const QString& c : std::as_const(columns)) have.insert(c.toLower());
  for (const TdbFieldDef& f : def->fields) want.insert(f.name.toLower());
  // Field names must match the definition ignoring case, and their count must match too; column
  // order is not checked. An extra or missing column refuses the file.
  if (have != want || columns.size() != def->fields.size())
    throw EDeliveryRefused(QStringLiteral("%1 hat andere Felder als %2.").arg(name, def->fileName));
}

// ---------------------------------------------------------------- merge

TMachineMerge::TMachineMerge(Files files) : m_files(std::move(files)) {}

// Releases statements and connections if the object dies mid-merge.
TMachineMerge::~TMachineMerge() {
  closeAll();
}

// Statements are finalized before the connections close, because SQLite refuses to close a
// connection with unfinalized statements. The cache only refers to statements listed in
// m_statements, so it is just cleared.
void TMachineMerge::closeAll() {
  for (sqlite3_stmt* st : std::as_const(m_statements)) sqlite3_finalize(st);
  m_statements.clear();
  m_cache.clear();
  if (m_db) sqlite3_close(m_db);
  if (m_delivered) sqlite3_close(m_delivered);
  m_db = m_delivered = nullptr;
}

// Adds the connection's last SQLite error message, when there is a connection, to the text of the
// exception.
void TMachineMerge::fail(const QString& what) {
  throw EDatabaseError(QStringLiteral("Datenbankaktualisierung: %1 (%2)")
                           .arg(what, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString()));
}

// The exception names both SQLite's error text and the statement that failed.
void TMachineMerge::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const QString msg = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    throw EDatabaseError(QStringLiteral("Datenbankaktualisierung: %1 (%2)").arg(msg, QLatin1String(sql)));
  }
}

// Statements are cached by their SQL text. A reused one is reset and its bindings cleared, so
// every caller gets it fresh. All of them are owned by m_statements and finalized in closeAll.
sqlite3_stmt* TMachineMerge::prepare(const QString& sql) {
  sqlite3_stmt* st = m_cache.value(sql);
  if (st) {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return st;
  }
  if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) fail(sql);
  m_statements << st;
  m_cache.insert(sql, st);
  return st;
}

// Everything is checked before anything is opened for writing: local files must exist and not be
// open in the program, and each delivered file must pass CheckDeliveredTable.
void TMachineMerge::open() {
  for (const QString& f : {m_files.localEngines, m_files.localEquivalents, m_files.localFieldLinks}) {
    if (!QFileInfo(f).isFile()) throw EDatabaseError(QStringLiteral("Tabelle %1 fehlt").arg(f));
    if (TdbConnection::isOpen(f)) throw EDatabaseError(QStringLiteral("Tabelle %1 ist in Gebrauch").arg(f));
  }
  CheckDeliveredTable(m_files.deliveredEngines, &TableDefs::engines());
  CheckDeliveredTable(m_files.deliveredEquivalents, &TableDefs::optionEquivalents());
  CheckDeliveredTable(m_files.deliveredFieldLinks, &TableDefs::fieldLinks());

  const QByteArray p = QFile::encodeName(m_files.localEngines);
  if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    fail(QStringLiteral("Mch"));
  // Waits up to 2000 ms for a lock another connection holds before failing.
  sqlite3_busy_timeout(m_db, 2000);
  TdbConnection::registerCollations(m_db);
  // Each file, the attached ones included (see below), keeps a rollback journal beside it instead
  // of a write-ahead log.
  exec("PRAGMA journal_mode=DELETE");
  // The path is bound as a parameter, so any character in it is taken literally.
  const auto attach = [this](const QString& file, const char* as) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db, (QStringLiteral("ATTACH DATABASE ? AS ") + QLatin1String(as)).toUtf8().constData(), -1,
                       &st, nullptr);
    const QByteArray path = QFile::encodeName(file);
    sqlite3_bind_text(st, 1, path.constData(), path.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail(file);
  };
  attach(m_files.localEquivalents, "leq");
  attach(m_files.localFieldLinks, "lpa");
  exec("PRAGMA leq.journal_mode=DELETE");
  exec("PRAGMA lpa.journal_mode=DELETE");

  // The local tables must have every field the merge writes.
  const auto checkLocal = [this](const char* schema, const TableDefs::Table& def) {
    QStringList columns;
    const QByteArray sql =
        QStringLiteral("SELECT name FROM pragma_table_info('data', '%1')").arg(QLatin1String(schema)).toUtf8();
    // A failed query leaves the list empty, so the first field is then reported missing. Local
    // tables may have extra fields; only missing ones are refused.
    queryTexts(m_db, sql.constData(), &columns);
    QSet<QString> have;
    for (const QString& c : std::as_const(columns)) have.insert(c.toLower());
    for (const TdbFieldDef& f : def.fields)
      if (!have.contains(f.name.toLower()))
        throw EDatabaseError(QStringLiteral("Feld %1 fehlt in %2").arg(f.name, def.fileName));
  };
  checkLocal("main", TableDefs::engines());
  checkLocal("leq", TableDefs::optionEquivalents());
  checkLocal("lpa", TableDefs::fieldLinks());

  // The delivered engines stay open to be walked row by row. Equivalents and links are loaded
  // whole, so every value is converted, and may refuse the delivery, before the transaction
  // begins.
  m_delivered = openReadOnly(m_files.deliveredEngines);
  loadDelivered(m_files.deliveredEquivalents, TableDefs::optionEquivalents(), QStringLiteral("LeqMch"),
                m_deliveredLeq);
  loadDelivered(m_files.deliveredFieldLinks, TableDefs::fieldLinks(), QStringLiteral("LpaMch"), m_deliveredLpa);
}

// The delivered option equivalents or field links, by engine id, each
// engine's rows in the order of their own ids.
void TMachineMerge::loadDelivered(const QString& file, const TableDefs::Table& def, const QString& groupField,
                                  QHash<qint64, QVector<Row>>& into) {
  sqlite3* db = openReadOnly(file);
  sqlite3_stmt* st = nullptr;
  // Rows are ordered by the first field, then rowid, so each engine's rows keep their id order.
  const QString sql = QStringLiteral("SELECT %1 FROM data ORDER BY %2, rowid").arg(fieldList(def), quoted(def.fields[0].name));
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw EDeliveryRefused(QStringLiteral("%1 kann nicht gelesen werden.").arg(QFileInfo(file).fileName()));
  }
  const int group = fieldIndex(def, groupField.toLatin1().constData());
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    Row row(def.fields.size());
    for (int i = 0; i < row.size(); ++i) row[i] = convertValue(def.fields[i], columnValue(st, i));
    if (!row[group].isValid()) continue;  // belongs to no engine
    into[row[group].toLongLong()].append(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  // A step error, as opposed to the end of the rows, refuses the delivery.
  if (rc != SQLITE_DONE)
    throw EDeliveryRefused(QStringLiteral("%1 kann nicht gelesen werden.").arg(QFileInfo(file).fileName()));
}

// Returns the highest id plus one, and at least 1. For example, a maximum of 41 gives 42, and an
// empty table gives 1. A maximum at INT_MAX is refused, since ids are kept within 32 bits.
qint64 TMachineMerge::nextId(const char* schema, const char* field) {
  sqlite3_stmt* st = nullptr;
  const QString sql = QStringLiteral("SELECT MAX(%1) FROM %2.data").arg(quoted(QLatin1String(field)), QLatin1String(schema));
  if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) fail(sql);
  qint64 last = 0;
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) last = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  if (last >= INT_MAX) throw EDatabaseError(QStringLiteral("Keine freie Nummer mehr in %1").arg(QLatin1String(schema)));
  return std::max<qint64>(last, 0) + 1;
}

void TMachineMerge::MergeMachineTables() {
  // Handles left from an earlier call are closed, so each merge starts fresh.
  closeAll();
  m_stats = {};
  try {
    open();
    // Takes the write lock at once, so a concurrent writer makes the merge fail here, before any
    // row changes.
    exec("BEGIN IMMEDIATE");
    m_deletedNames =
        m_files.deletedEngines.isEmpty() ? QStringList() : ReadDeletedEngines(m_files.deletedEngines);
    m_deletedKeys.clear();
    for (const QString& n : std::as_const(m_deletedNames)) m_deletedKeys.insert(nameKey(n));
    readSelection();
    m_nextMchInd = nextId("main", "MchInd");
    m_nextLeqInd = nextId("leq", "LeqInd");
    m_nextLpaInd = nextId("lpa", "LpaInd");

    const TableDefs::Table& mch = TableDefs::engines();
    const int iInd = fieldIndex(mch, "MchInd"), iNam = fieldIndex(mch, "MchNam");
    const int iSta = fieldIndex(mch, "MchSta"), iTyp = fieldIndex(mch, "MchTyp");

    // The total feeds both the progress callback and the statistics.
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(m_delivered, "SELECT COUNT(*) FROM data", -1, &count, nullptr);
    const int total = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
    sqlite3_finalize(count);
    m_stats.delivered = total;

    sqlite3_stmt* walk = nullptr;
    // The walk statement joins m_statements without entering the cache, so closeAll finalizes it
    // even on failure.
    const QString walkSql = QStringLiteral("SELECT %1 FROM data ORDER BY \"MchInd\", rowid").arg(fieldList(mch));
    if (sqlite3_prepare_v2(m_delivered, walkSql.toUtf8().constData(), -1, &walk, nullptr) != SQLITE_OK)
      throw EDeliveryRefused(QStringLiteral("Veltro_Mch.dat kann nicht gelesen werden."));
    m_statements << walk;
    // Finds the first local row with that name under the NUVACI collation.
    sqlite3_stmt* find = prepare(QStringLiteral(
        "SELECT rowid, \"MchInd\", \"MchSta\", \"MchTyp\", \"MchOri\" FROM main.data "
        "WHERE \"MchNam\" = ?1 COLLATE NUVACI ORDER BY rowid LIMIT 1"));

    int position = 0;
    int rc;
    while ((rc = sqlite3_step(walk)) == SQLITE_ROW) {
      Row row(mch.fields.size());
      for (int i = 0; i < row.size(); ++i) row[i] = convertValue(mch.fields[i], columnValue(walk, i));
      // A delivered engine without an id is treated as id 0 when its rows are looked up.
      const qint64 deliveredId = row[iInd].isValid() ? row[iInd].toLongLong() : 0;
      // Sought as it would be stored: trimmed and cut to the field's size.
      const QString name = row[iNam].toString();
      sqlite3_reset(find);
      TdbConnection::bind(find, 1, tdbFitText(TrimBlanks(name), mch.fields[iNam].size));
      const bool found = sqlite3_step(find) == SQLITE_ROW;
      qint64 localRow = 0, localId = 0;
      QString localSta, localTyp, localOri;
      if (found) {
        localRow = sqlite3_column_int64(find, 0);
        localId = sqlite3_column_type(find, 1) == SQLITE_NULL ? 0 : sqlite3_column_int64(find, 1);
        localSta = text(sqlite3_column_text(find, 2));
        localTyp = text(sqlite3_column_text(find, 3));
        localOri = text(sqlite3_column_text(find, 4));
      }
      sqlite3_reset(find);
      TMergeAction action =
          MergeDecision(found, row[iSta].toString(), row[iTyp].toString(), localSta, localTyp);
      // An engine the user deleted at an earlier merge does not come back.
      if (!found && action == TMergeAction::Append && m_deletedKeys.contains(nameKey(name))) {
        action = TMergeAction::None;
        ++m_stats.keptDeleted;
      }
      // The record is written before its rows, because an append inserts the engine under
      // m_nextMchInd and CopyMachineFields increments that only after copying the rows. An update
      // keeps the local id.
      switch (action) {
        case TMergeAction::Update:
          CopyMachineRecord(localRow, row, kUpdate, localOri);
          CopyMachineFields(deliveredId, localId, kUpdate);
          ++m_stats.updated;
          break;
        case TMergeAction::Delete:
          CopyMachineRecord(localRow, row, kDelete, localOri);
          CopyMachineFields(deliveredId, localId, kDelete);
          ++m_stats.deleted;
          break;
        case TMergeAction::Append:
          CopyMachineRecord(0, row, kAppend, {});
          CopyMachineFields(deliveredId, m_nextMchInd, kAppend);
          ++m_stats.appended;
          break;
        case TMergeAction::None:
          ++m_stats.unchanged;
          break;
      }
      // The position is 0-based: three delivered engines report 0, 1 and 2 of 3.
      if (OnProgress) OnProgress(position, total);
      ++position;
    }
    if (rc != SQLITE_DONE) throw EDeliveryRefused(QStringLiteral("Veltro_Mch.dat kann nicht gelesen werden."));

    // Runs after the walk, so engines appended or updated here are reset as well; it may add names
    // to m_deletedNames.
    ResetMachineStates();
    m_stats.appendedSelected = m_appendSelected && m_stats.appended > 0;
    // The list first: should it fail, the tables stay as they were.
    if (!m_files.deletedEngines.isEmpty()) WriteDeletedEngines(m_files.deletedEngines, m_deletedNames);
    exec("COMMIT");
  } catch (...) {
    // Rolls back only while a transaction is open, then closes everything and passes the exception
    // on.
    if (m_db && !sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    closeAll();
    throw;
  }
  closeAll();
}

// Whether appended engines join the selection: only while every engine is
// selected (the user chose all of them) and no saved selection is switched
// on. Otherwise the user made a choice that new engines are not part of.
void TMachineMerge::readSelection() {
  sqlite3_stmt* st =
      prepare(QStringLiteral("SELECT \"MchSta\", \"MchSel\", \"MchUsr\" FROM main.data ORDER BY rowid"));
  bool all = true, saved = false;
  while (sqlite3_step(st) == SQLITE_ROW) {
    // Engines with status "D" take no part. An empty table counts as all selected, so new engines
    // join the selection.
    if (TrimBlanks(text(sqlite3_column_text(st, 0))) == QLatin1String("D")) continue;
    if (TrimBlanks(text(sqlite3_column_text(st, 1))) != QLatin1String("Y")) all = false;
    if (TrimBlanks(text(sqlite3_column_text(st, 2))) == QLatin1String("Y")) saved = true;
  }
  // Reset because the statement is cached and used again.
  sqlite3_reset(st);
  m_appendSelected = all && !saved;
}

void TMachineMerge::CopyMachineRecord(qint64 localRowId, const Row& delivered, Kind kind, const QString& localOri) {
  const TableDefs::Table& mch = TableDefs::engines();
  // A deletion removes the local row by rowid; its equivalents and links are removed by
  // CopyMachineFields.
  if (kind == kDelete) {
    static const QString sql = QStringLiteral("DELETE FROM main.data WHERE rowid = ?");
    sqlite3_stmt* st = prepare(sql);
    TdbConnection::bind(st, 1, localRowId);
    if (sqlite3_step(st) != SQLITE_DONE) fail(sql);
    return;
  }
  // Every delivered field but the id: the local engine keeps its id, its
  // selection and saved-selection mark, and, when the user made it, its
  // mark. A new engine joins the selection only while every engine is
  // selected, and no saved selection names it.
  QVariantList values;
  const int iSta = fieldIndex(mch, "MchSta"), iOri = fieldIndex(mch, "MchOri");
  const int iSel = fieldIndex(mch, "MchSel"), iUsr = fieldIndex(mch, "MchUsr");
  QStringList sets;
  // Starts at 1 to skip the id field; for an append the new id is put back in its place further
  // down.
  for (int i = 1; i < mch.fields.size(); ++i) {
    QVariant v = delivered[i];
    // Any delivered status is stored as empty, so for example delivered "C" becomes "".
    if (i == iSta && !TrimBlanks(v.toString()).isEmpty()) v = QString(QLatin1String(""));
    if (i == iOri && kind == kUpdate) {
      const QString ori = TrimBlanks(localOri);
      // A local MchOri of "Y" or "U" survives an update; any other value is overwritten.
      if (ori == QLatin1String("Y") || ori == QLatin1String("U")) v = localOri;
    }
    // Leaving these fields out of the SET list keeps the local selection. The UPDATE text
    // therefore differs from the INSERT, and each is cached under its own text.
    if (kind == kUpdate && (i == iSel || i == iUsr)) continue;
    if (kind == kAppend && i == iSel) v = m_appendSelected ? QStringLiteral("Y") : QStringLiteral("N");
    if (kind == kAppend && i == iUsr) v = QStringLiteral("N");
    values << v;
    sets << quoted(mch.fields[i].name) + QStringLiteral(" = ?");
  }
  if (kind == kAppend) {
    // Putting the new id first makes the values line up with fieldList(mch) for the INSERT.
    values.prepend(m_nextMchInd);
    QStringList marks;
    for (int i = 0; i < mch.fields.size(); ++i) marks << QStringLiteral("?");
    sqlite3_stmt* st = prepare(
        QStringLiteral("INSERT INTO main.data (%1) VALUES (%2)").arg(fieldList(mch), marks.join(QLatin1String(", "))));
    bindAll(st, values);
    if (sqlite3_step(st) != SQLITE_DONE) fail(QStringLiteral("INSERT Mch"));
  } else {
    sqlite3_stmt* st =
        prepare(QStringLiteral("UPDATE main.data SET %1 WHERE rowid = ?").arg(sets.join(QLatin1String(", "))));
    // The rowid binds to the last parameter, after the SET values.
    values << localRowId;
    bindAll(st, values);
    if (sqlite3_step(st) != SQLITE_DONE) fail(QStringLiteral("UPDATE Mch"));
  }
}

void TMachineMerge::CopyMachineFields(qint64 deliveredId, qint64 localId, Kind kind) {
  // Update and delete first remove every local row of the engine's local id, so an update replaces
  // its rows rather than adding to them.
  if (kind == kUpdate || kind == kDelete) {
    for (const char* sql :
         {"DELETE FROM leq.data WHERE \"LeqMch\" = ?", "DELETE FROM lpa.data WHERE \"LpaMch\" = ?"}) {
      sqlite3_stmt* st = prepare(QString::fromLatin1(sql));
      TdbConnection::bind(st, 1, localId);
      if (sqlite3_step(st) != SQLITE_DONE) fail(QString::fromLatin1(sql));
    }
  }
  if (kind == kAppend || kind == kUpdate) {
    // Each delivered row gets a new id, an empty status and the local engine.
    const auto copy = [&](const TableDefs::Table& def, const QVector<Row>& rows, qint64& next) {
      if (rows.isEmpty()) return;
      QStringList marks;
      for (int i = 0; i < def.fields.size(); ++i) marks << QStringLiteral("?");
      // The target schema follows the definition's file name: names starting with "Leq" go to
      // "leq", all others to "lpa".
      const QString table = def.fileName.startsWith(QLatin1String("Leq")) ? QStringLiteral("leq") : QStringLiteral("lpa");
      sqlite3_stmt* st = prepare(QStringLiteral("INSERT INTO %1.data (%2) VALUES (%3)")
                                     .arg(table, fieldList(def), marks.join(QLatin1String(", "))));
      for (const Row& r : rows) {
        Row values = r;
        values[0] = next;
        values[1] = QString(QLatin1String(""));
        values[2] = localId;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        bindAll(st, QVariantList(values.begin(), values.end()));
        if (sqlite3_step(st) != SQLITE_DONE) fail(QStringLiteral("INSERT %1").arg(def.fileName));
        ++next;
      }
    };
    // An engine without delivered rows gets an empty vector and nothing is inserted. For example,
    // delivered engine 7 appended as local 120 gets its LeqMch-7 rows inserted with LeqMch 120,
    // numbered from m_nextLeqInd on.
    copy(TableDefs::optionEquivalents(), m_deliveredLeq.value(deliveredId), m_nextLeqInd);
    copy(TableDefs::fieldLinks(), m_deliveredLpa.value(deliveredId), m_nextLpaInd);
  }
  // Only an append uses up an engine id.
  if (kind == kAppend) ++m_nextMchInd;
}

void TMachineMerge::ResetMachineStates() {
  struct Engine {
    qint64 row;
    QVariant id;
    QString sta;
    QVariant lst;
    QString rep;
    QVariant rco;
    QString name;
  };
  QList<Engine> engines;
  // All rows are read before any is changed, so the SELECT never steps over rows being deleted.
  sqlite3_stmt* st = prepare(QStringLiteral(
      "SELECT rowid, \"MchInd\", \"MchSta\", \"MchLst\", \"MchRep\", \"MchRco\", \"MchNam\" FROM main.data "
      "ORDER BY rowid"));
  while (sqlite3_step(st) == SQLITE_ROW)
    engines.append({sqlite3_column_int64(st, 0), columnValue(st, 1), text(sqlite3_column_text(st, 2)),
                    columnValue(st, 3), text(sqlite3_column_text(st, 4)), columnValue(st, 5),
                    text(sqlite3_column_text(st, 6))});
  sqlite3_reset(st);

  sqlite3_stmt* del = prepare(QStringLiteral("DELETE FROM main.data WHERE rowid = ?"));
  sqlite3_stmt* delLeq = prepare(QStringLiteral("DELETE FROM leq.data WHERE \"LeqMch\" = ?"));
  sqlite3_stmt* delLpa = prepare(QStringLiteral("DELETE FROM lpa.data WHERE \"LpaMch\" = ?"));
  sqlite3_stmt* upd = prepare(
      QStringLiteral("UPDATE main.data SET \"MchLst\" = 0, \"MchRep\" = ?, \"MchRco\" = 0 WHERE rowid = ?"));
  const auto run = [this](sqlite3_stmt* s, const QVariantList& values) {
    sqlite3_reset(s);
    bindAll(s, values);
    if (sqlite3_step(s) != SQLITE_DONE) fail(QStringLiteral("ResetMachineStates"));
  };
  for (const Engine& e : std::as_const(engines)) {
    if (TrimBlanks(e.sta) == QLatin1String("D")) {
      // An engine the user deleted goes with its field links and option
      // equivalents, so that no later engine with its id inherits them; its
      // name stays in the list, so that no delivery brings it back.
      if (!e.name.isEmpty() && !m_deletedKeys.contains(nameKey(e.name))) {
        m_deletedKeys.insert(nameKey(e.name));
        m_deletedNames << TrimBlanks(e.name);
      }
      run(del, {e.row});
      // Rows are removed by engine id only when the engine has one.
      if (e.id.isValid()) {
        run(delLeq, {e.id});
        run(delLpa, {e.id});
      }
      ++m_stats.removedLocally;
      continue;
    }
    const bool repair = TrimBlanks(e.rep) == QLatin1String("Y");
    // NULL counts as nonzero, so an engine with a NULL MchLst or MchRco is reset as well.
    const bool changes = !e.lst.isValid() || e.lst.toLongLong() != 0 || repair || !e.rco.isValid() ||
                         e.rco.toLongLong() != 0;
    if (!changes) continue;
    // MchLst and MchRco become 0 and MchRep "Y" becomes "N"; any other MchRep is kept. For
    // example, 3/"Y"/0 becomes 0/"N"/0.
    run(upd, {repair ? QStringLiteral("N") : e.rep, e.row});
    ++m_stats.reset;
  }
}

// ---------------------------------------------------------------- rebuild

void TMachineMerge::RebuildTables(const QStringList& files) {
  // Each file gets its own database object, named by aliasCounter and located at the file's
  // folder. It is restructured, opened, has its indexes regenerated and is closed; the object goes
  // away at the end of the iteration.
  for (const QString& file : files) {
    const QFileInfo info(file);
    TdbDatabase db(QStringLiteral("NuvaMerge_%1").arg(aliasCounter.fetchAndAddRelaxed(1)));
    db.setLocation(info.absolutePath());
    db.open();
    TdbTable table;
    table.setDatabaseName(db.alias());
    table.setTableName(info.fileName());
    table.restructure();
    table.open();
    table.regenerateIndexes();
    table.close();
  }
}
