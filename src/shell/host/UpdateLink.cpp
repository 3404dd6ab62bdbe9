/*
 * Shows the update window modally after the Prepare hook has adjusted it, and reports whether it
 * was accepted and whether a program release now waits.
 */
#include "UpdateLink.h"

#include "Upd.h"

bool TUpdateCentre::Show(QWidget* owner, bool categoryMode, bool* programUpdatePending) {
  TUpdFrm frm(owner);
  frm.CategoryMode = categoryMode;
  if (Prepare) Prepare(frm);
  const int result = frm.exec();
  // The pending flag is written only when the caller passed a pointer.
  if (programUpdatePending) *programUpdatePending = frm.ProgramUpdatePending;
  return result == QDialog::Accepted;
}

TUpdateCentre& ProgramUpdateCentre() {
  static TUpdateCentre centre;
  return centre;
}
