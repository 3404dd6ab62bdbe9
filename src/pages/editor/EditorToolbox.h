#pragma once

// EditorToolbox: the editor's "Eigenschaften" (properties) tool window, which
// holds the definition of the search engine whose add-URL page the editor
// shows, and loads, saves and deletes it and fills the page's form for a
// manual submission.
//
// It stays one unit because it is one window with one editing state: loading
// an engine, the drops onto the page, saving and the manual submission all
// read and set the same private flags (modified, being filled, whether the
// next submit sends) and the same tabs, so each step decides by what the
// others left behind.

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "HtmlElement.h"
#include "NuvaTypes.h"

class QDialog;
class QKeyEvent;
class QTabWidget;
class TEmbeddedWB;
class TFrameTabEditorCategory;
class TFrameTabEditorCommon;
class TFrameTabEditorLink;
class TFrameTabEditorOther;
class TNuvaHtmlDocument;
class TNuvaHtmlElement;
class TNuvaHtmlForm;

// Whether a value kind is one of the project's personal values (name,
// company, e-mail address, postal address, telephone numbers): it goes, as
// the engine's user name and password do, only into a field the user sees.
bool IsPersonalValueIndex(int kind);

// "Eigenschaften": the one tool window of the program that holds the
// definition of the engine whose add-URL page the editor shows. It fills
// its tabs for a new engine made from the page or from the stored engine,
// writes the definition back (one transaction per table file), deletes
// engines, takes the drops of project values onto the page's fields, and
// fills or lets through the page's form submits for a manual submission.
//
// It works on the data module's shared engine cursor and the link and
// option tables. Main thread only.
class TfrmEditorToolbox : public QWidget {
  Q_OBJECT
 public:
  // The window floats beside its owner's window and stays on top of it.
  explicit TfrmEditorToolbox(QWidget* owner = nullptr);
  ~TfrmEditorToolbox() override;

  TEmbeddedWB* Browser() const;
  void SetBrowser(TEmbeddedWB* browser);
  TNuvaHtmlDocument* Document() const;
  void SetDocument(TNuvaHtmlDocument* document);
  bool Modified() const { return m_modified; }
  bool IsUpdating() const { return m_updating; }
  // True when the next submit of a form sends it; false when it fills it.
  bool NextStepSends() const { return m_nextStepSend; }
  // The engine's name as loaded or last saved; empty for a new engine.
  QString OriginName;
  // The engine the definition belongs to: its id as loaded or last saved,
  // 0 for a new engine made from the page, -1 before either. Saving writes
  // that row, whatever the engine cursor stands on and whatever other
  // engine has the same name.
  int EngineId() const { return m_engineId; }
  TNotifyEvent OnDataChanged;
  TNotifyEvent OnManualSubmit;
  // Whether the page's engine box shows a stored engine (not "--"); unset:
  // it does whenever the engine cursor stands on a row.
  std::function<bool()> EngineChosen;
  // The id of the engine the page's engine box shows (0 for "--"); unset:
  // the definition's own engine.
  std::function<int()> ChosenEngineId;
  // Asked before the project fills the page's form: false refuses the fill
  // (the user kept unsaved entry data, or required entry data is missing
  // and a box has said which). Unset: the project is taken as stored.
  std::function<bool()> ProjectReady;
  // Receives every key of the window.
  std::function<void(QKeyEvent* key)> TheKeyDown;

  // ---- what the editor page calls
  void ResetForPage();
  void NewFromPage();
  void LoadMachine();
  // Writes the definition into its engine's row (a new row for a new
  // engine); false when nothing was written (the user cancelled at the
  // unlinked fields or at the name another engine has already, or the save
  // failed: then its writes are undone, the error is shown and the
  // definition stays modified).
  bool SaveMachine();
  // Deletes the definition's stored engine (its links and mappings; the
  // row stays, marked deleted and out of the selection) and makes a new
  // definition from the page; false when there was no stored engine.
  bool DeleteMachine();
  void DropOnElement(const THtmlElementInfo& element, bool withProgress);
  // Links the value selected on "Verknüpfungen" to the field that has the
  // focus in the page, as a drop onto it would; a box says when no field
  // of the page has the focus.
  void LinkFocusedField();
  void FormSubmit(QObject* sender, bool& perform);
  void FormReset(QObject* sender, bool& perform);
  void GetAllLngText();

  // ---- steps (public for the page and for tests)
  bool CheckAllFieldsLinked();
  // At most this many unlinked fields are named in the warning; the others
  // are counted.
  static constexpr int MaxListedFields = 15;
  // Asks before a second engine gets a name another engine has; true when
  // the name is free or the user wants it anyway.
  bool ConfirmName(const QString& name);
  // Whether the project's secrets (the engine's user name and password) may
  // go into the page shown: the definition is a stored engine, the one the
  // engine box shows, and the page is of its own site (the host of its
  // add-URL or home page address, or a host below it).
  bool SecretsAllowedHere() const;
  // What the fill question says about the secrets for a submit of the form
  // (null: the active form); empty when the form takes none.
  QString SecretsNote(const TNuvaHtmlForm* form) const;
  bool ActivateForm(int formIndex);
  void FillForm();
  void FillSelect(TNuvaHtmlElement* element);
  // Option buttons: chooses the button (ticks the check box) of the value
  // the link gives.
  void FillOptionButtons(TNuvaHtmlElement* element, const QString& separator);
  QString FindEquivalentName(const QString& letter, bool isKind40, const QStringList& optionNames);
  void DataChanged();
  void EnumFieldsChanged();

  // Shows a modal dialog of this window (the user-value and submit
  // dialogs) and answers its result code; tests put a runner of their own.
  using DialogRunner = std::function<int(QDialog* dialog)>;
  static void SetDialogRunner(DialogRunner runner);
  static int RunDialog(QDialog* dialog);
  // The clock of the submission date and of the saved dates.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  // Controls.
  QTabWidget* PageControlToolbox;
  TFrameTabEditorCommon* TabEditorCommon;
  TFrameTabEditorOther* TabEditorOther;
  TFrameTabEditorLink* TabEditorLink;
  TFrameTabEditorCategory* TabEditorCategory;
  TFrameTabEditorCategory* TabEditorRegion;
  TFrameTabEditorCategory* TabEditorLand;
  TFrameTabEditorCategory* TabEditorLanguage;
  TFrameTabEditorCategory* TabEditorAddress;
  TFrameTabEditorCategory* TabEditorSiteType;

  // The mapping tab of a category-type letter ("K", "R", "C", "L", "A",
  // "T"); nullptr for another letter.
  TFrameTabEditorCategory* MappingTab(const QString& letter) const;
  // Whether the tab's sheet is shown.
  bool SheetVisible(QWidget* tab) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Mapping {
    TFrameTabEditorCategory* tab;
    QString letter;
  };
  void setSheetVisible(QWidget* tab, bool visible);
  // The width at which the tab bar shows these tabs without scrolling.
  int widthForTabs(const QList<QWidget*>& tabs) const;
  // Widens the window, as far as the screen allows, until every shown tab
  // fits beside the others.
  void fitTabs();
  void writeRecord(bool appended);
  // Why the secrets stay out of the page shown; empty when they may go in.
  QString secretsRefusal() const;
  QString lngText(const QString& key, const QString& kind, const QString& def) const;
  void relocate(int engineId);
  // The tabs look up and write the links and mappings of this engine.
  void setEngineId(int engineId);
  // The project's value of a kind for a text field, cut to the limits the
  // rules tab shows.
  QString fillValue(int kind, const QString& separator);
  // The page built forms or fields after it was read.
  void formsAppeared(const QList<TNuvaHtmlForm*>& forms, const QList<TNuvaHtmlElement*>& fields);
  void linkFocused(const THtmlElementInfo& element);

  QList<Mapping> m_mappings;  // in the order of the sheets
  QPointer<TNuvaHtmlDocument> m_document;
  bool m_modified = false;
  bool m_updating = false;
  bool m_nextStepSend = false;
  bool m_destroying = false;
  int m_engineId = -1;
  int m_storedForm = 0;  // the loaded engine's form number
  QMetaObject::Connection m_formsWatch;
  // The value tree and the category trees are read once and again only
  // after the category table changed (or was closed and opened again).
  bool m_treesLoaded = false;
  QPointer<QObject> m_categoryTable;
  QMetaObject::Connection m_categoryWatch;
};
