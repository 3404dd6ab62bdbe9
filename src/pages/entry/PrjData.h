#pragma once

// PrjData: the entry data page of the main window, on which the user edits
// the current project's address, contact, texts, keywords and category.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "DataNuva.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QToolBar;
class QToolButton;
class TMetaImport;
class TRadioGroup;
class TdbTable;

// The page on which the user edits the entry data of the current project
// (page 0 of the main window). The page does not edit the project record
// directly: SetPrjFields and LoadPrjSelections copy the record into the
// controls, SaveEditChanges copies the controls back and posts the record,
// and any change on the page puts the record into edit state, which is what
// makes the project "modified". Filling the page never does.
//
// The country and the language are rows of the page's own cursors on
// "Cat.dat" (CatCtrSelTbl, CatLngSelTbl). A project whose country or
// language the table lacks shows none (and the completeness check reports
// it); the page remembers the chosen rows, so that a cursor closed and
// opened again (the update centre does so) comes back to them.
//
// PrjData.cpp builds the controls; PrjDataRecord.cpp copies between record
// and page, PrjDataCheck.cpp checks the entry data and marks the domain, and
// PrjDataCommands.cpp holds the pickers' buttons and the meta-tag import.
class TfrmEintragsdaten : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmEintragsdaten(QWidget* parent = nullptr);
  ~TfrmEintragsdaten() override;

  // ---- routines the data module and the main window call
  // Record -> text controls, country and language.
  void SetPrjFields();
  // Record -> selections and lists (salutation, site type, address,
  // category, domain, keywords, spam flag).
  void LoadPrjSelections();
  // Empties the page for a new project.
  void ClearPrjFields();
  // Page -> record, post.
  void SaveEditChanges();
  // Numbers of the missing or invalid items (0..39).
  QSet<int> CheckEntryData();
  // The common change handler: puts the project into edit state.
  void DbEditNameChange();
  // Up, Down and Enter move the focus; true when the key was used.
  bool FormKeyDown(QKeyEvent* key);

  // ---- state
  bool FTrackEdits = false;
  QString FSpamFlag = QStringLiteral("N");
  int FPrjCategory = -1;
  TMetaImport* FMetaImport = nullptr;

  // The chosen country and language ids; -1: none.
  int CountryId() const { return m_countryId; }
  int LanguageId() const { return m_languageId; }
  // The domain field is marked valid (green) or not (red).
  bool DomainMarkedValid() const { return m_domainValid; }

  // ---- commands
  void edtUrlButtonClick();
  void edtUrlExit();
  void edtDomainButtonClick();
  void edtCategoryButtonClick();
  void edtKeywordsButtonClick();
  void CtrSelBtnClick();
  void LngSelBtnClick();
  void BldSelBtnClick();
  void cbSpamMailClick();
  // The check box after the sender addresses changed (see
  // TEntryPageLink::RefreshSpamMail).
  void RefreshSpamMail();
  void Internet1Click();
  void Lokal1Click();
  // Gives up a running meta import: its result lands nowhere. Opening,
  // creating or closing another project and leaving the page do so.
  void CancelMetaImport();

  // ---- handlers of the import's events
  void MetaImportBusy(QObject* sender);
  void MetaImportReady(QObject* sender);
  void MetaImportTimeout(QObject* sender);
  void MetaImportError(QObject* sender, const QString& msg);
  void MetaImportRedirect(QObject* sender, const QString& newUrl, bool& abort);

  // The ending of an address's host ("www." dropped only at its start);
  // empty when the host holds no ".".
  static QString HostEnding(const QString& url);
  // Marks the domain field valid (green) or not (red).
  void MarkDomain(bool valid);

  // ---- components
  QScrollArea* ScrollBox = nullptr;
  QWidget* Panel = nullptr;
  QLabel* lblUrl = nullptr;
  QLineEdit* edtUrl = nullptr;
  QToolButton* edtUrlButton = nullptr;
  QLabel* lblDomain = nullptr;
  QLineEdit* edtDomain = nullptr;
  QToolButton* edtDomainButton = nullptr;
  QLabel* lblTitle = nullptr;
  QLineEdit* DbEditTITLE = nullptr;
  QLabel* lblEmail = nullptr;
  QLineEdit* DbEditEMAIL = nullptr;
  QCheckBox* cbSpamMail = nullptr;
  TRadioGroup* AdrRbg = nullptr;
  QLabel* lblSurname = nullptr;
  QLineEdit* DbEditSurname = nullptr;
  QLabel* lblName = nullptr;
  QLineEdit* DbEditName = nullptr;
  QLabel* lblCompany = nullptr;
  QLineEdit* DbEditCompany = nullptr;
  QLabel* lblUsername = nullptr;
  QLineEdit* DbEditUsername = nullptr;
  QLabel* lblPassword = nullptr;
  QLineEdit* DbEditPassword = nullptr;
  QLabel* lblStreet = nullptr;
  QLineEdit* DbEditStreet = nullptr;
  QLabel* lblZIP = nullptr;
  QLineEdit* DbEditZIP = nullptr;
  QLabel* lblCity = nullptr;
  QLineEdit* DbEditCity = nullptr;
  QLabel* lblState = nullptr;
  QLineEdit* DbEditState = nullptr;
  QToolButton* BldSelBtn = nullptr;
  QLabel* lblCountry = nullptr;
  QLineEdit* DbeditCountry = nullptr;
  QToolButton* CtrSelBtn = nullptr;
  QLabel* lblLanguage = nullptr;
  QLineEdit* DbEditLanguage = nullptr;
  QToolButton* LngSelBtn = nullptr;
  QLabel* lblTelephone = nullptr;
  QLineEdit* DbEditTelephone = nullptr;
  QLabel* lblFax = nullptr;
  QLineEdit* DbEditFax = nullptr;
  QLabel* lblHandy = nullptr;
  QLineEdit* DbEditHandy = nullptr;
  TRadioGroup* TypRbg = nullptr;
  QLabel* lblDescription = nullptr;
  QPlainTextEdit* DbEditDescription = nullptr;
  QLabel* lblComment = nullptr;
  QLineEdit* DbEditComment = nullptr;
  QLabel* lblKeywords = nullptr;
  QLineEdit* edtKeywords = nullptr;
  QToolButton* edtKeywordsButton = nullptr;
  QLabel* lblCategory = nullptr;
  QLineEdit* edtCategory = nullptr;
  QToolButton* edtCategoryButton = nullptr;

  QMenu* MenuPrjData = nullptr;
  QAction* Domainauswahl1 = nullptr;
  QAction* Schluesselworte1 = nullptr;
  QAction* Kategorie1 = nullptr;
  QAction* Bundesland1 = nullptr;
  QAction* Land1 = nullptr;
  QAction* Sprache1 = nullptr;

  QToolBar* metaToolbar = nullptr;
  QToolButton* btnMetaImport = nullptr;
  QMenu* PopupMetaImport = nullptr;
  QAction* Lokal1 = nullptr;
  QAction* Internet1 = nullptr;

  TdbTable* CatCtrSelTbl = nullptr;
  TdbTable* CatLngSelTbl = nullptr;

  // At most this many characters in the description.
  static constexpr int DescriptionMax = 200;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FormCreate();
  void GetAllLngText();
  TdbTable* makeLookup(const char* name, const QString& type);
  void lookupStateChanged(TdbTable* table, int* id);
  void showLookups();
  void seekLookup(TdbTable* table, int key, int* id);
  void pickLookup(QChar kind, TdbTable* table, int* id);
  void applySpamState(bool checked);
  void limitDescription();
  QString lng(const QString& key, const QString& kind, const QString& def);
  void setFocusedText(QLineEdit* edit, const QString& text);
  void normalCursor();

  int m_countryId = -1;
  int m_languageId = -1;
  bool m_domainValid = false;
  bool m_urlChanged = false;
  bool m_waitCursor = false;
  QString m_lastDescription;
  // The project a running meta import was started for; -1: none.
  int m_importProjectId = -1;
  // The running import's end was told already (a failure's box, a
  // refused relocation).
  bool m_importReported = false;
  int currentProjectId() const;
  // Gives up a running import started for a project that is no longer the
  // current one.
  void cancelForeignImport();
};
