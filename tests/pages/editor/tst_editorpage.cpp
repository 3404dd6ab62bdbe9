// The editor page: the browser made only when the engine starts, browse and
// edit modes with F12, the refill rules of completed pages (a new engine
// from the page, a chosen engine reloaded, blank pages left out, a frame
// navigating inside the page keeping the links), a failed load, progress
// rounding, which drops are welcome, the context menu with its link and
// frames, pop-ups kept in the program, and the engine bar: filter texts,
// pictures, type-ahead, the address box choosing the engine, the manual
// mark with the project's count, the update lock and the text markers.

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QCheckBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include "DataFixture.h"
#include "Editor2000.h"
#include "EditorBrowse.h"
#include "EditorToolbox.h"
#include "EmbeddedWB.h"
#include "FrameEditorCommon.h"
#include "FrameEditorLink.h"
#include "HtmlDocument.h"
#include "HtmlForm.h"
#include "MiscNuvaUtils.h"
#include "NuvaConst.h"
#include "NuvaMethods.h"
#include "SaveSettings.h"
#include "SectionListBox.h"
#include "SubmitUtils.h"
#include "TdbTable.h"
#include "support/BrowserHarness.h"
#include "support/EditorInput.h"

namespace {

// One add-URL form posting to /cgi/add.cgi, with text fields url and title, a radio button r, a
// list cat and a paragraph #text. The tests expect "Add URL" as the engine name taken from this
// page, the whole title in the printed header, and the paragraph's "Danke" sentence as a
// selectable success text.
const QByteArray kAddPage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Add URL. Example</title></head><body>"
    "<form id='add' action='/cgi/add.cgi' method='post'><input name='url'><input name='title'>"
    "<input type='radio' name='r' value='a'><select name='cat'><option>A</option></select>"
    "<input type='submit' value='Add URL'></form><p id='text'>Danke f&uuml;r Ihren Eintrag</p></body></html>";

// Builds a page with the same url and title fields plus n iframes pointing at /frame0.html to
// /frame(n-1).html, so framesPage(3) asks for /frame0.html, /frame1.html and /frame2.html. The
// tests register those paths on the farm before loading the page.
QByteArray framesPage(int n) {
  QByteArray html = "<!DOCTYPE html><html><head><title>Frames</title></head><body>"
                    "<form id='add' action='/cgi/add.cgi'><input name='url'><input name='title'></form>";
  for (int k = 0; k < n; ++k) html += "<iframe src='/frame" + QByteArray::number(k) + ".html'></iframe>";
  return html + "</body></html>";
}

}  // namespace

// QtTest calls init before and cleanup after every test function and every data row, so each case
// starts with a fresh database, engine farm and editor frame.
class TestEditorPage : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void withoutTheBrowserEngineThereIsNoPage();
  void agentFromTheSettings();
  void modesAndF12_data();
  void modesAndF12();
  void aNewPageMakesANewEngineAChosenOneIsReloaded();
  void blankPagesStayOutOfTheHistory();
  void aFrameNavigationKeepsTheLinks();
  void aFailedLoad();
  void progressIsRounded_data();
  void progressIsRounded();
  void dropsWelcomeOnlyOnFields_data();
  void dropsWelcomeOnlyOnFields();
  void realDropsOnThePage();
  void contextMenuOfALinkedField();
  void contextMenuFramesAndSelection();
  void popupsStayInTheProgram();
  void popupFloodIsRefused();
  void printingWithHeaderAndFooter();
  void filterTexts_data();
  void filterTexts();
  void pictures_data();
  void pictures();
  void typeAhead();
  void addressBoxChoosesTheEngine();
  void manualMarkAndUnmark();
  void lockButtons();
  void saveCancelAndDelete();

 private:
  // Serves html at path on the farm, enters its address in the address box and waits for the page
  // to be in the history and analysed, then for the browser to go idle; false means one of the
  // waits timed out.
  bool load(const QByteArray& path, const QByteArray& html);
  QVariant eval(const QString& script);
  QPoint centerOf(const QString& selector);
  void clickInPage(const QString& selector);
  // Point in the browser view's coordinates; it is mapped to global coordinates before the menu is
  // asked for.
  bool openContextMenu(const QPoint& viewPoint);

  std::unique_ptr<DataFixture> m_data;
  std::unique_ptr<EngineFarm> m_farm;
  std::unique_ptr<TSubmissionUtils> m_utils;
  std::unique_ptr<TFrameEditor> m_frame;
  // Filled by the ShowStatusText hook, so tests can look for the last status message or any
  // message joined together.
  QStringList m_status;
  // Every value passed to the ShowProgress hook, in order.
  QList<int> m_progress;
  // Fake time in milliseconds returned by the Clock hook; only typeAhead advances it, by hand, so
  // pauses are exact.
  qint64 m_now = 0;
};

void TestEditorPage::init() {
  // Reporting version "6" makes the browser engine count as present for the frame built below;
  // withoutTheBrowserEngineThereIsNoPage reports "0" instead, and cleanup removes the probe.
  SetBrowserVersionProbe([] { return QStringLiteral("6"); });
  m_data = std::make_unique<DataFixture>();
  {
    RowBatch batch;
    // The Homepage section (8000) with the children Titel (CatVal 0) and URL (CatVal 1), which the
    // Gpa rows below refer to.
    m_data->addCategory(8000, QStringLiteral("V"), 0, -1, QStringLiteral("Homepage"), {{"CatVal", -1}});
    m_data->addCategory(8001, QStringLiteral("V"), 1, 8000, QStringLiteral("Titel"), {{"CatVal", 0}});
    m_data->addCategory(8002, QStringLiteral("V"), 1, 8000, QStringLiteral("URL"), {{"CatVal", 1}});
    // Seven more top-level sections S1 to S7 with ids 8100 to 8700; the loop after it hangs W0 to
    // W3 (ids 8701 to 8704, CatVal 49 to 52) under 8700.
    for (int s = 1; s < 8; ++s)
      m_data->addCategory(8000 + 100 * s, QStringLiteral("V"), 0, -1, QStringLiteral("S%1").arg(s), {{"CatVal", -1}});
    for (int i = 0; i < 4; ++i)
      m_data->addCategory(8701 + i, QStringLiteral("V"), 1, 8700, QStringLiteral("W%1").arg(i), {{"CatVal", 49 + i}});
    // Parameter rows for the field names url and title; after a load the tests find both fields of
    // kAddPage linked, title to the value node (0, 0).
    DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Gpa.dat"),
                        {{"GpaInd", 1}, {"GpaSta", "C"}, {"GpaPar", "url"}, {"GpaCat", 1}});
    DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Gpa.dat"),
                        {{"GpaInd", 2}, {"GpaSta", "C"}, {"GpaPar", "title"}, {"GpaCat", 0}});
    // Four engines in name order Altavista, alltheweb, Beta, Code; the type letters, the Y
    // selection flag of alltheweb, the L status of Beta and Code's home page are what the filter,
    // lock and address tests rely on.
    m_data->addEngine(1, QStringLiteral("Altavista"), {{"MchTyp", "S"}, {"MchSta", ""}});
    m_data->addEngine(2, QStringLiteral("alltheweb"), {{"MchTyp", "M"}, {"MchSel", "Y"}});
    m_data->addEngine(3, QStringLiteral("Beta"), {{"MchTyp", "X"}, {"MchSta", "L"}});
    m_data->addEngine(4, QStringLiteral("Code"), {{"MchTyp", "C"}, {"MchHom", "http://home.example/"}});
    m_data->addProject(1, QStringLiteral("Shop"),
                       {{"PrjTit", "Titel"}, {"PrjUrl", "http://shop.example/"}, {"PrjMan", 0}});
  }
  // start() must succeed before Data and its tables are used below.
  QVERIFY(m_data->start());
  m_utils = std::make_unique<TSubmissionUtils>();
  m_farm = std::make_unique<EngineFarm>();
  // The form's post target answers with the farm's success page, so submitting never hits a
  // missing path.
  m_farm->on("/cgi/add.cgi", EngineFarm::successPage());
  // The engines' add-URL pages are on the farm.
  for (int id : {1, 2, 3}) {
    Data->MchTbl->locate(QStringLiteral("MchInd"), {id});
    Data->MchTbl->edit();
    Data->MchTbl->fieldByName(QStringLiteral("MchUrl"))->setAsString(m_farm->url("/engine" + QByteArray::number(id) + ".html"));
    Data->MchTbl->post();
    m_farm->on("/engine" + QByteArray::number(id) + ".html", EngineFarm::html(kAddPage));
  }
  Data->MchTbl->locate(QStringLiteral("MchInd"), {4});
  Data->MchTbl->edit();
  Data->MchTbl->fieldByName(QStringLiteral("MchUrl"))->setAsString(QStringLiteral("http://codes.example/?u=!PUSER!"));
  Data->MchTbl->post();
  // locate left the cursor on engine 4; the tests start with it on the first record.
  Data->MchTbl->first();
  m_frame = std::make_unique<TFrameEditor>();
  m_status.clear();
  m_progress.clear();
  // The hooks catch status text, progress, main-window visibility and time, so the tests can read
  // and steer them without a real main window or clock.
  m_frame->ShowStatusText = [this](const QString& t) { m_status << t; };
  m_frame->ShowProgress = [this](int p) { m_progress << p; };
  m_frame->MainWindowVisible = [] { return true; };
  m_frame->Clock = [this] { return m_now; };
  m_frame->resize(900, 700);
  m_frame->show();
  // Called after show so the tool window exists and Toolbox() is available to the tests.
  m_frame->PrepareToolbox();
}

// Tears down in reverse order of creation: the frame, whose browser loads from the farm and reads
// the tables, goes before the farm and the database, and the probe is cleared last so no later
// test inherits it.
void TestEditorPage::cleanup() {
  m_frame.reset();
  m_farm.reset();
  m_utils.reset();
  m_data.reset();
  SetBrowserVersionProbe({});
}

bool TestEditorPage::load(const QByteArray& path, const QByteArray& html) {
  m_farm->on(path, EngineFarm::html(html));
  const QString url = m_farm->url(path);
  m_frame->ComboBoxUrl->setEditText(url);
  m_frame->ComboBoxUrlEnter();
  // The second wait is needed because analysis can finish while the browser still reports itself
  // busy.
  return WaitUntil([&] { return m_frame->UrlBrowse()->History.contains(url) && m_frame->Analysed(); }) &&
         WaitUntil([&] { return !m_frame->Browser()->Busy(); });
}

QVariant TestEditorPage::eval(const QString& script) {
  return evalInPage(m_frame->Browser(), script);
}

// The script returns the element's centre as "x,y" from getBoundingClientRect, in viewport
// coordinates, which are split and rounded. A part that is absent becomes an empty string through
// value(), and so coordinate 0.
QPoint TestEditorPage::centerOf(const QString& selector) {
  const QStringList xy = eval(QStringLiteral("(function(){ var e = document.querySelector(\"%1\");"
                                             " var r = e.getBoundingClientRect();"
                                             " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()")
                                  .arg(selector))
                             .toString()
                             .split(u',');
  return QPoint(qRound(xy.value(0).toDouble()), qRound(xy.value(1).toDouble()));
}

void TestEditorPage::clickInPage(const QString& selector) {
  const QPoint point = centerOf(selector);
  QWidget* view = m_frame->Browser();
  // A QWebEngineView takes mouse input on its focus proxy child widget, so the click goes there
  // when it exists.
  QWidget* target = view->focusProxy() ? view->focusProxy() : view;
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
}

bool TestEditorPage::openContextMenu(const QPoint& viewPoint) {
  // Hiding first means the wait below only succeeds once the menu has been shown again for this
  // point, not because an earlier menu was still open.
  m_frame->PopupMenu->hide();
  m_frame->ShowContextMenu(m_frame->Browser()->mapToGlobal(viewPoint));
  return WaitUntil([&] { return m_frame->PopupMenu->isVisible(); });
}

void TestEditorPage::withoutTheBrowserEngineThereIsNoPage() {
  // Version "0" means no browser engine for the frame built here; every accessor must return null
  // and the calls below must do nothing, leaving the tool window hidden even after it was asked to
  // show.
  SetBrowserVersionProbe([] { return QStringLiteral("0"); });
  TFrameEditor frame;
  QVERIFY(!frame.BrowserAvailable());
  QVERIFY(!frame.Browser());
  QVERIFY(!frame.Toolbox());
  QVERIFY(!frame.Document());
  QVERIFY(!frame.UrlBrowse());
  frame.SetToolWindowVisible(true);
  frame.HideToolbox();
  frame.PrepareToolbox();
  frame.ShowWelcomePage();
  QVERIFY(!frame.ToolWindowVisible());
}

void TestEditorPage::agentFromTheSettings() {
  // The frame from init uses the agent from the program settings as it stands.
  QCOMPARE(m_frame->Browser()->UserAgent(), ProgramSettings.Agent);
  const QString before = ProgramSettings.Agent;
  // An agent of only spaces counts as blank, so the local frame falls back to entry 1 of the
  // default agents; the setting is restored after that frame is destroyed.
  ProgramSettings.Agent = QStringLiteral("  ");
  {
    TFrameEditor frame;
    QCOMPARE(frame.Browser()->UserAgent(), NuvaConst::DefaultUserAgents.at(1));
  }
  ProgramSettings.Agent = before;
}

// startInEdit triggers the edit button before F12; with the browse button disabled F12 cannot
// leave edit mode, so the third row ends in edit.
void TestEditorPage::modesAndF12_data() {
  QTest::addColumn<bool>("browseEnabled");
  QTest::addColumn<bool>("startInEdit");
  QTest::addColumn<bool>("editAfter");
  QTest::newRow("browse -> edit") << true << false << true;
  QTest::newRow("edit -> browse") << true << true << false;
  QTest::newRow("browse button disabled: edit") << false << true << true;
}

void TestEditorPage::modesAndF12() {
  QFETCH(bool, browseEnabled);
  QFETCH(bool, startInEdit);
  QFETCH(bool, editAfter);
  QList<TEditorMode> raised;
  // Records every mode change raised, so the last one must equal the mode the frame reports.
  m_frame->OnEditorModeChanged = [&](TEditorMode m) { raised << m; };
  // The edit button is enabled by hand because no page was loaded that would enable it.
  m_frame->ButtonEdit->setEnabled(true);
  if (startInEdit) m_frame->ButtonEdit->trigger();
  m_frame->ButtonBrowse->setEnabled(browseEnabled);
  QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
  m_frame->EditorKeyDown(&f12);
  QCOMPARE(m_frame->EditorMode() == TEditorMode::emEdit, editAfter);
  QCOMPARE(raised.last(), m_frame->EditorMode());
  // Edit mode: navigation locked, the tool window beside the page.
  QCOMPARE(m_frame->ToolWindowVisible(), editAfter);
  QCOMPARE(m_frame->ComboBoxUrl->isEnabled(), !editAfter);
  QCOMPARE(m_frame->DBLookupComboMachine->isEnabled(), !editAfter);
  QVERIFY(!editAfter || !m_frame->ButtonReload->isEnabled());
  // The tool window is shown only in edit mode.
  m_frame->SetToolWindowVisible(false);
  QVERIFY(!m_frame->ToolWindowVisible());
  m_frame->SetToolWindowVisible(true);
  QCOMPARE(m_frame->ToolWindowVisible(), editAfter);
  // F12 pressed in the tool window reaches the page.
  if (editAfter) {
    // In the last row the browse button is still disabled, so this second F12 keeps edit mode.
    QTest::keyClick(m_frame->Toolbox()->TabEditorCommon->EditMachineName, Qt::Key_F12);
    QCOMPARE(m_frame->EditorMode(), browseEnabled ? TEditorMode::emBrowse : TEditorMode::emEdit);
  }
}

void TestEditorPage::aNewPageMakesANewEngineAChosenOneIsReloaded() {
  // No engine chosen: a new engine from the page.
  QVERIFY(m_frame->NoEngineChosen());
  QVERIFY(load("/somewhere/add.html", kAddPage));
  TfrmEditorToolbox* box = m_frame->Toolbox();
  QVERIFY(WaitUntil([&] { return box->TabEditorCommon->MachineName() == u"Add URL"; }));
  // An empty OriginName marks a definition that comes from the page, not from a stored engine.
  QVERIFY(box->OriginName.isEmpty());
  QVERIFY(m_frame->ButtonEdit->isEnabled());
  QCOMPARE(m_frame->ComboBoxUrl->currentText(), m_farm->url("/somewhere/add.html"));
  QCOMPARE(box->TabEditorCommon->OriginSubmissionUrl, m_farm->url("/somewhere/add.html"));
  // The page's url field is linked by the Gpa row for "url".
  QVERIFY(m_frame->Document()->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("url"))->IsLinked());
  // An engine chosen in the box: its page loads and its definition is loaded.
  Data->MchTbl->locate(QStringLiteral("MchInd"), {3});
  // ShowCurrentEngine moves the box to the engine under the table cursor, Beta; the box's click
  // then loads that engine's address and its stored definition.
  m_frame->ShowCurrentEngine();
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), QStringLiteral("Beta"));
  m_frame->DBLookupComboMachineClick();
  QVERIFY(WaitUntil([&] { return box->OriginName == u"Beta"; }));
  QVERIFY(WaitUntil([&] { return m_frame->Analysed() && !m_frame->Browser()->Busy(); }));
  QCOMPARE(m_frame->ComboBoxUrl->currentText(), m_farm->url("/engine3.html"));
  // Another page of the same host refills the window again (its host
  // holds a dot, so it never equals the stored first label).
  box->OriginName = QStringLiteral("x");
  QVERIFY(load("/engine3.html?again", kAddPage));
  QVERIFY(WaitUntil([&] { return box->OriginName == u"Beta"; }));
  // Changed definitions are not refilled while the window updates itself:
  // the page's completion is ignored then.
}

void TestEditorPage::blankPagesStayOutOfTheHistory() {
  m_frame->ShowWelcomePage();
  // The welcome page is served as about:blank; being blank it must stay out of the history and
  // leave the address box and the origin address empty.
  QVERIFY(WaitUntil([&] { return m_frame->Browser()->LocationURL() == u"about:blank" && !m_frame->Browser()->Busy(); }));
  QVERIFY(m_frame->UrlBrowse()->History.isEmpty());
  QVERIFY(m_frame->ComboBoxUrl->currentText().isEmpty());
  // The program's own welcome page, reported as a blank page.
  QCOMPARE(eval("document.querySelector('h1').textContent").toString(), QStringLiteral("Editor und manueller Eintrag"));
  QVERIFY(m_frame->Toolbox()->TabEditorCommon->OriginSubmissionUrl.isEmpty());
}

void TestEditorPage::aFrameNavigationKeepsTheLinks() {
  m_farm->on("/frame0.html", EngineFarm::html("<html><body>eins</body></html>"));
  m_farm->on("/frame1.html", EngineFarm::html("<html><body>zwei</body></html>"));
  QVERIFY(load("/frames.html", framesPage(1)));
  TNuvaHtmlElement* url = m_frame->Document()->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("url"));
  // The page's links are made after analysis, so the test waits for the url field to be linked.
  QVERIFY(WaitUntil([&] { return url->IsLinked(); }));
  // Counting requests before the change lets the wait see the new request for /frame1.html even if
  // the page was asked for earlier.
  const int requests = static_cast<int>(m_farm->requestsTo("/frame1.html").size());
  eval("document.querySelector('iframe').src = '/frame1.html'");
  QVERIFY(WaitUntil([&] { return m_farm->requestsTo("/frame1.html").size() > requests; }));
  QVERIFY(WaitUntil([&] { return !m_frame->Browser()->Busy(); }));
  // After the frame's load ends there is nothing left to wait for; the pause gives late completion
  // handling time to run before the links are checked again.
  QTest::qWait(200);
  QVERIFY(url->IsLinked());
  QVERIFY(m_frame->Analysed());
  QVERIFY(m_frame->ButtonEdit->isEnabled());
}

void TestEditorPage::aFailedLoad() {
  QVERIFY(load("/somewhere/add.html", kAddPage));
  // A local port with nothing listening, so the load fails at once.
  const QString dead = QStringLiteral("http://127.0.0.1:%1/add.html").arg(EngineFarm::refusedPort());
  m_frame->ComboBoxUrl->setEditText(dead);
  m_frame->ComboBoxUrlEnter();
  // The failure message names the address and says that it could not be loaded; the address stays
  // in the box but not in the history, and the frame is not analysed.
  QVERIFY(WaitUntil([&] { return !m_status.isEmpty() && m_status.last().contains(dead); }));
  QVERIFY(m_status.last().contains(QStringLiteral("konnte nicht geladen werden")));
  QVERIFY(!m_frame->ButtonEdit->isEnabled());
  QVERIFY(!m_frame->UrlBrowse()->History.contains(dead));
  QCOMPARE(m_frame->ComboBoxUrl->currentText(), dead);
  QVERIFY(!m_frame->Analysed());
  // The next page works as ever.
  QVERIFY(load("/somewhere/again.html", kAddPage));
  QVERIFY(m_frame->ButtonEdit->isEnabled());
}

// Shown progress is progress * 100 / max rounded half to even, and 0 when max is 0 or less: 50/200
// gives 25, 1/8 = 12.5 gives 12, 3/8 = 37.5 gives 38, 7/7 gives 100.
void TestEditorPage::progressIsRounded_data() {
  QTest::addColumn<int>("progress");
  QTest::addColumn<int>("max");
  QTest::addColumn<int>("shown");
  QTest::newRow("50 of 200") << 50 << 200 << 25;
  QTest::newRow("no maximum") << 10 << 0 << 0;
  QTest::newRow("negative maximum") << 10 << -1 << 0;
  QTest::newRow("half down to even") << 1 << 8 << 12;
  QTest::newRow("half up to even") << 3 << 8 << 38;
  QTest::newRow("all") << 7 << 7 << 100;
}

void TestEditorPage::progressIsRounded() {
  QFETCH(int, progress);
  QFETCH(int, max);
  QFETCH(int, shown);
  // Clears what the page's own loads have reported so far.
  m_progress.clear();
  m_frame->ProgressChange(progress, max);
  QCOMPARE(m_progress, QList<int>{shown});
  // With the main window reported hidden, the same call must not report progress again, so the
  // list keeps its single entry.
  m_frame->MainWindowVisible = [] { return false; };
  m_frame->ProgressChange(progress, max);
  QCOMPARE(m_progress.size(), 1);
}

// Each row drags the value at (section, item) of the link list over the element that selector
// finds; per the row names, section 7 item 2 is an option-button value, which only a radio button
// takes.
void TestEditorPage::dropsWelcomeOnlyOnFields_data() {
  QTest::addColumn<int>("section");
  QTest::addColumn<int>("item");
  QTest::addColumn<QString>("selector");
  QTest::addColumn<bool>("welcome");
  QTest::newRow("title on a text field") << 0 << 0 << "[name=title]" << true;
  QTest::newRow("option-button value on a text field") << 7 << 2 << "[name=title]" << false;
  QTest::newRow("option-button value on a radio button") << 7 << 2 << "[name=r]" << true;
  QTest::newRow("a value on a list") << 0 << 1 << "[name=cat]" << true;
  QTest::newRow("a value on plain text") << 0 << 1 << "#text" << false;
}

void TestEditorPage::dropsWelcomeOnlyOnFields() {
  QFETCH(int, section);
  QFETCH(int, item);
  QFETCH(QString, selector);
  QFETCH(bool, welcome);
  QVERIFY(load("/somewhere/add.html", kAddPage));
  // The test owns the QMimeData that DragData returns.
  std::unique_ptr<QMimeData> data(m_frame->Toolbox()->TabEditorLink->ListBoxSection->DragData(section, item));
  bool answered = false;
  THtmlElementInfo hit;
  // ElementAt answers through a callback, so the hit element is only known once answered is set.
  m_frame->Browser()->ElementAt(centerOf(selector), false, [&](const THtmlElementInfo& e) {
    hit = e;
    answered = true;
  });
  QVERIFY(WaitUntil([&] { return answered; }));
  QCOMPARE(m_frame->BrowserDragOver(data.get(), hit), welcome);
  // Data of another source is never welcome.
  QMimeData other;
  other.setText(QStringLiteral("Titel"));
  QVERIFY(!m_frame->BrowserDragOver(&other, hit));
}

void TestEditorPage::realDropsOnThePage() {
  QVERIFY(load("/somewhere/add.html", kAddPage));
  // Before any drop the title field is linked from the parameter rows, to value node (0, 0).
  TNuvaHtmlElement* title = m_frame->Document()->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("title"));
  QVERIFY(WaitUntil([&] { return title->IsLinked(); }));
  TFrameTabEditorLink* tab = m_frame->Toolbox()->TabEditorLink;
  auto drop = [&](int section, int item, const QString& selector) {
    // The value is selected in the list before its drag data is made, as a user's drag would.
    tab->ListBoxSection->SelectValue(section, item);
    std::unique_ptr<QMimeData> data(tab->ListBoxSection->DragData(section, item));
    const QPoint at = centerOf(selector);
    dragAndDrop(m_frame->Browser(), data.get(), at);
  };
  // The option-button value is refused on a text field ...
  drop(7, 2, QStringLiteral("[name=title]"));
  // A refused drop produces no change to wait for, so a fixed pause is used before checking that
  // the old link stands.
  QTest::qWait(300);
  QCOMPARE(title->LinkedNode(), tab->ValueNode(0, 0));
  // ... another value is taken.
  drop(0, 1, QStringLiteral("[name=title]"));
  // An accepted drop relinks the field, marks the definition modified and enables saving.
  QVERIFY(WaitUntil([&] { return title->LinkedNode() == tab->ValueNode(0, 1); }));
  QVERIFY(m_frame->Toolbox()->Modified());
  QVERIFY(m_frame->ButtonSave->isEnabled());
}

void TestEditorPage::contextMenuOfALinkedField() {
  QVERIFY(load("/somewhere/add.html", kAddPage));
  TNuvaHtmlElement* url = m_frame->Document()->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("url"));
  QVERIFY(WaitUntil([&] { return url->IsLinked(); }));
  // Over a linked field Remove Link is enabled and the context element is that field; a page
  // without frames hides the Frames sub-menu.
  QVERIFY(openContextMenu(centerOf("[name=url]")));
  QVERIFY(m_frame->menRemoveLink->isEnabled());
  QCOMPARE(m_frame->ContextElement(), url);
  QVERIFY(!m_frame->menFrames->menuAction()->isVisible());
  m_frame->menRemoveLink->trigger();
  QVERIFY(!url->IsLinked());
  // Over an unlinked field it stays disabled.
  QVERIFY(openContextMenu(centerOf("[name=url]")));
  QVERIFY(!m_frame->menRemoveLink->isEnabled());
  // A page that writes the numbers onto another element offers nothing.
  TNuvaHtmlElement* title = m_frame->Document()->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("title"));
  QVERIFY(title->IsLinked());
  // The url field gets the title field's veltroindex value, so two elements carry the same value;
  // the menu then keeps Remove Link disabled.
  eval("var t = document.querySelector('[name=title]'), u = document.querySelector('[name=url]');"
       "u.setAttribute('veltroindex', t.getAttribute('veltroindex'));");
  QVERIFY(openContextMenu(centerOf("[name=url]")));
  QVERIFY(!m_frame->menRemoveLink->isEnabled());
  m_frame->PopupMenu->hide();
}

void TestEditorPage::contextMenuFramesAndSelection() {
  for (int k = 0; k < 3; ++k) m_farm->on("/frame" + QByteArray::number(k) + ".html", EngineFarm::html("<html><body>f</body></html>"));
  QVERIFY(load("/frames.html", framesPage(3)));
  // The range is made but never added, so nothing is selected and the text-selection item must be
  // disabled.
  eval("var r = document.createRange(); r.selectNodeContents(document.querySelector('#add'));"
       "window.getSelection().removeAllRanges();");
  // The page's top-left corner, away from the form's fields.
  QVERIFY(openContextMenu(QPoint(5, 5)));
  // The sub-menu's title carries the frame count, and each item holds its frame's address as data.
  QCOMPARE(m_frame->menFrames->title(), QStringLiteral("Frames (3)"));
  QVERIFY(m_frame->menFrames->menuAction()->isVisible());
  QCOMPARE(m_frame->menFrames->actions().size(), 3);
  QCOMPARE(m_frame->menFrames->actions().at(2)->data().toString(), m_farm->url("/frame2.html"));
  QVERIFY(!m_frame->menTextSelection->isEnabled());
  // A frame item loads its address.
  m_frame->menFrames->actions().at(1)->trigger();
  QCOMPARE(m_frame->ComboBoxUrl->currentText(), m_farm->url("/frame1.html"));
  QVERIFY(!m_frame->btnManual->isEnabled());
  QVERIFY(WaitUntil([&] { return m_frame->UrlBrowse()->History.contains(m_farm->url("/frame1.html")); }));
  // A page without frames hides the sub-menu; selected text is offered as
  // a success or failure text.
  QVERIFY(load("/somewhere/add.html", kAddPage));
  // This time the range over #text is added, so the selection holds the success sentence.
  eval("var r = document.createRange(); r.selectNodeContents(document.querySelector('#text'));"
       "window.getSelection().removeAllRanges(); window.getSelection().addRange(r);");
  QVERIFY(openContextMenu(QPoint(5, 5)));
  QVERIFY(!m_frame->menFrames->menuAction()->isVisible());
  QVERIFY(m_frame->menTextSelection->isEnabled());
  QVERIFY(m_frame->SelectedText().contains(QStringLiteral("Danke")));
  m_frame->PopupMenu->hide();
  // The texts go to the engine the box shows.
  Data->MchTbl->locate(QStringLiteral("MchInd"), {2});
  m_frame->ShowCurrentEngine();
  Data->MchTbl->first();
  m_frame->menTextSelectionSuccess->trigger();
  m_frame->menTextSelectionError->trigger();
  // Refreshed so the table matches the file rows read below.
  Data->MchTbl->refresh();
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Mch.dat")))
    if (r.value("MchInd").toInt() == 2) {
      QVERIFY(r.value("MchSuc").toString().contains(QStringLiteral("Danke für Ihren Eintrag")));
      // Both items stored the same selection, so the failure text equals the success text.
      QCOMPARE(r.value("MchFai").toString(), r.value("MchSuc").toString());
    }
}

void TestEditorPage::popupsStayInTheProgram() {
  m_farm->on("/popup.html", EngineFarm::html("<html><head><title>Hilfe</title></head><body>p</body></html>"));
  // A window the page opens on the user's click.
  QVERIFY(load("/somewhere/help.html",
               "<html><head><title>Hilfe holen</title></head><body>"
               "<button id='help' style='width:200px;height:40px' "
               "onclick=\"window.open('/popup.html', 'hilfe', 'width=300,height=200')\">Hilfe</button>"
               "</body></html>"));
  // Counts browser views before the click, so exactly one new view must appear for the popup.
  const int before = static_cast<int>(m_frame->findChildren<TEmbeddedWB*>().size());
  // window.open runs from the button's onclick, so the page opens it on a user's click.
  clickInPage(QStringLiteral("#help"));
  QVERIFY(WaitUntil([&] { return m_farm->requestsTo("/popup.html").size() == 1; }));
  QVERIFY(WaitUntil([&] { return m_frame->findChildren<TEmbeddedWB*>().size() == before + 1; }));
  TEmbeddedWB* popup = nullptr;
  for (TEmbeddedWB* v : m_frame->findChildren<TEmbeddedWB*>())
    if (v != m_frame->Browser()) popup = v;
  QVERIFY(popup);
  // The popup shares the main page's profile, and is shown in its own visible top-level window
  // inside the program.
  QCOMPARE(popup->page()->profile(), m_frame->Browser()->page()->profile());
  QVERIFY(popup->window()->isVisible());
  QVERIFY(popup->window() != m_frame->window());
}

// A page that opens window after window: none without a click of the user,
// and never more than a few at once; a refused one is named in the status
// bar.
void TestEditorPage::popupFloodIsRefused() {
  m_farm->on("/popup.html",
             EngineFarm::html("<html><head><title>Werbung</title></head><body>p</body></html>"));
  // The head script tries 30 windows while loading and 30 more from a timer, all without a user's
  // click, and each click on the button tries 10 more.
  QVERIFY(load(
      "/somewhere/flood.html",
      "<html><head><title>Flut</title><script>"
      "for (var i = 0; i < 30; ++i) window.open('/popup.html?load' + i, 'w' + i);"
      "setTimeout(function () { for (var i = 0; i < 30; ++i) window.open('/popup.html?later' + i); }, 0);"
      "</script></head><body>"
      "<button id='more' style='width:200px;height:40px' "
      "onclick=\"for (var i = 0; i < 10; ++i) window.open('/popup.html?click' + i, 'c' + i);\">mehr</button>"
      "</body></html>"));
  // The page's scripts have run; nothing was opened for them.
  QCOMPARE(eval("document.title").toString(), QStringLiteral("Flut"));
  QCOMPARE(m_frame->OpenPopupCount(), 0);
  const QString refused = QString::fromUtf8("Die Seite wollte ein weiteres Fenster öffnen");
  // The loop clicks MaxPopups + 2 times; the count must reach min(k + 1, MaxPopups), and from
  // click number MaxPopups + 1 on, the refusal must also be in the status messages.
  for (int k = 0; k < TFrameEditor::MaxPopups + 2; ++k) {
    // Popups can take the active window; reactivating the frame lets the next click reach the page
    // as the user's.
    m_frame->activateWindow();
    clickInPage(QStringLiteral("#more"));
    // A click lets the page open a window (the browser may let it try more
    // than one at a time).
    const int wanted = std::min(k + 1, int(TFrameEditor::MaxPopups));
    QVERIFY(WaitUntil([&] {
      return m_frame->OpenPopupCount() >= wanted &&
             (k < TFrameEditor::MaxPopups || m_status.join(u'|').contains(refused));
    }));
  }
  QCOMPARE(m_frame->OpenPopupCount(), int(TFrameEditor::MaxPopups));
  // A closed window makes room for another.
  for (TEmbeddedWB* v : m_frame->findChildren<TEmbeddedWB*>())
    if (v != m_frame->Browser()) {
      v->window()->close();
      break;
    }
  // Delivers pending deferred deletions, so the closed popup's view is destroyed and the count can
  // drop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(WaitUntil([&] { return m_frame->OpenPopupCount() == TFrameEditor::MaxPopups - 1; }));
  clickInPage(QStringLiteral("#more"));
  QVERIFY(WaitUntil([&] { return m_frame->OpenPopupCount() == TFrameEditor::MaxPopups; }));
}

void TestEditorPage::printingWithHeaderAndFooter() {
  QVERIFY(load("/somewhere/add.html", kAddPage));
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("seite.pdf"));
  // Cancelled at the printer's set-up: nothing printed.
  m_frame->ChoosePrinter = [](QPrinter*) { return false; };
  int ended = 0;
  bool printed = false;
  m_frame->OnPrinted = [&](bool ok) {
    ++ended;
    printed = ok;
  };
  m_frame->Drucken1->trigger();
  QTest::qWait(200);
  QCOMPARE(ended, 0);
  // Printing goes to a PDF file in the temporary directory instead of a real printer.
  m_frame->ChoosePrinter = [&](QPrinter* printer) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    return true;
  };
  m_frame->Drucken1->trigger();
  QVERIFY(WaitUntil([&] { return ended == 1; }, 60000));
  QVERIFY(printed);
  QProcess text;
  // pdftotext with -layout writes the PDF's text to standard output ("-"); if it cannot be
  // started, waitForFinished returns false and the test fails.
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  QVERIFY(text.waitForFinished(30000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  QVERIFY2(out.contains(QStringLiteral("Add URL. Example")), qPrintable(out));
  // The header or footer carries the page title, "Seite 1 von 1", the page's address and today's
  // date as dd.MM.yyyy.
  QVERIFY2(out.contains(QStringLiteral("Seite 1 von 1")), qPrintable(out));
  QVERIFY2(out.contains(m_farm->url("/somewhere/add.html")), qPrintable(out));
  QVERIFY2(out.contains(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))), qPrintable(out));
}

// kinds are the filter menu items clicked in order; later clicks can replace earlier ones, so 4
// then 3 drops the manual selection, 3 then 0 drops the hiding of manual engines, and 1 then 5
// keeps only the later radio item.
void TestEditorPage::filterTexts_data() {
  QTest::addColumn<QList<int>>("kinds");
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("shown");
  QTest::newRow("manual, then hide deactivated")
      << QList<int>{0, 2} << "(MchTyp = 'M') and (MchTyp <> 'D')" << QStringList{"alltheweb"};
  QTest::newRow("hide manual clears the manual selection")
      << QList<int>{4, 3} << "(MchTyp <> 'M')" << QStringList{"Altavista", "Beta", "Code"};
  QTest::newRow("manual selection") << QList<int>{4} << "((MchTyp = 'M') and (MchSel = 'Y'))" << QStringList{"alltheweb"};
  // The expected list is empty: no engine shown passes (MchOri = 'U').
  QTest::newRow("own engines") << QList<int>{1} << "(MchOri = 'U')" << QStringList{};
  QTest::newRow("selection, a later radio item wins") << QList<int>{1, 5} << "(MchSel = 'Y')"
                                                    << QStringList{"Altavista", "alltheweb", "Beta", "Code"};
  QTest::newRow("manual after hiding manual") << QList<int>{3, 0} << "(MchTyp = 'M')" << QStringList{"alltheweb"};
}

void TestEditorPage::filterTexts() {
  QFETCH(QList<int>, kinds);
  QFETCH(QString, filter);
  QFETCH(QStringList, shown);
  for (int k : kinds) m_frame->memFilter4allClick(k);
  QCOMPARE(Data->MchTbl->filter(), filter);
  QCOMPARE(Data->MchTbl->filtered(), !filter.isEmpty());
  // Refills the box from the filtered table before its names are read.
  m_frame->DBLookupComboMachine->Refresh(true);
  QStringList names;
  for (int i = 0; i < m_frame->DBLookupComboMachine->count(); ++i) names << m_frame->DBLookupComboMachine->itemText(i);
  QCOMPARE(names, shown);
  // "Filter aufheben": off, the ticks gone, the text kept (so the item
  // stays enabled).
  m_frame->menRemoveFilterClick();
  QVERIFY(!Data->MchTbl->filtered());
  QCOMPARE(Data->MchTbl->filter(), filter);
  QVERIFY(!m_frame->memFilterManual->isChecked() && !m_frame->menFilterHideDeactivated->isChecked());
  // Recomputes the items' states as when the menu opens; the kept filter text keeps the remove
  // item enabled.
  m_frame->FilterPopupMenuPopup();
  QVERIFY(m_frame->menRemoveFilter->isEnabled());
}

void TestEditorPage::pictures_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<int>("mask");
  QTest::addColumn<int>("picture");
  // Masks built from status sets; a type letter and a mask give a picture index, with empty or
  // two-letter types treated like an unknown letter (5).
  const int manual = StatusSetToMask(TMachineStatusSet{TMachineStatus::mssManualSubmitted});
  const int manualAndMore =
      StatusSetToMask(TMachineStatusSet{TMachineStatus::mssManualSubmitted, TMachineStatus::mssFinishSuccess});
  QTest::newRow("S") << "S" << 0 << 0;
  QTest::newRow("D") << "D" << 0 << 4;
  QTest::newRow("other letter") << "X" << 0 << 5;
  QTest::newRow("empty") << "" << 0 << 5;
  QTest::newRow("two letters") << "SC" << 0 << 5;
  QTest::newRow("only the manual mark") << "C" << manual << 6;
  QTest::newRow("manual mark and more") << "M" << manualAndMore << 3;
}

void TestEditorPage::pictures() {
  QFETCH(QString, type);
  QFETCH(int, mask);
  QFETCH(int, picture);
  QCOMPARE(TFrameEditor::EnginePictureIndex(type, mask), picture);
}

void TestEditorPage::typeAhead() {
  // Each key moves the fake clock on by 100 ms, well below the 2 s pause that can reset the
  // search.
  auto typed = [&](const QString& keys) {
    for (QChar c : keys) {
      m_frame->DBLookupComboMachineKeyPress(c.unicode());
      m_now += 100;
    }
  };
  auto current = [] { return Data->MchTbl->fieldByName(QStringLiteral("MchNam"))->asString(); };
  typed(QStringLiteral("ALT"));
  QCOMPARE(current(), QStringLiteral("Altavista"));
  // The buffer takes the spelling of the name found: "ALT" becomes "Alt" for Altavista.
  QCOMPARE(m_frame->TypeAheadBuffer(), QStringLiteral("Alt"));
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), QStringLiteral("Altavista"));
  typed(QStringLiteral("l"));  // "altl": nothing: the cursor stays, the buffer follows its name
  QCOMPARE(current(), QStringLiteral("Altavista"));
  QCOMPARE(m_frame->TypeAheadBuffer(), QStringLiteral("Alta"));
  // Key 8 removes the buffer's last character, and key 27 empties it.
  m_frame->DBLookupComboMachineKeyPress(8);
  QCOMPARE(m_frame->TypeAheadBuffer(), QStringLiteral("Alt"));
  m_frame->DBLookupComboMachineKeyPress(27);
  QVERIFY(m_frame->TypeAheadBuffer().isEmpty());
  typed(QStringLiteral("b"));
  QCOMPARE(current(), QStringLiteral("Beta"));
  // A pause of more than 2 s while the list is down starts a new search;
  // with the list closed the buffer keeps growing.
  m_now += 3000;
  typed(QStringLiteral("e"));
  QCOMPARE(m_frame->TypeAheadBuffer(), QStringLiteral("Be"));
  m_frame->DBLookupComboMachine->showPopup();
  QVERIFY(m_frame->DBLookupComboMachine->DroppedDown());
  // With the list dropped down the pause resets, so "c" starts a new search, finds Code and leaves
  // "C" in the buffer.
  m_now += 3000;
  typed(QStringLiteral("c"));
  QCOMPARE(current(), QStringLiteral("Code"));
  QCOMPARE(m_frame->TypeAheadBuffer(), QStringLiteral("C"));
  m_frame->DBLookupComboMachine->hidePopup();
  // A 33rd character goes to the first engine and starts anew.
  m_frame->DBLookupComboMachineKeyPress(27);
  typed(QString(32, u'z'));
  QCOMPARE(m_frame->TypeAheadBuffer().size(), 4);  // as long as the name it stands on
  m_frame->DBLookupComboMachineKeyPress(27);
  for (int i = 0; i < 32; ++i) m_frame->DBLookupComboMachineKeyPress('x');
  // The buffer never holds more than 32 characters.
  QVERIFY(m_frame->TypeAheadBuffer().size() <= 32);
  // Keys typed into the box arrive there.
  m_frame->DBLookupComboMachineKeyPress(27);
  // Real key clicks on the box reach the same handler, so "al" finds Altavista and gives "Al".
  QTest::keyClicks(m_frame->DBLookupComboMachine, QStringLiteral("al"));
  QCOMPARE(m_frame->TypeAheadBuffer(), QStringLiteral("Al"));
}

void TestEditorPage::addressBoxChoosesTheEngine() {
  // An engine's address chooses the engine; a placeholder address loads
  // the engine's home page instead.
  m_frame->ComboBoxUrl->setEditText(m_farm->url("/engine2.html"));
  // Entering an address of engine 2 moves the engine box to alltheweb.
  m_frame->ComboBoxUrlChange(true);
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), QStringLiteral("alltheweb"));
  // The placeholder address stored for engine 4 chooses Code, and the home page is put in the box
  // and used as the origin address instead.
  m_frame->ComboBoxUrl->setEditText(QStringLiteral("http://codes.example/?u=!PUSER!"));
  m_frame->ComboBoxUrlChange(true);
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), QStringLiteral("Code"));
  QCOMPARE(m_frame->ComboBoxUrl->currentText(), QStringLiteral("http://home.example/"));
  QCOMPARE(m_frame->Toolbox()->TabEditorCommon->OriginSubmissionUrl, QStringLiteral("http://home.example/"));
  // An address of no engine: "--".
  m_frame->ComboBoxUrl->setEditText(QStringLiteral("http://nowhere.example/"));
  // An address no engine has leaves no engine chosen, and both lock buttons are disabled.
  m_frame->ComboBoxUrlChange(true);
  QVERIFY(m_frame->NoEngineChosen());
  QVERIFY(!m_frame->LockUpdBtn->isEnabled() && !m_frame->FreeUpdBtn->isEnabled());
  // The engine box's own click loads the engine's page; a placeholder
  // address loads the home page.
  Data->MchTbl->locate(QStringLiteral("MchInd"), {4});
  m_frame->DBLookupComboMachineClick();
  QCOMPARE(m_frame->ComboBoxUrl->currentText(), QStringLiteral("http://home.example/"));
}

void TestEditorPage::manualMarkAndUnmark() {
  // Re-reads the project table before reading its count of manual entries.
  auto prjMan = [] {
    Data->PrjTbl->refresh();
    return Data->PrjTbl->fieldByName(QStringLiteral("PrjMan"))->asInteger();
  };
  // Engine 2's row as stored in the file, or an empty map if the row is absent.
  auto engine2 = [&] {
    for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Mch.dat")))
      if (r.value("MchInd").toInt() == 2) return r;
    return QVariantMap();
  };
  Data->MchTbl->locate(QStringLiteral("MchInd"), {2});
  m_frame->ShowCurrentEngine();
  m_frame->btnManual->setEnabled(true);
  // The project is still "projekt1": a name is asked for first; Cancel stores nothing.
  Data->PrjTbl->edit();
  Data->PrjTbl->fieldByName(QStringLiteral("PrjNam"))->setAsString(QStringLiteral("Projekt1"));
  Data->PrjTbl->post();
  m_frame->EntryPageUrl = [] { return QStringLiteral("http://www.shop.example/a"); };
  // The dialog is answered with an empty text and a cancel, so nothing is marked.
  m_data->dialogs.answerInput(QString(), false);
  m_frame->btnManual->trigger();
  QCOMPARE(m_data->dialogs.shown().last().input.value, QStringLiteral("www.shop.example"));
  QCOMPARE(engine2().value("MchLst").toInt(), 0);
  QVERIFY(!m_frame->ManualStateChanged);
  // A named project: marked, counted, recorded.
  Data->PrjTbl->edit();
  Data->PrjTbl->fieldByName(QStringLiteral("PrjNam"))->setAsString(QStringLiteral("Shop"));
  Data->PrjTbl->post();
  // trigger() toggles a checkable action, so it is unchecked first for the trigger to mark the
  // engine.
  m_frame->btnManual->setChecked(false);
  m_frame->btnManual->trigger();
  QVERIFY(m_frame->btnManual->isChecked());
  QVERIFY(m_frame->ManualStateChanged);
  // Marking stores 0x100000 in MchLst, sets the MchLed date, raises PrjMan to 1 and sets the
  // current box entry's data to 6.
  QCOMPARE(engine2().value("MchLst").toInt(), 0x100000);
  Data->MchTbl->refresh();
  QVERIFY(Data->MchTbl->locate(QStringLiteral("MchInd"), {2}));
  QVERIFY(Data->MchTbl->fieldByName(QStringLiteral("MchLed"))->asDateTime().isValid());
  QCOMPARE(prjMan(), 1);
  QCOMPARE(m_frame->DBLookupComboMachine->itemData(m_frame->DBLookupComboMachine->currentIndex()).toInt(), 6);
  // Unmarked: the mark goes, the count goes down, no second record.
  const QVariant led = engine2().value("MchLed");
  m_frame->btnManual->trigger();
  QVERIFY(!m_frame->btnManual->isChecked());
  QCOMPARE(engine2().value("MchLst").toInt(), 0);
  QCOMPARE(engine2().value("MchLed"), led);
  QCOMPARE(prjMan(), 0);
  // Unmarking at 0 stays at 0.
  m_frame->btnManual->setChecked(true);
  m_frame->btnManual->trigger();
  QCOMPARE(prjMan(), 0);
  // The box shows the mark of the engine it moves to.
  m_frame->btnManual->setChecked(true);
  m_frame->btnManual->trigger();  // unmarked again
  m_frame->btnManual->trigger();  // marked
  QCOMPARE(prjMan(), 1);
  Data->MchTbl->locate(QStringLiteral("MchInd"), {1});
  // Moving the box to engine 1 unchecks the button; moving back to engine 2 checks it again.
  m_frame->DBLookupComboMachineChange();
  QVERIFY(!m_frame->btnManual->isChecked());
  Data->MchTbl->locate(QStringLiteral("MchInd"), {2});
  m_frame->DBLookupComboMachineChange();
  QVERIFY(m_frame->btnManual->isChecked());
}

void TestEditorPage::lockButtons() {
  // Moves the table cursor as a side effect before reading the engine's MchSta.
  auto status = [](int id) {
    Data->MchTbl->locate(QStringLiteral("MchInd"), {id});
    return Data->MchTbl->fieldByName(QStringLiteral("MchSta"))->asString();
  };
  Data->MchTbl->locate(QStringLiteral("MchInd"), {1});
  m_frame->ShowCurrentEngine();
  m_frame->UpdateButtons();
  QVERIFY(m_frame->LockUpdBtn->isEnabled());
  QVERIFY(!m_frame->FreeUpdBtn->isEnabled());
  // Locking stores L as the status and swaps which of the two buttons is enabled; freeing stores
  // an empty status.
  m_frame->LockUpdBtn->trigger();
  QCOMPARE(status(1), QStringLiteral("L"));
  QVERIFY(!m_frame->LockUpdBtn->isEnabled());
  QVERIFY(m_frame->FreeUpdBtn->isEnabled());
  m_frame->FreeUpdBtn->trigger();
  QCOMPARE(status(1), QString());
  QVERIFY(m_frame->LockUpdBtn->isEnabled());
  // Navigation buttons follow the cursor's place.
  m_frame->ButtonNavigateoverClick(0);
  QVERIFY(!m_frame->ButtonFirst->isEnabled() && !m_frame->ButtonPrior->isEnabled());
  QVERIFY(m_frame->ButtonNext->isEnabled() && m_frame->ButtonLast->isEnabled());
  m_frame->ButtonNavigateoverClick(3);
  QVERIFY(m_frame->ButtonFirst->isEnabled() && !m_frame->ButtonLast->isEnabled());
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), QStringLiteral("Code"));
  m_frame->ButtonNavigateoverClick(1);
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), QStringLiteral("Beta"));
}

void TestEditorPage::saveCancelAndDelete() {
  QVERIFY(load("/somewhere/add.html", kAddPage));
  TfrmEditorToolbox* box = m_frame->Toolbox();
  QVERIFY(WaitUntil([&] { return box->TabEditorCommon->MachineName() == u"Add URL"; }));
  // Saving and cancelling are only tested in edit mode.
  m_frame->ButtonEdit->trigger();
  // "Speichern" without a change does nothing.
  m_frame->UpdateButtons();
  QVERIFY(!m_frame->ButtonSave->isEnabled());
  // Changing the name marks the definition modified, which enables both Save and Cancel.
  typeInto(box->TabEditorCommon->EditMachineName, QStringLiteral("Neue Maschine"));
  QVERIFY(m_frame->ButtonSave->isEnabled() && m_frame->ButtonCancel->isEnabled());
  // Discarding asked, No keeps the changes.
  m_data->dialogs.answer(ModalResult::No);
  m_frame->ButtonCancel->trigger();
  QVERIFY(box->Modified());
  QCOMPARE(box->TabEditorCommon->MachineName(), QStringLiteral("Neue Maschine"));
  // The answer goes to the question raised on save; afterwards the box shows the new name and
  // Mch.dat holds five engines, the four from init plus the new one.
  m_data->dialogs.answer(ModalResult::Ignore);  // the option button and the list are not linked
  m_frame->ButtonSave->trigger();
  QVERIFY(!box->Modified());
  QCOMPARE(m_frame->DBLookupComboMachine->currentText(), QStringLiteral("Neue Maschine"));
  QCOMPARE(DataFixture::count(m_data->dbFolder(), QStringLiteral("Mch.dat")), 5);
  // Deleting: asked, then the engine is marked deleted and the page goes
  // back to browsing.
  m_data->dialogs.answer(ModalResult::Yes);
  m_frame->ButtonDelete->trigger();
  QVERIFY(m_data->dialogs.messages().last().contains(QStringLiteral("Neue Maschine")));
  QVERIFY(m_frame->NoEngineChosen());
  QCOMPARE(m_frame->EditorMode(), TEditorMode::emBrowse);
  QVERIFY(!m_frame->ButtonEdit->isEnabled());
  QVERIFY(m_frame->ComboBoxUrl->currentText().isEmpty());
  bool deleted = false;
  // The row stays in the file with status D and type D, so the engine is marked deleted, not
  // removed.
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Mch.dat")))
    deleted |= r.value("MchNam").toString() == u"Neue Maschine" && r.value("MchSta").toString() == u"D" && r.value("MchTyp").toString() == u"D";
  QVERIFY(deleted);
}

// The .moc include below compiles the meta-object code for the Q_OBJECT class declared in this
// .cpp file.
NUVA_BROWSER_TEST_MAIN(TestEditorPage)
#include "tst_editorpage.moc"
