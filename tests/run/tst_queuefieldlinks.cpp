// The field links read once per run answer as the data module does.

#include <QtTest>

#include "DataFixture.h"
#include "QueueFieldLinks.h"
#include "TdbConnection.h"

class TestQueueFieldLinks : public QObject {
  Q_OBJECT

 private slots:
  // Both rows must give the same answers: one with the LpaMch index of Lpa.dat in place, one with
  // that index removed.
  void sameAnswersAsTheDataModule_data() {
    QTest::addColumn<bool>("engineIndex");
    QTest::newRow("links by the engine index") << true;
    QTest::newRow("a links table without it") << false;
  }
  void sameAnswersAsTheDataModule() {
    QFETCH(bool, engineIndex);
    DataFixture f;
    {
      RowBatch batch;
      f.addEngine(1, "Alpha");
      f.addEngine(2, "Beta");
      f.addEngine(3, "alpha");  // a second engine of that name: the first one counts
      auto lpa = [&](int id, int engine, const char* field, int kind) {
        f.addRow(f.dbFolder(), "Lpa.dat",
                 {{"LpaInd", id}, {"LpaMch", engine}, {"LpaPar", field}, {"LpaCat", kind}});
      };
      auto gpa = [&](int id, const char* field, int kind) {
        f.addRow(f.dbFolder(), "Gpa.dat", {{"GpaInd", id}, {"GpaPar", field}, {"GpaCat", kind}});
      };
      lpa(1, 1, "url", 2);
      lpa(2, 1, "Titel", 0);
      lpa(3, 1, "TITEL", 31);  // a later row of the same name
      lpa(4, 2, "url", 99);    // no placeholder: no generic link either
      lpa(5, 3, "mail", 7);
      lpa(6, 1, "Größe", 32);
      gpa(1, "url", 1);
      gpa(2, "mail", 7);
      gpa(3, "MAIL", 8);
      gpa(4, "name", 4);
    }
    // Deletes the LpaMch index, flushes every open connection so the change reaches the file, and
    // checks that the stored schema no longer lists it.
    if (!engineIndex) {
      TdbDatabase db(QStringLiteral("FieldLinksTest"));
      db.setLocation(f.dbFolder());
      TdbTable t;
      t.setDatabaseName(db.alias());
      t.setTableName("Lpa.dat");
      t.deleteIndex("LpaMch");
      TdbConnection::flushAll();
      for (const TdbIndexDef& i : TdbConnection::readSchema(f.dbFolder() + "Lpa.dat").indexes)
        QVERIFY(i.name != "LpaMch");
    }
    QVERIFY(f.start());
    TQueueFieldLinks links(f.data.get());
    // Engine names differ only in letter case or are unknown or empty; the fields add case
    // variants, umlauts, an unlinked name and an empty one.
    const QStringList engines{"Alpha", "ALPHA", "Beta", "Gamma", ""};
    const QStringList fields{"url", "URL", "titel", "mail", "Mail", "name", "größe", "GRÖSSE", "none", ""};
    int linked = 0;
    for (const QString& engine : engines) {
      for (const QString& field : fields) {
        // The data module's own answer is the reference for every engine and field pair, linked or
        // not.
        const QString expected = f.data->FieldPlaceholder(engine, field);
        QCOMPARE(links.FieldPlaceholder(engine, field), expected);
        if (!expected.isEmpty()) ++linked;
      }
    }
    // Guards that more than ten pairs are linked, so the comparison does not pass on empty answers
    // alone.
    QVERIFY(linked > 10);
    QCOMPARE(links.FieldPlaceholder("alpha", "url"), QString("!BASE!"));
    // Beta's own url row wins over the generic url row and yields an empty placeholder; Gamma has
    // no rows of its own and takes the generic mail link.
    QCOMPARE(links.FieldPlaceholder("Beta", "url"), QString());
    QCOMPARE(links.FieldPlaceholder("Gamma", "mail"), QString("!MAIL!"));
  }
};

QTEST_MAIN(TestQueueFieldLinks)
#include "tst_queuefieldlinks.moc"
