#include <QtTest>

#include "Cp1252.h"
#include "NuvaError.h"
#include "exportAscii.h"
#include "DataFixture.h"

namespace {

const QString kExists = "Projekt \" %1 \" bereits vorhanden!\r\nNeues Projekt anlegen?";

QList<QVariantMap> projects(const DataFixture& fx) {
  return DataFixture::rows(fx.projectFolder(), "Prj.dat", "PrjInd");
}

}  // namespace

class TestExportAscii : public QObject {
  Q_OBJECT

  static void addShop(DataFixture& fx) {
    RowBatch batch;
    fx.addCategory(3100, "C", 0, -1, "Albanien");
    fx.addCategory(4000, "C", 0, -1, "Deutschland", {{"CatDom", "de"}});
    fx.addCategory(4001, "C", 0, -1, "Österreich", {{"CatDom", "at"}});
    fx.addCategory(5001, "L", 0, -1, "Englisch");
    fx.addProject(1, "Shop",
                  {{"PrjUrl", "http://shop.example"},
                   {"PrjDes", "Line one\r\nLine two\r\n\tindented"},
                   {"PrjTit", "Ä € title"},
                   {"PrjCou", 3},
                   {"PrjDat", 45000.5},
                   {"PrjSuc", 2},
                   {"PrjFai", 1},
                   {"PrjMan", 0},
                   {"PrjTio", 0},
                   {"PrjSki", 4},
                   {"PrjTyp", 0},
                   {"PrjCtr", 4000}});
  }

 private slots:
  void exportWritesOneLinePerField() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    const QString file = fx.dir.file("shop.txt");
    QVERIFY(ExportToASCII(file));
    QCOMPARE(fx.dialogs.messages(), QStringList{"Shop erfolgreich exportiert!"});
    QCOMPARE(fx.dialogs.shown()[0].message.type, MsgType::Information);
    const QByteArray bytes = fx.dir.read("shop.txt");
    QVERIFY(bytes.endsWith("\r\n"));
    const QStringList lines = Cp1252::toUnicode(bytes).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 56);
    QCOMPARE(lines[0], QString("PrjInd=1"));
    QCOMPARE(lines[1], QString("PrjNam=Shop"));
    QCOMPARE(lines[2], QString("PrjKur="));
    QCOMPARE(lines[3], QString("PrjUrl=http://shop.example"));
    QCOMPARE(lines[5], QString("PrjTit=Ä € title"));
    QVERIFY(bytes.contains("PrjTit=\xC4 \x80 title\r\n"));
    QVERIFY(lines.contains("PrjDes=Line one\\nLine two\\n indented"));
    QVERIFY(lines.contains("PrjDat=15.03.2023 12:00:00"));
    QVERIFY(lines.contains("PrjNep="));
    QCOMPARE(lines.last(), QString("PrjRes="));
    for (const QString& l : lines) QVERIFY2(l.contains('='), qPrintable(l));
  }

  void reimportAsNewProjects() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    QVERIFY(fx.data->OpenProject(1));
    const QString file = fx.dir.file("shop.txt");
    ExportToASCII(file);
    fx.dialogs.clear();
    fx.dialogs.answer(ModalResult::Yes);
    QVERIFY(ImportProjectText(file, true));
    QCOMPARE(fx.dialogs.messages(), (QStringList{kExists.arg("Shop"), "Shop(1) erfolgreich importiert!"}));
    QCOMPARE(fx.dialogs.shown()[0].message.type, MsgType::Warning);
    QCOMPARE(fx.dialogs.shown()[0].message.buttons, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
    TdbTable* prj = fx.data->PrjTbl;
    QCOMPARE(prj->state(), TdbState::Browse);
    QCOMPARE(prj->fieldByName("PrjInd")->asInteger(), 2);
    QCOMPARE(fx.data->FNewProjectId, 2);  // the caller confirms it
    QCOMPARE(prj->fieldByName("PrjNam")->asString(), QString("Shop(1)"));
    // Every line of a memo comes back.
    QCOMPARE(prj->fieldByName("PrjDes")->asString(), QString("Line one\r\nLine two\r\n indented"));
    QCOMPARE(prj->fieldByName("PrjTit")->asString(), QString("Ä € title"));
    // A new project has no runs of its own: the counters of the file stay out.
    QCOMPARE(prj->fieldByName("PrjDat")->asFloat(), 0.0);
    QCOMPARE(prj->fieldByName("PrjCou")->asInteger(), 0);
    for (const char* c : {"PrjSuc", "PrjFai", "PrjMan", "PrjTio", "PrjSki"})
      QCOMPARE(prj->fieldByName(c)->asInteger(), -1);
    QCOMPARE(prj->fieldByName("PrjNep")->isNull(), true);
    fx.data->SetNewProjectId();
    fx.dialogs.answer(ModalResult::Yes);
    QVERIFY(ImportProjectText(file, true));
    QCOMPARE(prj->fieldByName("PrjNam")->asString(), QString("Shop(2)"));
    QCOMPARE(projects(fx).size(), 3);
  }

  void importOverwritesExistingButKeepsRunCounters() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("in.txt",
                 "PrjInd=77\r\nPrjNam=shop\r\nPrjInd=78\r\nPrjTit=New title\r\nPrjCou=9\r\nPrjSuc=5\r\n"
                 "PrjMan=5\r\nPrjDat=01.01.2020\r\nPrjTit=second line ignored\r\nCtrBez=calculated\r\n"
                 "Unknown=x\r\nno equals sign\r\nPrjDes=a\\nb\r\nPrjTyp=\r\n");
    QVERIFY(ImportProjectText(fx.dir.file("in.txt"), false));
    QCOMPARE(fx.dialogs.shown().size(), 0);
    const auto rows = projects(fx);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["PrjInd"].toInt(), 1);
    QCOMPARE(rows[0]["PrjNam"].toString(), QString("Shop"));
    QCOMPARE(rows[0]["PrjTit"].toString(), QString("New title"));
    QCOMPARE(rows[0]["PrjDes"].toString(), QString("a\r\nb"));
    QVERIFY(rows[0]["PrjTyp"].isNull());
    QCOMPARE(rows[0]["PrjCou"].toInt(), 3);
    QCOMPARE(rows[0]["PrjSuc"].toInt(), 2);
    QCOMPARE(rows[0]["PrjMan"].toInt(), 0);
    QCOMPARE(rows[0]["PrjDat"].toDouble(), 45000.5);
    QCOMPARE(fx.data->FNewProjectId, -1);
  }

  void importCancelled() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("in.txt", "PrjInd=1\r\nPrjNam=Shop\r\nPrjTit=changed\r\n");
    const auto before = projects(fx);
    fx.dialogs.answer(ModalResult::Cancel);
    QVERIFY(!ImportProjectText(fx.dir.file("in.txt"), true));
    QCOMPARE(fx.dialogs.messages(), QStringList{kExists.arg("Shop")});
    QCOMPARE(projects(fx), before);
    QCOMPARE(fx.data->PrjTbl->state(), TdbState::Browse);
  }

  void badValueLeavesTableIntact_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<ModalResult>("answer");
    QTest::newRow("new project") << "Fresh" << ModalResult::None;
    QTest::newRow("overwrite") << "Shop" << ModalResult::No;
    QTest::newRow("counter name") << "Shop" << ModalResult::Yes;
  }
  void badValueLeavesTableIntact() {
    QFETCH(QString, name);
    QFETCH(ModalResult, answer);
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("in.txt",
                 QString("PrjInd=1\r\nPrjNam=%1\r\nPrjTit=changed\r\nPrjTyp=abc\r\n").arg(name).toLatin1());
    const auto before = projects(fx);
    if (answer != ModalResult::None) fx.dialogs.answer(answer);
    try {
      ImportProjectText(fx.dir.file("in.txt"), true);
      QFAIL("no error");
    } catch (const NuvaError& e) {
      QCOMPARE(e.message(), QString("%1, Zeile 4, Feld PrjTyp:\r\n'abc' ist kein gültiger Integerwert")
                                .arg(fx.dir.file("in.txt")));
    }
    QCOMPARE(projects(fx), before);
    QCOMPARE(fx.data->PrjTbl->state(), TdbState::Browse);
    QCOMPARE(fx.data->FNewProjectId, -1);
  }

  void unreadableFile() {
    DataFixture fx;
    QVERIFY(fx.start());
    QVERIFY_THROWS_EXCEPTION(NuvaError, ImportProjectText(fx.dir.file("missing.txt"), true));
    QVERIFY_THROWS_EXCEPTION(NuvaError, ImportOlderProject(fx.dir.file("missing.txt"), true));
    fx.dir.mkdir("folder.txt");
    QVERIFY_THROWS_EXCEPTION(NuvaError, ExportToASCII(fx.dir.file("folder.txt")));
    QCOMPARE(fx.dialogs.shown().size(), 0);
  }

  void olderProjectFileAsNewProject() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write(
        "old.txt",
        Cp1252::fromUnicode("Project=Neu\r\nURL=http://neu.example\r\nurl=http://second\r\n"
                            "domain=AT\r\ntitle=Titel\tmit Tab\r\naddress=2\r\nfirstname=Jörg\r\n"
                            "land=albanien\r\nlanguage=Englisch\r\nkeyword1=eins\r\nkeyword16=sechzehn\r\n"
                            "type=0\r\ncategory=12\r\nmeta=wahr\r\nspammail=Wahr\r\nauto=Falsch\r\n"
                            "plz=01234\r\nreserved=r\r\n"));
    const double before = tdbToDateTimeValue(QDateTime::currentDateTime());
    QVERIFY(ImportOlderProject(fx.dir.file("old.txt"), true));
    QCOMPARE(fx.dialogs.messages(), QStringList{"Neu erfolgreich importiert!"});
    TdbTable* prj = fx.data->PrjTbl;
    QCOMPARE(prj->state(), TdbState::Edit);  // the caller posts it
    auto f = [&](const char* n) { return prj->fieldByName(n)->asString(); };
    QCOMPARE(f("PrjNam"), QString("Neu"));
    QCOMPARE(f("PrjUrl"), QString("http://neu.example"));
    QCOMPARE(prj->fieldByName("PrjDom")->asInteger(), 4001);
    QCOMPARE(f("PrjTit"), QString("Titel mit Tab"));
    QCOMPARE(prj->fieldByName("PrjAdr")->asInteger(), 2);
    QCOMPARE(f("PrjFna"), QString("Jörg"));
    QCOMPARE(f("PrjLna"), QString());
    QCOMPARE(prj->fieldByName("PrjCtr")->asInteger(), 3100);
    QCOMPARE(prj->fieldByName("PrjLng")->asInteger(), 5001);
    QCOMPARE(f("PrjK01"), QString("eins"));
    QCOMPARE(f("PrjK16"), QString("sechzehn"));
    QCOMPARE(prj->fieldByName("PrjTyp")->asInteger(), 0);
    QCOMPARE(prj->fieldByName("PrjCat")->asInteger(), 12);
    QCOMPARE(f("PrjMet"), QString("N"));
    QCOMPARE(f("PrjSpm"), QString("Y"));
    QCOMPARE(f("PrjAut"), QString("N"));
    QCOMPARE(f("PrjPlz"), QString("01234"));
    QCOMPARE(f("PrjRes"), QString("r"));
    QCOMPARE(prj->fieldByName("PrjCou")->asInteger(), 0);
    QVERIFY(prj->fieldByName("PrjDat")->asFloat() >= before - 0.0001);
    for (const char* c : {"PrjSuc", "PrjFai", "PrjMan", "PrjTio", "PrjSki"})
      QCOMPARE(prj->fieldByName(c)->asInteger(), -1);
    prj->post();
    fx.data->ConfirmProject();
    QCOMPARE(projects(fx).size(), 2);
  }

  void olderProjectFileUnknownNames() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("old.txt", "project=Other\r\nland=Atlantis\r\nlanguage=Klingonisch\r\ndomain=xx\r\n");
    QVERIFY(ImportOlderProject(fx.dir.file("old.txt"), false));
    QCOMPARE(fx.dialogs.shown().size(), 0);
    TdbTable* prj = fx.data->PrjTbl;
    QCOMPARE(prj->fieldByName("PrjCtr")->asInteger(), 4000);
    QCOMPARE(prj->fieldByName("PrjLng")->asInteger(), 5000);
    QCOMPARE(prj->fieldByName("PrjDom")->asInteger(), 4000);
    QVERIFY(prj->fieldByName("PrjAdr")->isNull());
  }

  // From the command line: the project of that name is overwritten; its run
  // counters stay with its report table.
  void olderProjectFileOverwritesExisting() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("old.txt", "project=SHOP\r\ntitle=Neu\r\n");
    QVERIFY(ImportOlderProject(fx.dir.file("old.txt"), false));
    TdbTable* prj = fx.data->PrjTbl;
    QCOMPARE(prj->state(), TdbState::Edit);
    prj->post();
    const auto rows = projects(fx);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["PrjNam"].toString(), QString("Shop"));
    QCOMPARE(rows[0]["PrjTit"].toString(), QString("Neu"));
    QCOMPARE(rows[0]["PrjDes"].toString(), QString());
    QCOMPARE(rows[0]["PrjCou"].toInt(), 3);
    QCOMPARE(rows[0]["PrjDat"].toDouble(), 45000.5);
    QCOMPARE(rows[0]["PrjSki"].toInt(), 4);
  }

  void olderProjectFileWithBadNumber() {
    DataFixture fx;
    addShop(fx);
    QVERIFY(fx.start());
    fx.dir.write("old.txt", "project=Shop\r\ntitle=Neu\r\naddress=Herr\r\n");
    const auto before = projects(fx);
    try {
      ImportOlderProject(fx.dir.file("old.txt"), false);
      QFAIL("no error");
    } catch (const NuvaError& e) {
      QCOMPARE(e.message(), QString("%1, Zeile 3, Feld PrjAdr:\r\n'Herr' ist kein gültiger Integerwert")
                                .arg(fx.dir.file("old.txt")));
    }
    QCOMPARE(fx.data->PrjTbl->state(), TdbState::Browse);
    QCOMPARE(projects(fx), before);
  }
};

QTEST_MAIN(TestExportAscii)
#include "tst_exportascii.moc"
