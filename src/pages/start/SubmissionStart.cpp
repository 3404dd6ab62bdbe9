// The start of a run on the start page: the checks before it, the
// confirmation, the run number and the queue's start; and the user's cancel.
#include "Submission.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>

#include "DataNuva.h"
#include "DialogService.h"
#include "EngineChoice.h"
#include "HptMod.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "NuvaConst.h"
#include "NuvaMethods.h"
#include "Queue.h"
#include "RunWriteBack.h"
#include "SaveSettings.h"
#include "ScreenSaver.h"
#include "TdbConnection.h"
#include "TdbTable.h"

namespace {

TdbField* prjField(const char* name) {
  return Data->PrjTbl->fieldByName(QString::fromLatin1(name));
}

// Posts the run number of the current project.
void postRunNumber(int run) {
  TdbTable* prj = Data->PrjTbl;
  prj->edit();
  prj->fieldByName(QStringLiteral("PrjCou"))->setAsInteger(run);
  prj->post();
}

}  // namespace

// ---------------------------------------------------------------- start

void TfrmSubmission::ButtonStartClick() {
  // A start while a run (or its end) is under way, or while a start is
  // being prepared, is refused before anything changes.
  if (QueueProcessing() || m_ending || m_starting || !Data || !Data->PrjTbl || !Data->PrjTbl->active() ||
      Data->PrjTbl->isEmpty())
    return;
  if (!Data->ValidateProject()) {
    if (Host.ShowPage) Host.ShowPage(0);
    return;
  }
  if (prjField("PrjUrl")->asString() == u"http://") {
    MessageDlg(QString::fromUtf8("Sie müssen zunächst das Projekt speichern"), MsgType::Error, MsgButton::OK);
    return;
  }
  if (Host.SaveProjectChanges && !Host.SaveProjectChanges()) return;
  setStatus(text(QStringLiteral("StatLbl1"), QStringLiteral("RTCaption"),
                 QStringLiteral("Start wird vorbereitet...")),
            true);
  if (EnsurePreferences()) StartSubmission();
}

void TfrmSubmission::prepareRun(bool sameRun, int run) {
  if (!sameRun) {
    // Rows an earlier, unfinished start left under the new run number go.
    TdbTable* prj = Data->PrjTbl;
    TdbTable* det = Data->DetTbl;
    Data->OpenDetailTable(det, prj->fieldByName(QStringLiteral("PrjInd"))->asInteger());
    det->open();
    det->setFilter(QStringLiteral("(DetPrc = %1)").arg(run));
    det->setFiltered(true);
    det->disableControls();
    try {
      while (!det->isEmpty()) {
        det->last();
        det->deleteRecord();
      }
    } catch (...) {
      det->enableControls();
      det->setFiltered(false);
      det->setFilter(QString());
      det->close();
      throw;
    }
    det->enableControls();
    det->setFiltered(false);
    det->setFilter(QString());
    det->close();
  }
  Data->MchTbl->setFiltered(false);
}

void TfrmSubmission::abandonStart(bool sameRun, int previousRun) {
  // The lists never show a run that did not happen: the selection's report
  // rows go with the start, and so does its mark in "Projekte.ini".
  if (m_queue) m_queue->AbortStart();
  if (m_queue && Data && Data->DetTbl) m_queue->UndoSelection();
  if (m_runMarked >= 0 && Data && Data->PrjTbl) {
    const int run = m_runMarked;
    m_runMarked = -1;
    RunWriteBack::UnmarkRunStarted(Data->PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger(), run,
                                   sameRun);
  }
  if (!sameRun && Data && Data->PrjTbl && Data->PrjTbl->active()) {
    TdbTable* prj = Data->PrjTbl;
    if (prj->state() == TdbState::Edit || prj->state() == TdbState::Insert) prj->cancel();
    if (prj->fieldByName(QStringLiteral("PrjCou"))->asInteger() != previousRun) postRunNumber(previousRun);
  }
  ScreenSaver().SetActive(true);
  EnableControls(true);
  ButtonCancel->setEnabled(false);
}

QString TfrmSubmission::CommaText(const QStringList& items) {
  QStringList parts;
  for (const QString& item : items) {
    bool quote = item.isEmpty() && items.size() > 1;
    for (const QChar c : item)
      if (c <= u' ' || c == u',' || c == u'"') quote = true;
    if (quote) {
      QString q = item;
      q.replace(u'"', QStringLiteral("\"\""));
      parts << u'"' + q + u'"';
    } else {
      parts << item;
    }
  }
  return parts.join(u',');
}

QString TfrmSubmission::ConfirmationKeywords(const QString& keywords) {
  if (keywords.size() <= 250) return keywords;
  const QString cut = keywords.left(250);
  const int comma = cut.left(249).lastIndexOf(u',');
  // Without a comma among the first 249 characters the text is cut at 250.
  return (comma < 0 ? cut : cut.left(comma)) + QStringLiteral(".....");
}

QString TfrmSubmission::ConfirmationText(bool retry) const {
  return ConfirmationText(retry ? RunKind::Retry : RunKind::Normal, -1);
}

QString TfrmSubmission::ConfirmationText(RunKind kind, int engines, int run) const {
  const bool retry = kind == RunKind::Retry;
  TdbTable* prj = Data->PrjTbl;
  // A new run is counted when it starts: its confirmation names the number
  // it will have.
  if (run < 0)
    run = prj->fieldByName(QStringLiteral("PrjCou"))->asInteger() + (kind == RunKind::Normal ? 1 : 0);
  auto f = [prj](const char* name) { return prj->fieldByName(QString::fromLatin1(name))->asString(); };
  const int type = prj->fieldByName(QStringLiteral("PrjTyp"))->asInteger();
  QString typeText;
  if (type == 0)
    typeText = text(QStringLiteral("PrivHP"), QStringLiteral("RTInfo"), QStringLiteral("Private Homepage"));
  else if (type == 1)
    typeText =
        text(QStringLiteral("KommHP"), QStringLiteral("RTInfo"), QStringLiteral("Kommerzielle Homepage"));
  const QString mail = f("PrjSpm") == u"Y" && !eSelMails.isEmpty() ? CommaText(eSelMails) : f("EmaTxt");

  const QString heading =
      kind == RunKind::Continued
          ? text(QStringLiteral("Bestaetigung-Fortsetzung"), QStringLiteral("RTInfo"),
                 QString::fromUtf8("Fortsetzung des unterbrochenen %s. automatischen Eintragsvorgangs mit "
                                   "folgenden Daten:"))
      : retry ? text(QStringLiteral("Bestaetigung-Retry"), QStringLiteral("RTInfo"),
                     QString::fromUtf8("Wiederholung des %s. automatischen Eintragsvorgangs für fehlerhafte "
                                       "Maschinen mit folgenden Daten:"))
              : text(QStringLiteral("Bestaetigung-Normal"), QStringLiteral("RTInfo"),
                     QStringLiteral("%s. Automatischer Eintragsvorgang mit folgenden Daten:"));
  const QString body =
      text(QStringLiteral("Bestaetigungs-Text"), QStringLiteral("RTInfo"),
           QString::fromUtf8(
               "Projekt: %s\r\nTyp: %s\r\nKategorie: %s\r\nUrl: %s\r\nDomain-Endung des "
               "Herkunftlandes: %s\r\nTitel der Seite: %s\r\nName: %s\r\nE-Mail Adresse: "
               "%s\r\nUsername/Paßwort: %s  %s\r\nStr.: %s\r\nPLZ/Ort: %s %s\r\nBundesland: "
               "%s\r\nSprache: %s\r\nTel.: %s\r\nBESCHREIBUNG: %s\r\nSCHLÜSSELWÖRTER: %s\r\nFortfahren?"));
  const QStringList values{
      QString::number(run),
      f("PrjNam"),
      typeText,
      Data->CategoryName(prj->fieldByName(QStringLiteral("PrjCat"))->asInteger()),
      f("PrjUrl"),
      f("DomBez"),
      f("PrjTit"),
      Data->ContactName(),
      mail,
      f("PrjUna"),
      QString(f("PrjUpa").size(), u'*'),
      f("PrjStr"),
      f("PrjPlz").trimmed(),
      f("PrjCty"),
      f("PrjBld"),
      f("LngBez"),
      f("PrjTel"),
      f("PrjDes"),
      ConfirmationKeywords(Data->KeywordsText(QStringLiteral(", "))),
  };
  QString out = FormatLngText(heading + QStringLiteral("\r\n") + body, values);
  if (engines >= 0) {
    // What the run will address, before the closing question.
    const QString scope = RunScopeText(kind, engines);
    const qsizetype last = out.lastIndexOf(QStringLiteral("\r\n"));
    if (last < 0)
      out += QStringLiteral("\r\n") + scope;
    else
      out.insert(last + 2, scope + QStringLiteral("\r\n"));
  }
  return out;
}

QString TfrmSubmission::RunScopeText(RunKind kind, int engines) const {
  // One engine is named in the singular.
  const bool one = engines == 1;
  QString scope = FormatLngText(
      kind == RunKind::Continued
          ? (one ? text(QStringLiteral("Bestaetigung-AnzahlFortsetzung1"), QStringLiteral("RTInfo"),
                        QString::fromUtf8("Angeschrieben wird %s Suchmaschine: die des unterbrochenen "
                                          "Eintragsvorgangs, die noch nicht geantwortet hat."))
                 : text(QStringLiteral("Bestaetigung-AnzahlFortsetzung"), QStringLiteral("RTInfo"),
                        QString::fromUtf8("Angeschrieben werden %s Suchmaschinen: die des unterbrochenen "
                                          "Eintragsvorgangs, die noch nicht geantwortet haben.")))
      : one ? text(QStringLiteral("Bestaetigung-Anzahl1"), QStringLiteral("RTInfo"),
                   QStringLiteral("Angeschrieben wird %s Suchmaschine."))
            : text(QStringLiteral("Bestaetigung-Anzahl"), QStringLiteral("RTInfo"),
                   QStringLiteral("Angeschrieben werden %s Suchmaschinen.")),
      {QString::number(engines)});
  // The selection went back to every engine since the user chose some.
  const int chosen = EngineChoice::ChosenBeforeReset();
  if (chosen >= 0 && Data && Data->MchTbl && kind != RunKind::Retry) {
    int selected = -1;
    try {
      TdbTable count;
      count.setDatabaseName(Data->MchTbl->databaseName());
      count.setTableName(Data->MchTbl->tableName());
      count.setFilter(QStringLiteral("(MchSel = 'Y')"));
      count.setFiltered(true);
      count.open();
      selected = count.recordCount();
    } catch (const std::exception&) {
      selected = -1;
    }
    if (selected >= 0 && selected != chosen)
      scope += QStringLiteral("\r\n") +
               FormatLngText(text(QStringLiteral("Bestaetigung-Zurueckgesetzt"), QStringLiteral("RTInfo"),
                                  QString::fromUtf8("Die Auswahl der Suchmaschinen wurde zurückgesetzt: "
                                                    "zuletzt waren %s ausgewählt, jetzt sind es %s.")),
                             {QString::number(chosen), QString::number(selected)});
  }
  return scope;
}

void TfrmSubmission::StartSubmission() {
  if (QueueProcessing() || m_ending || m_starting) return;
  struct Starting {
    bool& flag;
    explicit Starting(bool& f) : flag(f) { flag = true; }
    ~Starting() { flag = false; }
  } starting(m_starting);

  TdbTable* prj = Data->PrjTbl;
  const bool retry = SelectedByResult;
  const int previousRun = prj->fieldByName(QStringLiteral("PrjCou"))->asInteger();
  const int projectId = prj->fieldByName(QStringLiteral("PrjInd"))->asInteger();

  ScreenSaver().SetActive(false);
  EnableControls(false);
  ButtonCancel->setEnabled(true);
  ButtonCancel->repaint();
  m_figures.UserCancelled = false;
  m_writeBackFailed = false;
  m_startCancelled = false;
  m_runMarked = -1;
  // The start continues the project's interrupted last run.
  bool continued = false;
  // A cancel pressed while the start is prepared abandons it.
  auto cancelledStart = [this, retry, &continued, previousRun] {
    if (!m_startCancelled) return false;
    GroupBoxState->setTitle(
        text(QStringLiteral("GrpBoxCapt2"), QStringLiteral("RTCaption"), QStringLiteral("Status")));
    setStatus(OverallCaption, false);
    abandonStart(retry || continued, previousRun);
    return true;
  };

  try {
    // No run of this program is under way: a run still marked as going on
    // was cut off (the program ended without its write-back); what it left
    // undone is finished first.
    RunWriteBack::CompleteInterruptedRuns(m_queue->Now);
    // The count and the selection follow the fast-submission switch as it
    // is shown.
    m_queue->FastSubmission = CheckBoxFastSubmission->isChecked();
    // The project's last run was cut off: this start continues it with the
    // engines of that run that neither answered nor were sent their entry
    // (from the run's own journal, with or without detail reports). When
    // none is left, a new run starts.
    m_queue->RunNumber = previousRun;
    m_queue->ContinueRun = !retry && RunWriteBack::IsInterrupted(projectId, previousRun);
    int engines = m_queue->ContinueRun ? m_queue->CountMachines() : 0;
    if (m_queue->ContinueRun && engines == 0) m_queue->ContinueRun = false;
    continued = m_queue->ContinueRun;
    const bool sameRun = retry || continued;
    // A new run is counted when it starts; until then it only has its
    // number. A repeated or continued run keeps its number.
    const int run = sameRun ? previousRun : previousRun + 1;
    m_queue->RunNumber = run;
    prepareRun(sameRun, run);
    if (!continued) engines = m_queue->CountMachines();

    // Free space on the program's drive (a drive that cannot report its
    // space asks nothing).
    double total = 0;
    double free = 0;
    DiskSpace(ExeDir(), total, free);
    if (total > 0 && free < MinFreeBytes) {
      QLocale locale = QLocale::system();
      locale.setNumberOptions(QLocale::OmitGroupSeparator);
      const QString mb = locale.toString(free / 1048576.0, 'f', 2);
      const QString question =
          FormatLngText(text(QStringLiteral("MsgDlgBytesFree"), QStringLiteral("RTMsgDlg"),
                             QStringLiteral("Es sind nur noch %s MB frei.\r\nAnmeldevorgang abbrechen?")),
                        {mb});
      if (MessageDlg(question, MsgType::Warning, MsgButton::Yes | MsgButton::No) == ModalResult::Yes) {
        abandonStart(sameRun, previousRun);
        return;
      }
    }

    const QString confirmation = ConfirmationText(continued ? RunKind::Continued
                                                  : retry   ? RunKind::Retry
                                                            : RunKind::Normal,
                                                  engines, run);

    // The command-line letters, read again at every start.
    const QStringList args = commandLine();
    const QString first = args.value(0);
    const QString letters = nuvamain::CommandLineLetters(args);
    const bool fileExists = !first.isEmpty() && QFileInfo(first).isFile();
    if (letters.contains(u'm') && fileExists && Host.Minimize) Host.Minimize();
    const bool skip = !first.isEmpty() && (letters.contains(u's') || !fileExists);
    if (!skip && MessageDlg(confirmation, MsgType::Confirmation, MsgButton::Yes | MsgButton::Cancel) !=
                     ModalResult::Yes) {
      setStatus(QString(), false);
      abandonStart(sameRun, previousRun);
      return;
    }

    repaint();
    m_queue->FastSubmission = CheckBoxFastSubmission->isChecked();
    // The settings are loaded after the page is made: the run takes them now.
    m_queue->NoReceiveLoop = ProgramSettings.NoReceiveLoop;
    setOverall(0, 0);
    setStatus(text(QStringLiteral("StatLbl2"), QStringLiteral("RTCaption"),
                   QString::fromUtf8("Auswahl berechnen, Regeln überprüfen...")),
              true);
    if (cancelledStart()) return;
    const int skipped = m_queue->SelectMachines();
    setOverall(0, 0);
    if (cancelledStart()) return;
    if (skipped < 0) {
      abandonStart(sameRun, previousRun);
      return;
    }
    m_figures.SkippedCount = skipped;
    if (skipped == Data->MchTbl->recordCount()) {
      MessageDlg(text(QStringLiteral("MsgDlgNoMachines"), QStringLiteral("RTMsgDlg"),
                      QStringLiteral("Keine Suchmaschinen zum Eintrag ausgewählt!")),
                 MsgType::Error, MsgButton::Cancel);
      abandonStart(sameRun, previousRun);
      if (Host.ShowPage) Host.ShowPage(1);
      return;
    }

    const QDateTime now = m_queue->Now ? m_queue->Now() : QDateTime::currentDateTime();
    m_figures.StartTime = now;
    m_queue->ChannelCount = Channels();
    m_queue->Range = RunRange;
    m_queue->MaxTimeOuts = ProgramSettings.MaxTimeouts;
    m_queue->SaveToFile = ProgramSettings.SaveHTML && ProgramSettings.CreateReports;
    // The answer pages belong to this project's run: another project's run
    // on the same engine never replaces them.
    m_queue->AnswerFolder = AnswerFolder(projectId, run);
    setStatus(text(QStringLiteral("StatLbl3"), QStringLiteral("RTCaption"),
                   QStringLiteral("Gesamtstatus: Eintrag wird gestartet")),
              false);
    GroupBoxState->setTitle(FormatLngText(text(QStringLiteral("GrpBoxCapt1"), QStringLiteral("RTCaption"),
                                               QStringLiteral("Status (%s. Eintragsversuch):")),
                                          {QString::number(run)}));
    if (cancelledStart()) return;
    // The queue makes its channels and the run's journal; its first tick
    // comes from the event loop, after what follows here.
    if (!m_queue->StartQueue()) {
      // The run did not start (its box was shown): back to idle.
      GroupBoxState->setTitle(
          text(QStringLiteral("GrpBoxCapt2"), QStringLiteral("RTCaption"), QStringLiteral("Status")));
      setStatus(OverallCaption, false);
      abandonStart(sameRun, previousRun);
      return;
    }
    // The run's section says that it goes on until its write-back; a run
    // that cannot say so does not start.
    if (!RunWriteBack::MarkRunStarted(projectId, run, prj->fieldByName(QStringLiteral("PrjNam"))->asString(),
                                      m_figures, sameRun)) {
      const QString message =
          FormatLngText(text(QStringLiteral("MsgDlgRunNotMarked"), QStringLiteral("RTMsgDlg"),
                             QString::fromUtf8("Der Eintragsvorgang kann nicht beginnen: Die Datei %s "
                                               "konnte nicht geschrieben werden.")),
                        {QDir::toNativeSeparators(TData::ProjectIniName())});
      GroupBoxState->setTitle(
          text(QStringLiteral("GrpBoxCapt2"), QStringLiteral("RTCaption"), QStringLiteral("Status")));
      setStatus(OverallCaption, false);
      abandonStart(sameRun, previousRun);
      MessageDlg(message, MsgType::Error, MsgButton::OK);
      return;
    }
    m_runMarked = run;
    // The run is counted now that it starts, with its date (a continuation
    // keeps the date of the run it continues); both are on disk before the
    // first engine is contacted.
    if (!continued) {
      prj->edit();
      if (!sameRun) prj->fieldByName(QStringLiteral("PrjCou"))->setAsInteger(run);
      if (!continued) prj->fieldByName(QStringLiteral("PrjDat"))->setAsDateTime(now);
      prj->post();
      TdbConnection::flushFile(prj->filePath());
    }
    m_runMarked = -1;
    // The user started with the selection as it is.
    EngineChoice::Clear();
  } catch (...) {
    if (!m_queue->IsRunning() || m_queue->StepsStarted() == 0) {
      try {
        GroupBoxState->setTitle(
            text(QStringLiteral("GrpBoxCapt2"), QStringLiteral("RTCaption"), QStringLiteral("Status")));
        setStatus(OverallCaption, false);
        abandonStart(retry || continued, previousRun);
      } catch (...) {
        // The first error is the one shown.
      }
    }
    throw;
  }
}

// ---------------------------------------------------------------- cancel

void TfrmSubmission::ButtonCancelClick() {
  // From the moment Start is pressed: a start under way (the engines being
  // selected) is abandoned.
  if (m_starting && !m_queue->IsRunning()) {
    if (m_startCancelled) return;
    m_startCancelled = true;
    setStatus(text(QStringLiteral("StopSubmission"), QStringLiteral("RTCaption"),
                   QStringLiteral("Benutzerabbruch...")),
              true);
    ButtonCancel->setEnabled(false);
    m_queue->CancelSelection();
    return;
  }
  // While the results are written nothing is left to stop, but the user
  // wants no end-of-run choice any more.
  if (m_writeBack) {
    m_figures.UserCancelled = true;
    return;
  }
  // Only a run can be cancelled, and only once.
  if (!m_queue->IsRunning() || m_queue->IsCancelled()) return;
  StopSubmission();
}

void TfrmSubmission::StopSubmission() {
  setStatus(text(QStringLiteral("StopSubmission"), QStringLiteral("RTCaption"),
                 QStringLiteral("Benutzerabbruch...")),
            true);
  ScreenSaver().SetActive(true);
  EnableControls(true);
  // The run winds down: nothing left to cancel.
  ButtonCancel->setEnabled(false);
  m_figures.UserCancelled = true;
  m_queue->CancelQueue();
  setStatus(QStringLiteral(" "), false);
}
