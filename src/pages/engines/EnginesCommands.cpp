// The engine list page's selection commands: one engine by click or
// Space, the category buttons, the outcome of the last run and the saved
// selections "*.asw".

#include "Engines.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <memory>

#include "DataNuva.h"
#include "DialogService.h"
#include "EngineListModel.h"
#include "EngineSelections.h"
#include "EnginesHelpers.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "NuvaConst.h"
#include "NuvaError.h"
#include "NuvaMethods.h"
#include "TdbTable.h"

namespace ES = EngineSelections;
using EnginesPage::escapeAmpersands;
using EnginesPage::Hourglass;
using EnginesPage::N;
using EnginesPage::Y;

namespace {

// Whether a file lies in a folder (links resolved).
bool sameFolder(const QString& file, const QString& folder) {
  const QString a = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
  const QString b = QFileInfo(folder).canonicalFilePath();
  return !a.isEmpty() && a == b;
}

}  // namespace

// ---------------------------------------------------------------- one engine

void TfrmSuchmaschinen::toggleEngine() {
  TdbField* sel = MchTbl->fieldByName(QStringLiteral("MchSel"));
  const bool select = sel->asString() == N;
  // The engine is stored at once, but the list keeps the order it shows
  // until the user sorts again or leaves the page: the toggled engine stays
  // in its row and current, also where the list is ordered by the selection
  // (a second click at the same place acts on the same engine).
  MchTbl->edit();
  sel->setAsString(select ? Y : N);
  MchTbl->post();
  SelectedCount += select ? 1 : -1;
  syncGridToCursor();

  // Click and Space tell the same: the buttons and the count line.
  const int records = MchTbl->recordCount();
  btnSelAll->setEnabled(SelectedCount != records);
  btnSelAll->setChecked(!btnSelAll->isEnabled());
  btnSelNone->setEnabled(SelectedCount > 0);
  btnSelNone->setChecked(!btnSelNone->isEnabled());
  if (SelectedCount == records)
    setStatus(QStringLiteral("lblStatus9"), QStringLiteral("RTCaption"),
              QStringLiteral("Alle Suchmaschinen ausgewählt (%s)"), {QString::number(SelectedCount)});
  else if (SelectedCount == 1)
    setStatus(QStringLiteral("lblStatus13"), QStringLiteral("RTCaption"),
              QStringLiteral("1 Suchmaschine ausgewählt"));
  else if (SelectedCount > 0)
    setStatus(QStringLiteral("lblStatus10"), QStringLiteral("RTCaption"),
              QStringLiteral("%s Suchmaschinen ausgewählt"), {QString::number(SelectedCount)});
  else
    setStatus(QStringLiteral("lblStatus4"), QStringLiteral("RTCaption"),
              QStringLiteral("Keine Suchmaschinen ausgewählt"));
}

// ---------------------------------------------------------------- selection commands

void TfrmSuchmaschinen::groupClicked(QToolButton* button) {
  if (!button->isChecked()) return;
  for (const QList<QToolButton*>& group : std::as_const(m_groups))
    if (group.contains(button))
      for (QToolButton* other : group)
        if (other != button) other->setChecked(false);
}

bool TfrmSuchmaschinen::toggleDown(int mode) const {
  switch (mode) {
    case ES::smTop:
      return btnSelTOP->isChecked();
    case ES::smGerman:
      return btnSelGerman->isChecked();
    case ES::smLinkLists:
      return btnSelFFA->isChecked();
    case ES::smUser:
      return btnSelUser->isChecked();
    default:
      return true;
  }
}

void TfrmSuchmaschinen::setStatus(const QString& key, const QString& kind, const QString& def,
                                  const QStringList& values) {
  lblStatus->setText(text(key, kind, def, values));
}

bool TfrmSuchmaschinen::ResetSelectionButtons(int Mode) {
  bool startEmpty = false;
  if (Mode == ES::smAll) {
    for (QToolButton* b : {btnSelTOP, btnSelGerman, btnSelFFA}) b->setChecked(true);
    btnSelUser->setChecked(false);
    btnSelAll->setEnabled(false);
    btnSelNone->setEnabled(true);
  } else if (Mode == ES::smNone) {
    for (QToolButton* b : {btnSelTOP, btnSelGerman, btnSelFFA, btnSelUser}) b->setChecked(false);
    btnSelAll->setEnabled(true);
    btnSelNone->setEnabled(false);
  } else if (btnSubmissionSelect->isChecked()) {
    // A result selection is active: the category starts from an empty
    // selection (done in the same walk).
    startEmpty = true;
  }
  btnSubmissionSelect->setChecked(false);
  SelectedByResult = false;
  return startEmpty;
}

void TfrmSuchmaschinen::SelectClick(QObject* /*Sender*/, int Mode) {
  const bool startEmpty = ResetSelectionButtons(Mode);
  runCategory(Mode, toggleDown(Mode), startEmpty);
}

void TfrmSuchmaschinen::setSelectButtons() {
  int records = 0;
  try {
    records = MchTbl->active() ? MchTbl->recordCount() : 0;
  } catch (const std::exception&) {
    records = -1;
  }
  btnSelAll->setChecked(SelectedCount == records);
  btnSelAll->setEnabled(!btnSelAll->isChecked());
  btnSelNone->setChecked(SelectedCount == 0);
  btnSelNone->setEnabled(!btnSelNone->isChecked());
}

void TfrmSuchmaschinen::runCategory(int mode, bool down, bool startEmpty) {
  auto finish = [&] {
    setSelectButtons();
    const QString count = QString::number(SelectedCount);
    if (mode == ES::smAll)
      setStatus(QStringLiteral("lblStatus1"), QStringLiteral("RTState"),
                QStringLiteral("Alle Suchmaschinen ausgewählt (%s)"), {count});
    else if (mode == ES::smNone)
      setStatus(QStringLiteral("lblStatus2"), QStringLiteral("RTState"),
                QStringLiteral("Keine Suchmaschinen ausgewählt"));
    else if (SelectedCount == 1)
      setStatus(QStringLiteral("lblStatus14"), QStringLiteral("RTState"),
                QStringLiteral("1 Suchmaschine ausgewählt"));
    else
      setStatus(QStringLiteral("lblStatus3"), QStringLiteral("RTState"),
                QStringLiteral("%s Suchmaschinen ausgewählt"), {count});
  };
  {
    auto wait = std::make_unique<Hourglass>();
    DBGrid->setUpdatesEnabled(false);
    GridModel->Suspend();
    auto updatesOn = [&] {
      GridModel->Resume();
      DBGrid->setUpdatesEnabled(true);
    };
    SelectedCount = 0;
    try {
      SelectedCount = ES::SelectByCategory(MchSelTbl, mode, down, startEmpty);
    } catch (...) {
      wait.reset();
      finish();
      updatesOn();
      throw;
    }
    wait.reset();
    finish();
    try {
      MchTbl->refresh();
    } catch (...) {
      updatesOn();
      throw;
    }
    updatesOn();
  }
  SetSortColumn(0);
  MchTbl->first();
  syncGridToCursor();
}

void TfrmSuchmaschinen::rebuildFromMarks() {
  // "Keine" and then "Auswahl" (which puts it down), in one walk: exactly the
  // engines marked by a switched-on saved selection end up selected.
  ResetSelectionButtons(ES::smNone);
  btnSelNone->setChecked(true);
  btnSelAll->setChecked(false);
  btnSelUser->setChecked(true);
  runCategory(ES::smUser, true, true);
}

void TfrmSuchmaschinen::SelectClickSubmissionClick(QObject* /*Sender*/, int Mode) {
  for (QToolButton* b : {btnSelTOP, btnSelGerman, btnSelFFA, btnSelUser}) b->setChecked(false);
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  const bool haveProject = prj && prj->active() && !prj->isEmpty();
  const int projectId = haveProject ? prj->fieldByName(QStringLiteral("PrjInd"))->asInteger() : 0;
  const int run = haveProject ? prj->fieldByName(QStringLiteral("PrjCou"))->asInteger() : 0;
  if (run == 0) {
    DialogService::instance().messageDlg(
        text(QStringLiteral("MsgDlgNoSubmission"), QStringLiteral("RTMsgDlg"),
             QStringLiteral("Noch kein Eintrag erfolgt!")),
        MsgType::Error, MsgButton::Cancel);
    btnSubmissionSelect->setChecked(false);
    return;
  }
  {
    Hourglass wait;
    const QSet<int> engines = ES::ResultEngines(Data, Data->DetTbl, projectId, run, Mode);
    DBGrid->setUpdatesEnabled(false);
    GridModel->Suspend();
    SelectedCount = 0;
    try {
      SelectedCount = ES::SelectEngines(MchSelTbl, engines);
      MchTbl->refresh();
    } catch (...) {
      GridModel->Resume();
      DBGrid->setUpdatesEnabled(true);
      throw;
    }
    GridModel->Resume();
    DBGrid->setUpdatesEnabled(true);
    SetSortColumn(0);
    MchTbl->first();
    syncGridToCursor();
  }
  const QString count = QString::number(SelectedCount);
  if (SelectedCount > 0) {
    if (Mode == 0)
      setStatus(QStringLiteral("lblStatus5"), QStringLiteral("RTCaption"),
                QStringLiteral("%s Suchmaschinen mit Zeitfehler ausgewählt"), {count});
    else
      setStatus(QStringLiteral("lblStatus8"), QStringLiteral("RTCaption"),
                QStringLiteral("%s fehlerhafte/Zeitfehler Suchmaschinen ausgewählt (%s)"), {count});
    btnSelAll->setEnabled(SelectedCount != MchSelTbl->recordCount());
    btnSelAll->setChecked(!btnSelAll->isEnabled());
    btnSelNone->setEnabled(true);
  } else {
    setStatus(QStringLiteral("lblStatus4"), QStringLiteral("RTCaption"),
              QStringLiteral("Keine Suchmaschinen ausgewählt"));
    btnSelAll->setEnabled(true);
    btnSelAll->setChecked(false);
    btnSelNone->setEnabled(true);
  }
  btnSelNone->setChecked(false);
  btnSubmissionSelect->setChecked(true);
  SelectedByResult = true;
}

// ---------------------------------------------------------------- saved selections

void TfrmSuchmaschinen::PopupMenuUserPopup() {
  // Every entry after the submenu and the separator is made anew.
  const QList<QAction*> actions = PopupMenuUser->actions();
  for (int i = 2; i < actions.size(); ++i) {
    PopupMenuUser->removeAction(actions[i]);
    actions[i]->deleteLater();
  }
  for (const ES::TSavedSelection& s : ES::SavedSelections(ExeDir())) {
    auto* a = new QAction(escapeAmpersands(s.Name), PopupMenuUser);
    a->setObjectName(QStringLiteral("menUserSelection"));
    a->setCheckable(true);
    a->setChecked(ES::ContainsName(ActiveSelections, s.Name));
    // The real name and file travel with the entry, never parsed back from
    // its caption.
    a->setData(s.Name);
    a->setProperty("SelectionFile", s.Path);
    connect(a, &QAction::triggered, this, [this, a] { guarded([&] { menUserSelectClick(a); }); });
    PopupMenuUser->addAction(a);
  }
}

void TfrmSuchmaschinen::menUserSelectClick(QAction* Sender) {
  if (!Sender) return;
  int found = 0;
  {
    Hourglass wait;
    // The entry's check mark has flipped with the click.
    const bool on = Sender->isChecked();
    const QString name = Sender->data().toString();
    if (on)
      ES::AddName(ActiveSelections, name);
    else
      ES::RemoveName(ActiveSelections, name);
    SetSortColumn(1);
    QString path = Sender->property("SelectionFile").toString();
    if (path.isEmpty()) path = ExeDir() + name + ES::kEnding;
    const QStringList names = ES::ReadSelection(path);
    found = ES::MarkEngines(MchTbl, names, on);
    // An engine that another switched-on selection holds stays marked.
    if (!on) markActiveSelections();
    MchTbl->refresh();
  }
  btnSelUser->setChecked(false);
  if (found > 0) rebuildFromMarks();
}

void TfrmSuchmaschinen::menSaveSelectionClick() {
  QStringList names;
  {
    Hourglass wait;
    names = ES::SelectedNames(MchTbl);
  }
  if (names.isEmpty()) {
    DialogService::instance().messageDlg(
        text(QStringLiteral("MsgDlgSaveSelected"), QStringLiteral("RTMsgDlg"),
             QStringLiteral("Keine Suchmaschinen ausgewählt!")),
        MsgType::Error, MsgButton::Cancel);
    return;
  }
  FileRequest request;
  request.kind = FileDialogKind::Save;
  request.title = text(QStringLiteral("SaveDlgTitle1"), QStringLiteral("RTTitle"),
                       QStringLiteral("Suchmaschinenauswahl speichern"));
  request.filter = QStringLiteral("Suchmaschinenauswahl (*.ASW)|*.asw|Alle Dateien (*.*)|*.*");
  request.defaultExt = QStringLiteral(".asw");
  request.initialDir = ExeDir();
  QString chosen;
  if (!DialogService::instance().execFile(request, chosen) || chosen.isEmpty()) return;
  // A saved selection is a file "name.asw": the ending is added when the
  // chosen name lacks it, so that the menu lists it.
  if (!ES::IsSelectionFile(chosen)) chosen += ES::kEnding;
  const QString name = ES::SelectionName(chosen);
  Hourglass wait;
  // Saving over a selection of the program folder replaces it: when it is
  // switched on, its engines lose their marks first. The new file replaces
  // the chosen one whole; another file of that name (in other letter case)
  // goes after the new one is written.
  QStringList replaced;
  if (sameFolder(chosen, ExeDir())) {
    for (const ES::TSavedSelection& s : ES::SavedSelections(ExeDir())) {
      if (s.Name.compare(name, Qt::CaseInsensitive) != 0) continue;
      if (ES::ContainsName(ActiveSelections, name)) {
        ES::RemoveName(ActiveSelections, name);
        SetSortColumn(1);
        ES::MarkEngines(MchTbl, ES::ReadSelection(s.Path), false);
        markActiveSelections();
      }
      if (QFileInfo(s.Path).fileName() != QFileInfo(chosen).fileName()) replaced << s.Path;
    }
  }
  ES::WriteSelection(chosen, names);
  for (const QString& old : std::as_const(replaced))
    if (!QFile::remove(old) && QFileInfo::exists(old))
      throw NuvaError(QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden.").arg(old));
  ES::AddName(ActiveSelections, name);
  // The saved engines are marked as belonging to the switched-on selection,
  // as choosing it from the menu would mark them.
  ES::MarkSelected(MchSelTbl);
  showSavedSelection();
}

// After saving, the list shows what was saved: the selection stays as it
// is and counts as the saved selection's ("Auswahl" down). Other switched-on
// selections keep their marks without adding their engines to it.
void TfrmSuchmaschinen::showSavedSelection() {
  ResetSelectionButtons(ES::smNone);
  btnSelUser->setChecked(true);
  {
    Hourglass wait;
    SelectedCount = ES::CountSelected(MchSelTbl);
  }
  setSelectButtons();
  if (SelectedCount == 1)
    setStatus(QStringLiteral("lblStatus14"), QStringLiteral("RTState"),
              QStringLiteral("1 Suchmaschine ausgewählt"));
  else
    setStatus(QStringLiteral("lblStatus3"), QStringLiteral("RTState"),
              QStringLiteral("%s Suchmaschinen ausgewählt"), {QString::number(SelectedCount)});
  MchTbl->refresh();
  SetSortColumn(0);
  MchTbl->first();
  syncGridToCursor();
}

// The engines of every switched-on selection marked again, after another
// selection's marks went: an engine stays marked while any switched-on
// selection holds it. The list's own cursor keeps its sort and its row.
void TfrmSuchmaschinen::markActiveSelections() {
  if (ActiveSelections.isEmpty()) return;
  const QList<ES::TSavedSelection> saved = ES::SavedSelections(ExeDir());
  QStringList names;
  for (const QString& active : std::as_const(ActiveSelections))
    for (const ES::TSavedSelection& s : saved)
      if (s.Name.compare(active, Qt::CaseInsensitive) == 0) {
        names += ES::ReadSelection(s.Path);
        break;
      }
  if (!names.isEmpty()) markByName(names, true);
}

int TfrmSuchmaschinen::markByName(const QStringList& names, bool on) {
  const QString index = MchSelTbl->indexName();
  auto switchTo = [this](const QString& name) {
    MchSelTbl->close();
    MchSelTbl->setIndexName(name);
    MchSelTbl->open();
  };
  switchTo(QStringLiteral("MchNam.ind"));
  int found = 0;
  try {
    found = ES::MarkEngines(MchSelTbl, names, on);
  } catch (...) {
    try {
      switchTo(index);
    } catch (...) {
      // The first error is the one to show.
    }
    throw;
  }
  switchTo(index);
  return found;
}

void TfrmSuchmaschinen::menDeleteSelectionClick() {
  FileRequest request;
  request.kind = FileDialogKind::Open;
  request.title = text(QStringLiteral("SaveDlgTitle2"), QStringLiteral("RTTitle"),
                       QStringLiteral("Suchmaschinenauswahl löschen"));
  request.filter = QStringLiteral("Suchmaschinenauswahl (*.ASW)|*.asw|Alle Dateien (*.*)|*.*");
  request.defaultExt = QStringLiteral(".asw");
  request.initialDir = ExeDir();
  request.mustExist = true;
  QString chosen;
  if (!DialogService::instance().execFile(request, chosen) || chosen.isEmpty()) return;
  // Only a saved selection is ever deleted: a file "*.asw" of the program
  // folder. Whatever else was picked or typed stays where it is.
  const QFileInfo file(chosen);
  if (!ES::IsSelectionFile(chosen) || !sameFolder(chosen, ExeDir()) || !file.isFile() || file.isSymLink()) {
    DialogService::instance().messageDlg(
        FormatLngText(
            text(QStringLiteral("DeleteNoSelection"), QStringLiteral("RTMsgDlg"),
                 QString::fromUtf8("\"%s\" ist keine gespeicherte Suchmaschinenauswahl und wird nicht "
                                   "gelöscht.\r\nGelöscht werden nur Auswahldateien (*.asw) im "
                                   "Programmordner.")),
            {QDir::toNativeSeparators(chosen)}),
        MsgType::Error, MsgButton::OK);
    return;
  }
  // The selection is known by its name: the file name without folder and
  // ending.
  const QString name = ES::SelectionName(chosen);
  if (DialogService::instance().messageDlg(
          FormatLngText(text(QStringLiteral("DeleteSelection"), QStringLiteral("RTMsgDlg"),
                             QString::fromUtf8("Die Suchmaschinenauswahl \"%s\" löschen?")),
                        {name}),
          MsgType::Confirmation, MsgButton::Yes | MsgButton::No) != ModalResult::Yes)
    return;
  Hourglass wait;
  if (ES::ContainsName(ActiveSelections, name)) {
    // The marks change through the bulk cursor: the list keeps its sort and
    // its row.
    ES::RemoveName(ActiveSelections, name);
    markByName(ES::ReadSelection(chosen), false);
    markActiveSelections();
    MchTbl->refresh();
    syncGridToCursor();
  }
  if (!QFile::remove(chosen) && QFileInfo::exists(chosen))
    throw NuvaError(QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden.").arg(chosen));
}

void TfrmSuchmaschinen::menDeleteAllSelectionsClick() {
  const ModalResult answer = DialogService::instance().messageDlg(
      text(QStringLiteral("DeleteAllSels"), QStringLiteral("RTMsgDlg"),
           QStringLiteral("Sämtliche Suchmaschinenauswahlen werden gelöscht. Fortfahren?")),
      MsgType::Warning, MsgButton::No | MsgButton::OK);
  if (answer != ModalResult::OK) return;
  Hourglass wait;
  QStringList failed;
  for (const ES::TSavedSelection& s : ES::SavedSelections(ExeDir())) {
    ES::RemoveName(ActiveSelections, s.Name);
    if (!QFile::remove(s.Path) && QFileInfo::exists(s.Path)) failed << s.Path;
  }
  ES::ClearMarks(MchSelTbl);
  SetSortColumn(0);
  MchTbl->refresh();
  if (!failed.isEmpty())
    throw NuvaError(QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden.").arg(failed.join(", ")));
}
