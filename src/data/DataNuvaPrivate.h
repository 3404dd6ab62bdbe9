#pragma once

// DataNuvaPrivate: small helpers shared only by the source files of the data
// module (DataNuva): the hourglass cursor, cursors with their windows
// detached, case-blind searches and the module's language texts.

#include <QString>

#include "TdbTable.h"

// Helpers shared by the files of the data module.
namespace DataNuvaDetail {

// The hourglass while it lives (where there is a window system).
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  void release();

 private:
  bool m_active = false;
};

// Detaches the data controls of a cursor while it lives.
class ControlsDetached {
 public:
  explicit ControlsDetached(TdbTable* table);
  ~ControlsDetached();
  ControlsDetached(const ControlsDetached&) = delete;
  ControlsDetached& operator=(const ControlsDetached&) = delete;

 private:
  TdbTable* m_table;
};

bool CanShowWindows();

// Search options of the names the system compares without regard to case.
inline TdbLocateOptions caseBlind() {
  TdbLocateOptions o;
  o.caseInsensitive = true;
  return o;
}

// A run-time text of the data module (filed under the main window).
QString Text(const QString& key, const QString& kind, const QString& def);

}  // namespace DataNuvaDetail
