// The option-to-category mapping tabs: the two trees, links toggled by real
// drags between them, the context menu, loading from the engine's and the
// generic rows (also by the part of a caption before "("), saving with the
// generic-table skip rule, empty names skipped, deeper levels unsaved, the
// cap of 1000 names and one transaction.

#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "CategoryMappings.h"
#include "CategoryTree.h"
#include "DataFixture.h"
#include "FrameEditorCategory.h"
#include "HtmlElement.h"
#include "TdbConnection.h"
#include "TdbTable.h"

namespace {

// Lists the captions of the nodes linked to node, in the order they sit in its Items.
QStringList linksOf(TCategoryTreeNode* node) {
  QStringList list;
  for (QObject* item : node->Items) list << qobject_cast<TCategoryTreeNode*>(item)->Caption;
  return list;
}

// Searches only the top-level option nodes and returns the first whose caption matches exactly, or
// nullptr.
TCategoryTreeNode* option(TFrameTabEditorCategory& tab, const QString& caption) {
  for (TCustomTreeNode* n : tab.DocumentRoot()->Children)
    if (n->Caption == caption) return qobject_cast<TCategoryTreeNode*>(n);
  return nullptr;
}

// Looks a category up by id through FindById, which the tests also use for ids of the second and
// third level such as 1001 and 100101.
TCategoryTreeNode* category(TFrameTabEditorCategory& tab, int id) {
  return qobject_cast<TCategoryTreeNode*>(tab.CategoryRoot()->FindById(id));
}

}  // namespace

class TestEditorCategory : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void treesFromTheFieldAndTheCategories();
  void treeColoursWithTheFirstShowing();
  void dragsToggleLinks();
  void contextMenu();
  void loadMappings_data();
  void loadMappings();
  void cancelledLoadKeepsWhatItLinked();
  void saveMappings();
  void savedMappingsLoadAgain();
  void aFailingSaveChangesNothing();
  void theSaveWritesAtMostAThousandNames();
  void filterValuesAreBound();

 private:
  // Gives the sorted "name=category" pairs written for one engine and type, read straight from
  // Leq.dat.
  QStringList leqRows(int engine, const QString& type = QStringLiteral("K"));
  // Simulates a real drag: the drag data comes from the dragged node's row, and enter, move and
  // drop events go to the target tree's viewport.
  void dragDrop(TCategoryTreeView* from, TCategoryTreeNode* dragged, TCategoryTreeView* to,
                TCategoryTreeNode* target);

  std::unique_ptr<DataFixture> m_data;
  std::unique_ptr<TNuvaHtmlElement> m_field;
  std::unique_ptr<TFrameTabEditorCategory> m_tab;
  int m_changes = 0;
};

// The fixture has type K categories on three levels (10 to 13 at the top, 1001 and 1002 under 10,
// 100101 under 1001) and one of type L, generic name rows, and engine rows for Alpha (5) and Beta
// (6), including an unknown category 99999 and a row of type C.
void TestEditorCategory::init() {
  m_data = std::make_unique<DataFixture>();
  {
    RowBatch batch;
    m_data->addCategory(10, "K", 0, -1, "Computer");
    m_data->addCategory(11, "K", 0, -1, "Reisen");
    m_data->addCategory(12, "K", 0, -1, "Sport");
    m_data->addCategory(13, "K", 0, -1, "Kultur & Kunst");
    m_data->addCategory(1001, "K", 1, 10, "Hardware");
    m_data->addCategory(1002, "K", 1, 10, "Software");
    m_data->addCategory(100101, "K", 2, 1001, "Drucker");
    m_data->addCategory(5000, "L", 0, -1, "Deutsch");
    const QList<std::tuple<int, const char*, int, const char*>> generic = {{1, "Computer", 10, "K"},
                                                                           {2, "Reise", 11, "K"},
                                                                           {3, "Sport", 12, "K"},
                                                                           {4, "Kultur", 13, "K"},
                                                                           {5, "Deutsch", 5000, "L"}};
    for (const auto& [ind, nam, cat, typ] : generic)
      DataFixture::addRow(
          m_data->dbFolder(), "Geq.dat",
          {{"GeqInd", ind}, {"GeqSta", "C"}, {"GeqNam", nam}, {"GeqCat", cat}, {"GeqTyp", typ}});
    m_data->addEngine(5, "Alpha");
    m_data->addEngine(6, "Beta");
    const QList<std::tuple<int, int, const char*, int, const char*>> own = {{1, 5, "Rechner", 10, "K"},
                                                                            {2, 5, "Urlaub", 11, "K"},
                                                                            {3, 5, "x", 99999, "K"},
                                                                            {4, 5, "Freizeit", 12, "C"},
                                                                            {5, 6, "Rechner", 12, "K"}};
    for (const auto& [ind, mch, nam, cat, typ] : own)
      DataFixture::addRow(m_data->dbFolder(), "Leq.dat",
                          {{"LeqInd", ind},
                           {"LeqSta", "C"},
                           {"LeqMch", mch},
                           {"LeqNam", nam},
                           {"LeqCat", cat},
                           {"LeqTyp", typ}});
  }
  QVERIFY(m_data->start());
  m_field = std::make_unique<TNuvaHtmlElement>(nullptr, 0, 1);
  m_field->Kind = TFormParamType::fptEnum;
  // The padded caption shows trimmed as "Urlaub (Reisen)", and the option of one space is still
  // listed, which gives six top-level options.
  for (const char* caption : {"Rechner", " Urlaub (Reisen) ", "Sport", " ", "(x)", "Kultur"})
    m_field->AddEntry(QString::fromUtf8(caption), QStringLiteral("v"));
  m_tab = std::make_unique<TFrameTabEditorCategory>();
  m_tab->resize(500, 400);
  m_tab->show();
  m_changes = 0;
  m_tab->OnChanged = [this](QObject*) { ++m_changes; };
  // EnumType must be set before LoadCategories; the type L category 5000 then stays out, leaving
  // four top-level categories.
  m_tab->EnumType = QStringLiteral("K");
  m_tab->LoadCategories();
  m_tab->SetEnumElement(m_field.get());
  // Puts the engine table's cursor on Alpha; the loads compare that cursor's engine with
  // MachineName.
  QVERIFY(Data->MchTbl->locate("MchNam", {"Alpha"}));
  m_tab->MachineName = QStringLiteral("Alpha");
}

void TestEditorCategory::cleanup() {
  m_tab.reset();
  m_field.reset();
  m_data.reset();
}

QStringList TestEditorCategory::leqRows(int engine, const QString& type) {
  // Pending writes are flushed first so the raw file rows show what the tab has saved.
  TdbConnection::flushAll();
  QStringList rows;
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), "Leq.dat"))
    if (r.value("LeqMch").toInt() == engine && r.value("LeqTyp").toString() == type)
      rows << r.value("LeqNam").toString() + u'=' + r.value("LeqCat").toString();
  rows.sort();
  return rows;
}

void TestEditorCategory::dragDrop(TCategoryTreeView* from, TCategoryTreeNode* dragged, TCategoryTreeView* to,
                                  TCategoryTreeNode* target) {
  QTreeWidgetItem* source = nullptr;
  for (QTreeWidgetItemIterator it(from); *it; ++it)
    if (from->NodeOf(*it) == dragged) source = *it;
  from->setCurrentItem(source);
  std::unique_ptr<QMimeData> data(from->DragData());
  // If the target row is not found the events go to (2, 2), near the viewport's top-left corner.
  QPoint at(2, 2);
  for (QTreeWidgetItemIterator it(to); *it; ++it)
    if (to->NodeOf(*it) == target) {
      // Scrolling first gives the row a visible rectangle, so its centre hits that row.
      to->scrollToItem(*it);
      at = to->visualItemRect(*it).center();
    }
  QDragEnterEvent enter(at, Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(to->viewport(), &enter);
  QDragMoveEvent move(at, Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(to->viewport(), &move);
  QDropEvent dropped(QPointF(at), Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(to->viewport(), &dropped);
}

void TestEditorCategory::treesFromTheFieldAndTheCategories() {
  QCOMPARE(m_tab->DocumentTreeView->topLevelItemCount(), 6);
  QCOMPARE(m_tab->DocumentTreeView->topLevelItem(1)->text(0), QStringLiteral("Urlaub (Reisen)"));
  // Each option node carries the field entry it was built from as its Data.
  QCOMPARE(option(*m_tab, "Urlaub (Reisen)")->Data, m_field->Entries(1));
  QCOMPARE(m_tab->CategoryTreeView->topLevelItemCount(), 4);
  QCOMPARE(m_tab->CategoryTreeView->topLevelItem(0)->child(0)->text(0), QStringLiteral("Hardware"));
  QCOMPARE(m_tab->CategoryTreeView->topLevelItem(0)->child(0)->child(0)->text(0), QStringLiteral("Drucker"));
  // The field goes away with its page: its options leave the tab.
  m_field.reset();
  QVERIFY(!m_tab->EnumElement());
  QCOMPARE(m_tab->DocumentRoot()->GetChildCount(), 0);
  QCOMPARE(m_tab->DocumentTreeView->topLevelItemCount(), 0);
}

void TestEditorCategory::treeColoursWithTheFirstShowing() {
  // Both trees have the colours of lists that work (a grey tree looked
  // disabled); none needs a style sheet of its own.
  for (TCategoryTreeView* view : {m_tab->DocumentTreeView, m_tab->CategoryTreeView}) {
    QVERIFY(view->isVisible());
    QVERIFY(view->styleSheet().isEmpty());
    QCOMPARE(view->palette().color(QPalette::Base), QApplication::palette(view).color(QPalette::Base));
    QCOMPARE(view->palette().color(QPalette::Text), QApplication::palette(view).color(QPalette::Text));
    QVERIFY(view->palette().color(QPalette::Base) != QColor(0x80, 0x80, 0x80));
  }
  // A tab that was never shown is checked before and after its first show, since its look may only
  // be set up then.
  TFrameTabEditorCategory hidden;
  QVERIFY(hidden.CategoryTreeView->styleSheet().isEmpty());
  hidden.show();
  QVERIFY(hidden.CategoryTreeView->styleSheet().isEmpty());
  QVERIFY(hidden.CategoryTreeView->palette().color(QPalette::Base) != QColor(0x80, 0x80, 0x80));
}

void TestEditorCategory::dragsToggleLinks() {
  // One drag from an option onto a category links the two both ways, counts one change, sets
  // Modified and marks the category row with an icon.
  TCategoryTreeNode* rechner = option(*m_tab, "Rechner");
  TCategoryTreeNode* computer = category(*m_tab, 10);
  dragDrop(m_tab->DocumentTreeView, rechner, m_tab->CategoryTreeView, computer);
  QCOMPARE(linksOf(rechner), QStringList{"Computer"});
  QCOMPARE(linksOf(computer), QStringList{"Rechner"});
  QCOMPARE(m_changes, 1);
  QVERIFY(m_tab->Modified());
  QVERIFY(!m_tab->CategoryTreeView->topLevelItem(0)->icon(0).isNull());
  // The other way round, onto a node of the second level: a second link.
  TCategoryTreeNode* hardware = category(*m_tab, 1001);
  dragDrop(m_tab->CategoryTreeView, hardware, m_tab->DocumentTreeView, rechner);
  QCOMPARE(linksOf(rechner), (QStringList{"Computer", "Hardware"}));
  // The same pair again: the link goes.
  dragDrop(m_tab->DocumentTreeView, rechner, m_tab->CategoryTreeView, computer);
  QCOMPARE(linksOf(rechner), QStringList{"Hardware"});
  QVERIFY(!computer->HasItems());
  QVERIFY(m_tab->CategoryTreeView->topLevelItem(0)->icon(0).isNull());
  // A drag within one tree, or from another tab, is refused.
  const int changes = m_changes;
  dragDrop(m_tab->DocumentTreeView, rechner, m_tab->DocumentTreeView, option(*m_tab, "Sport"));
  TFrameTabEditorCategory other;
  other.LoadCategories();
  other.SetEnumElement(m_field.get());
  // The second tab gets the same field but has no MachineName or EnumType; its drag onto this
  // tab's tree must still change nothing here.
  dragDrop(other.DocumentTreeView, option(other, "Sport"), m_tab->CategoryTreeView, computer);
  QCOMPARE(m_changes, changes);
  QVERIFY(!computer->HasItems());
}

void TestEditorCategory::contextMenu() {
  TCategoryTreeNode* computer = category(*m_tab, 10);
  // 60 options linked to one category: the menu lists 50.
  TNuvaHtmlElement many(nullptr, 0, 2);
  // The ampersand in each caption checks that menu texts escape it.
  for (int i = 0; i < 60; ++i) many.AddEntry(QStringLiteral("Option & %1").arg(i), QString::number(i));
  m_tab->SetEnumElement(&many);
  for (TCustomTreeNode* n : m_tab->DocumentRoot()->Children)
    CategoryMappings::Link(qobject_cast<TCategoryTreeNode*>(n), computer);
  QTreeWidgetItem* row = m_tab->CategoryTreeView->topLevelItem(0);
  const QPoint at = m_tab->CategoryTreeView->visualItemRect(row).center();
  auto open = [&](TCategoryTreeView* view, QPoint p) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, p, view->viewport()->mapToGlobal(p));
    QApplication::sendEvent(view->viewport(), &event);
    QVERIFY(m_tab->PopupMenu->isVisible());
    m_tab->PopupMenu->hide();
  };
  open(m_tab->CategoryTreeView, at);
  QMenu* one = m_tab->PopupMenu->findChild<QMenu*>(QStringLiteral("MenuUnlinkOne"));
  QVERIFY(one);
  QVERIFY(one->isEnabled());
  QCOMPARE(one->actions().size(), TFrameTabEditorCategory::MaxMenuItems);
  // Qt reads a single & as a shortcut marker, so the action text holds it doubled to show the
  // caption as it is.
  QCOMPARE(one->actions().at(1)->text(), QStringLiteral("Option && 1"));
  QCOMPARE(m_tab->PopupMenu->actions().at(1)->text(), QStringLiteral("Verbindungen aufheben\tEntf"));
  // Removing one option from the submenu unlinks just that pair: 59 links stay on Computer and
  // Option & 1 has none.
  one->actions().at(1)->trigger();
  QCOMPARE(computer->Items.size(), 59);
  QVERIFY(!option(*m_tab, "Option & 1")->HasItems());
  QAction* node = m_tab->PopupMenu->findChild<QAction*>(QStringLiteral("MenuUnlinkNode"));
  node->trigger();
  QVERIFY(!computer->HasItems());
  open(m_tab->CategoryTreeView, at);
  // With no links anywhere, both the single-unlink submenu and unlink-all are disabled.
  QVERIFY(!m_tab->PopupMenu->findChild<QMenu*>(QStringLiteral("MenuUnlinkOne"))->isEnabled());
  QVERIFY(!m_tab->PopupMenu->findChild<QAction*>(QStringLiteral("MenuUnlinkAll"))->isEnabled());
  // Del removes every link of the selected node; "Alle" every link.
  CategoryMappings::Link(option(*m_tab, "Option & 3"), computer);
  CategoryMappings::Link(option(*m_tab, "Option & 4"), category(*m_tab, 12));
  m_tab->CategoryTreeView->setCurrentItem(row);
  m_tab->CategoryTreeView->setFocus();
  QTest::keyClick(m_tab->CategoryTreeView, Qt::Key_Delete);
  QVERIFY(!computer->HasItems());
  // Shift+Del leaves the Sport link in place, since unlink-all is still enabled when the menu
  // opens afterwards.
  QTest::keyClick(m_tab->CategoryTreeView, Qt::Key_Delete, Qt::ShiftModifier);
  open(m_tab->CategoryTreeView, at);
  QAction* all = m_tab->PopupMenu->findChild<QAction*>(QStringLiteral("MenuUnlinkAll"));
  QVERIFY(all->isEnabled());
  all->trigger();
  QVERIFY(!m_tab->CategoryRoot()->HasItemsRecursive());
  QVERIFY(!m_tab->DocumentRoot()->HasItemsRecursive());
}

void TestEditorCategory::loadMappings_data() {
  QTest::addColumn<QString>("machine");
  QTest::addColumn<QStringList>("links");  // option=categories
  QTest::addColumn<QList<int>>("progress");
  // Engine rows first, then generic ones; "Urlaub (Reisen)" also by its
  // part before "("; an unknown id and an empty caption link nothing.
  QTest::newRow("engine and generic rows")
      << "Alpha"
      << QStringList{"Rechner=Computer", "Urlaub (Reisen)=Reisen", "Sport=Sport", "Kultur=Kultur & Kunst"}
      << QList<int>{1, 2, 3, 5, 6};
  // The engine cursor stands on another engine than the tab's: its rows
  // do not count.
  QTest::newRow("a new engine: generic rows only")
      << "Neue Seite" << QStringList{"Sport=Sport", "Kultur=Kultur & Kunst"} << QList<int>{1, 2, 3, 5, 6};
}

void TestEditorCategory::loadMappings() {
  QFETCH(QString, machine);
  QFETCH(QStringList, links);
  QFETCH(QList<int>, progress);
  m_tab->MachineName = machine;
  QList<int> reported;
  // The progress callback always gets a non-empty text and a maximum of 6; its cancel flag is left
  // alone here.
  m_tab->OnProgress = [&](const QString& text, int position, int max, bool&) {
    QVERIFY(!text.trimmed().isEmpty());
    QCOMPARE(max, 6);
    reported << position;
  };
  m_tab->LoadMappings();
  QCOMPARE(reported, progress);
  QVERIFY(!m_tab->CancelLoading);
  QStringList found;
  for (TCustomTreeNode* n : m_tab->DocumentRoot()->Children) {
    auto* o = qobject_cast<TCategoryTreeNode*>(n);
    if (o->HasItems()) found << o->Caption + u'=' + linksOf(o).join(u',');
  }
  QCOMPARE(found, links);
  // Loading makes no change the user made.
  QCOMPARE(m_changes, 0);
}

void TestEditorCategory::cancelledLoadKeepsWhatItLinked() {
  int calls = 0;
  // The cancel flag is set on the third progress call; loading stops there and keeps the links
  // already made.
  m_tab->OnProgress = [&](const QString&, int, int, bool& cancel) { cancel = ++calls == 3; };
  m_tab->LoadMappings();
  QVERIFY(m_tab->CancelLoading);
  QCOMPARE(calls, 3);
  QVERIFY(option(*m_tab, "Rechner")->HasItems());
  QVERIFY(option(*m_tab, "Urlaub (Reisen)")->HasItems());
  // Sport comes from the generic rows, which are never reached once loading stops.
  QVERIFY(!option(*m_tab, "Sport")->HasItems());
}

void TestEditorCategory::saveMappings() {
  // Names the generic table gives alone are not repeated for the engine.
  TNuvaHtmlElement field(nullptr, 0, 3);
  for (const char* caption :
       {"Rechner", "Urlaub (Reisen)", "SPORT", "Fußball", "(x)", "Drucker (Laser)", "Tinte"})
    field.AddEntry(QString::fromUtf8(caption), QString());
  m_tab->SetEnumElement(&field);
  auto link = [&](const char* caption, int id) {
    CategoryMappings::Link(option(*m_tab, QString::fromUtf8(caption)), category(*m_tab, id));
  };
  link("Rechner", 10);  // one option, two categories ...
  link("Rechner", 1001);
  link("Fußball", 10);          // ... one category, two options
  link("Urlaub (Reisen)", 11);  // first level: the part before "(" as it stands
  link("SPORT", 12);            // the generic table's "Sport", followed by another category: no row
  link("Fußball", 12);          // another name for it: a row
  link("(x)", 13);              // an empty name: no row
  link("(x)", 1002);
  link("Drucker (Laser)", 1002);  // second level: trimmed
  link("Tinte", 100101);          // third level: not saved
  m_tab->SaveMappings();
  // Worked: Urlaub keeps the space before "(", "(x)" gives an empty name and no row, Drucker comes
  // from "Drucker (Laser)", and Tinte on the third level gives none, so six rows in all.
  QCOMPARE(leqRows(5), (QStringList{"Drucker=1002", "Fußball=10", "Fußball=12", "Rechner=10", "Rechner=1001",
                                    "Urlaub =11"}));
  // The engine's rows of other types and the other engines' rows stay.
  QCOMPARE(leqRows(5, "C"), QStringList{"Freizeit=12"});
  QCOMPARE(leqRows(6), QStringList{"Rechner=12"});
  // New rows get new ids, after the last one.
  QList<int> ids;
  for (const QVariantMap& r : DataFixture::rows(m_data->dbFolder(), "Leq.dat"))
    ids << r.value("LeqInd").toInt();
  std::sort(ids.begin(), ids.end());
  QCOMPARE(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  // Eight rows: of the fixture's five, Alpha's three type K rows, x=99999 among them, are gone;
  // Freizeit and Beta's row stay, and the six new rows are added. The sorted ids have no
  // neighbouring duplicates.
  QCOMPARE(ids.size(), 8);
}

void TestEditorCategory::savedMappingsLoadAgain() {
  // The load links Kultur to 13 through the generic rows; adding Software puts the engine's own
  // link in front.
  m_tab->LoadMappings();
  CategoryMappings::Link(option(*m_tab, "Kultur"), category(*m_tab, 1002));
  m_tab->SaveMappings();
  // A fresh tab loads what was saved, and saving it again keeps it.
  for (int round = 0; round < 2; ++round) {
    TFrameTabEditorCategory again;
    again.LoadCategories();
    again.SetEnumElement(m_field.get());
    again.MachineName = QStringLiteral("Alpha");
    again.LoadMappings();
    QCOMPARE(linksOf(option(again, "Urlaub (Reisen)")), QStringList{"Reisen"});
    QCOMPARE(linksOf(option(again, "Rechner")), QStringList{"Computer"});
    // The engine's own rows first, then the generic ones.
    QCOMPARE(linksOf(option(again, "Kultur")), (QStringList{"Software", "Kultur & Kunst"}));
    QCOMPARE(linksOf(option(again, "Sport")), QStringList{"Sport"});  // from the generic rows
    // Saving in the second round writes the same three rows as the first, so loading and saving
    // again is stable.
    again.SaveMappings();
  }
  // "Sport" and "Kultur" are the generic table's only names for their
  // categories and stay out.
  QCOMPARE(leqRows(5), (QStringList{"Kultur=1002", "Rechner=10", "Urlaub =11"}));
}

void TestEditorCategory::aFailingSaveChangesNothing() {
  const QStringList before = leqRows(5);
  CategoryMappings::Link(option(*m_tab, "Rechner"), category(*m_tab, 10));
  CategoryMappings::Link(option(*m_tab, "Sport"), category(*m_tab, 11));
  int posts = 0;
  // The second post throws, halfway through the save.
  Data->LeqTbl->beforePost = [&](TdbTable&) {
    if (++posts == 2) throw std::runtime_error("disk full");
  };
  // The exception leaves the save, and the file keeps Alpha's old rows, as if no row had been
  // posted.
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_tab->SaveMappings());
  Data->LeqTbl->beforePost = nullptr;
  QCOMPARE(leqRows(5), before);
  // The cursor reads the file as it is.
  Data->LeqTbl->first();
  // The cursor still counts the fixture's five rows after the failed save.
  QCOMPARE(Data->LeqTbl->recordCount(), 5);
  // And a later save goes through.
  m_tab->SaveMappings();
  // Sport on 11 is not the generic table's name for that category (Reise), so it gets its own row.
  QCOMPARE(leqRows(5), (QStringList{"Rechner=10", "Sport=11"}));
}

void TestEditorCategory::theSaveWritesAtMostAThousandNames() {
  TNuvaHtmlElement field(nullptr, 0, 4);
  // 1200 options: the first 600 link to Computer (10), the other 600 to Reisen (11).
  for (int i = 0; i < 1200; ++i) field.AddEntry(QStringLiteral("Option %1").arg(i), QString());
  m_tab->SetEnumElement(&field);
  int i = 0;
  for (TCustomTreeNode* n : m_tab->DocumentRoot()->Children)
    CategoryMappings::Link(qobject_cast<TCategoryTreeNode*>(n), category(*m_tab, i++ < 600 ? 10 : 11));
  // Save stops at MaxNamesPerSave and returns that count. All 600 names for 10 are written, and
  // 400 names for 11 fill the rest up to 1000.
  QCOMPARE(CategoryMappings::Save(m_tab->CategoryRoot(), 5, "K"), CategoryMappings::MaxNamesPerSave);
  const QStringList rows = leqRows(5);
  QCOMPARE(rows.size(), 1000);
  QCOMPARE(rows.filter(QStringLiteral("=11")).size(), 400);
}

void TestEditorCategory::filterValuesAreBound() {
  // A type letter that would change a pasted filter only finds nothing.
  m_tab->EnumType = QStringLiteral("K') or (1=1");
  // The odd type letters are compared as plain values, so the load finds no rows at all.
  m_tab->LoadMappings();
  QVERIFY(!m_tab->DocumentRoot()->HasItemsRecursive());
  m_tab->EnumType = QStringLiteral("'");
  m_tab->LoadMappings();
  QVERIFY(!m_tab->DocumentRoot()->HasItemsRecursive());
  // The Leq rows stay exactly as the fixture wrote them, with Urlaub, unlike the saved "Urlaub ",
  // having no trailing space.
  QCOMPARE(leqRows(5), (QStringList{"Rechner=10", "Urlaub=11", "x=99999"}));
}

QTEST_MAIN(TestEditorCategory)
#include "tst_editorcategory.moc"
