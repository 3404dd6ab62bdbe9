#pragma once

// NuvaTypes: the enumerations and callback types that pass between the parts
// of the main program (report kinds, editor modes, form field types, progress
// and state events).

#include <QDateTime>
#include <QString>
#include <functional>

class QObject;

// Enumerations and event types that cross unit borders.

enum class TReportType {
  rtNone,
  rtMenu,
  rtSummary,
  rtResult,
  rtDetailAll,
  rtDetailOK,
  rtDetailFail,
  rtDetailTimeout,
  rtReseller,
  rtDetailSummary,
  rtManual
};

enum class TEditorMode { emBrowse, emEdit };

enum class TSubmitState { ssFillProjectData, ssSubmitData };

enum class TFormParamType {
  fptNone,
  fptText,
  fptHidden,
  fptRadio,
  fptImage,
  fptButton,
  fptPassword,
  fptCheckBox,
  fptEnum
};

// The state code the submission queue reports; its values belong to the queue.
enum class TMachineState : int;

// Event types. Each is a callable; an unset one is simply not called.
using TQueueStatInfoChanged = std::function<void(QObject* sender, int ready, int success, int failure,
                                                 int timeOut, int left, int loaded)>;
using TUpdateTimerEvent = std::function<void(QObject* sender, const QDateTime& time)>;
using TChannelProgressEvent =
    std::function<void(QObject* sender, const QString& currMachine, int channelId, const QString& statusText,
                       int progress, int max, bool isSpecialEngine)>;
using TQueueProgressEvent = std::function<void(QObject* sender, int progress, int max)>;
using TQueueStateChangeEvent = std::function<void(QObject* sender, TMachineState state)>;
using TDebugEvent = std::function<void(QObject* sender, int channelNr, const QString& status)>;
using TCategoryLoadingProgressEvent =
    std::function<void(const QString& text, int progress, int max, bool& cancel)>;
using TEditorModeChangedEvent = std::function<void(TEditorMode mode)>;
using TTitleChangedEvent = std::function<void(QObject* sender, const QString& title)>;
using TEnableControlsEvent = std::function<void(bool enable)>;
using TNotifyEvent = std::function<void(QObject* sender)>;
