// The engine tool window: a new engine named from the page, saving a new
// and a loaded engine (fields, status letters, origin, the unlinked-fields
// warning both ways, a failing save that leaves nothing behind), loading
// the filter letters, deleting, the question when a drop goes to another
// form, the user-value dialog, and the manual submission: filling the
// active form (separators, cut, equivalents and fallbacks) and sending it,
// the refusal while modified, a cancelled dialog and a reset.

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "DataFixture.h"
#include "EditorToolbox.h"
#include "FrameEditorCategory.h"
#include "FrameEditorCommon.h"
#include "FrameEditorLink.h"
#include "FrameEditorOther.h"
#include "HtmlForm.h"
#include "PageBridge.h"
#include "SectionListBox.h"
#include "SubmitDialog.h"
#include "SubmitUtils.h"
#include "TdbTable.h"
#include "ValueDialog.h"
#include "support/BrowserHarness.h"
#include "support/EditorInput.h"

namespace {

struct Value {
  int id;
  int section;
  const char* caption;
  int kind;
};
const QList<Value> kValues = {
    {8001, 0, "Titel", 0},           {8002, 0, "URL", 1},
    {8003, 0, "Beschreibung", 32},   {8101, 1, "Name", 4},
    {8102, 1, "eMail", 7},           {8201, 2, "Land", 34},
    {8301, 3, "Hauptkategorie", 39}, {8302, 3, "Kategorie", 40},
    {8303, 3, "Sprache", 35},        {8501, 5, "Schlüsselworte", 14},
    {8601, 6, "Datum", 41},          {8701, 7, "Benutzer", 49},
    {8702, 7, "Passwort", 50},       {8703, 7, "Optionswert", 52},
    {8704, 7, "Benutzerwert", 51},
};
const QStringList kSections = {"Homepage", "Person",     "Adresse", "Kategorien",
                               "Kontakt",  "Stichworte", "Datum",   "Sonstiges"};

// A page whose form asks for the engine's user name and password, with
// password fields the user cannot see: hidden by style, too small to read,
// outside the page, and of the hidden kind.
const QByteArray kSecretPage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Anmeldung</title></head><body>"
    "<form id='sec' action='/cgi/sec.cgi' method='post'>"
    "<input name='login'><input type='password' name='pw'>"
    "<input name='pwcss' style='display:none'>"
    "<input name='pwtiny' style='width:1px;height:1px;border:0;padding:0'>"
    "<input name='pwaway' style='position:absolute;left:-9999px'>"
    "<input name='pwclear' style='opacity:0'>"
    "<input type='hidden' name='pwhidden'>"
    "<input type='submit' name='go' value='Senden'></form></body></html>";

QString pageValue(BrowserHarness& h, const QString& selector,
                  const QString& property = QStringLiteral("value")) {
  return h.eval(QStringLiteral("String(document.querySelector(\"%1\").%2)").arg(selector, property))
      .toString();
}

QVariantMap engineRow(const QString& folder, int id) {
  for (const QVariantMap& r : DataFixture::rows(folder, QStringLiteral("Mch.dat")))
    if (r.value("MchInd").toInt() == id) return r;
  return {};
}

}  // namespace

class TestEditorToolbox : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void newEngineIsNamedFromThePage_data();
  void newEngineIsNamedFromThePage();
  void savingANewEngine();
  void savingALoadedEngine_data();
  void savingALoadedEngine();
  void unlinkedFieldsWarning();
  void aFailingSaveLeavesNothingAndStaysModified();
  void loadingGivesTheFilterLetters();
  void deletingAnEngine();
  void aDropOnAnotherFormAsksFirst();
  void userValueDialogOnADrop();
  void fillingAndSendingAForm();
  void fillingFollowsTheRules();
  void submitRefusedWhileModifiedOrCancelled();
  void aResetReloadsTheEngine();
  void scriptSubmitsAskNothing();
  void secretsOnlyIntoVisibleFields();
  void fillingPutsSecretsOnlyWhereSeen();
  void submitDialogDefaultSendsNothing();
  void pageCallbacksWaitForTheQuestion_data();
  void pageCallbacksWaitForTheQuestion();

 private:
  bool loadPage();
  void drop(int section, int item, const QString& selector);
  QPoint centerOf(const QString& selector);
  void clickInPage(const QString& selector);
  void chooseEngine(int id);

  std::unique_ptr<DataFixture> m_data;
  std::unique_ptr<BrowserHarness> m_h;
  std::unique_ptr<TSubmissionUtils> m_utils;
  std::unique_ptr<TfrmEditorToolbox> m_box;
  QList<QDialog*> m_dialogs;
  std::function<int(QDialog*)> m_answer;
  int m_dataChanges = 0;
  int m_manualSubmits = 0;
};

void TestEditorToolbox::init() {
  m_data = std::make_unique<DataFixture>();
  {
    RowBatch batch;
    for (int s = 0; s < kSections.size(); ++s)
      m_data->addCategory(8000 + 100 * s, QStringLiteral("V"), 0, -1, kSections.at(s), {{"CatVal", -1}});
    for (const Value& v : kValues)
      m_data->addCategory(v.id, QStringLiteral("V"), 1, 8000 + 100 * v.section, QString::fromUtf8(v.caption),
                          {{"CatVal", v.kind}});
    // Categories: "Computer" with "Software" below; a country and a language.
    m_data->addCategory(10, QStringLiteral("K"), 0, -1, QStringLiteral("Computer"));
    m_data->addCategory(11, QStringLiteral("K"), 1, 10, QStringLiteral("Software"));
    m_data->addCategory(20, QStringLiteral("C"), 0, -1, QStringLiteral("Deutschland"));
    m_data->addCategory(30, QStringLiteral("L"), 0, -1, QStringLiteral("Deutsch"));
    const QList<QPair<const char*, int>> generic = {
        {"url", 1},     {"title", 0},    {"keywords", 14}, {"cat", 39},   {"country", 34},
        {"lang", 35},   {"login", 49},   {"pw", 50},       {"pwcss", 50}, {"pwtiny", 50},
        {"pwaway", 50}, {"pwclear", 50}, {"pwhidden", 50}};
    int id = 1;
    for (const auto& g : generic)
      DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Gpa.dat"),
                          {{"GpaInd", id++}, {"GpaSta", "C"}, {"GpaPar", g.first}, {"GpaCat", g.second}});
    // The generic names of the country: the first the list offers wins.
    DataFixture::addRow(
        m_data->dbFolder(), QStringLiteral("Geq.dat"),
        {{"GeqInd", 1}, {"GeqSta", ""}, {"GeqCat", 20}, {"GeqTyp", "C"}, {"GeqNam", "Allemagne"}});
    DataFixture::addRow(
        m_data->dbFolder(), QStringLiteral("Geq.dat"),
        {{"GeqInd", 2}, {"GeqSta", ""}, {"GeqCat", 20}, {"GeqTyp", "C"}, {"GeqNam", "germany"}});
    m_data->addEngine(5, QStringLiteral("Alpha"),
                      {{"MchFnr", 2}, {"MchFco", 0}, {"MchSta", "L"}, {"MchKey", "Y"}, {"MchOri", "D"}});
    m_data->addEngine(6, QStringLiteral("Beta"),
                      {{"MchFnr", 2}, {"MchFco", 0}, {"MchSta", ""}, {"MchKey", "N"}});
    m_data->addEngine(7, QStringLiteral("Gamma"),
                      {{"MchFnr", 5}, {"MchFco", 0}, {"MchUrl", "http://codes.example/?u=!PUSER!"}});
    // Alpha names the main category "Rechner".
    DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Leq.dat"),
                        {{"LeqInd", 1},
                         {"LeqSta", "C"},
                         {"LeqMch", 5},
                         {"LeqCat", 10},
                         {"LeqTyp", "K"},
                         {"LeqNam", "Rechner"}});
    DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Lpa.dat"),
                        {{"LpaInd", 1}, {"LpaSta", "C"}, {"LpaMch", 5}, {"LpaPar", "extra"}, {"LpaCat", 41}});
    m_data->addProject(1, QStringLiteral("Projekt"),
                       {{"PrjTit", "Ein sehr langer Titel"},
                        {"PrjUrl", "http://site.example/"},
                        {"PrjK01", "alpha"},
                        {"PrjUna", "kunde"},
                        {"PrjUpa", "Geheim-Wort"},
                        {"PrjK02", "beta"},
                        {"PrjCat", 11},
                        {"PrjCtr", 20},
                        {"PrjLng", 30},
                        {"PrjMan", 0}});
  }
  QVERIFY(m_data->start());
  m_utils = std::make_unique<TSubmissionUtils>();
  m_h = std::make_unique<BrowserHarness>();
  m_box = std::make_unique<TfrmEditorToolbox>();
  m_box->SetBrowser(m_h->view.get());
  m_box->SetDocument(m_h->doc.get());
  m_box->show();
  m_dataChanges = m_manualSubmits = 0;
  m_box->OnDataChanged = [this](QObject*) { ++m_dataChanges; };
  m_box->OnManualSubmit = [this](QObject*) { ++m_manualSubmits; };
  m_dialogs.clear();
  m_answer = [](QDialog*) { return int(QDialog::Rejected); };
  TfrmEditorToolbox::SetDialogRunner([this](QDialog* d) {
    m_dialogs << d;
    return m_answer(d);
  });
  m_h->view->OnDragOver = [](const QMimeData* data, const THtmlElementInfo& e) {
    int s = -1;
    int i = -1;
    return TFrameTabEditorLink::DragPayload(data, s, i) && IsFormField(e);
  };
  m_h->view->OnDragDrop = [this](const QMimeData*, const THtmlElementInfo& e) {
    m_box->DropOnElement(e, false);
  };
  m_h->farm.on("/cgi/addurl.cgi", EngineFarm::successPage());
  m_h->farm.on("/cgi/other.cgi", EngineFarm::successPage());
}

void TestEditorToolbox::cleanup() {
  TfrmEditorToolbox::SetDialogRunner({});
  m_box.reset();
  m_h.reset();
  m_utils.reset();
  m_data.reset();
}

bool TestEditorToolbox::loadPage() {
  if (!m_h->load("/add/toolbox.html", BrowserHarness::fixture(QStringLiteral("toolbox.html")))) return false;
  if (!m_h->analyse()) return false;
  m_box->ResetForPage();
  return true;
}

void TestEditorToolbox::chooseEngine(int id) {
  QVERIFY(Data->MchTbl->locate(QStringLiteral("MchInd"), {id}));
}

QPoint TestEditorToolbox::centerOf(const QString& selector) {
  return elementCenter(m_h->view.get(), selector);
}

void TestEditorToolbox::drop(int section, int item, const QString& selector) {
  m_box->TabEditorLink->ListBoxSection->SelectValue(section, item);
  std::unique_ptr<QMimeData> data(m_box->TabEditorLink->ListBoxSection->DragData(section, item));
  const QPoint at = centerOf(selector);
  const int dialogs = static_cast<int>(m_dialogs.size());
  const int shown = static_cast<int>(m_data->dialogs.shown().size());
  const int changes = m_dataChanges;
  dragAndDrop(m_h->view.get(), data.get(), at);
  // The drop is decided once the page has told what lies under the point.
  WaitUntil(
      [&] {
        return m_dataChanges > changes || m_dialogs.size() > dialogs ||
               m_data->dialogs.shown().size() > shown;
      },
      5000);
  QVERIFY(m_h->sync());
}

void TestEditorToolbox::clickInPage(const QString& selector) {
  const QPoint point = centerOf(selector);
  QWidget* target = m_h->view->focusProxy() ? m_h->view->focusProxy() : m_h->view.get();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
}

void TestEditorToolbox::newEngineIsNamedFromThePage_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("name");
  QTest::newRow("cut before the first point") << "  Add URL. Example"
                                              << "Add URL";
  QTest::newRow("no point") << "Eintragen "
                            << "Eintragen";
  QTest::newRow("blank") << "   "
                         << "Unbenannt";
  QTest::newRow("only a point") << ".net"
                                << "Unbenannt";
}

void TestEditorToolbox::newEngineIsNamedFromThePage() {
  QFETCH(QString, title);
  QFETCH(QString, name);
  QByteArray html = BrowserHarness::fixture(QStringLiteral("toolbox.html"));
  html.replace("<title>Add URL. Example</title>", "<title>" + title.toUtf8() + "</title>");
  QVERIFY(m_h->load("/add/page.html", html));
  QVERIFY(m_h->analyse());
  m_box->ResetForPage();
  m_box->OriginName = QStringLiteral("Alt");
  m_box->NewFromPage();
  QCOMPARE(m_box->TabEditorCommon->MachineName(), name);
  QCOMPARE(m_box->TabEditorLink->MachineName(), name);
  QCOMPARE(m_box->TabEditorCategory->MachineName, name);
  QCOMPARE(m_box->TabEditorCommon->SubmissionUrl(), m_h->farm.url("/add/page.html"));
  QVERIFY(m_box->OriginName.isEmpty());
  QVERIFY(!m_box->Modified());
  QVERIFY(!m_box->IsUpdating());
  // The best form is linked by the generic names.
  QCOMPARE(m_h->doc->ActiveForm(), 1);
  QVERIFY(m_h->doc->Forms(1)->FindElement(TFormParamType::fptText, QStringLiteral("url"))->IsLinked());
  QCOMPARE(m_dataChanges, 0);
}

void TestEditorToolbox::savingANewEngine() {
  QVERIFY(loadPage());
  m_box->NewFromPage();
  typeInto(m_box->TabEditorCommon->EditMachineName, QStringLiteral("My?Engine "));
  m_box->TabEditorCommon->CheckBoxGerman->click();
  QVERIFY(m_box->Modified());
  QVERIFY(m_dataChanges > 0);
  // "extra" is not linked: the warning, answered with Ignore.
  m_data->dialogs.answer(ModalResult::Ignore);
  QVERIFY(m_box->SaveMachine());
  QVERIFY(m_data->dialogs.messages().last().contains(QStringLiteral("extra")));
  QVERIFY(!m_box->Modified());
  QCOMPARE(m_box->OriginName, QStringLiteral("MyEngine"));
  // Read back from the file by a cursor of its own.
  const QVariantMap row = engineRow(m_data->dbFolder(), 8);
  QCOMPARE(row.value("MchNam").toString(), QStringLiteral("MyEngine"));
  QCOMPARE(row.value("MchOri").toString(), QStringLiteral("U"));
  QCOMPARE(row.value("MchSta").toString(), QStringLiteral("L"));
  QCOMPARE(row.value("MchFnr").toInt(), 2);  // the active form + 1
  QCOMPARE(row.value("MchSel").toString(), QStringLiteral("N"));
  QCOMPARE(row.value("MchLst").toInt(), 0);
  QCOMPARE(row.value("MchCtr").toInt(), 4000);
  QCOMPARE(row.value("MchTop").toString(), QStringLiteral("N"));
  QCOMPARE(row.value("MchUrl").toString(), m_h->farm.url("/add/toolbox.html"));
  // The cursor stands on the stored engine.
  QCOMPARE(Data->MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger(), 8);
  // Links the generic table does not give are stored: none here.
  int links = 0;
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Lpa.dat")))
    links += r.value("LpaMch").toInt() == 8;
  QCOMPARE(links, 0);
  // A second save of the same definition edits that record.
  typeInto(m_box->TabEditorCommon->EditMachineName, QStringLiteral("MyEngine"));
  m_data->dialogs.answer(ModalResult::Ignore);
  QVERIFY(m_box->SaveMachine());
  QCOMPARE(DataFixture::count(m_data->dbFolder(), QStringLiteral("Mch.dat")), 4);
}

void TestEditorToolbox::savingALoadedEngine_data() {
  QTest::addColumn<int>("engine");
  QTest::addColumn<QString>("status");
  QTest::addColumn<int>("formNumber");
  QTest::newRow("locked stays locked") << 5 << "L" << 2;
  QTest::newRow("unchanged becomes changed") << 6 << "C" << 2;
  // A code-service engine keeps its number of codes.
  QTest::newRow("code service") << 7 << "C" << 5;
}

void TestEditorToolbox::savingALoadedEngine() {
  QFETCH(int, engine);
  QFETCH(QString, status);
  QFETCH(int, formNumber);
  QVERIFY(loadPage());
  chooseEngine(engine);
  m_box->LoadMachine();
  QVERIFY(!m_box->Modified());
  const QString name = Data->MchTbl->fieldByName(QStringLiteral("MchNam"))->asString();
  QCOMPARE(m_box->OriginName, name);
  typeInto(m_box->TabEditorOther->EditRemark, QStringLiteral("geprüft"));
  QVERIFY(m_box->Modified());
  m_data->dialogs.answer(ModalResult::Ignore);
  Data->MchTbl->first();  // the cursor elsewhere: the save finds the engine by its name
  QVERIFY(m_box->SaveMachine());
  const QVariantMap row = engineRow(m_data->dbFolder(), engine);
  QCOMPARE(row.value("MchSta").toString(), status);
  QCOMPARE(row.value("MchRem").toString(), QStringLiteral("geprüft"));
  QCOMPARE(row.value("MchFnr").toInt(), formNumber);
  QCOMPARE(row.value("MchNam").toString(), name);
  QCOMPARE(DataFixture::count(m_data->dbFolder(), QStringLiteral("Mch.dat")), 3);
  QCOMPARE(Data->MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger(), engine);
}

void TestEditorToolbox::unlinkedFieldsWarning() {
  QVERIFY(loadPage());
  m_box->NewFromPage();
  typeInto(m_box->TabEditorCommon->EditMachineName, QStringLiteral("Neu"));
  m_data->dialogs.answer(ModalResult::Cancel);
  QVERIFY(!m_box->SaveMachine());
  QCOMPARE(DataFixture::count(m_data->dbFolder(), QStringLiteral("Mch.dat")), 3);
  QVERIFY(m_box->Modified());
  const QString text = m_data->dialogs.shown().last().message.text;
  QVERIFY2(text.endsWith(QStringLiteral("Fehlende Feldverknüpfungen:\r\nextra")), qPrintable(text));
  // With every field linked there is no question.
  drop(6, 0, QStringLiteral("#add [name=extra]"));
  const int shown = static_cast<int>(m_data->dialogs.shown().size());
  QVERIFY(m_box->SaveMachine());
  QCOMPARE(m_data->dialogs.shown().size(), shown);
  // The drop's link is stored (the generic table has none for "extra").
  bool stored = false;
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Lpa.dat")))
    stored |= r.value("LpaMch").toInt() == 8 && r.value("LpaPar").toString() == u"extra" &&
              r.value("LpaCat").toInt() == 41;
  QVERIFY(stored);
}

void TestEditorToolbox::aFailingSaveLeavesNothingAndStaysModified() {
  QVERIFY(loadPage());
  chooseEngine(6);
  m_box->LoadMachine();
  drop(6, 0, QStringLiteral("#add [name=extra]"));
  typeInto(m_box->TabEditorCommon->EditMachineName, QStringLiteral("Beta neu"));
  QVERIFY(m_box->Modified());
  const QList<QVariantMap> engines = DataFixture::rows(m_data->dbFolder(), QStringLiteral("Mch.dat"));
  const QList<QVariantMap> links = DataFixture::rows(m_data->dbFolder(), QStringLiteral("Lpa.dat"));
  Data->LpaTbl->beforePost = [](TdbTable&) { throw std::runtime_error("Datenträger voll"); };
  QVERIFY(!m_box->SaveMachine());
  Data->LpaTbl->beforePost = nullptr;
  QVERIFY(m_data->dialogs.messages().last().contains(QStringLiteral("Datenträger voll")));
  QVERIFY(m_box->Modified());
  QCOMPARE(m_box->OriginName, QStringLiteral("Beta"));
  QCOMPARE(DataFixture::rows(m_data->dbFolder(), QStringLiteral("Mch.dat")), engines);
  QCOMPARE(DataFixture::rows(m_data->dbFolder(), QStringLiteral("Lpa.dat")), links);
  QCOMPARE(Data->MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger(), 6);
  QCOMPARE(Data->MchTbl->fieldByName(QStringLiteral("MchNam"))->asString(), QStringLiteral("Beta"));
  // The next save goes through and renames the engine.
  QVERIFY(m_box->SaveMachine());
  QCOMPARE(engineRow(m_data->dbFolder(), 6).value("MchNam").toString(), QStringLiteral("Beta neu"));
}

void TestEditorToolbox::loadingGivesTheFilterLetters() {
  struct Case {
    const char* top;
    int ctr;
    const char* usr;
    const char* ffa;
    const char* letters;
  };
  for (const Case& c : {Case{"N", 0, "Y", "Y", "UF"}, Case{"Y", 4000, "N", "Y", "TGF"},
                        Case{"N", 0, "N", "N", ""}, Case{"Y", 3999, "Y", "N", "TU"}}) {
    Data->MchTbl->locate(QStringLiteral("MchInd"), {6});
    Data->MchTbl->edit();
    Data->MchTbl->fieldByName(QStringLiteral("MchTop"))->setAsString(QString::fromLatin1(c.top));
    Data->MchTbl->fieldByName(QStringLiteral("MchCtr"))->setAsInteger(c.ctr);
    Data->MchTbl->fieldByName(QStringLiteral("MchUsr"))->setAsString(QString::fromLatin1(c.usr));
    Data->MchTbl->fieldByName(QStringLiteral("MchFfa"))->setAsString(QString::fromLatin1(c.ffa));
    Data->MchTbl->post();
    // The common tab shows "T" and "G" by its checks ("F" follows the
    // engine type there, "U" is never saved).
    m_box->LoadMachine();
    QString expected = QString::fromLatin1(c.letters);
    expected.remove(u'U').remove(u'F');
    QCOMPARE(m_box->TabEditorCommon->MachineFilters(), expected);
    QCOMPARE(m_box->TabEditorCommon->CheckBoxTop->isChecked(), QByteArray(c.top) == "Y");
    QCOMPARE(m_box->TabEditorCommon->CheckBoxGerman->isChecked(), c.ctr == 4000);
    QVERIFY(!m_box->Modified());
  }
}

void TestEditorToolbox::deletingAnEngine() {
  QVERIFY(loadPage());
  chooseEngine(5);
  m_box->LoadMachine();
  DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Lpa.dat"),
                      {{"LpaInd", 2}, {"LpaSta", "C"}, {"LpaMch", 5}, {"LpaPar", "ref"}, {"LpaCat", 1}});
  DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Lpa.dat"),
                      {{"LpaInd", 3}, {"LpaSta", "C"}, {"LpaMch", 6}, {"LpaPar", "keep"}, {"LpaCat", 1}});
  m_box->DeleteMachine();
  const QVariantMap row = engineRow(m_data->dbFolder(), 5);
  QCOMPARE(row.value("MchSta").toString(), QStringLiteral("D"));
  QCOMPARE(row.value("MchTyp").toString(), QStringLiteral("D"));
  QStringList left;
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Lpa.dat")))
    left << r.value("LpaPar").toString();
  QCOMPARE(left, QStringList{QStringLiteral("keep")});
  QCOMPARE(DataFixture::count(m_data->dbFolder(), QStringLiteral("Leq.dat")), 0);
  QVERIFY(Data->IsMachinesModified());
  // A new definition from the page follows.
  QVERIFY(m_box->OriginName.isEmpty());
  QCOMPARE(m_box->TabEditorCommon->MachineName(), QStringLiteral("Add URL"));
}

void TestEditorToolbox::aDropOnAnotherFormAsksFirst() {
  QVERIFY(loadPage());
  m_box->NewFromPage();
  TNuvaHtmlForm* add = m_h->doc->Forms(1);
  TNuvaHtmlForm* other = m_h->doc->Forms(2);
  TNuvaHtmlElement* addUrl = add->FindElement(TFormParamType::fptText, QStringLiteral("url"));
  QVERIFY(addUrl->IsLinked());
  // No: everything stays.
  m_data->dialogs.answer(ModalResult::No);
  drop(0, 2, QStringLiteral("#other [name=title]"));
  QVERIFY(m_data->dialogs.messages().last().contains(QStringLiteral("anderes Formular")));
  QCOMPARE(m_h->doc->ActiveForm(), 1);
  QVERIFY(addUrl->IsLinked());
  QVERIFY(!other->FindElement(TFormParamType::fptText, QStringLiteral("title"))->IsLinked());
  // Yes: the links go, the other form is linked by name, then the drop.
  m_data->dialogs.answer(ModalResult::Yes);
  drop(0, 2, QStringLiteral("#other [name=title]"));
  QCOMPARE(m_h->doc->ActiveForm(), 2);
  QVERIFY(!addUrl->IsLinked());
  QCOMPARE(other->FindElement(TFormParamType::fptText, QStringLiteral("url"))->LinkedNode(),
           m_box->TabEditorLink->ValueNode(0, 1));
  QCOMPARE(other->FindElement(TFormParamType::fptText, QStringLiteral("title"))->LinkedNode(),
           m_box->TabEditorLink->ValueNode(0, 2));
  // The mark lies over the field; its value stays the page's own.
  QCOMPARE(pageValue(*m_h, "#other [name=title]"), QString());
}

void TestEditorToolbox::userValueDialogOnADrop() {
  QVERIFY(loadPage());
  m_box->NewFromPage();
  TNuvaHtmlElement* extra = m_h->doc->Forms(1)->FindElement(TFormParamType::fptText, QStringLiteral("extra"));
  // Cancel: nothing is linked.
  m_answer = [](QDialog* d) {
    return qobject_cast<TfrmUserValue*>(d) ? int(QDialog::Rejected) : int(QDialog::Accepted);
  };
  drop(7, 3, QStringLiteral("#add [name=extra]"));
  QCOMPARE(m_dialogs.size(), 1);
  QVERIFY(!extra->IsLinked());
  QVERIFY(m_box->TabEditorLink->UserValue.isEmpty());
  // OK with a value: linked, the value kept for the engine and the field.
  m_answer = [](QDialog* d) {
    auto* dialog = qobject_cast<TfrmUserValue*>(d);
    if (!dialog) return int(QDialog::Rejected);
    dialog->SetValue(QStringLiteral("Wert+1 <x>"));
    return int(QDialog::Accepted);
  };
  drop(7, 3, QStringLiteral("#add [name=extra]"));
  QCOMPARE(m_dialogs.size(), 2);
  QCOMPARE(extra->LinkedNode(), m_box->TabEditorLink->ValueNode(7, 3));
  QCOMPARE(m_box->TabEditorLink->UserValue, QStringLiteral("Wert+1 <x>"));
  QCOMPARE(extra->UserAttribute(), QStringLiteral("Wert+1 <x>"));
  QCOMPARE(m_h->eval("document.querySelector('#add [name=extra]').getAttribute('veltrouser')").toString(),
           QStringLiteral("Wert+1 <x>"));
  // The dialog shows what the field holds.
  QString seen;
  m_answer = [&seen](QDialog* d) {
    if (auto* dialog = qobject_cast<TfrmUserValue*>(d)) seen = dialog->Value();
    return int(QDialog::Rejected);
  };
  drop(7, 3, QStringLiteral("#add [name=extra]"));
  QCOMPARE(seen, QStringLiteral("Wert+1 <x>"));
  QCOMPARE(extra->LinkedNode(), m_box->TabEditorLink->ValueNode(7, 3));
}

// A question asked inside a callback of the page (the submit question, the
// user's value on a drop) runs a modal window; the page's callbacks that
// come meanwhile (here: the page built a form) wait until it is answered
// instead of running the editor's page handling inside it.
void TestEditorToolbox::pageCallbacksWaitForTheQuestion_data() {
  QTest::addColumn<bool>("byDrop");
  QTest::newRow("submit question") << false;
  QTest::newRow("user value on a drop") << true;
}

void TestEditorToolbox::pageCallbacksWaitForTheQuestion() {
  QFETCH(bool, byDrop);
  QVERIFY(loadPage());
  if (byDrop) {
    m_box->NewFromPage();
  } else {
    chooseEngine(5);
    m_box->LoadMachine();
  }
  TPageBridge* bridge = m_h->view->Bridge();
  int before = -1;
  int during = -1;
  m_answer = [&](QDialog* d) {
    if (!qobject_cast<TfrmSubmitDlg*>(d) && !qobject_cast<TfrmUserValue*>(d)) return int(QDialog::Rejected);
    before = bridge->RequestsSent();
    bridge->formsChanged(bridge->Generation());
    during = bridge->RequestsSent() - before;
    return int(QDialog::Rejected);
  };
  if (byDrop) {
    drop(7, 3, QStringLiteral("#add [name=extra]"));
  } else {
    clickInPage(QStringLiteral("#add [name=go]"));
    QVERIFY(WaitUntil([&] { return during >= 0; }));
  }
  QCOMPARE(during, 0);
  // Answered: the page's news is taken (the form model asks the page again).
  QVERIFY(WaitUntil([&] { return bridge->RequestsSent() > before; }));
  QVERIFY(m_h->sync());
}

void TestEditorToolbox::fillingAndSendingAForm() {
  QVERIFY(loadPage());
  chooseEngine(5);
  m_box->LoadMachine();
  QList<TSubmitState> proposed;
  m_answer = [&](QDialog* d) {
    auto* dialog = qobject_cast<TfrmSubmitDlg*>(d);
    if (!dialog) return int(QDialog::Rejected);
    proposed << dialog->SubmitState();
    return int(QDialog::Accepted);
  };
  // First submit: fills the form, nothing goes out.
  clickInPage(QStringLiteral("#add [name=go]"));
  QVERIFY(WaitUntil([&] { return proposed.size() == 1; }));
  QVERIFY(m_h->sync());
  QCOMPARE(proposed.at(0), TSubmitState::ssFillProjectData);
  QCOMPARE(pageValue(*m_h, "#add [name=url]"), QStringLiteral("http://site.example/"));
  QCOMPARE(pageValue(*m_h, "#add [name=title]"), QStringLiteral("Ein sehr l"));  // cut to 10
  QCOMPARE(pageValue(*m_h, "#add [name=keywords]"), QStringLiteral("alpha,beta"));
  QCOMPARE(pageValue(*m_h, "#add [name=title]", "readOnly"), QStringLiteral("false"));
  QCOMPARE(m_h->farm.requestsTo("/cgi/addurl.cgi").size(), 0);
  QVERIFY(m_box->NextStepSends());
  // Fields of the other forms are never filled.
  QCOMPARE(pageValue(*m_h, "#other [name=url]"), QString());
  // Second submit: the dialog proposes sending; OK sends the form.
  clickInPage(QStringLiteral("#add [name=go]"));
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/addurl.cgi").size() == 1; }));
  QCOMPARE(proposed.at(1), TSubmitState::ssSubmitData);
  QCOMPARE(m_manualSubmits, 1);
  QVERIFY(!m_box->NextStepSends());
  QVERIFY(!IsNoDate(m_box->TabEditorCommon->LastSubmissionDate()));
  const QByteArray body = m_h->farm.lastTo("/cgi/addurl.cgi").body;
  QVERIFY2(body.contains("keywords=alpha%2Cbeta"), body.constData());
  QVERIFY2(body.contains("cat=r"), body.constData());
}

void TestEditorToolbox::fillingFollowsTheRules() {
  struct Case {
    int engine;
    const char* separator;
    const char* cat;
    const char* country;
    const char* lang;
  };
  // Alpha: its own name for the main category, keywords joined by commas;
  // Beta: no name of its own: the main category's name from the list, a
  // blank between keywords. The country comes from the generic names the
  // list offers, the language falls back to the first option.
  for (const Case& c : {Case{5, ",", "r", "g", "f"}, Case{6, " ", "c", "g", "f"}}) {
    QVERIFY(loadPage());
    chooseEngine(c.engine);
    m_box->LoadMachine();
    m_box->FillForm();
    QVERIFY(m_h->sync());
    QCOMPARE(pageValue(*m_h, "#add [name=keywords]"),
             QStringLiteral("alpha%1beta").arg(QLatin1String(c.separator)));
    QCOMPARE(pageValue(*m_h, "#add [name=cat]"), QString::fromLatin1(c.cat));
    QCOMPARE(pageValue(*m_h, "#add [name=country]"), QString::fromLatin1(c.country));
    QCOMPARE(pageValue(*m_h, "#add [name=lang]"), QString::fromLatin1(c.lang));
    // The link mark's own option went, the list can be used again.
    QCOMPARE(m_h->eval("document.querySelectorAll('#add option[dummy]').length").toInt(), 0);
    QCOMPARE(pageValue(*m_h, "#add [name=cat]", "disabled"), QStringLiteral("false"));
  }
  // Kind 40 (the category itself) takes the project's category, not its parent.
  QStringList names{QStringLiteral("COMPUTER"), QStringLiteral("SOFTWARE")};
  chooseEngine(6);
  QCOMPARE(m_box->FindEquivalentName(QStringLiteral("K"), true, names), QString());
  DataFixture::addRow(
      m_data->dbFolder(), QStringLiteral("Geq.dat"),
      {{"GeqInd", 3}, {"GeqSta", ""}, {"GeqCat", 11}, {"GeqTyp", "K"}, {"GeqNam", "Software"}});
  DataFixture::addRow(
      m_data->dbFolder(), QStringLiteral("Geq.dat"),
      {{"GeqInd", 4}, {"GeqSta", ""}, {"GeqCat", 10}, {"GeqTyp", "K"}, {"GeqNam", "Computer"}});
  Data->GeqTbl->refresh();
  QCOMPARE(m_box->FindEquivalentName(QStringLiteral("K"), true, names), QStringLiteral("Software"));
  QCOMPARE(m_box->FindEquivalentName(QStringLiteral("K"), false, names), QStringLiteral("Computer"));
  QCOMPARE(m_box->FindEquivalentName(QStringLiteral("X"), false, names), QString());
}

// A submit the page's own script starts goes its way: no question, nothing
// of the project filled in. A click or Enter of the user asks.
void TestEditorToolbox::scriptSubmitsAskNothing() {
  m_h->farm.on("/cgi/sec.cgi", EngineFarm::successPage());
  QVERIFY(m_h->load("/sec.html", kSecretPage));
  QVERIFY(m_h->analyse());
  m_box->ResetForPage();
  chooseEngine(6);
  m_box->LoadMachine();
  m_answer = [](QDialog*) { return int(QDialog::Accepted); };
  m_h->eval("document.getElementById('sec').requestSubmit(); true");
  QVERIFY(WaitUntil([&] { return m_h->farm.requestsTo("/cgi/sec.cgi").size() == 1; }));
  QCOMPARE(m_dialogs.size(), 0);
  const QByteArray body = m_h->farm.lastTo("/cgi/sec.cgi").body;
  QVERIFY2(!body.contains("Geheim") && !body.contains("kunde"), body.constData());

  // The user's Enter in a field asks (and, cancelled, sends nothing).
  QVERIFY(m_h->load("/sec.html", kSecretPage));
  QVERIFY(m_h->analyse());
  m_box->ResetForPage();
  m_box->LoadMachine();
  m_answer = [](QDialog*) { return int(QDialog::Rejected); };
  m_h->eval("document.querySelector('#sec [name=login]').focus(); true");
  QWidget* target = m_h->view->focusProxy() ? m_h->view->focusProxy() : m_h->view.get();
  QTest::keyClick(target, Qt::Key_Return);
  QVERIFY(WaitUntil([&] { return m_dialogs.size() == 1; }));
  // So does a click on the submit button.
  clickInPage(QStringLiteral("#sec [name=go]"));
  QVERIFY(WaitUntil([&] { return m_dialogs.size() == 2; }));
  QVERIFY(m_h->sync());
  QCOMPARE(m_h->farm.requestsTo("/cgi/sec.cgi").size(), 1);
}

// The engine's user name and password go only into fields the user sees:
// never into a hidden field, one hidden by its style, too small to read,
// outside the page or transparent.
void TestEditorToolbox::secretsOnlyIntoVisibleFields() {
  QVERIFY(m_h->load("/sec.html", kSecretPage));
  QVERIFY(m_h->analyse());
  TNuvaHtmlForm* form = m_h->doc->Forms(0);
  QVERIFY(form);
  int written = 0;
  for (int k = 0; k < form->ElementCount(); ++k) {
    TNuvaHtmlElement* e = form->Elements(k);
    if (!e || (!e->Name.startsWith(QStringLiteral("pw")) && e->Name != QStringLiteral("login"))) continue;
    e->SetSecretValue(QStringLiteral("Geheim-Wort"));
    ++written;
  }
  QVERIFY(written >= 6);
  QVERIFY(m_h->sync());
  QCOMPARE(pageValue(*m_h, "#sec [name=login]"), QStringLiteral("Geheim-Wort"));
  QCOMPARE(pageValue(*m_h, "#sec [name=pw]"), QStringLiteral("Geheim-Wort"));
  for (const char* hidden : {"pwcss", "pwtiny", "pwaway", "pwclear", "pwhidden"})
    QVERIFY2(pageValue(*m_h, QStringLiteral("#sec [name=%1]").arg(QLatin1String(hidden))).isEmpty(), hidden);
  // The filling of the form takes this way for the secrets.
  QVERIFY(IsSecretValueIndex(49));
  QVERIFY(IsSecretValueIndex(50));
  QVERIFY(!IsSecretValueIndex(1));
}

// The filling of a form made from the page: no stored engine is chosen, so
// the engine's user name and password of the project go into no field, seen
// or not, and no field carries the link mark's caption ("Passwort") either.
void TestEditorToolbox::fillingPutsSecretsOnlyWhereSeen() {
  QVERIFY(m_h->load("/sec.html", kSecretPage));
  QVERIFY(m_h->analyse());
  m_box->ResetForPage();
  m_box->NewFromPage();
  TNuvaHtmlForm* form = m_h->doc->Forms(0);
  QVERIFY(form);
  int linked = 0;
  for (int k = 0; k < form->ElementCount(); ++k)
    if (TNuvaHtmlElement* e = form->Elements(k);
        e && e->IsLinked() && e->Name.startsWith(QStringLiteral("pw")))
      ++linked;
  // Every password field but the hidden input (hidden inputs are not linked).
  QCOMPARE(linked, 5);
  m_box->FillForm();
  QVERIFY(m_h->sync());
  QCOMPARE(pageValue(*m_h, "#sec [name=login]"), QString());
  QCOMPARE(pageValue(*m_h, "#sec [name=pw]"), QString());
  for (const char* hidden : {"pwcss", "pwtiny", "pwaway", "pwclear", "pwhidden"})
    QVERIFY2(pageValue(*m_h, QStringLiteral("#sec [name=%1]").arg(QLatin1String(hidden))).isEmpty(), hidden);
}

// Enter alone in the question sends nothing and fills nothing.
void TestEditorToolbox::submitDialogDefaultSendsNothing() {
  TfrmSubmitDlg dialog;
  QVERIFY(dialog.BtnCancel->isDefault());
  QVERIFY(!dialog.btnOK->isDefault());
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QTest::keyClick(&dialog, Qt::Key_Return);
  QCOMPARE(dialog.result(), int(QDialog::Rejected));
  QVERIFY(!dialog.isVisible());
}

void TestEditorToolbox::submitRefusedWhileModifiedOrCancelled() {
  QVERIFY(loadPage());
  chooseEngine(5);
  m_box->LoadMachine();
  // Modified: a box, nothing filled or sent.
  typeInto(m_box->TabEditorOther->EditRemark, QStringLiteral("x"));
  bool perform = true;
  m_box->FormSubmit(nullptr, perform);
  QVERIFY(!perform);
  QVERIFY(m_data->dialogs.messages().last().contains(QStringLiteral("zuerst speichern")));
  QVERIFY(m_dialogs.isEmpty());
  m_box->LoadMachine();
  // A cancelled dialog: nothing, and the step stays.
  m_answer = [](QDialog*) { return int(QDialog::Rejected); };
  perform = true;
  m_box->FormSubmit(nullptr, perform);
  QVERIFY(!perform);
  QCOMPARE(m_dialogs.size(), 1);
  QVERIFY(!m_box->NextStepSends());
  QVERIFY(m_h->sync());
  QCOMPARE(pageValue(*m_h, "#add [name=keywords]"), QString());
  // A change between filling and sending starts the cycle again.
  m_answer = [](QDialog*) { return int(QDialog::Accepted); };
  perform = true;
  m_box->FormSubmit(nullptr, perform);
  QVERIFY(m_box->NextStepSends());
  typeInto(m_box->TabEditorOther->EditRemark, QStringLiteral("y"));
  QVERIFY(!m_box->NextStepSends());
}

void TestEditorToolbox::aResetReloadsTheEngine() {
  QVERIFY(loadPage());
  chooseEngine(5);
  m_box->LoadMachine();
  typeInto(m_box->TabEditorOther->EditRemark, QStringLiteral("verworfen"));
  QVERIFY(m_box->Modified());
  clickInPage(QStringLiteral("#add [name=clear]"));
  QVERIFY(WaitUntil([&] { return !m_box->Modified(); }));
  QVERIFY(m_h->sync());
  QVERIFY(m_box->TabEditorOther->Remark().isEmpty());
  // The page keeps its fields as they were (the reset never reached it).
  QCOMPARE(pageValue(*m_h, "#add [name=keywords]"), QString());
}

NUVA_BROWSER_TEST_MAIN(TestEditorToolbox)
#include "tst_editortoolbox.moc"
