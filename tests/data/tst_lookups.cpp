/*
 * Tests TData's lookups on a DataFixture database. These cover keyword and contact texts of the
 * open project, category names, paths and lists, the calculated fields of the project and engine
 * tables, and field placeholders and value kinds taken from engine links (Lpa.dat) and generic
 * links (Gpa.dat). They also cover category trees built with progress reports. Each test adds its
 * rows first and calls fx.start() before using fx.data. A lookup can move the shared CatTbl
 * cursor, which the tests check or reset.
 */
#include <QtTest>

#include "CategoryTree.h"
#include "DataFixture.h"

namespace {

// Captions of a tree, depth first, indented by level.
QStringList outline(TCustomTreeNode* node, int depth = 0) {
  QStringList out;
  for (TCustomTreeNode* c : node->Children) {
    // Each line is two spaces per level, then id, caption and value. For example, the grandchild 3
    // reads "    3 Shareware v0".
    out << QString(depth * 2, u' ') + QString("%1 %2 v%3").arg(c->Id).arg(c->Caption).arg(c->Value);
    // Recursing right after each node lists its subtree before its next sibling, which gives
    // depth-first order.
    out += outline(c, depth + 1);
  }
  return out;
}

}  // namespace

// addCategories builds rows shared by several tests. They include orphans whose parent is missing,
// ids in several type ranges, values in CatVal, and one name that exists only in language 2.
class TestLookups : public QObject {
  Q_OBJECT

  // Categories: a small tree, countries, languages, regions.
  static void addCategories(DataFixture& fx) {
    RowBatch batch;
    // Arguments are id, type letter, level, parent id (-1 at the top) and name. Extra fields and a
    // language number may follow.
    fx.addCategory(1, "K", 0, -1, "Computer");
    // The doubled ampersand is stored as written. CategoryPath gives a single one, while
    // ListCategoryNames and the trees keep both.
    fx.addCategory(2, "K", 1, 1, "Software && Games");
    fx.addCategory(3, "K", 2, 2, "Shareware");
    fx.addCategory(4, "K", 0, -1, "Reisen");
    fx.addCategory(5, "K", 1, 99, "Orphan");       // parent missing
    fx.addCategory(6, "K", 2, 5, "Orphan child");  // its parent skipped
    fx.addCategory(3100, "X", 0, -1, "Albanien");
    fx.addCategory(4000, "C", 0, -1, "Deutschland", {{"CatDom", "de"}});
    fx.addCategory(4099, "C", 0, -1, "Beyond");
    fx.addCategory(5000, "L", 0, -1, "Deutsch");
    fx.addCategory(6001, "R", 0, -1, "Bayern");
    fx.addCategory(7001, "V", 0, -1, "Titel", {{"CatVal", 0}});
    fx.addCategory(7002, "V", 1, 7001, "Keyword 1", {{"CatVal", 15}});
    fx.addCategory(8000, "K", 0, -1, "English only", {}, 2);
  }

 private slots:
  void keywordsAndContact() {
    DataFixture fx;
    fx.addProject(1, "A",
                  {{"PrjK01", "a"},
                   {"PrjK02", " "},
                   {"PrjK03", "b "},
                   {"PrjKad", "c d"},
                   {"PrjAdr", 2},
                   {"PrjLna", "Muster"},
                   {"PrjFna", ""},
                   {"PrjCom", " Firma "}});
    fx.addProject(2, "B");
    QVERIFY(fx.start());
    TData& d = *fx.data;
    QVERIFY(d.OpenProject(1));
    // Blank keyword fields are skipped and the others are trimmed. " " drops out, "b " becomes
    // "b", and PrjKad is added last.
    QCOMPARE(d.KeywordsText(", "), QString("a, b, c d"));
    QCOMPARE(d.ContactName(), QString("Muster"));
    // PrjAdr picks the contact form. 2 gives the last name, followed by the first name when one is
    // set. 3 gives the trimmed company, and 0 gives nothing.
    d.PrjTbl->edit();
    d.PrjTbl->fieldByName("PrjFna")->setAsString("Max");
    QCOMPARE(d.ContactName(), QString("Muster Max"));
    d.PrjTbl->fieldByName("PrjAdr")->setAsInteger(3);
    QCOMPARE(d.ContactName(), QString("Firma"));
    d.PrjTbl->fieldByName("PrjAdr")->setAsInteger(0);
    QCOMPARE(d.ContactName(), QString());
    // Cancelling drops the edits made to test ContactName.
    d.PrjTbl->cancel();
    QVERIFY(d.OpenProject(2));
    QCOMPARE(d.KeywordsText(", "), QString());
  }

  void categoryNames() {
    DataFixture fx;
    addCategories(fx);
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // The path runs from the top category down, joined by "; ".
    QCOMPARE(d.CategoryPath(3), QString("Software & Games; Shareware"));
    QCOMPARE(d.CategoryPath(1), QString("Computer"));
    // An orphan whose parent is missing gives just its own name.
    QCOMPARE(d.CategoryPath(5), QString("Orphan"));
    QCOMPARE(d.CategoryPath(77), QString());
    QCOMPARE(d.CategoryParent(3), 2);
    QCOMPARE(d.CategoryParent(77), -1);
    QCOMPARE(d.CategoryName(4), QString("Reisen"));
    QCOMPARE(d.CategoryName(77), QString());
    QCOMPARE(d.CategoryName(8000), QString());  // no name in the current language
    QCOMPARE(d.CategoryNameById(4000), QString("Deutschland"));
    QCOMPARE(d.CategoryNameById(-1), QString());
    QCOMPARE(d.DomainText(4000), QString("de"));
    QCOMPARE(d.DomainText(77), QString());
    // The list is cleared before it is filled, so "stale" does not survive.
    QStringList list{"stale"};
    d.ListCategoryNames(0, -1, list, "K");
    // The listing filters by level, parent and type. Category 8000 has no name in this language
    // and shows as an empty entry.
    QCOMPARE(list, (QStringList{"Computer", "Reisen", ""}));
    d.ListCategoryNames(1, 1, list, "K");
    QCOMPARE(list, QStringList{"Software && Games"});
    // The type letter is matched with letter case, so "k" finds nothing.
    d.ListCategoryNames(1, 1, list, "k");
    QVERIFY(list.isEmpty());
    // The name is matched without regard to letter case, but the type must also match.
    QCOMPARE(d.FindCategoryId(0, -1, "reisen", "K"), 4);
    QCOMPARE(d.FindCategoryId(0, -1, "Reisen", "C"), -1);
  }

  void calculatedFields() {
    DataFixture fx;
    addCategories(fx);
    fx.addEngine(1, "Engine", {{"MchCtr", 4000}});
    const QString description = QString(300, u'd');
    fx.addProject(1, "A",
                  {{"PrjTit", "Zeile 1\r\nZeile\t2"},
                   {"PrjDes", description},
                   {"PrjTel", "0123456789012345678901"},
                   {"PrjCtr", 4000},
                   {"PrjLng", 5000},
                   {"PrjCat", -1},
                   {"PrjDom", 4000}});
    QVERIFY(fx.start());
    TData& d = *fx.data;
    QVERIFY(d.OpenProject(1));
    auto f = [&](const char* n) { return d.PrjTbl->fieldByName(n)->asString(); };
    // The title is given in the one-line form: CRLF becomes backslash-n and the tab becomes a
    // space.
    QCOMPARE(f("TitTxt"), QString("Zeile 1\\nZeile 2"));
    // The description is cut to 200 characters and the phone number to 20.
    QCOMPARE(f("DesTxt"), QString(200, u'd'));
    QCOMPARE(f("TelTxt"), QString("01234567890123456789"));
    QCOMPARE(f("UrlTxt"), QString());
    QCOMPARE(f("CtrBez"), QString("Deutschland"));
    QCOMPARE(f("LngBez"), QString("Deutsch"));
    // A category of -1 gives an empty name.
    QCOMPARE(f("CatBez"), QString());
    QCOMPARE(f("DomBez"), QString("de"));
    QCOMPARE(d.MchTbl->fieldByName("CtrBez")->asString(), QString("Deutschland"));
    d.CatTbl->first();  // the domain lookup moved the shared cursor
    QCOMPARE(d.CatTbl->fieldByName("Ca2Bez")->asString(), QString("Computer"));
  }

  void fieldLinks_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<int>("kind");
    // An engine's own link in Lpa.dat wins over a generic link in Gpa.dat with the same field.
    QTest::newRow("engine link wins") << "Alpha"
                                      << "url"
                                      << "!TITEL!" << 0;
    QTest::newRow("case-blind") << "ALPHA"
                                << "URL"
                                << "!TITEL!" << 0;
    QTest::newRow("generic only") << "Alpha"
                                  << "email"
                                  << "!MAIL!" << 7;
    QTest::newRow("other engine") << "Beta"
                                  << "url"
                                  << "!URL!" << 1;
    // Rows for engines other than Alpha get only the generic links. A name that matches no engine
    // gets no engine link, even for memo.
    QTest::newRow("unknown engine: generic only") << "Nobody"
                                                  << "url"
                                                  << "!URL!" << 1;
    QTest::newRow("unknown engine, engine-only link") << "Nobody"
                                                      << "memo"
                                                      << "" << -1;
    QTest::newRow("no link") << "Alpha"
                             << "nothing"
                             << "" << -1;
    // Kind 99 is outside the known range, so it gives neither a placeholder nor a kind. Kind 56 is
    // still accepted.
    QTest::newRow("kind out of range") << "Alpha"
                                       << "broken"
                                       << "" << -1;
    QTest::newRow("last kind") << "Alpha"
                               << "key"
                               << "!PKEY!" << 56;
    QTest::newRow("dom is not DOM") << "Alpha"
                                    << "dom"
                                    << "!dom!" << 37;
  }
  void fieldLinks() {
    QFETCH(QString, engine);
    QFETCH(QString, field);
    QFETCH(QString, placeholder);
    QFETCH(int, kind);
    DataFixture fx;
    fx.addEngine(1, "Alpha");
    fx.addEngine(2, "Beta");
    int id = 0;
    for (const auto& [mch, par, cat] : std::initializer_list<std::tuple<int, const char*, int>>{
             {1, "url", 0}, {1, "memo", 31}, {1, "broken", 99}, {1, "key", 56}, {1, "dom", 37}})
      DataFixture::addRow(fx.dbFolder(), "Lpa.dat",
                          {{"LpaInd", ++id}, {"LpaMch", mch}, {"LpaPar", par}, {"LpaCat", cat}});
    // The generic names URL and Email match the fields url and email regardless of letter case.
    DataFixture::addRow(fx.dbFolder(), "Gpa.dat", {{"GpaInd", 1}, {"GpaPar", "URL"}, {"GpaCat", 1}});
    DataFixture::addRow(fx.dbFolder(), "Gpa.dat", {{"GpaInd", 2}, {"GpaPar", "Email"}, {"GpaCat", 7}});
    QVERIFY(fx.start());
    TData& d = *fx.data;
    // The engine cursor stands on the engine that has links of its own.
    QVERIFY(d.MchTbl->locate("MchInd", {1}));
    // Although the cursor stands on Alpha, Beta and Nobody get none of Alpha's links. The engine
    // name that is passed decides.
    QCOMPARE(d.FieldPlaceholder(engine, field), placeholder);
    QVERIFY(d.MchTbl->locate("MchInd", {1}));
    QCOMPARE(d.FieldValueKind(engine, field), kind);
  }

  void machinesModifiedFlag() {
    DataFixture fx;
    QVERIFY(fx.start());
    // A fresh start reports the machines as unmodified until SetMachinesModified is called.
    QVERIFY(!fx.data->IsMachinesModified());
    fx.data->SetMachinesModified();
    QVERIFY(fx.data->IsMachinesModified());
  }

  // progress is the one position expected in OnProgress, and -1 means no report at all.
  void trees_data() {
    QTest::addColumn<QString>("typ");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("progress");
    // Orphans 5 and 6 are left out. Category 8000 appears with an empty caption because it has no
    // name in this language.
    QTest::newRow("categories") << "K"
                                << QStringList{"1 Computer v0", "  2 Software && Games v0",
                                               "    3 Shareware v0", "4 Reisen v0", "8000  v0"}
                                << 30;
    // Countries are picked by id, not by type letter. 3100 (type X) is in and 4099 (type C) is
    // out.
    QTest::newRow("countries by id") << "C" << QStringList{"3100 Albanien v0", "4000 Deutschland v0"} << 70;
    QTest::newRow("values") << "V" << QStringList{"7001 Titel v0", "  7002 Keyword 1 v15"} << 0;
    QTest::newRow("site types") << "T" << QStringList{} << 100;
    QTest::newRow("salutations") << "A" << QStringList{} << -1;
    // A type of a single quote gives no nodes and no progress.
    QTest::newRow("quote") << "'" << QStringList{} << -1;
  }
  void trees() {
    QFETCH(QString, typ);
    QFETCH(QStringList, expected);
    QFETCH(int, progress);
    DataFixture fx;
    addCategories(fx);
    QVERIFY(fx.start());
    TData& d = *fx.data;
    QList<int> steps;
    QStringList texts;
    QList<int> maxima;
    QObject listener;
    QObject::connect(&d, &TData::OnProgress, &listener, [&](const QString& text, int pos, int max) {
      texts << text;
      maxima << max;
      steps << pos;
    });
    TCategoryTree tree;
    auto* stale = new TCategoryTreeNode(&tree);
    // GetTree must clear the tree first, or this stale node would appear in the outline.
    tree.AddChild(stale);
    d.GetTree(typ, &tree);
    QCOMPARE(outline(&tree), expected);
    QCOMPARE(steps, progress < 0 ? QList<int>{} : QList<int>{progress});
    for (const QString& text : texts) QCOMPARE(text, QString("Lade Kategorien..."));
    for (int max : maxima) QCOMPARE(max, 100);
    // After building, the filter on CatTbl is removed and its controls are enabled again.
    QVERIFY(d.CatTbl->filter().isEmpty());
    QVERIFY(!d.CatTbl->filtered());
    QVERIFY(!d.CatTbl->controlsDisabled());
  }
};

// QTEST_MAIN supplies main() and runs each private slot of TestLookups.
QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"
