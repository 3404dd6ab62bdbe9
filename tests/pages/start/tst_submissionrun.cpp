// Whole runs of the start page against the engine farm on 127.0.0.1 with
// the clock ticked by hand: what a normal, a repeated and a cancelled run
// and a run without detail reports leave in the engine rows, the report
// rows, the project's counters and "Projekte.ini"; the end of a run.

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "IniFile.h"
#include "NuvaConst.h"
#include "SaveSettings.h"
#include "dsprogrs.h"
#include "support/PageHarness.h"

namespace {

const int kSuccess = StatusSetToMask({mssFinishSuccess});
const int kHttpError = StatusSetToMask({mssFinishError, mssFinishSocketError});
const int kNoSuccessText = StatusSetToMask({mssFinishError, mssFinishResultParserError});
const int kCancelled = StatusSetToMask({mssFinishCanceled});
const int kNoAnswer = StatusSetToMask({mssStepSubmitting});
// An error answer to the sent form.
const int kSubmitError = StatusSetToMask({mssFinishError, mssFinishSocketError, mssFinishResultParserError});
const QString kTitle = QString::fromUtf8("Nuvasto®2.1");
const QString kManual = QStringLiteral("Fortfahren mit manuellem Eintrag?");

QVariantMap engineRow(DataFixture& f, int id) {
  for (const QVariantMap& r : f.rows(f.dbFolder(), "Mch.dat"))
    if (r["MchInd"].toInt() == id) return r;
  return {};
}

QMap<int, QVariantMap> reportRows(DataFixture& f, int run) {
  QMap<int, QVariantMap> out;
  for (const QVariantMap& r : f.rows(f.projectFolder(), "Detail_1.dat"))
    if (r["DetPrc"].toInt() == run) out.insert(r["DetMch"].toInt(), r);
  return out;
}

QList<int> counters(DataFixture& f) {
  const QVariantMap p = f.rows(f.projectFolder(), "Prj.dat").value(0);
  return {p["PrjCou"].toInt(), p["PrjSuc"].toInt(), p["PrjFai"].toInt(), p["PrjTio"].toInt(),
          p["PrjSki"].toInt()};
}

// The keys of a section, in file order.
QStringList sectionKeys(const QString& file, const QString& section) {
  QStringList keys;
  for (const QString& line : IniFile(file).readSectionValues(section)) keys << line.section('=', 0, 0);
  return keys;
}

// The page is back to idle after a run: controls, displays, status.
void checkIdle(PageHarness& h) {
  TfrmSubmission& p = *h.page;
  QVERIFY(!p.QueueProcessing());
  QVERIFY(p.ButtonStart->isEnabled());
  QVERIFY(!p.ButtonCancel->isEnabled());
  QVERIFY(p.EditNoChannels->isEnabled());
  QVERIFY(p.CheckBoxFastSubmission->isEnabled());
  QCOMPARE(p.GroupBoxState->title(), QStringLiteral("Status"));
  QCOMPARE(p.LabelStateOverall->text(), QStringLiteral("Gesamtstatus "));
  // The bar stands at its end.
  QVERIFY(p.OverallMax() > 0);
  QCOMPARE(p.OverallPosition(), p.OverallMax());
  for (int n = 1; n <= TfrmSubmission::MaxChannels; ++n) {
    QCOMPARE(p.ChannelLabel(n)->text(), QStringLiteral("Kanal %1").arg(n));
    QCOMPARE(p.ChannelBox(n)->Position(), 0);
    QCOMPARE(p.ChannelBox(n)->ProgressColor(), QColor(Qt::white));
    QVERIFY(p.ChannelBox(n)->Caption().isEmpty());
  }
  QVERIFY(h.saver.balanced());
  QCOMPARE(h.titles.last(), kTitle);
  QCOMPARE(h.enables, (QList<bool>{false, true}));
}

// Ticks up to the tick that evaluates the last engine and so ends the run;
// true when that tick is next.
bool tickToTheEnd(PageHarness& h) {
  TQueue* q = h.page->Queue();
  auto lastStepDone = [q] {
    for (int i = 1; i <= q->Machines(); ++i) {
      const TQueueMachine* m = q->MachineByIndex(i);
      // Done with a form page or a code is not the end: another step follows.
      if (m->Stage < TQueueMachine::StageDone) return false;
      if (m->Stage == TQueueMachine::StageDone &&
          (m->Status.contains(mssStepFormDone) || m->Status.contains(mssStepCodeExpected)))
        return false;
    }
    for (int n = 1; n <= q->ChannelsCreated(); ++n)
      if (q->Channel(n)->State == TQueueChannel::StateBusy) return false;
    return true;
  };
  for (int i = 0; i < 400 && !lastStepDone(); ++i) h.tickPage();
  return lastStepDone() && q->IsRunning();
}

// Answers the end-of-run question No and records, for each, whether a run
// was under way when it came; the scripted dialogs answer the others.
struct RunWatch final : DialogBackend {
  explicit RunWatch(PageHarness& harness) : h(harness) { DialogService::instance().setBackend(this); }
  ~RunWatch() override { DialogService::instance().setBackend(&h.dialogs); }
  ModalResult message(const MessageRequest& request) override {
    if (request.text != kManual) return h.dialogs.message(request);
    manualDuringRun << h.page->QueueProcessing();
    return ModalResult::No;
  }
  bool input(const InputRequest& request, QString& value) override { return h.dialogs.input(request, value); }
  bool file(const FileRequest& request, QString& chosen) override { return h.dialogs.file(request, chosen); }
  PageHarness& h;
  QList<bool> manualDuringRun;
};

}  // namespace

class TestSubmissionRun : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ProgramSettings = TProgramSettings{};
    SelectedByResult = false;
  }
  void cleanup() { SelectedByResult = false; }

  void normalRun() {
    PageHarness h;
    ProgramSettings.Channels = 2;
    h.addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}), {{"MchOfs", "N"}});
    FarmEngine beta = QueueHarness::engine("beta", {QueueHarness::simpleForm()});
    beta.submitStatus = 404;
    h.addFarmEngine(2, beta, {{"MchRco", 10}, {"MchQui", "N"}});
    h.addFarmEngine(3, QueueHarness::engine("gamma"), {{"MchSel", "N"}});
    FarmEngine delta = QueueHarness::engine("delta", {QueueHarness::simpleForm()});
    delta.accepts = false;
    h.addFarmEngine(4, delta, {{"MchRco", 3}});
    FarmEngine eps = QueueHarness::engine("epsilon", {QueueHarness::simpleForm("submit", "get")});
    h.addFarmEngine(
        5, eps, {{"MchQui", "Y"}, {"MchOfs", "Y"}, {"MchSub", h.farm.url("/epsilon/submit") + "?url=!URL!"}});
    QVERIFY(h.startPage());
    QCOMPARE(h.page->Channels(), 2);

    QVERIFY(h.startRun());
    QCOMPARE(h.enables, QList<bool>{false});
    QVERIFY(!h.page->ButtonStart->isEnabled());
    QVERIFY(h.page->ButtonCancel->isEnabled());
    QCOMPARE(h.page->GroupBoxState->title(), QStringLiteral("Status (2. Eintragsversuch):"));
    QCOMPARE(h.page->Queue()->ChannelsCreated(), 2);
    QCOMPARE(h.page->Queue()->Range, 100000);
    QCOMPARE(h.saver.calls, QStringList{"off"});
    h.dialogs.answer(ModalResult::Yes);  // manual submission
    QVERIFY(h.finishRun());

    QCOMPARE(h.dialogs.messages().size(), 2);
    QVERIFY(h.dialogs.messages()[0].startsWith("2. Automatischer Eintragsvorgang"));
    QCOMPARE(h.dialogs.messages()[1], kManual);
    QCOMPARE(h.dialogs.shown()[1].message.buttons, MsgButton::Yes | MsgButton::No);
    QCOMPARE(h.manualSubmissions, 1);
    QCOMPARE(h.sound.plays, 0);
    checkIdle(h);
    QCOMPARE(h.hostCalls, QStringList{"save"});
    // The direct submission reached the engine once, with the address.
    QCOMPARE(h.farm.requestsTo("/epsilon/submit").size(), 1);
    QCOMPARE(h.farm.requestsTo("/gamma/addurl.html").size(), 0);

    h.page.reset();
    h.stop();
    const QVariantMap alpha = engineRow(h, 1);
    QCOMPARE(alpha["MchLst"].toInt(), kSuccess);
    QVERIFY(alpha["MchSub"].toString().contains("!POST!id=7&url="));
    QCOMPARE(alpha["MchFnr"].toInt(), 1);
    QCOMPARE(alpha["MchQui"].toString(), QStringLiteral("N"));
    QCOMPARE(tdbFromDateTimeValue(alpha["MchLed"].toDouble()).date(), QDate::currentDate());
    const QVariantMap betaRow = engineRow(h, 2);
    QCOMPARE(betaRow["MchLst"].toInt(), kSubmitError);
    QCOMPARE(betaRow["MchRco"].toInt(), 11);
    QCOMPARE(betaRow["MchRep"].toString(), QStringLiteral("Y"));
    QVERIFY(engineRow(h, 3)["MchLed"].isNull());
    QCOMPARE(engineRow(h, 4)["MchLst"].toInt(), kNoSuccessText);
    QCOMPARE(engineRow(h, 4)["MchRco"].toInt(), 3);
    const QVariantMap epsRow = engineRow(h, 5);
    QCOMPARE(epsRow["MchLst"].toInt(), kSuccess);
    QCOMPARE(epsRow["MchQui"].toString(), QStringLiteral("Y"));
    QCOMPARE(epsRow["MchSub"].toString(), h.farm.url("/epsilon/submit") + "?url=!URL!");

    const QMap<int, QVariantMap> rows = reportRows(h, 2);
    QCOMPARE(rows.keys(), (QList<int>{1, 2, 4, 5}));
    QCOMPARE(rows[1]["DetSco"].toInt(), kSuccess);
    QCOMPARE(rows[1]["DetHco"].toInt(), 200);
    QCOMPARE(rows[2]["DetSco"].toInt(), kSubmitError);
    QCOMPARE(rows[2]["DetHco"].toInt(), 404);
    QCOMPARE(rows[4]["DetSco"].toInt(), kNoSuccessText);
    QCOMPARE(rows[5]["DetSco"].toInt(), kSuccess);

    QCOMPARE(counters(h), (QList<int>{2, 2, 2, 0, 1}));
    const QString ini = h.dir.file("Projekte.ini");
    QCOMPARE(sectionKeys(ini, "project1"), (QStringList{"name", "lastsubmission"}));
    QCOMPARE(sectionKeys(ini, "detail1_2"), (QStringList{"startdate", "starttime", "cntsuccess", "cntfailure",
                                                         "cnttimeouts", "cntskipped"}));
    IniFile f(ini);
    QCOMPARE(f.readString("project1", "name", {}), QStringLiteral("Shop"));
    QCOMPARE(f.readString("detail1_2", "startdate", {}), QDate::currentDate().toString("dd.MM.yyyy"));
    QCOMPARE(f.readInteger("detail1_2", "cntsuccess", -1), 2);
    QCOMPARE(f.readInteger("detail1_2", "cntfailure", -1), 2);
    QCOMPARE(f.readInteger("detail1_2", "cnttimeouts", -1), 0);
    QCOMPARE(f.readInteger("detail1_2", "cntskipped", -1), 1);
    const QVariantMap p = h.rows(h.projectFolder(), "Prj.dat").value(0);
    QCOMPARE(tdbFromDateTimeValue(p["PrjDat"].toDouble()).date(), QDate::currentDate());
  }

  // A run repeated for the engines chosen by their last result changes that
  // run's rows, is not counted anew and adds to the project's counters.
  void repeatedRun() {
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    FarmEngine beta = QueueHarness::engine("beta", {QueueHarness::simpleForm()});
    beta.submitStatus = 500;
    h.addFarmEngine(2, beta);
    QVERIFY(h.startPage());
    QVERIFY(h.startRun());
    h.dialogs.answer(ModalResult::No);
    QVERIFY(h.finishRun());
    QCOMPARE(counters(h), (QList<int>{2, 1, 1, 0, 0}));
    const int rowsAfterFirst = h.rows(h.projectFolder(), "Detail_1.dat").size();

    // The engine list chose the failed engine; it works now.
    beta.submitStatus = 200;
    h.farm.addEngine(beta);
    {
      TdbTable* mch = h.data->MchTbl;
      QVERIFY(mch->locate("MchInd", {1}));
      mch->edit();
      mch->fieldByName("MchSel")->setAsString("N");
      mch->post();
    }
    SelectedByResult = true;
    h.dialogs.clear();
    h.enables.clear();
    h.saver.calls.clear();
    QVERIFY(h.startRun());
    h.dialogs.answer(ModalResult::No);
    QVERIFY(h.finishRun());
    QVERIFY(h.dialogs.messages()[0].startsWith(
        QString::fromUtf8("Wiederholung des 2. automatischen Eintragsvorgangs")));

    QCOMPARE(h.rows(h.projectFolder(), "Detail_1.dat").size(), rowsAfterFirst);
    const QMap<int, QVariantMap> rows = reportRows(h, 2);
    QCOMPARE(rows[1]["DetSco"].toInt(), kSuccess);
    QCOMPARE(rows[2]["DetSco"].toInt(), kSuccess);
    // The repeated engine left the failures: two engines, both successful
    // (the project, its section and its summary agree).
    QCOMPARE(counters(h), (QList<int>{2, 2, 0, 0, 0}));
    IniFile f(h.dir.file("Projekte.ini"));
    QCOMPARE(f.readInteger("detail1_2", "cntsuccess", -1), 2);
    QCOMPARE(f.readInteger("detail1_2", "cntfailure", -1), 0);
    QCOMPARE(f.readInteger("detail1_2", "cntskipped", -1), 0);
    QCOMPARE(engineRow(h, 2)["MchRco"].toInt(), 0);
  }

  // A repeated run of the failed engines corrects the counts: each engine
  // leaves its old class, and the project, its run's section and the
  // summary's figures never count more engines than the run addressed.
  void repeatedRunCorrectsTheCounts_data() {
    QTest::addColumn<int>("engines");
    QTest::addColumn<int>("failing");
    QTest::addColumn<int>("recovering");  // of the failing, succeed when repeated
    QTest::newRow("14 engines, 3 failed, 2 recover") << 14 << 3 << 2;
    QTest::newRow("5 engines, 2 failed, both recover") << 5 << 2 << 2;
    QTest::newRow("4 engines, 1 failed, fails again") << 4 << 1 << 0;
  }
  void repeatedRunCorrectsTheCounts() {
    QFETCH(int, engines);
    QFETCH(int, failing);
    QFETCH(int, recovering);
    PageHarness h;
    ProgramSettings.Channels = 4;
    QList<FarmEngine> farm;
    for (int id = 1; id <= engines; ++id) {
      FarmEngine e = QueueHarness::engine("e" + QByteArray::number(id), {QueueHarness::simpleForm()});
      if (id <= failing) e.submitStatus = 500;
      farm << e;
      h.addFarmEngine(id, e);
    }
    QVERIFY(h.startPage());
    QVERIFY(h.startRun());
    h.dialogs.answer(ModalResult::No);
    QVERIFY(h.finishRun(2000));
    QCOMPARE(counters(h), (QList<int>{2, engines - failing, failing, 0, 0}));

    // The engine list chose the failed engines; some of them work now.
    for (int id = 1; id <= engines; ++id) {
      if (id <= recovering) {
        farm[id - 1].submitStatus = 200;
        h.farm.addEngine(farm[id - 1]);
      }
      TdbTable* mch = h.data->MchTbl;
      QVERIFY(mch->locate("MchInd", {id}));
      mch->edit();
      mch->fieldByName("MchSel")->setAsString(id <= failing ? "Y" : "N");
      mch->post();
    }
    SelectedByResult = true;
    h.dialogs.clear();
    QVERIFY(h.startRun());
    h.dialogs.answer(ModalResult::No);
    QVERIFY(h.finishRun(2000));

    const int success = engines - failing + recovering;
    const int failure = failing - recovering;
    QCOMPARE(counters(h), (QList<int>{2, success, failure, 0, 0}));
    IniFile f(h.dir.file("Projekte.ini"));
    QCOMPARE(f.readInteger("detail1_2", "cntsuccess", -1), success);
    QCOMPARE(f.readInteger("detail1_2", "cntfailure", -1), failure);
    QCOMPARE(f.readInteger("detail1_2", "cnttimeouts", -1), 0);
    // What the summary counts as started: every engine once.
    QCOMPARE(success + failure + f.readInteger("detail1_2", "cnttimeouts", -1), engines);
    QCOMPARE(reportRows(h, 2).size(), engines);
  }

  // A start that is abandoned after the selection leaves no report rows:
  // the lists never show a run that did not happen.
  void abandonedStartLeavesNoRows_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("folder Html cannot be made") << "html";
    QTest::newRow("no engine queued") << "none";
  }
  void abandonedStartLeavesNoRows() {
    QFETCH(QString, cause);
    PageHarness h;
    ProgramSettings.SaveHTML = true;
    ProgramSettings.CreateReports = true;
    for (int id = 1; id <= 3; ++id)
      h.addFarmEngine(id, QueueHarness::engine("e" + QByteArray::number(id), {QueueHarness::simpleForm()}),
                      cause == "none" ? QVariantMap{{"MchTyp", "D"}} : QVariantMap{});
    if (cause == "html") h.dir.write("Html", "a file where the folder should be");
    QVERIFY(h.startPage());
    h.dialogs.answer(ModalResult::Yes);     // the confirmation
    h.dialogs.answer(ModalResult::Cancel);  // the error box
    h.page->ButtonStartClick();
    QVERIFY(!h.page->Queue()->IsRunning());
    QCOMPARE(h.dialogs.messages().size(), 2);
    QVERIFY(h.rows(h.projectFolder(), "Detail_1.dat").isEmpty());
    QVERIFY(reportRows(h, 2).isEmpty());
    QCOMPARE(counters(h)[0], 1);  // the run number back
    QVERIFY(h.farm.requests().isEmpty());
    QVERIFY(h.page->ButtonStart->isEnabled());
    QVERIFY(!h.page->ButtonCancel->isEnabled());
    QVERIFY(h.saver.balanced());

    // The next start is the run that happens, under the same number.
    if (cause == "html") QVERIFY(QFile::remove(h.dir.file("Html")));
    if (cause == "none") {
      for (int id = 1; id <= 3; ++id) {
        QVERIFY(h.data->MchTbl->locate("MchInd", {id}));
        h.data->MchTbl->edit();
        h.data->MchTbl->fieldByName("MchTyp")->setAsString(QString());
        h.data->MchTbl->post();
      }
    }
    h.dialogs.clear();
    QVERIFY(h.startRun());
    h.dialogs.answer(ModalResult::No);
    QVERIFY(h.finishRun());
    QCOMPARE(reportRows(h, 2).size(), 3);
    QCOMPARE(counters(h), (QList<int>{2, 3, 0, 0, 0}));
  }

  // Cancel works from the moment Start is pressed: while the engines are
  // being selected, a cancel abandons the start.
  void cancelWhileTheEnginesAreSelected() {
    PageHarness h;
    ProgramSettings.CreateReports = true;
    for (int id = 1; id <= 40; ++id)
      h.addFarmEngine(id, QueueHarness::engine("e" + QByteArray::number(id), {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    bool pressed = false;
    bool enabled = false;
    QTimer::singleShot(0, h.page.get(), [&] {
      pressed = true;
      enabled = h.page->ButtonCancel->isEnabled();
      QTest::mouseClick(h.page->ButtonCancel, Qt::LeftButton);
    });
    QVERIFY(!h.startRun());
    QVERIFY(pressed);
    QVERIFY(enabled);
    QVERIFY(!h.page->Queue()->IsRunning());
    QCOMPARE(h.page->Queue()->Machines(), 0);
    QVERIFY(h.rows(h.projectFolder(), "Detail_1.dat").isEmpty());
    QCOMPARE(counters(h)[0], 1);
    QVERIFY(h.farm.requests().isEmpty());
    QVERIFY(h.page->ButtonStart->isEnabled());
    QVERIFY(!h.page->ButtonCancel->isEnabled());
    QVERIFY(!h.page->QueueProcessing());
    QVERIFY(h.saver.balanced());
    QCOMPARE(h.enables, (QList<bool>{false, true}));
  }

  // While the engines are selected inside the start, only the start's
  // Cancel takes the user's input: a button of another window does
  // nothing, a window's close is refused, and Cancel stops the start.
  void onlyCancelReachesTheSelection() {
    PageHarness h;
    for (int id = 1; id <= 40; ++id)
      h.addFarmEngine(id, QueueHarness::engine("e" + QByteArray::number(id), {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    QWidget other;
    auto* newProject = new QPushButton("New project", &other);
    int newProjects = 0;
    connect(newProject, &QPushButton::clicked, [&] { ++newProjects; });
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QStringList seen;
    QTimer::singleShot(0, h.page.get(), [&] {
      seen << (h.page->Queue()->IsRunning() ? "running" : "selecting");
      QTest::mouseClick(newProject, Qt::LeftButton);
      other.windowHandle()->close();  // as the window system closes it
      seen << (other.isVisible() ? "other open" : "other closed");
      QTest::mouseClick(h.page->ButtonCancel, Qt::LeftButton);
    });
    QVERIFY(!h.startRun());
    QCOMPARE(seen, (QStringList{"selecting", "other open"}));
    QCOMPARE(newProjects, 0);
    QVERIFY(other.isVisible());
    QCOMPARE(h.page->Queue()->Machines(), 0);
    QVERIFY(h.farm.requests().isEmpty());
    // Outside the selection the other window takes input again.
    QTest::mouseClick(newProject, Qt::LeftButton);
    QCOMPARE(newProjects, 1);
    QVERIFY(other.close());
  }

  // A box that opens while the engines are selected (shown by a timer or a
  // queued call) stands over Cancel too: it takes its own input, or the
  // program could never go on.
  void aBoxDuringTheSelectionTakesItsInput() {
    PageHarness h;
    for (int id = 1; id <= 40; ++id)
      h.addFarmEngine(id, QueueHarness::engine("e" + QByteArray::number(id), {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    int answer = -1;
    bool forced = false;
    QTimer::singleShot(0, h.page.get(), [&] {
      QDialog box;
      auto* ok = new QPushButton("OK", &box);
      connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
      QTimer::singleShot(0, &box, [&box, ok] {
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mouseClick(ok, Qt::LeftButton);
      });
      // A box the click did not reach is hidden from here, so a failure
      // cannot hang the test (a gate that refuses every close refuses the
      // box's own reject too).
      QTimer::singleShot(30000, &box, [&] {
        forced = true;
        box.hide();
      });
      answer = box.exec();
      QTest::mouseClick(h.page->ButtonCancel, Qt::LeftButton);
    });
    QVERIFY(!h.startRun());
    QVERIFY(!forced);
    QCOMPARE(answer, int(QDialog::Accepted));
    QCOMPARE(h.page->Queue()->Machines(), 0);
  }

  // Cancelled: every unfinished engine is recorded as cancelled, no counter
  // of an engine moves; a new start waits for the run's end; after the run
  // neither the close nor the manual question.
  void cancelledRun() {
    PageHarness h;
    for (int id = 1; id <= 3; ++id) {
      // Sent directly to an engine that never answers.
      FarmEngine e = QueueHarness::engine(QByteArray("slow") + QByteArray::number(id));
      h.addFarmEngine(id, e,
                      {{"MchRco", 4},
                       {"MchQui", "Y"},
                       {"MchRep", "N"},
                       {"MchSub", h.farm.url(e.submitPath()) + "?url=!URL!"}});
      h.farm.on(e.submitPath(), EngineFarm::neverAnswer());
    }
    QVERIFY(h.startPage());
    h.args = QStringList{"shop", "se"};
    QVERIFY(h.startRun());
    QVERIFY(h.dialogs.messages().isEmpty());  // "s": no confirmation
    h.tickPage();
    h.tickPage();
    QTRY_COMPARE(h.farm.openRequests(), 1);
    h.page->ButtonCancelClick();
    QVERIFY(h.page->UserCancelled());
    QCOMPARE(h.page->LabelStateOverall->text(), QStringLiteral(" "));
    QCOMPARE(h.saver.calls, (QStringList{"off", "on"}));

    // Winding down: Start stays off, a start asked for is refused, the
    // other pages stay hidden until the end.
    QVERIFY(h.page->QueueProcessing());
    QVERIFY(!h.page->ButtonStart->isEnabled());
    QVERIFY(!h.page->ButtonCancel->isEnabled());
    QVERIFY(h.page->EditNoChannels->isEnabled());
    h.page->MenuSubmitClick();
    QVERIFY(!h.page->MenuStart->isEnabled());
    QVERIFY(!h.page->MenuFastSubmission->isEnabled());
    const int machines = h.page->Queue()->Machines();
    h.page->ButtonStartClick();
    QCOMPARE(h.hostCalls, QStringList{"save"});
    QCOMPARE(h.page->Queue()->Machines(), machines);
    QCOMPARE(h.enables, QList<bool>{false});

    QVERIFY(h.finishRun());
    QVERIFY(h.dialogs.messages().isEmpty());
    QVERIFY(!h.hostCalls.contains("close"));
    QCOMPARE(h.manualSubmissions, 0);
    checkIdle(h);
    h.page.reset();
    h.stop();
    // The engine whose entry was on its way when the run was cancelled was
    // sent it, without answer; the others were never contacted.
    for (int id = 1; id <= 3; ++id) {
      const QVariantMap row = engineRow(h, id);
      const int expected = id == 1 ? kNoAnswer : kCancelled;
      QCOMPARE(row["MchLst"].toInt(), expected);
      QCOMPARE(row["MchRco"].toInt(), 4);
      QCOMPARE(row["MchQui"].toString(), QStringLiteral("Y"));
      QCOMPARE(row["MchRep"].toString(), QStringLiteral("N"));
      QCOMPARE(reportRows(h, 2)[id]["DetSco"].toInt(), expected);
    }
    QCOMPARE(counters(h), (QList<int>{2, 0, 1, 0, 0}));
  }

  void withoutDetailReports() {
    PageHarness h;
    ProgramSettings.CreateReports = false;
    h.addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    ProgramSettings.CreateReports = false;
    QVERIFY(h.startRun());
    QVERIFY(!h.page->Queue()->SaveToFile);
    h.dialogs.answer(ModalResult::No);
    QVERIFY(h.finishRun());
    h.page.reset();
    h.stop();
    QVERIFY(h.rows(h.projectFolder(), "Detail_1.dat").isEmpty());
    QCOMPARE(engineRow(h, 1)["MchLst"].toInt(), kSuccess);
    QCOMPARE(counters(h), (QList<int>{2, 1, 0, 0, 0}));
    QCOMPARE(IniFile(h.dir.file("Projekte.ini")).readInteger("detail1_2", "cntsuccess", -1), 1);
  }

  // The letter "e" closes the program after its run when the first argument
  // names a project (in any letter case) or a file; otherwise the manual
  // question follows.
  void endOfRunChoice_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("confirmed");  // the confirmation was asked
    QTest::newRow("project in other case, se") << QStringList{"SHOP", "se"} << true << false;
    QTest::newRow("project, s") << QStringList{"Shop", "s"} << false << false;
    QTest::newRow("unknown project, se") << QStringList{"Laden", "se"} << false << false;
    QTest::newRow("file, e") << QStringList{"FILE", "E"} << true << true;
    // The letters count whether given as one argument or as several.
    QTest::newRow("project, s e") << QStringList{"Shop", "s", "e"} << true << false;
    QTest::newRow("project, e s") << QStringList{"shop", "E", "S"} << true << false;
    QTest::newRow("file, m e") << QStringList{"FILE", "m", "e"} << true << true;
  }
  void endOfRunChoice() {
    QFETCH(QStringList, args);
    QFETCH(bool, closes);
    QFETCH(bool, confirmed);
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    if (args[0] == "FILE") {
      h.dir.write("shop.txt", "project=Shop\r\n");
      args[0] = h.dir.file("shop.txt");
    }
    h.args = args;
    h.dialogs.answer(ModalResult::Yes);  // the confirmation, when asked
    h.dialogs.answer(ModalResult::No);   // the manual question, when asked
    h.page->ButtonStartClick();
    QVERIFY(h.page->Queue()->IsRunning());
    QVERIFY(h.finishRun());
    QCOMPARE(h.hostCalls.contains("close"), closes);
    QCOMPARE(h.dialogs.messages().contains(kManual), !closes);
    const bool asked =
        !h.dialogs.messages().isEmpty() && h.dialogs.messages()[0].contains("Automatischer Eintragsvorgang");
    QCOMPARE(asked, confirmed);
    QCOMPARE(h.data->PrjTbl->fieldByName("PrjNam")->asString(), QStringLiteral("Shop"));
  }

  // A run of many engines shows its progress from the first engine on: an
  // engine under way is finished before new ones start, so the bar and the
  // counters move at once; each channel shows the engine it works on; at
  // the end the bar stands at its end.
  void progressFromTheFirstEngineOn() {
    const int n = 30;
    PageHarness h;
    ProgramSettings.Channels = 3;
    for (int id = 1; id <= n; ++id)
      h.addFarmEngine(id, QueueHarness::engine("e" + QByteArray::number(id), {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    // The first page takes its time: the channel shows its engine meanwhile.
    h.farm.on("/e1/addurl.html",
              EngineFarm::slow(400, EngineFarm::html(EngineFarm::formPage({QueueHarness::simpleForm()}))));
    QVERIFY(h.startRun());
    QVERIFY(h.tickPage());
    QCOMPARE(h.page->ChannelLabel(1)->text(), QStringLiteral("e1"));
    QTRY_VERIFY_WITH_TIMEOUT(h.page->Queue()->BusyChannels() == 0, 30000);
    for (int i = 0; i < 6; ++i) QVERIFY(h.tickPage());
    QVERIFY2(h.page->LabelStateReady->text().toInt() >= 2, qPrintable(h.page->LabelStateReady->text()));
    QVERIFY(h.page->ProgressBarStateOverall->value() >= 2);
    QCOMPARE(h.page->ProgressBarStateOverall->maximum(), n);
    QVERIFY(h.finishRun(2000));
    QCOMPARE(h.page->ProgressBarStateOverall->maximum(), n);
    QCOMPARE(h.page->ProgressBarStateOverall->value(), n);
  }

  // An error in the write-back is shown once, and the run still ends: the
  // page idle, the other pages back, the screen saver allowed, the sound;
  // but no question about manual submission: the results are not all
  // written (the next start completes them).
  void writeBackError() {
    PageHarness h;
    ProgramSettings.Sound = true;
    h.addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    ProgramSettings.Sound = true;
    QVERIFY(h.startRun());
    // "Projekte.ini" can no longer be written once the run has started.
    QVERIFY(QFile::remove(h.dir.file("Projekte.ini")));
    h.dir.mkdir("Projekte.ini");
    h.dialogs.answer(ModalResult::OK);
    QVERIFY(h.finishRun());
    const QStringList shown = h.dialogs.messages();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[1].endsWith("konnte nicht geschrieben werden."), qPrintable(shown[1]));
    QCOMPARE(h.dialogs.shown()[1].message.type, MsgType::Error);
    QVERIFY(!shown.contains(kManual));
    QCOMPARE(h.manualSubmissions, 0);
    QCOMPARE(h.sound.plays, 1);
    TWaveData wave;
    QVERIFY(ParseWave(h.sound.last, wave));
    checkIdle(h);
    // What was written before the error stays written.
    QCOMPARE(engineRow(h, 1)["MchLst"].toInt(), kSuccess);
    QCOMPARE(counters(h)[1], 1);
  }

  // Start pressed while the end-of-run sound plays starts nothing: the end
  // asks its question after the sound and over no other run, and a new run
  // starts cleanly once the end is done.
  void startDuringTheEndOfRunSound() {
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    ProgramSettings.Sound = true;
    RunWatch watch(h);
    QVERIFY(h.startRun());
    QStringList duringSound;
    h.sound.during = [&] {
      duringSound << (h.page->ButtonStart->isEnabled() ? "start enabled" : "start disabled");
      h.dialogs.answer(ModalResult::Yes);  // a second run's confirmation, were it asked
      QTest::mouseClick(h.page->ButtonStart, Qt::LeftButton);
      h.page->MenuStart->trigger();
      h.page->ButtonStartClick();
      duringSound << (h.page->QueueProcessing() ? "second run" : "no second run");
    };
    QVERIFY(h.finishRun());
    QTRY_VERIFY_WITH_TIMEOUT(!watch.manualDuringRun.isEmpty(), 30000);
    // The first run's question came over no other run.
    QCOMPARE(watch.manualDuringRun.first(), false);
    QCOMPARE(duringSound, (QStringList{"start disabled", "no second run"}));
    QCOMPARE(watch.manualDuringRun, QList<bool>{false});
    QCOMPARE(h.sound.plays, 1);
    QCOMPARE(h.hostCalls, QStringList{"save"});
    QCOMPARE(h.dialogs.messages().size(), 1);
    checkIdle(h);
    QCOMPARE(counters(h)[0], 2);

    // The end is done: Start takes the next run.
    h.dialogs.clear();
    QVERIFY(h.startRun());
    QVERIFY(h.finishRun());
    QTRY_COMPARE_WITH_TIMEOUT(watch.manualDuringRun.size(), 2, 30000);
    QCOMPARE(h.sound.plays, 2);
    QCOMPARE(watch.manualDuringRun, (QList<bool>{false, false}));
    QCOMPARE(h.hostCalls, (QStringList{"save", "save"}));
    QCOMPARE(counters(h)[0], 3);
  }

  // From the completion event until the results are written the run is
  // under way: the main window's close waits, no start is taken.
  void writeBackBelongsToTheRun() {
    PageHarness h;
    for (int id = 1; id <= 3; ++id)
      h.addFarmEngine(
          id, QueueHarness::engine(QByteArray("e") + QByteArray::number(id), {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    QVERIFY(h.startRun());
    TQueue* q = h.page->Queue();
    QVERIFY(tickToTheEnd(h));
    q->QueueTimer();  // the tick that completes the run
    QVERIFY(!q->IsRunning());
    QVERIFY(h.page->WritingBack());
    QVERIFY(h.page->QueueProcessing());
    QVERIFY(!h.page->ButtonStart->isEnabled());
    QCOMPARE(h.enables, QList<bool>{false});
    QCOMPARE(h.page->LabelStateOverall->text(), QString::fromUtf8("Maschinendaten zurückschreiben..."));
    h.page->ButtonStartClick();
    QCOMPARE(h.hostCalls, QStringList{"save"});
    h.dialogs.answer(ModalResult::No);
    QVERIFY(h.waitIdle());
    checkIdle(h);
    QCOMPARE(engineRow(h, 3)["MchLst"].toInt(), kSuccess);
  }

  // A page destroyed while its run's results are written finishes them
  // first and allows the screen saver again.
  void destroyedWhileWritingBack() {
    PageHarness h;
    h.addFarmEngine(1, QueueHarness::engine("alpha", {QueueHarness::simpleForm()}));
    QVERIFY(h.startPage());
    QVERIFY(h.startRun());
    QVERIFY(tickToTheEnd(h));
    h.page->Queue()->QueueTimer();
    QVERIFY(h.page->WritingBack());
    h.page.reset();
    QVERIFY(h.saver.balanced());
    QCOMPARE(engineRow(h, 1)["MchLst"].toInt(), kSuccess);
    QCOMPARE(counters(h), (QList<int>{2, 1, 0, 0, 0}));
    QCOMPARE(IniFile(h.dir.file("Projekte.ini")).readInteger("detail1_2", "cntsuccess", -1), 1);
  }
};

QTEST_MAIN(TestSubmissionRun)
#include "tst_submissionrun.moc"
