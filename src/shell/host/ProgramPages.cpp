#include "MainPages.h"
#include "EntryLink.h"
#include "SubmissionPage.h"

#include "EditorLink.h"
#include "EnginesLink.h"
#include "MiscNuvaUtils.h"
#include "UpdateLink.h"
#include "ReportLink.h"

// The program's page windows, each set only where the factory has none yet
// (a test may have put a window of its own there). A page whose window is
// not part of the program yet has no line here: the main window then shows
// an empty page of the right name in its place.
void InstallProgramPages() {
  TMainPageFactory& factory = MainPageFactory();
  if (!factory.entry) factory.entry = CreateEntryDataPage;
  if (!factory.engines) factory.engines = [](QWidget* parent) { return new TEngineListPage(parent); };
  if (!factory.editor) factory.editor = [](QWidget* parent) { return new TEditorPage(parent); };
  if (!UpdateCentre()) UpdateCentre() = &ProgramUpdateCentre();
  if (!factory.report) factory.report = [](QWidget* parent) { return new TReportPage(parent); };
  if (!factory.submission) UseSubmissionPage();
  // The settings dialog asked for before the first run.
  SetPreferencesDialogRunner(ShowPreferences);
}
