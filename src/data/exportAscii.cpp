#include "exportAscii.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include "Cp1252.h"
#include "DataNuva.h"
#include "DataNuvaPrivate.h"
#include "DialogService.h"
#include "HptMod.h"
#include "NuvaError.h"
#include "SecretFiles.h"

using DataNuvaDetail::caseBlind;

namespace {

QString text(const QString& key, const QString& def) {
  return THptDM::runtimeText(QStringLiteral("frmMain"), key, QStringLiteral("RTShwMsg"), def);
}

TData& data() {
  if (!Data) throw NuvaError(QStringLiteral("Das Datenmodul ist nicht geladen"));
  return *Data;
}

// The lines of a text file as the class library's string lists load them:
// CR LF, LF or CR end a line; a final line break adds no empty line.
QStringList loadLines(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw NuvaError(QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(fileName));
  // Code page 1252, or UTF-8 (with or without its mark) from our own
  // exports and from editors.
  QString t = Cp1252::decodeText(f.readAll());
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(u'\r', u'\n');
  QStringList lines = t.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool splitLine(const QString& line, QString* name, QString* value) {
  const qsizetype eq = line.indexOf(u'=');
  if (eq <= 0) return false;
  *name = line.left(eq);
  *value = line.mid(eq + 1);
  return true;
}

// The value of the first line of that name (without regard to case).
QString valueOf(const QStringList& lines, const QString& key) {
  QString name, value;
  for (const QString& l : lines)
    if (splitLine(l, &name, &value) && name.compare(key, Qt::CaseInsensitive) == 0) return value;
  return {};
}

// A memo in one line: every line break as the two characters "\n", a TAB as
// "\t", a backslash as "\\" (read back exactly). Lone CR or LF count as
// line breaks too, so that no value can break the line format.
QString oneLine(const QString& memo) {
  QString t = memo;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(u'\r', u'\n');
  t.replace(u'\n', QLatin1String("\r\n"));
  return EscapeOneLine(t);
}

// The run counters of a project: they belong to its report table.
bool isRunCounter(const QString& field) {
  static const QSet<QString> names = {
      QStringLiteral("prjcou"), QStringLiteral("prjdat"), QStringLiteral("prjsuc"), QStringLiteral("prjfai"),
      QStringLiteral("prjman"), QStringLiteral("prjtio"), QStringLiteral("prjski")};
  return names.contains(field.toLower());
}

// Cancelled, the project of that name, a new project "N(k)" beside it, or a
// new project that takes the name from the file.
enum class Target { Cancelled, Existing, Renamed, New };

// Steps 2 to 4 of both imports: the row that takes the file, in edit state.
Target prepareRow(TData& d, const QString& name, bool ask) {
  TdbTable* prj = d.PrjTbl;
  const int found = d.FindProjectByName(name);
  if (found >= 0 && prj->locate(QStringLiteral("PrjInd"), {found})) {
    ModalResult answer = ModalResult::No;
    if (ask) {
      answer = MessageDlg(
          FormatLngText(text(QStringLiteral("exportASCII2"),
                             QStringLiteral("Projekt \" %s \" bereits vorhanden!\r\nNeues Projekt anlegen?")),
                        {name}),
          MsgType::Warning, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
    }
    if (answer == ModalResult::No) {
      prj->edit();
      return Target::Existing;
    }
    if (answer != ModalResult::Yes) return Target::Cancelled;
    const QString renamed = d.FreeCounterName(name, 1);
    d.NewProject();
    prj->edit();
    prj->fieldByName(QStringLiteral("PrjNam"))->setAsString(renamed);
    return Target::Renamed;
  }
  d.NewProject();
  prj->edit();
  return Target::New;
}

// Leaves the project table as it was before the import and reports the error.
[[noreturn]] void undoAndThrow(TData& d, Target target, const QString& message) {
  d.PrjTbl->cancel();
  if (target == Target::New || target == Target::Renamed) d.DiscardNewProject();
  throw NuvaError(message);
}

// A file that names no project is no project file: a box says so and
// nothing is created.
bool refuseNoProjectFile(const QString& fileName) {
  MessageDlg(FormatLngText(text(QStringLiteral("exportASCII5"),
                                QStringLiteral("%s ist keine Projektdatei: sie nennt keinen Projektnamen.\r\n"
                                               "Es wurde nichts importiert.")),
                           {fileName}),
             MsgType::Error, MsgButton::OK);
  return false;
}

QString lineError(const QString& fileName, int line, const QString& field, const QString& error) {
  return FormatLngText(text(QStringLiteral("exportASCII4"), QStringLiteral("%s, Zeile %s, Feld %s:\r\n%s")),
                       {fileName, QString::number(line), field, error});
}

}  // namespace

QString ProjectFieldText(const TdbField* field) {
  const bool date = field->dataType() == TdbFieldType::Date || field->dataType() == TdbFieldType::DateTime;
  if (date && (field->isNull() || field->asFloat() == 0)) return {};
  return field->asString();
}

bool ExportToASCII(const QString& fileName) {
  TData& d = data();
  QString out;
  for (TdbField* f : d.PrjTbl->fields()) {
    if (f->isCalculated()) continue;
    const QString value = f->dataType() == TdbFieldType::Memo ? oneLine(f->asString()) : ProjectFieldText(f);
    out += f->fieldName() + u'=' + value + QStringLiteral("\r\n");
  }
  // The engine password makes the file its owner's alone.
  const bool secret = !d.PrjTbl->fieldByName(QStringLiteral("PrjUpa"))->asString().isEmpty();
  const QByteArray bytes = Cp1252::encodeText(out);
  bool written = false;
  if (secret) {
    written = SecretFiles::WriteOwnerOnly(fileName, bytes);
  } else {
    QSaveFile file(fileName);
    written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
  }
  if (!written) throw NuvaError(QStringLiteral("Datei %1 kann nicht geschrieben werden.").arg(fileName));
  ShowMessage(
      FormatLngText(text(QStringLiteral("ExportToASCII1"), QStringLiteral("%s erfolgreich exportiert!")),
                    {d.PrjTbl->fieldByName(QStringLiteral("PrjNam"))->asString()}));
  return true;
}

bool ImportProjectText(const QString& fileName, bool ask) {
  TData& d = data();
  const QStringList lines = loadLines(fileName);
  const QString name = valueOf(lines, QStringLiteral("PrjNam"));
  if (name.trimmed().isEmpty()) return refuseNoProjectFile(fileName);
  const Target target = prepareRow(d, name, ask);
  if (target == Target::Cancelled) return false;
  TdbTable* prj = d.PrjTbl;
  QSet<QString> taken;
  // Every line counts, the first one too (an export puts the project id
  // there, which is never taken).
  for (int i = 0; i < lines.size(); ++i) {
    QString field, value;
    if (!splitLine(lines[i], &field, &value)) continue;
    TdbField* f = prj->findField(field);
    if (!f || f->isCalculated()) continue;
    const QString key = f->fieldName().toLower();
    if (taken.contains(key)) continue;
    taken.insert(key);
    if (key == QLatin1String("prjind")) continue;
    if (target != Target::New && key == QLatin1String("prjnam")) continue;
    // Run counters belong to the project's report table: a project of that
    // name keeps its own, a new one starts without runs.
    if (isRunCounter(key)) continue;
    if (f->dataType() == TdbFieldType::Memo) value = UnescapeOneLine(value);
    try {
      f->setAsString(value);
    } catch (const NuvaError& e) {
      undoAndThrow(d, target, lineError(fileName, i + 1, f->fieldName(), e.message()));
    }
  }
  try {
    prj->post();
  } catch (const NuvaError& e) {
    undoAndThrow(d, target, e.message());
  }
  if (ask)
    ShowMessage(
        FormatLngText(text(QStringLiteral("exportASCII3"), QStringLiteral("%s erfolgreich importiert!")),
                      {prj->fieldByName(QStringLiteral("PrjNam"))->asString()}));
  return true;
}

bool ImportOlderProject(const QString& fileName, bool ask) {
  TData& d = data();
  const QStringList lines = loadLines(fileName);
  QHash<QString, QString> values;
  QHash<QString, int> lineNumbers;
  for (int i = 0; i < lines.size(); ++i) {
    QString key, value;
    if (!splitLine(lines[i], &key, &value)) continue;
    key = key.trimmed().toLower();
    if (values.contains(key)) continue;
    values.insert(key, value);
    lineNumbers.insert(key, i + 1);
  }
  auto v = [&](const char* key) { return values.value(QString::fromLatin1(key)); };
  const QString name = v("project");
  if (name.trimmed().isEmpty()) return refuseNoProjectFile(fileName);
  const Target target = prepareRow(d, name, ask);
  if (target == Target::Cancelled) return false;
  TdbTable* prj = d.PrjTbl;

  auto set = [&](const char* field, const QString& value, const char* key) {
    try {
      prj->fieldByName(QString::fromLatin1(field))->setAsString(value);
    } catch (const NuvaError& e) {
      undoAndThrow(d, target,
                   lineError(fileName, lineNumbers.value(QString::fromLatin1(key)),
                             QString::fromLatin1(field), e.message()));
    }
  };
  auto oneLineKey = [&](const char* field, const char* key) { set(field, EncodeOneLine(v(key)), key); };
  auto flag = [&](const char* field, const char* key) {
    set(field, v(key) == QLatin1String("Wahr") ? QStringLiteral("Y") : QStringLiteral("N"), key);
  };

  try {
    oneLineKey("PrjUrl", "url");
    prj->fieldByName(QStringLiteral("PrjDom"))->setAsInteger(FindDomainId(v("domain")));
    oneLineKey("PrjTit", "title");
    oneLineKey("PrjEma", "email");
    set("PrjAdr", v("address"), "address");
    oneLineKey("PrjFna", "firstname");
    oneLineKey("PrjLna", "lastname");
    oneLineKey("PrjCom", "company");
    oneLineKey("PrjStr", "street");
    set("PrjPlz", v("plz"), "plz");
    oneLineKey("PrjCty", "city");
    oneLineKey("PrjBld", "state");
    prj->fieldByName(QStringLiteral("PrjCtr"))->setAsInteger(FindCountryId(v("land")));
    prj->fieldByName(QStringLiteral("PrjLng"))->setAsInteger(FindLanguageId(v("language")));
    oneLineKey("PrjTel", "telefon");
    oneLineKey("PrjFax", "fax");
    oneLineKey("PrjHdy", "handy");
    oneLineKey("PrjUna", "username");
    oneLineKey("PrjUpa", "userpasswd");
    oneLineKey("PrjDes", "description");
    oneLineKey("PrjShd", "shortdescription");
    for (int k = 1; k <= 16; ++k) {
      const QByteArray key = QByteArray("keyword") + QByteArray::number(k);
      const QByteArray field = QStringLiteral("PrjK%1").arg(k, 2, 10, QChar(u'0')).toLatin1();
      oneLineKey(field.constData(), key.constData());
    }
    oneLineKey("PrjKad", "addkeywords");
    set("PrjTyp", v("type"), "type");
    set("PrjCat", v("category"), "category");
    flag("PrjMet", "meta");
    flag("PrjSpm", "spammail");
    flag("PrjAut", "auto");
    oneLineKey("PrjRes", "reserved");
    if (target == Target::New) prj->fieldByName(QStringLiteral("PrjNam"))->setAsString(name);
    // A project of that name keeps its run counters: they must agree with
    // its report table.
    if (target != Target::Existing) {
      prj->fieldByName(QStringLiteral("PrjCou"))->setAsInteger(0);
      prj->fieldByName(QStringLiteral("PrjDat"))->setAsDateTime(QDateTime::currentDateTime());
      for (const char* f : {"PrjSuc", "PrjFai", "PrjMan", "PrjTio", "PrjSki"})
        prj->fieldByName(QString::fromLatin1(f))->setAsInteger(-1);
    }
  } catch (const NuvaError& e) {
    if (prj->state() == TdbState::Edit) undoAndThrow(d, target, e.message());
    throw;
  }
  if (ask)
    ShowMessage(
        FormatLngText(text(QStringLiteral("exportASCII3"), QStringLiteral("%s erfolgreich importiert!")),
                      {prj->fieldByName(QStringLiteral("PrjNam"))->asString()}));
  return true;
}

int FindDomainId(const QString& value) {
  TdbTable* cat = data().CatTbl;
  if (!cat->active()) cat->open();
  if (cat->locate(QStringLiteral("CatDom"), {value}, caseBlind()))
    return cat->fieldByName(QStringLiteral("CatInd"))->asInteger();
  return 4000;
}

namespace {
int findNameId(const QString& value, int none) {
  TdbTable* ca2 = data().Ca2Tbl;
  if (!ca2->active()) ca2->open();
  const int language = HptDM ? HptDM->LanguageIndex : 1;
  if (ca2->locate(QStringLiteral("Ca2Spr;Ca2Bez"), {language, value}, caseBlind()))
    return ca2->fieldByName(QStringLiteral("Ca2Cat"))->asInteger();
  return none;
}
}  // namespace

int FindCountryId(const QString& value) {
  return findNameId(value, 4000);
}

int FindLanguageId(const QString& value) {
  return findNameId(value, 5000);
}
