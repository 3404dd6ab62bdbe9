// The report manager page with its browser: views written into the browser
// and their select boxes, the router driven by the pages' own scripts, the
// answer page in its sandboxed frame, the context menu, saving, mailing
// through the desktop's mail program and printing to a PDF file.

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include "DataNuva.h"
#include "EngineFarm.h"
#include "NuvaMethods.h"
#include "Report.h"
#include "ReportBrowser.h"
#include "SubmitUtils.h"
#include "TdbTable.h"
#include "support/ReportFixture.h"
#include "support/ReportView.h"

namespace {

// A project with three runs: run 3 has successes, failures, a time-out and
// a manual entry; run 2 one success. Engine 2 has a kept answer page.
struct Fixture {
  ReportFixture r;
  std::unique_ptr<TSubmissionUtils> utils;
  Fixture() {
    r.engine(1, QStringLiteral("Alpha Suche"));
    r.engine(2, QStringLiteral("Beta <b>Index</b>"));
    r.engine(3, QStringLiteral("Gamma"));
    r.engine(4, QStringLiteral("Delta"));
    r.project(1, QStringLiteral("Mein \"Projekt\" & Co"),
              {{"PrjCou", 3}, {"PrjSuc", 2}, {"PrjFai", 1}, {"PrjTio", 1}, {"PrjMan", 1}, {"PrjSki", 5}});
    r.section(1, 2, {{"startdate", "01.02.2026"}, {"starttime", "08:00:01"}, {"cntsuccess", "1"}});
    r.section(1, 3, {{"startdate", "14.03.2026"}, {"starttime", "09:26:53"}});
    r.row(1, 2, 3, ReportFixture::Success);
    r.row(1, 3, 1, ReportFixture::Success);
    r.row(1, 3, 2, ReportFixture::Success);
    r.row(1, 3, 3, ReportFixture::Failure, 404);
    r.row(1, 3, 4, ReportFixture::Timeout);
    r.row(1, 3, 1, ReportFixture::Manual);
  }
  bool start() {
    if (!r.start(1)) return false;
    utils = std::make_unique<TSubmissionUtils>();
    return true;
  }
};

// Waits for the view written last to be shown with its select boxes set.
bool waitView(TfrmReport& f, QSignalSpy& ready) {
  if (waitFor([&] { return ready.count() > 0; })) {
    ready.clear();
    return true;
  }
  qWarning() << "no view:" << int(f.CurrentReport()) << f.Browser->DocumentComplete() << f.Browser->url()
             << f.Browser->DocumentUrl();
  return false;
}

QString bodyText(TfrmReport& f) {
  return eval(f, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

int selected(TfrmReport& f, const QString& name) {
  return eval(f, QStringLiteral("(function(){var e=document.getElementsByName('%1')[0];"
                                "return e ? e.selectedIndex : -1;})()")
                     .arg(name))
      .toInt();
}

}  // namespace

class TestReport : public QObject {
  Q_OBJECT

 private slots:
  // The views through the router, as the pages' own links and select boxes
  // ask for them, each with its select boxes set by the view by the time it
  // is told ready.
  void viewsAndRouter() {
    Fixture fx;
    QVERIFY(fx.start());
    TfrmReport f;
    f.resize(900, 700);
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    int changes = 0;
    f.OnStatuschanged = [&](QObject*) { ++changes; };

    f.ShowHTMLMenu();
    QVERIFY(waitView(f, ready));
    QCOMPARE(f.CurrentReport(), TReportType::rtMenu);
    QCOMPARE(f.LastProjectId(), 1);
    QCOMPARE(f.LastSubmissionId(), 3);
    QVERIFY(changes > 0);
    // Values from the project show as written, adding no markup.
    QVERIFY(bodyText(f).contains(QStringLiteral("Mein \"Projekt\" & Co")));
    QCOMPARE(eval(f, QStringLiteral("document.getElementsByTagName('b').length")).toInt() > 0, true);

    // A relative link of the menu page arrives like an "about:" one.
    eval(f, QStringLiteral("location.href = 'summary.rpt'; true"));
    QVERIFY(waitView(f, ready));
    QCOMPARE(f.CurrentReport(), TReportType::rtSummary);
    QCOMPARE(selected(f, QStringLiteral("reporttype")), 2);
    const QString summary = bodyText(f);
    QVERIFY2(summary.contains(QStringLiteral("09:26:53")), qPrintable(summary));  // the "Uhrzeit:" row

    // The summary's select box, as a user changes it.
    eval(f, QStringLiteral("var s=document.getElementsByName('reporttype')[0]; s.selectedIndex=7;"
                           "s.dispatchEvent(new Event('change')); true"));
    QVERIFY(waitView(f, ready));
    QCOMPARE(f.CurrentReport(), TReportType::rtDetailFail);
    QCOMPARE(selected(f, QStringLiteral("reporttype")), 7);
    QCOMPARE(selected(f, QStringLiteral("submissionid")), 4);  // the latest run
    QVERIFY(bodyText(f).contains(QStringLiteral("Fehlerhafte Suchmaschinen (1)")));
    QVERIFY(bodyText(f).contains(QStringLiteral("Gamma")));

    // Every run, then run 2 through the run box's addresses.
    eval(f, QStringLiteral("location.href = 'http://gesamt.rpt'; true"));
    QVERIFY(waitView(f, ready));
    QCOMPARE(selected(f, QStringLiteral("submissionid")), 2);
    eval(f, QStringLiteral("location.href = 'http://all.rpt'; true"));
    QVERIFY(waitView(f, ready));
    QCOMPARE(f.CurrentReport(), TReportType::rtDetailAll);
    QVERIFY(bodyText(f).contains(QStringLiteral("Alle Suchmaschinen (6)")));
    eval(f, QStringLiteral("location.href = 'http://submission2.rpt'; true"));
    const bool run2 = waitView(f, ready);
    if (!run2) qDebug() << f.LastSubmissionId() << int(f.CurrentReport()) << eval(f, "location.href");
    QVERIFY(run2);
    QCOMPARE(f.LastSubmissionId(), 2);
    QVERIFY(bodyText(f).contains(QStringLiteral("Alle Suchmaschinen (1)")));
    QCOMPARE(selected(f, QStringLiteral("submissionid")), 0);

    // Sorting by the third column shows its arrow up.
    eval(f, QStringLiteral("location.href = 'http://sort.rpt2'; true"));
    QVERIFY(waitView(f, ready));
    QCOMPARE(f.Pages().SortColumn, 2);
    QVERIFY(eval(f, QStringLiteral("document.querySelector('a[href=\"http://sort.rpt2\"] img').src"))
                .toString()
                .endsWith(QStringLiteral("/UP")));

    // The reseller report covers the latest run again.
    eval(f, QStringLiteral("location.href = 'http://reseller.rpt'; true"));
    const bool resellerShown = waitView(f, ready);
    if (!resellerShown) qWarning() << fx.r.fx.dialogs.messages();
    QVERIFY(resellerShown);
    QCOMPARE(f.CurrentReport(), TReportType::rtReseller);
    QCOMPARE(f.LastSubmissionId(), 3);
    // Its name table: the successful and manual entries of every run.
    const QString reseller = bodyText(f);
    QVERIFY2(reseller.contains(QStringLiteral("Alpha Suche")), qPrintable(reseller));
    QVERIFY(reseller.contains(QStringLiteral("Beta <b>Index</b>")));
    QVERIFY(!reseller.contains(QStringLiteral("Delta")));

    // The report pictures come from the program.
    eval(f, QStringLiteral("location.href = 'http://success.rpt'; true"));
    QVERIFY(waitView(f, ready));
    QVERIFY(waitFor([&] {
      return eval(f, QStringLiteral("(function(){var i=document.querySelector('img[src$=\"/DOWN\"]');"
                                    "return i && i.complete && i.naturalWidth > 0;})()"))
          .toBool();
    }));
  }

  // A view written while the page shown moves on by itself to an address
  // the view refuses (here one that names no view): the browser reports the
  // end of that refused navigation under the new view's address, before
  // the new view has loaded, and no end of the new view after it. The view
  // is told ready once it has loaded, with its select boxes set, and the
  // next view comes too; the page's move is asked for just before and just
  // after the view is written.
  void viewWrittenWhilePageMovesOn_data() {
    QTest::addColumn<bool>("moveFirst");
    QTest::newRow("page moves, then view written") << true;
    QTest::newRow("view written, then page moves") << false;
  }
  void viewWrittenWhilePageMovesOn() {
    QFETCH(bool, moveFirst);
    Fixture fx;
    QVERIFY(fx.start());
    TfrmReport f;
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    f.ShowHTMLMenu();
    QVERIFY(waitView(f, ready));
    const QString move = QStringLiteral("location.href = 'http://nothing.rpt'");
    for (int round = 0; round < 10; ++round) {
      if (moveFirst) f.Browser->page()->runJavaScript(move);
      f.ShowSubmissionSummary();
      if (!moveFirst) f.Browser->page()->runJavaScript(move);
      QVERIFY(waitView(f, ready));
      QCOMPARE(selected(f, QStringLiteral("reporttype")), 2);
      QCOMPARE(eval(f, QStringLiteral("location.href")).toString(), f.Browser->DocumentUrl().toString());
      f.ShowHTMLMenu();
      QVERIFY(waitView(f, ready));
      QCOMPARE(f.CurrentReport(), TReportType::rtMenu);
    }
  }

  // A view replaced while its select boxes are being set: only the view
  // that replaced it is told ready, once it has loaded.
  void viewReplacedWhileItsBoxesAreSet() {
    Fixture fx;
    QVERIFY(fx.start());
    TfrmReport f;
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    f.ShowHTMLMenu();
    // Runs as the menu has loaded, right after the view asked the page to
    // set its boxes.
    f.Browser->WhenDocumentComplete([&] { f.ShowSubmissionSummary(); });
    QVERIFY(waitView(f, ready));
    QCOMPARE(eval(f, QStringLiteral("location.href")).toString(), f.Browser->DocumentUrl().toString());
    QCOMPARE(selected(f, QStringLiteral("reporttype")), 2);
  }

  // The answer page of an engine in its frame: reached from a list, its
  // scripts never run and it cannot reach a local file; the report's own
  // page cannot read files either.
  void answerPageIsolated() {
    Fixture fx;
    QTemporaryDir secretDir;
    const QString secret = secretDir.filePath(QStringLiteral("secret.txt"));
    QFile s(secret);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("top secret");
    s.close();
    const QByteArray hostile =
        "<html><head><title>answer</title><script>document.title='ran';top.location.href='http://menu.rpt';</"
        "script></head>"
        "<body onload=\"top.location.href='http://summary.rpt'\"><p>Antwort der Suchmaschine</p>"
        "<iframe src=\"file://" +
        secret.toUtf8() +
        "\"></iframe>"
        "<img src=\"file://" +
        secret.toUtf8() + "\"></body></html>";
    fx.r.answer(1, 3, QStringLiteral("Beta _b_Index__b_.html"), hostile);
    QVERIFY(fx.start());
    TfrmReport f;
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    QList<QUrl> frameNavigations;
    f.ShowHTMLMenu();
    QVERIFY(waitView(f, ready));
    f.BrowseTo(QStringLiteral("http://success.rpt"));
    QVERIFY(waitView(f, ready));
    // The engine with a kept page is linked to it by its full name.
    const QString href =
        eval(f, QStringLiteral("(function(){var a=document.querySelector('a[href*=\"extern.rpt\"]');"
                               "return a ? a.href : '';})()"))
            .toString();
    QVERIFY2(href.startsWith(QStringLiteral("http://extern.rpt3/")), qPrintable(href));
    // A click on it, as a user makes it.
    eval(f, QStringLiteral("document.querySelector('a[href*=\"extern.rpt\"]').click(); true"));
    QVERIFY(waitView(f, ready));
    // The answer page leaves the view it was reached from.
    QCOMPARE(f.CurrentReport(), TReportType::rtDetailOK);
    // The heading names the engine as it is written, not lower-cased.
    QCOMPARE(f.Pages().ResultEngine, QStringLiteral("Beta _b_Index__b_"));
    QVERIFY(bodyText(f).contains(QStringLiteral("Beta _b_Index__b_")));
    const QString frame = eval(f, QStringLiteral("document.querySelector('iframe').src")).toString();
    QVERIFY2(frame.startsWith(QStringLiteral("report://answer/1_3/")), qPrintable(frame));
    QCOMPARE(eval(f, QStringLiteral("document.querySelector('iframe').getAttribute('sandbox')")).toString(),
             QString());
    QVERIFY(eval(f, QStringLiteral("document.querySelector('iframe').hasAttribute('sandbox')")).toBool());
    // The frame loaded with the page (its load ends before the page's);
    // a round trip later, its scripts have still moved nothing.
    eval(f, QStringLiteral("true"));
    QTest::qWait(300);
    eval(f, QStringLiteral("true"));
    QCOMPARE(ready.count(), 0);
    QVERIFY(f.Pages().CurrentReport == TReportType::rtDetailOK);

    // Neither the report's page nor the answer address reach a local file
    // or a file beside the answer pages.
    eval(f, QStringLiteral("window.r1 = window.r2 = ''; "
                           "fetch('file://%1').then(function(){r1='read'}, function(){r1='blocked'});"
                           "fetch('report://answer/..%2F..%2Fsecret.txt').then(function(x){return x.text()})"
                           ".then(function(t){r2='read:'+t}, function(){r2='blocked'}); true")
                .arg(secret));
    QVERIFY(waitFor([&] { return !eval(f, QStringLiteral("r1 && r2 ? 'x' : ''")).toString().isEmpty(); }));
    QCOMPARE(eval(f, QStringLiteral("r1")).toString(), QStringLiteral("blocked"));
    QCOMPARE(eval(f, QStringLiteral("r2")).toString(), QStringLiteral("blocked"));

    // Served without its scripts: loaded on its own, as a page of the
    // report's profile, its scripts still do not run.
    {
      QWebEnginePage alone(TReportBrowser::Profile());
      bool loaded = false;
      connect(&alone, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
      alone.load(QUrl(frame));
      QVERIFY(waitFor([&] { return loaded; }));
      QString html;
      alone.toHtml([&](const QString& h) { html = h; });
      QVERIFY(waitFor([&] { return !html.isEmpty(); }));
      QVERIFY2(html.contains(QStringLiteral("script-src 'none'")), qPrintable(html));
      QVERIFY(html.contains(QStringLiteral("Antwort der Suchmaschine")));
      QVERIFY(alone.title() != QStringLiteral("ran"));
    }

    // Back to the list it came from.
    f.BrowseTo(QStringLiteral("http://back.rpt/"));
    QVERIFY(waitView(f, ready));
    QCOMPARE(f.CurrentReport(), TReportType::rtDetailOK);
  }

  // A kept answer page is shown in its own encoding and loads nothing from
  // the engine's host while it is shown; the kept file stays as it came.
  void keptAnswerPageReadsRightAndStaysPrivate_data() {
    QTest::addColumn<QByteArray>("text");  // the page's text in its bytes
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("UTF-8 without a label")
        << QByteArray("Danke sch\xC3\xB6n, f\xC3\xBCr Ihren Eintrag") << QByteArray();
    QTest::newRow("UTF-8 with META") << QByteArray("Danke sch\xC3\xB6n, f\xC3\xBCr Ihren Eintrag")
                                     << QByteArray("<meta charset=\"utf-8\">");
    QTest::newRow("code page 1252") << QByteArray("Danke sch\xF6n, f\xFCr Ihren Eintrag") << QByteArray();
  }
  void keptAnswerPageReadsRightAndStaysPrivate() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, head);
    EngineFarm farm;
    farm.on("/*", EngineFarm::html("x"));
    const QByteArray host = farm.base().toLatin1();
    const QByteArray page = "<html><head>" + head + "<link rel=stylesheet href=\"" + host +
                            "/style.css\"><style>@font-face{font-family:F;src:url(" + host +
                            "/font.woff)} p{font-family:F}</style></head><body background=\"" + host +
                            "/bg.png\"><p>" + text + "</p><img src=\"" + host + "/logo.png\"><a href=\"" +
                            host + "/more.html\">mehr</a></body></html>";
    Fixture fx;
    fx.r.answer(1, 3, QStringLiteral("Engine.html"), page);
    QVERIFY(fx.start());
    const QString file = ExeDir() + QStringLiteral("Html/1_3/Engine.html");
    QWebEnginePage alone(TReportBrowser::Profile());
    bool loaded = false;
    connect(&alone, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    alone.load(QUrl(TReportBrowser::AnswerAddress(file)));
    QVERIFY(waitFor([&] { return loaded; }));
    QString shown;
    bool done = false;
    alone.runJavaScript(QStringLiteral("document.body.innerText"), [&](const QVariant& v) {
      shown = v.toString();
      done = true;
    });
    QVERIFY(waitFor([&] { return done; }));
    QVERIFY2(shown.contains(QString::fromUtf8("Danke schön, für Ihren Eintrag")), qPrintable(shown));
    // A round trip later still nothing reached the engine's host.
    QTest::qWait(300);
    QVERIFY2(farm.requests().isEmpty(),
             farm.requests().isEmpty() ? "" : farm.requests().first().path.constData());
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), page);
  }

  // Our own menu in place of the browser's; its items and their states.
  void contextMenu() {
    Fixture fx;
    QVERIFY(fx.start());
    TfrmReport f;
    f.resize(800, 600);
    f.show();
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    f.ShowHTMLMenu();
    QVERIFY(waitView(f, ready));
    QVERIFY(!f.PopupMenuReport->isVisible());
    int asked = 0;
    const auto show = f.Browser->OnShowContextMenu;
    f.Browser->OnShowContextMenu = [&](const QPoint& pos) {
      ++asked;
      show(pos);
    };
    // A right click on the page, as the user makes it: the browser asks
    // for its menu and gets ours.
    QWidget* surface = f.Browser->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(30, 200));
    QVERIFY(waitFor([&] { return f.PopupMenuReport->isVisible(); }));
    QCOMPARE(asked, 1);
    QCOMPARE(f.PopupMenuReport->objectName(), QStringLiteral("PopupMenuReport"));
    // The page is headed as its tab is named.
    QCOMPARE(f.LblReport->text(), QStringLiteral("Berichtmanager"));
    // The browser engine that shows the report, by its own name and version.
    QCOMPARE(f.menIEVersion->text(), QStringLiteral("Browser: Chromium %1 (Qt WebEngine %2)")
                                         .arg(qWebEngineChromiumVersion(), qWebEngineVersion()));
    f.ReportMenu->popup(QPoint(0, 0));
    QCOMPARE(f.menBrowserVersion->text(), f.menIEVersion->text());
    f.ReportMenu->hide();
    QVERIFY(f.Reseller1->isChecked());
    QVERIFY(!f.Reseller1->isEnabled());
    QCOMPARE(f.menSendReport->isEnabled(), fx.utils->MapiAvail());
    f.PopupMenuReport->hide();
    // The detail items of the menu show the lists.
    f.Detail1->actions().at(3)->trigger();
    QVERIFY(waitView(f, ready));
    QCOMPARE(f.CurrentReport(), TReportType::rtDetailTimeout);
    QCOMPARE(f.CurrentSite(), 0);
    // The source view shows what is shown.
    f.Quelltextanzeigen1->trigger();
    QVERIFY(f.SourceView());
    QVERIFY(f.SourceView()->toPlainText().contains(QStringLiteral("Zeitfehler Suchmaschinen (1)")));
    f.SourceView()->window()->close();
  }

  // Saving proposes a name by the view, saves the page shown, and saves
  // nothing when cancelled.
  void save() {
    Fixture fx;
    QVERIFY(fx.start());
    TfrmReport f;
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    QSignalSpy saved(&f, &TfrmReport::saveFinished);
    f.ShowHTMLMenu();
    QVERIFY(waitView(f, ready));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("bericht"));
    fx.r.fx.dialogs.answerFile(target);
    f.SpeichernUnter1->trigger();
    QVERIFY(waitFor([&] { return saved.count() == 1; }));
    QCOMPARE(saved.takeFirst().at(0).toBool(), true);
    const auto& shown = fx.r.fx.dialogs.shown();
    QCOMPARE(shown.last().file.fileName, QStringLiteral("Menu"));
    QCOMPARE(shown.last().file.title, QStringLiteral("Bericht speichern unter"));
    QFile file(target + QStringLiteral(".html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    QVERIFY(content.contains(QStringLiteral("Mein &quot;Projekt&quot; &amp; Co")));
    // Its pictures travel with it; no folder of this machine is named.
    QVERIFY(content.contains(QStringLiteral("data:image/png;base64,")));
    QVERIFY(!content.contains(QStringLiteral("res://")));
    QVERIFY(!content.contains(QCoreApplication::applicationFilePath()));

    // An answer page reached from a list proposes "Detail".
    fx.r.answer(1, 3, QStringLiteral("Gamma.html"), "<p>x</p>");
    f.BrowseTo(QStringLiteral("http://failed.rpt"));
    QVERIFY(waitView(f, ready));
    f.BrowseTo(QStringLiteral("http://extern.rpt/gamma~gamma"));
    QVERIFY(waitView(f, ready));
    fx.r.fx.dialogs.answerFile(QString());  // cancelled
    f.SpeichernUnter2->trigger();
    QVERIFY(waitFor([&] { return saved.count() == 1; }));
    QCOMPARE(saved.takeFirst().at(0).toBool(), false);
    QCOMPARE(fx.r.fx.dialogs.shown().last().file.fileName, QStringLiteral("Detail"));

    // A file that cannot be written is reported and the view goes on.
    fx.r.fx.dialogs.answerFile(dir.filePath(QStringLiteral("missing/folder/x.html")));
    fx.r.fx.dialogs.answer(ModalResult::OK);
    f.SpeichernUnter1->trigger();
    QVERIFY(waitFor([&] { return saved.count() == 1; }));
    QCOMPARE(saved.takeFirst().at(0).toBool(), false);
    QVERIFY(fx.r.fx.dialogs.messages().last().startsWith(QStringLiteral("Der Bericht konnte nicht")));
  }

  // Mailing sends the run summary, whatever is shown (a list, or the
  // reseller report with the engine's user name and password), saved under
  // its fixed name in a private folder, through the desktop's mail program.
  void mail_data() {
    QTest::addColumn<bool>("reseller");
    QTest::addColumn<int>("exitCode");  // of the desktop's mail program
    QTest::newRow("detail list shown") << false << 0;
    QTest::newRow("reseller report shown") << true << 0;
    QTest::newRow("the mail program fails") << false << 3;
  }

  void mail() {
    QFETCH(bool, reseller);
    QFETCH(int, exitCode);
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("args.txt"));
    QFile script(bin.filePath(QStringLiteral("xdg-email")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The copy of the attachment appears whole (written aside, then moved).
    script.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.toUtf8() +
                  "'\nfor a in \"$@\"; do case \"$prev\" in --attach) cp \"$a\" '" + log.toUtf8() +
                  ".part' && mv '" + log.toUtf8() + ".part' '" + log.toUtf8() +
                  ".html';; esac; prev=\"$a\"; done\nexit " + QByteArray::number(exitCode) + "\n"));
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
    struct RestorePath {
      QByteArray path;
      ~RestorePath() { qputenv("PATH", path); }
    } restore{oldPath};

    Fixture fx;
    QVERIFY(fx.start());
    QVERIFY(fx.utils->MapiAvail());
    Data->PrjTbl->edit();
    Data->PrjTbl->fieldByName(QStringLiteral("PrjUna"))->setAsString(QStringLiteral("kunde-login"));
    Data->PrjTbl->fieldByName(QStringLiteral("PrjUpa"))->setAsString(QStringLiteral("Geheim-Wort"));
    Data->PrjTbl->post();
    TfrmReport f;
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    QSignalSpy mailed(&f, &TfrmReport::mailFinished);
    f.ShowHTMLMenu();
    QVERIFY(waitView(f, ready));
    if (reseller) {
      f.ShowResellerReport();
      QVERIFY(waitView(f, ready));
      QCOMPARE(f.CurrentReport(), TReportType::rtReseller);
      QVERIFY(bodyText(f).contains(QStringLiteral("Geheim-Wort")));
    } else {
      f.menDetailClick(0);
      QVERIFY(waitView(f, ready));
    }
    f.menReportClick();
    QVERIFY(f.Senden2->isEnabled());
    f.Senden2->trigger();
    QVERIFY(waitFor([&] { return mailed.count() == 1; }));
    QCOMPARE(mailed.takeFirst().at(0).toBool(), true);
    QCOMPARE(f.CurrentReport(), TReportType::rtSummary);
    QVERIFY(waitFor([&] { return QFile::exists(log + QStringLiteral(".html")); }));
    QFile argsFile(log);
    QVERIFY(argsFile.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(argsFile.readAll()).split(u'\n');
    const int subject = args.indexOf(QStringLiteral("--subject"));
    QVERIFY(subject >= 0);
    QCOMPARE(args.at(subject + 1), QString::fromUtf8("Nuvasto®2.1 Eintragsbericht"));
    const QString all = args.join(u'\n');
    QVERIFY(all.contains(QString::fromUtf8("Eintragssoftware Nuvasto®2.1 vorgenommen")));
    QVERIFY(all.contains(QString::fromUtf8("Auffrischung Ihrer Daten. Unser Bestreben")));
    // One line end: the mail program makes each line end the mail's own.
    QVERIFY(!all.contains(u'\r'));
    QVERIFY(all.contains(QString::fromUtf8("nicht geben.\nGern beraten")));
    const int attach = args.indexOf(QStringLiteral("--attach"));
    QVERIFY(attach >= 0);
    const QString attached = args.at(attach + 1);
    QVERIFY(attached.endsWith(QStringLiteral("/Eintragsbericht.html")));
    QVERIFY(attached.startsWith(f.MailFolder()));
    QVERIFY(!attached.startsWith(QDir::tempPath() + QStringLiteral("/Eintragsbericht.html")));
    QFile copy(log + QStringLiteral(".html"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    const QString sentFile = QString::fromUtf8(copy.readAll());
    QVERIFY(sentFile.contains(QStringLiteral("Eintragszusammenfassung")));
    QVERIFY(sentFile.contains(QStringLiteral("data:image/png;base64,")));
    QVERIFY(!sentFile.contains(QStringLiteral("res://")));
    QVERIFY(!sentFile.contains(QStringLiteral("Geheim-Wort")));
    QVERIFY(!sentFile.contains(QStringLiteral("kunde-login")));
    // A mail program that fails is told; one that hands the mail on is not.
    const QString failed = QString::fromUtf8("Die Mail konnte nicht an das Mailprogramm übergeben werden.");
    if (exitCode != 0) {
      QVERIFY(waitFor([&] { return fx.r.fx.dialogs.messages().contains(failed); }));
    } else {
      QTest::qWait(500);
      QVERIFY(!fx.r.fx.dialogs.messages().contains(failed));
    }
  }

  // Without a mail program on the desktop the mail command says so.
  void mailWithoutMailProgram() {
    Fixture fx;
    QVERIFY(fx.start());
    const QByteArray oldPath = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toUtf8());
    fx.utils->CheckMailProgram();
    qputenv("PATH", oldPath);
    QVERIFY(!fx.utils->MapiAvail());
    TfrmReport f;
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    QSignalSpy mailed(&f, &TfrmReport::mailFinished);
    f.ShowHTMLMenu();
    QVERIFY(waitView(f, ready));
    f.menSendReportClick();
    QVERIFY(waitFor([&] { return mailed.count() == 1; }));
    QCOMPARE(mailed.takeFirst().at(0).toBool(), false);
    QVERIFY(!fx.r.fx.dialogs.messages().isEmpty());
    QCOMPARE(fx.r.fx.dialogs.messages().last(),
             QString::fromUtf8("Die Mail konnte nicht an das Mailprogramm übergeben werden."));
  }

  // Printing writes the page with the view's header and footer.
  void print() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QSKIP("pdftotext (poppler-utils) is not installed");
    Fixture fx;
    QVERIFY(fx.start());
    TfrmReport f;
    QSignalSpy ready(&f, &TfrmReport::viewReady);
    QSignalSpy printed(&f, &TfrmReport::printFinished);
    f.ShowHTMLMenu();
    QVERIFY(waitView(f, ready));
    f.BrowseTo(QStringLiteral("http://all.rpt"));
    QVERIFY(waitView(f, ready));
    // Printed, a report has neither its navigation lists nor a page background.
    QVERIFY(eval(f, QStringLiteral("(function(){var s=document.querySelector('style[media=print]');"
                                   "return !!s && s.textContent.indexOf('select') >= 0 && "
                                   "s.textContent.indexOf('background: none') >= 0;})()"))
                .toBool());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    f.Printer()->setOutputFormat(QPrinter::PdfFormat);
    f.Printer()->setOutputFileName(pdf);
    // The print link of the page prints at once, without the set-up.
    int setups = 0;
    f.ChoosePrinter = [&](QPrinter*) {
      ++setups;
      return true;
    };
    eval(f, QStringLiteral("location.href = 'http://print.rpt/'; true"));
    QVERIFY(waitFor([&] { return printed.count() == 1; }, 60000));
    QCOMPARE(printed.takeFirst().at(0).toBool(), true);
    QCOMPARE(setups, 0);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QString::fromUtf8("Nuvasto®2.1 Detailbericht (Alle Suchmaschinen) Seite 1 von 1")),
             qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("Bericht gedruckt am ") + QDate::currentDate().toString("dd.MM.yyyy")),
        qPrintable(text));
    // The menu's print asks for the set-up first; a cancelled set-up prints
    // nothing.
    f.ChoosePrinter = [&](QPrinter*) {
      ++setups;
      return false;
    };
    f.Drucken1->trigger();
    QCOMPARE(setups, 1);
    QTest::qWait(200);
    QCOMPARE(printed.count(), 0);
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestReport tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_report.moc"
