#include "DialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "NuvaError.h"

QString exceptionText(const std::exception& e) {
  if (auto* n = dynamic_cast<const NuvaError*>(&e)) return n->message();
  return QString::fromUtf8(e.what());
}

namespace {

struct ButtonInfo {
  MsgButton button;
  ModalResult result;
  const char* caption;
  QMessageBox::ButtonRole role;
};

// German captions, as the rest of the program's texts.
const ButtonInfo kButtons[] = {
    {MsgButton::Yes, ModalResult::Yes, "&Ja", QMessageBox::YesRole},
    {MsgButton::No, ModalResult::No, "&Nein", QMessageBox::NoRole},
    {MsgButton::OK, ModalResult::OK, "OK", QMessageBox::AcceptRole},
    {MsgButton::Cancel, ModalResult::Cancel, "Abbrechen", QMessageBox::RejectRole},
    {MsgButton::Abort, ModalResult::Abort, "&Abbrechen", QMessageBox::RejectRole},
    {MsgButton::Retry, ModalResult::Retry, "&Wiederholen", QMessageBox::AcceptRole},
    {MsgButton::Ignore, ModalResult::Ignore, "&Ignorieren", QMessageBox::AcceptRole},
    {MsgButton::All, ModalResult::All, "&Alle", QMessageBox::AcceptRole},
    {MsgButton::NoToAll, ModalResult::NoToAll, "&Alle Nein", QMessageBox::NoRole},
    {MsgButton::YesToAll, ModalResult::YesToAll, "A&lle Ja", QMessageBox::YesRole},
    {MsgButton::Help, ModalResult::Help, "&Hilfe", QMessageBox::HelpRole},
};

// A box waits for its answer in an event loop of its own, usually inside a
// slot. The box itself starts nothing a second time (its window takes no
// input while it is open), but what that loop runs (a timer, a reply, a
// queued call) may delete the window the box stands over, and with it the
// box: the box is held by QPointer, and a box that went with its window
// counts as cancelled.
template <class Dialog>
class HeldDialog {
 public:
  // Made over the dialog service's parent window, with the dialog's own
  // further arguments.
  template <class... Args>
  explicit HeldDialog(Args&&... args)
      : m_dialog(new Dialog(DialogService::instance().parentWindow(), std::forward<Args>(args)...)) {}
  ~HeldDialog() { delete m_dialog.data(); }
  HeldDialog(const HeldDialog&) = delete;
  HeldDialog& operator=(const HeldDialog&) = delete;

  Dialog* operator->() const { return m_dialog.data(); }
  // Runs the box; false when it went while it was open.
  bool exec() {
    m_dialog->exec();
    return !m_dialog.isNull();
  }

 private:
  QPointer<Dialog> m_dialog;
};

// Qt's file model writes dates and sizes in the system's locale, which on a
// machine set to "C" or English reads "16 Dec 2026"; the file dialogs show
// them in the program's language like every other text ("16.12.26 04:07").
class ProgramLocaleFiles final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  static constexpr int kSizeColumn = 1;
  static constexpr int kDateColumn = 3;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kDateColumn)) {
      if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
        const QModelIndex source = mapToSource(index);
        if (index.column() == kDateColumn)
          return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        if (!files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
};

class WidgetDialogs final : public DialogBackend {
 public:
  ModalResult message(const MessageRequest& r) override {
    HeldDialog<QMessageBox> box;
    switch (r.type) {
      case MsgType::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
      case MsgType::Error:
        box->setIcon(QMessageBox::Critical);
        break;
      case MsgType::Information:
        box->setIcon(QMessageBox::Information);
        break;
      case MsgType::Confirmation:
        box->setIcon(QMessageBox::Question);
        break;
      case MsgType::Custom:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    box->setWindowTitle(r.caption.isEmpty() ? DialogService::instance().applicationTitle() : r.caption);
    // Texts are shown as written: a name like "<img src=x>" or "Shop & <b>Co</b>"
    // is data, never markup.
    box->setTextFormat(DialogService::TextFormat);
    box->setText(r.text);
    QList<std::pair<QAbstractButton*, ModalResult>> map;
    for (const auto& b : kButtons) {
      if (!(r.buttons & b.button)) continue;
      QPushButton* pb = box->addButton(QString::fromUtf8(b.caption), b.role);
      map.append({pb, b.result});
      if (b.result == ModalResult::Cancel || b.result == ModalResult::No || b.result == ModalResult::Abort)
        box->setEscapeButton(pb);
    }
    if (map.isEmpty())
      map.append({box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), ModalResult::OK});
    QAbstractButton* preferred = map.first().first;
    for (const auto& b : kButtons)
      if ((r.defaultButton & b.button) && (r.buttons & b.button))
        for (const auto& [button, result] : map)
          if (result == b.result) preferred = button;
    box->setDefaultButton(qobject_cast<QPushButton*>(preferred));
    if (!box.exec()) return ModalResult::Cancel;
    for (const auto& [button, result] : map)
      if (box->clickedButton() == button) return result;
    return ModalResult::Cancel;
  }

  bool input(const InputRequest& r, QString& value) override {
    HeldDialog<QInputDialog> dlg;
    dlg->setWindowTitle(r.caption);
    dlg->setLabelText(r.prompt);
    dlg->setTextEchoMode(r.password ? QLineEdit::Password : QLineEdit::Normal);
    dlg->setTextValue(r.value);
    for (QLabel* label : dlg->findChildren<QLabel*>()) label->setTextFormat(DialogService::TextFormat);
    if (!dlg.exec() || dlg->result() != QDialog::Accepted) return false;
    value = dlg->textValue();
    return true;
  }

  bool file(const FileRequest& r, QString& chosen) override {
    HeldDialog<QFileDialog> dlg(r.title, r.initialDir, qtFileFilter(r.filter));
    dlg->setOption(QFileDialog::DontUseNativeDialog,
                   QApplication::platformName() == QLatin1String("offscreen"));
    // Qt's own dialog takes it (and owns it); a desktop's dialog shows the
    // desktop's dates.
    dlg->setProxyModel(new ProgramLocaleFiles);
    switch (r.kind) {
      case FileDialogKind::Open:
        dlg->setAcceptMode(QFileDialog::AcceptOpen);
        dlg->setFileMode(r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        break;
      case FileDialogKind::Save:
        dlg->setAcceptMode(QFileDialog::AcceptSave);
        dlg->setFileMode(QFileDialog::AnyFile);
        if (!r.overwritePrompt) dlg->setOption(QFileDialog::DontConfirmOverwrite, true);
        break;
      case FileDialogKind::Folder:
        dlg->setFileMode(QFileDialog::Directory);
        dlg->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    QString ext = r.defaultExt;
    if (ext.startsWith(u'.')) ext.remove(0, 1);
    if (!ext.isEmpty()) dlg->setDefaultSuffix(ext);
    const QStringList filters = qtFileFilter(r.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
      dlg->selectNameFilter(filters[r.filterIndex - 1]);
    if (!r.fileName.isEmpty()) dlg->selectFile(r.fileName);
    if (!dlg.exec() || dlg->result() != QDialog::Accepted || dlg->selectedFiles().isEmpty()) return false;
    chosen = dlg->selectedFiles().first();
    return true;
  }
};

}  // namespace

DialogService::DialogService() : m_default(new WidgetDialogs) {}

DialogService& DialogService::instance() {
  static DialogService s;
  return s;
}

void DialogService::setBackend(DialogBackend* backend) {
  m_backend = backend;
}

void DialogService::setParentWindow(QWidget* parent) {
  m_parent = parent;
}

QWidget* DialogService::parentWindow() const {
  return m_parent;
}

DialogBackend* DialogService::backend() const {
  return m_backend ? m_backend : m_default;
}

ModalResult DialogService::messageDlg(const QString& text, MsgType type, MsgButtons buttons,
                                      const QString& caption) {
  MessageRequest r;
  r.text = text;
  r.type = type;
  r.buttons = buttons;
  r.caption = caption;
  return backend()->message(r);
}

ModalResult DialogService::message(const MessageRequest& request) {
  return backend()->message(request);
}

void DialogService::showMessage(const QString& text) {
  messageDlg(text, MsgType::Information, MsgButton::OK);
}

void DialogService::showError(const QString& text) {
  messageDlg(text, MsgType::Error, MsgButton::OK);
}

bool DialogService::inputQuery(const QString& caption, const QString& prompt, QString& value, bool password) {
  InputRequest r{caption, prompt, value, password};
  QString answer;
  if (!backend()->input(r, answer)) return false;
  value = answer;
  return true;
}

QString DialogService::inputBox(const QString& caption, const QString& prompt, const QString& def) {
  QString v = def;
  return inputQuery(caption, prompt, v) ? v : def;
}

bool DialogService::execFile(const FileRequest& request, QString& chosen) {
  QString answer;
  if (!backend()->file(request, answer)) return false;
  chosen = request.kind == FileDialogKind::Save ? applyDefaultExt(answer, request.defaultExt) : answer;
  return true;
}

ModalResult MessageDlg(const QString& text, MsgType type, MsgButtons buttons) {
  return DialogService::instance().messageDlg(text, type, buttons);
}

ModalResult MessageDlg(const QString& text, MsgType type, MsgButtons buttons, MsgButton defaultButton) {
  MessageRequest r;
  r.text = text;
  r.type = type;
  r.buttons = buttons;
  r.defaultButton = defaultButton;
  return DialogService::instance().message(r);
}

void ShowMessage(const QString& text) {
  DialogService::instance().showMessage(text);
}

QString qtFileFilter(const QString& windowsFilter) {
  const QStringList parts = windowsFilter.split(u'|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i];
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    // The label usually repeats the patterns in capitals; Qt reads the last
    // parenthesis as the patterns, so give it the real ones.
    const qsizetype paren = label.lastIndexOf(u'(');
    if (paren > 0) label = label.left(paren).trimmed();
    out.append(label + QStringLiteral(" (") + patterns.join(u' ') + u')');
  }
  return out.join(QStringLiteral(";;"));
}

QString applyDefaultExt(const QString& fileName, const QString& defaultExt) {
  QString ext = defaultExt;
  if (ext.startsWith(u'.')) ext.remove(0, 1);
  if (ext.isEmpty() || fileName.isEmpty()) return fileName;
  if (!QFileInfo(fileName).suffix().isEmpty()) return fileName;
  return fileName + u'.' + ext;
}
