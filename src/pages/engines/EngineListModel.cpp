/*
 * Serves the engine grid from a TdbTable cursor. Rows are read on demand with readRecordAt and
 * converted into Row structs, which are cached by row number. The table's dataChanged and
 * stateChanged notices call Reload unless Suspend has been called more times than Resume. Reload
 * clears the cache, looks up the field positions again, adjusts the row count with insert or
 * remove signals and reports every cell as changed. data maps a cached Row to display text and to
 * the custom roles the grid delegate reads. Header titles start from the built-in titles and can
 * be replaced through setHeaderData.
 */
#include "EngineListModel.h"

#include <QFont>

#include "HptMod.h"
#include "NuvaMethods.h"

namespace {
// The titles before the language table's.
const char* const kTitles[] = {"Auswahl",        "Suchmaschine", "Typ",      "Letzter Eintrag",
                               "Letzter Status", "Reparieren",   "Bemerkung"};
// A grid shows a few dozen rows; keep at most this many read rows.
constexpr int kCacheRows = 2000;
}  // namespace

TEngineListModel::TEngineListModel(TdbTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {
  // kTitles must hold ColumnCount entries: there are seven titles for seven columns.
  for (int c = 0; c < ColumnCount; ++c) m_titles[c] = QString::fromUtf8(kTitles[c]);
  if (table) {
    // The connections use this model as context, so they end when the model is destroyed.
    connect(table, &TdbTable::dataChanged, this, [this] {
      if (!m_suspended) Reload();
    });
    connect(table, &TdbTable::stateChanged, this, [this] {
      if (!m_suspended) Reload();
    });
  }
  // Runs once at construction, so the row count is known at once; with a null or closed table it
  // stays 0.
  Reload();
}

int TEngineListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows.
  return parent.isValid() ? 0 : m_count;
}

int TEngineListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QString TEngineListModel::RemarkText(const QString& remark) {
  // The cut to 100 characters applies after encoding, so the encoded line breaks count toward the
  // limit.
  return EncodeOneLine(remark).left(100);
}

int TEngineListModel::TypeIndex(const QString& type) {
  if (type.isEmpty()) return -1;
  // Position in the letter string: "S" gives 0, "L" gives 2, "X" gives -1.
  return static_cast<int>(QStringLiteral("SCLMD").indexOf(type));
}

// The lookup is by name on every Reload. A field the table lacks stays at -1, and row() then reads
// it as empty text or zero.
void TEngineListModel::findFields() {
  auto at = [this](const char* name) {
    TdbField* f = m_table->findField(QString::fromLatin1(name));
    return f ? f->index() : -1;
  };
  fInd = at("MchInd");
  fSel = at("MchSel");
  fNam = at("MchNam");
  fTyp = at("MchTyp");
  fRep = at("MchRep");
  fRem = at("MchRem");
  fPln = at("MchPln");
  fLed = at("MchLed");
  fLst = at("MchLst");
}

const TEngineListModel::Row* TEngineListModel::row(int r) const {
  auto it = m_cache.constFind(r);
  if (it != m_cache.constEnd()) return &it.value();
  // Cache hits are answered first. A closed table or an out-of-range row gives null, which data()
  // turns into an empty QVariant.
  if (!m_table || !m_table->active() || r < 0 || r >= m_count) return nullptr;
  bool found = false;
  try {
    // readRecordAt is 1-based, so grid row 0 is record 1. m_values is a reused buffer that the
    // lambda below reads from.
    found = m_table->readRecordAt(r + 1, m_values);
  } catch (...) {
    // A failing read shows an empty row; the next notice reads again.
    found = false;
  }
  if (!found) return nullptr;
  // Counts only real reads; cache hits do not add to it.
  ++m_rowsRead;
  auto text = [this](int f) { return f >= 0 ? m_values[f].toString() : QString(); };
  Row row;
  row.id = fInd >= 0 ? m_values[fInd].toInt() : 0;
  row.sel = text(fSel);
  row.name = text(fNam);
  row.typ = text(fTyp);
  row.rep = text(fRep);
  row.remark = text(fRem);
  row.pln = text(fPln);
  row.led = fLed >= 0 ? m_values[fLed].toDouble() : 0;
  row.lst = fLst >= 0 ? m_values[fLst].toInt() : 0;
  // Instead of evicting single rows, the whole cache is dropped once it holds 2000 rows. A
  // returned pointer is only valid until the next row() call that inserts or clears, so callers
  // must use it at once, as data() does.
  if (m_cache.size() >= kCacheRows) m_cache.clear();
  return &m_cache.insert(r, row).value();
}

QString TEngineListModel::statusText(int mask) const {
  // Status texts are memoized per mask and never cleared: one entry for each distinct mask seen.
  auto it = m_statusTexts.constFind(mask);
  if (it != m_statusTexts.constEnd()) return it.value();
  const QString text = StatusSetText(MaskToStatusSet(mask), 0);
  m_statusTexts.insert(mask, text);
  return text;
}

QVariant TEngineListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= ColumnCount) return {};
  const Row* r = row(index.row());
  if (!r) return {};
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case colName:
          return r->name;
        case colLastEntry:
          // A last-entry value of 0 means no entry and is shown as "--".
          return r->led == 0 ? QStringLiteral("--") : tdbDateToString(r->led);
        case colLastStatus:
          return statusText(r->lst);
        case colRemark: {
          const QString remark = RemarkText(r->remark).trimmed();
          // When the one-line remark is blank after trimming, the column falls back to the trimmed
          // MchPln text.
          return remark.isEmpty() ? r->pln.trimmed() : remark;
        }
        default:
          return QString();
      }
    case SelectedRole:
      // Anything other than exactly "N" counts as selected, including an empty field.
      return r->sel != QLatin1String("N");
    case TypeIndexRole:
      return TypeIndex(r->typ);
    case RepairGlyphRole:
      // The repair mark wins over the manual mark. The manual mark needs a status set consisting
      // of mssManualSubmitted alone.
      if (r->rep == QLatin1String("Y")) return RepairMark;
      if (MaskToStatusSet(r->lst) == TMachineStatusSet{mssManualSubmitted}) return ManualMark;
      return NoGlyph;
    case EngineIdRole:
      return r->id;
    default:
      return {};
  }
}

QVariant TEngineListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  if (role == Qt::DisplayRole) return m_titles[section];
  if (role == Qt::FontRole) {
    QFont f;
    // A default font, bold only for the current bold column.
    f.setBold(section == m_boldColumn);
    return f;
  }
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

bool TEngineListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                     int role) {
  // Only horizontal sections 0..ColumnCount-1 and the edit or display role are accepted; anything
  // else is refused with false.
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
      (role != Qt::EditRole && role != Qt::DisplayRole))
    return false;
  m_titles[section] = value.toString();
  emit headerDataChanged(orientation, section, section);
  return true;
}

void TEngineListModel::SetBoldColumn(int column) {
  // An unchanged column emits nothing. A change notifies every section, because both the old and
  // the new bold column must repaint.
  if (column == m_boldColumn) return;
  m_boldColumn = column;
  emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void TEngineListModel::Reload() {
  // The cache is cleared first, so no row read under an old order or old values survives.
  m_cache.clear();
  int n = 0;
  if (m_table && m_table->active()) {
    findFields();
    try {
      // A failing count is treated as an empty table.
      n = m_table->recordCount();
    } catch (...) {
      n = 0;
    }
  }
  // Example: growing from 10 to 15 rows inserts rows 10..14; shrinking from 15 to 10 removes rows
  // 10..14. An equal count emits neither.
  if (n > m_count) {
    beginInsertRows({}, m_count, n - 1);
    m_count = n;
    endInsertRows();
  } else if (n < m_count) {
    beginRemoveRows({}, n, m_count - 1);
    m_count = n;
    endRemoveRows();
  }
  // Every cell is reported changed, because order and values may differ even when the count is the
  // same.
  if (m_count > 0) emit dataChanged(index(0, 0), index(m_count - 1, ColumnCount - 1));
}

void TEngineListModel::Suspend() {
  ++m_suspended;
}

void TEngineListModel::Resume() {
  // Suspensions nest: two Suspend calls need two Resume calls, and only the last one reloads. A
  // Resume at 0 does nothing.
  if (m_suspended > 0 && --m_suspended == 0) Reload();
}
