// Browser commands and the address history: additions, the history in
// [UrlHistoryList] of "Nuvasto.ini" read and written through the ini class,
// command states, a missing browser and the offline switch.

#include <QDir>
#include <QTest>

#include "EditorBrowse.h"
#include "IniFile.h"
#include "ScriptedDialogs.h"
#include "TempProgramFolder.h"
#include "support/BrowserHarness.h"

namespace {

QStringList numbered(const QString& prefix, int from, int to) {
  QStringList list;
  for (int i = from; i <= to; ++i) list << prefix + QString::number(i);
  return list;
}

}  // namespace

class TestEditorBrowse : public QObject {
  Q_OBJECT

 private slots:
  void addUrl_data();
  void addUrl();
  void historyIsLoadedAndSaved_data();
  void historyIsLoadedAndSaved();
  void anUnwritableFileLosesTheHistorySilently();
  void commandStatesAndTheBrowser();
  void withoutBrowserNothingHappens();
};

// Each row gives the history before the call, the address passed to AddUrl and the whole history
// expected after it, front entry first.
void TestEditorBrowse::addUrl_data() {
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<QString>("address");
  QTest::addColumn<QStringList>("after");
  const QStringList two = {QStringLiteral("http://b.example/"), QStringLiteral("http://a.example/")};
  // The query with commas is kept whole as one entry in front of the two older ones, which keep
  // their order.
  QTest::newRow("new goes first") << two << QStringLiteral("http://c.example/x?a=1,2")
                                  << (QStringList{QStringLiteral("http://c.example/x?a=1,2")} + two);
  QTest::newRow("first into an empty list") << QStringList() << QStringLiteral("http://a.example/")
                                            << QStringList{QStringLiteral("http://a.example/")};
  QTest::newRow("other letter case is the same") << two << QStringLiteral("HTTP://A.EXAMPLE/") << two;
  // Addresses starting with "about:" are never recorded, whatever their letter case.
  QTest::newRow("about:blank") << two << QStringLiteral("about:blank") << two;
  QTest::newRow("About:Home") << two << QStringLiteral("About:Home") << two;
  // An address of spaces only is treated like an empty one.
  QTest::newRow("blank") << two << QStringLiteral("   ") << two;
  QTest::newRow("empty") << two << QString() << two;
  QTest::newRow("21st drops the oldest")
      << numbered(QStringLiteral("http://e/"), 1, 20) << QStringLiteral("http://new/")
      << (QStringList{QStringLiteral("http://new/")} + numbered(QStringLiteral("http://e/"), 1, 19));
  // Letters beyond Latin-1 are stored as given, neither encoded nor refused.
  QTest::newRow("not outside the code page")
      << two << QStringLiteral("http://bücher.example/Łódź")
      << (QStringList{QStringLiteral("http://bücher.example/Łódź")} + two);
}

void TestEditorBrowse::addUrl() {
  QFETCH(QStringList, before);
  QFETCH(QString, address);
  QFETCH(QStringList, after);
  // The temporary program folder is created before the wrapper, so whatever history the wrapper
  // loads or saves in Nuvasto.ini stays in that folder.
  TempProgramFolder dir;
  // No browser view is passed; the history code works without one.
  TEditorBrowse browse(nullptr);
  // Assigning History replaces anything loaded from the folder, so each row starts from exactly
  // its own list.
  browse.History = before;
  browse.AddUrl(address);
  QCOMPARE(browse.History, after);
  QVERIFY(browse.History.size() <= TEditorBrowse::MaxHistory);
  // The list is seeded with "old" so the compare shows that FillList replaces the contents instead
  // of appending.
  QStringList list{QStringLiteral("old")};
  browse.FillList(list);
  QCOMPARE(list, after);
}

// Columns: the body of the [UrlHistoryList] section (empty means no section at all), the History a
// new wrapper loads, and the entries written back when it is freed.
void TestEditorBrowse::historyIsLoadedAndSaved_data() {
  QTest::addColumn<QByteArray>("section");
  QTest::addColumn<QStringList>("loaded");
  QTest::addColumn<QStringList>("saved");
  // Count is 3 but key 2 is missing: the gap loads as an empty string in place, and saving drops
  // it and renumbers, so c.example becomes key 2.
  QTest::newRow("gaps") << QByteArray("Count=3\r\n1=http://a.example/\r\n3=http://c.example/?x=1,2,3\r\n")
                        << QStringList{QStringLiteral("http://a.example/"), QString(),
                                       QStringLiteral("http://c.example/?x=1,2,3")}
                        << QStringList{QStringLiteral("http://a.example/"),
                                       QStringLiteral("http://c.example/?x=1,2,3")};
  // With no section nothing loads, yet the save still writes Count=0, as the later compare of
  // Count against the size 0 requires.
  QTest::newRow("no section") << QByteArray() << QStringList() << QStringList();
  // Without Count the numbered keys are not read at all.
  QTest::newRow("count missing") << QByteArray("1=http://a.example/\r\n") << QStringList() << QStringList();
  QTest::newRow("negative count") << QByteArray("Count=-4\r\n1=http://a.example/\r\n") << QStringList()
                                  << QStringList();
  // Count=25 with 25 keys: only keys 1 to 20 load, and only those 20 are written back.
  QByteArray many = "Count=25\r\n";
  for (int i = 1; i <= 25; ++i) many += QByteArray::number(i) + "=http://e/" + QByteArray::number(i) + "\r\n";
  QTest::newRow("more than 20") << many << numbered(QStringLiteral("http://e/"), 1, 20)
                                << numbered(QStringLiteral("http://e/"), 1, 20);
  // An entry of spaces loads as an empty string and is left out of the save, so b.example moves up
  // to key 1.
  QTest::newRow("blank entries") << QByteArray("Count=2\r\n1=   \r\n2=http://b.example/\r\n")
                                 << QStringList{QString(), QStringLiteral("http://b.example/")}
                                 << QStringList{QStringLiteral("http://b.example/")};
}

void TestEditorBrowse::historyIsLoadedAndSaved() {
  QFETCH(QByteArray, section);
  QFETCH(QStringList, loaded);
  QFETCH(QStringList, saved);
  TempProgramFolder dir;
  // The history section sits between two other sections, so the checks further down show that
  // rewriting it leaves them alone.
  dir.write(QStringLiteral("Nuvasto.ini"),
            "[Settings]\r\nAgent=x\r\n" +
                (section.isEmpty() ? QByteArray() : "[UrlHistoryList]\r\n" + section) +
                "[Other]\r\nKey=1\r\n");
  {
    // The scope ends the wrapper's life; the checks that follow read what it wrote when it was
    // destroyed.
    TEditorBrowse browse(nullptr);
    QCOMPARE(browse.History, loaded);
  }
  // Read back from disk by a fresh reader.
  const IniFile ini(dir.file(QStringLiteral("Nuvasto.ini")));
  const QString s = QStringLiteral("UrlHistoryList");
  // The default of -1 makes a missing Count fail the compare, even when nothing was saved.
  QCOMPARE(ini.readInteger(s, QStringLiteral("Count"), -1), saved.size());
  QStringList keys = {QStringLiteral("Count")};
  for (int i = 0; i < saved.size(); ++i) {
    QCOMPARE(ini.readString(s, QString::number(i + 1), QString()), saved.at(i));
    keys << QString::number(i + 1);
  }
  // The section must hold exactly Count and 1..n in that order, so old keys such as 3 in the gap
  // case or 21 to 25 must have been removed.
  QCOMPARE(ini.readSection(s), keys);
  // The rest of the file stays.
  QCOMPARE(ini.readString(QStringLiteral("Settings"), QStringLiteral("Agent"), QString()),
           QStringLiteral("x"));
  QCOMPARE(ini.readString(QStringLiteral("Other"), QStringLiteral("Key"), QString()), QStringLiteral("1"));
  // A restart reads what was saved.
  TEditorBrowse again(nullptr);
  QCOMPARE(again.History, saved);
}

void TestEditorBrowse::anUnwritableFileLosesTheHistorySilently() {
  TempProgramFolder dir;
  ScriptedDialogs dialogs;
  // A folder in the file's place cannot be written (as root, permissions
  // would not stop the write).
  QVERIFY(QDir().mkpath(dir.file(QStringLiteral("Nuvasto.ini"))));
  {
    TEditorBrowse browse(nullptr);
    QVERIFY(browse.History.isEmpty());
    browse.AddUrl(QStringLiteral("http://a.example/"));
  }
  // The failed save on destruction shows no dialog, and the directory is left in place.
  QCOMPARE(dialogs.shown().size(), 0);
  QVERIFY(QFileInfo(dir.file(QStringLiteral("Nuvasto.ini"))).isDir());
}

void TestEditorBrowse::commandStatesAndTheBrowser() {
  TempProgramFolder dir;
  BrowserHarness h;
  // Held in a unique_ptr so it can be freed partway through, once its browser events have been
  // checked.
  auto browse = std::make_unique<TEditorBrowse>(h.view.get());
  int changes = 0;
  browse->OnChange = [&](QObject* sender) {
    QCOMPARE(sender, browse.get());
    ++changes;
  };
  QVERIFY(!browse->CanGoBack());
  QVERIFY(!browse->CanGoForward());
  // Command 2 drives CanGoBack; each state change calls OnChange with the wrapper as sender.
  browse->CommandStateChange(2, true);
  QVERIFY(browse->CanGoBack());
  QCOMPARE(changes, 1);
  browse->CommandStateChange(5, true);  // no flag of its own, still reported
  QCOMPARE(changes, 2);
  browse->CommandStateChange(2, false);
  QVERIFY(!browse->CanGoBack());

  h.farm.on("/a.html", EngineFarm::html(EngineFarm::page("A", "<p>a</p>")));
  h.farm.on("/b.html", EngineFarm::html(EngineFarm::page("B", "<p>b</p>")));
  bool busyWhileLoading = false;
  // Sampling IsBusy inside the view's download-begin event shows the busy state while a page is
  // still loading.
  h.view->OnDownloadBegin = [&] { busyWhileLoading = browse->IsBusy(); };
  // A blank address goes first; the load awaited next is the one for /a.html.
  browse->Go(QStringLiteral("   "));
  browse->Go(h.farm.url("/a.html"));
  QVERIFY(h.waitComplete());
  QVERIFY(busyWhileLoading);
  QVERIFY(!browse->IsBusy());
  browse->Go(h.farm.url("/b.html"));
  QVERIFY(h.waitComplete());
  // WaitUntil is needed because the back and forward flags are set by command state events that
  // can come after the load completes.
  QVERIFY(WaitUntil([&] { return browse->CanGoBack(); }));
  QVERIFY(!browse->CanGoForward());
  browse->GoBack();
  QVERIFY(h.waitComplete());
  QVERIFY(WaitUntil([&] { return browse->CanGoForward(); }));
  QCOMPARE(h.view->LocationName(), QStringLiteral("A"));
  browse->GoForward();
  QVERIFY(h.waitComplete());
  QCOMPARE(h.view->LocationName(), QStringLiteral("B"));
  // Refresh must request the page from the farm again, one request more than before, instead of
  // showing what it already has.
  const int before = h.farm.requestsTo("/b.html").size();
  browse->Refresh();
  QVERIFY(h.waitComplete());
  QCOMPARE(h.farm.requestsTo("/b.html").size(), before + 1);

  // Offline is this browser's state.
  browse->SetOffline(true);
  QVERIFY(browse->Offline());
  QVERIFY(h.view->Offline());
  browse->SetOffline(false);
  QVERIFY(!h.view->Offline());

  // The properties of the page in a box.
  ScriptedDialogs dialogs;
  // The scripted dialog answers the properties box with OK; its text has to hold the page address
  // and the title line.
  dialogs.answer(ModalResult::OK);
  browse->ShowProperties();
  QVERIFY(WaitUntil([&] { return dialogs.shown().size() == 1; }));
  QVERIFY(dialogs.messages().at(0).contains(h.farm.url("/b.html")));
  QVERIFY(dialogs.messages().at(0).contains(QStringLiteral("Titel: B")));

  // Freed, the wrapper saves its history and lets go of the browser's event.
  browse->AddUrl(h.farm.url("/b.html"));
  browse.reset();
  // The view's command-state handler is empty after the wrapper is gone, so later browser events
  // cannot reach freed memory.
  QVERIFY(!h.view->OnCommandStateChange);
  QCOMPARE(IniFile(dir.file(QStringLiteral("Nuvasto.ini")))
               .readString(QStringLiteral("UrlHistoryList"), QStringLiteral("1"), QString()),
           h.farm.url("/b.html"));
}

// Without a browser every command returns quietly, and SetOffline(true) leaves Offline false
// because there is no view to hold the state.
void TestEditorBrowse::withoutBrowserNothingHappens() {
  TempProgramFolder dir;
  TEditorBrowse browse(nullptr);
  browse.Go(QStringLiteral("http://127.0.0.1:1/"));
  browse.GoBack();
  browse.GoForward();
  browse.Refresh();
  browse.ViewSource();
  browse.ShowProperties();
  browse.SetOffline(true);
  QVERIFY(!browse.IsBusy());
  QVERIFY(!browse.Offline());
}

NUVA_BROWSER_TEST_MAIN(TestEditorBrowse)
#include "tst_editorbrowse.moc"
