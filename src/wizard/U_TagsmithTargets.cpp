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
#include "WizardPictures.h"
#include "WizardResources.h"

namespace Tagsmith {

namespace {
// Item data role under which each target entry keeps its absolute path; the visible text is only
// the file name, so Targets() reads this role and not the text.
constexpr int kPathRole = Qt::UserRole;
}  // namespace

// A folder that does not exist is ignored, and the previous folder and its listings stay.
// Otherwise the canonical path becomes m_folder, with links and ".." resolved. A ".." entry is
// offered except at a root, subfolders are sorted without regard to case, and refreshFiles then
// lists the files.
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

// The file masks come from the filter box's "Mask" property, split at ';' with empty pieces
// dropped: "*.htm;*.html" gives two patterns. An empty mask gives no patterns, and with none QDir
// lists every file.
void TWizard::refreshFiles() {
  FileListBox->clear();
  const QStringList masks = FilterComboBox->property("Mask").toString().split(u';', Qt::SkipEmptyParts);
  const QDir d(m_folder);
  for (const QString& name : d.entryList(masks, QDir::Files, QDir::Name | QDir::IgnoreCase))
    new QListWidgetItem(Glyph(8), name, FileListBox);
  NotebookPageChanged();
}

// Paths come in the order of the tree's top-level entries; Finish rewrites the targets in this
// order.
QStringList TWizard::Targets() const {
  QStringList paths;
  for (int i = 0; i < Dateien->topLevelItemCount(); ++i)
    paths.append(Dateien->topLevelItem(i)->data(0, kPathRole).toString());
  return paths;
}

// A path that is not an existing file gives an error box naming only the file name. A path already
// listed, compared as the exact absolute path string, is dropped without a message.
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

// Each selected file is added through AddTarget, which updates the page per file; the last call
// also covers the case where nothing is selected.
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

// Deleting a tree item removes it from the tree, so the selected targets disappear from the list.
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

// Only the first whole-word match, searched from the document's start, is used. The returned
// cursor holds the match as its selection, so text inserted through it replaces the word; without
// a match, insert is never called.
void TWizard::replaceInToDo(const QString& word, const std::function<void(QTextCursor&)>& insert) {
  QTextCursor found = ToDoList->document()->find(word, 0, QTextDocument::FindWholeWords);
  if (found.isNull()) return;
  insert(found);
}

// The steps run in a fixed order. The to-do page is loaded, the block is written into every
// target, and the outcome is recorded; only then are the page's placeholders filled and the finish
// page shown.
void TWizard::Finish() {
  // 1. The to-do document.
  EnsureWizardResources();
  // The to-do page comes from the library's compiled-in resources, and those must be registered
  // before the resource path can be opened.
  QFile doc(QStringLiteral(":/wizard/todo.html"));
  doc.open(QIODevice::ReadOnly);
  ToDoList->setHtml(QString::fromUtf8(doc.readAll()));
  // For srcStore, the first whole-word match of that name in the page is replaced by another name.
  if (Source() == srcStore)
    replaceInToDo(QStringLiteral("Scorvel"),
                  [](QTextCursor& c) { c.insertText(QStringLiteral("Nuvasto®2000")); });

  // 2. The block into every target; each line says what became of it.
  QStringList lines;
  TFinishCounts counts;
  {
    // The wait cursor lasts only while the targets are rewritten; it ends with this block, before
    // the to-do page is edited.
    WaitCursor wait;
    const TWizardFields fields = Fields();
    m_metaBlock = BuildMetaTags(fields, FreePageTopic);
    const QStringList targets = Targets();
    TMetaWriter writer(MetaTags(fields, FreePageTopic), targets, fields.robotsChosen);
    for (const QString& target : targets) {
      const TRewrite r = writer.Rewrite(target);
      switch (r.outcome) {
        case TRewrite::Changed: {
          ++counts.changed;
          // The backup beside the page by its name, one elsewhere (where a
          // link led) by its path; then what of the page's own was kept.
          const QFileInfo backup(r.backup);
          // A backup in the page's own folder is named by its file name, one elsewhere by its full
          // path. For target /site/a.html, backup /site/b gives "Sicherung: b" and /tmp/b gives
          // "Sicherung: /tmp/b".
          const bool beside = backup.absolutePath() == QFileInfo(target).absolutePath();
          QStringList about{QStringLiteral("Sicherung: ") + (beside ? backup.fileName() : r.backup)};
          about += r.notes;
          lines.append(QStringLiteral("%1 (%2)").arg(target, about.join(QStringLiteral("; "))));
          break;
        }
        case TRewrite::Skipped:
          ++counts.skipped;
          // Skipped and failed lines carry a marker and the reason, so the list shows which pages
          // stayed unchanged.
          lines.append(QStringLiteral("!ÜBERSPRUNGEN! %1: %2").arg(target, r.reason));
          break;
        case TRewrite::Failed:
          ++counts.failed;
          lines.append(QStringLiteral("!FEHLER! %1: %2").arg(target, r.reason));
          break;
      }
    }
  }
  m_finishCounts = counts;
  m_finished = true;
  m_finishedFields = Fields();
  m_finishedTargets = Targets();

  // 3. One bullet per target in place of the placeholder; where not every
  // page was changed, the list says so first.
  replaceInToDo(QStringLiteral("{Dateiname}"), [&](QTextCursor& c) {
    c.beginEditBlock();
    for (int i = 0; i < lines.size(); ++i) {
      if (i > 0) c.insertBlock();
      c.insertText(lines[i]);
    }
    c.endEditBlock();
  });
  // The intro sentence is found as exact text and replaced by the counts. For example, changed 2,
  // total() 3, skipped 1 and failed 0 give "in 2 von 3 Dateien ... (übersprungen: 1,
  // fehlgeschlagen: 0)".
  if (!counts.allChanged()) {
    QTextCursor intro =
        ToDoList->document()->find(QStringLiteral("Sie haben in die folgenden Dateien Meta-Tags eingefügt."));
    if (!intro.isNull())
      intro.insertText(QStringLiteral("Sie haben in %1 von %2 Dateien Meta-Tags eingefügt (übersprungen: %3, "
                                      "fehlgeschlagen: %4); die markierten Dateien blieben unverändert.")
                           .arg(counts.changed)
                           .arg(counts.total())
                           .arg(counts.skipped)
                           .arg(counts.failed));
  }
  ShowFinishCounts();
  QTextCursor start(ToDoList->document());
  start.movePosition(QTextCursor::Start);
  ToDoList->setTextCursor(start);
  Notebook->setCurrentIndex(pgAbschluss);
  NotebookPageChanged();
}

// This reads only m_finishCounts, so it can be called again at any time. There are three texts:
// all changed, none changed, or some changed. "Seite" is singular only when total() is 1.
void TWizard::ShowFinishCounts() {
  const TFinishCounts& c = m_finishCounts;
  lblGlueckwunsch->setText(c.allChanged() ? QStringLiteral("Herzlichen Glückwunsch,")
                                          : QStringLiteral("Achtung:"));
  if (c.allChanged())
    lblErfolg->setText(QStringLiteral(
        "Ihre Meta-Tags wurden erfolgreich erzeugt und in die von Ihnen gewählten Seiten eingebaut."));
  else if (c.changed == 0)
    lblErfolg->setText(
        QStringLiteral("Ihre Meta-Tags wurden erzeugt, aber in keine der von Ihnen gewählten Seiten "
                       "eingebaut. Die Gründe stehen in der Zusammenfassung."));
  else
    lblErfolg->setText(
        QStringLiteral("Ihre Meta-Tags wurden erzeugt, aber nicht in alle von Ihnen gewählten Seiten "
                       "eingebaut. Die Gründe stehen in der Zusammenfassung."));
  lblErgebnis->setText(QStringLiteral("Geändert: %1, übersprungen: %2, fehlgeschlagen: %3 (von %4 %5)")
                           .arg(c.changed)
                           .arg(c.skipped)
                           .arg(c.failed)
                           .arg(c.total())
                           .arg(c.total() == 1 ? QStringLiteral("Seite") : QStringLiteral("Seiten")));
}

void TWizard::PrintToDo(QPrinter& printer) {
  printer.setDocName(QStringLiteral("ToDo-Liste"));
  ToDoList->document()->print(&printer);
}

// When ChoosePrinter is set, it replaces the print dialog; printing happens only when the dialog
// is accepted or the hook returns true.
void TWizard::btnPrintClick() {
  // The printer dialog is modal (no click reaches the wizard while it is
  // open), and on the last page no web request runs.
  QPrinter printer;
  printer.setDocName(QStringLiteral("ToDo-Liste"));
  const bool chosen =
      ChoosePrinter ? ChoosePrinter(printer) : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
  if (chosen) PrintToDo(printer);
}

// Select-all plus copy puts the whole page on the clipboard, and moving the cursor to the start
// then clears the visible selection. The confirmation box is shown in every case.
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
