#pragma once

// ReportAddress: reads the pseudo addresses ("summary.rpt", "sort.rpt1", ...)
// that the links of a report's pages ask the browser to go to.

#include <QString>

#include "NuvaTypes.h"

// What a link of a report asks for.
enum class TReportCommand {
  None,         // no pseudo address: the browser goes on
  Cancel,       // cancelled, nothing else happens
  Summary,      // "summary.rpt"
  AllRuns,      // "gesamt.rpt": the list over every run
  Run,          // "submission<n>.rpt": the list of run n
  List,         // "all.rpt" ... "manual.rpt"
  Reseller,     // "reseller.rpt"
  Menu,         // "menu.rpt"
  Back,         // "back.rpt"
  Stay,         // "stt.rpt"
  Forward,      // "forward.rpt"
  Sort,         // "sort.rpt<column>"
  Print,        // "print.rpt"
  Result,       // "extern.rpt": the answer page of an engine
  Repair,       // "repair.rpt": open an engine in the editor
  OpenOutside,  // an ordinary web link: the user's own browser shows it
};

struct TReportAddress {
  TReportCommand Command = TReportCommand::None;
  // The browser must not follow the address.
  bool Cancel = false;
  // The list of "all.rpt" and the others.
  TReportType List = TReportType::rtNone;
  // The run number of a run address or an answer-page address (-1: no
  // number), the sort column.
  int Number = -1;
  // The engine part of an answer-page or repair address, lower-cased and
  // decoded.
  QString Engine;
  // The engine's id of an answer-page address that names it (-1: none).
  int EngineId = -1;
  // The address as the browser passed it (OpenOutside).
  QString Url;
};

// Reads an address that a report's page asks the browser to go to. `url`
// is the address as the browser gives it (percent-encoded); a relative link
// of a written page arrives below `documentBase` (the address under which
// the browser shows written pages) and counts as if it stood alone, as an
// "about:" address does. `namesTargetFrame`: the navigation is not one of
// the page itself (a frame's).
TReportAddress ParseReportAddress(const QString& url, bool namesTargetFrame, const QString& documentBase);
