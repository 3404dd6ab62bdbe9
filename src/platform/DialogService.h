#pragma once

// DialogService: the one way the programs show message boxes, input boxes and
// file or folder dialogs, so that tests can answer them from a script.

#include <QFlags>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <Qt>

class QWidget;

// Every message box, input box and file or folder dialog of the programs goes
// through this service. Tests install a backend that answers from a script
// and keeps a record of what was shown.

enum class MsgType { Warning, Error, Information, Confirmation, Custom };

enum class MsgButton : unsigned {
  Yes = 0x1,
  No = 0x2,
  OK = 0x4,
  Cancel = 0x8,
  Abort = 0x10,
  Retry = 0x20,
  Ignore = 0x40,
  All = 0x80,
  NoToAll = 0x100,
  YesToAll = 0x200,
  Help = 0x400,
};
Q_DECLARE_FLAGS(MsgButtons, MsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgButtons)

enum class ModalResult { None, OK, Cancel, Abort, Retry, Ignore, Yes, No, All, NoToAll, YesToAll, Help };

struct MessageRequest {
  QString text;
  QString caption;  // empty: the application's title
  MsgType type = MsgType::Information;
  MsgButtons buttons = MsgButton::OK;
  // The button that Enter presses; none: the first one.
  MsgButtons defaultButton = {};
};

struct InputRequest {
  QString caption;
  QString prompt;
  QString value;  // initial value
  bool password = false;
};

enum class FileDialogKind { Open, Save, Folder };

struct FileRequest {
  FileDialogKind kind = FileDialogKind::Open;
  QString title;
  QString filter;       // Windows form: "Text (*.TXT)|*.txt|All files (*.*)|*.*"
  int filterIndex = 1;  // from 1
  QString defaultExt;   // without or with a leading dot
  QString initialDir;
  QString fileName;  // proposed name
  bool overwritePrompt = false;
  bool mustExist = false;
};

// How the dialogs are shown. The default shows real Qt dialogs.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual ModalResult message(const MessageRequest& request) = 0;
  // Returns false when the user cancelled.
  virtual bool input(const InputRequest& request, QString& value) = 0;
  virtual bool file(const FileRequest& request, QString& chosen) = 0;
};

class DialogService {
 public:
  static DialogService& instance();

  // How every box shows the texts it is given: as plain text, so that a
  // project or engine name with "<", ">" or "&" appears as written.
  static constexpr Qt::TextFormat TextFormat = Qt::PlainText;

  // Takes effect until another backend is set; nullptr restores the default.
  void setBackend(DialogBackend* backend);
  DialogBackend* backend() const;

  // The window boxes stand over; none once that window is deleted.
  void setParentWindow(QWidget* parent);
  QWidget* parentWindow() const;
  void setApplicationTitle(const QString& title) { m_title = title; }
  const QString& applicationTitle() const { return m_title; }

  ModalResult messageDlg(const QString& text, MsgType type, MsgButtons buttons, const QString& caption = {});
  ModalResult message(const MessageRequest& request);
  // Information box with OK.
  void showMessage(const QString& text);
  // An error box with OK, as the guard shows exceptions.
  void showError(const QString& text);
  bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool password = false);
  // The typed text, or the default when the user cancelled.
  QString inputBox(const QString& caption, const QString& prompt, const QString& def);
  bool execFile(const FileRequest& request, QString& chosen);

 private:
  DialogService();
  DialogBackend* m_backend = nullptr;
  DialogBackend* m_default = nullptr;
  QPointer<QWidget> m_parent;
  QString m_title;
};

// Shorthands.
ModalResult MessageDlg(const QString& text, MsgType type, MsgButtons buttons);
// With the button that Enter presses (a question whose "Yes" loses data
// defaults to "No").
ModalResult MessageDlg(const QString& text, MsgType type, MsgButtons buttons, MsgButton defaultButton);
void ShowMessage(const QString& text);

// "Text (*.TXT)|*.txt|All (*.*)|*.*" -> Qt's "Text (*.txt);;All (*)".
QString qtFileFilter(const QString& windowsFilter);
// Appends the default extension when the name has none.
QString applyDefaultExt(const QString& fileName, const QString& defaultExt);
