// The wizard's page 3 (the target files) and the finish with its to-do list.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include "DialogService.h"
#include "FileDropLists.h"
#include "MetaBlock.h"
#include "U_Tagsmith.h"
#include "WaitCursor.h"
#include "WizardResources.h"
#include "WizardPictures.h"

namespace Tagsmith {

namespace {
constexpr int kPathRole = Qt::UserRole;
}  // namespace

void TWizard::SetFolder(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return;
  m_folder = dir.canonicalPath();
  DirLabel->setText(m_folder);
  DirectoryListBox->clear();
  QDir d(m_folder);
  if (!d.isRoot()) DirectoryListBox->addItem(QStringLiteral(".."));
  for (const QString& sub : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    auto* item = new QListWidgetItem(Glyph(3), sub, DirectoryListBox);
    Q_UNUSED(item);
  }
  refreshFiles();
}

void TWizard::refreshFiles() {
  FileListBox->clear();
  const QStringList masks = FilterComboBox->property("Mask").toString().split(u';', Qt::SkipEmptyParts);
  const QDir d(m_folder);
  for (const QString& name : d.entryList(masks, QDir::Files, QDir::Name | QDir::IgnoreCase))
    new QListWidgetItem(Glyph(8), name, FileListBox);
  NotebookPageChanged();
}

QStringList TWizard::Targets() const {
  QStringList paths;
  for (int i = 0; i < Dateien->topLevelItemCount(); ++i)
    paths.append(Dateien->topLevelItem(i)->data(0, kPathRole).toString());
  return paths;
}

void TWizard::AddTarget(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) {
    DialogService::instance().messageDlg(QStringLiteral("Datei: %1 nicht gefunden!").arg(info.fileName()),
                                         MsgType::Error, MsgButton::OK);
    return;
  }
  // Files of the same name in different folders are different targets.
  const QString full = info.absoluteFilePath();
  if (Targets().contains(full)) return;
  auto* item = new QTreeWidgetItem(Dateien, {info.fileName()});
  item->setIcon(0, Glyph(8));
  item->setData(0, kPathRole, full);
  item->setToolTip(0, full);
  NotebookPageChanged();
}

void TWizard::RechtsClick() {
  for (int i = 0; i < FileListBox->count(); ++i) {
    QListWidgetItem* item = FileListBox->item(i);
    if (item->isSelected()) AddTarget(QDir(m_folder).absoluteFilePath(item->text()));
  }
  NotebookPageChanged();
}

void TWizard::AlleClick() {
  for (int i = 0; i < FileListBox->count(); ++i)
    AddTarget(QDir(m_folder).absoluteFilePath(FileListBox->item(i)->text()));
  NotebookPageChanged();
}

void TWizard::LinksClick() {
  qDeleteAll(Dateien->selectedItems());
  NotebookPageChanged();
}

void TWizard::KeineClick() {
  Dateien->clear();
  Keine->setEnabled(false);
  Weiter->setEnabled(false);
  NotebookPageChanged();
}

void TWizard::replaceInToDo(const QString& word, const std::function<void(QTextCursor&)>& insert) {
  QTextCursor found = ToDoList->document()->find(word, 0, QTextDocument::FindWholeWords);
  if (found.isNull()) return;
  insert(found);
}

void TWizard::Finish() {
  // 1. The to-do document.
  EnsureWizardResources();
  QFile doc(QStringLiteral(":/wizard/todo.html"));
  doc.open(QIODevice::ReadOnly);
  ToDoList->setHtml(QString::fromUtf8(doc.readAll()));
  if (Source() == srcStore)
    replaceInToDo(QStringLiteral("Scorvel"),
                  [](QTextCursor& c) { c.insertText(QStringLiteral("Nuvasto®2000")); });

  // 2. The block into every target.
  QString report;
  {
    WaitCursor wait;
    m_metaBlock = BuildMetaTags(Fields(), FreePageTopic);
    const QStringList targets = Targets();
    TMetaWriter writer(m_metaBlock, targets);
    for (const QString& target : targets) {
      const bool ok = writer.InsertMetaTags(target);
      report += (ok ? QString() : QStringLiteral("!FEHLER! ")) + target + QStringLiteral("\r\n");
    }
  }

  // 3. One bullet per target in place of the placeholder.
  const QStringList lines = report.trimmed().split(QStringLiteral("\r\n"));
  replaceInToDo(QStringLiteral("{Dateiname}"), [&](QTextCursor& c) {
    c.beginEditBlock();
    for (int i = 0; i < lines.size(); ++i) {
      if (i > 0) c.insertBlock();
      c.insertText(lines[i]);
    }
    c.endEditBlock();
  });
  QTextCursor start(ToDoList->document());
  start.movePosition(QTextCursor::Start);
  ToDoList->setTextCursor(start);
  Notebook->setCurrentIndex(pgAbschluss);
  NotebookPageChanged();
}

void TWizard::PrintToDo(QPrinter& printer) {
  printer.setDocName(QStringLiteral("ToDo-Liste"));
  ToDoList->document()->print(&printer);
}

void TWizard::btnPrintClick() {
  QPrinter printer;
  printer.setDocName(QStringLiteral("ToDo-Liste"));
  const bool chosen = ChoosePrinter ? ChoosePrinter(printer) : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
  if (chosen) PrintToDo(printer);
}

void TWizard::btnClipboardClick() {
  ToDoList->selectAll();
  ToDoList->copy();
  QTextCursor start(ToDoList->document());
  start.movePosition(QTextCursor::Start);
  ToDoList->setTextCursor(start);
  DialogService::instance().messageDlg(QStringLiteral("Aufgabenliste erfolgreich in Zwischenablage kopiert"),
                                       MsgType::Information, MsgButton::OK);
}

}  // namespace Tagsmith
