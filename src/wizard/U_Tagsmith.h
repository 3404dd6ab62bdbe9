#pragma once

// U_Tagsmith: the main window of the meta-tag wizard (Tagsmith, the program
// that writes META tags into a site's HTML files), which leads the user page
// by page from a source of keywords and description to the files to write
// them into.
//
// It stays one unit because it is one window: the header declares the
// controls that all its pages share, and U_Tagsmith.cpp builds the five pages
// and wires them to the navigation handlers, which steer by the captions of
// the shared forward and back buttons ("&Start", "&Fertigstellen",
// "&Schließen"). The work of the sources and of the target page already lives
// in U_TagsmithSources.cpp and U_TagsmithTargets.cpp.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "DataNuva.h"
#include "FileDropLists.h"
#include "WizardSettings.h"
#include "WizardSources.h"
#include "hpReg.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class THttpCli;

namespace Tagsmith {

class TBzNavigatorGauge;
class TInvisibleWait;
class TWwwDde;

// The wizard window: five pages that lead from a source of keywords and a
// description to META blocks written into HTML files.
class TWizard : public QWidget {
  Q_OBJECT
 public:
  // The pages of Notebook.
  enum TPage { pgWillkommen = 0, pgKeywords = 1, pgDescription = 2, pgAuswahl = 3, pgAbschluss = 4 };
  // The items of rbQuelle; srcNone while none is chosen.
  enum TSource { srcNone = -1, srcProject = 0, srcLocal = 1, srcWeb = 2, srcManual = 3, srcStore = 4 };

  // arguments: the command line without the program.
  explicit TWizard(const QStringList& arguments, QWidget* parent = nullptr);
  ~TWizard() override;

  TStartMode StartMode() const { return m_mode; }
  TWizardSettings& Settings() { return m_settings; }
  const QString& ProgramPath() const { return m_programPath; }
  TData& Data() { return *m_data; }
  const QString& MetaBlock() const { return m_metaBlock; }
  int ProjectId() const { return m_projectId; }
  // The page-topic text for the category "Sonstiges"; nothing in the
  // window sets it.
  QString FreePageTopic;

  // The password cipher of the settings file.
  static QByteArray ScramblePassword(QByteArrayView plain) { return Tagsmith::ScramblePassword(plain); }
  static QByteArray UnscramblePassword(QByteArrayView s) { return Tagsmith::UnscramblePassword(s); }

  // The fields of pages 1 and 2.
  TWizardFields Fields() const;
  void SetFields(const TWizardFields& fields);
  TSource Source() const;

  // Handlers, named after their component and event.
  void FormCreate(const QStringList& arguments);
  void NotebookPageChanged();
  void rbQuelleClick();
  void EingabeChange();
  void EingabeButtonClick();
  void WeiterClick();
  void ZurueckClick();
  // "Abbrechen" and Escape: closes the window; the close asks first when
  // work would be lost.
  void btnAbbrechenClick();
  void btnOptionsClick();
  void btnInfoClick();
  // The help button and F1: the manual's chapter on the wizard.
  void btnHelpClick();
  void RechtsClick();
  void AlleClick();
  void LinksClick();
  void KeineClick();
  void btnPrintClick();
  void btnClipboardClick();
  void WaitTimeout();

  // Pieces of the handlers, callable on their own.
  bool ReadScorvelFile(const QString& fileName);
  bool ReadVeltroFile(const QString& fileName);
  bool ReadLocalPage(const QString& fileName);
  bool ReadStoreProject(int id);
  // A file typed into Eingabe for the project or local source is read as one
  // chosen through the source button; false when the user should stay on
  // page 0 (a box told why).
  bool ReadTypedFile();
  // The status text of a failed web request the client itself ended.
  static QString ClientErrorText(int error);
  void StartWebRequest();
  void Finish();
  // What the last finish did with the targets.
  struct TFinishCounts {
    int changed = 0;
    int skipped = 0;
    int failed = 0;
    int total() const { return changed + skipped + failed; }
    bool allChanged() const { return skipped == 0 && failed == 0; }
  };
  const TFinishCounts& FinishCounts() const { return m_finishCounts; }
  void PrintToDo(QPrinter& printer);
  // Shows a folder on page 3.
  void SetFolder(const QString& folder);
  QString Folder() const { return m_folder; }
  // Adds a file to the target list (an error box when it does not exist).
  void AddTarget(const QString& path);
  // Full paths of the target list, in order.
  QStringList Targets() const;
  // Writes "Tagsmith.ini" (also done when the window closes).
  bool StoreSettings();
  // Whether closing now loses what the user entered or chose: fields or
  // targets that differ from the start, or, after a finish, from what the
  // finish wrote.
  bool WorkWouldBeLost() const;

  // How printing asks for a printer (tests answer without a dialog).
  std::function<bool(QPrinter&)> ChoosePrinter;

  // Components.
  QLabel* Label20 = nullptr;
  QLabel* imgRank = nullptr;
  QStackedWidget* Notebook = nullptr;
  QLabel* Label1 = nullptr;
  QGroupBox* rbQuelle = nullptr;
  QButtonGroup* rbQuelleItems = nullptr;
  std::array<QRadioButton*, 5> rbQuelleButtons{};
  QLineEdit* Eingabe = nullptr;
  QToolButton* EingabeButton = nullptr;
  TBzNavigatorGauge* Gauge = nullptr;
  QLabel* lblStatus = nullptr;
  std::array<QLineEdit*, 17> Edits{};  // Edit1 .. Edit17
  QPlainTextEdit* descript = nullptr;
  QComboBox* cbLanguage = nullptr;
  QComboBox* cbCategory = nullptr;
  QCheckBox* chbMetaFollow = nullptr;
  QComboBox* DriveComboBox = nullptr;
  QLabel* DirLabel = nullptr;
  TFileDropList* DirectoryListBox = nullptr;
  TFileDropList* FileListBox = nullptr;
  QComboBox* FilterComboBox = nullptr;
  QTreeWidget* Dateien = nullptr;
  QPushButton* Rechts = nullptr;
  QPushButton* Alle = nullptr;
  QPushButton* Links = nullptr;
  QPushButton* Keine = nullptr;
  QTextEdit* ToDoList = nullptr;
  QLabel* lblGlueckwunsch = nullptr;  // "Herzlichen Glückwunsch," or a warning
  QLabel* lblErfolg = nullptr;        // what became of the pages, in a sentence
  QLabel* lblErgebnis = nullptr;      // how many pages were changed, skipped and failed
  QPushButton* btnPrint = nullptr;
  QPushButton* btnClipboard = nullptr;
  QPushButton* Zurueck = nullptr;
  QPushButton* Weiter = nullptr;
  QPushButton* btnAbbrechen = nullptr;
  QPushButton* btnInfo = nullptr;
  QPushButton* btnOptions = nullptr;
  QPushButton* btnHelp = nullptr;
  THttpCli* HttpCli = nullptr;
  TInvisibleWait* Wait = nullptr;
  TWwwDde* WwwDde = nullptr;
  TTokHtmlParser Parser;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWindow();
  QWidget* buildPage0();
  QWidget* buildPage1();
  QWidget* buildPage2();
  QWidget* buildPage3();
  QWidget* buildPage4();
  void setEingabeEnabled(bool on);
  void setGlyph(QPushButton* button, int index);
  void fillCategories();
  void refreshFiles();
  void httpHeader();
  void httpData(const QByteArray& block);
  void httpDone(int request, int error);
  bool parseDocument(const QString& text);
  void ShowFinishCounts();
  void replaceInToDo(const QString& word, const std::function<void(class QTextCursor&)>& insert);

  TStartMode m_mode = TStartMode::Plain;
  TWizardSettings m_settings;
  TWizardSettings m_loadedSettings;  // as read at the start
  QString m_programPath;
  QString m_metaBlock;
  TFinishCounts m_finishCounts;
  int m_projectId = -1;
  bool m_metaSeen = false;
  QString m_readFile;  // the file of Eingabe last read
  std::unique_ptr<TData> m_data;
  QString m_folder;
  // The web request under way: its page, whether the countdown ended it,
  // and whether the wizard stopped the reading itself (at the end of the
  // page's head, or cut at its bound).
  QByteArray m_document;
  bool m_requestRunning = false;
  bool m_timedOut = false;
  bool m_pageStopped = false;
  bool m_pageCut = false;
  bool m_settingsStored = false;
  // What the window held at the start and at the last finish, for the
  // question whether closing loses work.
  TWizardFields m_startFields;
  bool m_finished = false;
  TWizardFields m_finishedFields;
  QStringList m_finishedTargets;
  bool m_robotsChosen = false;  // chbMetaFollow set by the user's hand
};

}  // namespace Tagsmith
