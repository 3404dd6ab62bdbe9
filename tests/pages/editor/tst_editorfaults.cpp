// The editor page as a new user meets it, pages served on 127.0.0.1: the
// page made before the data module binds to it later (engine box, user
// agent), never another engine than the one shown (the page's reset, "Neu
// laden", a cancelled save), the manual fill with the project as the user
// sees it, the tool window's help texts and tabs, the edit mode and its
// window, the marks of option buttons, and the trees read once.

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWebEngineScript>

#include "DataFixture.h"
#include "Editor2000.h"
#include "EditorBrowse.h"
#include "EditorToolbox.h"
#include "EmbeddedWB.h"
#include "FrameEditorCategory.h"
#include "FrameEditorCommon.h"
#include "FrameEditorLink.h"
#include "FrameEditorOther.h"
#include "HtmlDocument.h"
#include "HtmlForm.h"
#include "MiscNuvaUtils.h"
#include "NuvaConst.h"
#include "SaveSettings.h"
#include "SectionListBox.h"
#include "SubmitDialog.h"
#include "SubmitUtils.h"
#include "TdbTable.h"
#include "support/BrowserHarness.h"
#include "support/EditorInput.h"

namespace {

// An add-URL page of its own title, with a field named as a generic link
// names it, one no link knows, an option button, a check box and a list.
QByteArray addPage(const QByteArray& title) {
  // Builds the add-URL form every test loads: its <title> is the given title followed by ".
  // Eintragen", yet the tests expect the toolbox's engine name to equal the bare title. The form
  // posts to /cgi/add.cgi, which init answers with the success page. The "url" and "title" fields
  // match the two Gpa rows, "unbekannt" matches none, and the radio pair "r", the check box "c"
  // and the select "cat" give the link and mark tests their non-text fields.
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title +
         ". Eintragen</title></head><body><form id='add' action='/cgi/add.cgi' method='post'>"
         "<input name='url'><input name='title'><input name='unbekannt'>"
         "<input type='radio' name='r' value='a'><input type='radio' name='r' value='b'>"
         "<input type='checkbox' name='c' value='j'>"
         "<select name='cat'><option>A</option><option>B</option></select>"
         "<input type='reset' value='Zurücksetzen'><input type='submit' value='Add "
         "URL'></form></body></html>";
}

// Scans the Mch.dat rows in file order and returns the first one whose trimmed MchNam equals name
// exactly, so padding in the stored value does not matter. It returns an empty map when no row
// matches, which callers test with isEmpty().
QVariantMap engineRow(const QString& folder, const QString& name) {
  for (const QVariantMap& r : DataFixture::rows(folder, QStringLiteral("Mch.dat")))
    if (r.value("MchNam").toString().trimmed() == name) return r;
  return {};
}

// Copies the combo box's item texts in display order, so tests can count entries and check
// membership on a plain list.
QStringList boxItems(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

}  // namespace

// QtTest calls init before every test function (and before every data row) and cleanup after it,
// so each case gets a new engine farm, frame, data fixture and submission utils. Shared state
// between cases is limited to the globals that cleanup restores.
class TestEditorFaults : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void engineBoxFollowsTheTable_data();
  void engineBoxFollowsTheTable();
  void agentFromTheSettingsAndThePreferences_data();
  void agentFromTheSettingsAndThePreferences();
  void resetKeepsANewDefinition_data();
  void resetKeepsANewDefinition();
  void reloadWithoutAnEngineReloadsThePage_data();
  void reloadWithoutAnEngineReloadsThePage();
  void cancelledSaveKeepsTheBox_data();
  void cancelledSaveKeepsTheBox();
  void fillTakesTheProjectAsShown_data();
  void fillTakesTheProjectAsShown();
  void eachTabHasItsHelpText_data();
  void eachTabHasItsHelpText();
  void mappingTabsFitTheDefaultWidth();
  void closingTheToolWindowEndsEditMode();
  void optionButtonsCarryAVisibleMark_data();
  void optionButtonsCarryAVisibleMark();
  void treesAreReadOnce();

 private:
  // Types the address into the box as the user does and loads it.
  bool open(const QByteArray& path, const QByteArray& html);
  // Waits until the frame has analysed the page and the browser is no longer busy. It returns
  // WaitUntil's result so callers can wrap it in QVERIFY.
  bool settled();
  // Runs the script in the frame's current page and returns its result as a QVariant, for example
  // a joined string of computed styles.
  QVariant eval(const QString& script);
  // Assigning a new frame destroys any previous one, so eachTabHasItsHelpText can rebuild the page
  // and tool window from scratch.
  void makeFrame();

  // Owns the fixture that backs the global Data tables. It is reset after the frame in cleanup, so
  // the frame never outlives the tables it was bound to.
  std::unique_ptr<DataFixture> m_data;
  std::unique_ptr<EngineFarm> m_farm;
  std::unique_ptr<TSubmissionUtils> m_utils;
  std::unique_ptr<TFrameEditor> m_frame;
  // Holds the agent setting as it was before init overwrote it, so cleanup can put the global
  // back.
  QString m_agent;
};

// The order follows the program's start-up: the frame comes first, then the data fixture and its
// rows, then the engine URLs and the agent setting, and only then BindData and PrepareToolbox. The
// binding tests depend on the frame existing before the data it later binds to.
void TestEditorFaults::init() {
  // Fixes the browser version the code under test probes for the whole case; cleanup clears the
  // probe again.
  SetBrowserVersionProbe([] { return QStringLiteral("6"); });
  m_agent = ProgramSettings.Agent;
  m_farm = std::make_unique<EngineFarm>();
  // A submit that got through would reach this success page, and fillTakesTheProjectAsShown
  // asserts that no request ever arrives here.
  m_farm->on("/cgi/add.cgi", EngineFarm::successPage());
  // The page is made with the main window, before the data module.
  makeFrame();
  m_data = std::make_unique<DataFixture>();
  {
    // The braces bound the RowBatch, so the batch ends before start() is called.
    RowBatch batch;
    // Builds a small tree: root 8000 (level 0, parent -1) with children 8001 "Titel" (CatVal 0)
    // and 8002 "URL" (CatVal 1). Those CatVal values are the GpaCat values of the "title" and
    // "url" rows below.
    m_data->addCategory(8000, QStringLiteral("V"), 0, -1, QStringLiteral("Homepage"), {{"CatVal", -1}});
    m_data->addCategory(8001, QStringLiteral("V"), 1, 8000, QStringLiteral("Titel"), {{"CatVal", 0}});
    m_data->addCategory(8002, QStringLiteral("V"), 1, 8000, QStringLiteral("URL"), {{"CatVal", 1}});
    DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Gpa.dat"),
                        {{"GpaInd", 1}, {"GpaSta", "C"}, {"GpaPar", "url"}, {"GpaCat", 1}});
    DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Gpa.dat"),
                        {{"GpaInd", 2}, {"GpaSta", "C"}, {"GpaPar", "title"}, {"GpaCat", 0}});
    // Seeds two engines, one with MchTop "N" and form 1 and one with MchTop "Y" and form 3. The
    // data rows use them as cursor positions, and engineBoxFollowsTheTable counts them as the
    // box's starting 2 entries.
    m_data->addEngine(1, QStringLiteral("Altavista"), {{"MchTyp", "S"}, {"MchTop", "N"}, {"MchFnr", 1}});
    m_data->addEngine(2, QStringLiteral("Beta"), {{"MchTyp", "S"}, {"MchTop", "Y"}, {"MchFnr", 3}});
    m_data->addProject(1, QStringLiteral("Shop"),
                       {{"PrjTit", "Gespeicherter Titel"}, {"PrjUrl", "http://shop.example/"}});
  }
  QVERIFY(m_data->start());
  m_utils = std::make_unique<TSubmissionUtils>();
  // Points each engine's MchUrl at its own farm page /engine<id>.html. The reload test asserts
  // these pages are never requested, which shows the frame did not switch to the engine under the
  // cursor.
  for (int id : {1, 2}) {
    Data->MchTbl->locate(QStringLiteral("MchInd"), {id});
    Data->MchTbl->edit();
    Data->MchTbl->fieldByName(QStringLiteral("MchUrl"))
        ->setAsString(m_farm->url("/engine" + QByteArray::number(id) + ".html"));
    Data->MchTbl->post();
    m_farm->on("/engine" + QByteArray::number(id) + ".html", EngineFarm::html(addPage("Engine")));
  }
  // Moves the cursor back to the first row after the edits moved it.
  Data->MchTbl->first();
  // The settings are read after the page was made, then the main window
  // binds the page.
  ProgramSettings.Agent = QStringLiteral("Nuvasto-Test/27 (gelesen)");
  // BindData runs before PrepareToolbox, the same order the main window binds the page in.
  m_frame->BindData();
  m_frame->PrepareToolbox();
}

// The main window is stubbed as always visible, and the frame is shown at a fixed 900x700 so
// layout checks see the same size on every run.
void TestEditorFaults::makeFrame() {
  m_frame = std::make_unique<TFrameEditor>();
  m_frame->MainWindowVisible = [] { return true; };
  m_frame->resize(900, 700);
  m_frame->show();
}

// Clears the dialog runner first, then tears down in dependency order: the frame before the utils
// and the data, and the farm last. It then restores the agent and the version probe.
void TestEditorFaults::cleanup() {
  TfrmEditorToolbox::SetDialogRunner({});
  m_frame.reset();
  m_utils.reset();
  m_data.reset();
  m_farm.reset();
  ProgramSettings.Agent = m_agent;
  SetBrowserVersionProbe({});
}

bool TestEditorFaults::settled() {
  return WaitUntil([&] { return m_frame->Analysed() && !m_frame->Browser()->Busy(); });
}

// Drives the URL box the way a user does: registers the page, sets the edit text, signals the
// change, then presses Enter. It waits until the URL is in the browse history and the page is
// analysed, and then until the browser settles.
bool TestEditorFaults::open(const QByteArray& path, const QByteArray& html) {
  m_farm->on(path, EngineFarm::html(html));
  const QString url = m_farm->url(path);
  m_frame->ComboBoxUrl->setEditText(url);
  m_frame->ComboBoxUrlChange(true);
  m_frame->ComboBoxUrlEnter();
  return WaitUntil([&] { return m_frame->UrlBrowse()->History.contains(url) && m_frame->Analysed(); }) &&
         settled();
}

QVariant TestEditorFaults::eval(const QString& script) {
  return evalInPage(m_frame->Browser(), script);
}

// ---------------------------------------------------------------- bindings

void TestEditorFaults::engineBoxFollowsTheTable_data() {
  // One, two and three engines saved in a row. The third title holds umlauts to check that
  // non-ASCII text survives the UTF-8 page, the table and the box.
  QTest::addColumn<QStringList>("titles");
  QTest::newRow("one engine") << QStringList{"Erste"};
  QTest::newRow("a second engine") << QStringList{"Erste", "Zweite"};
  QTest::newRow("a third engine, umlauts") << QStringList{"Erste", "Zweite", "Dritte Größe"};
}

// Each title gets its own page, /new1.html, /new2.html and so on. The toolbox takes the title as
// the engine name, and save adds it to the box. With three titles the box ends at 2 + 3 = 5
// entries; deleting the last drops it to 4 and leaves no engine chosen.
void TestEditorFaults::engineBoxFollowsTheTable() {
  QFETCH(QStringList, titles);
  TfrmEditorToolbox* box = m_frame->Toolbox();
  int page = 0;
  for (const QString& title : titles) {
    QVERIFY(open("/new" + QByteArray::number(++page) + ".html", addPage(title.toUtf8())));
    QVERIFY(m_frame->NoEngineChosen());
    QVERIFY(WaitUntil([&] { return box->TabEditorCommon->MachineName() == title; }));
    m_frame->ButtonEdit->trigger();
    box->DataChanged();
    m_frame->UpdateButtons();
    // The answer is queued before Save because Save raises a modal warning about fields without a
    // link, for example "unbekannt". Ignore lets the save go through.
    m_data->dialogs.answer(ModalResult::Ignore);  // fields without a link
    m_frame->ButtonSave->trigger();
    // Saved, shown and chosen in the box; its lock buttons work.
    QCOMPARE(m_frame->DBLookupComboMachine->currentText(), title);
    QVERIFY(boxItems(m_frame->DBLookupComboMachine).contains(title));
    QVERIFY(m_frame->LockUpdBtn->isEnabled() || m_frame->FreeUpdBtn->isEnabled());
    // Returns to browse mode so the next iteration opens its page as a plain visit.
    m_frame->ButtonBrowse->trigger();
  }
  QCOMPARE(boxItems(m_frame->DBLookupComboMachine).size(), 2 + titles.size());
  // The last one deleted: it leaves the box, which shows "--".
  m_frame->ButtonEdit->trigger();
  m_data->dialogs.answer(ModalResult::Yes);
  m_frame->ButtonDelete->trigger();
  QVERIFY(m_frame->NoEngineChosen());
  QVERIFY(!boxItems(m_frame->DBLookupComboMachine).contains(titles.last()));
  QCOMPARE(boxItems(m_frame->DBLookupComboMachine).size(), 1 + titles.size());
  // A row added from elsewhere (the engine list) appears without a click.
  Data->MchTbl->append();
  Data->MchTbl->fieldByName(QStringLiteral("MchInd"))->setAsInteger(90);
  Data->MchTbl->fieldByName(QStringLiteral("MchNam"))->setAsString(QStringLiteral("Von außen"));
  Data->MchTbl->post();
  QTRY_VERIFY(boxItems(m_frame->DBLookupComboMachine).contains(QStringLiteral("Von außen")));
}

void TestEditorFaults::agentFromTheSettingsAndThePreferences_data() {
  QTest::addColumn<QString>("changed");
  QTest::addColumn<QString>("sent");
  // In the second row a whitespace-only setting must make the request carry the built-in agent at
  // index 1 of DefaultUserAgents.
  QTest::newRow("another agent") << "Mozilla/5.0 (X11; Linux) Nuvasto-Test"
                                 << "Mozilla/5.0 (X11; Linux) Nuvasto-Test";
  QTest::newRow("emptied: the built-in one") << "   " << NuvaConst::DefaultUserAgents.at(1);
}

void TestEditorFaults::agentFromTheSettingsAndThePreferences() {
  QFETCH(QString, changed);
  QFETCH(QString, sent);
  // Read after the page was made, the setting still reaches the browser.
  QVERIFY(open("/agent1.html", addPage("Agent")));
  // The first request must carry the agent set in init after the frame was made.
  QCOMPARE(m_farm->lastTo("/agent1.html").header("User-Agent"), QByteArray("Nuvasto-Test/27 (gelesen)"));
  // Changed in the preferences: the next request carries it, no restart.
  ProgramSettings.Agent = changed;
  // The frame is kept and ApplySettings is called. The next page request must carry the new value,
  // which shows no new frame is needed.
  m_frame->ApplySettings();
  QVERIFY(open("/agent2.html", addPage("Agent")));
  QCOMPARE(QString::fromLatin1(m_farm->lastTo("/agent2.html").header("User-Agent")), sent);
}

// ---------------------------------------------------------------- never the wrong engine

void TestEditorFaults::resetKeepsANewDefinition_data() {
  // Places the table cursor on an existing engine, so a reset or save that followed the cursor
  // would touch that row.
  QTest::addColumn<int>("cursorOn");
  QTest::newRow("cursor on the first engine") << 1;
  QTest::newRow("cursor on an engine with TOP mark and form 3") << 2;
}

void TestEditorFaults::resetKeepsANewDefinition() {
  QFETCH(int, cursorOn);
  QVERIFY(open("/fresh.html", addPage("Frisch")));
  TfrmEditorToolbox* box = m_frame->Toolbox();
  QVERIFY(WaitUntil([&] { return box->TabEditorCommon->MachineName() == u"Frisch"; }));
  QVERIFY(m_frame->NoEngineChosen());
  Data->MchTbl->locate(QStringLiteral("MchInd"), {cursorOn});
  // Snapshots the cursor row from the file before the reset. Row index cursorOn - 1 relies on the
  // engines being stored in id order.
  const QVariantMap before =
      DataFixture::rows(m_data->dbFolder(), QStringLiteral("Mch.dat")).at(cursorOn - 1);
  // The page's own reset button.
  bool perform = true;
  // perform is passed by reference, and the handler must clear it. The page keeps its own new
  // definition and does not load the engine under the cursor.
  box->FormReset(nullptr, perform);
  QVERIFY(!perform);
  QVERIFY(m_frame->NoEngineChosen());
  QVERIFY(box->OriginName.isEmpty());
  QCOMPARE(box->TabEditorCommon->MachineName(), QStringLiteral("Frisch"));
  // Saving then makes a new engine and leaves the other one as it was.
  m_frame->ButtonEdit->trigger();
  box->DataChanged();
  m_data->dialogs.answer(ModalResult::Ignore);
  m_frame->ButtonSave->trigger();
  // A third row shows save created a new engine. The field loop below then shows the engine under
  // the cursor kept its name, TOP mark, form, URL and the MchUpd field.
  QCOMPARE(DataFixture::count(m_data->dbFolder(), QStringLiteral("Mch.dat")), 3);
  const QVariantMap after = DataFixture::rows(m_data->dbFolder(), QStringLiteral("Mch.dat")).at(cursorOn - 1);
  for (const char* field : {"MchNam", "MchTop", "MchFnr", "MchUrl", "MchUpd"})
    QCOMPARE(after.value(field), before.value(field));
  QVERIFY(!engineRow(m_data->dbFolder(), QStringLiteral("Frisch")).isEmpty());
}

void TestEditorFaults::reloadWithoutAnEngineReloadsThePage_data() {
  QTest::addColumn<int>("cursorOn");
  QTest::newRow("cursor on engine 1") << 1;
  QTest::newRow("cursor on engine 2") << 2;
}

void TestEditorFaults::reloadWithoutAnEngineReloadsThePage() {
  QFETCH(int, cursorOn);
  // The page's own definition, with no engine chosen, while the cursor moves onto an existing
  // engine.
  QVERIFY(open("/own.html", addPage("Eigene")));
  QVERIFY(m_frame->NoEngineChosen());
  Data->MchTbl->locate(QStringLiteral("MchInd"), {cursorOn});
  // The request count is taken first, because the page was already fetched once by open().
  const int before = m_farm->requestsTo("/own.html").size();
  m_frame->ButtonReload->trigger();
  // Reload must fetch /own.html exactly once more, with up to 20 s allowed, and never
  // /engine<n>.html for the engine under the cursor.
  QTRY_VERIFY_WITH_TIMEOUT(m_farm->requestsTo("/own.html").size() == before + 1, 20000);
  QVERIFY(settled());
  QCOMPARE(m_farm->requestsTo("/engine" + QByteArray::number(cursorOn) + ".html").size(), 0);
  QCOMPARE(m_frame->ComboBoxUrl->currentText(), m_farm->url("/own.html"));
  QVERIFY(m_frame->NoEngineChosen());
  // The page's links are made again.
  QTRY_VERIFY_WITH_TIMEOUT(
      m_frame->Document()->FormCount() > 0 &&
          m_frame->Document()->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("url")) &&
          m_frame->Document()
              ->Forms(0)
              ->FindElement(TFormParamType::fptText, QStringLiteral("url"))
              ->IsLinked(),
      20000);
}

void TestEditorFaults::cancelledSaveKeepsTheBox_data() {
  QTest::addColumn<int>("cursorOn");
  QTest::newRow("cursor on engine 1") << 1;
  QTest::newRow("cursor on engine 2") << 2;
}

void TestEditorFaults::cancelledSaveKeepsTheBox() {
  QFETCH(int, cursorOn);
  QVERIFY(open("/unlinked.html", addPage("Offen")));
  TfrmEditorToolbox* box = m_frame->Toolbox();
  QVERIFY(WaitUntil([&] { return box->TabEditorCommon->MachineName() == u"Offen"; }));
  Data->MchTbl->locate(QStringLiteral("MchInd"), {cursorOn});
  m_frame->ButtonEdit->trigger();
  box->DataChanged();
  m_frame->UpdateButtons();
  // Cancel answers the warning about unlinked fields and stops the save.
  m_data->dialogs.answer(ModalResult::Cancel);  // the warning about unlinked fields
  m_frame->ButtonSave->trigger();
  // The shown message must mention the unlinked fields. Afterwards nothing is saved (still 2
  // engines), the toolbox stays modified, and no origin engine is picked up from the cursor.
  QVERIFY(m_data->dialogs.messages().last().contains(QStringLiteral("nicht alle Felder")));
  QVERIFY(m_frame->NoEngineChosen());
  QVERIFY(box->Modified());
  QVERIFY(box->OriginName.isEmpty());
  QCOMPARE(DataFixture::count(m_data->dbFolder(), QStringLiteral("Mch.dat")), 2);
  // A discard afterwards goes back to the page's own definition.
  m_data->dialogs.answer(ModalResult::Yes);
  m_frame->ButtonCancel->trigger();
  QCOMPARE(box->TabEditorCommon->MachineName(), QStringLiteral("Offen"));
  QVERIFY(box->OriginName.isEmpty());
}

// ---------------------------------------------------------------- what is sent

void TestEditorFaults::fillTakesTheProjectAsShown_data() {
  // The answer is stored as an int and cast back to ModalResult. "missing" is passed to FakePage,
  // and the row that passes {2} is the one named title missing. filledTitle is empty whenever
  // nothing may be filled in.
  QTest::addColumn<int>("answer");  // to "save the changes?": Yes, Cancel
  QTest::addColumn<QSet<int>>("missing");
  QTest::addColumn<QString>("filledTitle");
  QTest::newRow("saved first, then filled")
      << int(ModalResult::Yes) << QSet<int>() << QStringLiteral("Neuer Titel mit Ümlaut");
  QTest::newRow("cancelled: nothing filled") << int(ModalResult::Cancel) << QSet<int>() << QString();
  QTest::newRow("title missing: refused with a box") << int(ModalResult::Yes) << QSet<int>{2} << QString();
}

// Project data must be saved before it is filled in, and is taken as the entry page shows it. Yes
// saves and fills the new title, Cancel fills nothing, and a missing title is refused with a
// message box. In every row the question is asked once, FormSubmit clears perform, and nothing is
// posted.
void TestEditorFaults::fillTakesTheProjectAsShown() {
  QFETCH(int, answer);
  QFETCH(QSet<int>, missing);
  QFETCH(QString, filledTitle);
  // The fake entry page stands in for the project form over Data. Its fields hold the unsaved
  // title and URL, while the table still holds "Gespeicherter Titel".
  FakePage page(Data);
  page.missing = missing;
  // The entry page holds an unsaved title.
  Data->PrjTbl->edit();
  page.fields = {{"PrjTit", QStringLiteral("Neuer Titel mit Ümlaut")},
                 {"PrjUrl", QStringLiteral("http://neu.example/")}};
  int asked = 0;
  // Counts the prompts. Cancel returns false; any other answer confirms the project into the table
  // before returning true.
  m_frame->SaveProjectChanges = [&] {
    ++asked;
    if (ModalResult(answer) == ModalResult::Cancel) return false;
    Data->ConfirmProject();
    return true;
  };
  QVERIFY(open("/fill.html", addPage("Fuellen")));
  // Every dialog the toolbox runs is accepted at once, and the submit dialog is first set to fill
  // project data.
  TfrmEditorToolbox::SetDialogRunner([](QDialog* d) {
    auto* dialog = qobject_cast<TfrmSubmitDlg*>(d);
    if (dialog) dialog->SetSubmitState(TSubmitState::ssFillProjectData);
    return int(QDialog::Accepted);
  });
  // The OK is queued only in the row where a message box is expected.
  if (!missing.isEmpty()) m_data->dialogs.answer(ModalResult::OK);
  bool perform = true;
  m_frame->Toolbox()->FormSubmit(nullptr, perform);
  QVERIFY(!perform);
  QCOMPARE(asked, 1);
  QCOMPARE(m_frame->Toolbox()->NextStepSends(), !filledTitle.isEmpty());
  if (!missing.isEmpty()) QVERIFY(m_data->dialogs.messages().last().contains(QStringLiteral("Titel")));
  const QString title = eval(QStringLiteral("document.querySelector('#add [name=title]').value")).toString();
  // With nothing filled, the page must hold neither the unsaved nor the saved title. With a fill,
  // QTRY waits for the value to reach the page.
  if (filledTitle.isEmpty())
    QVERIFY(title != u"Neuer Titel mit Ümlaut" && title != u"Gespeicherter Titel");
  else
    QTRY_COMPARE(eval(QStringLiteral("document.querySelector('#add [name=title]').value")).toString(),
                 filledTitle);
  QCOMPARE(m_farm->requestsTo("/cgi/add.cgi").size(), 0);
}

// ---------------------------------------------------------------- the tool window

void TestEditorFaults::eachTabHasItsHelpText_data() {
  // Names the toolbox tab widget and a phrase its help text must contain. The three mapping tabs
  // Kategorien, Land and Anrede share one phrase.
  QTest::addColumn<QString>("tab");
  QTest::addColumn<QString>("words");
  QTest::newRow("Allgemein") << "TabEditorCommon"
                             << "Eigenschaften der Suchmaschine an";
  QTest::newRow("Sonstiges") << "TabEditorOther"
                             << "weitere Eigenschaften";
  QTest::newRow("Verknüpfungen") << "TabEditorLink"
                                 << "in das Eingabefeld der HTML-Seite";
  QTest::newRow("Kategorien") << "TabEditorCategory"
                              << "gegenüberliegende Liste";
  QTest::newRow("Land") << "TabEditorLand"
                        << "gegenüberliegende Liste";
  QTest::newRow("Anrede") << "TabEditorAddress"
                          << "gegenüberliegende Liste";
}

void TestEditorFaults::eachTabHasItsHelpText() {
  QFETCH(QString, tab);
  QFETCH(QString, words);
  // The page and its window made once the language table is there, as the
  // program does; and a second time, now reading what the first wrote.
  for (int round = 0; round < 2; ++round) {
    // Replaces the frame made in init, so each round builds the page and tool window anew.
    makeFrame();
    TfrmEditorToolbox* box = m_frame->Toolbox();
    auto* sheet = box->findChild<QWidget*>(tab);
    QVERIFY(sheet);
    auto* help = sheet->findChild<QLabel*>(QStringLiteral("LabelHelpText"));
    QVERIFY(help);
    QVERIFY2(help->text().contains(words), qPrintable(help->text()));
    // Not clipped at the window's default width.
    box->show();
    box->PageControlToolbox->setCurrentWidget(sheet);
    QTRY_VERIFY(help->isVisible());
    // A label shorter than heightForWidth at its current width would clip the help text. The label
    // is only checked after its tab is current and it is visible.
    QVERIFY(help->height() >= help->heightForWidth(help->width()));
    box->hide();
  }
  // One entry per tab in the language table.
  int entries = 0;
  // Lng.dat must hold exactly one Caption row for LabelHelpText on this tab, and its text must
  // contain the phrase. Two rounds writing duplicate rows would make the count 2.
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Lng.dat"))) {
    if (r.value("LngObj").toString().trimmed() != u"LabelHelpText") continue;
    if (r.value("LngFrm").toString().trimmed() != tab || r.value("LngPro").toString().trimmed() != u"Caption")
      continue;
    ++entries;
    QVERIFY2(r.value("LngTxt").toString().contains(words), qPrintable(r.value("LngTxt").toString()));
  }
  QCOMPARE(entries, 1);
}

void TestEditorFaults::mappingTabsFitTheDefaultWidth() {
  TfrmEditorToolbox* box = m_frame->Toolbox();
  QTabWidget* tabs = box->PageControlToolbox;
  // Forces the four mapping tabs visible so all of them take part in the width check.
  for (QWidget* sheet :
       {static_cast<QWidget*>(box->TabEditorCategory), static_cast<QWidget*>(box->TabEditorLand),
        static_cast<QWidget*>(box->TabEditorLanguage), static_cast<QWidget*>(box->TabEditorAddress)})
    tabs->setTabVisible(tabs->indexOf(sheet), true);
  box->show();
  QVERIFY(QTest::qWaitForWindowExposed(box));
  QTabBar* bar = tabs->tabBar();
  // Hidden tabs are skipped. Every visible tab's rectangle must lie fully inside the bar at the
  // frame's default size.
  for (int i = 0; i < tabs->count(); ++i) {
    if (!tabs->isTabVisible(i)) continue;
    const QRect r = bar->tabRect(i);
    QVERIFY2(r.left() >= 0 && r.right() < bar->width(), qPrintable(bar->tabText(i)));
  }
}

// Closing the tool window must leave edit mode as well: back in browse mode, the window hidden and
// the URL box enabled again. Edit mode shows the window again.
void TestEditorFaults::closingTheToolWindowEndsEditMode() {
  QVERIFY(open("/mode.html", addPage("Modus")));
  m_frame->ButtonEdit->trigger();
  QVERIFY(m_frame->ToolWindowVisible());
  m_frame->Toolbox()->close();
  QCOMPARE(m_frame->EditorMode(), TEditorMode::emBrowse);
  QVERIFY(!m_frame->ToolWindowVisible());
  QVERIFY(m_frame->ComboBoxUrl->isEnabled());
  // Edit mode again shows the window again.
  m_frame->ButtonEdit->trigger();
  QVERIFY(m_frame->ToolWindowVisible());
}

void TestEditorFaults::optionButtonsCarryAVisibleMark_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("values");
  // The radio pair "r" with values a and b, and the single check box "c" with value j.
  QTest::newRow("option buttons, both of the name") << "r"
                                                    << "a,b";
  QTest::newRow("check box") << "c"
                             << "j";
}

void TestEditorFaults::optionButtonsCarryAVisibleMark() {
  QFETCH(QString, name);
  QFETCH(QString, values);
  QVERIFY(open("/marks.html", addPage("Marken")));
  // The buttons of one name are one field of the form model.
  TNuvaHtmlElement* element = m_frame->Document()->Forms(0)->FindElement(TFormParamType::fptEnum, name);
  QVERIFY(element);
  TFrameTabEditorLink* links = m_frame->Toolbox()->TabEditorLink;
  links->LinkElementToNode(element, links->ValueNode(0, 0));
  const QString styles = QStringLiteral(
                             "Array.prototype.map.call(document.querySelectorAll('[name=%1]'),"
                             " function (e) { return getComputedStyle(e).outlineStyle; }).join(',')")
                             .arg(name);
  // Repeats the expected style once per value, for example "solid,solid" for "a,b" and "solid" for
  // "j".
  const QString solid = QStringList(values.split(u',').size(), QStringLiteral("solid")).join(u',');
  const QString none = QStringList(values.split(u',').size(), QStringLiteral("none")).join(u',');
  QTRY_COMPARE(eval(styles).toString(), solid);
  // The values the page submits for them stay.
  const QString valuesScript = QStringLiteral(
                                   "Array.prototype.map.call(document.querySelectorAll('[name=%1]'),"
                                   " function (e) { return e.value; }).join(',')")
                                   .arg(name);
  // The marking must not change the values the inputs submit.
  QCOMPARE(eval(valuesScript).toString(), values);
  // Unlinking must take each outline back to "none".
  links->UnlinkElement(element);
  QTRY_COMPARE(eval(styles).toString(), none);
}

// ---------------------------------------------------------------- speed

void TestEditorFaults::treesAreReadOnce() {
  // Counts stateChanged signals from the category table, since reopening its controls after a tree
  // read signals. Zero after two page loads shows the trees were not read again for either page.
  int reads = 0;
  // Every reading of a tree ends by opening the category cursor's controls
  // again, which signals.
  // The connection ends with this function: the tables close after it.
  QObject scope;
  connect(Data->CatTbl, &TdbTable::stateChanged, &scope, [&] { ++reads; });
  QVERIFY(open("/first.html", addPage("Erste")));
  QVERIFY(open("/second.html", addPage("Zweite")));
  QCOMPARE(reads, 0);
  TFrameTabEditorLink* links = m_frame->Toolbox()->TabEditorLink;
  QVERIFY(
      links->Document()->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("url"))->IsLinked());
  // The categories closed and opened again (an update): read again, with
  // what came new.
  Data->CatTbl->close();
  // Adds category 8003 "Neu dazu" under root 8000 while the table is closed, then reopens it as an
  // update would.
  m_data->addCategory(8003, QStringLiteral("V"), 1, 8000, QStringLiteral("Neu dazu"), {{"CatVal", 3}});
  Data->CatTbl->open();
  // Reset after the reopen so only what the third page load causes is counted.
  reads = 0;
  QVERIFY(open("/third.html", addPage("Dritte")));
  QVERIFY(reads > 0);
  bool found = false;
  // Searches the first eight nodes of ValueNode(0, i) and stops at the first caption "Neu dazu",
  // which proves the new read picked up the added row.
  for (int i = 0; i < 8 && !found; ++i)
    if (TCategoryTreeNode* node = links->ValueNode(0, i)) found = node->Caption == u"Neu dazu";
  QVERIFY(found);
}

NUVA_BROWSER_TEST_MAIN(TestEditorFaults)
#include "tst_editorfaults.moc"
