// The start page under the offscreen platform: its components, the start
// checks and boxes, the confirmation, abandoned starts, the command-line
// letters, counters and title, the channel displays, and the end of a run.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryFile>
#include <QtTest>

#include "DiskSpace.h"
#include "IniFile.h"
#include "NuvaConst.h"
#include "SaveSettings.h"
#include "dsprogrs.h"
#include "support/PageHarness.h"

namespace {

// Base window title that the page's title updates are compared against; a percentage in brackets
// is appended while minimised.
const QString kTitle = QString::fromUtf8("Nuvasto®2.1");

// Reads the project's run counter. Every start that is abandoned must leave it at the value it had
// before, which is 1 in most tests here.
int runNumber(PageHarness& h) {
  return h.data->PrjTbl->fieldByName("PrjCou")->asInteger();
}

// Writes each key of the map as a field value of the current project row between edit() and
// post(), so the page reads the new values at the next start. The keys must be field names of the
// project table.
void setProject(PageHarness& h, const QVariantMap& values) {
  TdbTable* prj = h.data->PrjTbl;
  prj->edit();
  for (auto it = values.cbegin(); it != values.cend(); ++it) prj->fieldByName(it.key())->setValue(it.value());
  prj->post();
}

// A probe that reports this many free bytes on a drive of 10 GB.
struct FreeSpace {
  // Installs a disk probe that answers every drive query with a total of 1e10 bytes and the given
  // free bytes.
  explicit FreeSpace(double free) {
    SetDiskSpaceProbe([free](const QString&) { return TDiskSpaceInfo{1e10, free}; });
  }
  // Passes an empty probe on destruction, so a test that returns early on a failed check does not
  // leave its fake free space for later tests.
  ~FreeSpace() { SetDiskSpaceProbe({}); }
};

// The page is idle: Start on, Cancel off, the channel count and the
// fast-submission switch on, no run.
bool idle(const TfrmSubmission& p) {
  // All five conditions are needed: a start that is abandoned halfway could re-enable Start but
  // leave Cancel or the channel controls in their running state.
  return p.ButtonStart->isEnabled() && !p.ButtonCancel->isEnabled() && p.EditNoChannels->isEnabled() &&
         p.CheckBoxFastSubmission->isEnabled() && !p.QueueProcessing();
}

}  // namespace

// Each private slot is one Qt Test function. The functions ending in _data supply the rows for the
// function of the same name without the suffix.
class TestSubmissionPage : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init() before every test function. Resetting the global settings keeps values
  // such as Channels, FastSubmission and FirstPreference from carrying over from one test to the
  // next.
  void init() { ProgramSettings = TProgramSettings{}; }

  // Checks the page as loaded with no language rows: object names, default German captions,
  // ranges, menu entries and the idle state.
  void componentsByName() {
    PageHarness h;
    QVERIFY(h.startPage());
    TfrmSubmission& p = *h.page;
    QCOMPARE(p.objectName(), QStringLiteral("frmSubmission"));
    QCOMPARE(p.minimumSize(), QSize(602, 440));
    const QMap<QString, QString> captions{
        {"GroupBoxState", "Status"},
        {"LabelStateOverall", "Gesamtstatus:"},
        {"LabelTextReady", "Fertig:"},
        {"LabelTextSuccess", "Erfolgreich:"},
        {"LabelTextLeft", "Verbleibend:"},
        {"LabelTextFailure", "Fehlerhaft:"},
        {"LabelTextTimeOut", "Zeitfehler:"},
        {"LabelLoadedSites", "Empfangen:"},
        {"LabelTextTime", "Vergangene Zeit:"},
        {"GroupBoxFastSubmission", "Schnelleintrag"},
        {"CheckBoxFastSubmission", "Aktiviert"},
        {"GroupBoxNumberOfChannels", QString::fromUtf8("Anzahl Kanäle")},
        {"GroupBoxChannels", QString::fromUtf8("Kanäle")},
        {"ButtonStart", "&Start"},
        {"ButtonCancel", "&Abbrechen"},
    };
    // Looks up each caption entry by its object name and reads the title of a group box, the text
    // of a label or the text of a button, where check boxes count as buttons. An object of any
    // other type keeps an empty caption, so the comparison fails.
    for (auto it = captions.cbegin(); it != captions.cend(); ++it) {
      QObject* o = p.findChild<QObject*>(it.key());
      QVERIFY2(o, qPrintable(it.key()));
      QString caption;
      if (auto* g = qobject_cast<QGroupBox*>(o)) caption = g->title();
      if (auto* l = qobject_cast<QLabel*>(o)) caption = l->text();
      if (auto* b = qobject_cast<QAbstractButton*>(o)) caption = b->text();
      QCOMPARE(caption, it.value());
    }
    // Every counter label starts at the text "0" before any statistics arrive.
    for (const char* n : {"LabelStateReady", "LabelStateSuccess", "LabelStateLeft", "LabelStateFailure",
                          "LabelStateTimeOut", "LabelStateLoadedSites"})
      QCOMPARE(p.findChild<QLabel*>(n)->text(), QStringLiteral("0"));
    QCOMPARE(p.findChild<QLabel*>("LabelTextReady")->toolTip(),
             QStringLiteral("Anzahl der fertig angemeldeten Suchmaschinen"));
    QCOMPARE(p.findChild<QLabel*>("LabelStateTimeOut")->toolTip(),
             QString::fromUtf8("Anzahl der Suchmaschinen mit Zeitüberschreitung"));
    QVERIFY(p.findChild<QProgressBar*>("ProgressBarStateOverall"));
    QVERIFY(p.findChild<QWidget*>("PanelStateMiddle"));
    QVERIFY(p.findChild<QScrollArea*>("ScrollBoxChannels"));
    QVERIFY(p.findChild<QPushButton*>("ButtonHelp"));
    auto* spin = p.findChild<QSpinBox*>("EditNoChannels");
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), 1);
    // The spin range 1..21 matches the 21 channel displays, and SetChannels clamps to the same
    // range.
    QCOMPARE(spin->maximum(), 21);
    QVERIFY(!spin->wrapping());

    // The menu: one top item with its three entries, group 2.
    QVERIFY(p.findChild<QMenuBar*>("MenuSubmission"));
    // Menus() lists the page's own top-level menus. It must hold exactly one, which carries a
    // GroupIndex property of 2.
    QCOMPARE(p.Menus().size(), 1);
    QMenu* menu = p.Menus().first();
    QCOMPARE(menu->objectName(), QStringLiteral("MenuSubmit"));
    QCOMPARE(menu->title(), QStringLiteral("Eintragsvorgang"));
    QCOMPARE(menu->property("GroupIndex").toInt(), 2);
    QStringList items;
    // Separators are recorded as "-" so that their position between the entries is compared too.
    for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(items, (QStringList{"Schnelleintrag", "-", "Start", "Abbrechen"}));

    // 21 channel displays in the scroll box.
    for (int n = 1; n <= 21; ++n) {
      // Channels are numbered from 1. Each box must sit inside the scroll area's content widget,
      // so the channels scroll together.
      QVERIFY(p.ChannelLabel(n) && p.ChannelBox(n));
      QVERIFY(p.ScrollBoxChannels->widget()->isAncestorOf(p.ChannelBox(n)));
    }
    QVERIFY(idle(p));
    QCOMPARE(p.ChannelCaption, QStringLiteral("Kanal "));
    QCOMPARE(p.OverallCaption, QStringLiteral("Gesamtstatus "));
  }

  // The page's texts come from the language table: components by their
  // names, run-time texts by their keys; missing component texts are added.
  void languageTexts() {
    PageHarness h;
    // Counter for LngInd, raised on every added row so each language row gets its own index.
    int id = 1;
    auto text = [&](const char* obj, const char* kind, const QString& t) {
      // Adds one row for language 1 and form frmSubmission. LngPro selects the kind of text:
      // Caption and Hint for components, RTCaption for run-time captions and RTMsgDlg for
      // message-box texts.
      h.addRow(h.dbFolder(), "Lng.dat",
               {{"LngInd", id++},
                {"LngSpr", 1},
                {"LngFrm", "frmSubmission"},
                {"LngObj", obj},
                {"LngPro", kind},
                {"LngTxt", t}});
    };
    text("ButtonStart", "Caption", "&Los");
    text("LabelTextReady", "Hint", "Engines done");
    // Run-time texts are found by their keys rather than by object names. These two keys feed
    // ChannelCaption and OverallCaption.
    text("KanalLbl3", "RTCaption", "Channel ");
    text("StatusLbl9", "RTCaption", "Overall ");
    text("MsgDlgNoMachines", "RTMsgDlg", "No engine chosen!");
    // The rows must exist before the page starts, because the texts are applied when it loads.
    QVERIFY(h.startPage());
    TfrmSubmission& p = *h.page;
    QCOMPARE(p.ButtonStart->text(), QStringLiteral("&Los"));
    QCOMPARE(p.LabelTextReady->toolTip(), QStringLiteral("Engines done"));
    QCOMPARE(p.ChannelCaption, QStringLiteral("Channel "));
    QCOMPARE(p.OverallCaption, QStringLiteral("Overall "));
    // The menu has no row here, so it keeps its built-in title.
    QCOMPARE(p.MenuSubmit->title(), QStringLiteral("Eintragsvorgang"));
    // GroupBoxChannels had no Caption row before the start; finding one afterwards shows the page
    // wrote its missing default text back into the table.
    bool added = false;
    for (const QVariantMap& r : h.rows(h.dbFolder(), "Lng.dat"))
      added = added || (r["LngObj"] == "GroupBoxChannels" && r["LngPro"] == "Caption");
    QVERIFY(added);
    // With no engine name, the channel label shows ChannelCaption followed by the number, here
    // "Channel " + 4.
    p.ChannelProgress(QString(), 4, QString(), 0, 1, false);
    QCOMPARE(p.ChannelLabel(4)->text(), QStringLiteral("Channel 4"));
    // The first box to appear takes Yes and the second takes Cancel. The second box is the
    // no-engine message, which must use the translated text.
    h.dialogs.answer(ModalResult::Yes);
    h.dialogs.answer(ModalResult::Cancel);
    h.page->ButtonStartClick();
    QCOMPARE(h.dialogs.messages().value(1), QStringLiteral("No engine chosen!"));
  }

  // Missing project data, a bare address, Cancel in the save question or
  // the preferences prompt: no run, nothing changed.
  void startChecks_data() {
    // kind chooses the failure, boxes lists the expected message prefixes in order, calls lists
    // the host calls expected, and status is the overall label text afterwards.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("status");
    // A missing item is listed under its field name, and the host receives a "page 0" call.
    QTest::newRow("missing items") << "missing" << QStringList{"Fehlende Projektfelder!\r\n- Titel\r\n"}
                                   << QStringList{"page 0"} << "Gesamtstatus:";
    // A bare address stops the start before any host call.
    QTest::newRow("bare address") << "bare"
                                  << QStringList{QString::fromUtf8(
                                         "Sie müssen zunächst das Projekt speichern")}
                                  << QStringList{} << "Gesamtstatus:";
    // A save refused by the host shows no box, but the save call is still recorded.
    QTest::newRow("save cancelled") << "save" << QStringList{} << QStringList{"save"} << "Gesamtstatus:";
    // The preferences prompt comes after the save. The status already reads the preparation text
    // when the prompt is cancelled, and it is not reset.
    QTest::newRow("preferences cancelled")
        << "prefs" << QStringList{"Sie haben noch keine Programm-Einstellungen"} << QStringList{"save"}
        << "Start wird vorbereitet...";
  }
  void startChecks() {
    QFETCH(QString, kind);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, calls);
    QFETCH(QString, status);
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine("alpha"));
    QVERIFY(h.startPage());
    // A fake entry page on the same data. Setting missing marks one of its items as absent.
    FakePage entry(h.data.get());
    if (kind == "missing") entry.missing = {2};
    if (kind == "bare") setProject(h, {{"PrjUrl", "http://"}});
    if (kind == "save") h.saveAnswer = false;
    if (kind == "prefs") ProgramSettings.FirstPreference = false;
    // One Cancel answer is queued per expected box.
    for (int i = 0; i < boxes.size(); ++i) h.dialogs.answer(ModalResult::Cancel);

    h.page->ButtonStartClick();
    const QStringList shown = h.dialogs.messages();
    // The exact count also shows that no further box, such as the confirmation, followed the
    // refusal.
    QCOMPARE(shown.size(), boxes.size());
    for (int i = 0; i < boxes.size(); ++i) QVERIFY2(shown[i].startsWith(boxes[i]), qPrintable(shown[i]));
    if (kind == "bare") {
      QCOMPARE(h.dialogs.shown()[0].message.type, MsgType::Error);
      QCOMPARE(h.dialogs.shown()[0].message.buttons, MsgButtons(MsgButton::OK));
    }
    // Every case must leave no trace: no screen-saver or page-enable calls, no queued engine, the
    // run counter unchanged and the controls idle.
    QCOMPARE(h.hostCalls, calls);
    QCOMPARE(h.page->LabelStateOverall->text(), status);
    QCOMPARE(runNumber(h), 1);
    QVERIFY(h.saver.calls.isEmpty());
    QVERIFY(h.enables.isEmpty());
    QVERIFY(idle(*h.page));
    QCOMPARE(h.farm.count(), 0);
  }

  // The comparison with the bare address is case-sensitive.
  void capitalAddressPasses() {
    PageHarness h;
    QVERIFY(h.startPage());
    setProject(h, {{"PrjUrl", "HTTP://"}});
    QVERIFY(!h.startRun(ModalResult::Cancel));
    QCOMPARE(h.dialogs.messages().size(), 1);
    QVERIFY(h.dialogs.messages()[0].startsWith("2. Automatischer Eintragsvorgang"));
  }

  void confirmationText_data() {
    // project holds field values to write, selMails the ticked senders, retry sets the
    // repeated-run flag, and lines are whole lines that must appear in the box.
    QTest::addColumn<QVariantMap>("project");
    QTest::addColumn<QStringList>("selMails");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QStringList>("lines");
    // The padded postcode must appear trimmed ("12345 Berlin"). The seven-character password is
    // shown as seven stars after the user name. The name appears as last name, then first name.
    // PrjLng 5000 matches the category added with the language "Deutsch".
    const QVariantMap base{
        {"PrjTyp", 0},          {"PrjUna", "hans"},    {"PrjUpa", QString::fromUtf8("gehe1mß")},
        {"PrjPlz", "  12345 "}, {"PrjCty", "Berlin"},  {"PrjStr", "Weg 1"},
        {"PrjBld", "Berlin"},   {"PrjTel", "030 1"},   {"PrjDes", "Ein Laden"},
        {"PrjK01", "Schuhe"},   {"PrjK02", "Stiefel"}, {"PrjAdr", 1},
        {"PrjFna", "Hans"},     {"PrjLna", "Muster"},  {"PrjLng", 5000}};
    QTest::newRow("private, own address")
        << base << QStringList{} << false
        << QStringList{"2. Automatischer Eintragsvorgang mit folgenden Daten:",
                       "Projekt: Shop",
                       "Typ: Private Homepage",
                       "Kategorie: Computer",
                       QStringLiteral("Url: ") + QueueHarness::ProjectUrl,
                       "Domain-Endung des Herkunftlandes: de",
                       "Titel der Seite: Mein Titel",
                       "Name: Muster Hans",
                       "E-Mail Adresse: hans@shop.example",
                       QString::fromUtf8("Username/Paßwort: hans  *******"),
                       "Str.: Weg 1",
                       "PLZ/Ort: 12345 Berlin",
                       "Bundesland: Berlin",
                       "Sprache: Deutsch",
                       "Tel.: 030 1",
                       "BESCHREIBUNG: Ein Laden",
                       QString::fromUtf8("SCHLÜSSELWÖRTER: Schuhe, Stiefel"),
                       "Fortfahren?"};
    QVariantMap commercial = base;
    commercial["PrjTyp"] = 1;
    commercial["PrjSpm"] = "Y";
    QTest::newRow("commercial, ticked senders")
        << commercial << QStringList{"a@x.de", "Max Muster <m@x.de>", "q\"t@x.de"} << false
        << QStringList{"Typ: Kommerzielle Homepage",
                       "E-Mail Adresse: a@x.de,\"Max Muster <m@x.de>\",\"q\"\"t@x.de\""};
    // Type 7 has no name and shows an empty type. With no ticked sender, the project's own address
    // is shown even though PrjSpm is "Y".
    QVariantMap other = base;
    other["PrjTyp"] = 7;
    other["PrjSpm"] = "Y";
    QTest::newRow("other type, no ticked sender")
        << other << QStringList{} << false << QStringList{"Typ: ", "E-Mail Adresse: hans@shop.example"};
    // A repeated run is numbered by the current counter, 1, instead of the next run's number, 2.
    QTest::newRow("retry") << base << QStringList{} << true
                           << QStringList{
                                  QString::fromUtf8("Wiederholung des 1. automatischen Eintragsvorgangs "
                                                    "für fehlerhafte Maschinen mit folgenden Daten:")};
  }
  void confirmationText() {
    QFETCH(QVariantMap, project);
    QFETCH(QStringList, selMails);
    QFETCH(bool, retry);
    QFETCH(QStringList, lines);
    PageHarness h;
    h.addCategory(5000, "S", 0, -1, "Deutsch");
    QVERIFY(h.startPage());
    setProject(h, project);
    // The globals are set just before the click and reset straight after, before any comparison
    // can return, so a failing check cannot leave them set for later tests.
    eSelMails = selMails;
    SelectedByResult = retry;
    h.dialogs.answer(ModalResult::Cancel);
    h.page->ButtonStartClick();
    eSelMails.clear();
    SelectedByResult = false;
    QCOMPARE(h.dialogs.messages().size(), 1);
    const MessageRequest box = h.dialogs.shown()[0].message;
    QCOMPARE(box.type, MsgType::Confirmation);
    QCOMPARE(box.buttons, MsgButton::Yes | MsgButton::Cancel);
    // Lines are separated by CRLF and matched as whole lines, so a line must not carry extra text.
    const QStringList shown = box.text.split("\r\n");
    for (const QString& line : lines) QVERIFY2(shown.contains(line), qPrintable(line + " in\n" + box.text));
    // Abandoned: the run number is back (a repeated run never counted one).
    QCOMPARE(runNumber(h), 1);
    // After a cancelled confirmation the overall label is empty. This differs from the checks
    // before the confirmation, which leave "Gesamtstatus:".
    QCOMPARE(h.page->LabelStateOverall->text(), QString());
  }

  // The keyword text is cut at 250 characters, at the last comma among the
  // first 249; without such a comma, at 250.
  void confirmationKeywords_data() {
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("shown");
    const QString a239(239, u'a');
    // 239 + 2 + 9 + 1 = 251 characters. The comma sits at position 240, within the first 249, so
    // the text is cut just before it and "....." is appended.
    QTest::newRow("251, comma at 240") << a239 + ", bbbbbbbbb" + "c" << a239 + ".....";
    // 120 + 2 + 128 = 250 characters is not over the limit and is shown unchanged.
    const QString exact = QString(120, u'x') + ", " + QString(128, u'y');
    QTest::newRow("exactly 250") << exact << exact;
    // There is no comma at all, so the text is cut after 250 characters.
    const QString noComma(300, u'k');
    QTest::newRow("no comma in 249") << noComma << QString(250, u'k') + ".....";
    // 249 + 5 = 254 characters. The only comma is at position 250, outside the first 249, so the
    // cut at 250 keeps the comma before ".....".
    const QString lateComma = QString(249, u'k') + ",zzzz";
    QTest::newRow("comma only at 250") << lateComma << QString(249, u'k') + ",.....";
    // 304 characters with commas at positions 101 and 203. The later one is the last comma within
    // 249, so the text ends after the b's.
    const QString twoCommas = QString(100, u'a') + ", " + QString(100, u'b') + ", " + QString(100, u'c');
    QTest::newRow("two commas") << twoCommas << QString(100, u'a') + ", " + QString(100, u'b') + ".....";
    QTest::newRow("short") << "a, b"
                           << "a, b";
  }
  void confirmationKeywords() {
    QFETCH(QString, keywords);
    QFETCH(QString, shown);
    // The keyword cut is static, so it is tested without a page.
    QCOMPARE(TfrmSubmission::ConfirmationKeywords(keywords), shown);
  }

  // Every way a start is abandoned restores the run number (outside a
  // repeated run), allows the screen saver again, brings the controls and
  // the other pages back.
  void abandonedStarts_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("retry");
    // Each way of abandoning is run both as a new run and as a repeated run.
    for (bool retry : {false, true}) {
      const char* suffix = retry ? " (repeated run)" : "";
      QTest::newRow(qPrintable(QString("disk full%1").arg(suffix))) << "disk" << retry;
      QTest::newRow(qPrintable(QString("confirmation cancelled%1").arg(suffix))) << "confirm" << retry;
      QTest::newRow(qPrintable(QString("no engine queued%1").arg(suffix))) << "none" << retry;
      QTest::newRow(qPrintable(QString("queue refuses%1").arg(suffix))) << "refused" << retry;
    }
  }
  void abandonedStarts() {
    QFETCH(QString, how);
    QFETCH(bool, retry);
    PageHarness h;
    // The "none" case leaves the only engine unselected, so nothing is queued after the
    // confirmation.
    h.addFarmEngine(1, QueueHarness::engine("alpha"), {{"MchSel", how == "none" ? "N" : "Y"}});
    // Reports and HTML output are switched on for every case. In the refused case, a file named
    // Html stands where the folder is expected.
    ProgramSettings.CreateReports = true;
    ProgramSettings.SaveHTML = true;
    QVERIFY(h.startPage());
    SelectedByResult = retry;
    std::unique_ptr<FreeSpace> space;
    if (how == "disk") {
      // 1,999,999 free bytes is one below the 2,000,000 that enoughFreeSpace accepts. 1999999 /
      // 1048576 ≈ 1.907, shown as 1.91 MB. Yes answers "abandon the start?".
      space = std::make_unique<FreeSpace>(1999999);
      h.dialogs.answer(ModalResult::Yes);
    } else if (how == "confirm") {
      h.dialogs.answer(ModalResult::Cancel);
    } else {
      h.dialogs.answer(ModalResult::Yes);     // confirmation
      h.dialogs.answer(ModalResult::Cancel);  // the error box
    }
    if (how == "refused") h.dir.write("Html", "a file where the folder should be");
    h.page->ButtonStartClick();
    // The flag is reset before the checks, so a failure cannot carry it into other tests.
    SelectedByResult = false;

    const QStringList shown = h.dialogs.messages();
    if (how == "disk") {
      // The decimal point comes from the system locale, so the expected text holds in any locale.
      const QString mb = QStringLiteral("1") + QLocale::system().decimalPoint() + QStringLiteral("91");
      QCOMPARE(shown, QStringList{"Es sind nur noch " + mb + " MB frei.\r\nAnmeldevorgang abbrechen?"});
      QCOMPARE(h.dialogs.shown()[0].message.buttons, MsgButton::Yes | MsgButton::No);
      QCOMPARE(h.dialogs.shown()[0].message.type, MsgType::Warning);
    } else if (how == "none") {
      QCOMPARE(shown.size(), 2);
      QCOMPARE(shown[1], QStringLiteral("Keine Suchmaschinen zum Eintrag ausgewählt!"));
      QCOMPARE(h.dialogs.shown()[1].message.buttons, MsgButtons(MsgButton::Cancel));
      // Without selected engines the host is sent to page 1 last.
      QCOMPARE(h.hostCalls.last(), QStringLiteral("page 1"));
    } else if (how == "refused") {
      QCOMPARE(shown.size(), 2);
      QVERIFY2(shown[1].startsWith("Konnte Verzeichnis"), qPrintable(shown[1]));
      // The group box and the overall label return to their idle texts when the queue refuses the
      // run.
      QCOMPARE(h.page->GroupBoxState->title(), QStringLiteral("Status"));
      QCOMPARE(h.page->LabelStateOverall->text(), QStringLiteral("Gesamtstatus "));
      // The run's date is not taken for a run that never started.
      QCOMPARE(h.data->PrjTbl->fieldByName("PrjDat")->asFloat(), 0.0);
    }
    // Common to every case: the counter is restored, the screen saver is switched off and on again
    // exactly once, the other pages are disabled and re-enabled, and nothing stays queued.
    QCOMPARE(runNumber(h), 1);
    QCOMPARE(h.saver.calls, (QStringList{"off", "on"}));
    QVERIFY(h.saver.balanced());
    QCOMPARE(h.enables, (QList<bool>{false, true}));
    QVERIFY(idle(*h.page));
    QCOMPARE(h.farm.count(), 0);
  }

  // Free space of exactly 2,000,000 bytes asks nothing; a drive that
  // cannot report its space asks nothing either.
  void enoughFreeSpace_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("free");
    // Exactly 2,000,000 free bytes does not warn, so the warning needs strictly less.
    QTest::newRow("exactly 2,000,000") << 1e10 << 2000000.0;
    // A total of 0 counts as no report and raises no warning.
    QTest::newRow("no report") << 0.0 << 0.0;
  }
  void enoughFreeSpace() {
    QFETCH(double, total);
    QFETCH(double, free);
    PageHarness h;
    QVERIFY(h.startPage());
    // The probe is set directly here because the total varies per row as well as the free space.
    SetDiskSpaceProbe([=](const QString&) { return TDiskSpaceInfo{total, free}; });
    QVERIFY(!h.startRun(ModalResult::Cancel));
    SetDiskSpaceProbe({});
    QCOMPARE(h.dialogs.messages().size(), 1);
    // The only box is the confirmation, so no space warning came before it.
    QVERIFY(h.dialogs.messages()[0].startsWith("2. Automatischer"));
  }

  // Cancelling the confirmation of the third run leaves the run number at 2.
  void thirdRunCancelled() {
    PageHarness h;
    QVERIFY(h.startPage());
    // With a counter of 2, the new run is announced as the third. Cancelling it puts the counter
    // back to 2.
    setProject(h, {{"PrjCou", 2}});
    QVERIFY(!h.startRun(ModalResult::Cancel));
    QVERIFY(h.dialogs.messages()[0].startsWith("3. Automatischer"));
    QCOMPARE(runNumber(h), 2);
    QVERIFY(h.saver.balanced());
  }

  // The rows an earlier, abandoned start left under the new run number are
  // removed at the next start; rows of other runs stay.
  void staleRowsOfTheNewRunRemoved() {
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine("alpha"), {{"MchSel", "N"}});
    // Report rows carry their run number in DetPrc. The counter is 1, so the start takes run 2,
    // and the two DetPrc 2 rows go while the DetPrc 1 row stays.
    h.createReportTable(h.projectFolder(), 1);
    h.addRow(h.projectFolder(), "Detail_1.dat", {{"DetInd", 1}, {"DetPrj", 1}, {"DetPrc", 1}, {"DetMch", 1}});
    h.addRow(h.projectFolder(), "Detail_1.dat", {{"DetInd", 2}, {"DetPrj", 1}, {"DetPrc", 2}, {"DetMch", 1}});
    h.addRow(h.projectFolder(), "Detail_1.dat", {{"DetInd", 3}, {"DetPrj", 1}, {"DetPrc", 2}, {"DetMch", 2}});
    QVERIFY(h.startPage());
    // The unselected engine ends the start at the no-engines box, after the stale rows have been
    // removed.
    QVERIFY(!h.startRun(ModalResult::Cancel));
    const QList<QVariantMap> rows = h.reportRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["DetPrc"].toInt(), 1);
  }

  // The command-line letters, read again at every start: "m" minimises when
  // the first argument is a file; the confirmation is skipped for "s" or a
  // first argument that is no file (a project name).
  void commandLineLetters_data() {
    // first is the first argument, letters the second, and minimised and asks are the expected
    // minimise call and confirmation.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("asks");
    QTest::newRow("none") << ""
                          << "" << false << true;
    // "shop" is no file, so it counts as a project name. The confirmation is skipped and the
    // single box is the no-engines message.
    QTest::newRow("project name") << "shop"
                                  << "" << false << false;
    // "m" has no effect without a project file.
    QTest::newRow("project name, m") << "Shop"
                                     << "m" << false << false;
    QTest::newRow("file") << "FILE"
                          << "" << false << true;
    QTest::newRow("file, m") << "FILE"
                             << "m" << true << true;
    QTest::newRow("file, ms") << "FILE"
                              << "ms" << true << false;
    // "S" skips the confirmation as "s" does, so letter case does not matter; in "xE", neither
    // letter changes anything.
    QTest::newRow("file, S") << "FILE"
                             << "S" << false << false;
    QTest::newRow("file, xE") << "FILE"
                              << "xE" << false << true;
    // An empty first argument ignores the letters.
    QTest::newRow("letters without project") << ""
                                             << "ms" << false << true;
  }
  void commandLineLetters() {
    QFETCH(QString, first);
    QFETCH(QString, letters);
    QFETCH(bool, minimised);
    QFETCH(bool, asks);
    PageHarness h;
    QVERIFY(h.startPage());
    // The FILE placeholder is replaced by the path of a real file naming the project.
    if (first == "FILE") {
      h.dir.write("shop.txt", "project=Shop\r\n");
      first = h.dir.file("shop.txt");
    }
    h.args = QStringList{first};
    if (!letters.isEmpty()) h.args << letters;
    // Twice: the letters hold for later starts by hand too.
    for (int start = 1; start <= 2; ++start) {
      // Boxes are cleared on each pass so the count is per start. Host calls accumulate, so
      // "minimize" being absent covers both starts.
      h.dialogs.clear();
      h.dialogs.answer(ModalResult::Cancel);  // the confirmation, or the box of no engines
      h.page->ButtonStartClick();
      QCOMPARE(h.dialogs.messages().size(), 1);
      QCOMPARE(h.dialogs.messages()[0].startsWith("2. Automatischer"), asks);
      QCOMPARE(h.hostCalls.contains("minimize"), minimised);
      QCOMPARE(runNumber(h), 1);
    }
  }

  // Checks the counters, the overall bar, the title while minimised, the status line, the elapsed
  // time and cancelling by a negative remaining count.
  void countersBarAndTitle() {
    PageHarness h;
    QVERIFY(h.startPage());
    TfrmSubmission& p = *h.page;
    // Arguments in order: ready, success, failure, time-out, left, loaded. The bar's maximum is
    // ready plus left (3 + 5 = 8) and its value is ready (3).
    p.StatisticInfoChanged(3, 2, 1, 0, 5, 4);
    QCOMPARE(p.LabelStateReady->text(), QStringLiteral("3"));
    QCOMPARE(p.LabelStateSuccess->text(), QStringLiteral("2"));
    QCOMPARE(p.LabelStateFailure->text(), QStringLiteral("1"));
    QCOMPARE(p.LabelStateTimeOut->text(), QStringLiteral("0"));
    QCOMPARE(p.LabelStateLeft->text(), QStringLiteral("5"));
    QCOMPARE(p.LabelStateLoadedSites->text(), QStringLiteral("4"));
    QCOMPARE(p.ProgressBarStateOverall->maximum(), 8);
    QCOMPARE(p.ProgressBarStateOverall->value(), 3);
    QCOMPARE(p.Figures().SuccessCount, 2);
    QCOMPARE(p.Figures().FailureCount, 1);
    QCOMPARE(p.Figures().TimeoutCount, 0);
    QVERIFY(h.titles.isEmpty());  // not minimised: the title stays

    // Minimised: the share, rounded half to even.
    h.minimized = true;
    // 1 of 1 + 7 is 12.5 % and is shown as 12. 3 of 3 + 5 is 37.5 % and is shown as 38. All zeros
    // show the bare title.
    p.StatisticInfoChanged(1, 1, 0, 0, 7, 0);  // 12.5 %
    p.StatisticInfoChanged(3, 1, 0, 0, 5, 0);  // 37.5 %
    p.StatisticInfoChanged(0, 0, 0, 0, 0, 0);
    QCOMPARE(h.titles, (QStringList{kTitle + " (12%)", kTitle + " (38%)", kTitle}));
    // With nothing to count the bar shows no busy animation.
    QCOMPARE(p.ProgressBarStateOverall->maximum(), 1);
    QCOMPARE(p.ProgressBarStateOverall->value(), 0);

    h.titles.clear();
    // Position 1 of 3 gives 33 %. A maximum of 0 gives the bare title, and when not minimised
    // QueueProgress still sets the bare title, unlike StatisticInfoChanged.
    p.QueueProgress(1, 3);
    p.QueueProgress(5, 0);
    h.minimized = false;
    p.QueueProgress(2, 3);
    QCOMPARE(h.titles, (QStringList{kTitle + " (33%)", kTitle, kTitle}));
    QCOMPARE(p.OverallMax(), 3);
    QCOMPARE(p.ProgressBarStateOverall->value(), 2);

    // The status line by the run state.
    p.QueueStateChanged(TMachineState::msLoaded);
    QCOMPARE(p.LabelStateOverall->text(), QStringLiteral("Gesamtstatus: Formulardaten werden geladen"));
    p.QueueStateChanged(TMachineState::msSubmitted);
    QCOMPARE(p.LabelStateOverall->text(), QStringLiteral("Gesamtstatus: Formulardaten werden abgeschickt"));
    p.QueueStateChanged(TMachineState::msFailed);
    QCOMPARE(p.LabelStateOverall->text(), QStringLiteral("Gesamtstatus 67 %"));
    p.QueueProgress(0, 0);
    p.QueueStateChanged(TMachineState::msTimedOut);
    QCOMPARE(p.LabelStateOverall->text(), QStringLiteral("Gesamtstatus 0 %"));

    // 3,723,400 ms after the base moment is 1 h 2 min 3.4 s. The fraction is dropped, giving
    // "01:02:03".
    p.TimeChanged(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(3723400));
    QCOMPARE(p.LabelStateTime->text(), QStringLiteral("01:02:03"));

    // A negative number left cancels the run.
    QVERIFY(!p.Queue()->IsCancelled());
    // Any negative count of engines left cancels the queue.
    p.StatisticInfoChanged(1, 0, 0, 0, -1, 0);
    QVERIFY(p.Queue()->IsCancelled());
  }

  void channelCount() {
    PageHarness h;
    QVERIFY(h.startPage());
    TfrmSubmission& p = *h.page;
    // The count is stored in the settings. Channels 1..5 are enabled with black text and no
    // caption, and 6..21 are disabled, grey and captioned as deactivated.
    p.SetChannels(5);
    QCOMPARE(p.Channels(), 5);
    QCOMPARE(ProgramSettings.Channels, 5);
    for (int n = 1; n <= 21; ++n) {
      const bool active = n <= 5;
      QCOMPARE(p.ChannelLabel(n)->isEnabled(), active);
      QCOMPARE(p.ChannelBox(n)->FontColor(), active ? QColor(Qt::black) : QColor(Qt::gray));
      QCOMPARE(p.ChannelBox(n)->Caption(), active ? QString() : QStringLiteral("Deaktiviert"));
    }
    // The spin box stores the count as the user changes it.
    p.EditNoChannels->setValue(21);
    QCOMPARE(ProgramSettings.Channels, 21);
    QVERIFY(p.ChannelLabel(21)->isEnabled());
    // Counts outside 1..21 are clamped: 40 becomes 21 and 0 becomes 1.
    p.SetChannels(40);
    QCOMPARE(p.Channels(), 21);
    p.SetChannels(0);
    QCOMPARE(p.Channels(), 1);

    // The fast-submission switch, also through the menu.
    p.SetFastSubmission(true);
    QVERIFY(ProgramSettings.FastSubmission);
    // MenuSubmitClick brings the menu's check and enabled states into line with the idle page
    // before the menu opens.
    p.MenuSubmitClick();
    QVERIFY(p.MenuFastSubmission->isChecked());
    QVERIFY(p.MenuFastSubmission->isEnabled());
    QVERIFY(p.MenuStart->isEnabled());
    QVERIFY(!p.MenuCancel->isEnabled());
    // Triggering the menu entry toggles the check box and the stored setting together.
    p.MenuFastSubmission->trigger();
    QVERIFY(!p.CheckBoxFastSubmission->isChecked());
    QVERIFY(!ProgramSettings.FastSubmission);
  }

  void channelDisplays() {
    PageHarness h;
    QVERIFY(h.startPage());
    TfrmSubmission& p = *h.page;
    ProgramSettings.Timeout = 50;
    // The engine name is shown literally as plain text, so ampersands stay as they are. 37 of 100
    // shows "37%" on a white bar.
    p.ChannelProgress("Dick && Doof & Co", 2, QString(), 37, 100, false);
    QCOMPARE(p.ChannelLabel(2)->text(), QStringLiteral("Dick && Doof & Co"));
    QCOMPARE(p.ChannelLabel(2)->textFormat(), Qt::PlainText);
    QCOMPARE(p.ChannelBox(2)->DisplayText(), QStringLiteral("37%"));
    QCOMPARE(p.ChannelBox(2)->ProgressColor(), QColor(Qt::white));
    // The time-out countdown in seconds: 60 of 250 ticks left at 50 s.
    p.ChannelProgress("alpha", 2, "waiting", 60, 250, true);
    // With the countdown flag set, the bar counts seconds of the 50 s time-out: 60 × 50 / 250 =
    // 12, shown on a blue bar with the German waiting text.
    QCOMPARE(p.ChannelBox(2)->Max(), 50);
    QCOMPARE(p.ChannelBox(2)->Seconds(), 12);
    QCOMPARE(p.ChannelBox(2)->Position(), 12);
    QCOMPARE(p.ChannelBox(2)->DisplayText(), QStringLiteral("wartet   12 Sek."));
    QCOMPARE(p.ChannelBox(2)->ProgressColor(), QColor(Qt::blue));
    // A status text that is not the countdown shows the percentage.
    p.ChannelProgress("alpha", 2, "receiving data..", 512, 2048, false);
    // 512 of 2048 is 25 %.
    QCOMPARE(p.ChannelBox(2)->DisplayText(), QStringLiteral("25%"));
    // Without an engine the label shows the channel again.
    p.ChannelProgress(QString(), 2, "Abbruch", 0, 100, false);
    QCOMPARE(p.ChannelLabel(2)->text(), QStringLiteral("Kanal 2"));
    // Channels outside 1..21 are ignored.
    p.ChannelProgress("x", 0, QString(), 1, 2, false);
    p.ChannelProgress("x", 22, QString(), 1, 2, false);
  }

  // The three columns at the page's smallest size, at a common size and at
  // a short one where the scroll bar shows: the third column always ends
  // clear of the scroll bar, whether it shows or not.
  void channelLayout_data() {
    // Each row gives a page size to resize to before measuring.
    QTest::addColumn<QSize>("size");
    QTest::newRow("smallest") << QSize(602, 440);
    QTest::newRow("common") << QSize(900, 560);
    QTest::newRow("wide") << QSize(1250, 900);
  }
  void channelLayout() {
    QFETCH(QSize, size);
    PageHarness h;
    QVERIFY(h.startPage());
    TfrmSubmission& p = *h.page;
    // QTRY_COMPARE waits until the resize has arrived, and processEvents lets the layout settle
    // before measuring.
    p.resize(size);
    QTRY_COMPARE(p.size(), size);
    QCoreApplication::processEvents();
    const int bar = p.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, p.ScrollBoxChannels);
    // The width is split as 10 + w + 20 + w + 20 + w + 10 plus the scroll-bar extent, so the third
    // column ends 10 px before the bar's place whether it shows or not.
    const int w = (p.ScrollBoxChannels->width() - bar - 60) / 3;
    QVERIFY(w > 100);
    const int lh = p.ChannelLabel(1)->height();
    for (int n : {1, 5, 9, 21}) {
      // Row and column from the channel number: 5 is row 2, column 2; 21 is row 7, column 3.
      const int r = (n - 1) / 3 + 1;
      const int c = (n - 1) % 3 + 1;
      // Labels start at y = 45r − 35 (10 for row 1, 55 for row 2). Each box starts 3 px below its
      // label and is 17 px high.
      QCOMPARE(p.ChannelLabel(n)->geometry(), QRect((w + 20) * (c - 1) + 10, 45 * r - 35, w, lh));
      QCOMPARE(p.ChannelBox(n)->geometry(), QRect((w + 20) * (c - 1) + 10, 45 * r + lh - 32, w, 17));
    }
    // The third column is not hidden under the scroll bar.
    const QScrollBar* vbar = p.ScrollBoxChannels->verticalScrollBar();
    // The check is made both against the scroll bar's hinted width and against the viewport.
    QVERIFY(p.ChannelBox(3)->geometry().right() < p.ScrollBoxChannels->width() - vbar->sizeHint().width());
    QVERIFY(p.ChannelBox(3)->geometry().right() < p.ScrollBoxChannels->viewport()->width());
    // The middle counters stay centred in the status box.
    const QPoint mid = p.PanelStateMiddle->mapTo(p.GroupBoxState, p.PanelStateMiddle->rect().center());
    // Mapping the panel's centre into the group box allows 2 px for rounding.
    QVERIFY(qAbs(mid.x() - p.GroupBoxState->width() / 2) <= 2);
  }
};

// QTEST_MAIN creates the application and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSubmissionPage)
#include "tst_submissionpage.moc"
