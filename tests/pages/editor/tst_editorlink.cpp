// The link tab: the value list, links made by name from the engine's and
// the generic links, drops of values onto page fields (real drag events on
// the view), relinking, twins, unlinking, the link marks in the page (an
// option button keeps its value), EnumFields only for list fields, saving
// the links below and above two form pages, the break-off of the progress
// window, the pop-up menu and the user-value dialog.

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "DataFixture.h"
#include "FrameEditorLink.h"
#include "PageBridge.h"
#include "SectionListBox.h"
#include "TdbTable.h"
#include "ValueDialog.h"
#include "frmProgress.h"
#include "support/BrowserHarness.h"

namespace {

// The value tree of the tests: sections 0 to 7, values with their kinds.
struct Value {
  int id;
  int section;
  const char* caption;
  int kind;
};
const QList<Value> kValues = {
    {8001, 0, "Titel", 0},           {8002, 0, "URL", 1},
    {8003, 0, "Beschreibung", 32},   {8101, 1, "Name", 4},
    {8102, 1, "eMail", 7},           {8103, 1, "Anrede", 6},
    {8201, 2, "Land", 34},           {8202, 2, "Region", 33},
    {8301, 3, "Hauptkategorie", 39}, {8302, 3, "Kategorie", 40},
    {8303, 3, "Sprache", 35},        {8304, 3, "Seitentyp", 38},
    {8401, 4, "Name (Kontakt)", 4},  {8402, 4, "eMail (Kontakt)", 7},
    {8501, 5, "Schlüsselworte", 14}, {8601, 6, "Datum", 41},
    {8701, 7, "Benutzer", 49},       {8702, 7, "Passwort", 50},
    {8703, 7, "Optionswert", 52},    {8704, 7, "Benutzerwert", 51},
};
const QStringList kSections = {"Homepage", "Person",     "Adresse", "Kategorien",
                               "Kontakt",  "Stichworte", "Datum",   "Sonstiges"};

QString jsValue(BrowserHarness& h, const QString& name, const QString& property) {
  return h.eval(QStringLiteral("String(document.querySelector(\"#add [name=%1]\").%2)").arg(name, property))
      .toString();
}

}  // namespace

class TestEditorLink : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void valueListAndTwins();
  void newPageLinksTheBestFormByGenericLinks();
  void loadedEngineLinksItsFormWithItsOwnLinks_data();
  void loadedEngineLinksItsFormWithItsOwnLinks();
  void dropsLinkAndRelink();
  void aDropOnATamperedFieldLinksNothing();
  void twinsAndUnlinking();
  void optionButtonsKeepTheirValue();
  void enumFieldsCountOnlyListFields();
  void saveLinks_data();
  void saveLinks();
  void breakOffStopsAndHoldsThePage();
  void linkFormFieldsKeepsOtherLinks();
  void popupMenuAndUserValue();
  void dragStartsOnlyWithADocument();
  void progressWindowBreaksOff();
  void progressWindowShowsTheNewestStatus();
  void userValueDialog();
  void analysisDropsTheLinksSilently();

 private:
  bool loadPage();
  void drop(int section, int item, const QString& field);
  QPoint centerOf(const QString& selector);

  std::unique_ptr<DataFixture> m_data;
  std::unique_ptr<BrowserHarness> m_h;
  std::unique_ptr<TFrameTabEditorLink> m_tab;
  int m_changes = 0;
  int m_enumChanges = 0;
};

void TestEditorLink::init() {
  m_data = std::make_unique<DataFixture>();
  {
    RowBatch batch;
    for (int s = 0; s < kSections.size(); ++s)
      m_data->addCategory(8000 + 100 * s, QStringLiteral("V"), 0, -1, kSections.at(s), {{"CatVal", -1}});
    for (const Value& v : kValues)
      m_data->addCategory(v.id, QStringLiteral("V"), 1, 8000 + 100 * v.section, QString::fromUtf8(v.caption),
                          {{"CatVal", v.kind}});
    const QList<QPair<const char*, int>> generic = {{"url", 1},   {"title", 0}, {"email", 7},
                                                    {"desc", 32}, {"cat", 39},  {"lang", 35}};
    int id = 1;
    for (const auto& g : generic)
      DataFixture::addRow(m_data->dbFolder(), QStringLiteral("Gpa.dat"),
                          {{"GpaInd", id++}, {"GpaSta", "C"}, {"GpaPar", g.first}, {"GpaCat", g.second}});
    m_data->addEngine(5, QStringLiteral("Alpha"), {{"MchFnr", 0}, {"MchFco", 0}});
    m_data->addEngine(6, QStringLiteral("Beta"), {{"MchFnr", 3}, {"MchFco", 2}});
    m_data->addEngine(7, QStringLiteral("Gamma"), {{"MchFnr", 9}, {"MchFco", 0}});
    const QList<std::tuple<int, int, const char*, int>> engine = {
        {1, 5, "name", 4}, {2, 5, "country", 34}, {3, 5, "old", 9}, {4, 6, "title", 32}, {5, 6, "url", 0}};
    for (const auto& [ind, mch, par, cat] : engine)
      DataFixture::addRow(
          m_data->dbFolder(), QStringLiteral("Lpa.dat"),
          {{"LpaInd", ind}, {"LpaSta", "C"}, {"LpaMch", mch}, {"LpaPar", par}, {"LpaCat", cat}});
  }
  QVERIFY(m_data->start());
  m_h = std::make_unique<BrowserHarness>();
  m_tab = std::make_unique<TFrameTabEditorLink>();
  m_tab->resize(300, 500);
  m_tab->show();
  m_tab->SetBrowser(m_h->view.get());
  m_tab->SetDocument(m_h->doc.get());
  m_changes = m_enumChanges = 0;
  m_tab->OnChanged = [this](QObject*) { ++m_changes; };
  m_tab->OnEnumChanged = [this](QObject*) { ++m_enumChanges; };
  m_tab->LoadValueTree();
  m_h->view->OnDragOver = [](const QMimeData* data, const THtmlElementInfo& e) {
    int s = -1;
    int i = -1;
    return TFrameTabEditorLink::DragPayload(data, s, i) && IsFormField(e);
  };
  m_h->view->OnDragDrop = [this](const QMimeData*, const THtmlElementInfo& e) {
    m_tab->LinkElementWithProgress(e);
  };
}

void TestEditorLink::cleanup() {
  m_tab.reset();
  m_h.reset();
  m_data.reset();
}

bool TestEditorLink::loadPage() {
  return m_h->load("/link.html", BrowserHarness::fixture(QStringLiteral("link.html"))) && m_h->analyse();
}

QPoint TestEditorLink::centerOf(const QString& selector) {
  return elementCenter(m_h->view.get(), selector);
}

void TestEditorLink::drop(int section, int item, const QString& field) {
  m_tab->ListBoxSection->SelectValue(section, item);
  std::unique_ptr<QMimeData> data(m_tab->ListBoxSection->DragData(section, item));
  const QPoint at = centerOf(QStringLiteral("#add [name=%1]").arg(field));
  const int before = m_changes;
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_h->view.get(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_h->view.get(), &move);
  QDropEvent dropped(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_h->view.get(), &dropped);
  WaitUntil([&] { return m_changes > before; }, 5000);
  QVERIFY(m_h->sync());
}

void TestEditorLink::valueListAndTwins() {
  TSectionListBox* list = m_tab->ListBoxSection;
  QCOMPARE(list->SectionCount(), 8);
  QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Homepage"));
  QVERIFY(list->topLevelItem(0)->isExpanded());
  QVERIFY(!list->topLevelItem(1)->isExpanded());
  QCOMPARE(list->ValueCount(1), 3);
  QCOMPARE(list->ValueItem(3, 2)->text(0), QStringLiteral("Sprache"));
  QCOMPARE(m_tab->ValueNode(3, 2)->Value, 35);
  QCOMPARE(m_tab->ValueNode(3, 2)->ViewTag, 3);
  QCOMPARE(m_tab->ValueNode(3, 2)->ItemIndex, 2);
  QVERIFY(!m_tab->ValueNode(8, 0));
  QVERIFY(!m_tab->ValueNode(0, 3));
  // Opening a section closes the others.
  list->topLevelItem(2)->setExpanded(true);
  QVERIFY(!list->topLevelItem(0)->isExpanded());
  // The first two values of kind 4, and of kind 7, are twins.
  QCOMPARE(m_tab->ValueNode(1, 0)->Twin, m_tab->ValueNode(4, 0));
  QCOMPARE(m_tab->ValueNode(4, 0)->Twin, m_tab->ValueNode(1, 0));
  QCOMPARE(m_tab->ValueNode(1, 1)->Twin, m_tab->ValueNode(4, 1));
  QVERIFY(!m_tab->ValueNode(0, 0)->Twin);
  QCOMPARE(list->ValueItem(0, 0)->icon(0).pixmap(16).toImage(),
           TFrameTabEditorLink::SubItemImage(0).pixmap(16).toImage());
}

void TestEditorLink::newPageLinksTheBestFormByGenericLinks() {
  QVERIFY(loadPage());
  QStringList statuses;
  bool heldWhileLinking = true;
  m_tab->UserValue = QStringLiteral("stale");
  m_tab->SetMachineName(QStringLiteral("  Eintragen  "));
  QCOMPARE(m_tab->MachineName(), QStringLiteral("Eintragen"));
  m_h->view->Bridge()->ResetCounters();
  {
    // Catch the progress window when it shows.
    struct Spy : QObject {
      std::function<void(TFormProgress*)> onShow;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
          if (auto* p = qobject_cast<TFormProgress*>(o)) onShow(p);
        return false;
      }
    } spy;
    spy.onShow = [&](TFormProgress* p) {
      QObject::connect(p, &TFormProgress::statusChanged, p, [&](const QString& text) {
        statuses << text;
        heldWhileLinking = heldWhileLinking && m_h->view->Bridge()->Held();
      });
    };
    qApp->installEventFilter(&spy);
    m_tab->LinkNewPage();
    qApp->removeEventFilter(&spy);
  }
  QVERIFY(heldWhileLinking);
  QCOMPARE(statuses, (QStringList{QStringLiteral("Verbinde url"), QStringLiteral("Verbinde title"),
                                  QStringLiteral("Verbinde email"), QStringLiteral("Verbinde desc"),
                                  QStringLiteral("Verbinde cat"), QStringLiteral("Verbinde lang")}));
  QVERIFY(m_tab->UserValue.isEmpty());
  QVERIFY(m_tab->Modified());
  QCOMPARE(m_h->doc->ActiveForm(), 1);
  TNuvaHtmlForm* add = m_h->doc->Forms(1);
  auto linked = [&](const char* name) {
    TNuvaHtmlElement* e = add->FindElement(TFormParamType::fptText, QString::fromLatin1(name));
    if (!e) e = add->FindElement(TFormParamType::fptEnum, QString::fromLatin1(name));
    return e && e->LinkedNode() ? e->LinkedNode()->Caption : QString();
  };
  QCOMPARE(linked("url"), QStringLiteral("URL"));
  QCOMPARE(linked("title"), QStringLiteral("Titel"));
  QCOMPARE(linked("email"), QStringLiteral("eMail"));
  QCOMPARE(linked("desc"), QStringLiteral("Beschreibung"));
  QCOMPARE(linked("cat"), QStringLiteral("Hauptkategorie"));
  QCOMPARE(linked("lang"), QStringLiteral("Sprache"));
  QCOMPARE(linked("name"), QString());    // no link of its own on a new page
  QCOMPARE(linked("custom"), QString());  // no link anywhere
  QCOMPARE(m_tab->EnumFields(), QStringLiteral("KL"));
  QCOMPARE(m_tab->FindElementByCategoryType(QStringLiteral("L")),
           add->FindElement(TFormParamType::fptEnum, QStringLiteral("lang")));
  QVERIFY(m_enumChanges >= 2);
  QVERIFY(m_h->sync());
  // All the page's marks went out in a handful of batches.
  QVERIFY(m_h->view->Bridge()->BatchesSent() <= 3);
  // The page shows the links: a colour and a label over the field, never
  // in its value.
  QCOMPARE(jsValue(*m_h, "url", "value"), QString());
  QCOMPARE(shownMarks(m_h->view.get()).value(QStringLiteral("url")), QStringLiteral("URL"));
  // Read-only only while the engine is edited: in browse mode the user
  // types into a linked field (a login before the fill).
  QCOMPARE(jsValue(*m_h, "url", "readOnly"), QStringLiteral("false"));
  m_h->doc->SetEditing(true);
  QVERIFY(m_h->sync());
  QCOMPARE(jsValue(*m_h, "url", "readOnly"), QStringLiteral("true"));
  QCOMPARE(jsValue(*m_h, "url", "style.backgroundColor"), QStringLiteral("rgb(0, 255, 0)"));
  QCOMPARE(jsValue(*m_h, "desc", "value"), QString());
  QCOMPARE(shownMarks(m_h->view.get()).value(QStringLiteral("desc")), QStringLiteral("Beschreibung"));
  // A list keeps its options and its choice: the mark lies over it.
  QCOMPARE(jsValue(*m_h, "cat", "disabled"), QStringLiteral("false"));
  QCOMPARE(m_h->eval("document.querySelectorAll('#add [name=cat] option[dummy]').length").toInt(), 0);
  QCOMPARE(shownMarks(m_h->view.get()).value(QStringLiteral("cat")), QStringLiteral("Hauptkategorie"));
  QCOMPARE(jsValue(*m_h, "custom", "readOnly"), QStringLiteral("false"));
  QCOMPARE(m_h->eval("document.getElementById('add').style.backgroundColor").toString(),
           QStringLiteral("rgb(0, 128, 0)"));
  // Twins show the link on both rows.
  QCOMPARE(m_tab->ListBoxSection->ValueItem(4, 1)->icon(0).pixmap(16).toImage(),
           TFrameTabEditorLink::SubItemImage(2).pixmap(16).toImage());
  QVERIFY(m_tab->ValueNode(4, 1)->ContainsItem(
      add->FindElement(TFormParamType::fptText, QStringLiteral("email"))));
  // The window is gone again.
  QVERIFY(m_tab->findChildren<TFormProgress*>().isEmpty() && !QApplication::activeModalWidget());
}

void TestEditorLink::loadedEngineLinksItsFormWithItsOwnLinks_data() {
  QTest::addColumn<QString>("engine");
  QTest::addColumn<int>("activeForm");
  QTest::addColumn<QStringList>("links");  // field=caption in the active form
  QTest::newRow("form number 0: the best form, engine links first")
      << "Alpha" << 1
      << QStringList{"url=URL",           "title=Titel",        "name=Name",    "email=eMail",
                     "desc=Beschreibung", "cat=Hauptkategorie", "lang=Sprache", "country=Land"};
  QTest::newRow("form number 3, engine links over generic ones")
      << "Beta" << 2 << QStringList{"url=Titel", "title=Beschreibung"};
  QTest::newRow("form number beyond the page: nothing") << "Gamma" << -1 << QStringList();
}

void TestEditorLink::loadedEngineLinksItsFormWithItsOwnLinks() {
  QFETCH(QString, engine);
  QFETCH(int, activeForm);
  QFETCH(QStringList, links);
  QVERIFY(loadPage());
  QVERIFY(Data->MchTbl->locate(QStringLiteral("MchNam"), {engine}));
  m_tab->SetMachineName(engine);
  m_tab->UserValue = QStringLiteral("kept");
  int windows = 0;
  struct Spy : QObject {
    int* count;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show && qobject_cast<TFormProgress*>(o)) ++*count;
      return false;
    }
  } spy;
  spy.count = &windows;
  qApp->installEventFilter(&spy);
  m_tab->LinkLoadedEngine();
  qApp->removeEventFilter(&spy);
  QCOMPARE(m_h->doc->ActiveForm(), activeForm);
  QCOMPARE(m_tab->UserValue, QStringLiteral("kept"));
  QCOMPARE(windows, activeForm < 0 ? 0 : 1);
  QStringList found;
  if (TNuvaHtmlForm* form = m_h->doc->Forms(activeForm))
    for (int i = 0; i < form->ElementCount(); ++i)
      if (form->Elements(i)->IsLinked())
        found << form->Elements(i)->Name + u'=' + form->Elements(i)->LinkedNode()->Caption;
  QCOMPARE(found, links);
}

void TestEditorLink::dropsLinkAndRelink() {
  QVERIFY(loadPage());
  // Drops while the engine is edited: every mark in sight.
  m_h->doc->SetEditing(true);
  m_tab->LinkNewPage();
  TNuvaHtmlForm* add = m_h->doc->Forms(1);
  TNuvaHtmlElement* title = add->FindElement(TFormParamType::fptText, QStringLiteral("title"));
  TNuvaHtmlElement* custom = add->FindElement(TFormParamType::fptText, QStringLiteral("custom"));
  QCOMPARE(title->LinkedNode(), m_tab->ValueNode(0, 0));
  // A value dropped on an unlinked field.
  drop(5, 0, QStringLiteral("custom"));
  QCOMPARE(custom->LinkedNode(), m_tab->ValueNode(5, 0));
  QVERIFY(m_h->sync());
  QCOMPARE(jsValue(*m_h, "custom", "value"), QString());
  QCOMPARE(shownMarks(m_h->view.get()).value(QStringLiteral("custom")), QStringLiteral("Schlüsselworte"));
  // Another value dropped on a linked field replaces its link.
  drop(0, 2, QStringLiteral("title"));
  QCOMPARE(title->LinkedNode(), m_tab->ValueNode(0, 2));
  QVERIFY(!m_tab->ValueNode(0, 0)->ContainsItem(title));
  int places = 0;
  for (int s = 0; s < 8; ++s)
    for (int i = 0; m_tab->ValueNode(s, i); ++i) places += m_tab->ValueNode(s, i)->Items.count(title);
  QCOMPARE(places, 1);
  QVERIFY(m_h->sync());
  QCOMPARE(shownMarks(m_h->view.get()).value(QStringLiteral("title")), QStringLiteral("Beschreibung"));
  // A drop outside every field links nothing.
  const int before = m_changes;
  std::unique_ptr<QMimeData> data(m_tab->ListBoxSection->DragData(0, 1));
  const QPoint nowhere(m_h->view->width() - 5, m_h->view->height() - 5);
  QDropEvent outside(QPointF(nowhere), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_h->view.get(), &outside);
  QVERIFY(m_h->sync());
  QVERIFY(m_h->sync());
  QCOMPARE(m_changes, before);
}

void TestEditorLink::aDropOnATamperedFieldLinksNothing() {
  QVERIFY(loadPage());
  // The page moves our numbers onto another field: the registry decides.
  m_h->eval(
      "var c = document.querySelector('#add [name=custom]');"
      "c.setAttribute('veltroindex', '1');");
  const int before = m_changes;
  drop(0, 1, QStringLiteral("custom"));
  QCOMPARE(m_changes, before);
  QVERIFY(!m_h->doc->Forms(1)->Elements(0)->IsLinked());
  QVERIFY(!m_h->doc->Forms(1)->FindElement(TFormParamType::fptText, QStringLiteral("custom"))->IsLinked());
}

void TestEditorLink::twinsAndUnlinking() {
  QVERIFY(loadPage());
  m_h->doc->SetActiveForm(1);
  // The marks as the engine's editor shows them (in browse mode a mark
  // shows only over an empty text field).
  m_h->doc->SetEditing(true);
  TNuvaHtmlForm* add = m_h->doc->Forms(1);
  TNuvaHtmlElement* name = add->FindElement(TFormParamType::fptText, QStringLiteral("name"));
  TNuvaHtmlElement* cat = add->FindElement(TFormParamType::fptEnum, QStringLiteral("cat"));
  m_tab->LinkElementToNode(name, m_tab->ValueNode(1, 0));
  QVERIFY(m_tab->ValueNode(1, 0)->ContainsItem(name));
  QVERIFY(m_tab->ValueNode(4, 0)->ContainsItem(name));
  // Unlinking through the twin clears both.
  m_tab->UnlinkNode(m_tab->ValueNode(4, 0));
  QVERIFY(!m_tab->ValueNode(1, 0)->HasItems());
  QVERIFY(!m_tab->ValueNode(4, 0)->HasItems());
  QVERIFY(!name->IsLinked());

  // A list: one mark while linked; a second link replaces it.
  m_tab->LinkElementToNode(cat, m_tab->ValueNode(3, 0));
  m_tab->LinkElementToNode(cat, m_tab->ValueNode(3, 1));
  QVERIFY(m_h->sync());
  QCOMPARE(m_h->eval("document.querySelectorAll('#add [name=cat] option[dummy]').length").toInt(), 0);
  QCOMPARE(shownMarks(m_h->view.get()).value(QStringLiteral("cat")), QStringLiteral("Kategorie"));
  QVERIFY(!m_tab->ValueNode(3, 0)->HasItems());
  m_tab->UnlinkElement(cat);
  QVERIFY(m_h->sync());
  QCOMPARE(m_h->eval("document.querySelectorAll('#add [name=cat] option[dummy]').length").toInt(), 0);
  QCOMPARE(jsValue(*m_h, "cat", "disabled"), QStringLiteral("false"));
  QCOMPARE(jsValue(*m_h, "cat", "style.backgroundColor"), QStringLiteral("rgb(255, 255, 255)"));
  QVERIFY(!shownMarks(m_h->view.get()).contains(QStringLiteral("cat")));
  // An unlinked text field keeps its value (the mark never was one) and can
  // be edited again.
  TNuvaHtmlElement* title = add->FindElement(TFormParamType::fptText, QStringLiteral("title"));
  m_tab->LinkElementToNode(title, m_tab->ValueNode(0, 0));
  m_tab->UnlinkElement(title);
  QVERIFY(m_h->sync());
  QCOMPARE(jsValue(*m_h, "title", "value"), QStringLiteral("Vorgabe"));
  QCOMPARE(jsValue(*m_h, "title", "readOnly"), QStringLiteral("false"));
  // The user value goes into the field's mark and its attribute.
  m_tab->UserValue = QStringLiteral("abc123");
  m_tab->LinkElementToNode(title, m_tab->ValueNode(7, 3));
  QVERIFY(m_h->sync());
  QCOMPARE(jsValue(*m_h, "title", "value"), QStringLiteral("Vorgabe"));
  QCOMPARE(shownMarks(m_h->view.get()).value(QStringLiteral("title")),
           QStringLiteral("Benutzerwert (abc123)"));
  QCOMPARE(m_h->eval("document.querySelector('#add [name=title]').getAttribute('veltrouser')").toString(),
           QStringLiteral("abc123"));
  m_tab->UnlinkAll();
  QVERIFY(m_h->sync());
  QCOMPARE(jsValue(*m_h, "title", "value"), QStringLiteral("Vorgabe"));
  QVERIFY(shownMarks(m_h->view.get()).isEmpty());
}

void TestEditorLink::optionButtonsKeepTheirValue() {
  QVERIFY(loadPage());
  m_h->doc->SetActiveForm(1);
  TNuvaHtmlElement* sal = m_h->doc->Forms(1)->FindElement(TFormParamType::fptEnum, QStringLiteral("sal"));
  QCOMPARE(sal->EntryCount(), 2);
  m_tab->LinkElementToNode(sal, m_tab->ValueNode(1, 2));
  QVERIFY(m_h->sync());
  QCOMPARE(m_h->eval("document.querySelectorAll('#add [name=sal]')[0].value").toString(),
           QStringLiteral("m"));
  QCOMPARE(m_h->eval("document.querySelectorAll('#add [name=sal]')[0].style.backgroundColor").toString(),
           QStringLiteral("rgb(0, 255, 0)"));
  // A submit sends the page's own value.
  m_h->farm.on("/cgi/addurl.cgi", EngineFarm::successPage());
  m_h->eval(
      "document.querySelectorAll('#add [name=sal]')[0].checked = true;"
      "document.querySelector('#add [name=go]').click()");
  QVERIFY(m_h->waitComplete());
  QCOMPARE(m_h->farm.lastTo("/cgi/addurl.cgi").formText("sal"), QByteArray("m"));
}

void TestEditorLink::enumFieldsCountOnlyListFields() {
  QVERIFY(loadPage());
  m_h->doc->SetActiveForm(1);
  TNuvaHtmlForm* add = m_h->doc->Forms(1);
  TNuvaHtmlElement* ref = add->FindElement(TFormParamType::fptText, QStringLiteral("ref"));
  TNuvaHtmlElement* lang = add->FindElement(TFormParamType::fptEnum, QStringLiteral("lang"));
  TNuvaHtmlElement* country = add->FindElement(TFormParamType::fptEnum, QStringLiteral("country"));
  // A text field linked to a value chosen from a list asks for no mapping.
  m_enumChanges = 0;
  m_tab->LinkElementToNode(ref, m_tab->ValueNode(3, 0));
  QCOMPARE(m_enumChanges, 0);
  QCOMPARE(m_tab->EnumFields(), QString());
  QVERIFY(!m_tab->FindElementByCategoryType(QStringLiteral("K")));
  // A list field does, in the order of the values.
  m_tab->LinkElementToNode(lang, m_tab->ValueNode(3, 2));
  m_tab->LinkElementToNode(country, m_tab->ValueNode(2, 0));
  QCOMPARE(m_enumChanges, 2);
  QCOMPARE(m_tab->EnumFields(), QStringLiteral("CL"));
  QCOMPARE(m_tab->FindElementByCategoryType(QStringLiteral("C")), country);
  // A value without a category type adds nothing.
  m_tab->LinkElementToNode(add->FindElement(TFormParamType::fptEnum, QStringLiteral("cat")),
                           m_tab->ValueNode(0, 0));
  QCOMPARE(m_tab->EnumFields(), QStringLiteral("CL"));
  // The text field and the list on one value: the list is the one mapped.
  m_tab->LinkElementToNode(add->FindElement(TFormParamType::fptEnum, QStringLiteral("cat")),
                           m_tab->ValueNode(3, 0));
  QCOMPARE(m_tab->EnumFields(), QStringLiteral("CKL"));
  QCOMPARE(m_tab->FindElementByCategoryType(QStringLiteral("K")),
           add->FindElement(TFormParamType::fptEnum, QStringLiteral("cat")));
}

void TestEditorLink::saveLinks_data() {
  QTest::addColumn<QString>("engine");
  QTest::addColumn<QStringList>("rows");  // field=kind of the engine after saving
  // Below two pages: the engine's rows are replaced by the links that the
  // generic links do not give, and by "not linked" (-1) for the fields the
  // generic links know that were left unlinked.
  QTest::newRow("one page") << "Alpha" << QStringList{"cat=-1",   "country=34", "custom=49", "desc=-1",
                                                      "email=-1", "lang=-1",    "name=4"};
  // Two pages: the rows of the fields shown are decided anew (the lookup
  // takes the first row of a name, so a row beside a kept one would never
  // count); rows of other fields stay.
  QTest::newRow("two pages") << "Beta" << QStringList{"cat=-1",   "country=34", "custom=49", "desc=-1",
                                                      "email=-1", "lang=-1",    "name=4"};
}

void TestEditorLink::saveLinks() {
  QFETCH(QString, engine);
  QFETCH(QStringList, rows);
  QVERIFY(loadPage());
  QVERIFY(Data->MchTbl->locate(QStringLiteral("MchNam"), {engine}));
  const int engineId = Data->MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger();
  m_tab->SetMachineName(engine);
  m_h->doc->SetActiveForm(1);
  TNuvaHtmlForm* add = m_h->doc->Forms(1);
  auto link = [&](const char* field, int section, int item) {
    TNuvaHtmlElement* e = add->FindElement(TFormParamType::fptText, QString::fromLatin1(field));
    if (!e) e = add->FindElement(TFormParamType::fptEnum, QString::fromLatin1(field));
    m_tab->LinkElementToNode(e, m_tab->ValueNode(section, item));
  };
  link("url", 0, 1);      // generic: 1, the same
  link("title", 0, 0);    // generic: 0
  link("name", 1, 0);     // kind 4, twinned
  link("country", 2, 0);  // kind 34
  link("custom", 7, 0);   // kind 49
  QVERIFY(Data->MchTbl->locate(QStringLiteral("MchNam"), {engine}));
  m_tab->SaveLinks();
  TdbConnection::flushAll();
  QStringList found;
  int lastId = 0;
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Lpa.dat"))) {
    lastId = std::max(lastId, r.value("LpaInd").toInt());
    if (r.value("LpaMch").toInt() != engineId) continue;
    found << r.value("LpaPar").toString() + u'=' + r.value("LpaCat").toString();
    QCOMPARE(r.value("LpaSta").toString(), QStringLiteral("C"));
  }
  found.sort();
  QCOMPARE(found, rows);
  // Every other engine keeps its rows; new rows get new ids.
  int others = 0;
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), QStringLiteral("Lpa.dat")))
    if (r.value("LpaMch").toInt() != engineId) ++others;
  QCOMPARE(others, engine == u"Alpha" ? 2 : 3);
  QVERIFY(lastId > 5);
}

void TestEditorLink::breakOffStopsAndHoldsThePage() {
  QVERIFY(loadPage());
  m_tab->SetMachineName(QStringLiteral("Neu"));
  // Esc while the third field's status shows: the fields after it stay unlinked.
  struct Spy : QObject {
    int statuses = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show)
        if (auto* p = qobject_cast<TFormProgress*>(o))
          connect(p, &TFormProgress::statusChanged, p, [this, p] {
            if (++statuses == 3)
              QCoreApplication::postEvent(p, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
          });
      return false;
    }
  } spy;
  qApp->installEventFilter(&spy);
  m_enumChanges = 0;
  m_tab->LinkNewPage();
  qApp->removeEventFilter(&spy);
  QVERIFY(m_tab->Cancelled());
  TNuvaHtmlForm* add = m_h->doc->Forms(1);
  QStringList linked;
  for (int i = 0; i < add->ElementCount(); ++i)
    if (add->Elements(i)->IsLinked()) linked << add->Elements(i)->Name;
  // Esc is taken while the third status shows; the fourth field is not linked.
  QCOMPARE(linked, (QStringList{"url", "title", "email"}));
  QCOMPARE(spy.statuses, 4);
  // After a break-off no mapping is asked for until the next page or engine.
  m_enumChanges = 0;
  m_tab->LinkElementToNode(add->FindElement(TFormParamType::fptEnum, QStringLiteral("lang")),
                           m_tab->ValueNode(3, 2));
  QCOMPARE(m_enumChanges, 0);
  m_tab->LinkNewPage();
  QVERIFY(!m_tab->Cancelled());
  QVERIFY(m_enumChanges > 0);
}

void TestEditorLink::linkFormFieldsKeepsOtherLinks() {
  QVERIFY(loadPage());
  m_tab->LinkNewPage();
  QVERIFY(m_h->doc->Forms(1)->Elements(0)->IsLinked());
  m_tab->LinkFormFields(3);
  QCOMPARE(m_h->doc->ActiveForm(), 2);
  QVERIFY(m_h->doc->Forms(2)->Elements(0)->IsLinked());
  QVERIFY(m_h->doc->Forms(2)->Elements(1)->IsLinked());
  // The first form's url field moved to the URL value's list beside it.
  QCOMPARE(m_tab->ValueNode(0, 1)->Items.size(), 2);
  m_tab->LinkFormFields(0);  // outside: nothing
  m_tab->LinkFormFields(4);
  QCOMPARE(m_h->doc->ActiveForm(), 2);
}

void TestEditorLink::popupMenuAndUserValue() {
  QVERIFY(loadPage());
  TSectionListBox* list = m_tab->ListBoxSection;
  auto openMenu = [&](QTreeWidgetItem* row) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, list->visualItemRect(row).center(),
                            list->viewport()->mapToGlobal(list->visualItemRect(row).center()));
    QApplication::sendEvent(list->viewport(), &event);
    QVERIFY(m_tab->PopupMenu->isVisible());
    m_tab->PopupMenu->hide();
  };
  // Nothing linked yet.
  openMenu(list->ValueItem(0, 1));
  QVERIFY(!m_tab->MenuDisconnect->isEnabled());
  QVERIFY(!m_tab->MenuDisconnectAll->isEnabled());
  QVERIFY(!m_tab->MenuUserValue->isVisible());
  m_tab->LinkNewPage();
  openMenu(list->ValueItem(0, 1));
  QVERIFY(m_tab->MenuDisconnect->isEnabled());
  QVERIFY(m_tab->MenuDisconnectAll->isEnabled());
  int s = -1;
  int i = -1;
  QVERIFY(m_tab->SelectedValue(s, i));
  QCOMPARE(QPair(s, i), QPair(0, 1));
  m_tab->MenuDisconnect->trigger();
  QVERIFY(!m_tab->ValueNode(0, 1)->HasItems());
  // A section header: nothing to unlink there.
  openMenu(list->topLevelItem(0));
  QVERIFY(!m_tab->MenuDisconnect->isEnabled());
  // The user value: the fourth value of the eighth section, once linked.
  list->ExpandSection(7);
  m_tab->LinkElementToNode(m_h->doc->Forms(1)->FindElement(TFormParamType::fptText, QStringLiteral("custom")),
                           m_tab->ValueNode(7, 3));
  openMenu(list->ValueItem(7, 3));
  QVERIFY(m_tab->MenuUserValue->isVisible());
  ScriptedDialogs& dialogs = m_data->dialogs;
  dialogs.answerInput(QStringLiteral("mein-Schlüssel"));
  const int changes = m_changes;
  m_tab->MenuUserValue->trigger();
  QCOMPARE(m_tab->UserValue, QStringLiteral("mein-Schlüssel"));
  QCOMPARE(m_changes, changes);  // no change notification
  QCOMPARE(dialogs.shown().last().input.caption, QStringLiteral("Benutzerdefinierter Wert"));
  QCOMPARE(dialogs.shown().last().input.prompt, QStringLiteral("Geben Sie einen Wert für dieses Feld an: "));
  dialogs.answerInput(QStringLiteral("other"), false);
  m_tab->MenuUserValue->trigger();
  QCOMPARE(m_tab->UserValue, QStringLiteral("mein-Schlüssel"));
  openMenu(list->ValueItem(7, 2));
  QVERIFY(!m_tab->MenuUserValue->isVisible());
  // Del in the list removes the selected value's links.
  list->SelectValue(0, 0);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Delete);
  QVERIFY(!m_tab->ValueNode(0, 0)->HasItems());
  m_tab->MenuDisconnectAll->trigger();
  openMenu(list->ValueItem(0, 2));
  QVERIFY(!m_tab->MenuDisconnectAll->isEnabled());
}

void TestEditorLink::dragStartsOnlyWithADocument() {
  TSectionListBox* list = m_tab->ListBoxSection;
  QVERIFY(!list->CanStartDrag());  // the browser has no document yet
  QVERIFY(loadPage());
  QVERIFY(list->CanStartDrag());
  std::unique_ptr<QMimeData> data(list->DragData(3, 2));
  int s = -1;
  int i = -1;
  QVERIFY(TFrameTabEditorLink::DragPayload(data.get(), s, i));
  QCOMPARE(QPair(s, i), QPair(3, 2));
  QMimeData other;
  other.setText(QStringLiteral("{\"section\":1,\"item\":1}"));
  QVERIFY(!TFrameTabEditorLink::DragPayload(&other, s, i));
  // The view refuses the option-button value nowhere by itself; over a
  // page element without a field it refuses every value.
  QVERIFY(!m_h->view->OnDragOver(data.get(), THtmlElementInfo()));
}

void TestEditorLink::progressWindowBreaksOff() {
  TFormProgress progress;
  progress.show();
  QVERIFY(!progress.OnBreak);
  QCOMPARE(progress.windowTitle(), QStringLiteral("Nuvasto®3.0 Formular-Analyse"));
  QTest::keyClick(&progress, Qt::Key_Escape);
  QVERIFY(progress.OnBreak);
  QVERIFY(progress.isVisible());  // the operation closes it when it has stopped
  progress.hide();
  progress.show();
  QVERIFY(!progress.OnBreak);
  progress.close();
  QVERIFY(progress.OnBreak);
  progress.SetStatus(QStringLiteral("Verbinde x"), 3, 10);
  QCOMPARE(progress.lblStatus->text(), QStringLiteral("Verbinde x"));
  QCOMPARE(progress.ProgressBar->maximum(), 10);
  QCOMPARE(progress.ProgressBar->value(), 3);
}

void TestEditorLink::progressWindowShowsTheNewestStatus() {
  // Statuses faster than the screen shows them: every one is announced,
  // and the status line ends on the newest.
  TFormProgress progress;
  progress.show();
  QStringList announced;
  connect(&progress, &TFormProgress::statusChanged, &progress,
          [&](const QString& text) { announced << text; });
  QStringList sent;
  for (int i = 0; i < 300; ++i) {
    sent << QStringLiteral("Verbinde feld%1").arg(i);
    progress.SetStatus(sent.last(), 0, 0);
  }
  QCOMPARE(announced, sent);
  QTRY_COMPARE(progress.lblStatus->text(), sent.last());
  // Shown again, the window shows its first status at once.
  progress.hide();
  progress.show();
  progress.SetStatus(QStringLiteral("Verbinde url"), 1, 2);
  QCOMPARE(progress.lblStatus->text(), QStringLiteral("Verbinde url"));
  QCOMPARE(progress.ProgressBar->value(), 1);
}

void TestEditorLink::userValueDialog() {
  THtmlElementInfo select;
  select.Tag = QStringLiteral("SELECT");
  select.Name = QStringLiteral("country");
  select.Multiple = true;
  select.Options = {{QStringLiteral("Deutschland"), QStringLiteral("d"), false, false},
                    {QStringLiteral("Österreich"), QStringLiteral(" "), false, false},
                    {QStringLiteral("Benutzerwert"), QString(), true, true}};
  TfrmUserValue dialog;
  dialog.SetElement(select);
  dialog.SetValue(QString(120, u'x'));
  QCOMPARE(dialog.Value().size(), TfrmUserValue::MaxLength);
  dialog.show();
  QVERIFY(!dialog.Expanded());
  QCOMPARE(dialog.EditValue->lineWrapMode(), QPlainTextEdit::NoWrap);
  QTest::mouseClick(dialog.btnMore, Qt::LeftButton);
  QVERIFY(dialog.Expanded());
  QCOMPARE(dialog.Notebook->currentWidget()->objectName(), QStringLiteral("SELECT"));
  QCOMPARE(dialog.lblSelectName->text(), QStringLiteral("country"));
  QCOMPARE(dialog.ListViewElements->topLevelItemCount(), 2);  // not the link mark's option
  QCOMPARE(dialog.ListViewElements->topLevelItem(1)->text(1), QStringLiteral("Österreich"));
  QCOMPARE(dialog.ListViewElements->selectionMode(), QAbstractItemView::ExtendedSelection);
  dialog.ListViewElements->setCurrentItem(dialog.ListViewElements->topLevelItem(0));
  emit dialog.ListViewElements->itemDoubleClicked(dialog.ListViewElements->topLevelItem(0), 0);
  QCOMPARE(dialog.Value(), QStringLiteral("d"));
  QCOMPARE(dialog.EditValue->textCursor().selectedText(), QStringLiteral("d"));
  QTest::mouseClick(dialog.btnMore, Qt::LeftButton);
  QVERIFY(!dialog.Expanded());
  // Enter closes with OK for a one-line value.
  QTest::keyClick(dialog.EditValue, Qt::Key_Return);
  QCOMPARE(dialog.result(), int(QDialog::Accepted));

  struct Case {
    const char* tag;
    const char* type;
    const char* page;
  };
  for (const Case& c : {Case{"INPUT", "text", "TEXT"}, Case{"TEXTAREA", "", "AREA"},
                        Case{"INPUT", "radio", "OPTION"}, Case{"INPUT", "checkbox", "OPTION"}}) {
    THtmlElementInfo e;
    e.Tag = QString::fromLatin1(c.tag);
    e.Type = QString::fromLatin1(c.type);
    e.HasType = !e.Type.isEmpty();
    e.Name = QStringLiteral("feld");
    e.Value = QStringLiteral("v");
    e.DefaultValue = QStringLiteral("  ");
    e.MaxLength = 40;
    e.Cols = 30;
    e.Rows = 5;
    TfrmUserValue d;
    d.SetElement(e);
    d.show();
    QTest::mouseClick(d.btnMore, Qt::LeftButton);
    QCOMPARE(d.Notebook->currentWidget()->objectName(), QString::fromLatin1(c.page));
    if (e.IsTextArea()) {
      QCOMPARE(d.EditValue->lineWrapMode(), QPlainTextEdit::WidgetWidth);
      QCOMPARE(d.EditValue->height(), 65);
      QCOMPARE(d.lblAREADefaultValue->text(), QStringLiteral("--"));
      QCOMPARE(d.lblColumns->text(), QStringLiteral("30  Zeilen: 5"));
      // Enter starts a new line here.
      d.EditValue->setPlainText(QStringLiteral("a"));
      d.EditValue->moveCursor(QTextCursor::End);
      QTest::keyClick(d.EditValue, Qt::Key_Return);
      QCOMPARE(d.Value(), QStringLiteral("a\n"));
      QVERIFY(d.isVisible());
    } else if (e.IsOptionButton()) {
      QCOMPARE(d.lblOptionType->text(), e.Type);
      QCOMPARE(d.lblOptionValue->text(), QStringLiteral("v"));
    } else {
      QCOMPARE(d.lblDefaultValue->text(), QStringLiteral("--"));
      QCOMPARE(d.lblMaxLength->text(), QStringLiteral("40"));
    }
  }
}

void TestEditorLink::analysisDropsTheLinksSilently() {
  QVERIFY(loadPage());
  m_tab->LinkNewPage();
  QVERIFY(m_tab->ValueNode(0, 1)->HasItems());
  const int changes = m_changes;
  QVERIFY(m_h->analyse());
  for (int s = 0; s < 8; ++s)
    for (int i = 0; m_tab->ValueNode(s, i); ++i) QVERIFY(!m_tab->ValueNode(s, i)->HasItems());
  QCOMPARE(m_changes, changes);
  QCOMPARE(m_tab->EnumFields(), QString());
  // Linking on the new objects works as before.
  m_tab->LinkNewPage();
  QVERIFY(m_tab->ValueNode(0, 1)->HasItems());
}

NUVA_BROWSER_TEST_MAIN(TestEditorLink)
#include "tst_editorlink.moc"
