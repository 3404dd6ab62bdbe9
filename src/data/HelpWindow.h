#pragma once

// HelpWindow: the program's own small help window, a text browser over the
// HTML manual with its contents, back and forward, and a search.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QShowEvent;
class QSplitter;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

// The manual's anchors (every name="" and id="" of its HTML).
QSet<QString> HelpManualAnchors(const QString& html);

// The help window: one per program, opened by the help routines
// (HtmlHelpAPI) on the manual file at one of its anchors. It needs neither a
// desktop browser nor a network: the manual is a local HTML file whose
// pictures lie beside it. Links out of the manual (web and mail addresses)
// go to the desktop; nothing outside the manual's folder is shown in it.
class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  // The open help window, or null.
  static THelpWindow* current();
  // Opens (or raises) the help window on file at anchor (empty: its start).
  // The window belongs to the modal dialog that is open, so that it can be
  // used beside it. False when the file cannot be read.
  static bool showManual(const QString& file, const QString& anchor);

  QString manualFile() const { return m_file; }
  // The anchor shown last (empty at the manual's start).
  QString currentAnchor() const;
  const QSet<QString>& anchors() const { return m_anchors; }
  // Searches the text onwards from the cursor, starting over at the top;
  // false when the manual does not hold it.
  bool search(const QString& text);
  // The pictures the shown manual names that the window cannot show (it
  // would draw a broken-picture sign in their place); empty when all load.
  QStringList missingPictures() const;

  QTextBrowser* browser = nullptr;
  QTreeWidget* contents = nullptr;
  QToolButton* btnBack = nullptr;
  QToolButton* btnForward = nullptr;
  QToolButton* btnStart = nullptr;
  QLineEdit* edtSearch = nullptr;
  QToolButton* btnSearch = nullptr;
  QLabel* lblSearch = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  explicit THelpWindow(QWidget* parent);
  bool load(const QString& file);
  void go(const QString& anchor);
  void linkClicked(const QUrl& url);
  void buildContents(const QString& html);
  void fitContents();
  void updateButtons();

  static QPointer<THelpWindow>& slot();

  QString m_file;
  QSet<QString> m_anchors;
  QSplitter* m_split = nullptr;
};
