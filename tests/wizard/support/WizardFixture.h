#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "ModalWatch.h"
#include "ScriptedDialogs.h"
#include "TempProgramFolder.h"

class QWidget;

// A program folder of its own, scripted boxes, no desktop commands, and the
// browser starts recorded instead of run.
struct WizardFixture {
  WizardFixture();
  ~WizardFixture();

  TempProgramFolder dir;
  ScriptedDialogs dialogs;
  // Browser starts: program and its arguments.
  QList<QPair<QString, QStringList>> started;
  bool recordStarts = true;
};

// Runs fn on the next modal dialog as soon as it shows (polled on the event
// loop, so a test can answer a dialog that exec() is running) and closes the
// dialog after fn on every path (see ModalWatch); a watch still waiting when
// the fixture ends fails the test.
ModalWatch whenModal(std::function<void(QWidget*)> fn,
                     std::source_location where = std::source_location::current());
