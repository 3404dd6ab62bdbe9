// Reading some fields of every row of a cursor at once.

#include <QtTest>

#include "NuvaError.h"
#include "TdbTable.h"
#include "TempProgramFolder.h"

class TestTdbReadColumns : public QObject {
  Q_OBJECT

  std::unique_ptr<TempProgramFolder> m_dir;
  std::unique_ptr<TdbDatabase> m_db;

  std::unique_ptr<TdbTable> makeTable() {
    auto t = std::make_unique<TdbTable>();
    t->setDatabaseName("Cols_DB");
    t->setTableName("Det.dat");
    t->addFieldDef("DetInd", TdbFieldType::Integer);
    t->addFieldDef("DetNam", TdbFieldType::String, 20);
    t->addFieldDef("DetSco", TdbFieldType::Integer);
    t->addFieldDef("DetDat", TdbFieldType::DateTime);
    t->indexDefs().append(TdbIndexDef::make("DetSco", "DetSco", false, true));
    t->createTable();
    t->open();
    const QList<std::tuple<int, QString, int, double>> rows{{1, "eins", 5, 45000.5},
                                                            {2, "zwei", 9, 45001.0},
                                                            {3, QString::fromUtf8("drei ä"), 5, 45002.25},
                                                            {4, "vier", 1, 45003.0}};
    for (const auto& [id, name, score, date] : rows) {
      t->append();
      t->fieldByName("DetInd")->setAsInteger(id);
      t->fieldByName("DetNam")->setAsString(name);
      t->fieldByName("DetSco")->setAsInteger(score);
      t->fieldByName("DetDat")->setAsFloat(date);
      t->post();
    }
    return t;
  }

 private slots:
  void init() {
    m_dir = std::make_unique<TempProgramFolder>();
    m_db = std::make_unique<TdbDatabase>("Cols_DB");
    m_db->setLocation(m_dir->mkdir("DB"));
  }
  void cleanup() {
    m_db.reset();
    m_dir.reset();
  }

  void orderFilterAndIds() {
    auto t = makeTable();
    t->first();
    t->next();
    const TdbBookmark at = t->getBookmark();
    // The order of writing, all rows, the fields in the order asked for.
    QVector<qint64> ids;
    auto rows = t->readColumns("DetSco; DetNam;DetDat", &ids);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[2], (QVector<QVariant>{5, QString::fromUtf8("drei ä"), 45002.25}));
    QCOMPARE(ids.size(), 4);
    // The ids are the rows' bookmarks.
    t->gotoBookmark({ids[3]});
    QCOMPARE(t->fieldByName("DetInd")->asInteger(), 4);
    t->gotoBookmark(at);
    // The index's order (descending, ties in the order of writing) and the filter.
    t->setIndexName("DetSco.ind");
    t->setFilter("(DetSco >= 5)");
    t->setFiltered(true);
    rows = t->readColumns("DetInd", &ids);
    QCOMPARE(rows, (QVector<QVector<QVariant>>{{2}, {1}, {3}}));
    // A record filter is applied too; the cursor has not moved.
    t->onFilterRecord = [](TdbTable& r) { return r.fieldByName("DetInd")->asInteger() != 1; };
    t->setFiltered(false);
    t->setFiltered(true);
    QCOMPARE(t->readColumns("DetInd"), (QVector<QVector<QVariant>>{{2}, {3}}));
    QCOMPARE(t->fieldByName("DetInd")->asInteger(), 2);
  }

  void pendingEditAndErrors() {
    auto t = makeTable();
    t->first();
    t->edit();
    t->fieldByName("DetNam")->setAsString("neu");
    QCOMPARE(t->readColumns("DetNam").first().first().toString(), QStringLiteral("neu"));
    QCOMPARE(t->state(), TdbState::Browse);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->readColumns("DetNam;Unbekannt"));
    t->close();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->readColumns("DetNam"));
  }
};

QTEST_MAIN(TestTdbReadColumns)
#include "tst_tdbreadcolumns.moc"
