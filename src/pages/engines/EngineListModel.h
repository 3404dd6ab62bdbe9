#pragma once

// EngineListModel: the table model behind the engine list's grid, which reads
// the rows of the search-engine table "Mch.dat" from the list's own cursor as
// the grid asks for them.

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVector>
#include <array>

#include "TdbTable.h"

// The rows of the engine list as its grid shows them: the engine list's own
// cursor on "Mch.dat", in the cursor's order, read row by row when the grid
// asks for a row (a grid shows a few dozen of thousands). The cursor is not
// moved by reading; the model follows the cursor's notices (a step, an edit,
// another order, closing and opening).
class TEngineListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { colSel, colName, colType, colLastEntry, colLastStatus, colRepair, colRemark, ColumnCount };
  enum Role {
    // Column 0: whether the engine is selected (MchSel not "N").
    SelectedRole = Qt::UserRole + 1,
    // Column 2: the picture number of the type (S 0 .. D 4), -1 for none.
    TypeIndexRole,
    // Column 5: which glyph the repair column shows (RepairGlyph).
    RepairGlyphRole,
    // Any column: the engine id (MchInd).
    EngineIdRole,
  };
  enum RepairGlyph { NoGlyph, RepairMark, ManualMark };

  explicit TEngineListModel(TdbTable* table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role = Qt::EditRole) override;

  // The column whose title is bold (the list's sort column); -1 none.
  void SetBoldColumn(int column);
  int BoldColumn() const { return m_boldColumn; }

  // Takes the cursor's rows again (their number, order and values).
  void Reload();
  // While suspended, the cursor's notices are not followed; resuming
  // reloads once.
  void Suspend();
  void Resume();

  // Rows read from the table so far.
  qint64 RowsRead() const { return m_rowsRead; }

  // The one-line remark that the list shows (the calculated field RemTxt):
  // the remark with line breaks as "\n", cut to 100 characters.
  static QString RemarkText(const QString& remark);
  // The picture number of a type letter: its place in "SCLMD", -1 for an
  // empty type or another letter.
  static int TypeIndex(const QString& type);

 private:
  struct Row {
    int id = 0;
    QString sel, name, typ, rep, remark, pln;
    double led = 0;
    int lst = 0;
  };
  const Row* row(int r) const;
  void findFields();
  QString statusText(int mask) const;

  QPointer<TdbTable> m_table;
  int m_count = 0;
  int m_suspended = 0;
  int m_boldColumn = -1;
  std::array<QString, ColumnCount> m_titles;
  mutable QHash<int, Row> m_cache;
  mutable QHash<int, QString> m_statusTexts;
  mutable QVector<QVariant> m_values;
  mutable qint64 m_rowsRead = 0;
  // Field numbers of the cursor, found when it is open.
  int fInd = -1, fSel = -1, fNam = -1, fTyp = -1, fRep = -1, fRem = -1, fPln = -1, fLed = -1, fLst = -1;
};
