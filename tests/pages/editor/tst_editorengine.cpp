// The engine on the screen is the engine that is saved, pages served on
// 127.0.0.1 and the tables read back through cursors of their own: the
// success and failure texts and the manual mark reach only the engine the
// box shows (never the one a lookup left the cursor on), two engines of one
// name stay apart, a field the user unlinked stays unlinked (after a reload
// and in a run), "Hilfe" in the question about another form changes
// nothing, an unsaved definition is never dropped without a word, success
// texts are stored as the page writes them, and the small things: a long
// warning fits the screen, the save bar's icons differ, the mapping lists
// look like lists that work, a linked login field takes typing in browse
// mode. No edit is lost: field names of any length and two fields of one
// name keep their own links, a save keeps the engine's manual mark, date
// and selection; the engine shown is the engine changed: type-ahead loads
// what the box shows, the navigation asks before it moves, a delete acts
// on the tool window's engine and takes it out of the selection, the
// manual count starts at 0; and all of it from the keyboard.

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>

#include "CategoryMappings.h"
#include "CategoryTree.h"
#include "DataFixture.h"
#include "DialogService.h"
#include "Editor2000.h"
#include "EditorBrowse.h"
#include "EditorToolbox.h"
#include "EmbeddedWB.h"
#include "FrameEditorCategory.h"
#include "FrameEditorCommon.h"
#include "FrameEditorLink.h"
#include "HelpWindow.h"
#include "HtmlDocument.h"
#include "HtmlForm.h"
#include "HtmlHelpAPI.h"
#include "MiscNuvaUtils.h"
#include "PageBridge.h"
#include "QueueFieldLinks.h"
#include "ResultParser.h"
#include "SectionListBox.h"
#include "SubmitDialog.h"
#include "SubmitUtils.h"
#include "TdbTable.h"
#include "support/BrowserHarness.h"
#include "support/EditorInput.h"
#include "support/ValueTree.h"

namespace {

// An add-URL page: fields the generic links know (url, title, email), a
// text under the form, and what a case adds.
QByteArray addPage(const QByteArray& title, const QByteArray& fields = {}, const QByteArray& after = {}) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title +
         "</title></head><body><form id='add' action='/cgi/add.cgi' method='post'>"
         "<input name='url'><input name='title'><input name='email'>" +
         fields +
         "<input type='submit' name='go' value='Add URL'></form>"
         "<p id='thanks'>Danke für Ihren Eintrag.</p>" +
         after + "</body></html>";
}

QVariantMap rowById(const QString& folder, const QString& table, const char* idField, int id) {
  for (const QVariantMap& r : DataFixture::rows(folder, table))
    if (r.value(idField).toInt() == id) return r;
  return {};
}

}  // namespace

// Each slot pairs with an optional _data slot whose rows QFETCH reads; init() builds a fresh
// fixture, farm and editor before every row, and cleanup() tears them down, so no row sees another
// row's engines, links or queued answers.
class TestEditorEngine : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void marksGoToTheEngineShown_data();
  void marksGoToTheEngineShown();
  void twoEnginesOfOneName_data();
  void twoEnginesOfOneName();
  void anUnlinkLasts_data();
  void anUnlinkLasts();
  void helpInTheFormQuestionChangesNothing_data();
  void helpInTheFormQuestionChangesNothing();
  void unsavedChangesAreNeverDroppedSilently_data();
  void unsavedChangesAreNeverDroppedSilently();
  void successTextsAreStoredAsText_data();
  void successTextsAreStoredAsText();
  void aLongWarningFitsTheScreen();
  void saveBarIconsAndMappingListsLookAsTheyWork();
  void aLinkedLoginTakesTypingInBrowseMode_data();
  void aLinkedLoginTakesTypingInBrowseMode();
  void fieldNamesOfAnyLengthKeepTheirLinks_data();
  void fieldNamesOfAnyLengthKeepTheirLinks();
  void twoFieldsOfOneNameKeepTheirLinks_data();
  void twoFieldsOfOneNameKeepTheirLinks();
  void aSaveKeepsTheEnginesMarks();
  void typeAheadLoadsTheEngineItShows_data();
  void typeAheadLoadsTheEngineItShows();
  void aFastTypistEndsOnTheEngineShown_data();
  void aFastTypistEndsOnTheEngineShown();
  void navigationAsksBeforeItMoves_data();
  void navigationAsksBeforeItMoves();
  void aDeletedEngineLeavesTheSelection();
  void theManualCountStartsAtZero();
  void everythingFromTheKeyboard();

 private:
  bool open(const QByteArray& path, const QByteArray& html);
  bool choose(int id);
  bool settled();
  void edit();
  QVariant eval(const QString& script);
  QPoint centerOf(const QString& selector);
  bool openContextMenu(const QPoint& viewPoint);
  void drop(int section, int item, const QString& selector);
  // Reads the stored rows through DataFixture::rows rather than Data->MchTbl, so what a test
  // compares does not depend on where that table's cursor was left.
  QList<QVariantMap> engines() const {
    return DataFixture::rows(m_data->dbFolder(), QStringLiteral("Mch.dat"));
  }
  // Returns an empty map when no row has that MchInd, so value("MchNam") then yields an empty
  // string; the unsaved-changes test relies on this to mean that no engine 3 was stored.
  QVariantMap engine(int id) const {
    return rowById(m_data->dbFolder(), QStringLiteral("Mch.dat"), "MchInd", id);
  }
  // The engine's rows of a table "field=value" (Lpa: LpaPar=LpaCat; Leq:
  // LeqNam=LeqCat), sorted.
  QStringList rowsOf(const QString& table, int id) const;
  // Reads PrjMan of project 1 from the project folder's stored rows, the counter the manual mark
  // is expected to raise.
  int prjMan() const;

  std::unique_ptr<DataFixture> m_data;
  std::unique_ptr<EngineFarm> m_farm;
  std::unique_ptr<TSubmissionUtils> m_utils;
  std::unique_ptr<TFrameEditor> m_frame;
  // Every text the frame hands to ShowStatusText, in order; the page-leaves case searches it for
  // the address a refused navigation wanted to reach.
  QStringList m_status;
};

// Builds the world each test row starts from: a farm that answers the form's action, a fixture
// with a category tree, seven generic links, two engines and one project, then an editor frame
// bound to it with engine 1 under the table cursor.
void TestEditorEngine::init() {
  // A fixed answer for the browser version probe, so the editor sees the same value on every
  // machine; cleanup() clears it again.
  SetBrowserVersionProbe([] { return QStringLiteral("6"); });
  m_farm = std::make_unique<EngineFarm>();
  m_farm->on("/cgi/add.cgi", EngineFarm::successPage());
  m_data = std::make_unique<DataFixture>();
  {
    // All rows here are added while this RowBatch lives; the scope closes before start(), which is
    // where the fixture is checked to come up.
    RowBatch batch;
    editortests::addValueTree(*m_data);
    // Category 10 is a root and 11 its child; the project's PrjCat points at 11, and the
    // two-engines test links an option to 10.
    m_data->addCategory(10, QStringLiteral("K"), 0, -1, QStringLiteral("Computer"));
    m_data->addCategory(11, QStringLiteral("K"), 1, 10, QStringLiteral("Software"));
    // Generic field name to category number; a page field of that name is linked to that category
    // without an engine row. For example email maps to 7, which is why a kept email link later
    // reads "email\t2=7" and a dropped eMail value reads "mail=7".
    const QList<QPair<const char*, int>> generic = {{"url", 1},  {"title", 0},  {"email", 7}, {"desc", 32},
                                                    {"cat", 39}, {"login", 49}, {"pw", 50}};
    int id = 1;
    // Gpa ids run 1 to 7 in list order; every row gets GpaSta "C".
    for (const auto& g : generic)
      DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Gpa.dat"),
                          {{"GpaInd", id++}, {"GpaSta", "C"}, {"GpaPar", g.first}, {"GpaCat", g.second}});
    // MchFnr 1 is the form number of the engine's definition; the help test shows it is one-based,
    // storing 2 when the second form is active.
    m_data->addEngine(1, QStringLiteral("Altavista"), {{"MchTyp", "S"}, {"MchSta", ""}, {"MchFnr", 1}});
    m_data->addEngine(2, QStringLiteral("Beta"), {{"MchTyp", "S"}, {"MchSta", ""}, {"MchFnr", 1}});
    m_data->addProject(1, QStringLiteral("Shop"),
                       {{"PrjTit", "Titel des Shops"},
                        {"PrjUrl", "http://shop.example/"},
                        {"PrjEma", "info@shop.example"},
                        {"PrjUna", "kunde"},
                        {"PrjUpa", "Geheim-Wort"},
                        {"PrjDes", "Seifen aus Bremen"},
                        {"PrjCat", 11},
                        {"PrjMan", 0}});
  }
  // A QVERIFY in init() ends init() on failure, and QTest then skips the row's test function.
  QVERIFY(m_data->start());
  m_utils = std::make_unique<TSubmissionUtils>();
  // The engines' addresses are written through Data->MchTbl once the fixture runs, each pointing
  // at the farm path /engineN.html; the farm serves there a form page titled with that engine's
  // name, so a page's title tells which engine was loaded.
  for (int id : {1, 2}) {
    Data->MchTbl->locate(QStringLiteral("MchInd"), {id});
    Data->MchTbl->edit();
    Data->MchTbl->fieldByName(QStringLiteral("MchUrl"))
        ->setAsString(m_farm->url("/engine" + QByteArray::number(id) + ".html"));
    Data->MchTbl->post();
    m_farm->on("/engine" + QByteArray::number(id) + ".html",
               EngineFarm::html(addPage(id == 1 ? "Altavista" : "Beta")));
  }
  // Leaves the shared cursor on the first row, engine 1; the marks test checks this precondition
  // before acting.
  Data->MchTbl->first();
  m_frame = std::make_unique<TFrameEditor>();
  m_status.clear();
  // Collects status texts instead of showing them, and MainWindowVisible always answers true so
  // the frame acts as if its window were on screen.
  m_frame->ShowStatusText = [this](const QString& t) { m_status << t; };
  m_frame->MainWindowVisible = [] { return true; };
  m_frame->resize(900, 700);
  m_frame->show();
  // BindData runs only after the fixture is started and the engine rows are complete, and
  // PrepareToolbox after that.
  m_frame->BindData();
  m_frame->PrepareToolbox();
}

// Tears down in an order that clears globals first (dialog runner, help window, help file), then
// the frame before the fixture and farm it was bound to; m_frame may already be null here, as
// after the deleted-engine test, which reset() accepts.
void TestEditorEngine::cleanup() {
  TfrmEditorToolbox::SetDialogRunner({});
  delete THelpWindow::current();
  SetHelpFile(QString());
  m_frame.reset();
  m_utils.reset();
  m_data.reset();
  m_farm.reset();
  SetBrowserVersionProbe({});
}

// True once the frame has analysed the page and the browser no longer reports Busy; returns
// whatever WaitUntil returns, so a caller wraps it in QVERIFY.
bool TestEditorEngine::settled() {
  return WaitUntil([&] { return m_frame->Analysed() && !m_frame->Browser()->Busy(); });
}

// Loads a page the way a user would: types the address into the URL box, fires its change and
// Enter handlers, then waits until the address is in the history, the page is analysed and the
// browser is idle.
bool TestEditorEngine::open(const QByteArray& path, const QByteArray& html) {
  // The page is registered under the path without its query, so "/twin.html?noch-einmal" serves
  // the same HTML as "/twin.html" under a different address.
  m_farm->on(path.split('?').first(), EngineFarm::html(html));
  const QString url = m_farm->url(path);
  m_frame->ComboBoxUrl->setEditText(url);
  m_frame->ComboBoxUrlChange(true);
  m_frame->ComboBoxUrlEnter();
  return WaitUntil([&] { return m_frame->UrlBrowse()->History.contains(url) && m_frame->Analysed(); }) &&
         settled();
}

// As the user chooses an engine in the box: its page loads and the tool
// window takes its definition.
bool TestEditorEngine::choose(int id) {
  if (!Data->MchTbl->locate(QStringLiteral("MchInd"), {id})) return false;
  m_frame->ShowCurrentEngine();
  m_frame->DBLookupComboMachineChange();
  const QString url = engine(id).value("MchUrl").toString();
  // Requests to the engine's path are counted before the click, so the wait below needs a new
  // request and cannot be met by a load from earlier in the test.
  const int before = m_farm->requestsTo(QUrl(url).path().toUtf8()).size();
  m_frame->DBLookupComboMachineClick();
  // Done only when the engine's page was requested again, analysed, and the tool window holds that
  // engine's id; settled() then waits for the browser to go idle.
  return WaitUntil([&] {
           return m_farm->requestsTo(QUrl(url).path().toUtf8()).size() > before && m_frame->Analysed() &&
                  m_frame->Toolbox()->EngineId() == id;
         }) &&
         settled();
}

// Switches to edit mode through the frame's button and checks the mode took effect.
void TestEditorEngine::edit() {
  m_frame->ButtonEdit->trigger();
  QCOMPARE(m_frame->EditorMode(), TEditorMode::emEdit);
}

QVariant TestEditorEngine::eval(const QString& script) {
  return evalInPage(m_frame->Browser(), script);
}

QPoint TestEditorEngine::centerOf(const QString& selector) {
  return elementCenter(m_frame->Browser(), selector);
}

// The menu is hidden first so the wait below sees this opening and not one left over from before;
// the point is in browser coordinates and is mapped to global ones for ShowContextMenu.
bool TestEditorEngine::openContextMenu(const QPoint& viewPoint) {
  m_frame->PopupMenu->hide();
  m_frame->ShowContextMenu(m_frame->Browser()->mapToGlobal(viewPoint));
  return WaitUntil([&] { return m_frame->PopupMenu->isVisible(); });
}

// Drags a value from the tool window's section list onto the page field matched by the selector,
// as a user would. DragData's result is owned by the unique_ptr and freed once the drop is done;
// the value is selected first so the list and the drag agree.
void TestEditorEngine::drop(int section, int item, const QString& selector) {
  TFrameTabEditorLink* tab = m_frame->Toolbox()->TabEditorLink;
  tab->ListBoxSection->SelectValue(section, item);
  std::unique_ptr<QMimeData> data(tab->ListBoxSection->DragData(section, item));
  dragAndDrop(m_frame->Browser(), data.get(), centerOf(selector));
}

// Builds "name=category" strings from the stored rows of one engine: Lpa.dat uses LpaMch, LpaPar
// and LpaCat, any other table name the Leq columns. A row LpaMch 3, LpaPar "email", LpaCat -1
// gives "email=-1". Sorting makes the result independent of row order; since a tab sorts before
// "=", "email\t2=7" comes before "email=-1".
QStringList TestEditorEngine::rowsOf(const QString& table, int id) const {
  QStringList found;
  const bool links = table == u"Lpa.dat";
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), table)) {
    if (r.value(links ? "LpaMch" : "LeqMch").toInt() != id) continue;
    found << r.value(links ? "LpaPar" : "LeqNam").toString() + u'=' +
                 r.value(links ? "LpaCat" : "LeqCat").toString();
  }
  found.sort();
  return found;
}

int TestEditorEngine::prjMan() const {
  return rowById(m_data->projectFolder(), QStringLiteral("Prj.dat"), "PrjInd", 1).value("PrjMan").toInt();
}

// ---------------------------------------------------------------- 1, 2: the engine the box shows

void TestEditorEngine::marksGoToTheEngineShown_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<bool>("chosen");
  QTest::newRow("Als Erfolg, no engine chosen") << "success" << false;
  QTest::newRow("Als Fehler, no engine chosen") << "failure" << false;
  QTest::newRow("manual mark, no engine chosen") << "manual" << false;
  QTest::newRow("Als Erfolg, a lookup moved the cursor") << "success" << true;
  QTest::newRow("Als Fehler, a lookup moved the cursor") << "failure" << true;
  QTest::newRow("manual mark, a lookup moved the cursor") << "manual" << true;
}

// Each row either shows engine 2 or opens a page no engine owns, then fires one of the three
// marking commands while the shared cursor stands on engine 1, and checks where the result went.
void TestEditorEngine::marksGoToTheEngineShown() {
  QFETCH(QString, command);
  QFETCH(bool, chosen);
  // choose(2) makes engine 2 the one in the box, page and tool window; the other branch opens a
  // page of no engine, so the box shows none.
  if (chosen) {
    QVERIFY(choose(2));
    QCOMPARE(m_frame->ChosenEngineId(), 2);
  } else {
    QVERIFY(open("/fresh.html", addPage("Frisch")));
    QVERIFY(m_frame->NoEngineChosen());
  }
  // A lookup by name (the links, the fill) leaves the shared cursor on the
  // first engine: a shipped one.
  QCOMPARE(Data->FieldValueKind(QStringLiteral("Altavista"), QStringLiteral("url")), 1);
  // At this point the box shows engine 2 or nothing while the cursor stands on engine 1, so a
  // command that wrote through the cursor would change engine 1 and the comparison of the first
  // row below would catch it.
  QCOMPARE(Data->MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger(), 1);
  // Snapshots of all engine rows, the project's manual count and the number of boxes shown so far,
  // compared after the command.
  const QList<QVariantMap> before = engines();
  const int counted = prjMan();
  const int boxes = static_cast<int>(m_data->dialogs.messages().size());
  if (command == u"manual") {
    // The fill of a manual submission enabled the button.
    m_frame->btnManual->setEnabled(true);
    // Unchecked first, so trigger() moves the checkable action to checked, the state the chosen
    // case expects afterwards.
    m_frame->btnManual->setChecked(false);
    m_frame->btnManual->trigger();
  } else {
    // Selects the whole #thanks paragraph through a DOM Range, so the context menu offers the
    // text-selection commands.
    eval(
        "var r = document.createRange(); r.selectNodeContents(document.getElementById('thanks'));"
        "window.getSelection().removeAllRanges(); window.getSelection().addRange(r);");
    // The menu is opened only to prove the command is offered for this selection; it is then
    // hidden and the action triggered directly.
    QVERIFY(openContextMenu(QPoint(5, 5)));
    QVERIFY(m_frame->menTextSelection->isEnabled());
    m_frame->PopupMenu->hide();
    // Without an engine the command must show a box; its answer is queued before the trigger, and
    // the check at the end of the test fails if any queued answer stays unused.
    if (!chosen) m_data->dialogs.answer(ModalResult::OK);
    (command == u"success" ? m_frame->menTextSelectionSuccess : m_frame->menTextSelectionError)->trigger();
  }
  const QList<QVariantMap> after = engines();
  QCOMPARE(after.size(), before.size());
  // The shipped engine the cursor stood on is never touched.
  QCOMPARE(after.at(0), before.at(0));
  // No engine: nothing stored changes, the count stays, and the manual button ends unchecked and
  // disabled instead of showing a mark that went nowhere.
  if (!chosen) {
    QCOMPARE(after, before);
    QCOMPARE(prjMan(), counted);
    if (command == u"manual") {
      QVERIFY(!m_frame->btnManual->isChecked());
      QVERIFY(!m_frame->btnManual->isEnabled());
    } else {
      QCOMPARE(m_data->dialogs.messages().size(), boxes + 1);
      QVERIFY2(m_data->dialogs.messages().last().contains(QStringLiteral("keine Suchmaschine")),
               qPrintable(m_data->dialogs.messages().last()));
    }
  } else {
    // With engine 2 shown, the mark and the texts land in its row: the manual mark stores 0x100000
    // in MchLst and raises PrjMan by one, the text commands store the paragraph's text with no
    // box.
    const QVariantMap beta = engine(2);
    if (command == u"manual") {
      QCOMPARE(beta.value("MchLst").toInt(), 0x100000);
      QCOMPARE(prjMan(), counted + 1);
      QVERIFY(m_frame->btnManual->isChecked());
    } else {
      QCOMPARE(beta.value(command == u"success" ? "MchSuc" : "MchFai").toString(),
               QStringLiteral("Danke für Ihren Eintrag."));
      QCOMPARE(m_data->dialogs.messages().size(), boxes);
    }
    QCOMPARE(m_frame->ChosenEngineId(), 2);
  }
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

// ---------------------------------------------------------------- 3: two engines of one name

void TestEditorEngine::twoEnginesOfOneName_data() {
  QTest::addColumn<int>("answer");  // to "another engine has that name"
  QTest::newRow("saved anyway, then renamed") << int(ModalResult::Yes);
  QTest::newRow("not saved") << int(ModalResult::No);
}

// One page saved twice as two engines of the same name: the second save asks, and the answer
// decides whether a second row with its own option mapping appears; then a rename of the second
// leaves the first row, links and mappings as they were.
void TestEditorEngine::twoEnginesOfOneName() {
  QFETCH(int, answer);
  // The select gives the category sheet document nodes to map; its option captions become the
  // stored names in Leq.dat.
  const QByteArray page = addPage(
      "Zwilling",
      "<select name='cat'><option value='r'>Rechner</option><option value='s'>Sport</option></select>");
  TfrmEditorToolbox* box = m_frame->Toolbox();
  // The first engine made from the page.
  QVERIFY(open("/twin.html", page));
  QVERIFY(m_frame->NoEngineChosen());
  QCOMPARE(box->TabEditorCommon->MachineName(), QStringLiteral("Zwilling"));
  edit();
  typeInto(box->TabEditorCommon->EditHomepage, QStringLiteral("http://erste.example/"));
  m_frame->ButtonSave->trigger();
  // Engines 1 and 2 come from init(), so the first engine saved in a test gets id 3.
  QCOMPARE(box->EngineId(), 3);
  QCOMPARE(m_frame->ChosenEngineId(), 3);
  const QVariantMap first = engine(3);
  QCOMPARE(first.value("MchNam").toString(), QStringLiteral("Zwilling"));
  // The first engine's link and option rows, kept to prove later saves of the other engine leave
  // them alone.
  const QStringList firstLinks = rowsOf(QStringLiteral("Lpa.dat"), 3);
  const QStringList firstOptions = rowsOf(QStringLiteral("Leq.dat"), 3);
  m_frame->ButtonBrowse->trigger();

  // The same page again under another address, no engine chosen: a second
  // engine of the same name, with a mapping of its own.
  QVERIFY(open("/twin.html?noch-einmal", page));
  QVERIFY(m_frame->NoEngineChosen());
  // EngineId 0 is an engine not yet stored; the page's title still fills the name, so both engines
  // will be called the same.
  QCOMPARE(box->EngineId(), 0);
  QCOMPARE(box->TabEditorCommon->MachineName(), QStringLiteral("Zwilling"));
  edit();
  QVERIFY(box->SheetVisible(box->TabEditorCategory));
  TFrameTabEditorCategory* tab = box->TabEditorCategory;
  TCategoryTreeNode* sport = nullptr;
  // Looks up the document node captioned "Sport" and links it to category 10, which makes the
  // definition modified.
  for (TCustomTreeNode* n : tab->DocumentRoot()->Children)
    if (n->Caption == u"Sport") sport = qobject_cast<TCategoryTreeNode*>(n);
  QVERIFY(sport);
  tab->ToggleLink(sport, qobject_cast<TCategoryTreeNode*>(tab->CategoryRoot()->FindById(10)));
  QVERIFY(box->Modified());
  // The answer is queued before the save; the save must ask about the name, checked by the message
  // text below.
  m_data->dialogs.answer(ModalResult(answer));
  m_frame->ButtonSave->trigger();
  QVERIFY(!m_data->dialogs.messages().isEmpty());
  QVERIFY2(m_data->dialogs.messages().last().contains(QStringLiteral("heißt schon \"Zwilling\"")),
           qPrintable(m_data->dialogs.messages().last()));
  // "No": no fourth row, the definition stays modified and unstored, and engine 3 is byte for byte
  // what it was.
  if (ModalResult(answer) == ModalResult::No) {
    QCOMPARE(engines().size(), 3);
    QVERIFY(box->Modified());
    QCOMPARE(box->EngineId(), 0);
    QVERIFY(m_frame->NoEngineChosen());
    QCOMPARE(engine(3), first);
    QCOMPARE(m_data->dialogs.unanswered(), 0);
    return;
  }
  // Two rows; the mapping is the second engine's.
  QCOMPARE(engines().size(), 4);
  QCOMPARE(box->EngineId(), 4);
  QCOMPARE(m_frame->ChosenEngineId(), 4);
  QCOMPARE(rowsOf(QStringLiteral("Leq.dat"), 4), QStringList{"Sport=10"});
  QCOMPARE(rowsOf(QStringLiteral("Leq.dat"), 3), firstOptions);
  QCOMPARE(engine(3), first);

  // The second one renamed: the first keeps its name, address, links and
  // mappings; no question (the new name is free).
  typeInto(box->TabEditorCommon->EditMachineName, QStringLiteral("Zwilling B"));
  typeInto(box->TabEditorCommon->EditSubmission, m_farm->url("/twin-b.html"));
  const int boxes = static_cast<int>(m_data->dialogs.messages().size());
  m_frame->ButtonSave->trigger();
  QCOMPARE(m_data->dialogs.messages().size(), boxes);
  QCOMPARE(engines().size(), 4);
  QCOMPARE(engine(3), first);
  QCOMPARE(rowsOf(QStringLiteral("Lpa.dat"), 3), firstLinks);
  QCOMPARE(rowsOf(QStringLiteral("Leq.dat"), 3), firstOptions);
  const QVariantMap second = engine(4);
  QCOMPARE(second.value("MchNam").toString(), QStringLiteral("Zwilling B"));
  QCOMPARE(second.value("MchUrl").toString(), m_farm->url("/twin-b.html"));
  QCOMPARE(rowsOf(QStringLiteral("Leq.dat"), 4), QStringList{"Sport=10"});
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), QStringLiteral("Zwilling B"));
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

// ---------------------------------------------------------------- 4: an unlink that lasts

void TestEditorEngine::anUnlinkLasts_data() {
  QTest::addColumn<int>("pages");
  QTest::newRow("one form page") << 1;
  QTest::newRow("two form pages: the other page's rows stay") << 2;
}

// Unlinks the generic email field in a new engine, saves, and checks that the unlink is stored,
// survives a reload and a fill, is honoured by a run, and leaves other engines' generic link
// alone.
void TestEditorEngine::anUnlinkLasts() {
  QFETCH(int, pages);
  TfrmEditorToolbox* box = m_frame->Toolbox();
  QVERIFY(open("/unlink.html", addPage("Abgekoppelt")));
  TNuvaHtmlForm* form = m_frame->Document()->Forms(0);
  TNuvaHtmlElement* email = form->FindElement(TFormParamType::fptText, QStringLiteral("email"));
  QVERIFY(email && email->IsLinked());
  edit();
  // Two form pages: later a row of the second page is added behind the editor's back, and saving
  // this page must not delete it.
  if (pages == 2) box->TabEditorCommon->SpinEditSiteCount->setValue(2);
  // "Verknüpfung aufheben" over the field.
  QVERIFY(openContextMenu(centerOf("[name=email]")));
  QVERIFY(m_frame->menRemoveLink->isEnabled());
  m_frame->PopupMenu->hide();
  m_frame->menRemoveLink->trigger();
  QVERIFY(!email->IsLinked());
  // The save warns about fields that are not linked; Ignore lets it store anyway.
  m_data->dialogs.answer(ModalResult::Ignore);  // "email" is not linked
  m_frame->ButtonSave->trigger();
  const int id = box->EngineId();
  QCOMPARE(id, 3);
  // Only the unlinked field gets a row, category -1; url and title keep their generic links and
  // need no row.
  QCOMPARE(rowsOf(QStringLiteral("Lpa.dat"), id), QStringList{"email=-1"});
  if (pages == 2) {
    // A row of the second form page; saving this page again leaves it.
    DataFixture::addRow(
        m_data->dbFolder(), QStringLiteral("Lpa.dat"),
        {{"LpaInd", 90}, {"LpaSta", "C"}, {"LpaMch", id}, {"LpaPar", "seite2"}, {"LpaCat", 4}});
    Data->LpaTbl->refresh();
    typeInto(box->TabEditorCommon->EditHomepage, QStringLiteral("http://noch.example/"));
    QVERIFY(box->Modified());
    m_data->dialogs.answer(ModalResult::Ignore);
    m_frame->ButtonSave->trigger();
    QVERIFY(!box->Modified());
    // After the second save both rows are there: the unlink and the second page's "seite2=4".
    QCOMPARE(rowsOf(QStringLiteral("Lpa.dat"), id), (QStringList{"email=-1", "seite2=4"}));
  }
  m_frame->ButtonBrowse->trigger();

  // Reloaded: still unlinked; the fill leaves it alone.
  QVERIFY(open("/elsewhere.html", addPage("Woanders")));
  // Another page first, then the engine chosen, so the engine's page is loaded anew and its links
  // come from the stored rows, not from the earlier document.
  QVERIFY(choose(id));
  form = m_frame->Document()->Forms(0);
  QVERIFY(form->FindElement(TFormParamType::fptText, QStringLiteral("url"))->IsLinked());
  QVERIFY(!form->FindElement(TFormParamType::fptText, QStringLiteral("email"))->IsLinked());
  // Every dialog the tool window runs is accepted, so FormSubmit can fill without a user.
  TfrmEditorToolbox::SetDialogRunner([](QDialog*) { return int(QDialog::Accepted); });
  bool perform = true;
  // FormSubmit clears perform, so the form is filled but not sent; the url field then holds the
  // project's address while the unlinked email field stays empty.
  box->FormSubmit(form, perform);
  QVERIFY(!perform);
  QTRY_COMPARE(eval("document.querySelector('[name=url]').value").toString(),
               QStringLiteral("http://shop.example/"));
  QCOMPARE(eval("document.querySelector('[name=email]').value").toString(), QString());
  // A run takes no value for it either.
  QCOMPARE(Data->FieldPlaceholder(QStringLiteral("Abgekoppelt"), QStringLiteral("email")), QString());
  TQueueFieldLinks run(Data);
  QCOMPARE(run.FieldPlaceholder(QStringLiteral("Abgekoppelt"), QStringLiteral("email")), QString());
  QCOMPARE(run.FieldPlaceholder(QStringLiteral("Abgekoppelt"), QStringLiteral("url")),
           QStringLiteral("!URL!"));
  // Other engines keep the generic link.
  QCOMPARE(run.FieldPlaceholder(QStringLiteral("Beta"), QStringLiteral("email")), QStringLiteral("!MAIL!"));
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

// ---------------------------------------------------------------- 5: "Hilfe" changes nothing

void TestEditorEngine::helpInTheFormQuestionChangesNothing_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<int>("activeForm");
  QTest::newRow("Hilfe: help, nothing changed") << int(ModalResult::Help) << 0;
  QTest::newRow("Nein: nothing changed") << int(ModalResult::No) << 0;
  QTest::newRow("Ja: the other form") << int(ModalResult::Yes) << 1;
}

// Drops a value onto a field of the second form while the first is active, which asks whether to
// switch forms; each answer is checked for its effect on the active form, the links, the help
// window and what a save stores.
void TestEditorEngine::helpInTheFormQuestionChangesNothing() {
  QFETCH(int, answer);
  QFETCH(int, activeForm);
  // A help index with anchors and a help file next to it; with SetHelpFile pointing there, the
  // Help answer can open the help window at the anchor checked below.
  m_data->dir.write("NuvastoD/index.html",
                    "<html><body><h1 id=\"H_Start\">Start</h1>"
                    "<h2 id=\"H_Suchmaschineneigenschaften\">Eigenschaften</h2></body></html>");
  m_data->dir.write("NuvastoD.chm", "x");
  SetHelpFile(m_data->dir.file("NuvastoD.chm"));
  // The second form goes into `after`, outside the first form's closing tag, so the document has
  // two forms and Forms(1) is the mail form.
  const QByteArray page =
      addPage("Zwei Formulare", {},
              "<form id='mail' action='/cgi/mail.cgi' method='post'>"
              "<input name='name'><input name='mail'><input type='submit' value='Los'></form>");
  QVERIFY(open("/two.html", page));
  TNuvaHtmlDocument* doc = m_frame->Document();
  QCOMPARE(doc->ActiveForm(), 0);
  TNuvaHtmlElement* url = doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("url"));
  TNuvaHtmlElement* mail = doc->Forms(1)->FindElement(TFormParamType::fptText, QStringLiteral("mail"));
  QVERIFY(url->IsLinked());
  edit();
  m_data->dialogs.answer(ModalResult(answer));
  // Section 1, value 1 onto the mail field; the stored row later reads "mail=7", the category of
  // the generic email link.
  drop(1, 1, QStringLiteral("#mail [name=mail]"));  // "eMail" onto the other form
  QVERIFY(WaitUntil([&] { return m_data->dialogs.messages().size() == 1; }));
  QVERIFY(m_data->dialogs.messages().first().contains(QStringLiteral("anderes Formular")));
  // Only "Yes" switches: the mail field becomes linked and form 0's generic url link is dropped,
  // since links belong to the active form.
  if (ModalResult(answer) == ModalResult::Yes) QVERIFY(WaitUntil([&] { return mail->IsLinked(); }));
  QCOMPARE(doc->ActiveForm(), activeForm);
  QCOMPARE(url->IsLinked(), activeForm == 0);
  QCOMPARE(mail->IsLinked(), activeForm == 1);
  // Help opens the help window at the engine properties anchor without changing anything; the
  // other answers open no help window.
  if (ModalResult(answer) == ModalResult::Help) {
    QTRY_VERIFY(THelpWindow::current() && THelpWindow::current()->isVisible());
    QCOMPARE(THelpWindow::current()->currentAnchor(), QStringLiteral("H_Suchmaschineneigenschaften"));
  } else {
    QVERIFY(!THelpWindow::current());
  }
  // The engine saved is the one on the screen: its form, its links.
  m_frame->Toolbox()->DataChanged();
  if (activeForm == 1) m_data->dialogs.answer(ModalResult::Ignore);  // "name" is not linked
  m_frame->ButtonSave->trigger();
  // MchFnr is the active form plus one, and only form 1 needs a row: its "mail" field does not
  // match a generic name, while form 0's fields are all generic.
  QCOMPARE(engine(3).value("MchFnr").toInt(), activeForm + 1);
  QCOMPARE(rowsOf(QStringLiteral("Lpa.dat"), 3), activeForm == 0 ? QStringList() : QStringList{"mail=7"});
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

// ---------------------------------------------------------------- 6: nothing typed is dropped

void TestEditorEngine::unsavedChangesAreNeverDroppedSilently_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("answer");      // to "save the changes?"
  QTest::addColumn<bool>("editing");    // edit mode afterwards
  QTest::addColumn<QString>("name");    // in the tool window afterwards
  QTest::addColumn<QString>("stored");  // the new engine's stored name; empty: none stored
  QTest::newRow("browse mode, saved") << "browse" << int(ModalResult::Yes) << false << "Umbenannt"
                                      << "Umbenannt";
  QTest::newRow("browse mode, dropped") << "browse" << int(ModalResult::No) << false << "Seite"
                                        << "";
  QTest::newRow("browse mode refused: stays") << "browse" << int(ModalResult::Cancel) << true << "Umbenannt"
                                              << "";
  QTest::newRow("tool window closed, refused: stays")
      << "close" << int(ModalResult::Cancel) << true << "Umbenannt"
      << "";
  QTest::newRow("tool window closed, saved") << "close" << int(ModalResult::Yes) << false << "Umbenannt"
                                             << "Umbenannt";
  QTest::newRow("the page leaves by itself: it stays") << "page" << -1 << true << "Umbenannt"
                                                       << "";
}

// Renames a new engine in edit mode, then leaves edit mode in one of three ways and checks that
// the change was either asked about or kept on screen, never lost without a box.
void TestEditorEngine::unsavedChangesAreNeverDroppedSilently() {
  QFETCH(QString, how);
  QFETCH(int, answer);
  QFETCH(bool, editing);
  QFETCH(QString, name);
  QFETCH(QString, stored);
  TfrmEditorToolbox* box = m_frame->Toolbox();
  m_farm->on("/elsewhere.html", EngineFarm::html(addPage("Woanders")));
  QVERIFY(open("/page.html", addPage("Seite")));
  const QString url = m_frame->Browser()->LocationURL();
  edit();
  typeInto(box->TabEditorCommon->EditMachineName, QStringLiteral("Umbenannt"));
  QVERIFY(box->Modified());
  // A negative answer means no box is expected, so none is queued.
  if (answer >= 0) m_data->dialogs.answer(ModalResult(answer));
  if (how == u"browse") {
    m_frame->ButtonBrowse->trigger();
  } else if (how == u"close") {
    box->close();
  } else {
    // The page's own script goes elsewhere, as a page does after a while.
    eval("setTimeout(function () { location.href = '/elsewhere.html'; }, 100); true");
    // Up to 20 seconds, since the refusal only shows up once the page's timer has fired and the
    // browser has asked about the navigation.
    QTRY_VERIFY_WITH_TIMEOUT(m_status.join(u'\n').contains(m_farm->url("/elsewhere.html")), 20000);
    QCOMPARE(m_farm->requestsTo("/elsewhere.html").size(), 0);
    QCOMPARE(m_frame->Browser()->LocationURL(), url);
  }
  if (answer >= 0) {
    QCOMPARE(m_data->dialogs.messages().size(), 1);
    QVERIFY(m_data->dialogs.messages().first().contains(QStringLiteral("Änderungen speichern")));
  } else {
    QCOMPARE(m_data->dialogs.messages().size(), 0);
  }
  // After Cancel or a refused navigation, edit mode, the tool window, the typed name and the
  // modified flag all stay; after Yes or No, browse mode with the window hidden.
  QCOMPARE(m_frame->EditorMode(), editing ? TEditorMode::emEdit : TEditorMode::emBrowse);
  QCOMPARE(m_frame->ToolWindowVisible(), editing);
  QCOMPARE(box->TabEditorCommon->MachineName(), name);
  QCOMPARE(box->Modified(), editing);
  const QVariantMap row = engine(3);
  // engine(3) is empty when nothing was stored, so an empty expected name means no row; after Yes
  // the row holds the typed name.
  QCOMPARE(row.value("MchNam").toString(), stored);
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

// ---------------------------------------------------------------- 10: success texts as text

void TestEditorEngine::successTextsAreStoredAsText_data() {
  QTest::addColumn<QString>("selection");
  QTest::addColumn<QByteArray>("style");  // of the paragraph
  // What a triple-click selects: the paragraph, up to the start of the next
  // block.
  QTest::newRow("paragraph as a triple-click takes it")
      << "r.setStart(document.getElementById('ok'), 0); r.setEnd(document.getElementById('after'), 0);"
      << QByteArray();
  QTest::newRow("words dragged over")
      << "r.selectNodeContents(document.getElementById('ok').firstChild);" << QByteArray();
  QTest::newRow("shown in upper case by a style")
      << "r.selectNodeContents(document.getElementById('ok').firstChild);"
      << QByteArray("text-transform:uppercase");
  QTest::newRow("a paragraph in upper case, with a line break in the source")
      << "r.setStart(document.getElementById('ok'), 0); r.setEnd(document.getElementById('after'), 0);"
      << QByteArray("text-transform:uppercase;font-variant:small-caps");
}

// Stores a success text from an answer page reached after the engine's form, using several kinds
// of selection and styles that change how the text looks, and checks that the stored text is the
// paragraph's source words and that a run finds it in that page.
void TestEditorEngine::successTextsAreStoredAsText() {
  QFETCH(QString, selection);
  QFETCH(QByteArray, style);
  const QByteArray answer =
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Danke</title></head><body>"
      "<p id='ok' style='" +
      style +
      "'>Vielen Dank! Ihr Eintrag für Ihre Seite ist da.</p><pre id='after'></pre>"
      "</body></html>";
  // The navigation to the answer page goes through the page's script; the engine must stay chosen
  // afterwards, as after a real submission.
  QVERIFY(choose(2));
  // The engine's answer comes after its form was sent: the engine stays
  // chosen.
  m_farm->on("/thanks.html", EngineFarm::html(answer));
  eval("location.href = '/thanks.html'; true");
  QVERIFY(WaitUntil([&] { return m_frame->UrlBrowse()->History.contains(m_farm->url("/thanks.html")); }));
  QVERIFY(settled());
  QCOMPARE(m_frame->ChosenEngineId(), 2);
  // The row's Range code runs between creating the range and installing it as the page's
  // selection.
  eval(QStringLiteral("var r = document.createRange(); %1"
                      " window.getSelection().removeAllRanges(); window.getSelection().addRange(r); true")
           .arg(selection));
  QVERIFY(openContextMenu(QPoint(5, 5)));
  QVERIFY(m_frame->menTextSelection->isEnabled());
  m_frame->PopupMenu->hide();
  m_frame->menTextSelectionSuccess->trigger();
  const QString stored = engine(2).value("MchSuc").toString();
  // Both the triple-click range, which ends at the start of #after, and the upper-case styles must
  // give exactly the source text: no trailing break and no case change.
  QCOMPARE(stored, QStringLiteral("Vielen Dank! Ihr Eintrag für Ihre Seite ist da."));
  // A run finds it in the same answer.
  TResultParser parser;
  // The parser is given the raw HTML of the same answer and must find the stored text there for
  // the engine named "Beta".
  QVERIFY(parser.FindSuccessText(answer, QStringLiteral("Beta"), stored));
}

// ---------------------------------------------------------------- 13: small things

void TestEditorEngine::aLongWarningFitsTheScreen() {
  QByteArray fields;
  for (int i = 1; i <= 500; ++i) fields += "<input name='feld" + QByteArray::number(i) + "'>";
  QVERIFY(open("/many.html", addPage("Viele Felder", fields)));
  edit();
  m_frame->Toolbox()->DataChanged();
  // Cancel at the warning, so nothing is stored; the engine count stays at the two from init().
  m_data->dialogs.answer(ModalResult::Cancel);
  m_frame->ButtonSave->trigger();
  QCOMPARE(m_data->dialogs.messages().size(), 1);
  const QString text = m_data->dialogs.messages().first();
  // The list ends after 15 names: "feld1" on a line of its own, "feld15" present, no name starting
  // "feld16" (which also excludes feld160 and up), and 500 - 15 = 485 counted as further fields.
  QVERIFY(text.contains(QStringLiteral("feld1\r\n")));
  QVERIFY(text.contains(QStringLiteral("feld15")));
  QVERIFY(!text.contains(QStringLiteral("feld16")));
  QVERIFY2(text.contains(QStringLiteral("485 weitere")), qPrintable(text.right(80)));
  // The box as the program shows it: on the screen, buttons and all.
  QMessageBox shown;
  shown.setTextFormat(Qt::PlainText);
  shown.setText(text);
  shown.setIcon(QMessageBox::Warning);
  shown.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
  shown.addButton(QStringLiteral("&Ignorieren"), QMessageBox::AcceptRole);
  QVERIFY2(shown.sizeHint().height() <= QGuiApplication::primaryScreen()->availableGeometry().height(),
           qPrintable(QString::number(shown.sizeHint().height())));
  QCOMPARE(engines().size(), 2);
}

void TestEditorEngine::saveBarIconsAndMappingListsLookAsTheyWork() {
  // "Änderungen verwerfen" and "Machine löschen" do not look alike: with the
  // style's own pictures, and under a desktop icon theme that draws its
  // delete and trash icons as one bin.
  auto differing = [](const TFrameEditor& frame) {
    const QImage discard =
        frame.ButtonCancel->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage remove =
        frame.ButtonDelete->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int differ = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (qAbs(qGray(discard.pixel(x, y)) - qGray(remove.pixel(x, y))) > 40 ||
            qAbs(qAlpha(discard.pixel(x, y)) - qAlpha(remove.pixel(x, y))) > 40)
          ++differ;
    return differ;
  };
  QVERIFY2(differing(*m_frame) > 16 * 16 / 5, qPrintable(QString::number(differing(*m_frame))));
  // A throw-away icon theme whose delete and trash icons are the same picture, an 8 by 12 red
  // block, to check that the two buttons still look different when a theme draws both alike.
  QTemporaryDir themes;
  QVERIFY(QDir(themes.path()).mkpath(QStringLiteral("bins/16x16/actions")));
  {
    QFile index(themes.filePath(QStringLiteral("bins/index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=bins\nDirectories=16x16/actions\n\n"
        "[16x16/actions]\nSize=16\nType=Fixed\n");
  }
  QImage bin(16, 16, QImage::Format_ARGB32);
  bin.fill(Qt::transparent);
  for (int y = 3; y < 15; ++y)
    for (int x = 4; x < 12; ++x) bin.setPixel(x, y, qRgb(200, 0, 0));
  for (const char* name : {"edit-delete", "user-trash"})
    QVERIFY(bin.save(themes.filePath(QStringLiteral("bins/16x16/actions/%1.png").arg(QLatin1String(name)))));
  const QStringList paths = QIcon::themeSearchPaths();
  const QString theme = QIcon::themeName();
  // The global theme search path and name are switched only while a second frame is built under
  // them.
  QIcon::setThemeSearchPaths({themes.path()});
  QIcon::setThemeName(QStringLiteral("bins"));
  {
    TFrameEditor themed;
    const int differ = differing(themed);
    // The old theme is restored before the QVERIFY, because a failed QVERIFY returns at once and
    // would leave the throw-away theme set for later tests.
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
    QVERIFY2(differ > 16 * 16 / 5, qPrintable(QString::number(differ)));
  }
  // The mapping lists have the colours of lists that work.
  TfrmEditorToolbox* box = m_frame->Toolbox();
  TFrameTabEditorCategory* tab = box->TabEditorCategory;
  // The category tab is made visible and current so both trees are shown; a hidden widget would
  // not prove how it looks.
  box->show();
  box->PageControlToolbox->setTabVisible(box->PageControlToolbox->indexOf(tab), true);
  box->PageControlToolbox->setCurrentWidget(tab);
  // Each tree must use the application's active Base colour for its kind, must not be the grey
  // 0x808080, and must be enabled.
  for (QTreeWidget* view :
       {static_cast<QTreeWidget*>(tab->DocumentTreeView), static_cast<QTreeWidget*>(tab->CategoryTreeView)}) {
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->palette().color(QPalette::Base),
             QApplication::palette(view).color(QPalette::Active, QPalette::Base));
    QVERIFY(view->palette().color(QPalette::Base) != QColor(0x80, 0x80, 0x80));
    QVERIFY(view->isEnabled());
  }
}

void TestEditorEngine::aLinkedLoginTakesTypingInBrowseMode_data() {
  QTest::addColumn<bool>("editing");
  QTest::newRow("browse mode: the user logs in") << false;
  QTest::newRow("edit mode: the link mark stays") << true;
}

// A generic-linked login field is read-only only in edit mode; in browse mode the user's click and
// keys reach it, and leaving edit mode makes it writable again.
void TestEditorEngine::aLinkedLoginTakesTypingInBrowseMode() {
  QFETCH(bool, editing);
  QVERIFY(open("/login.html", addPage("Anmelden", "<input name='login'>")));
  TNuvaHtmlElement* login =
      m_frame->Document()->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("login"));
  QVERIFY(login && login->IsLinked());
  if (editing) edit();
  QTRY_COMPARE(eval("document.querySelector('[name=login]').readOnly").toBool(), editing);
  // Typed as the user types: a click into the field, then the keys.
  const QPoint at = centerOf("[name=login]");
  // Keys go to the browser's focus proxy when it has one, the widget that takes input for a web
  // view, else to the browser widget.
  QWidget* target = m_frame->Browser()->focusProxy() ? m_frame->Browser()->focusProxy() : m_frame->Browser();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
  // End and eight Backspaces clear up to eight characters already in the field, so in browse mode
  // the whole value can be compared with "ich".
  QTest::keyClick(target, Qt::Key_End);
  for (int i = 0; i < 8; ++i) QTest::keyClick(target, Qt::Key_Backspace);
  QTest::keyClicks(target, QStringLiteral("ich"));
  if (editing) {
    // A fixed pause gives any typed keys time to reach the page before checking that the read-only
    // field is still empty.
    QTest::qWait(200);
    // The link mark is no value: the field keeps what it had (nothing).
    QCOMPARE(eval("document.querySelector('[name=login]').value").toString(), QString());
  } else {
    QTRY_COMPARE(eval("document.querySelector('[name=login]').value").toString(), QStringLiteral("ich"));
  }
  // Back and forth: the mode decides.
  if (editing) {
    m_frame->ButtonBrowse->trigger();
    QTRY_COMPARE(eval("document.querySelector('[name=login]').readOnly").toBool(), false);
  }
}

// ---------------------------------------------------------------- 6, 7: no link is lost

void TestEditorEngine::fieldNamesOfAnyLengthKeepTheirLinks_data() {
  QTest::addColumn<QByteArray>("prefix");  // the fields' shared beginning
  QTest::addColumn<bool>("stored");
  // ASP.NET's names: 46 characters the three share.
  QTest::newRow("three names sharing 46 characters")
      << QByteArray("ctl00$MainContent$RegistrationFormular$TextBox") << true;
  QTest::newRow("names of 240 characters and more") << QByteArray(240, 'x') << true;
  QTest::newRow("names of 300 characters and more: refused") << QByteArray(300, 'y') << false;
}

// Links three fields whose names share a long prefix by dragging values onto them, saves, reloads
// and fills; each field must keep its own link. The 300-character case must instead be refused
// with a box naming the field.
void TestEditorEngine::fieldNamesOfAnyLengthKeepTheirLinks() {
  QFETCH(QByteArray, prefix);
  QFETCH(bool, stored);
  const QByteArray url = prefix + "Url";
  const QByteArray title = prefix + "Titel";
  const QByteArray desc = prefix + "Beschreibung";
  const QByteArray page = addPage("Lange Namen", "<input name='" + url + "'><input name='" + title +
                                                     "'><textarea name='" + desc + "'></textarea>");
  TfrmEditorToolbox* box = m_frame->Toolbox();
  QVERIFY(open("/long.html", page));
  edit();
  TNuvaHtmlForm* form = m_frame->Document()->Forms(0);
  // Section 0 values 1, 0 and 2; the stored rows below show them as categories 1, 0 and 32, the
  // numbers of the generic url, title and desc links.
  const QList<QPair<QByteArray, int>> drops = {{url, 1}, {title, 0}, {desc, 2}};  // URL, Titel, Beschreibung
  for (const auto& d : drops) {
    drop(0, d.second, QStringLiteral("[name='%1']").arg(QString::fromLatin1(d.first)));
    // The form object is read again on every try, since the drop links the element asynchronously.
    QVERIFY(WaitUntil([&] {
      TNuvaHtmlElement* e = form->FindElement(TFormParamType::fptText, QString::fromLatin1(d.first));
      return e && e->LinkedNode() == box->TabEditorLink->ValueNode(0, d.second);
    }));
  }
  const QList<QVariantMap> before = engines();
  // The refusal shows one box; OK is queued for it.
  if (!stored) m_data->dialogs.answer(ModalResult::OK);  // the error box
  m_frame->ButtonSave->trigger();
  if (!stored) {
    // Nothing written, the box names the field, the definition stays.
    QCOMPARE(engines(), before);
    // Refused: no engine row, no link row, the box contains the first 60 characters of the url
    // field's name, and the definition stays modified for the user.
    QCOMPARE(DataFixture::count(m_data->dbFolder(), QStringLiteral("Lpa.dat")), 0);
    QVERIFY(!m_data->dialogs.messages().isEmpty());
    QVERIFY2(m_data->dialogs.messages().last().contains(QString::fromLatin1(url.left(60))),
             qPrintable(m_data->dialogs.messages().last().left(200)));
    QVERIFY(box->Modified());
    QCOMPARE(m_data->dialogs.unanswered(), 0);
    return;
  }
  const int id = box->EngineId();
  QCOMPARE(id, 3);
  // The long names are not generic, so each gets a row; sorted by their different suffixes:
  // Beschreibung, Titel, Url.
  QCOMPARE(rowsOf(QStringLiteral("Lpa.dat"), id),
           (QStringList{QString::fromLatin1(desc) + "=32", QString::fromLatin1(title) + "=0",
                        QString::fromLatin1(url) + "=1"}));
  m_frame->ButtonBrowse->trigger();
  // "Neu laden": each field comes back with its own link.
  const int requests = static_cast<int>(m_farm->requestsTo("/long.html").size());
  // The document's generation before "Neu laden", so the wait below only accepts a newly analysed
  // document.
  const int generation = m_frame->Document()->Generation();
  m_frame->ButtonReload->trigger();
  QVERIFY(WaitUntil([&] { return m_farm->requestsTo("/long.html").size() > requests; }));
  // A new request alone is not enough: the wait also needs the new document's description field
  // linked to its own value node.
  QVERIFY(WaitUntil([&] {
    TNuvaHtmlForm* f = m_frame->Document()->Forms(0);
    TNuvaHtmlElement* e = f ? f->FindElement(TFormParamType::fptText, QString::fromLatin1(desc)) : nullptr;
    return m_frame->Document()->Generation() != generation && e &&
           e->LinkedNode() == box->TabEditorLink->ValueNode(0, 2);
  }));
  QVERIFY(settled());
  QCOMPARE(box->EngineId(), id);
  form = m_frame->Document()->Forms(0);
  QCOMPARE(form->FindElement(TFormParamType::fptText, QString::fromLatin1(url))->LinkedNode(),
           box->TabEditorLink->ValueNode(0, 1));
  QCOMPARE(form->FindElement(TFormParamType::fptText, QString::fromLatin1(title))->LinkedNode(),
           box->TabEditorLink->ValueNode(0, 0));
  // The fill puts each value into its own field.
  TfrmEditorToolbox::SetDialogRunner([](QDialog*) { return int(QDialog::Accepted); });
  bool perform = true;
  box->FormSubmit(form, perform);
  QVERIFY(!perform);
  QTRY_COMPARE(
      eval(QStringLiteral("document.querySelector(\"[name='%1']\").value").arg(QString::fromLatin1(url)))
          .toString(),
      QStringLiteral("http://shop.example/"));
  QCOMPARE(
      eval(QStringLiteral("document.querySelector(\"[name='%1']\").value").arg(QString::fromLatin1(title)))
          .toString(),
      QStringLiteral("Titel des Shops"));
  QCOMPARE(
      eval(QStringLiteral("document.querySelector(\"[name='%1']\").value").arg(QString::fromLatin1(desc)))
          .toString(),
      QStringLiteral("Seifen aus Bremen"));
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

void TestEditorEngine::twoFieldsOfOneNameKeepTheirLinks_data() {
  QTest::addColumn<int>("unlinked");  // 1: the first "email", 2: the second ("E-Mail wiederholen")
  QTest::addColumn<QStringList>("rows");
  QTest::newRow("the second one unlinked") << 2 << QStringList{"email\t2=-1"};
  QTest::newRow("the first one unlinked") << 1 << QStringList{"email\t2=7", "email=-1"};
}

// Two fields named email, one of them a repeat; unlinking one must leave the other linked, both in
// the stored rows and after the page is loaded again, while a lookup by name still follows the
// first field.
void TestEditorEngine::twoFieldsOfOneNameKeepTheirLinks() {
  QFETCH(int, unlinked);
  QFETCH(QStringList, rows);
  TfrmEditorToolbox* box = m_frame->Toolbox();
  const QByteArray page =
      addPage("Wiederholt", "<label>E-Mail wiederholen <input name='email' id='again'></label>");
  QVERIFY(open("/again.html", page));
  QList<TNuvaHtmlElement*> mails;
  TNuvaHtmlForm* form = m_frame->Document()->Forms(0);
  // Both fields are collected in document order, so index 0 is the first email and index 1 the one
  // with id "again".
  for (int i = 0; i < form->ElementCount(); ++i)
    if (form->Elements(i)->Name == u"email") mails << form->Elements(i);
  QCOMPARE(mails.size(), 2);
  QVERIFY(mails.at(0)->IsLinked() && mails.at(1)->IsLinked());
  edit();
  // The context menu is opened over the chosen field, and ContextElement must be exactly that
  // element, not the first of the name.
  QVERIFY(openContextMenu(centerOf(unlinked == 2 ? "#again" : "[name=email]:not(#again)")));
  QVERIFY(m_frame->menRemoveLink->isEnabled());
  QCOMPARE(m_frame->ContextElement(), mails.at(unlinked - 1));
  m_frame->PopupMenu->hide();
  m_frame->menRemoveLink->trigger();
  QVERIFY(!mails.at(unlinked - 1)->IsLinked());
  m_data->dialogs.answer(ModalResult::Ignore);  // a field is not linked
  m_frame->ButtonSave->trigger();
  const int id = box->EngineId();
  QCOMPARE(id, 3);
  // The second field of a name is stored as the name, a tab and 2. Unlinking the second stores
  // only "email\t2=-1"; unlinking the first stores "email=-1" and also the second field's own link
  // "email\t2=7".
  QCOMPARE(rowsOf(QStringLiteral("Lpa.dat"), id), rows);
  m_frame->ButtonBrowse->trigger();
  // Loaded again: each keeps its own link, and the fill follows them.
  QVERIFY(open("/elsewhere.html", addPage("Woanders")));
  QVERIFY(choose(id));
  form = m_frame->Document()->Forms(0);
  mails.clear();
  for (int i = 0; i < form->ElementCount(); ++i)
    if (form->Elements(i)->Name == u"email") mails << form->Elements(i);
  QCOMPARE(mails.size(), 2);
  QCOMPARE(mails.at(0)->IsLinked(), unlinked != 1);
  QCOMPARE(mails.at(1)->IsLinked(), unlinked != 2);
  TfrmEditorToolbox::SetDialogRunner([](QDialog*) { return int(QDialog::Accepted); });
  bool perform = true;
  box->FormSubmit(form, perform);
  QTRY_COMPARE(eval("document.querySelector('[name=url]').value").toString(),
               QStringLiteral("http://shop.example/"));
  // The unlinked field stays empty in the fill while the other gets the project's email.
  QCOMPARE(eval("document.querySelector('[name=email]:not(#again)').value").toString(),
           unlinked == 1 ? QString() : QStringLiteral("info@shop.example"));
  QCOMPARE(eval("document.querySelector('#again').value").toString(),
           unlinked == 2 ? QString() : QStringLiteral("info@shop.example"));
  // A run looks the name up as before: the first field's link.
  QCOMPARE(Data->FieldValueKind(id, QStringLiteral("email")), unlinked == 1 ? -1 : 7);
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

// ---------------------------------------------------------------- 8: a save keeps the marks

void TestEditorEngine::aSaveKeepsTheEnginesMarks() {
  TfrmEditorToolbox* box = m_frame->Toolbox();
  for (int id : {1, 2}) {
    Data->MchTbl->locate(QStringLiteral("MchInd"), {id});
    Data->MchTbl->edit();
    Data->MchTbl->fieldByName(QStringLiteral("MchSel"))->setAsString(QStringLiteral("Y"));
    Data->MchTbl->post();
  }
  QVERIFY(choose(1));
  // "--" is shown while the engine has no mark date.
  QCOMPARE(box->TabEditorCommon->LabelLastDate->text(), QStringLiteral("--"));
  // "als manuell eingetragen markieren".
  m_frame->btnManual->setEnabled(true);
  m_frame->btnManual->setChecked(false);
  m_frame->btnManual->trigger();
  const QVariantMap marked = engine(1);
  // The mark stores 0x100000 in MchLst and fills MchLed, and the tool window's date label shows
  // today's date formatted by EditorShortDate.
  QCOMPARE(marked.value("MchLst").toInt(), 0x100000);
  QVERIFY(!marked.value("MchLed").isNull());
  // The tool window shows the mark just set.
  QCOMPARE(box->TabEditorCommon->LabelLastDate->text(), EditorShortDate(QDateTime::currentDateTime()));
  // A change of the definition saved: the mark, its date and the selection stay.
  edit();
  typeInto(box->TabEditorCommon->EditMachineName, QStringLiteral("Altavista Neu"));
  m_frame->ButtonSave->trigger();
  QVERIFY(!box->Modified());
  const QVariantMap saved = engine(1);
  QCOMPARE(saved.value("MchNam").toString(), QStringLiteral("Altavista Neu"));
  QCOMPARE(saved.value("MchLst").toInt(), 0x100000);
  // The saved row keeps the exact stored MchLed value, not a new date written by the save.
  QCOMPARE(saved.value("MchLed"), marked.value("MchLed"));
  QCOMPARE(saved.value("MchSel").toString(), QStringLiteral("Y"));
  m_frame->ButtonBrowse->trigger();
  // Another engine saved keeps its selection too.
  QVERIFY(choose(2));
  edit();
  typeInto(box->TabEditorCommon->EditHomepage, QStringLiteral("http://beta.example/"));
  m_frame->ButtonSave->trigger();
  QCOMPARE(engine(2).value("MchSel").toString(), QStringLiteral("Y"));
  // Engine 2 was never marked, so its MchLst stays 0 while its selection survives the save.
  QCOMPARE(engine(2).value("MchLst").toInt(), 0);
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

// ---------------------------------------------------------------- 11, 12: the engine shown is the engine
// changed

void TestEditorEngine::typeAheadLoadsTheEngineItShows_data() {
  QTest::addColumn<QString>("keys");
  QTest::addColumn<int>("shown");
  QTest::newRow("\"b\": Beta") << "b" << 2;
  QTest::newRow("a name nobody has: nothing moves") << "q" << 1;
}

// Typing into the engine box must load the engine the box then shows; keys matching no name leave
// box, page and tool window on engine 1.
void TestEditorEngine::typeAheadLoadsTheEngineItShows() {
  QFETCH(QString, keys);
  QFETCH(int, shown);
  QVERIFY(choose(1));
  const int beta = static_cast<int>(m_farm->requestsTo("/engine2.html").size());
  m_frame->DBLookupComboMachine->setFocus();
  QTest::keyClicks(m_frame->DBLookupComboMachine, keys);
  // The box follows the keys at once; the page and tool window follow only after the farm was
  // asked for the engine's page.
  QCOMPARE(m_frame->ChosenEngineId(), shown);
  TfrmEditorToolbox* box = m_frame->Toolbox();
  if (shown == 2) {
    QVERIFY(WaitUntil([&] { return m_farm->requestsTo("/engine2.html").size() > beta; }));
    QVERIFY(WaitUntil([&] { return box->EngineId() == 2; }));
    QVERIFY(settled());
    QCOMPARE(box->TabEditorCommon->MachineName(), QStringLiteral("Beta"));
  } else {
    // A short pause, then no new request for engine 2's page and the tool window still on engine
    // 1.
    QTest::qWait(200);
    QCOMPARE(m_farm->requestsTo("/engine2.html").size(), beta);
    QCOMPARE(box->EngineId(), 1);
  }
  // The manual mark goes to the engine box, page and tool window show.
  m_frame->btnManual->setEnabled(true);
  m_frame->btnManual->setChecked(false);
  m_frame->btnManual->trigger();
  QCOMPARE(engine(shown).value("MchLst").toInt(), 0x100000);
  // 3 - shown is the other engine: 1 when 2 is shown, 2 when 1 is shown; its MchLst stays 0.
  QCOMPARE(engine(3 - shown).value("MchLst").toInt(), 0);
}

void TestEditorEngine::aFastTypistEndsOnTheEngineShown_data() {
  QTest::addColumn<QString>("first");  // typed, then the wait
  // 0: none; 1: its page asked for; 2: its address shown; 3: loaded; 4: analysed; 5: its document
  // read while a frame of it is still loading
  QTest::addColumn<int>("wait");
  QTest::addColumn<QString>("second");  // typed after the wait
  QTest::addColumn<int>("shown");
  QTest::newRow("\"Eintrag L\" at once") << "Eintrag L" << 0 << "" << 4;
  QTest::newRow("\"Eintrag L\", back, at once") << "Eintrag L\b" << 0 << "" << 3;
  QTest::newRow("\"E\", page asked for, \"intrag L\"") << "E" << 1 << "intrag L" << 4;
  QTest::newRow("\"E\", page arriving, \"intrag L\"") << "E" << 2 << "intrag L" << 4;
  QTest::newRow("\"E\", page loaded, \"intrag L\"") << "E" << 3 << "intrag L" << 4;
  QTest::newRow("\"E\", page analysed, \"intrag L\"") << "E" << 4 << "intrag L" << 4;
  QTest::newRow("\"E\", page read, its frame loading, \"intrag L\"") << "E" << 5 << "intrag L" << 4;
  QTest::newRow("\"Eintrag L\" a key each 120 ms") << "Eintrag L" << -120 << "" << 4;
  QTest::newRow("\"Eintrag L\", page arriving, back") << "Eintrag L" << 2 << "\b" << 3;
}

// A typist passes over engines whose pages are still on their way: once
// the keys rest, box, page and tool window show the last engine, whatever
// the page passed over was doing when the next key came.
void TestEditorEngine::aFastTypistEndsOnTheEngineShown() {
  // Adds two engines whose pages start late and arrive in pieces, then types into the box with the
  // chosen pause between the first and second keys, and checks that everything ends on the
  // expected engine and stays there after the skipped page could have arrived.
  QFETCH(QString, first);
  QFETCH(int, wait);
  QFETCH(QString, second);
  QFETCH(int, shown);
  const QStringList names{QStringLiteral("Eintrag Kurz"), QStringLiteral("Eintrag Lang")};
  // Only engine 3's page refers to /late.html, and only in the wait-5 row; that frame keeps the
  // page busy after its document was read.
  m_farm->on("/late.html", EngineFarm::slow(2500, EngineFarm::html("<p>spät</p>")));
  for (int id : {3, 4}) {
    const QByteArray path = "/engine" + QByteArray::number(id) + ".html";
    // Late to start and slow to arrive, as a page from far away.
    // A frame that takes long keeps the page loading after its document was read.
    const QByteArray frame = wait == 5 && id == 3 ? "<iframe src='/late.html'></iframe>" : "";
    m_farm->on(path, EngineFarm::slow(
                         300, EngineFarm::trickle(addPage(names.at(id - 3).toUtf8(), {}, frame), 48, 60)));
    // Added after init(), so the table is refreshed and the box reloads its list before these
    // engines can be typed to.
    m_data->addEngine(id, names.at(id - 3),
                      {{"MchTyp", "S"}, {"MchSta", ""}, {"MchFnr", 1}, {"MchUrl", m_farm->url(path)}});
  }
  Data->MchTbl->refresh();
  m_frame->DBLookupComboMachine->Refresh(true);
  QVERIFY(choose(1));
  TfrmEditorToolbox* box = m_frame->Toolbox();
  m_frame->DBLookupComboMachine->setFocus();
  // A negative wait is a pause in milliseconds between single keys, so -120 types one key every
  // 120 ms; otherwise -1 for QTest's default delay.
  QTest::keyClicks(m_frame->DBLookupComboMachine, first, Qt::NoModifier, wait < 0 ? -wait : -1);
  if (wait > 0) {
    // The engine the box moved to after the first keys; its page is the one passed over, and the
    // chosen stage of that page's load is awaited before the second keys.
    const int passed = m_frame->ChosenEngineId();
    const QString url = engine(passed).value("MchUrl").toString();
    const QByteArray path = QUrl(url).path().toUtf8();
    if (wait == 1) QVERIFY(WaitUntil([&] { return !m_farm->requestsTo(path).isEmpty(); }));
    if (wait == 2) QVERIFY(WaitUntil([&] { return m_frame->Browser()->LocationURL() == url; }));
    if (wait == 3) QVERIFY(WaitUntil([&] { return !m_frame->Browser()->Busy(); }));
    if (wait == 4) QVERIFY(WaitUntil([&] { return box->EngineId() == passed && m_frame->Analysed(); }));
    if (wait == 5) {
      QVERIFY(WaitUntil([&] {
        return m_frame->Browser()->Bridge()->DocumentUrl() == url && m_frame->Browser()->HasDocument();
      }));
      // Its document is read yet the browser is still Busy, the case where the frame from
      // /late.html is still loading.
      QVERIFY(m_frame->Browser()->Busy());
    }
    QTest::keyClicks(m_frame->DBLookupComboMachine, second);
  }
  // Names index 0 and 1 stand for engines 3 and 4, so shown - 3 picks the name.
  const QString name = names.at(shown - 3);
  const QString url = engine(shown).value("MchUrl").toString();
  QCOMPARE(m_frame->ChosenEngineId(), shown);
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), name);
  QVERIFY(WaitUntil([&] {
    return m_frame->Browser()->LocationURL() == url && box->EngineId() == shown && m_frame->Analysed();
  }));
  QVERIFY(settled());
  // A page passed over that could still arrive changes nothing.
  QTest::qWait(1500);
  QVERIFY(settled());
  QCOMPARE(m_frame->ChosenEngineId(), shown);
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), name);
  QCOMPARE(box->EngineId(), shown);
  QCOMPARE(box->TabEditorCommon->MachineName(), name);
  QCOMPARE(m_frame->Browser()->LocationURL(), url);
  QCOMPARE(m_frame->ComboBoxUrl->currentText(), url);
  QCOMPARE(eval(QStringLiteral("document.title")).toString(), name);
  QVERIFY(!box->Modified());
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

void TestEditorEngine::navigationAsksBeforeItMoves_data() {
  QTest::addColumn<int>("start");   // 0: a new engine made from a page; else the engine chosen
  QTest::addColumn<int>("answer");  // to "save the changes?"
  QTest::newRow("a new engine, Abbrechen") << 0 << int(ModalResult::Cancel);
  QTest::newRow("Altavista changed, Abbrechen") << 1 << int(ModalResult::Cancel);
  QTest::newRow("Altavista changed, Nein") << 1 << int(ModalResult::No);
  QTest::newRow("Altavista changed, Ja") << 1 << int(ModalResult::Yes);
}

// Edits a definition, then asks for the next engine; the save question must come first, and its
// answer decides whether anything moves, what is stored, and what a later delete acts on.
void TestEditorEngine::navigationAsksBeforeItMoves() {
  QFETCH(int, start);
  QFETCH(int, answer);
  TfrmEditorToolbox* box = m_frame->Toolbox();
  if (start == 0)
    QVERIFY(open("/fresh.html", addPage("Frisch")));
  else
    QVERIFY(choose(start));
  // The dialog parent before edit mode; in edit mode boxes must open over the tool window, and
  // back in browse mode over this window again.
  QWidget* owner = DialogService::instance().parentWindow();
  edit();
  // The questions open over the tool window, not under it.
  QTRY_COMPARE(DialogService::instance().parentWindow(), static_cast<QWidget*>(box));
  typeInto(box->TabEditorCommon->EditMachineName, QStringLiteral("Geaendert"));
  const QList<QVariantMap> before = engines();
  const int beta = static_cast<int>(m_farm->requestsTo("/engine2.html").size());
  // "Nächste Suchmaschine", as enabled in edit mode.
  Data->MchTbl->first();
  m_frame->UpdateButtons();
  QVERIFY(m_frame->ButtonNext->isEnabled());
  const int shownBefore = m_frame->ChosenEngineId();
  m_data->dialogs.answer(ModalResult(answer));
  m_frame->ButtonNext->trigger();
  QCOMPARE(m_data->dialogs.messages().size(), 1);
  QVERIFY(m_data->dialogs.messages().first().contains(QStringLiteral("Änderungen speichern")));
  if (ModalResult(answer) == ModalResult::Cancel) {
    // Nothing moved: box, page, tool window.
    QCOMPARE(m_frame->ChosenEngineId(), shownBefore);
    QCOMPARE(box->TabEditorCommon->MachineName(), QStringLiteral("Geaendert"));
    QVERIFY(box->Modified());
    QTest::qWait(200);
    QCOMPARE(m_farm->requestsTo("/engine2.html").size(), beta);
    QCOMPARE(engines(), before);
    // "Löschen" acts on the tool window's engine and names it.
    m_data->dialogs.answer(start == 0 ? ModalResult::OK : ModalResult::Yes);
    m_frame->ButtonDelete->trigger();
    QCOMPARE(m_data->dialogs.messages().size(), 2);
    const QString asked = m_data->dialogs.messages().last();
    if (start == 0) {
      QVERIFY2(asked.contains(QStringLiteral("nicht gespeichert")), qPrintable(asked));
      QCOMPARE(engines(), before);
      QVERIFY(box->Modified());
    } else {
      QVERIFY2(asked.contains(QStringLiteral("Altavista")), qPrintable(asked));
      // Delete keeps the row but sets MchSta to "D"; engine 2 is untouched.
      QCOMPARE(engine(1).value("MchSta").toString(), QStringLiteral("D"));
      QCOMPARE(engine(2), before.at(1));
    }
  } else {
    // Asked first, then moved to Beta.
    QVERIFY(WaitUntil([&] { return m_farm->requestsTo("/engine2.html").size() > beta; }));
    QVERIFY(WaitUntil([&] { return box->EngineId() == 2; }));
    QCOMPARE(m_frame->ChosenEngineId(), 2);
    // After Yes engine 1 holds the typed name; after No its old name stays.
    QCOMPARE(engine(1).value("MchNam").toString(), ModalResult(answer) == ModalResult::Yes
                                                       ? QStringLiteral("Geaendert")
                                                       : QStringLiteral("Altavista"));
    QCOMPARE(engine(2), before.at(1));
  }
  // Back in browse mode the boxes open over the window they did before.
  if (box->Modified()) m_data->dialogs.answer(ModalResult::No);
  m_frame->ButtonBrowse->trigger();
  QTRY_COMPARE(DialogService::instance().parentWindow(), owner);
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

// ---------------------------------------------------------------- 13: selection and count

void TestEditorEngine::aDeletedEngineLeavesTheSelection() {
  Data->MchTbl->locate(QStringLiteral("MchInd"), {1});
  Data->MchTbl->edit();
  Data->MchTbl->fieldByName(QStringLiteral("MchSel"))->setAsString(QStringLiteral("Y"));
  Data->MchTbl->post();
  QVERIFY(choose(1));
  edit();
  m_data->dialogs.answer(ModalResult::Yes);
  m_frame->ButtonDelete->trigger();
  QCOMPARE(engine(1).value("MchSta").toString(), QStringLiteral("D"));
  QCOMPARE(engine(1).value("MchSel").toString(), QStringLiteral("N"));
  // The program's end selects every engine again, but not this one.
  m_frame.reset();
  m_data->stop();
  QCOMPARE(engine(1).value("MchSel").toString(), QStringLiteral("N"));
  QCOMPARE(engine(2).value("MchSel").toString(), QStringLiteral("Y"));
}

// Starting from -1, marking engine 1 must give 1 and marking engine 2 then 2, so the first mark
// counts from 0 and not from -1.
void TestEditorEngine::theManualCountStartsAtZero() {
  // A project that never ran: its counters stand at -1.
  Data->PrjTbl->edit();
  Data->PrjTbl->fieldByName(QStringLiteral("PrjMan"))->setAsInteger(-1);
  Data->PrjTbl->post();
  for (int id : {1, 2}) {
    QVERIFY(choose(id));
    m_frame->btnManual->setEnabled(true);
    m_frame->btnManual->setChecked(false);
    m_frame->btnManual->trigger();
    QCOMPARE(prjMan(), id);
  }
}

// ---------------------------------------------------------------- 14: from the keyboard

void TestEditorEngine::everythingFromTheKeyboard() {
  // Checks the editor menu's commands and shortcuts, then goes through edit mode, linking and
  // saving by keys only: F12 into edit mode, Return in the value list to link the page's focused
  // field, Ctrl+Shift+S to save.
  TfrmEditorToolbox* box = m_frame->Toolbox();
  QVERIFY(open("/keys.html", addPage("Tasten", "<input name='zweitname'>")));
  // The editor's menu offers the engine's commands with their keys.
  QCOMPARE(m_frame->menEditMode->shortcut(), QKeySequence(Qt::Key_F12));
  QCOMPARE(m_frame->menSaveEngine->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  QCOMPARE(m_frame->menDeleteEngine->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  for (QAction* a :
       {m_frame->menEditMode, m_frame->menSaveEngine, m_frame->menDeleteEngine, m_frame->menLinkField})
    QVERIFY2(m_frame->menEditor->actions().contains(a), qPrintable(a->text()));
  m_frame->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
  m_frame->Browser()->setFocus();
  QTest::keyClick(m_frame->Browser()->focusProxy() ? m_frame->Browser()->focusProxy() : m_frame->Browser(),
                  Qt::Key_F12);
  QTRY_COMPARE(m_frame->EditorMode(), TEditorMode::emEdit);
  // The page's field gets the focus by the keyboard; the value is chosen in
  // the tool window's list and linked with Enter.
  TNuvaHtmlElement* second =
      m_frame->Document()->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("zweitname"));
  // "zweitname" matches no generic name, so it starts unlinked.
  QVERIFY(second && !second->IsLinked());
  // The page field takes the focus inside the page before the tool window is activated; the link
  // must go to the field focused in the page.
  eval("document.querySelector('[name=zweitname]').focus(); true");
  box->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(box));
  TSectionListBox* list = box->TabEditorLink->ListBoxSection;
  box->PageControlToolbox->setCurrentWidget(box->TabEditorLink);
  list->setFocus();
  // Section 1, value 0; the saved row later reads "zweitname=4".
  list->SelectValue(1, 0);  // "Name"
  QTest::keyClick(list, Qt::Key_Return);
  QVERIFY(WaitUntil([&] { return second->LinkedNode() == box->TabEditorLink->ValueNode(1, 0); }));
  QVERIFY(box->Modified());
  // Without a field in focus a box says what to do.
  eval("document.activeElement.blur(); true");
  m_data->dialogs.answer(ModalResult::OK);
  list->SelectValue(0, 0);
  QTest::keyClick(list, Qt::Key_Return);
  QVERIFY(WaitUntil([&] { return m_data->dialogs.messages().size() == 1; }));
  QVERIFY(m_data->dialogs.messages().first().contains(QStringLiteral("hat den Fokus")));
  // Saved by its key from the tool window.
  box->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(box));
  QVERIFY(m_frame->menSaveEngine->isEnabled());
  // The shortcut is sent to the list in the active tool window, so the save must work from there,
  // giving id 3 and the new link row.
  QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(!box->Modified());
  QCOMPARE(box->EngineId(), 3);
  QVERIFY(rowsOf(QStringLiteral("Lpa.dat"), 3).contains(QStringLiteral("zweitname=4")));
  QCOMPARE(m_data->dialogs.unanswered(), 0);
}

NUVA_BROWSER_TEST_MAIN(TestEditorEngine)
#include "tst_editorengine.moc"
