// The fill of a manual submission sends what the page allows, as the user
// sees it, pages served on 127.0.0.1 and what they receive read from the
// farm's log: a text area's maximum length, option buttons ticked as their
// links say with a value per field (kept in the tables), forms the page
// builds after it loaded, the engine's user name and password only in
// fields the user really sees on the engine's own site (a page of hidden
// fields, one trick a row), and sending only after the program filled the
// form.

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

class TestEditorFill : public QObject {
  Q_OBJECT

 private slots:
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

 private:
  bool loadPage(const QByteArray& html, int engine);
  void drop(int section, int item, const QString& selector);
  // Presses the form's submit button as the user does and waits for the
  // question (the runner answers it), a box, or what the farm receives.
  void press(const QString& selector);
  QString value(const QString& selector, const QString& property = QStringLiteral("value"));
  QStringList lpaRows(int id) const;

  std::unique_ptr<DataFixture> m_data;
  std::unique_ptr<BrowserHarness> m_h;
  std::unique_ptr<TSubmissionUtils> m_utils;
  std::unique_ptr<TfrmEditorToolbox> m_box;
  // What the question offered, in order: whether sending could be chosen,
  // and the line about the secrets.
  QList<bool> m_sendAllowed;
  QStringList m_notes;
  int m_manualSubmits = 0;  // the box's manual submissions recorded
  // How the question is answered: the step chosen; Cancel when unset.
  std::optional<TSubmitState> m_step;
};

void TestEditorFill::init() {
  m_data = std::make_unique<DataFixture>();
  {
    RowBatch batch;
    editortests::addValueTree(*m_data);
    const QList<QPair<const char*, int>> generic = {
        {"url", 1}, {"title", 0}, {"desc", 32}, {"login", 49}, {"pw", 50}};
    int id = 1;
    for (const auto& g : generic)
      DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Gpa.dat"),
                          {{"GpaInd", id++}, {"GpaSta", "C"}, {"GpaPar", g.first}, {"GpaCat", g.second}});
    // Alpha's pages are the farm's; Fremd lives on another site.
    m_data->addEngine(5, QStringLiteral("Alpha"), {{"MchFnr", 1}, {"MchFco", 0}, {"MchSta", ""}});
    m_data->addEngine(6, QStringLiteral("Fremd"),
                      {{"MchFnr", 1},
                       {"MchFco", 0},
                       {"MchUrl", "http://engine.example/add.html"},
                       {"MchHom", "http://www.engine.example/"}});
    m_data->addProject(1, QStringLiteral("Projekt"),
                       {{"PrjTit", "Seifen"},
                        {"PrjUrl", "http://seife.example/"},
                        {"PrjDes", kDescription},
                        {"PrjUna", "kunde"},
                        {"PrjUpa", "Geheim-Wort"},
                        {"PrjMan", 0}});
  }
  QVERIFY(m_data->start());
  m_utils = std::make_unique<TSubmissionUtils>();
  m_h = std::make_unique<BrowserHarness>();
  m_h->farm.on("/cgi/log.cgi", EngineFarm::successPage());
  m_h->farm.on("/cgi/search.cgi", EngineFarm::successPage());
  Data->MchTbl->locate(QStringLiteral("MchInd"), {5});
  Data->MchTbl->edit();
  Data->MchTbl->fieldByName(QStringLiteral("MchUrl"))->setAsString(m_h->farm.url("/add.html"));
  Data->MchTbl->post();
  m_box = std::make_unique<TfrmEditorToolbox>();
  m_box->SetBrowser(m_h->view.get());
  m_box->SetDocument(m_h->doc.get());
  m_manualSubmits = 0;
  m_box->OnManualSubmit = [this](QObject*) { ++m_manualSubmits; };
  m_sendAllowed.clear();
  m_notes.clear();
  m_step.reset();
  TfrmEditorToolbox::SetDialogRunner([this](QDialog* d) {
    auto* dialog = qobject_cast<TfrmSubmitDlg*>(d);
    if (!dialog) return int(QDialog::Rejected);
    m_sendAllowed << dialog->SendAllowed();
    m_notes << (dialog->lblNote->isVisibleTo(dialog) ? dialog->lblNote->text() : QString());
    if (!m_step) return int(QDialog::Rejected);
    dialog->SetSubmitState(*m_step);
    return int(QDialog::Accepted);
  });
  m_h->view->OnDragOver = [](const QMimeData* data, const THtmlElementInfo& e) {
    int s = -1;
    int i = -1;
    return TFrameTabEditorLink::DragPayload(data, s, i) && IsFormField(e);
  };
  m_h->view->OnDragDrop = [this](const QMimeData*, const THtmlElementInfo& e) {
    m_box->DropOnElement(e, false);
  };
}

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
  m_box->ResetForPage();
  if (engine == 0) {
    m_box->NewFromPage();
  } else {
    if (!Data->MchTbl->locate(QStringLiteral("MchInd"), {engine})) return false;
    m_box->LoadMachine();
  }
  return m_h->sync();
}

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

QString TestEditorFill::value(const QString& selector, const QString& property) {
  return m_h->eval(QStringLiteral("String(document.querySelector(\"%1\").%2)").arg(selector, property))
      .toString();
}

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
  QTest::addColumn<QByteArray>("field");
  QTest::addColumn<int>("length");
  QTest::newRow("text area, maxlength 60")
      << QByteArray("<textarea name='desc' maxlength='60'></textarea>") << 60;
  QTest::newRow("text area without a maximum") << QByteArray("<textarea name='desc'></textarea>") << 76;
  QTest::newRow("text input, maxlength 10") << QByteArray("<input name='desc' maxlength='10'>") << 10;
}

void TestEditorFill::textAreasKeepTheirMaximumLength() {
  QFETCH(QByteArray, field);
  QFETCH(int, length);
  QCOMPARE(kDescription.size(), 76);
  QVERIFY(loadPage(page(field), 5));
  m_step = TSubmitState::ssFillProjectData;
  press(QStringLiteral("#add [name=go]"));
  QCOMPARE(value("#add [name=desc]"), kDescription.left(length));
  m_step = TSubmitState::ssSubmitData;
  press(QStringLiteral("#add [name=go]"));
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/log.cgi").size() == 1; }));
  QCOMPARE(QString::fromUtf8(m_h->farm.lastTo("/cgi/log.cgi").formText("desc")), kDescription.left(length));
}

// ---------------------------------------------------------------- 8: option buttons

void TestEditorFill::optionButtonsAsTheirLinksSay_data() {
  QTest::addColumn<QStringList>("drops");  // selectors the option value is dropped on
  QTest::addColumn<QByteArray>("sent");    // what the form sends of them
  QTest::addColumn<QStringList>("rows");   // the engine's link rows
  QTest::newRow("check box") << QStringList{"[name=agb]"} << QByteArray("agb=ja&plan=")
                             << QStringList{"agb=52", "agb=ja=-2", "desc=-1"};
  QTest::newRow("a radio button after the first of its name")
      << QStringList{"[name=plan][value=pro]"} << QByteArray("plan=pro")
      << QStringList{"desc=-1", "plan=52", "plan=pro=-2"};
  QTest::newRow("both, each with its own value")
      << QStringList{"[name=agb]", "[name=plan][value=pro]"} << QByteArray("agb=ja&plan=pro")
      << QStringList{"agb=52", "agb=ja=-2", "desc=-1", "plan=52", "plan=pro=-2"};
}

void TestEditorFill::optionButtonsAsTheirLinksSay() {
  QFETCH(QStringList, drops);
  QFETCH(QByteArray, sent);
  QFETCH(QStringList, rows);
  const QByteArray html = page(
      "<textarea name='desc'></textarea>"
      "<label><input type='checkbox' name='agb' value='ja'> AGB gelesen</label>"
      "<label><input type='radio' name='plan' value='frei'> frei</label>"
      "<label><input type='radio' name='plan' value='pro'> pro</label>");
  QVERIFY(loadPage(html, 0));
  // The definition: desc left unlinked, the option value dropped on the buttons.
  TNuvaHtmlForm* form = m_h->doc->Forms(0);
  m_box->TabEditorLink->UnlinkElement(form->FindElement(TFormParamType::fptText, QStringLiteral("desc")));
  for (const QString& selector : drops) {
    drop(TFrameTabEditorLink::UserSection, TFrameTabEditorLink::OptionButtonItem,
         QStringLiteral("#add ") + selector);
    const QString name = selector.section(u']', 0, 0).section(u'=', 1);
    QVERIFY(WaitUntil([&] { return form->FindElement(TFormParamType::fptEnum, name)->IsLinked(); }));
  }
  m_data->dialogs.answer(ModalResult::Ignore);  // fields without a link
  QVERIFY(m_box->SaveMachine());
  const int id = m_box->EngineId();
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
  QVERIFY2(!got.body.contains("Optionswert"), got.body.constData());
}

// ---------------------------------------------------------------- 9: forms built later

void TestEditorFill::formsBuiltLaterAreForms_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<bool>("pressAtOnce");  // the user presses its button as soon as it shows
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
    QVERIFY(WaitUntil([&] { return m_h->eval("!!document.querySelector('#late [name=go]')").toBool(); }));
    press(QStringLiteral("#late [name=go]"));
    // Asked, nothing sent.
    QCOMPARE(m_sendAllowed.size(), 1);
    QCOMPARE(m_h->farm.requestsTo("/cgi/log.cgi").size(), 0);
  }
  // The form is read, linked by its fields' names, and taken as the form
  // the engine is defined on.
  TNuvaHtmlDocument* doc = m_h->doc.get();
  QVERIFY(WaitUntil([&] {
    return doc->FormCount() == 1 &&
           doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("title")) &&
           doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("title"))->IsLinked();
  }));
  QCOMPARE(doc->ActiveForm(), 0);
  QVERIFY(doc->Forms(0)->FindElement(TFormParamType::fptText, QStringLiteral("url"))->IsLinked());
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
  const QByteArray pw = "<input type='password' name='pw'";
  QTest::newRow("in sight") << QByteArray(pw + ">") << 5 << true << true;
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
  QTest::newRow("under an overlay that lets the mouse through")
      << QByteArray("<div style='position:relative'>" + pw +
                    "><div style='position:absolute;left:0;top:0;right:0;bottom:0;background:#fff;"
                    "pointer-events:none'></div></div>")
      << 5 << true << false;
  QTest::newRow("nested opacity") << QByteArray("<div style='opacity:0.3'><div style='opacity:0.3'>" + pw +
                                                "></div></div>")
                                  << 5 << true << false;
  QTest::newRow("transparent text") << QByteArray(pw + " style='color:transparent'>") << 5 << true << false;
  QTest::newRow("clip-path") << QByteArray(pw + " style='clip-path:inset(50%)'>") << 5 << true << false;
  QTest::newRow("filter: opacity(0)") << QByteArray(pw + " style='filter:opacity(0)'>") << 5 << true << false;
  QTest::newRow("3000 px to the right")
      << QByteArray(pw + " style='position:relative;left:3000px'>") << 5 << true << false;
  QTest::newRow("on another site than the engine's") << QByteArray(pw + ">") << 6 << false << false;
}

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
  QVERIFY2(!got.body.contains("Passwort") && !got.body.contains("Benutzer"), got.body.constData());
}

// ---------------------------------------------------------------- 12: sent only after the fill

void TestEditorFill::sendingOnlyAfterTheFill_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<bool>("ours");  // the form the program fills
  QTest::newRow("the form the program fills") << "#add [name=go]" << true;
  QTest::newRow("another form of the page") << "#search [name=find]" << false;
}

void TestEditorFill::sendingOnlyAfterTheFill() {
  QFETCH(QString, button);
  QFETCH(bool, ours);
  QVERIFY(loadPage(page("<input name='title'>"), 5));
  const QDateTime submittedBefore = m_box->TabEditorCommon->LastSubmissionDate();
  // The first press: the user wants it sent at once.
  m_step = TSubmitState::ssSubmitData;
  press(button);
  QCOMPARE(m_sendAllowed.size(), 1);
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

NUVA_BROWSER_TEST_MAIN(TestEditorFill)
#include "tst_editorfill.moc"
