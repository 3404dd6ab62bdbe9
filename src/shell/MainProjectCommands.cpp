// The main window's project commands of the File menu and the project tool
// bar: new, open, save, save as, rename, delete, the project history, the
// meta-tag wizard and the text imports and exports; the project named on the
// command line; and the preferences and update check, which first see to the
// current project.

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QUrl>

#include "AllProjects.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "EngineChoice.h"
#include "HptMod.h"
#include "IniFile.h"
#include "Main.h"
#include "MainPrivate.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "NuvaMethods.h"
#include "ProgramFolder.h"
#include "SaveSettings.h"
#include "exportAscii.h"

using mainwindow::kFrmMain;

namespace {

QString lng(const char* key, const char* kind, const QString& def) {
  return nuvamain::LngText(kFrmMain, QString::fromLatin1(key), QString::fromLatin1(kind), def);
}

QString wizardPath() {
  return ProgramFolder::executablePath(QStringLiteral("Tagsmith.exe"));
}

// The hourglass while an object of this lives.
struct Hourglass {
  Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

// The address box takes no typing while a project is opened under it, and
// is writable again afterwards, also on an error.
struct UrlLocked {
  explicit UrlLocked(TEntryPageLink* page) : m_page(page) {
    if (m_page) m_page->SetUrlReadOnly(true);
  }
  ~UrlLocked() {
    if (m_page) m_page->SetUrlReadOnly(false);
  }
  TEntryPageLink* m_page;
};

bool startsWithProjekt(const QString& name) {
  return name.left(7).toLower() == QLatin1String("projekt");
}

// Whether a project of that name exists, the name compared as the name
// field will store it (cut to the field's size, case and trailing blanks
// aside); the current project stays current.
bool projectNameExists(const QString& name) {
  return Data->FindProjectByName(name) >= 0;
}

// Whether a project of that id exists; the current project stays current.
bool projectIdExists(int id) {
  if (id < 0) return false;
  TdbTable t;
  t.setDatabaseName(Data->PrjTbl->databaseName());
  t.setTableName(Data->PrjTbl->tableName());
  t.setIndexName(QStringLiteral("PrjInd.ind"));
  t.open();
  return t.findKey({id});
}

// A name as a menu caption: its "&" shown, not taken for a shortcut.
QString menuCaption(QString text) {
  return text.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

QString TfrmMain::urlHost() const {
  return m_entry ? QUrl::fromUserInput(m_entry->UrlText().trimmed()).host() : QString();
}

void TfrmMain::connectProjectCommands() {
  connect(menDatei, &QMenu::aboutToShow, this, &TfrmMain::menDateiClick);
  connect(menSave, &QAction::triggered, this, &TfrmMain::btnSaveClick);
  connect(btnSave, &QAction::triggered, this, &TfrmMain::btnSaveClick);
  connect(menSaveAs, &QAction::triggered, this, &TfrmMain::menSaveAsClick);
  connect(men_RenameProjekt, &QAction::triggered, this, &TfrmMain::men_RenameProjektClick);
  connect(menDeleteProject, &QAction::triggered, this, &TfrmMain::menDeleteProjectClick);
  connect(men_MetaTagWizard, &QAction::triggered, this, &TfrmMain::men_MetaTagWizardClick);
  connect(menExportToASCII, &QAction::triggered, this, &TfrmMain::menExportToASCIIClick);
  connect(menImportFromASCII, &QAction::triggered, this, &TfrmMain::menImportFromASCIIClick);
  connect(menSaveAllProjectsCSV, &QAction::triggered, this, &TfrmMain::menSaveAllProjectsCSVClick);
  connect(AlleProjekteausTextdatei1, &QAction::triggered, this, &TfrmMain::AlleProjekteausTextdatei1Click);
}

void TfrmMain::btnSaveClick() {
  if (!Data || !Data->ValidateProject()) return;
  if (!startsWithProjekt(currentProjectName())) {
    Data->ConfirmProject();
    UpdateMenu();
    return;
  }
  QString name = urlHost();
  if (AskProjectName(name)) {
    Data->SavePrjAs(name);
    UpdateMenu();
  }
}

void TfrmMain::menSaveAsClick() {
  // Leaving the address runs its exit handler first.
  if (m_entry) m_entry->LeaveUrlField();
  if (!Data || !Data->ValidateProject()) return;
  const QString current = currentProjectName();
  QString name = startsWithProjekt(current) ? urlHost() : current;
  if (AskProjectName(name)) {
    Data->SavePrjAs(name);
    UpdateMenu();
  }
}

void TfrmMain::men_RenameProjektClick() {
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active() || Data->PrjTbl->isEmpty()) return;
  // The page's edits are stored (or discarded) first, as before a change of
  // project: the rename posts the record, which would lose them.
  if (Data->IsProjectModified() && !saveOrDiscardEdits(false)) return;
  const QString current = currentProjectName();
  const int id = currentProjectId();
  QString name = current;
  for (;;) {
    const QString title =
        FormatLngText(lng("Pro-umbenennen", "RTTitle", QStringLiteral("Projekt %s umbenennen")), {current});
    const QString prompt =
        lng("Pro-neuerName", "RTCaption", QStringLiteral("Geben Sie einen neuen Projektnamen an: "));
    if (!DialogService::instance().inputQuery(title, prompt, name)) return;
    // Any project of that name, the current one too.
    if (projectNameExists(name)) {
      MessageDlg(FormatLngText(lng("RenameProjekt", "RTMsgDlg", QStringLiteral("Projekt %s besteht bereits")),
                               {name}),
                 MsgType::Error, MsgButton::OK);
      return;
    }
    if (!name.trimmed().isEmpty() && name.trimmed() != current.trimmed()) break;
  }
  TdbTable* prj = Data->PrjTbl;
  if (prj->state() != TdbState::Edit && prj->state() != TdbState::Insert) prj->edit();
  prj->fieldByName(QStringLiteral("PrjNam"))->setAsString(name);
  prj->post();
  // The history follows the new name: the old name's entry goes, the new
  // one comes first.
  History.removeIf([&](const QString& entry) { return IsHistoryEntryOf(entry, id, current); });
  Data->ProjectAfterPost();
  const QString section = QStringLiteral("project%1").arg(id);
  IniFile ini(TData::ProjectIniName());
  if (ini.sectionExists(section)) ini.writeString(section, QStringLiteral("name"), name);
  UpdateMenu();
}

void TfrmMain::menDeleteProjectClick() {
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active() || Data->PrjTbl->isEmpty()) return;
  // The question names the project; Enter keeps it.
  if (MessageDlg(
          FormatLngText(lng("MsgDlgDelete", "RTMsgDlg", QString::fromUtf8("Projekt „%s“ wirklich löschen?")),
                        {currentProjectName()}),
          MsgType::Warning, MsgButton::Yes | MsgButton::No, MsgButton::No) != ModalResult::Yes)
    return;
  Data->DeleteProject();
  UpdateMenu();
}

void TfrmMain::menDateiClick() {
  const bool running = m_submission->QueueProcessing();
  menSave->setEnabled(Data && Data->IsProjectModified());
  menNewProject->setEnabled(!running);
  menOpenProject->setEnabled(!running);
  // Commands on the current project need one.
  const bool project = currentProjectId() >= 0 && PageAreaVisible();
  menSaveAs->setEnabled(!running && project);
  menDeleteProject->setEnabled(menSaveAs->isEnabled());
  men_RenameProjekt->setEnabled(!running && project);
  menExportToASCII->setEnabled(project);
  men_MetaTagWizard->setEnabled(QFileInfo(wizardPath()).isFile());

  const QList<QAction*> entries = menDatei->actions();
  for (int i = kFixedFileEntries; i < entries.size(); ++i) {
    menDatei->removeAction(entries[i]);
    entries[i]->deleteLater();
  }
  if (running) return;

  menDatei->addSeparator()->setObjectName(QStringLiteral("HistorySeparator"));
  // With no project open (the page area hidden) no entry is the current one.
  const bool projectOpen = PageAreaVisible();
  const QString current = projectOpen ? currentProjectName() : QString();
  const int currentId = projectOpen ? currentProjectId() : -1;
  for (int i = 0; i < History.size(); ++i) {
    const QString& entry = History[i];
    const QString name = HistoryNamePart(entry);
    if (name.trimmed().isEmpty()) continue;  // skipped, but keeps its number
    // The id follows the last "="; an entry without a number gets -2,
    // which opens nothing.
    bool ok = false;
    const int id = entry.contains(u'=') ? entry.mid(entry.lastIndexOf(u'=') + 1).toInt(&ok) : 0;
    QAction* a = menDatei->addAction(QStringLiteral("&%1: %2").arg(i + 1).arg(menuCaption(name)));
    a->setObjectName(QStringLiteral("PrjHistory%1").arg(i + 1));
    const int tag = ok && id >= 0 ? id : -2;
    a->setProperty("Tag", tag);
    // The current project's own entry: by its id, so that a project whose
    // name differs only in case is not taken for it.
    if (currentId >= 0 && IsHistoryEntryOf(entry, currentId, current)) {
      a->setCheckable(true);
      a->setChecked(true);
    } else {
      connect(a, &QAction::triggered, this, [this, tag, entry] { PrjHistoryClick(tag, entry); });
    }
  }
}

void TfrmMain::PrjHistoryClick(int tag, const QString& entry) {
  if (tag != -1 && Data && Data->PrjTbl && Data->PrjTbl->active() && !projectIdExists(tag)) {
    // A project deleted since (or an entry without a number): the entry
    // goes and the current project stays.
    const QString name = entry.isEmpty() ? QString::number(tag) : HistoryNamePart(entry);
    MessageDlg(FormatLngText(lng("PrjHistoryMissing", "RTMsgDlg",
                                 QStringLiteral("Das Projekt %s wurde nicht gefunden.")),
                             {name}),
               MsgType::Error, MsgButton::OK);
    for (int i = History.size() - 1; i >= 0; --i) {
      if (entry.isEmpty() ? HistoryIdPart(History[i]) == tag : History[i] == entry) History.removeAt(i);
    }
    UpdateMenu();
    return;
  }
  SetPageAreaVisible(true);
  ShowPageDirect(0);
  if (Data && Data->IsProjectModified() && !SaveProjectChanges()) {
    // The page shown changed all the same: its menu goes with it.
    UpdateMenu();
    return;
  }
  if (tag != -1 && Data) {
    {
      UrlLocked locked(m_entry.get());
      Data->OpenProject(tag);
    }
    if (m_entry) {
      m_entry->LoadPrjSelections();
      m_entry->SetPrjFields();
    }
  }
  UpdateMenu();
}

void TfrmMain::men_MetaTagWizardClick() {
  const QString wizard = wizardPath();
  if (!QFileInfo(wizard).isFile()) {
    MessageDlg(lng("men_MetaTag", "RTMsgDlg", QStringLiteral("Tagsmith wurde nicht gefunden!")),
               MsgType::Error, MsgButton::OK);
    return;
  }
  Hourglass busy;
  // Two values, two arguments, no shell in between; the wizard runs on
  // its own.
  QProcess::startDetached(wizard, {QStringLiteral("Nuva2000"), ProgramFolder::path()}, ProgramFolder::path());
}

void TfrmMain::menExportToASCIIClick() {
  if (!SaveProjectChanges() || !Data) return;
  QString proposal = SafeFileName(currentProjectName());
  if (proposal.contains(u'.')) proposal = proposal.left(proposal.indexOf(u'.'));
  FileRequest request;
  request.kind = FileDialogKind::Save;
  request.title = lng("menExportTitle", "RTTitle", QStringLiteral("Projekt in Textdatei exportieren"));
  request.filter =
      lng("menExportFilter", "RTFilter", QStringLiteral("Textdatei (*.TXT)|*.txt|Alle Dateien (*.*)|*.*"));
  request.defaultExt = QStringLiteral("txt");
  request.fileName = proposal;
  request.overwritePrompt = true;
  QString file;
  if (!DialogService::instance().execFile(request, file)) return;
  ExportToASCII(file);
}

void TfrmMain::menImportFromASCIIClick() {
  if (!SaveProjectChanges() || !Data) return;
  FileRequest request;
  request.kind = FileDialogKind::Open;
  request.title = lng("menImportASCIITitle", "RTTitle", QStringLiteral("Projekt aus Textdatei importieren"));
  request.filter = lng("menImportASCIIFilter", "RTFilter",
                       QStringLiteral("Textdatei (*.TXT)|*.txt|Alle Dateien (*.*)|*.*"));
  request.defaultExt = QStringLiteral("txt");
  request.mustExist = true;
  QString file;
  if (!DialogService::instance().execFile(request, file)) return;
  if (!ImportProjectText(file, true)) return;
  {
    Hourglass busy;
    UpdateMenu();
    ShowPageDirect(0);
    repaint();
  }
  SpamFlagCheck(true);
  SetPageAreaVisible(true);
  ShowPageDirect(0);
  if (m_entry) {
    m_entry->LoadPrjSelections();
    m_entry->SetPrjFields();
  }
  // The imported project is no unconfirmed new one.
  Data->SetNewProjectId();
  UpdateMenu();
}

void TfrmMain::menSaveAllProjectsCSVClick() {
  if (!SaveProjectChanges() || !Data) return;
  FileRequest request;
  request.kind = FileDialogKind::Save;
  request.fileName = AllProjectsFileName(
      lng("menSaveAllFileName", "RTFilter", QStringLiteral("Alle Projekte%s.csv")), QDate::currentDate());
  request.title = lng("menSaveAllTitle", "RTTitle", QStringLiteral("Alle Projekte in CSV-Datei exportieren"));
  request.defaultExt = QStringLiteral("csv");
  request.filter =
      lng("menSaveAllFilter", "RTFilter", QStringLiteral("CSV-Datei (*.CSV)|*.csv|Alle Dateien (*.*)|*.*"));
  request.overwritePrompt = true;
  QString file;
  if (!DialogService::instance().execFile(request, file)) return;
  int count = 0;
  {
    Hourglass busy;
    count = ExportAllProjects(file);
  }
  MessageDlg(FormatLngText(lng("menSaveAll", "RTMsgDlg", QStringLiteral("%s Projekte exportiert.")),
                           {QString::number(count)}),
             MsgType::Information, MsgButton::OK);
}

void TfrmMain::AlleProjekteausTextdatei1Click() {
  if (!SaveProjectChanges() || !Data) return;
  FileRequest request;
  request.kind = FileDialogKind::Open;
  request.title =
      lng("AlleProjekteTitle", "RTTitle", QStringLiteral("Alle Projekte aus CSV-Datei importieren"));
  request.defaultExt = QStringLiteral("csv");
  request.filter =
      lng("AlleProjekteFilter", "RTFilter", QStringLiteral("CSV-Datei (*.CSV)|*.csv|Alle Dateien (*.*)|*.*"));
  request.mustExist = true;
  QString file;
  if (!DialogService::instance().execFile(request, file)) return;
  int count = 0;
  bool currentTouched = false;
  {
    Hourglass busy;
    const int current = currentProjectId();
    auto reread = [&] {
      // The shared cursor sees the new rows and stays on the current
      // project.
      Data->PrjTbl->refresh();
      if (current >= 0) locateProjectById(current);
    };
    try {
      count = ImportAllProjects(file, &currentTouched);
    } catch (...) {
      reread();
      throw;
    }
    reread();
  }
  if (currentTouched && m_entry) {
    m_entry->LoadPrjSelections();
    m_entry->SetPrjFields();
  }
  UpdateMenu();
  MessageDlg(FormatLngText(lng("AlleProjekte2", "RTMsgDlg", QStringLiteral("%s Projekte importiert.")),
                           {QString::number(count)}),
             MsgType::Information, MsgButton::OK);
}

void TfrmMain::SpamFlagCheck(bool ask) {
  if (!Data || !Data->PrjTbl || Data->PrjTbl->isEmpty()) return;
  TdbField* spm = Data->PrjTbl->fieldByName(QStringLiteral("PrjSpm"));
  if (!eSelMails.isEmpty() || spm->asString() != QLatin1String("Y")) return;
  if (ask) {
    const QString question =
        lng("menImportASCII", "RTMsgDlg",
            QStringLiteral(
                "Das importierte Projekt verwendet eine Werbefilter-eMail, es wurde aber keine Adresse "
                "festgelegt.\r\nMöchten Sie jetzt eine Werbefilter-eMail eintragen?"));
    if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes) {
      btnPreferencesClick();
      if (!eSelMails.isEmpty()) return;
    }
  }
  TdbTable* prj = Data->PrjTbl;
  if (prj->state() != TdbState::Edit && prj->state() != TdbState::Insert) prj->edit();
  spm->setAsString(QStringLiteral("N"));
  prj->post();
}

// ---------------------------------------------------------------- opening and starting a project

int TfrmMain::currentProjectId() const {
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  if (!prj || !prj->active() || prj->isEmpty()) return -1;
  return prj->fieldByName(QStringLiteral("PrjInd"))->asInteger();
}

QString TfrmMain::currentProjectName() const {
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  if (!prj || !prj->active() || prj->isEmpty()) return {};
  return prj->fieldByName(QStringLiteral("PrjNam"))->asString();
}

bool TfrmMain::locateProjectByName(const QString& name) {
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  if (!prj || !prj->active()) return false;
  // Names equal but for case and trailing blanks name the same project.
  const int id = Data->FindProjectByName(name);
  return id >= 0 && prj->locate(QStringLiteral("PrjInd"), {id});
}

bool TfrmMain::locateProjectById(int id) {
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  if (!prj || !prj->active()) return false;
  return prj->locate(QStringLiteral("PrjInd"), {id});
}

bool TfrmMain::SaveProjectChanges() {
  const int id = currentProjectId();
  if (id >= 0) ProgramSettings.LastProject = id;
  if (!Data || !Data->IsProjectModified()) return true;
  return saveOrDiscardEdits(true);
}

bool TfrmMain::saveOrDiscardEdits(bool askName) {
  const QString name = currentProjectName();
  const QString text = FormatLngText(
      nuvamain::LngText(kFrmMain, QStringLiteral("SaveProjectChanges"), QStringLiteral("RTMsgDlg"),
                        QString::fromUtf8("Änderungen in Projekt %s speichern?")),
      {name});
  const ModalResult r =
      MessageDlg(text, MsgType::Confirmation, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
  if (r == ModalResult::Cancel) return false;
  if (r == ModalResult::No) {
    Data->PrjTbl->cancel();
    // What the user discarded goes from the page too (an import's keywords
    // included), so that no later save stores it.
    if (m_entry) {
      m_entry->LoadPrjSelections();
      m_entry->SetPrjFields();
    }
    return true;
  }
  const QString lower = name.toLower();
  if (askName && (lower == QLatin1String("projekt1") || lower == QLatin1String("projekt2"))) {
    QString proposal = urlHost();
    if (AskProjectName(proposal)) Data->SavePrjAs(proposal);
  } else {
    Data->ConfirmProject();
  }
  return true;
}

void TfrmMain::btnNewProjectClick() {
  if (!SaveProjectChanges()) return;
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active()) return;
  Data->NewProject();
  SetPageAreaVisible(true);
  ShowPageDirect(0);
  if (m_entry) {
    m_entry->LoadPrjSelections();
    m_entry->ClearPrjFields();
  }
  UpdateMenu();
}

void TfrmMain::btnOpenClick() {
  if (!SaveProjectChanges()) return;
  const int id = PickProject(this);
  if (id < 0 || !Data) return;
  {
    // No typing into the address while the project changes under it.
    if (m_entry) m_entry->SetUrlReadOnly(true);
    struct Writable {
      TEntryPageLink* page;
      ~Writable() {
        if (page) page->SetUrlReadOnly(false);
      }
    } writable{m_entry.get()};
    if (Data->OpenProject(id)) SetPageAreaVisible(true);
  }
  ShowPageDirect(0);
  if (m_entry) {
    m_entry->LoadPrjSelections();
    m_entry->SetPrjFields();
  }
  const int current = currentProjectId();
  if (current >= 0) ProgramSettings.LastProject = current;
  if (m_engines) {
    EngineChoice::NoteReset(Data->MchTbl);
    m_engines->SelectAll();
  }
  UpdateMenu();
}

void TfrmMain::btnPreferencesClick() {
  ShowPreferences(this);
  // Whatever the dialog's result: the sender addresses may have changed.
  if (m_entry) m_entry->RefreshSpamMail();
  m_submission->SetChannels(ProgramSettings.Channels);
  m_submission->SetFastSubmission(ProgramSettings.FastSubmission);
  for (TMainPage* page : {static_cast<TMainPage*>(m_submission.get()),
                          static_cast<TMainPage*>(m_report.get()), static_cast<TMainPage*>(m_editor.get())})
    if (page) page->SettingsChanged();
}

void TfrmMain::menUpdateClick() {
  // A modified project with an address is saved first.
  if (Data && Data->IsProjectModified() && m_entry && !m_entry->UrlText().isEmpty()) btnSaveClick();
  showUpdateCentre(false);
  if (FUpdatePending) close();
}

// The project named on the command line is current: show it on page 0. A
// project that sends with a sender address while none is ticked sends with
// its own address instead.
void TfrmMain::showCommandLineProject() {
  UpdateMenu();
  ShowPageDirect(0);
  repaint();
  SpamFlagCheck(false);
  if (m_entry) {
    m_entry->LoadPrjSelections();
    m_entry->SetPrjFields();
  }
}

void TfrmMain::WMStartProject() {
  ShowPageDirect(0);
  const QString first = CommandLine.value(0).trimmed();
  const QString letters = nuvamain::CommandLineLetters(CommandLine);
  bool opened = false;
  if (!first.contains(QLatin1String(".txt"))) {
    if (locateProjectByName(first)) {
      opened = true;
      if (Data) Data->PutCurrentFirstInHistory();
      showCommandLineProject();
      repaint();
    }
  } else if (QFileInfo(first).isFile() && ImportOlderProject(first, false)) {
    opened = true;
    showCommandLineProject();
    if (Data) Data->ConfirmProject();
    repaint();
  }
  if (opened && letters.contains(u's')) {
    SetPage(2);
    repaint();
    m_submission->ButtonStartClick();
  }
  UpdateMenu();
}
