// The engine list page's context menu on the grid: the type of the current
// engine, its repair in the editor and the clearing of repair marks.

#include "Engines.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

#include "DataNuva.h"
#include "DialogService.h"
#include "EngineListModel.h"
#include "EnginesHelpers.h"
#include "TdbTable.h"

using EnginesPage::escapeAmpersands;
using EnginesPage::Hourglass;
using EnginesPage::kTypes;
using EnginesPage::N;
using EnginesPage::Y;

// ---------------------------------------------------------------- context menu

void TfrmSuchmaschinen::PopupMenuStatusPopup() {
  // Every popup action and the status submenu are enabled only while an engine is current; with
  // none, the caption gets an empty name and no type item is checked.
  const bool have = hasEngine();
  for (QAction* a : PopupMenuStatus->actions()) a->setEnabled(have);
  menStatus->menuAction()->setEnabled(have);
  const QString name = have ? MchTbl->fieldByName(QStringLiteral("MchNam"))->asString() : QString();
  // The engine name goes through escapeAmpersands, so an "&" in it shows as a character instead of
  // marking the next letter as the accelerator.
  menStatus->setTitle(escapeAmpersands(text(QStringLiteral("menStatus"), QStringLiteral("RTCaption"),
                                            QStringLiteral("Status für %s"), {name})));
  // TypeIndex turns the MchTyp letter into a position among the type items. With -1, i == type
  // never holds, so every type item ends up unchecked.
  const int type =
      have ? TEngineListModel::TypeIndex(MchTbl->fieldByName(QStringLiteral("MchTyp"))->asString()) : -1;
  for (int i = 0; i < menStatusTypes.size(); ++i) menStatusTypes[i]->setChecked(i == type);
}

void TfrmSuchmaschinen::menStatusChangeClick(QObject* /*Sender*/, int Type) {
  // Type indexes kTypes, so 0 to 4 give the letters S, C, L, M, D (Type 2 writes "L"); any value
  // outside that range is ignored.
  if (!hasEngine() || Type < 0 || Type >= kTypes.size()) return;
  MchTbl->edit();
  MchTbl->fieldByName(QStringLiteral("MchTyp"))->setAsString(kTypes.mid(Type, 1));
  // Changed by the user: a database update keeps it.
  MchTbl->fieldByName(QStringLiteral("MchSta"))->setAsString(QStringLiteral("C"));
  MchTbl->post();
  // The grid is repainted and the table refreshed after the post, so the row shows its new type at
  // once.
  DBGrid->viewport()->update();
  MchTbl->refresh();
}

void TfrmSuchmaschinen::menRepairClick() {
  if (!hasEngine()) return;
  const QString question = text(QStringLiteral("MsgDlgRepairClick"), QStringLiteral("RTMsgDlg"),
                                QStringLiteral("%s zum Reparieren im Editor öffnen?"),
                                {MchTbl->fieldByName(QStringLiteral("MchNam"))->asString()});
  // Only an explicit Yes opens the editor; No leaves the engine untouched.
  if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes)
    repairEngine();
}

void TfrmSuchmaschinen::menResetClick() {
  if (!hasEngine()) return;
  const QString question = text(QStringLiteral("MsgDlgReset"), QStringLiteral("RTMsgDlg"),
                                QStringLiteral("Status für %s zurücksetzen?"),
                                {MchTbl->fieldByName(QStringLiteral("MchNam"))->asString()});
  if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) != ModalResult::Yes) return;
  // Only a row marked with "Y" is changed; MchRep becomes "N" and MchRco 0 in the same post.
  if (MchTbl->fieldByName(QStringLiteral("MchRep"))->asString() != Y) return;
  MchTbl->edit();
  MchTbl->fieldByName(QStringLiteral("MchRep"))->setAsString(N);
  MchTbl->fieldByName(QStringLiteral("MchRco"))->setAsInteger(0);
  MchTbl->post();
}

void TfrmSuchmaschinen::menResetAllClick() {
  const QString question =
      text(QStringLiteral("MsgDlgAlleReset"), QStringLiteral("RTMsgDlg"),
           QStringLiteral("Status für alle Maschinen zurücksetzen?\r\n"
                          "Führen Sie danach einen vollständigen Eintrag durch (kein Schnelleintrag)"));
  if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) != ModalResult::Yes) return;
  // The Hourglass lives to the end of the function, so the wait cursor is restored on a normal
  // return and when an exception leaves.
  Hourglass wait;
  // The bookmark is taken before the table is reopened, so the user's engine can be found again
  // after the walk.
  const TdbBookmark here = MchTbl->getBookmark();
  // Grid painting, the grid model and the table's controls are all held during the walk, so rows
  // are not redrawn or resynced one by one; done releases the three and resyncs the grid with the
  // cursor.
  DBGrid->setUpdatesEnabled(false);
  GridModel->Suspend();
  auto done = [&] {
    MchTbl->enableControls();
    GridModel->Resume();
    DBGrid->setUpdatesEnabled(true);
    syncGridToCursor();
  };
  MchTbl->disableControls();
  try {
    // The walk runs in id order, and the list stays in it.
    MchTbl->close();
    MchTbl->setIndexName(QStringLiteral("MchInd.ind"));
    MchTbl->open();
    TdbField* rep = MchTbl->fieldByName(QStringLiteral("MchRep"));
    TdbField* rco = MchTbl->fieldByName(QStringLiteral("MchRco"));
    for (MchTbl->first(); !MchTbl->eof(); MchTbl->next()) {
      if (rep->asString() != Y) continue;
      MchTbl->edit();
      rep->setAsString(N);
      rco->setAsInteger(0);
      MchTbl->post();
    }
    // The cursor returns to the remembered engine only if the bookmark is still valid in the
    // reopened table; otherwise it stays where the walk ended.
    if (here.isValid() && MchTbl->bookmarkValid(here)) MchTbl->gotoBookmark(here);
  } catch (...) {
    // A failing write still releases the grid before the exception goes on, so the page is not
    // left frozen; the normal path calls done once after the try.
    done();
    throw;
  }
  done();
}

// ---------------------------------------------------------------- repair

void TfrmSuchmaschinen::repairEngine() {
  // The id comes from the page's table but is looked up in the data module's table, a separate
  // cursor; if that table is missing, closed or lacks the id, OnRepair is not called.
  const int id = MchTbl->fieldByName(QStringLiteral("MchInd"))->asInteger();
  // The editor opens the engine on which the data module's cursor stands.
  if (!Data || !Data->MchTbl || !Data->MchTbl->active()) return;
  if (!Data->MchTbl->locate(QStringLiteral("MchInd"), {id})) return;
  if (OnRepair) OnRepair(this);
}
