// Reading some fields of every row of a cursor at once, as lists of values
// or row by row.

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

  void scanRowByRow() {
    auto t = makeTable();
    // A row whose time was never set.
    t->append();
    t->fieldByName("DetInd")->setAsInteger(5);
    t->fieldByName("DetNam")->setAsString("neu");
    t->fieldByName("DetSco")->setAsInteger(7);
    t->post();
    t->first();
    QVector<qint64> ids;
    const auto rows = t->readColumns("DetInd;DetNam;DetSco;DetDat", &ids);
    // The same rows, ids and values as the lists, in the same order.
    QVector<qint64> scannedIds;
    QVector<QVector<QVariant>> scanned;
    QStringList texts;
    t->scanColumns("DetInd;DetNam;DetSco;DetDat", [&](const TdbColumnRow& row) {
      scannedIds << row.rowId();
      scanned << QVector<QVariant>{row.value(0), row.value(1), row.value(2), row.value(3)};
      texts << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(row.asInteger(0))
                   .arg(row.asString(1))
                   .arg(row.isNull(3) ? "null" : "set")
                   .arg(row.asInteger(2))
                   .arg(row.asFloat(3), 0, 'g', 10);
    });
    QCOMPARE(scannedIds, ids);
    QCOMPARE(scanned, rows);
    QCOMPARE(texts, (QStringList{"1|eins|set|5|45000.5", "2|zwei|set|9|45001",
                                 QString::fromUtf8("3|drei ä|set|5|45002.25"), "4|vier|set|1|45003",
                                 "5|neu|null|7|0"}));
    QVERIFY(!scanned.last()[3].isValid());

    // Index order, condition and record filter as the lists have them; the
    // cursor stays on its row.
    t->setIndexName("DetSco.ind");
    t->setFilter("(DetSco >= 5)");
    t->setFiltered(true);
    t->onFilterRecord = [](TdbTable& r) { return r.fieldByName("DetInd")->asInteger() != 1; };
    t->setFiltered(false);
    t->setFiltered(true);
    t->first();
    const qint64 at = t->getBookmark().rowId;
    QList<qint64> order;
    t->scanColumns("DetInd", [&](const TdbColumnRow& row) { order << row.asInteger(0); });
    QCOMPARE(order, (QList<qint64>{2, 5, 3}));
    QCOMPARE(t->getBookmark().rowId, at);

    // A handler that reads the table meanwhile, the same fields through the
    // same cursor, does not cut the walk short.
    order.clear();
    int inner = 0;
    t->scanColumns("DetInd", [&](const TdbColumnRow& row) {
      order << row.asInteger(0);
      inner += int(t->readColumns("DetInd").size());
    });
    QCOMPARE(order, (QList<qint64>{2, 5, 3}));
    QCOMPARE(inner, 9);
  }

  void scanErrors() {
    auto t = makeTable();
    int calls = 0;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             t->scanColumns("DetNam;Unbekannt", [&](const TdbColumnRow&) { ++calls; }));
    QCOMPARE(calls, 0);
    t->close();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->scanColumns("DetNam", [&](const TdbColumnRow&) { ++calls; }));
    QCOMPARE(calls, 0);
  }
};

QTEST_MAIN(TestTdbReadColumns)
#include "tst_tdbreadcolumns.moc"
