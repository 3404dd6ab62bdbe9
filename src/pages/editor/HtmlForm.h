#pragma once

// HtmlForm: the editor's model of one FORM element of the web page in its
// browser, with its fields, its submit and reset events and its colouring as
// the active form.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "HtmlElement.h"

class TPageBridge;

// Raised when a form of the page is about to be submitted or reset; the
// handler clears Perform to cancel the browser's action.
using TPerformEvent = std::function<void(QObject* Sender, bool& Perform)>;

// One FORM element of the page and its fields, as the page's script read
// them at the analysis.
class TNuvaHtmlForm : public QObject {
  Q_OBJECT
 public:
  // From the analysis: the form's data ("h", "action", "method", "bg",
  // "color"). The fields follow with AnalyseFields.
  TNuvaHtmlForm(TPageBridge* page, int generation, const QJsonObject& form, QObject* parent = nullptr);
  // Restores the form's colours in the page and frees its fields (which
  // remove their numbering attributes).
  ~TNuvaHtmlForm() override;

  int Handle() const { return m_handle; }
  QString Action;  // the raw "action" attribute
  bool IsPost = false;
  QString SavedColor;      // the form's own background colour
  QString SavedTextColor;  // and text colour
  QString SubmitCaption;   // the value of the last submit button
  int FormNumber = 0;      // 1-based position among the document's forms
  TPerformEvent OnSubmit;
  TPerformEvent OnReset;

  bool Selected() const { return m_selected; }
  // Paints the form as the active form or as one of the others.
  void SetSelected(bool value);

  // The fields from the analysis's field list; `texts` holds the inner
  // texts of the option buttons' parents.
  void AnalyseFields(const QJsonArray& fields, const QJsonArray& texts);
  // The fields of a later reading that the form did not have yet: new
  // fields are numbered after the others, a new option button joins the
  // group of its name. The new element objects.
  QList<TNuvaHtmlElement*> AddNewFields(const QJsonArray& fields, const QJsonArray& texts);
  // The text fields the user could not see when the page held the form's
  // last submit (handles).
  QSet<int> HiddenFields;
  // The option buttons of a group after its first, by handle, with their
  // group's element object: a drop on any button of a group is a drop on
  // the group.
  const QHash<int, TNuvaHtmlElement*>& Members() const { return m_members; }
  int ElementCount() const { return static_cast<int>(m_elements.size()); }
  // 0-based; nullptr outside the range.
  TNuvaHtmlElement* Elements(int index) const;
  TNuvaHtmlElement* AddElement(int handle, TFormParamType kind, bool multiple, int maxLength,
                               const QString& defaultValue, const QString& name);
  // The first field of that kind whose name equals the name without regard
  // to case; nullptr when none.
  TNuvaHtmlElement* FindElement(TFormParamType kind, const QString& name) const;
  void ClearElements();

  // Raises OnSubmit or OnReset ("submit", "reset"); Perform starts true.
  bool Raise(const QString& kind);

 private:
  QPointer<TPageBridge> m_page;
  int m_generation = 0;
  int m_handle = 0;
  QList<TNuvaHtmlElement*> addFields(const QJsonArray& fields, const QJsonArray& texts);

  bool m_selected = false;
  QList<TNuvaHtmlElement*> m_elements;  // owned
  QSet<int> m_seen;                     // every field handle read so far, buttons of a group too
  QHash<int, TNuvaHtmlElement*> m_members;
};
