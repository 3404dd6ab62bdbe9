#pragma once

// HtmlElement: the editor's view of single elements of the web page in its
// browser: a snapshot of what the page's script reports about an element, and
// the model of one form field that project data can be linked to.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "CategoryTree.h"
#include "NuvaTypes.h"

class TCategoryTreeNode;
class TPageBridge;

// One option of a selection list as the page shows it.
struct THtmlOption {
  QString Text;
  QString Value;
  bool Dummy = false;  // the link mark's own option
  bool Selected = false;
};

// What the page's script reported about one element of the page (under a
// point of the view, or by its handle). A snapshot: it does not follow later
// changes of the page.
struct THtmlElementInfo {
  int Generation = 0;  // the document it belongs to
  int Handle = 0;      // the element in the script's registry; 0 for none
  QString Tag;         // upper-case: "INPUT", "TEXTAREA", "SELECT", "OPTION" ...
  QString Type;        // the "type" attribute, lower-cased
  bool HasType = false;
  QString Name;
  QString Value;         // the current value
  QString DefaultValue;  // the value the page came with
  int MaxLength = 0;     // 0 when the field sets none
  int Cols = 0;
  int Rows = 0;
  bool Multiple = false;
  bool Checked = false;
  // The attributes the form model and the link tab write ("veltroform",
  // "veltroindex", "veltrouser"); a page can write them too, so they only
  // cross-check the handle.
  bool HasFormNumber = false;
  bool HasFieldNumber = false;
  bool HasUserValue = false;
  QString FormNumberText;
  QString FieldNumberText;
  QString UserValue;
  int FormHandle = 0;  // the form the element belongs to; 0 for none
  QList<THtmlOption> Options;
  // With the context of a point only: the selection and the frames.
  QString SelectionType;  // "Range" when text is selected
  QString SelectionHtml;
  QString SelectionText;  // the selection's text as the page shows it
  // The selection's text as the page writes it (no style's upper case),
  // blanks and line breaks as one blank.
  QString SelectionSource;
  QStringList FrameUrls;      // one per frame of the document ...
  QList<bool> FrameReadable;  // ... false where its address could not be read

  bool IsNull() const { return Tag.isEmpty(); }
  bool IsInput() const { return Tag == u"INPUT"; }
  bool IsTextArea() const { return Tag == u"TEXTAREA"; }
  bool IsSelect() const { return Tag == u"SELECT"; }
  bool IsOption() const { return Tag == u"OPTION"; }
  // A radio button or a check box.
  bool IsOptionButton() const;
  // An INPUT that takes text (by the program's one rule for text fields).
  bool IsTextInput() const;

  static THtmlElementInfo FromJson(const QJsonObject& json, int generation);
};

// A text input, a text area, an option of a list, a selection list or an
// option button: the elements project values can be dropped on.
bool IsFormField(const THtmlElementInfo& element);

// One entry of a selection list or option-button group.
class TNuvaHtmlEnumeration : public QObject {
  Q_OBJECT
 public:
  TNuvaHtmlEnumeration(const QString& caption, const QString& value, QObject* parent = nullptr)
      : QObject(parent), Caption(caption), Value(value) {}
  QString Caption;  // shown to the user
  QString Value;    // what the page submits for it
};

// One field of a form of the page: a text field, or a selection list or
// option-button group with its entries. Its DOM element is known by its
// handle; every write goes to the page through the bridge, in order.
class TNuvaHtmlElement : public QObject {
  Q_OBJECT
 public:
  TNuvaHtmlElement(TPageBridge* page, int generation, int handle, QObject* parent = nullptr);
  // Removes the numbering attributes from the page (nothing happens when the
  // page is gone).
  ~TNuvaHtmlElement() override;

  // The DOM element (for an option-button group: its first button).
  int Handle() const { return m_handle; }
  int Generation() const { return m_generation; }
  TPageBridge* Page() const;

  QString Tag;   // "INPUT", "TEXTAREA", "SELECT"
  QString Type;  // an INPUT's "type" attribute, lower-cased
  TFormParamType Kind = TFormParamType::fptText;
  QString Name;
  QString DefaultValue;
  int MaxLength = 0;  // a text input's maximum length, a list's visible size, else 0
  bool Multiple = false;

  void AddEntry(const QString& caption, const QString& value);
  void ClearEntries();
  int EntryCount() const { return static_cast<int>(m_entries.size()); }
  // 0-based; nullptr outside the range.
  TNuvaHtmlEnumeration* Entries(int index) const;

  bool IsLinked() const { return m_linkedNode != nullptr; }
  TCategoryTreeNode* LinkedNode() const { return m_linkedNode; }
  // Stores the node and paints the field green (linked) or white.
  void SetLinkedNode(TCategoryTreeNode* node);

  int FormNumber() const { return m_formNumber; }
  int FieldNumber() const { return m_fieldNumber; }
  // Store the number and write it into "veltroform" / "veltroindex".
  void SetFormNumber(int number);
  void SetFieldNumber(int number);

  // The last value written by the form filling; writing sets the field's
  // current value in the page.
  const QString& Value() const { return m_value; }
  void SetValue(const QString& value);
  // Like SetValue for a secret of the project (an engine's user name or
  // password): the page takes it only while the field is visible to the
  // user, never into a hidden or invisible field.
  void SetSecretValue(const QString& value);

  // "veltrouser": the user value or option-button value of a link.
  const QString& UserAttribute() const { return m_userAttribute; }
  void SetUserAttribute(const QString& value);

  // The link mark: colour, caption in a text field (read-only while
  // linked), the caption as a marked option of a list (the list disabled
  // while linked); an option button is only coloured.
  void Mark(const QString& caption, bool linked, const QString& userValue);
  // Plain writes for the form filling.
  void SetDomProperty(const QString& name, const QJsonValue& value);
  void SetDomAttribute(const QString& name, const QString& value);
  void RemoveDomAttribute(const QString& name);
  // Takes the link mark's own option out of a selection list.
  void RemoveDummyOption();
  // Option buttons: ticks the buttons of the field's name whose value is
  // the one given (chooses the radio button of that value); check boxes of
  // another value are cleared.
  void CheckOption(const QString& value);

  bool IsOptionButton() const { return Tag == u"INPUT" && (Type == u"radio" || Type == u"checkbox"); }

 private:
  void post(const QJsonArray& op);

  QPointer<TPageBridge> m_page;
  int m_generation = 0;
  int m_handle = 0;
  QList<TNuvaHtmlEnumeration*> m_entries;  // owned
  QPointer<TCategoryTreeNode> m_linkedNode;
  int m_formNumber = 0;
  int m_fieldNumber = 0;
  QString m_value;
  QString m_userAttribute;
};
