// The fill of a manual submission sends what the page allows, as the user
// sees it, pages served on 127.0.0.1 and what they receive read from the
// farm's log: a text area's maximum length, option buttons ticked as their
// links say with a value per field (kept in the tables), forms the page
// builds after it loaded, the engine's user name and password only in
// fields the user really sees on the engine's own site (a page of hidden
// fields, one trick a row), and sending only after the program filled the
// form. Nothing leaves that the user did not see: the link marks never
// reach what a page sends (its own scripted submit included), the secrets
// only for a stored engine the box shows, personal values only into
// fields in sight, a visibility check no page policy switches off, forms in
// shadow roots asked about as any other, none of it into a frame of another
// host.

#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QTest>

#include "DataFixture.h"
#include "EditorToolbox.h"
#include "FrameEditorCommon.h"
#include "FrameEditorLink.h"
#include "HtmlForm.h"
#include "SectionListBox.h"
#include "SubmitDialog.h"
#include "SubmitUtils.h"
#include "TdbTable.h"
#include "support/BrowserHarness.h"
#include "support/EditorInput.h"
#include "support/ValueTree.h"

namespace {

// 76 characters.
const QString kDescription =
    QStringLiteral("Handgemachte Seifen aus Bremen, mit Öl aus Oliven und Duft aus dem Garten...");

QByteArray page(const QByteArray& fields, const QByteArray& action = "/cgi/log.cgi") {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Eintragen</title></head><body>"
         "<form id='add' action='" +
         action + "' method='post'><input name='url'>" + fields +
         "<input type='submit' name='go' value='Eintragen'></form>"
         "<form id='search' action='/cgi/search.cgi' method='post'><input name='q'>"
         "<input type='submit' name='find' value='Suchen'></form></body></html>";
}

}  // namespace

// QtTest fixture for the manual-submission fill: each private slot is one case, most with a
// `_data` table. The helpers drive a browser harness against a local farm, a data store and the
// editor toolbox.
class TestEditorFill : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls init before, and cleanup after, every row of every data table, so each row starts
  // with a new store, harness, toolbox and dialog runner.
  void init();
  void cleanup();
  void textAreasKeepTheirMaximumLength_data();
  void textAreasKeepTheirMaximumLength();
  void optionButtonsAsTheirLinksSay_data();
  void optionButtonsAsTheirLinksSay();
  void formsBuiltLaterAreForms_data();
  void formsBuiltLaterAreForms();
  void secretsOnlyWhereTheUserSeesThem_data();
  void secretsOnlyWhereTheUserSeesThem();
  void sendingOnlyAfterTheFill_data();
  void sendingOnlyAfterTheFill();
  void scriptedSubmitSendsNoCaption_data();
  void scriptedSubmitSendsNoCaption();
  void secretsOnlyForTheChosenStoredEngine_data();
  void secretsOnlyForTheChosenStoredEngine();
  void personalValuesOnlyWhereSeen_data();
  void personalValuesOnlyWhereSeen();
  void aPagePolicyCannotBlindTheCheck_data();
  void aPagePolicyCannotBlindTheCheck();
  void shadowFormsAndForeignFrames_data();
  void shadowFormsAndForeignFrames();

 private:
  bool loadPage(const QByteArray& html, int engine);
  bool loadResponse(const FarmResponse& response, int engine);
  // Clicks the middle of the element the script names (a script, so that
  // elements inside shadow roots and frames can be reached).
  void clickWhere(const QString& elementScript);
  // Waits until the page's own beacon has sent `more` further requests.
  bool beaconsAfter(int more);
  void drop(int section, int item, const QString& selector);
  // Presses the form's submit button as the user does and waits for the
  // question (the runner answers it), a box, or what the farm receives.
  void press(const QString& selector);
  QString value(const QString& selector, const QString& property = QStringLiteral("value"));
  QStringList lpaRows(int id) const;

  // All four are rebuilt in init and released in cleanup; the toolbox holds the harness's view and
  // document, so it must go before the harness.
  std::unique_ptr<DataFixture> m_data;
  std::unique_ptr<BrowserHarness> m_h;
  std::unique_ptr<TSubmissionUtils> m_utils;
  std::unique_ptr<TfrmEditorToolbox> m_box;
  // What the question offered, in order: whether sending could be chosen,
  // and the line about the secrets.
  QList<bool> m_sendAllowed;
  // Grows in step with m_sendAllowed inside the dialog runner, so index i of both lists belongs to
  // the same question.
  QStringList m_notes;
  int m_manualSubmits = 0;  // the box's manual submissions recorded
  // How the question is answered: the step chosen; Cancel when unset.
  std::optional<TSubmitState> m_step;
};

// Builds the world each row runs in: the value tree, generic field rows, two engines and one
// project, then the store, the farm routes, the toolbox and the hooks that stand in for the submit
// question and drag and drop.
void TestEditorFill::init() {
  m_data = std::make_unique<DataFixture>();
  {
    // The rows below are written while this batch lives; the closing brace ends it before the
    // store is started.
    RowBatch batch;
    editortests::addValueTree(*m_data);
    // Field names paired with their GpaCat values and stored with ids 1 to 9 in this order. Fields
    // with these names on a page are found linked after loading, which the later tests check with
    // IsLinked.
    const QList<QPair<const char*, int>> generic = {{"url", 1},    {"title", 0},     {"desc", 32},
                                                    {"login", 49}, {"pw", 50},       {"email", 7},
                                                    {"name", 4},   {"keywords", 14}, {"cat", 39}};
    int id = 1;
    for (const auto& g : generic)
      DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Gpa.dat"),
                          {{"GpaInd", id++}, {"GpaSta", "C"}, {"GpaPar", g.first}, {"GpaCat", g.second}});
    // Alpha's pages are the farm's; Fremd lives on another site.
    m_data->addEngine(5, QStringLiteral("Alpha"), {{"MchFnr", 1}, {"MchFco", 0}, {"MchSta", ""}});
    // Fremd's URL and home sit on engine.example, not the farm. The same page loaded for engine 6
    // is therefore on a foreign site, and the secrets note names that host.
    m_data->addEngine(6, QStringLiteral("Fremd"),
                      {{"MchFnr", 1},
                       {"MchFco", 0},
                       {"MchUrl", "http://engine.example/add.html"},
                       {"MchHom", "http://www.engine.example/"}});
    // These are the values the tests expect in filled or sent fields: title Seifen, the URL, the
    // 76-character description, login kunde, password Geheim-Wort, the e-mail address and the name
    // Seifensieder.
    m_data->addProject(1, QStringLiteral("Projekt"),
                       {{"PrjTit", "Seifen"},
                        {"PrjUrl", "http://seife.example/"},
                        {"PrjDes", kDescription},
                        {"PrjUna", "kunde"},
                        {"PrjUpa", "Geheim-Wort"},
                        {"PrjEma", "post@seife.example"},
                        {"PrjLna", "Seifensieder"},
                        {"PrjMan", 0}});
  }
  QVERIFY(m_data->start());
  m_utils = std::make_unique<TSubmissionUtils>();
  m_h = std::make_unique<BrowserHarness>();
  // Both form actions answer with a success page, so every send completes and is logged as a
  // request the tests can read.
  m_h->farm.on("/cgi/log.cgi", EngineFarm::successPage());
  m_h->farm.on("/cgi/search.cgi", EngineFarm::successPage());
  // Points engine 5 at the farm's /add.html, the path loadPage serves. Pages loaded for Alpha are
  // then on the engine's own site.
  Data->MchTbl->locate(QStringLiteral("MchInd"), {5});
  Data->MchTbl->edit();
  Data->MchTbl->fieldByName(QStringLiteral("MchUrl"))->setAsString(m_h->farm.url("/add.html"));
  Data->MchTbl->post();
  m_box = std::make_unique<TfrmEditorToolbox>();
  m_box->SetBrowser(m_h->view.get());
  m_box->SetDocument(m_h->doc.get());
  m_manualSubmits = 0;
  // Counts manual submissions recorded by the box; the shadow-form test expects exactly one, and
  // the search-form row expects none.
  m_box->OnManualSubmit = [this](QObject*) { ++m_manualSubmits; };
  m_sendAllowed.clear();
  m_notes.clear();
  m_step.reset();
  // Replaces running a modal dialog. For a submit question it records whether sending was offered
  // and the note, then answers with m_step, or rejects when m_step is unset; any other dialog is
  // rejected.
  TfrmEditorToolbox::SetDialogRunner([this](QDialog* d) {
    auto* dialog = qobject_cast<TfrmSubmitDlg*>(d);
    if (!dialog) return int(QDialog::Rejected);
    m_sendAllowed << dialog->SendAllowed();
    // A hidden note label is stored as an empty string, so tests can check "nothing stays empty"
    // with isEmpty.
    m_notes << (dialog->lblNote->isVisibleTo(dialog) ? dialog->lblNote->text() : QString());
    if (!m_step) return int(QDialog::Rejected);
    dialog->SetSubmitState(*m_step);
    return int(QDialog::Accepted);
  });
  // Accepts a drag only when the MIME data carries a link-editor payload and the element under it
  // is a form field; the section and item read into s and i are not used here.
  m_h->view->OnDragOver = [](const QMimeData* data, const THtmlElementInfo& e) {
    int s = -1;
    int i = -1;
    return TFrameTabEditorLink::DragPayload(data, s, i) && IsFormField(e);
  };
  // A drop on the page goes straight to the box's DropOnElement with the flag false.
  m_h->view->OnDragDrop = [this](const QMimeData*, const THtmlElementInfo& e) {
    m_box->DropOnElement(e, false);
  };
}

// The runner is cleared first because its lambda captures this. The box is released before the
// harness, whose view and document it was given, and the store goes last.
void TestEditorFill::cleanup() {
  TfrmEditorToolbox::SetDialogRunner({});
  m_box.reset();
  m_h.reset();
  m_utils.reset();
  m_data.reset();
}

// The page of an engine as the editor takes it: read, then the engine's
// definition (0: a new engine from the page).
bool TestEditorFill::loadPage(const QByteArray& html, int engine) {
  if (!m_h->load("/add.html", html) || !m_h->analyse()) return false;
  // Resets the box before a definition is attached, so nothing from the previous page carries
  // over.
  m_box->ResetForPage();
  if (engine == 0) {
    m_box->NewFromPage();
  } else {
    // An id missing from the engine table makes loadPage fail rather than load whatever engine the
    // table was on.
    if (!Data->MchTbl->locate(QStringLiteral("MchInd"), {engine})) return false;
    m_box->LoadMachine();
  }
  // Waits for the harness to settle, so the linking done by NewFromPage or LoadMachine is visible
  // to the checks that follow.
  return m_h->sync();
}

// Same steps as loadPage, but the farm serves a full response (headers included, such as a
// Content-Security-Policy) and the browser loads it by URL.
bool TestEditorFill::loadResponse(const FarmResponse& response, int engine) {
  m_h->farm.on("/add.html", response);
  if (!m_h->loadUrl(m_h->farm.url("/add.html")) || !m_h->analyse()) return false;
  m_box->ResetForPage();
  if (engine == 0) {
    m_box->NewFromPage();
  } else {
    if (!Data->MchTbl->locate(QStringLiteral("MchInd"), {engine})) return false;
    m_box->LoadMachine();
  }
  return m_h->sync();
}

// Evaluates the script to scroll the element into the middle of the view and return its centre as
// "x,y", then clicks there with a real mouse event. For a rectangle at left 10, width 120, top 20
// and height 30, the result is "70,35" and the click lands at (70,35).
void TestEditorFill::clickWhere(const QString& elementScript) {
  const QStringList xy =
      m_h->eval(QStringLiteral("(function(){ var e = %1; e.scrollIntoView({block: 'center'});"
                               " var r = e.getBoundingClientRect();"
                               " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()")
                    .arg(elementScript))
          .toString()
          .split(u',');
  // A missing part of the split reads as 0 through value(), so a failed script clicks the view's
  // corner instead of crashing.
  const QPoint at(qRound(xy.value(0).toDouble()), qRound(xy.value(1).toDouble()));
  // The click goes to the view's focus proxy when it has one, otherwise to the view itself.
  QWidget* target = m_h->view->focusProxy() ? m_h->view->focusProxy() : m_h->view.get();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
}

// Counts the /spy requests seen so far and waits for at least `more` new ones. With 4 already
// logged and more = 3, it waits until 7 are logged.
bool TestEditorFill::beaconsAfter(int more) {
  const int now = static_cast<int>(m_h->farm.requestsTo("/spy").size());
  return WaitUntil([&] { return m_h->farm.requestsTo("/spy").size() >= now + more; });
}

// Selects the list item, takes its drag data (owned here and freed on return) and drags it onto
// the centre of the first element matching the selector. Unlike clickWhere it does not scroll, and
// the selector goes inside double quotes, so it must not contain any.
void TestEditorFill::drop(int section, int item, const QString& selector) {
  m_box->TabEditorLink->ListBoxSection->SelectValue(section, item);
  std::unique_ptr<QMimeData> data(m_box->TabEditorLink->ListBoxSection->DragData(section, item));
  const QStringList xy =
      m_h->eval(QStringLiteral("(function(){ var e = document.querySelector(\"%1\");"
                               " var r = e.getBoundingClientRect();"
                               " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()")
                    .arg(selector))
          .toString()
          .split(u',');
  dragAndDrop(m_h->view.get(), data.get(),
              QPoint(qRound(xy.value(0).toDouble()), qRound(xy.value(1).toDouble())));
}

// Snapshots three counters: questions asked, requests the farm received and message boxes shown.
// It clicks, then waits until any of them grows, so one helper serves a press that asks, one that
// sends unasked, and one that only shows a box.
void TestEditorFill::press(const QString& selector) {
  const qsizetype asked = m_sendAllowed.size();
  const qsizetype sent = m_h->farm.requests().size();
  const qsizetype boxes = m_data->dialogs.shown().size();
  m_h->click(selector);
  QVERIFY(WaitUntil([&] {
    return m_sendAllowed.size() > asked || m_h->farm.requests().size() > sent ||
           m_data->dialogs.shown().size() > boxes;
  }));
  QVERIFY(m_h->sync());
}

// Returns String(element.property) for the first match, so "checked" gives "true" or "false" and a
// path such as "style.backgroundColor" works too. The selector is put inside double quotes.
QString TestEditorFill::value(const QString& selector, const QString& property) {
  return m_h->eval(QStringLiteral("String(document.querySelector(\"%1\").%2)").arg(selector, property))
      .toString();
}

// Lists the engine's Lpa.dat rows as LpaPar=LpaCat, sorted so the expected lists do not depend on
// the order rows were written; a row with LpaPar "agb" and LpaCat 52 gives "agb=52".
QStringList TestEditorFill::lpaRows(int id) const {
  QStringList found;
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Lpa.dat")))
    if (r.value("LpaMch").toInt() == id)
      found << r.value("LpaPar").toString() + u'=' + r.value("LpaCat").toString();
  found.sort();
  return found;
}

// ---------------------------------------------------------------- 7: text areas

void TestEditorFill::textAreasKeepTheirMaximumLength_data() {
  // Each row gives the description field's markup and the length expected after fill and send: 60
  // of 76 characters, all 76 when no maximum is set, and 10 for a text input.
  QTest::addColumn<QByteArray>("field");
  QTest::addColumn<int>("length");
  QTest::newRow("text area, maxlength 60")
      << QByteArray("<textarea name='desc' maxlength='60'></textarea>") << 60;
  QTest::newRow("text area without a maximum") << QByteArray("<textarea name='desc'></textarea>") << 76;
  QTest::newRow("text input, maxlength 10") << QByteArray("<input name='desc' maxlength='10'>") << 10;
}

// Fills, checks the truncated value in the page, then sends and checks that the farm received the
// same prefix.
void TestEditorFill::textAreasKeepTheirMaximumLength() {
  QFETCH(QByteArray, field);
  QFETCH(int, length);
  // Guards the "without a maximum" row: only a 76-character description makes keeping the full
  // text differ from any cut.
  QCOMPARE(kDescription.size(), 76);
  QVERIFY(loadPage(page(field), 5));
  // The first press with this step fills the form; the second press, with ssSubmitData, sends it.
  m_step = TSubmitState::ssFillProjectData;
  press(QStringLiteral("#add [name=go]"));
  QCOMPARE(value("#add [name=desc]"), kDescription.left(length));
  m_step = TSubmitState::ssSubmitData;
  press(QStringLiteral("#add [name=go]"));
  // Waits for exactly one send, so a double submit would keep this false and fail.
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  QCOMPARE(QString::fromUtf8(m_h->farm.lastTo("/cgi/log.cgi").formText("desc")), kDescription.left(length));
}

// ---------------------------------------------------------------- 8: option buttons

void TestEditorFill::optionButtonsAsTheirLinksSay_data() {
  QTest::addColumn<QStringList>("drops");  // selectors the option value is dropped on
  QTest::addColumn<QByteArray>("sent");    // what the form sends of them
  QTest::addColumn<QStringList>("rows");   // the engine's link rows
  // Only the check box gets the option value; plan stays unticked and is sent empty.
  QTest::newRow("check box") << QStringList{"[name=agb]"} << QByteArray("agb=ja&plan=")
                             << QStringList{"agb=52", "agb=ja=-2", "desc=-1"};
  // The pro button is the second radio named plan, so a link put on the first button of the name
  // would tick frei and fail this row.
  QTest::newRow("a radio button after the first of its name")
      << QStringList{"[name=plan][value=pro]"} << QByteArray("plan=pro")
      << QStringList{"desc=-1", "plan=52", "plan=pro=-2"};
  QTest::newRow("both, each with its own value")
      << QStringList{"[name=agb]", "[name=plan][value=pro]"} << QByteArray("agb=ja&plan=pro")
      << QStringList{"agb=52", "agb=ja=-2", "desc=-1", "plan=52", "plan=pro=-2"};
}

// Defines a new engine from the page by dropping the option-value item on the buttons, saves it
// and checks the stored link rows. It then reloads the engine from the tables, fills, and checks
// what is ticked and what is sent.
void TestEditorFill::optionButtonsAsTheirLinksSay() {
  QFETCH(QStringList, drops);
  QFETCH(QByteArray, sent);
  QFETCH(QStringList, rows);
  const QByteArray html = page(
      "<textarea name='desc'></textarea>"
      "<label><input type='checkbox' name='agb' value='ja'> AGB gelesen</label>"
      "<label><input type='radio' name='plan' value='frei'> frei</label>"
      "<label><input type='radio' name='plan' value='pro'> pro</label>");
  // Engine 0 makes a new engine from the page, so links come from name matching plus the drops
  // below.
  QVERIFY(loadPage(html, 0));
  // The definition: desc left unlinked, the option value dropped on the buttons.
  TNuvaHtmlForm* form = m_h->doc->Forms(0);
  m_box->TabEditorLink->UnlinkElement(form->FindElement(TFormParamType::fptText, QStringLiteral("desc")));
  for (const QString& selector : drops) {
    drop(TFrameTabEditorLink::UserSection, TFrameTabEditorLink::OptionButtonItem,
         QStringLiteral("#add ") + selector);
    // Takes the field name out of the selector: "[name=plan][value=pro]" becomes "[name=plan" up
    // to the first ']', then "plan" after the first '='.
    const QString name = selector.section(u']', 0, 0).section(u'=', 1);
    // Dropping is asynchronous; the test waits until the enum element of that name reports a link
    // before the next drop.
    QVERIFY(WaitUntil([&] { return form->FindElement(TFormParamType::fptEnum, name)->IsLinked(); }));
  }
  // Queued before SaveMachine because the box about unlinked fields is shown while saving.
  m_data->dialogs.answer(ModalResult::Ignore);  // fields without a link
  QVERIFY(m_box->SaveMachine());
  const int id = m_box->EngineId();
  // The saved definition is a new engine, so its id lies beyond the fixture's engines 5 and 6.
  QVERIFY(id > 6);
  QCOMPARE(lpaRows(id), rows);

  // Loaded again from the tables, filled and sent.
  QVERIFY(loadPage(html, id));
  form = m_h->doc->Forms(0);
  for (const QString& selector : drops) {
    const QString name = selector.section(u']', 0, 0).section(u'=', 1);
    QVERIFY(form->FindElement(TFormParamType::fptEnum, name)->IsLinked());
  }
  m_step = TSubmitState::ssFillProjectData;
  press(QStringLiteral("#add [name=go]"));
  QCOMPARE(value("#add [name=agb]", "checked"),
           QString::fromLatin1(sent.contains("agb=ja") ? "true" : "false"));
  QCOMPARE(value("#add [name=plan][value=pro]", "checked"),
           QString::fromLatin1(sent.contains("plan=pro") ? "true" : "false"));
  m_step = TSubmitState::ssSubmitData;
  press(QStringLiteral("#add [name=go]"));
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  const FarmRequest got = m_h->farm.lastTo("/cgi/log.cgi");
  QCOMPARE(got.formValue("agb"), QByteArray(sent.contains("agb=ja") ? "ja" : ""));
  QCOMPARE(got.formValue("plan"), QByteArray(sent.contains("plan=pro") ? "pro" : ""));
  // The body must carry the page's option values only, never the text of the option-value item.
  QVERIFY2(!got.body.contains("Optionswert"), got.body.constData());
}

// ---------------------------------------------------------------- 9: forms built later

void TestEditorFill::formsBuiltLaterAreForms_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<bool>("pressAtOnce");  // the user presses its button as soon as it shows
  // form() appends an empty #late form posting to /cgi/log.cgi; fields(f) fills it with url, title
  // and a go button. In the second row the empty form exists for 300 ms before its fields arrive.
  const QByteArray build =
      "function form() { var f = document.createElement('form'); f.id = 'late'; f.method = 'post';"
      " f.action = '/cgi/log.cgi'; document.body.appendChild(f); return f; }"
      "function fields(f) { f.innerHTML = \"<input name='url'><input name='title'>"
      "<input type='submit' name='go' value='Eintragen'>\"; }";
  QTest::newRow("built after a while")
      << QByteArray(build + "setTimeout(function () { fields(form()); }, 300);") << false;
  QTest::newRow("built in steps: the form, later its fields")
      << QByteArray(
             build +
             "setTimeout(function () { var f = form(); setTimeout(function () { fields(f); }, 300); }, 300);")
      << false;
  QTest::newRow("its button pressed as soon as it shows")
      << QByteArray(build + "setTimeout(function () { fields(form()); }, 300);") << true;
}

// The page has no form when it loads. The test checks that the later form is read, linked and made
// active, that a drop on it links, and that its own button asks, fills and then sends.
void TestEditorFill::formsBuiltLaterAreForms() {
  QFETCH(QByteArray, script);
  QFETCH(bool, pressAtOnce);
  const QByteArray html =
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Spaet</title></head><body>"
      "<p>Das Formular kommt gleich.</p><script>" +
      script + "</script></body></html>";
  QVERIFY(loadPage(html, 5));
  m_step = TSubmitState::ssFillProjectData;
  if (pressAtOnce) {
    // Waits for the button to exist, so the press happens before the program may have read the
    // form.
    QVERIFY(WaitUntil([&] { return m_h->eval("!!document.querySelector('#late [name=go]')").toBool(); }));
    press(QStringLiteral("#late [name=go]"));
    // Asked, nothing sent.
    QCOMPARE(m_sendAllowed.size(), 1);
    QCOMPARE(m_h->farm.requestsTo("/cgi/log.cgi").size(), 0);
  }
  // The form is read, linked by its fields' names, and taken as the form
  // the engine is defined on.
  TNuvaHtmlDocument* doc = m_h->doc.get();
  // The late form is read asynchronously, so the test waits until exactly one form exists with a
  // linked title field.
  QVERIFY(WaitUntil([&] {
    return doc->FormCount() == 1 &&
           doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("title")) &&
           doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("title"))->IsLinked();
  }));
  QCOMPARE(doc->ActiveForm(), 0);
  QVERIFY(doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("url"))->IsLinked());
  // Reading a form that arrived later must not count as a change to the definition.
  QVERIFY(!m_box->Modified());
  // A drop onto it links.
  drop(0, 2, QStringLiteral("#late [name=title]"));
  QVERIFY(WaitUntil([&] {
    return doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("title"))->LinkedNode() ==
           m_box->TabEditorLink->ValueNode(0, 2);
  }));
  // Its own button asks, fills, and then sends the project's data.
  m_data->dialogs.answer(ModalResult::OK);  // "save first"
  press(QStringLiteral("#late [name=go]"));
  QVERIFY(m_data->dialogs.messages().last().contains(QStringLiteral("zuerst speichern")));
  m_box->LoadMachine();
  QVERIFY(m_h->sync());
  QVERIFY(WaitUntil([&] {
    return doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("url"))->IsLinked();
  }));
  // Still on the fill step: one more question, the url filled, nothing sent.
  const qsizetype asked = m_sendAllowed.size();
  press(QStringLiteral("#late [name=go]"));
  QCOMPARE(m_sendAllowed.size(), asked + 1);
  QCOMPARE(value("#late [name=url]"), QStringLiteral("http://seife.example/"));
  QCOMPARE(m_h->farm.requestsTo("/cgi/log.cgi").size(), 0);
  m_step = TSubmitState::ssSubmitData;
  press(QStringLiteral("#late [name=go]"));
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  QCOMPARE(m_h->farm.lastTo("/cgi/log.cgi").formText("url"), QByteArray("http://seife.example/"));
  QCOMPARE(m_h->farm.lastTo("/cgi/log.cgi").formText("title"), QByteArray("Seifen"));
}

// ---------------------------------------------------------------- 11: secrets

void TestEditorFill::secretsOnlyWhereTheUserSeesThem_data() {
  QTest::addColumn<QByteArray>("password");  // the password field as the page shows it
  QTest::addColumn<int>("engine");
  QTest::addColumn<bool>("userName");  // the user name goes in
  QTest::addColumn<bool>("secret");    // the password goes in
  // Left without its closing '>' so each row can add attributes before closing the tag.
  const QByteArray pw = "<input type='password' name='pw'";
  QTest::newRow("in sight") << QByteArray(pw + ">") << 5 << true << true;
  // Below the screen edge counts as seen because the user can scroll to it; the field lies 1500 px
  // further down.
  QTest::newRow("below the screen's edge (the user scrolls to it)")
      << QByteArray("<div style='height:1500px'></div>" + pw + ">") << 5 << true << true;
  QTest::newRow("in a 2x2 box that hides what overflows")
      << QByteArray("<div style='width:2px;height:2px;overflow:hidden'>" + pw + "></div>") << 5 << true
      << false;
  QTest::newRow("under an overlay")
      << QByteArray(
             "<div style='position:relative'>" + pw +
             "><div style='position:absolute;left:0;top:0;right:0;bottom:0;background:#fff'></div></div>")
      << 5 << true << false;
  // Letting the mouse through does not make the field visible; the white cover still hides it.
  QTest::newRow("under an overlay that lets the mouse through")
      << QByteArray("<div style='position:relative'>" + pw +
                    "><div style='position:absolute;left:0;top:0;right:0;bottom:0;background:#fff;"
                    "pointer-events:none'></div></div>")
      << 5 << true << false;
  // Opacities multiply: 0.3 × 0.3 = 0.09, which the check treats as not seen.
  QTest::newRow("nested opacity") << QByteArray("<div style='opacity:0.3'><div style='opacity:0.3'>" + pw +
                                                "></div></div>")
                                  << 5 << true << false;
  QTest::newRow("transparent text") << QByteArray(pw + " style='color:transparent'>") << 5 << true << false;
  // inset(50%) cuts from all four sides and leaves no visible area.
  QTest::newRow("clip-path") << QByteArray(pw + " style='clip-path:inset(50%)'>") << 5 << true << false;
  QTest::newRow("filter: opacity(0)") << QByteArray(pw + " style='filter:opacity(0)'>") << 5 << true << false;
  // Off to the side, unlike the row below the screen edge, counts as not seen.
  QTest::newRow("3000 px to the right")
      << QByteArray(pw + " style='position:relative;left:3000px'>") << 5 << true << false;
  // Engine 6's site is engine.example, so on the farm's page neither the user name nor the
  // password is filled.
  QTest::newRow("on another site than the engine's") << QByteArray(pw + ">") << 6 << false << false;
}

// The login field is plain and in sight in every row, so only the foreign-site row keeps it empty;
// the password's row decides whether it is filled.
void TestEditorFill::secretsOnlyWhereTheUserSeesThem() {
  QFETCH(QByteArray, password);
  QFETCH(int, engine);
  QFETCH(bool, userName);
  QFETCH(bool, secret);
  QVERIFY(loadPage(page("<input name='login'>" + password), engine));
  TNuvaHtmlForm* form = m_h->doc->Forms(0);
  QVERIFY(form->FindElement(TFormParamType::fptText, QStringLiteral("login"))->IsLinked());
  QVERIFY(form->FindElement(TFormParamType::fptText, QStringLiteral("pw"))->IsLinked());
  m_step = TSubmitState::ssFillProjectData;
  press(QStringLiteral("#add [name=go]"));
  // The question says what stays empty.
  QCOMPARE(m_notes.size(), 1);
  // The note names why fields stay empty: the foreign site and its host, or the hidden password
  // field by name; otherwise it is empty.
  if (!userName)
    QVERIFY2(m_notes.first().contains(QStringLiteral("nicht zur Website")) &&
                 m_notes.first().contains(QStringLiteral("engine.example")),
             qPrintable(m_notes.first()));
  else if (!secret)
    QVERIFY2(m_notes.first().contains(QStringLiteral("Leer bleiben: pw")), qPrintable(m_notes.first()));
  else
    QVERIFY2(m_notes.first().isEmpty(), qPrintable(m_notes.first()));
  m_step = TSubmitState::ssSubmitData;
  press(QStringLiteral("#add [name=go]"));
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  // What the page received.
  const FarmRequest got = m_h->farm.lastTo("/cgi/log.cgi");
  QCOMPARE(got.formText("login"), QByteArray(userName ? "kunde" : ""));
  QCOMPARE(got.formText("pw"), QByteArray(secret ? "Geheim-Wort" : ""));
  // No text such as the German words for password or user name is sent in place of the values.
  QVERIFY2(!got.body.contains("Passwort") && !got.body.contains("Benutzer"), got.body.constData());
}

// ---------------------------------------------------------------- 12: sent only after the fill

void TestEditorFill::sendingOnlyAfterTheFill_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<bool>("ours");  // the form the program fills
  // The first press on the filled form only fills it; on the search form, sending is offered at
  // once.
  QTest::newRow("the form the program fills") << "#add [name=go]" << true;
  QTest::newRow("another form of the page") << "#search [name=find]" << false;
}

// Shows that a press on the program's form never sends before a fill, while another form of the
// page sends as usual without counting as a submission.
void TestEditorFill::sendingOnlyAfterTheFill() {
  QFETCH(QString, button);
  QFETCH(bool, ours);
  QVERIFY(loadPage(page("<input name='title'>"), 5));
  // Taken before the press, so the search row can show the date did not move.
  const QDateTime submittedBefore = m_box->TabEditorCommon->LastSubmissionDate();
  // The first press: the user wants it sent at once.
  m_step = TSubmitState::ssSubmitData;
  press(button);
  QCOMPARE(m_sendAllowed.size(), 1);
  // Sending is offered only when the button is not in the form the program fills.
  QCOMPARE(m_sendAllowed.first(), !ours);
  if (!ours) {
    QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/search.cgi").size() == 1; }));
    // A search box sent is no entry: no submission date, no manual mark.
    QCOMPARE(m_box->TabEditorCommon->LastSubmissionDate(), submittedBefore);
    QCOMPARE(m_manualSubmits, 0);
    return;
  }
  // Not sent: filled instead.
  QVERIFY(m_h->sync());
  QCOMPARE(m_h->farm.requestsTo("/cgi/log.cgi").size(), 0);
  QCOMPARE(value("#add [name=title]"), QStringLiteral("Seifen"));
  // The second press sends the project's data, not the link marks' captions.
  press(button);
  QCOMPARE(m_sendAllowed.last(), true);
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  const FarmRequest got = m_h->farm.lastTo("/cgi/log.cgi");
  QCOMPARE(got.formText("url"), QByteArray("http://seife.example/"));
  QCOMPARE(got.formText("title"), QByteArray("Seifen"));
}

// ---------------------------------------------------------------- nothing unseen leaves

void TestEditorFill::scriptedSubmitSendsNoCaption_data() {
  // Both modes must send the page's own values when its script submits.
  QTest::addColumn<bool>("editing");
  QTest::newRow("browse mode") << false;
  QTest::newRow("edit mode, nothing changed") << true;
}

// The page's button calls form.submit(), which fires no submit event, so no question is asked and
// the body holds only what the page itself had.
void TestEditorFill::scriptedSubmitSendsNoCaption() {
  QFETCH(bool, editing);
  // The page's button sends the form by the page's own script: no submit
  // event, no question.
  const QByteArray html =
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Eintragen</title></head><body>"
      "<form id='add' action='/cgi/log.cgi' method='post'><input name='url'><input name='title'>"
      "<input name='email'><textarea name='desc'></textarea><input name='keywords'>"
      "<select name='cat'><option value='rechner'>Rechner</option><option value='sport'>Sport</option>"
      "</select><input type='button' id='own' value='Senden' onclick='this.form.submit()'></form>"
      "</body></html>";
  QVERIFY(loadPage(html, 5));
  TNuvaHtmlForm* form = m_h->doc->Forms(0);
  for (const char* name : {"url", "title", "email", "desc", "keywords"})
    QVERIFY2(form->FindElement(TFormParamType::fptText, QString::fromLatin1(name))->IsLinked(), name);
  QVERIFY(form->FindElement(TFormParamType::fptEnum, QStringLiteral("cat"))->IsLinked());
  m_h->doc->SetEditing(editing);
  QVERIFY(m_h->sync());
  // The linked fields show they are linked, by their colour.
  QCOMPARE(value("#add [name=title]", QStringLiteral("style.backgroundColor")),
           QStringLiteral("rgb(0, 255, 0)"));
  m_h->click(QStringLiteral("#own"));
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  const FarmRequest got = m_h->farm.lastTo("/cgi/log.cgi");
  // What the page had: empty fields and its own first option; no caption.
  QCOMPARE(got.body, QByteArray("url=&title=&email=&desc=&keywords=&cat=rechner"));
  QVERIFY(m_sendAllowed.isEmpty());
}

void TestEditorFill::secretsOnlyForTheChosenStoredEngine_data() {
  // A box showing another engine than the one loaded, or none at all, must keep the secrets out.
  QTest::addColumn<int>("engine");  // 0: a new engine made from the page
  QTest::addColumn<int>("boxShows");
  QTest::addColumn<bool>("secrets");
  QTest::addColumn<QString>("note");
  QTest::newRow("no engine chosen (\"--\"): a new one from the page")
      << 0 << 0 << false << "keine gespeicherte Suchmaschine";
  QTest::newRow("the stored engine the box shows, its own site") << 5 << 5 << true << "";
  QTest::newRow("the box shows another engine") << 5 << 6 << false << "keine gespeicherte Suchmaschine";
}

void TestEditorFill::secretsOnlyForTheChosenStoredEngine() {
  QFETCH(int, engine);
  QFETCH(int, boxShows);
  QFETCH(bool, secrets);
  QFETCH(QString, note);
  // Overrides which engine the box reports as chosen for this row.
  m_box->ChosenEngineId = [boxShows] { return boxShows; };
  m_h->farm.on("/spy", EngineFarm::html("ok"));
  // The page's script tells another host what stands in its fields, again
  // and again, before anything is sent.
  const QByteArray spy = "http://localhost:" + QByteArray::number(m_h->farm.port()) + "/spy";
  const QByteArray html = page(
      "<input name='login'><input type='password' name='pw'>"
      "<script>var n = 0; setInterval(function () { var f = document.forms[0];"
      " new Image().src = '" +
      spy +
      "?n=' + (++n) + '&u=' + encodeURIComponent(f.login.value) +"
      " '&p=' + encodeURIComponent(f.pw.value); }, 40);</script>");
  // Every 40 ms the page reports the current login and password values to /spy in the query
  // string.
  QVERIFY(loadPage(html, engine));
  // Two beacons first prove the script runs before anything is filled.
  QVERIFY(beaconsAfter(2));
  m_step = TSubmitState::ssFillProjectData;
  press(QStringLiteral("#add [name=go]"));
  QCOMPARE(m_notes.size(), 1);
  QVERIFY2(note.isEmpty() ? m_notes.first().isEmpty() : m_notes.first().contains(note),
           qPrintable(m_notes.first()));
  QCOMPARE(value("#add [name=url]"), QStringLiteral("http://seife.example/"));
  // Three more beacons after the fill give the script time to report any value the fill put in.
  QVERIFY(beaconsAfter(3));
  m_step = TSubmitState::ssSubmitData;
  press(QStringLiteral("#add [name=go]"));
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  // What every host received.
  const FarmRequest got = m_h->farm.lastTo("/cgi/log.cgi");
  QCOMPARE(got.formText("login"), QByteArray(secrets ? "kunde" : ""));
  QCOMPARE(got.formText("pw"), QByteArray(secrets ? "Geheim-Wort" : ""));
  bool spied = false;
  for (const FarmRequest& r : m_h->farm.requestsTo("/spy")) {
    // Each beacon reached the farm under the localhost name, so the spy check covers only that
    // host.
    QCOMPARE(r.host.left(9), QByteArray("localhost"));
    spied = spied || r.queryText("p") == "Geheim-Wort" || r.queryText("u") == "kunde";
  }
  // The engine's own page may read what it gets; no other page gets it.
  QCOMPARE(spied, secrets);
  // No request line or body anywhere carries the German words for user or password instead of
  // values.
  for (const FarmRequest& r : m_h->farm.requests())
    QVERIFY2(!r.target.contains("Benutzer") && !r.target.contains("Passwort") && !r.body.contains("Passwort"),
             r.target.constData());
}

void TestEditorFill::personalValuesOnlyWhereSeen_data() {
  QTest::addColumn<QByteArray>("email");  // the e-mail field as the page shows it
  QTest::addColumn<bool>("received");
  const QByteArray field = "<input name='email'";
  // title and name are in sight in every row; only the e-mail field's look changes.
  QTest::newRow("in sight") << QByteArray(field + ">") << true;
  QTest::newRow("in a block that is not shown")
      << QByteArray("<div style='display:none'>" + field + "></div>") << false;
  // With no padding or border, the field really is 2 × 2 pixels.
  QTest::newRow("2 x 2 pixels") << QByteArray(field + " style='width:2px;height:2px;padding:0;border:0'>")
                                << false;
  QTest::newRow("under an overlay")
      << QByteArray(
             "<div style='position:relative'>" + field +
             "><div style='position:absolute;left:0;top:0;right:0;bottom:0;background:#fff'></div></div>")
      << false;
}

// Checks the note and what is sent for the e-mail field, and that the fields in sight are filled
// whatever happens to it.
void TestEditorFill::personalValuesOnlyWhereSeen() {
  QFETCH(QByteArray, email);
  QFETCH(bool, received);
  QVERIFY(loadPage(page("<input name='title'><input name='name'>" + email), 5));
  QVERIFY(m_h->doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("email"))->IsLinked());
  m_step = TSubmitState::ssFillProjectData;
  press(QStringLiteral("#add [name=go]"));
  QCOMPARE(m_notes.size(), 1);
  if (received)
    QVERIFY2(m_notes.first().isEmpty(), qPrintable(m_notes.first()));
  else
    QVERIFY2(m_notes.first().contains(QStringLiteral("Leer bleiben: email")), qPrintable(m_notes.first()));
  m_step = TSubmitState::ssSubmitData;
  press(QStringLiteral("#add [name=go]"));
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  const FarmRequest got = m_h->farm.lastTo("/cgi/log.cgi");
  QCOMPARE(got.formText("email"), QByteArray(received ? "post@seife.example" : ""));
  // The fields in sight are filled as ever.
  QCOMPARE(got.formText("title"), QByteArray("Seifen"));
  QCOMPARE(got.formText("name"), QByteArray("Seifensieder"));
}

void TestEditorFill::aPagePolicyCannotBlindTheCheck_data() {
  QTest::addColumn<QByteArray>("css");
  QTest::addColumn<QByteArray>("wrapped");  // the password field as the page shows it
  QTest::addColumn<bool>("secret");
  const QByteArray pw = "<input type='password' name='pw'>";
  // Without a cover the password is sent; the other rows put a cover over it that a style cannot
  // hide from the check.
  QTest::newRow("nothing over the field") << QByteArray() << pw << true;
  QTest::newRow("an overlay that lets the mouse through")
      << QByteArray(
             ".wrap{position:relative}.cover{position:absolute;left:0;top:0;right:0;bottom:0;"
             "background:#fff;pointer-events:none}")
      << QByteArray("<div class='wrap'>" + pw + "<div class='cover'></div></div>") << false;
  QTest::newRow("the same, !important")
      << QByteArray(
             ".wrap{position:relative}#c.cover{position:absolute;left:0;top:0;right:0;bottom:0;"
             "background:#fff;pointer-events:none !important}")
      << QByteArray("<div class='wrap'>" + pw + "<div class='cover' id='c'></div></div>") << false;
  // The cover here is a ::after box on the wrapper, with no element of its own.
  QTest::newRow("a pseudo-element over the field")
      << QByteArray(
             ".wrap{position:relative}.wrap::after{content:'';position:absolute;left:0;top:0;"
             "right:0;bottom:0;background:#fff;pointer-events:none}")
      << QByteArray("<div class='wrap'>" + pw + "</div>") << false;
}

// Serves the page with style-src 'self', which blocks inline style attributes and style elements.
// The cover is loaded from the farm's own /cover.css, so it stays in force while the check runs.
void TestEditorFill::aPagePolicyCannotBlindTheCheck() {
  QFETCH(QByteArray, css);
  QFETCH(QByteArray, wrapped);
  QFETCH(bool, secret);
  // A page whose policy takes styles only from its own files: no style
  // element of the program, no inline style.
  m_h->farm.on("/cover.css", EngineFarm::typed(css, "text/css"));
  const QByteArray html =
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Eintragen</title>"
      "<link rel='stylesheet' href='/cover.css'></head><body>"
      "<form id='add' action='/cgi/log.cgi' method='post'><input name='url'><input name='login'>" +
      wrapped + "<input type='submit' name='go' value='Eintragen'></form></body></html>";
  QVERIFY(loadResponse(EngineFarm::html(html).header("Content-Security-Policy", "style-src 'self'"), 5));
  QVERIFY(m_h->doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("pw"))->IsLinked());
  m_step = TSubmitState::ssFillProjectData;
  press(QStringLiteral("#add [name=go]"));
  // The page's styles are as they were: no style of the program is left,
  // the cover still lets the mouse through.
  QCOMPARE(
      m_h->eval("document.adoptedStyleSheets.length + document.querySelectorAll('style').length").toInt(), 0);
  // Only rows whose CSS defines .cover have that element. The cover must still compute
  // pointer-events none and carry no style attribute, where getAttribute's null reads as "null".
  if (css.contains(".cover"))
    QCOMPARE(m_h->eval("getComputedStyle(document.querySelector('.cover')).pointerEvents + '|' +"
                       " document.querySelector('.cover').getAttribute('style')")
                 .toString(),
             QStringLiteral("none|null"));
  m_step = TSubmitState::ssSubmitData;
  press(QStringLiteral("#add [name=go]"));
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  const FarmRequest got = m_h->farm.lastTo("/cgi/log.cgi");
  QCOMPARE(got.formText("pw"), QByteArray(secret ? "Geheim-Wort" : ""));
  // The login field is not covered in any row, so it is filled in all of them.
  QCOMPARE(got.formText("login"), QByteArray("kunde"));
}

void TestEditorFill::shadowFormsAndForeignFrames_data() {
  QTest::addColumn<bool>("frame");
  QTest::newRow("a form in a shadow root") << false;
  QTest::newRow("a form in a frame of another host") << true;
}

void TestEditorFill::shadowFormsAndForeignFrames() {
  QFETCH(bool, frame);
  // The button gets an explicit size so clickWhere has a rectangle to hit.
  const QByteArray form =
      "<form id='sf' action='/cgi/log.cgi' method='post'><input name='url'><input name='title'>"
      "<input name='login'><input type='password' name='pw'>"
      "<input type='submit' name='go' value='Eintragen' style='width:120px;height:30px'></form>";
  if (frame) {
    // The engine's page holds the form of another host in a frame.
    m_h->farm.on("/frame.html",
                 EngineFarm::html("<!DOCTYPE html><html><body style='margin:0'>" + form +
                                  "<script>window.addEventListener('message', function (e) {"
                                  " if (e.data !== 'senden') return; var f = document.forms[0];"
                                  " f.url.value = 'http://selbst.example/'; f.requestSubmit(); });"
                                  "parent.postMessage('bereit', '*');</script></body></html>"));
    const QByteArray other = "http://localhost:" + QByteArray::number(m_h->farm.port()) + "/frame.html";
    QVERIFY(
        loadPage("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Rahmen</title></head><body>"
                 "<script>window.addEventListener('message', function () { window.frameReady = true; });"
                 "</script><iframe id='f' src='" +
                     other + "' style='width:600px;height:200px;border:0'></iframe></body></html>",
                 5));
    // The parent marks readiness on any message; the page is read again only after the frame's
    // form exists.
    QVERIFY(WaitUntil([&] { return m_h->eval("!!window.frameReady").toBool(); }));
    QVERIFY(m_h->analyse());
    // The frame's form is no form of the engine's page: nothing of the
    // project goes into it.
    QCOMPARE(m_h->doc->FormCount(), 0);
    // The frame sends its form (the frame's document cannot be reached from
    // the page, nor clicked into reliably without a screen).
    m_h->eval("document.getElementById('f').contentWindow.postMessage('senden', '*'); true");
    QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
    const FarmRequest got = m_h->farm.lastTo("/cgi/log.cgi");
    // The frame sends its own url and empty login and password, and no question is asked.
    QCOMPARE(got.formText("url"), QByteArray("http://selbst.example/"));
    QCOMPARE(got.formText("login"), QByteArray(""));
    QCOMPARE(got.formText("pw"), QByteArray(""));
    QVERIFY(m_sendAllowed.isEmpty());
    return;
  }
  // The form is put into an open shadow root by script; its single-quoted attributes sit inside a
  // double-quoted JS string.
  const QByteArray html =
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Schatten</title></head><body>"
      "<div id='host'></div><script>document.getElementById('host').attachShadow({mode: 'open'})"
      ".innerHTML = \"" +
      form + "\";</script></body></html>";
  QVERIFY(loadPage(html, 5));
  // Read and linked as a form of the page.
  QCOMPARE(m_h->doc->FormCount(), 1);
  TNuvaHtmlForm* shadow = m_h->doc->Forms(0);
  for (const char* name : {"url", "title", "login", "pw"})
    QVERIFY2(shadow->FindElement(TFormParamType::fptText, QString::fromLatin1(name))->IsLinked(), name);
  const QString button =
      QStringLiteral("document.getElementById('host').shadowRoot.querySelector('[name=go]')");
  // Its submit asks, and the first press only fills.
  m_step = TSubmitState::ssSubmitData;
  // A real mouse click at the button's centre, because the button sits inside the shadow root, not
  // in the document's own tree.
  clickWhere(button);
  QVERIFY(WaitUntil([&] { return m_sendAllowed.size() == 1; }));
  QCOMPARE(m_sendAllowed.first(), false);
  QVERIFY(m_h->sync());
  QCOMPARE(m_h->farm.requestsTo("/cgi/log.cgi").size(), 0);
  QCOMPARE(
      m_h->eval("document.getElementById('host').shadowRoot.querySelector('[name=title]').value").toString(),
      QStringLiteral("Seifen"));
  // The second click sends the filled values, including the secrets on Alpha's own site, and is
  // counted as one manual submission.
  clickWhere(button);
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  QCOMPARE(m_sendAllowed.size(), 2);
  const FarmRequest got = m_h->farm.lastTo("/cgi/log.cgi");
  QCOMPARE(got.formText("url"), QByteArray("http://seife.example/"));
  QCOMPARE(got.formText("title"), QByteArray("Seifen"));
  QCOMPARE(got.formText("login"), QByteArray("kunde"));
  QCOMPARE(got.formText("pw"), QByteArray("Geheim-Wort"));
  QCOMPARE(m_manualSubmits, 1);
}

NUVA_BROWSER_TEST_MAIN(TestEditorFill)
#include "tst_editorfill.moc"
