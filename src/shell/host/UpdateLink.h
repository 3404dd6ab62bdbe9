#pragma once

// UpdateLink: the adapter through which the main window opens the update
// centre, the dialog that fetches a newer engine database or program.

#include <functional>

#include "MainPages.h"

class TUpdFrm;

// The update centre as the main window opens it (UpdateCentre()).
class TUpdateCentre : public TUpdateCentreLink {
 public:
  bool Show(QWidget* owner, bool categoryMode, bool* programUpdatePending) override;
  // Runs on every window before it shows (tests shorten its waits).
  std::function<void(TUpdFrm&)> Prepare;
};

// The program's update centre.
TUpdateCentre& ProgramUpdateCentre();
