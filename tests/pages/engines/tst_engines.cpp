// The engine list page under the offscreen platform: widgets by object name,
// boxes answered through the dialog service, every outcome read back from
// the table files.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <tuple>

#include "DataFixture.h"
#include "DesktopShell.h"
#include "EngineDbCursors.h"
#include "EngineListModel.h"
#include "EngineSelections.h"
#include "Engines.h"
#include "ErrorOf.h"
#include "NuvaConst.h"
#include "NuvaMethods.h"
#include "RadioGroup.h"
#include "TdbTable.h"
#include "support/ReportRows.h"

namespace {

// Engines: id, name, TOP, country, link list, marked, selected, type.
struct Engine {
  int id;
  const char* name;
  const char* top;
  int ctr;
  const char* ffa;
  const char* usr;
  const char* sel;
};

const Engine kEngines[] = {
    {1, "Alpha", "Y", 4000, "N", "N", "Y"},   //
    {2, "Bravo", "N", 4073, "Y", "N", "N"},   //
    {3, "Charlie", "", 0, "N", "N", "Y"},     // empty TOP flag
    {4, "Delta", "N", 4000, "N", "N", "N"},   //
    {5, "Echo", "Y", 0, "Y", "N", "Y"},       //
    {6, "Foxtrot", "N", 4086, "N", "N", "N"}  //
};

// The page on a program folder of its own, in a window standing for the
// main window's page.
struct PageFixture {
  DataFixture fx;
  std::unique_ptr<QWidget> host;
  TfrmSuchmaschinen* page = nullptr;
  QList<QObject*> repairs;

  void addEngines(const QVariantMap& more = {}) {
    RowBatch batch;
    for (const Engine& e : kEngines) {
      QVariantMap v{
          {"MchTop", e.top}, {"MchCtr", e.ctr}, {"MchFfa", e.ffa}, {"MchUsr", e.usr}, {"MchSel", e.sel}};
      for (auto it = more.cbegin(); it != more.cend(); ++it) v.insert(it.key(), it.value());
      fx.addEngine(e.id, e.name, v);
    }
  }

  bool start(bool show = true) {
    SelectedByResult = false;
    if (!fx.start()) return false;
    host = std::make_unique<QWidget>();
    host->resize(1100, 700);
    auto* layout = new QVBoxLayout(host.get());
    page = new TfrmSuchmaschinen(host.get());
    layout->addWidget(page);
    page->OnRepair = [this](QObject* sender) { repairs << sender; };
    if (show) {
      host->show();
      if (!QTest::qWaitForWindowExposed(host.get())) return false;
    }
    return true;
  }

  ~PageFixture() {
    host.reset();
    SelectedByResult = false;
  }

  // Selected ids as the file holds them.
  QString selected() const { return flagged("MchSel"); }
  QString marked() const { return flagged("MchUsr"); }
  QString flagged(const QString& field) const {
    QStringList ids;
    for (const QVariantMap& r : DataFixture::rows(fx.dbFolder(), "Mch.dat", "MchInd"))
      if (r.value(field).toString() == "Y") ids << r.value("MchInd").toString();
    return ids.join(',');
  }
  QVariantMap engine(int id) const {
    for (const QVariantMap& r : DataFixture::rows(fx.dbFolder(), "Mch.dat"))
      if (r.value("MchInd").toInt() == id) return r;
    return {};
  }

  QTableView* grid() const { return page->DBGrid; }
  QRect cell(int row, int column) const { return grid()->visualRect(page->GridModel->index(row, column)); }
  void click(int row, int column) {
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell(row, column).center());
  }
  void space() { QTest::keyClick(grid(), Qt::Key_Space); }
  // The engine name the grid shows in a row.
  QString rowName(int row) const {
    return page->GridModel->data(page->GridModel->index(row, TEngineListModel::colName)).toString();
  }
  QString currentName() const { return page->MchTbl->fieldByName("MchNam")->asString(); }
  void moveTo(const QString& name) {
    for (int r = 0; r < page->GridModel->rowCount(); ++r)
      if (rowName(r) == name) {
        page->MchTbl->setRecNo(r + 1);
        return;
      }
    QFAIL(qPrintable("no row " + name));
  }
  // "down/enabled" of the two buttons "Alle" and "Keine".
  QString allNone() const {
    auto s = [](QToolButton* b) {
      return QString(b->isChecked() ? "down" : "up") + (b->isEnabled() ? "" : "/off");
    };
    return s(page->btnSelAll) + " " + s(page->btnSelNone);
  }
  QString toggles() const {
    QString out;
    for (QToolButton* b :
         {page->btnSelTOP, page->btnSelGerman, page->btnSelFFA, page->btnSelUser, page->btnSubmissionSelect})
      out += b->isChecked() ? "D" : "u";
    return out;
  }
  QString status() const { return page->lblStatus->text(); }
  QAction* userEntry(const QString& name) {
    emit page->PopupMenuUser->aboutToShow();
    for (QAction* a : page->PopupMenuUser->actions())
      if (a->data().toString() == name) return a;
    return nullptr;
  }
  QStringList userEntries() {
    emit page->PopupMenuUser->aboutToShow();
    QStringList out;
    for (QAction* a : page->PopupMenuUser->actions())
      if (a->objectName() == "menUserSelection") out << a->text() + (a->isChecked() ? " [x]" : "");
    return out;
  }
};

}  // namespace

class TestEngines : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    DesktopShell::setLauncher([this](const QString& target) {
      launched << target;
      return true;
    });
  }
  void cleanupTestCase() { DesktopShell::setLauncher({}); }

  // The first showing selects every engine and sorts by selection; the
  // window's texts, the current engine's properties.
  void firstShowing() {
    PageFixture p;
    p.addEngines({{"MchHom", "https://alpha.example/"},
                  {"MchUrl", " https://alpha.example/add "},
                  {"MchCre", 44000},
                  {"MchUpd", 45000},
                  {"MchTyp", "C"}});
    QVERIFY(p.start(false));
    QCOMPARE(p.page->parentWidget(), p.host.get());
    QCOMPARE(p.status(), QString("Suchmaschinen (0)"));
    QCOMPARE(p.page->SelectedCount, 0);
    QVERIFY(!p.page->btnSubmissionSelect->isEnabled());
    QCOMPARE(p.selected(), QString("1,3,5"));
    p.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.host.get()));
    QCOMPARE(p.selected(), QString("1,2,3,4,5,6"));
    QCOMPARE(p.page->SelectedCount, 6);
    QCOMPARE(p.status(), QString("Alle Suchmaschinen ausgewählt (6)"));
    QCOMPARE(p.allNone(), QString("down/off up"));
    QCOMPARE(p.toggles(), QString("DDDuu"));
    QCOMPARE(tdbIndexBaseName(p.page->MchTbl->indexName()), QString("MchSelNam"));
    QVERIFY(p.page->GridModel->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    QCOMPARE(p.grid()->currentIndex().row(), 0);
    QCOMPARE(p.page->GridModel->rowCount(), 6);

    // Titles and the properties of the current engine.
    QStringList titles;
    for (int c = 0; c < 7; ++c) titles << p.page->GridModel->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"Auswahl", "Suchmaschine", "Typ", "Letzter Eintrag", "Letzter Status",
                                  "Reparieren", "Bemerkung"}));
    QCOMPARE(p.page->DBText1->text(), QString("Alpha"));
    QCOMPARE(p.page->DBText2->text(), QString("https://alpha.example/"));
    QCOMPARE(p.page->DBText3->text(), QString("18.06.2020"));
    QCOMPARE(p.page->DBText4->text(), QString("15.03.2023"));
    QVERIFY(p.page->DBCheckBox1->isChecked());
    QVERIFY(p.page->DBCheckBox2->isChecked());
    QVERIFY(p.page->rbDBMachineType->button(1)->isChecked());
    QVERIFY(!p.page->imgMachineType->pixmap().isNull());
    // The home-page line opens the add-URL page, trimmed.
    launched.clear();
    QTest::mouseClick(p.page->DBText2, Qt::LeftButton);
    QCOMPARE(launched, QStringList{"https://alpha.example/add"});

    // Stepping the cursor moves the highlight and the properties.
    p.moveTo("Bravo");
    QCOMPARE(p.grid()->currentIndex().row(), 1);
    QCOMPARE(p.page->DBText1->text(), QString("Bravo"));
    QVERIFY(!p.page->DBCheckBox1->isChecked());
    QVERIFY(!p.page->DBCheckBox2->isChecked());
    // And the grid's keys move the cursor.
    QTest::keyClick(p.grid(), Qt::Key_Down);
    QCOMPARE(p.currentName(), QString("Charlie"));
    QCOMPARE(p.page->DBText1->text(), QString("Charlie"));
  }

  // The home-page line hands the engine's add-URL page to the desktop; the
  // address comes from the update server, so only web addresses go out.
  void homePageLineOpensOnlyWebAddresses() {
    struct Case {
      const char* url;
      const char* launched;  // "" none
      bool warned;
    };
    const Case cases[] = {
        {" https://alpha.example/add?x=1&y=a+b ", "https://alpha.example/add?x=1&y=a+b", false},
        {"http://bravo.example/", "http://bravo.example/", false},
        {"   ", "", false},
        {"file:///etc/passwd", "", true},
        {"/usr/bin/xterm", "", true},
        {"javascript:alert(1)", "", true},
    };
    for (const Case& c : cases) {
      PageFixture p;
      p.addEngines({{"MchUrl", c.url}, {"MchHom", "https://home.example/"}});
      QVERIFY(p.start());
      launched.clear();
      QTest::mouseClick(p.page->DBText2, Qt::LeftButton);
      QVERIFY2(launched == (c.launched[0] ? QStringList{c.launched} : QStringList{}),
               qPrintable(QString(c.url) + ": " + launched.join('|')));
      QVERIFY2(p.fx.dialogs.shown().isEmpty() != c.warned, c.url);
    }
  }

  // The grid paints gray rows with white text and the current row silver.
  void cellsPainted() {
    PageFixture p;
    p.addEngines({{"MchRep", "Y"}});
    QVERIFY(p.start());
    const QImage shot = p.grid()->viewport()->grab().toImage();
    auto background = [&](int row) {
      const QRect r = p.cell(row, TEngineListModel::colRemark);
      return shot.pixelColor(r.right() - 3, r.bottom() - 2);
    };
    QCOMPARE(background(0), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(background(1), QColor(0x80, 0x80, 0x80));
    // The name is drawn in white on gray: some pixel of its cell is white.
    const QRect name = p.cell(1, TEngineListModel::colName);
    bool white = false;
    for (int x = name.left(); x < name.left() + 40 && !white; ++x)
      for (int y = name.top(); y < name.bottom() && !white; ++y) white = shot.pixelColor(x, y).red() > 0xE0;
    QVERIFY(white);
  }

  // Single engines by click (column 0) and by Space, with the status line
  // and the states of "Alle" and "Keine".
  void toggleByClickAndSpace() {
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    // Sorted by name, the rows stay where they are.
    QTest::mouseClick(p.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(p.grid()->horizontalHeader()->sectionViewportPosition(1) + 20, 5));
    QCOMPARE(tdbIndexBaseName(p.page->MchTbl->indexName()), QString("MchNam"));
    QVERIFY(p.page->GridModel->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    QVERIFY(!p.page->GridModel->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

    struct Step {
      const char* action;  // "click R", "space", "none"
      int row;
      const char* selected;
      const char* status;
      const char* allNone;
    };
    // Click and Space tell the same: every toggle updates the count line.
    const Step steps[] = {
        {"click", 2, "1,2,4,5,6", "5 Suchmaschinen ausgewählt", "up up"},
        {"space", 2, "1,2,3,4,5,6", "Alle Suchmaschinen ausgewählt (6)", "down/off up"},
        {"space", 2, "1,2,4,5,6", "5 Suchmaschinen ausgewählt", "up up"},
        {"none", 0, "", "Keine Suchmaschinen ausgewählt", "up down/off"},
        {"space", 4, "5", "1 Suchmaschine ausgewählt", "up up"},
        {"space", 3, "4,5", "2 Suchmaschinen ausgewählt", "up up"},
        {"space", 3, "5", "1 Suchmaschine ausgewählt", "up up"},
        {"space", 4, "", "Keine Suchmaschinen ausgewählt", "up down/off"},
        {"click", 0, "1", "1 Suchmaschine ausgewählt", "up up"},
        {"click", 0, "", "Keine Suchmaschinen ausgewählt", "up down/off"},
    };
    for (const Step& s : steps) {
      const QString what = QString("%1 %2").arg(s.action).arg(s.row);
      if (QString(s.action) == "click") {
        p.click(s.row, TEngineListModel::colSel);
        QCOMPARE(p.grid()->currentIndex().row(), s.row);
      } else if (QString(s.action) == "space") {
        p.page->MchTbl->setRecNo(s.row + 1);
        p.space();
      } else {
        QTest::mouseClick(p.page->btnSelNone, Qt::LeftButton);
        // "Keine" sorts by selection; back to names.
        p.page->SetSortColumn(1);
      }
      QVERIFY2(p.selected() == s.selected, qPrintable(what + ": " + p.selected()));
      QVERIFY2(p.status() == s.status, qPrintable(what + ": " + p.status()));
      QVERIFY2(p.allNone() == s.allNone, qPrintable(what + ": " + p.allNone()));
      QCOMPARE(p.page->SelectedCount, s.selected[0] ? int(QString(s.selected).split(',').size()) : 0);
      // The grid shows the file's flag.
      const int row = p.page->MchTbl->recNo() - 1;
      QCOMPARE(
          p.page->GridModel->data(p.page->GridModel->index(row, 0), TEngineListModel::SelectedRole).toBool(),
          p.page->MchTbl->fieldByName("MchSel")->asString() == "Y");
    }
    // Space on the only unselected engine shows the all-selected text.
    QTest::mouseClick(p.page->btnSelAll, Qt::LeftButton);
    p.moveTo("Delta");
    p.space();
    p.space();
    QCOMPARE(p.selected(), QString("1,2,3,4,5,6"));
    QCOMPARE(p.status(), QString("Alle Suchmaschinen ausgewählt (6)"));
    QCOMPARE(p.allNone(), QString("down/off up"));
    QVERIFY(!SelectedByResult);
  }

  // A toggle keeps the list as it is, also sorted by selection: the ticked
  // engine stays in its row, current, with its properties shown, so that a
  // second click at the same place acts on the same engine (by mouse and by
  // Space). Sorting again or coming back to the page puts it at its place
  // in the order.
  void toggleKeepsTheEngineInItsRow_data() {
    QTest::addColumn<bool>("bySpace");
    QTest::newRow("click") << false;
    QTest::newRow("Space") << true;
  }
  void toggleKeepsTheEngineInItsRow() {
    QFETCH(bool, bySpace);
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    // "Keine": nothing selected, sorted by selection.
    QTest::mouseClick(p.page->btnSelNone, Qt::LeftButton);
    QCOMPARE(tdbIndexBaseName(p.page->MchTbl->indexName()), QString("MchSelNam"));
    QStringList order;
    for (int r = 0; r < 6; ++r) order << p.rowName(r);
    const int row = order.indexOf("Charlie");
    QVERIFY(row >= 0 && row < 5);  // not the last: a selected engine would move down
    auto toggle = [&] {
      if (bySpace) {
        p.grid()->setFocus();
        p.space();
      } else {
        p.click(row, TEngineListModel::colSel);
      }
    };
    if (bySpace) p.moveTo("Charlie");
    toggle();
    QCOMPARE(p.selected(), QString("3"));
    // Nothing moved: Charlie is where it was, current, named in the panel.
    QStringList now;
    for (int r = 0; r < 6; ++r) now << p.rowName(r);
    QCOMPARE(now, order);
    QCOMPARE(p.currentName(), QString("Charlie"));
    QCOMPARE(p.grid()->currentIndex().row(), row);
    QCOMPARE(p.page->DBText1->text(), QString("Charlie"));
    QVERIFY(
        p.page->GridModel->data(p.page->GridModel->index(row, 0), TEngineListModel::SelectedRole).toBool());
    // The same place again: the same engine, deselected.
    toggle();
    QCOMPARE(p.selected(), QString());
    QCOMPARE(p.currentName(), QString("Charlie"));
    QCOMPARE(p.page->DBText1->text(), QString("Charlie"));
    toggle();
    QCOMPARE(p.selected(), QString("3"));

    // Leaving the page and coming back: the list in its order again, the
    // engine still current.
    p.page->hide();
    p.page->show();
    QCOMPARE(p.rowName(5), QString("Charlie"));
    QCOMPARE(p.currentName(), QString("Charlie"));
    QCOMPARE(p.grid()->currentIndex().row(), 5);
    QCOMPARE(p.page->DBText1->text(), QString("Charlie"));
    // Sorting by the title again orders it too.
    p.click(0, TEngineListModel::colSel);  // Alpha, at the top
    QCOMPARE(p.rowName(0), QString("Alpha"));
    QTest::mouseClick(p.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(p.grid()->horizontalHeader()->sectionViewportPosition(0) + 20, 5));
    QCOMPARE(p.rowName(4), QString("Alpha"));
    QCOMPARE(p.rowName(5), QString("Charlie"));
  }

  // The context menu: type change and both resets, answered Yes and No.
  void contextMenu() {
    PageFixture p;
    p.addEngines({{"MchRep", "Y"}, {"MchRco", 12}, {"MchTyp", "S"}});
    QVERIFY(p.start());
    p.page->SetSortColumn(1);
    p.moveTo("Charlie");
    emit p.page->PopupMenuStatus->aboutToShow();
    QCOMPARE(p.page->menStatus->title(), QString("Status für Charlie"));
    QVERIFY(p.page->menStatusTypes[0]->isChecked());
    QVERIFY(p.page->menRepair->isEnabled());
    p.page->menStatusTypes[3]->trigger();
    QCOMPARE(p.engine(3).value("MchTyp").toString(), QString("M"));
    QCOMPARE(p.engine(3).value("MchSta").toString(), QString("C"));
    QCOMPARE(
        p.page->GridModel
            ->data(p.page->GridModel->index(p.page->MchTbl->recNo() - 1, 2), TEngineListModel::TypeIndexRole)
            .toInt(),
        3);
    emit p.page->PopupMenuStatus->aboutToShow();
    QVERIFY(p.page->menStatusTypes[3]->isChecked());
    QVERIFY(!p.page->menStatusTypes[0]->isChecked());

    // Reset of one engine: No keeps it, Yes clears the mark and the count.
    p.fx.dialogs.answer(ModalResult::No);
    p.page->menReset->trigger();
    QCOMPARE(p.fx.dialogs.messages().last(), QString("Status für Charlie zurücksetzen?"));
    QCOMPARE(p.engine(3).value("MchRep").toString(), QString("Y"));
    p.fx.dialogs.answer(ModalResult::Yes);
    p.page->menReset->trigger();
    QCOMPARE(p.engine(3).value("MchRep").toString(), QString("N"));
    QCOMPARE(p.engine(3).value("MchRco").toInt(), 0);
    QCOMPARE(p.engine(4).value("MchRep").toString(), QString("Y"));

    // Reset of all: No keeps them; Yes clears every mark, the list in id
    // order on the same engine.
    p.moveTo("Echo");
    p.fx.dialogs.answer(ModalResult::No);
    p.page->menResetAll->trigger();
    QCOMPARE(
        p.fx.dialogs.messages().last(),
        QString("Status für alle Maschinen zurücksetzen?\r\nFühren Sie danach einen vollständigen Eintrag "
                "durch (kein Schnelleintrag)"));
    QCOMPARE(p.engine(4).value("MchRep").toString(), QString("Y"));
    p.fx.dialogs.answer(ModalResult::Yes);
    p.page->menResetAll->trigger();
    for (int id = 1; id <= 6; ++id) {
      QCOMPARE(p.engine(id).value("MchRep").toString(), QString("N"));
      QCOMPARE(p.engine(id).value("MchRco").toInt(), 0);
    }
    QCOMPARE(tdbIndexBaseName(p.page->MchTbl->indexName()), QString("MchInd"));
    QCOMPARE(p.currentName(), QString("Echo"));
    QCOMPARE(p.grid()->currentIndex().row(), 4);
    QCOMPARE(p.fx.dialogs.unanswered(), 0);
  }

  // Column 5 asks before a repair; Yes moves the data module's engine
  // cursor to the engine and raises OnRepair.
  void repairQuestion() {
    PageFixture p;
    p.addEngines();
    DataFixture::addRow(
        p.fx.dbFolder(), "Mch.dat",
        {{"MchInd", 7}, {"MchNam", "Golf"}, {"MchRep", "Y"}, {"MchSel", "Y"}, {"MchLst", 0x100000}});
    QVERIFY(p.start());
    p.page->SetSortColumn(1);
    p.fx.data->MchTbl->first();
    const int golf = 6;  // by name: Alpha .. Foxtrot, Golf
    QCOMPARE(p.rowName(golf), QString("Golf"));
    QCOMPARE(
        p.page->GridModel->data(p.page->GridModel->index(golf, 5), TEngineListModel::RepairGlyphRole).toInt(),
        int(TEngineListModel::RepairMark));

    // The hand cursor over column 5 of the current row of an engine to repair.
    p.page->MchTbl->setRecNo(golf + 1);
    p.page->GridMouseMove(golf, 5);
    QCOMPARE(p.grid()->viewport()->cursor().shape(), Qt::PointingHandCursor);
    p.page->GridMouseMove(golf, 4);
    QCOMPARE(p.grid()->viewport()->cursor().shape(), Qt::ArrowCursor);
    p.page->GridMouseMove(1, 5);
    QCOMPARE(p.grid()->viewport()->cursor().shape(), Qt::ArrowCursor);

    p.fx.dialogs.answer(ModalResult::No);
    p.click(golf, 5);
    QCOMPARE(p.fx.dialogs.messages(), QStringList{"Golf zum Reparieren im Editor öffnen?"});
    QVERIFY(p.repairs.isEmpty());
    QCOMPARE(p.fx.data->MchTbl->fieldByName("MchInd")->asInteger(), 1);
    p.fx.dialogs.answer(ModalResult::Yes);
    p.click(golf, 5);
    QCOMPARE(p.repairs, QList<QObject*>{p.page});
    QCOMPARE(p.fx.data->MchTbl->fieldByName("MchInd")->asInteger(), 7);

    // Column 5 of an engine without the mark asks nothing.
    p.fx.dialogs.clear();
    p.click(1, 5);
    QVERIFY(p.fx.dialogs.shown().isEmpty());
    // The menu asks whatever the mark holds.
    p.fx.dialogs.answer(ModalResult::Yes);
    p.page->menRepair->trigger();
    QCOMPARE(p.fx.dialogs.messages(), QStringList{"Bravo zum Reparieren im Editor öffnen?"});
    QCOMPARE(p.repairs.size(), 2);
    QCOMPARE(p.fx.data->MchTbl->fieldByName("MchInd")->asInteger(), 2);
    QCOMPARE(p.fx.dialogs.unanswered(), 0);
  }

  // The category commands as a table of steps.
  void selectionCommands() {
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    struct Step {
      QToolButton* TfrmSuchmaschinen::*button;
      const char* selected;
      const char* status;
      const char* allNone;
      const char* toggles;  // TOP, German, link lists, Auswahl, Eintrag
    };
    using F = TfrmSuchmaschinen;
    const Step steps[] = {
        {&F::btnSelNone, "", "Keine Suchmaschinen ausgewählt", "up down/off", "uuuuu"},
        {&F::btnSelTOP, "1,5", "2 Suchmaschinen ausgewählt", "up up", "Duuuu"},
        {&F::btnSelGerman, "1,4,5", "3 Suchmaschinen ausgewählt", "up up", "DDuuu"},
        {&F::btnSelFFA, "1,2,4,5", "4 Suchmaschinen ausgewählt", "up up", "DDDuu"},
        // TOP up: TOP engines and those with an empty flag go.
        {&F::btnSelTOP, "2,4", "2 Suchmaschinen ausgewählt", "up up", "uDDuu"},
        {&F::btnSelAll, "1,2,3,4,5,6", "Alle Suchmaschinen ausgewählt (6)", "down/off up", "DDDuu"},
        // German up keeps every selected engine outside Germany.
        {&F::btnSelGerman, "2,3,5,6", "4 Suchmaschinen ausgewählt", "up up", "DuDuu"},
        {&F::btnSelFFA, "3,6", "2 Suchmaschinen ausgewählt", "up up", "Duuuu"},
    };
    for (const Step& s : steps) {
      QToolButton* b = p.page->*(s.button);
      const QString what = b->objectName();
      QVERIFY2(b->isEnabled(), qPrintable(what));
      QTest::mouseClick(b, Qt::LeftButton);
      QVERIFY2(p.selected() == s.selected, qPrintable(what + ": " + p.selected()));
      QVERIFY2(p.status() == s.status, qPrintable(what + ": " + p.status()));
      QVERIFY2(p.allNone() == s.allNone, qPrintable(what + ": " + p.allNone()));
      QVERIFY2(p.toggles() == s.toggles, qPrintable(what + ": " + p.toggles()));
      QCOMPARE(tdbIndexBaseName(p.page->MchTbl->indexName()), QString("MchSelNam"));
      QCOMPARE(p.page->MchTbl->recNo(), 1);
      QVERIFY(!SelectedByResult);
    }
    // The list shows the new flags: sorted by selection, unselected first.
    QCOMPARE(p.page->GridModel->data(p.page->GridModel->index(0, 0), TEngineListModel::SelectedRole).toBool(),
             false);
    QCOMPARE(p.page->GridModel->data(p.page->GridModel->index(5, 0), TEngineListModel::SelectedRole).toBool(),
             true);
  }

  // "Alle" on an empty engine table: both buttons down.
  void emptyEngineTable() {
    PageFixture p;
    QVERIFY(p.start());
    QCOMPARE(p.status(), QString("Alle Suchmaschinen ausgewählt (0)"));
    QCOMPARE(p.allNone(), QString("down/off down/off"));
    // Nothing to toggle or to change.
    p.space();
    emit p.page->PopupMenuStatus->aboutToShow();
    QVERIFY(!p.page->menReset->isEnabled());
    p.page->menStatusChangeClick(nullptr, 2);
    QCOMPARE(DataFixture::count(p.fx.dbFolder(), "Mch.dat"), 0);
  }

  // The selection by the last run: its scores, the box without runs, the
  // empty result, and a category afterwards.
  void selectionByResult() {
    PageFixture p;
    p.addEngines();
    p.fx.addProject(4, "Site", {{"PrjCou", 2}});
    p.fx.addProject(5, "Fresh", {{"PrjCou", 0}});
    p.fx.addProject(6, "Clean", {{"PrjCou", 1}});
    DataFixture::createReportTable(p.fx.projectFolder(), 4);
    DataFixture::createReportTable(p.fx.projectFolder(), 6);
    {
      RowBatch batch;
      const QString f = p.fx.projectFolder();
      addReport(f, 4, 1, 2, 1, 526336);   // time-out
      addReport(f, 4, 2, 2, 2, 262144);   // error
      addReport(f, 4, 3, 2, 3, 262143);   // below the error range
      addReport(f, 4, 4, 2, 4, 2097152);  // code refused
      addReport(f, 4, 5, 2, 5, 524288);   // above the error range
      addReport(f, 4, 6, 1, 6, 526336);   // an earlier run
      addReport(f, 6, 1, 1, 1, 0x20000);  // success only
    }
    QVERIFY(p.start());
    QVERIFY(p.fx.data->OpenProject(4));
    p.page->btnSubmissionSelect->setEnabled(true);

    p.page->menSubmissionErrors->trigger();
    QCOMPARE(p.selected(), QString("1,2,4"));
    QCOMPARE(p.status(), QString("3 fehlerhafte/Zeitfehler Suchmaschinen ausgewählt (3)"));
    QCOMPARE(p.allNone(), QString("up up"));
    QCOMPARE(p.toggles(), QString("uuuuD"));
    QVERIFY(SelectedByResult);
    QVERIFY(!p.fx.data->DetTbl->active());

    p.page->menSubmissionTimeouts->trigger();
    QCOMPARE(p.selected(), QString("1"));
    QCOMPARE(p.status(), QString("1 Suchmaschinen mit Zeitfehler ausgewählt"));

    // A category while a result selection is active starts from nothing.
    QTest::mouseClick(p.page->btnSelGerman, Qt::LeftButton);
    QCOMPARE(p.selected(), QString("1,4"));
    QCOMPARE(p.toggles(), QString("uDuuu"));
    QVERIFY(!SelectedByResult);
    // Without one it adds to the selection.
    QTest::mouseClick(p.page->btnSelFFA, Qt::LeftButton);
    QCOMPARE(p.selected(), QString("1,2,4,5"));

    // A project without runs: the box, "Eintrag" up, nothing else.
    QVERIFY(p.fx.data->OpenProject(5));
    p.page->btnSubmissionSelect->setChecked(true);
    p.page->menSubmissionErrors->trigger();
    QCOMPARE(p.fx.dialogs.messages(), QStringList{"Noch kein Eintrag erfolgt!"});
    QCOMPARE(p.fx.dialogs.shown().last().message.type, MsgType::Error);
    QCOMPARE(p.fx.dialogs.shown().last().message.buttons, MsgButtons(MsgButton::Cancel));
    QCOMPARE(p.selected(), QString("1,2,4,5"));
    QVERIFY(!p.page->btnSubmissionSelect->isChecked());
    QVERIFY(!SelectedByResult);

    // Runs but no qualifying row: nothing selected, still a result selection.
    QVERIFY(p.fx.data->OpenProject(6));
    p.page->menSubmissionErrors->trigger();
    QCOMPARE(p.selected(), QString(""));
    QCOMPARE(p.status(), QString("Keine Suchmaschinen ausgewählt"));
    QCOMPARE(p.allNone(), QString("up up"));
    QCOMPARE(p.toggles(), QString("uuuuD"));
    QVERIFY(SelectedByResult);
    // Single toggles leave the flag.
    p.space();
    QVERIFY(SelectedByResult);
  }

  // Saved selections: saved, chosen, unchecked, deleted and all deleted,
  // with names holding dots and "&".
  void savedSelections() {
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    const QString exe = ExeDir();
    auto selectOnly = [&](const QList<int>& ids) {
      p.page->SelectClick(p.page->btnSelNone, 1);
      p.page->SetSortColumn(1);
      for (int id : ids) {
        p.page->MchTbl->setRecNo(id);
        p.space();
      }
    };

    // Nothing selected: the box, no dialog.
    selectOnly({});
    p.page->menSaveSelection->trigger();
    QCOMPARE(p.fx.dialogs.messages(), QStringList{"Keine Suchmaschinen ausgewählt!"});
    QCOMPARE(p.fx.dialogs.shown().last().message.buttons, MsgButtons(MsgButton::Cancel));
    p.fx.dialogs.clear();

    // Saved as "my.sel": the ending is added; the file lists the names; the
    // selection is switched on and its engines marked.
    selectOnly({1, 2});
    p.fx.dialogs.answerFile(exe + "my.sel");
    p.page->menSaveSelection->trigger();
    const FileRequest asked = p.fx.dialogs.shown().last().file;
    QCOMPARE(asked.title, QString("Suchmaschinenauswahl speichern"));
    QCOMPARE(asked.initialDir, exe);
    QCOMPARE(asked.filter, QString("Suchmaschinenauswahl (*.ASW)|*.asw|Alle Dateien (*.*)|*.*"));
    QCOMPARE(p.fx.dir.read("my.sel.asw"), QByteArray("Alpha\r\nBravo\r\n"));
    QCOMPARE(p.page->ActiveSelections, QStringList{"my.sel"});
    QCOMPARE(p.marked(), QString("1,2"));
    QCOMPARE(p.selected(), QString("1,2"));
    QCOMPARE(p.toggles(), QString("uuuDu"));
    QCOMPARE(p.status(), QString("2 Suchmaschinen ausgewählt"));

    // "A&B" with Echo, and "my" with Delta: three entries. The list shows
    // what was saved, though "my.sel" is still switched on.
    selectOnly({5});
    p.fx.dialogs.answerFile(exe + "A&B.asw");
    p.page->menSaveSelection->trigger();
    p.fx.dir.write("my.asw", "Delta\r\n");
    QCOMPARE(p.userEntries(), (QStringList{"A&&B [x]", "my", "my.sel [x]"}));
    QCOMPARE(p.marked(), QString("1,2,5"));
    QCOMPARE(p.selected(), QString("5"));
    QCOMPARE(p.status(), QString("1 Suchmaschine ausgewählt"));
    QCOMPARE(p.toggles(), QString("uuuDu"));

    // Unchecking "my.sel": its engines lose their marks, the rest stays.
    p.userEntry("my.sel")->trigger();
    QCOMPARE(p.page->ActiveSelections, QStringList{"A&B"});
    QCOMPARE(p.marked(), QString("5"));
    QCOMPARE(p.selected(), QString("5"));
    QCOMPARE(p.toggles(), QString("uuuDu"));
    // Choosing "my" reads "my.asw", not "my.sel.asw".
    p.userEntry("my")->trigger();
    QCOMPARE(p.marked(), QString("4,5"));
    QCOMPARE(p.selected(), QString("4,5"));
    QCOMPARE(p.userEntries(), (QStringList{"A&&B [x]", "my [x]", "my.sel"}));
    p.userEntry("my.sel")->trigger();
    QCOMPARE(p.selected(), QString("1,2,4,5"));

    // Deleting "my.sel.asw" switches off that selection only ("my" is part
    // of its path but is another selection).
    // The deletion is confirmed with the selection's name.
    p.fx.dialogs.answerFile(exe + "my.sel.asw");
    p.fx.dialogs.answer(ModalResult::Yes);
    p.page->menDeleteSelection->trigger();
    QCOMPARE(p.fx.dialogs.shown().at(p.fx.dialogs.shown().size() - 2).file.title,
             QString("Suchmaschinenauswahl löschen"));
    QCOMPARE(p.fx.dialogs.shown().last().message.text,
             QString("Die Suchmaschinenauswahl \"my.sel\" löschen?"));
    QVERIFY(!QFile::exists(exe + "my.sel.asw"));
    QCOMPARE(p.page->ActiveSelections, (QStringList{"A&B", "my"}));
    QCOMPARE(p.marked(), QString("4,5"));
    QCOMPARE(p.selected(), QString("1,2,4,5"));  // not rebuilt

    // A selection whose names match no engine changes marks of none, but its
    // check mark still flips.
    p.fx.dir.write("ghost.asw", "Nobody\r\n");
    p.userEntry("ghost")->trigger();
    QVERIFY(ES_contains(p.page->ActiveSelections, "ghost"));
    QCOMPARE(p.selected(), QString("1,2,4,5"));

    // Saving over a switched-on selection replaces its engines.
    selectOnly({6});
    p.fx.dialogs.answerFile(exe + "MY.asw");
    p.page->menSaveSelection->trigger();
    QVERIFY(!QFile::exists(exe + "my.asw"));
    QCOMPARE(p.fx.dir.read("MY.asw"), QByteArray("Foxtrot\r\n"));
    QCOMPARE(p.marked(), QString("5,6"));
    QCOMPARE(p.selected(), QString("6"));

    // Delete all: No keeps everything, OK removes files and marks.
    p.fx.dialogs.answer(ModalResult::No);
    p.page->menDeleteAllSelections->trigger();
    QVERIFY(QFile::exists(exe + "A&B.asw"));
    p.fx.dialogs.answer(ModalResult::OK);
    p.page->menDeleteAllSelections->trigger();
    QCOMPARE(p.fx.dialogs.shown().last().message.text,
             QString("Sämtliche Suchmaschinenauswahlen werden gelöscht. Fortfahren?"));
    QCOMPARE(p.fx.dialogs.shown().last().message.buttons, MsgButtons(MsgButton::No | MsgButton::OK));
    QVERIFY(p.userEntries().isEmpty());
    QVERIFY(p.page->ActiveSelections.isEmpty());
    QCOMPARE(p.marked(), QString(""));
    QCOMPARE(p.selected(), QString("6"));
    QCOMPARE(p.fx.dialogs.unanswered(), 0);
  }

  // Two switched-on selections that share engines: switching one off, saving
  // over it or deleting it leaves every engine the other holds marked and
  // selected; saving while another is on shows what was saved.
  void overlappingSavedSelections_data() {
    QTest::addColumn<QString>("how");  // how "topsel" goes
    QTest::newRow("switched off") << "off";
    QTest::newRow("saved over with other engines") << "saved over";
    QTest::newRow("deleted") << "deleted";
  }
  void overlappingSavedSelections() {
    QFETCH(QString, how);
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    const QString exe = ExeDir();
    // Both hold Charlie and Echo; the second writes one of them in capitals.
    p.fx.dir.write("topsel.asw", "Alpha\r\nCharlie\r\nEcho\r\n");
    p.fx.dir.write("linksel.asw", "Bravo\r\nECHO\r\nCharlie\r\n");
    p.userEntry("topsel")->trigger();
    p.userEntry("linksel")->trigger();
    QCOMPARE(p.userEntries(), (QStringList{"linksel [x]", "topsel [x]"}));
    QCOMPARE(p.marked(), QString("1,2,3,5"));
    QCOMPARE(p.selected(), QString("1,2,3,5"));
    QCOMPARE(p.status(), QString("4 Suchmaschinen ausgewählt"));

    if (how == "off") {
      p.userEntry("topsel")->trigger();
    } else if (how == "saved over") {
      p.page->SelectClick(p.page->btnSelNone, 1);
      p.page->SetSortColumn(1);
      p.page->MchTbl->setRecNo(6);  // Foxtrot
      p.space();
      p.fx.dialogs.answerFile(exe + "topsel.asw");
      p.page->menSaveSelection->trigger();
      QCOMPARE(p.fx.dir.read("topsel.asw"), QByteArray("Foxtrot\r\n"));
    } else {
      p.fx.dialogs.answerFile(exe + "topsel.asw");
      p.fx.dialogs.answer(ModalResult::Yes);
      p.page->menDeleteSelection->trigger();
      QVERIFY(!QFile::exists(exe + "topsel.asw"));
    }
    QCOMPARE(p.fx.dialogs.unanswered(), 0);
    QVERIFY(ES_contains(p.page->ActiveSelections, "linksel"));
    if (how == "off") {
      // Rebuilt from the marks: what "linksel" holds stays ticked.
      QVERIFY(!ES_contains(p.page->ActiveSelections, "topsel"));
      QCOMPARE(p.marked(), QString("2,3,5"));
      QCOMPARE(p.selected(), QString("2,3,5"));
      QCOMPARE(p.status(), QString("3 Suchmaschinen ausgewählt"));
      QCOMPARE(p.toggles(), QString("uuuDu"));
      // The list shows the ticks the file holds.
      int ticked = 0;
      for (int r = 0; r < p.page->GridModel->rowCount(); ++r)
        if (p.page->GridModel->data(p.page->GridModel->index(r, 0), TEngineListModel::SelectedRole).toBool())
          ++ticked;
      QCOMPARE(ticked, 3);
    } else if (how == "saved over") {
      // The list shows what was saved, not the union with "linksel".
      QCOMPARE(p.marked(), QString("2,3,5,6"));
      QCOMPARE(p.selected(), QString("6"));
      QCOMPARE(p.status(), QString("1 Suchmaschine ausgewählt"));
      // Switching the new "topsel" off brings back exactly "linksel".
      p.userEntry("topsel")->trigger();
      QCOMPARE(p.marked(), QString("2,3,5"));
      QCOMPARE(p.selected(), QString("2,3,5"));
    } else {
      // Deleting is no new selection: the marks follow, the ticks stay.
      QCOMPARE(p.marked(), QString("2,3,5"));
      QCOMPARE(p.selected(), QString("1,2,3,5"));
    }
  }

  // Deleting a switched-on selection leaves the list where it was: its sort,
  // its row and the engine shown.
  void deleteKeepsThePlace_data() {
    QTest::addColumn<int>("sortColumn");
    QTest::newRow("sorted by selection") << 0;
    QTest::newRow("sorted by name") << 1;
    QTest::newRow("sorted by type") << 2;
  }
  void deleteKeepsThePlace() {
    QFETCH(int, sortColumn);
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    p.fx.dir.write("mine.asw", "Bravo\r\nDelta\r\nFoxtrot\r\n");
    p.userEntry("mine")->trigger();
    QCOMPARE(p.selected(), QString("2,4,6"));
    p.page->SetSortColumn(sortColumn);
    p.moveTo("Charlie");
    const int row = p.page->MchTbl->recNo();
    const QString index = p.page->MchTbl->indexName();
    p.fx.dialogs.answerFile(ExeDir() + "mine.asw");
    p.fx.dialogs.answer(ModalResult::Yes);
    p.page->menDeleteSelection->trigger();
    QVERIFY(!QFile::exists(ExeDir() + "mine.asw"));
    QCOMPARE(p.marked(), QString(""));
    QCOMPARE(p.page->MchTbl->indexName(), index);
    QCOMPARE(p.page->MchTbl->recNo(), row);
    QCOMPARE(p.currentName(), QString("Charlie"));
    QCOMPARE(p.page->DBGrid->currentIndex().row(), row - 1);
    QCOMPARE(p.page->DBText1->text(), QString("Charlie"));
  }

  // "Auswahl › Löschen" deletes only saved selections, files "*.asw" of the
  // program folder, and only after the user confirmed it by name; any other
  // file picked or typed is refused with a box and stays.
  void deleteOnlySavedSelections_data() {
    QTest::addColumn<QString>("file");  // relative to the program folder; "other:" another folder
    QTest::addColumn<bool>("folder");   // made as a folder
    QTest::addColumn<int>("answer");    // to the confirmation; -1: none is asked
    QTest::addColumn<bool>("removed");
    QTest::newRow("typed text file") << "Wichtig.txt" << false << -1 << false;
    QTest::newRow("engine table") << "DB/Mch.dat" << false << -1 << false;
    QTest::newRow("file without ending") << "Wichtig" << false << -1 << false;
    QTest::newRow("selection of another folder") << "other:fremd.asw" << false << -1 << false;
    QTest::newRow("selection in a subfolder") << "DB/versteckt.asw" << false << -1 << false;
    QTest::newRow("folder named like a selection") << "ordner.asw" << true << -1 << false;
    QTest::newRow("selection, declined") << "behalten.asw" << false << int(ModalResult::No) << false;
    QTest::newRow("selection, confirmed") << "weg.asw" << false << int(ModalResult::Yes) << true;
    QTest::newRow("selection, ending in capitals")
        << QString::fromUtf8("Grüße.ASW") << false << int(ModalResult::Yes) << true;
  }
  void deleteOnlySavedSelections() {
    QFETCH(QString, file);
    QFETCH(bool, folder);
    QFETCH(int, answer);
    QFETCH(bool, removed);
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    QTemporaryDir other;
    QString path;
    if (file.startsWith("other:")) {
      path = other.path() + "/" + file.mid(6);
    } else {
      path = ExeDir() + file;
    }
    if (folder) {
      QVERIFY(QDir().mkpath(path));
    } else if (!QFile::exists(path)) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("Alpha\r\n");
    }
    const QByteArray before = folder ? QByteArray() : [&] {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    p.fx.dialogs.clear();
    p.fx.dialogs.answerFile(path);
    p.fx.dialogs.answer(answer >= 0 ? ModalResult(answer) : ModalResult::OK);
    p.page->menDeleteSelection->trigger();
    const QStringList boxes = p.fx.dialogs.messages();
    QCOMPARE(boxes.size(), 1);
    if (answer < 0) {
      QVERIFY2(boxes[0].contains("keine gespeicherte Suchmaschinenauswahl"), qPrintable(boxes[0]));
      QCOMPARE(p.fx.dialogs.shown().last().message.type, MsgType::Error);
    } else {
      QCOMPARE(boxes[0], QString::fromUtf8("Die Suchmaschinenauswahl \"%1\" löschen?")
                             .arg(QFileInfo(file).completeBaseName()));
      QCOMPARE(p.fx.dialogs.shown().last().message.buttons, MsgButtons(MsgButton::Yes | MsgButton::No));
    }
    QCOMPARE(p.fx.dialogs.unanswered(), 0);
    QCOMPARE(QFileInfo::exists(path), !removed);
    if (!removed && !folder) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), before);
    }
    QVERIFY(p.page->MchTbl->active());
  }

  // Texts come from the language table under the page's name; a missing
  // component text is added there.
  void languageTexts() {
    PageFixture p;
    p.addEngines();
    int id = 90000;
    for (const auto& [obj, kind, text] : std::initializer_list<std::tuple<QString, QString, QString>>{
             {"Columns1", "RTCaption", "Maschine"},
             {"lblStatus1", "RTState", "Alle %s gewählt"},
             {"lblStatus3", "RTState", "100% von %s"},
             {"btnSelTOP", "Caption", "Die Besten"},
             {"btnSelTOP", "Hint", "Nur die Besten"}})
      DataFixture::addRow(p.fx.dbFolder(), "Lng.dat",
                          {{"LngInd", ++id},
                           {"LngSpr", 1},
                           {"LngFrm", "frmSuchmaschinen"},
                           {"LngObj", obj},
                           {"LngPro", kind},
                           {"LngTxt", text}});
    QVERIFY(p.start());
    QCOMPARE(p.page->GridModel->headerData(1, Qt::Horizontal).toString(), QString("Maschine"));
    QCOMPARE(p.status(), QString("Alle 6 gewählt"));
    QCOMPARE(p.page->btnSelTOP->text(), QString("Die Besten"));
    QCOMPARE(p.page->btnSelTOP->toolTip(), QString("Nur die Besten"));
    QTest::mouseClick(p.page->btnSelTOP, Qt::LeftButton);
    QCOMPARE(p.status(), QString("100% von 3"));
    bool added = false;
    for (const QVariantMap& r : DataFixture::rows(p.fx.dbFolder(), "Lng.dat"))
      added = added || (r.value("LngFrm") == "frmSuchmaschinen" && r.value("LngObj") == "btnSelAll" &&
                        r.value("LngPro") == "Caption" && r.value("LngTxt") == "Alle");
    QVERIFY(added);
  }

  // A table operation failing in a category command: the buttons and the
  // status line are set first, then the failure is reported.
  void failingCommandReported() {
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    p.page->MchSelTbl->close();
    QVERIFY(!errorOf([&] { p.page->SelectClick(p.page->btnSelNone, 1); }).isEmpty());
    QCOMPARE(p.status(), QString("Keine Suchmaschinen ausgewählt"));
    QCOMPARE(p.allNone(), QString("up down/off"));
    QVERIFY(p.grid()->updatesEnabled());
    QVERIFY(!QApplication::overrideCursor());
    // Through a button the failure is shown in an error box.
    QTest::mouseClick(p.page->btnSelTOP, Qt::LeftButton);
    QCOMPARE(p.fx.dialogs.shown().size(), 1);
    QCOMPARE(p.fx.dialogs.shown().last().message.type, MsgType::Error);
    p.page->MchSelTbl->open();
    p.page->SelectClick(p.page->btnSelAll, 0);
    QCOMPARE(p.selected(), QString("1,2,3,4,5,6"));
  }

  // A right click acts on the engine under the pointer: the right button
  // makes its row the current one, the window's context-menu event that
  // follows brings the menu for it, and its entries act on it.
  void contextMenuByRightClick() {
    PageFixture p;
    p.addEngines({{"MchTyp", "S"}});
    QVERIFY(p.start());
    p.page->SetSortColumn(1);
    p.moveTo("Bravo");
    const QPoint at = p.cell(3, TEngineListModel::colName).center();  // Delta
    QTest::mousePress(p.grid()->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(p.grid()->viewport(), Qt::RightButton, {}, at);
    QCOMPARE(p.currentName(), QString("Delta"));
    QCOMPARE(p.grid()->currentIndex().row(), 3);
    QCOMPARE(p.page->DBText1->text(), QString("Delta"));
    QVERIFY(!p.page->PopupMenuStatus->isVisible());
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, p.grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(p.grid()->viewport(), &e);
    QTRY_VERIFY(p.page->PopupMenuStatus->isVisible());
    QCOMPARE(p.page->menStatus->title(), QString("Status für Delta"));
    p.page->menStatusTypes[1]->trigger();
    p.page->PopupMenuStatus->close();
    QCOMPARE(p.engine(4).value("MchTyp").toString(), QString("C"));
    QCOMPARE(p.engine(2).value("MchTyp").toString(), QString("S"));
    QCOMPARE(p.selected(), QString("1,2,3,4,5,6"));
  }

  // The update centre closes both cursors and opens them again.
  // When the cursors open again on tables another program replaced, the
  // count, the buttons and the status follow what the table holds.
  void countTakenAgainOnReopen_data() {
    QTest::addColumn<QString>("added");  // MchSel of the engine that arrives
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("allEnabled");
    QTest::addColumn<bool>("noneEnabled");
    QTest::newRow("all of seven") << "Y" << 7 << "7 Suchmaschinen ausgewählt" << false << true;
    QTest::newRow("six of seven") << "N" << 6 << "6 Suchmaschinen ausgewählt" << true << true;
    QTest::newRow("none") << "none" << 0 << "Keine Suchmaschinen ausgewählt" << true << false;
  }
  void countTakenAgainOnReopen() {
    QFETCH(QString, added);
    QFETCH(int, count);
    QFETCH(QString, status);
    QFETCH(bool, allEnabled);
    QFETCH(bool, noneEnabled);
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    QCOMPARE(p.page->SelectedCount, 6);
    if (added == "none") p.page->SelectClick(p.page->btnSelNone, 1);
    // The registry closes and opens the cursors, as the update centre does.
    TEngineDbCursors& cursors = TEngineDbCursors::instance();
    cursors.Add(p.page->MchTbl, TEngineDbCursors::EngineList);
    cursors.Add(p.page->MchSelTbl, TEngineDbCursors::EngineList);
    cursors.CloseAll();
    DataFixture::addRow(p.fx.dbFolder(), "Mch.dat",
                        {{"MchInd", 7}, {"MchNam", "Golf"}, {"MchSel", added == "Y" ? "Y" : "N"}});
    cursors.OpenAll();
    QCOMPARE(p.page->SelectedCount, count);
    QCOMPARE(p.status(), status);
    QCOMPARE(p.page->btnSelAll->isEnabled(), allEnabled);
    QCOMPARE(p.page->btnSelNone->isEnabled(), noneEnabled);
    // A toggle counts on from the right number.
    p.page->SetSortColumn(0);
    p.moveTo("Golf");
    p.space();
    const int after = count + (added == "Y" ? -1 : 1);
    QCOMPARE(p.page->SelectedCount, after);
    QCOMPARE(p.page->btnSelAll->isEnabled(), after != 7);
  }

  void survivesCursorsReopened() {
    PageFixture p;
    p.addEngines();
    QVERIFY(p.start());
    p.page->SetSortColumn(1);
    p.moveTo("Delta");
    p.page->MchTbl->close();
    p.page->MchSelTbl->close();
    QCOMPARE(p.page->GridModel->rowCount(), 0);
    QCOMPARE(p.page->DBText1->text(), QString());
    p.grid()->viewport()->repaint();
    // Another program version of the table arrives meanwhile.
    DataFixture::addRow(p.fx.dbFolder(), "Mch.dat", {{"MchInd", 7}, {"MchNam", "Golf"}, {"MchSel", "N"}});
    p.page->MchTbl->open();
    p.page->MchSelTbl->open();
    QCOMPARE(p.page->GridModel->rowCount(), 7);
    QCOMPARE(p.page->DBText1->text(), QString("Alpha"));
    QCOMPARE(p.grid()->currentIndex().row(), 0);
    // The buttons keep their states until the next command ("Alle" is down
    // from before); the main window's SelectAll selects the new engine too.
    QVERIFY(!p.page->btnSelAll->isEnabled());
    p.page->SelectClick(p.page->btnSelAll, 0);
    QCOMPARE(p.selected(), QString("1,2,3,4,5,6,7"));
    QCOMPARE(p.status(), QString("Alle Suchmaschinen ausgewählt (7)"));
  }

 private:
  static bool ES_contains(const QStringList& l, const QString& n) {
    return EngineSelections::ContainsName(l, n);
  }
  QStringList launched;
};

QTEST_MAIN(TestEngines)
#include "tst_engines.moc"
