#pragma once

// HtmlDocument: the editor's own model of the forms on the web page its
// browser shows, one form object per FORM element and one element object per
// field, kept in step with the page through the page bridge.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "HtmlForm.h"

class TPageBridge;
struct TPageFormEvent;

// The program's own view of the forms of the page loaded in the editor's
// browser: one form object per FORM element, one element object per field
// that can carry project data. C++ keeps this mirror; reading it never
// waits for the page. Analyse reads the page in one round trip; every write
// (numbers, colours, marks, values) goes to the page in order through the
// bridge.
//
// Element objects live from one analysis to the next. Before an analysis
// frees them, aboutToClear() tells everybody who keeps references to them
// (the link and mapping tabs, the tool window) to drop them; callers that
// keep one across events hold it in a QPointer.
class TNuvaHtmlDocument : public QObject {
  Q_OBJECT
 public:
  explicit TNuvaHtmlDocument(QObject* parent = nullptr);
  ~TNuvaHtmlDocument() override;

  // Takes the page's current document (its generation); no document when
  // the page shows no HTML document with the program's script.
  void SetDocument(TPageBridge* page);
  // The bridge while the document taken is still the one shown; else null.
  TPageBridge* Document() const;
  // The bridge of the page, whatever document it shows now.
  TPageBridge* Page() const;
  int Generation() const { return m_generation; }

  // Reads the forms of the document: first the previous objects are
  // dropped (their marks and colours taken back), then the page answers
  // and the mirror is built; `done` runs after that (true), or at once
  // (false) when there is no document. When the page goes away before it
  // answers, `done` never runs. ActiveForm is left as it is.
  void Analyse(std::function<void(bool analysed)> done = {});
  // Reads the forms again and adds what the page built since (forms and
  // fields it did not have), keeping the objects it has, their numbers and
  // their links; raises formsAdded when something came. The page asks for
  // it by itself when it builds forms later (OnFormsChanged of the bridge).
  void Merge(std::function<void()> done = {});

  QString Url;  // the document's address at the last analysis
  int FormCount() const { return static_cast<int>(m_forms.size()); }
  // 0-based; nullptr outside the range.
  TNuvaHtmlForm* Forms(int index) const;
  // 0-based index of the form most likely to add a site; -1 without forms.
  int BestForm() const;
  // 0-based index of the form the element belongs to; -1 when none.
  int FormIndexOf(const THtmlElementInfo& element) const;
  int ActiveForm() const { return m_activeForm; }
  void SetActiveForm(int index);
  void ClearForms();
  void ClearLinkMarks();
  // Whether the program edits the engine: the link marks of text fields
  // are read-only only then; in browse mode the user types into them.
  bool Editing() const { return m_editing; }
  void SetEditing(bool editing);

  // The element object whose DOM element has the handle; nullptr when none.
  TNuvaHtmlElement* ElementByHandle(int handle) const;
  // The element object at the 1-based positions; nullptr outside.
  TNuvaHtmlElement* ElementAt(int formNumber, int fieldNumber) const;

  TPerformEvent OnSubmit;
  TPerformEvent OnReset;

 signals:
  // Before the element objects are freed.
  void aboutToClear();
  // After an analysis has built the mirror.
  void analysed();
  // After Merge found forms or fields the page built later: the new forms,
  // and the new fields of forms known before.
  void formsAdded(const QList<TNuvaHtmlForm*>& forms, const QList<TNuvaHtmlElement*>& fields);

 private:
  void build(const QJsonObject& answer);
  TNuvaHtmlForm* addForm(const QJsonObject& form, const QJsonArray& texts);
  void merge(const QJsonObject& answer);
  // The page's answer to a merge's question.
  void merged(int generation, const QJsonObject& answer);
  void formEvent(const TPageFormEvent& event);
  void raiseFormEvent(const TPageFormEvent& event);
  TNuvaHtmlForm* formByHandle(int handle) const;

  QPointer<TPageBridge> m_page;
  int m_generation = 0;
  QList<TNuvaHtmlForm*> m_forms;  // owned
  QHash<int, TNuvaHtmlElement*> m_byHandle;
  int m_activeForm = -1;
  bool m_editing = false;
  bool m_analysed = false;    // the document's forms were read once
  bool m_merging = false;     // a reading for Merge is under way ...
  bool m_mergeAgain = false;  // ... and the page changed again meanwhile
  QList<std::function<void()>> m_afterMerge;
};
