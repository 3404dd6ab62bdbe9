/*
 * Builds THtmlElementInfo snapshots from the JSON objects that the page's script reports, and
 * implements TNuvaHtmlElement, whose setters keep a C++ copy of each value and send the matching
 * write to the page. Each write is a JSON array of an operation name, the element's handle and its
 * arguments. It goes through post to the bridge, tagged with the element's generation, so writes
 * for a replaced document are dropped there. When the element is destroyed, it takes the numbering
 * attributes it set back out of the page and frees its owned entry objects.
 */
#include "HtmlElement.h"

#include <QJsonArray>

#include "PageBridge.h"
#include "TextFieldRule.h"

namespace {

// Sets present to true only when the key holds a JSON string. A missing key, null, number or
// boolean gives false and an empty text, so an attribute that is absent stays distinct from one
// that is present but empty.
QString attributeText(const QJsonObject& json, const QString& key, bool& present) {
  const QJsonValue v = json.value(key);
  present = v.isString();
  return present ? v.toString() : QString();
}

}  // namespace

bool THtmlElementInfo::IsOptionButton() const {
  return IsInput() && (Type == u"radio" || Type == u"checkbox");
}

bool THtmlElementInfo::IsTextInput() const {
  return IsInput() && IsTextFieldType(Type, HasType);
}

THtmlElementInfo THtmlElementInfo::FromJson(const QJsonObject& json, int generation) {
  THtmlElementInfo e;
  e.Generation = generation;
  // Each missing key falls back to 0, false or an empty text. The tag is upper-cased so that the
  // Is... tests can compare against upper-case names.
  e.Handle = json.value(QStringLiteral("h")).toInt();
  e.Tag = json.value(QStringLiteral("tag")).toString().toUpper();
  e.Type = attributeText(json, QStringLiteral("type"), e.HasType);
  e.Name = json.value(QStringLiteral("name")).toString();
  e.Value = json.value(QStringLiteral("value")).toString();
  e.DefaultValue = json.value(QStringLiteral("defaultValue")).toString();
  e.MaxLength = json.value(QStringLiteral("maxLength")).toInt();
  e.Cols = json.value(QStringLiteral("cols")).toInt();
  e.Rows = json.value(QStringLiteral("rows")).toInt();
  e.Multiple = json.value(QStringLiteral("multiple")).toBool();
  e.Checked = json.value(QStringLiteral("checked")).toBool();
  e.FormNumberText = attributeText(json, QStringLiteral("veltroform"), e.HasFormNumber);
  e.FieldNumberText = attributeText(json, QStringLiteral("veltroindex"), e.HasFieldNumber);
  e.UserValue = attributeText(json, QStringLiteral("veltrouser"), e.HasUserValue);
  e.FormHandle = json.value(QStringLiteral("form")).toInt();
  // Each option arrives as an array [text, value, dummy, selected], in THtmlOption's field order.
  for (const QJsonValue& v : json.value(QStringLiteral("options")).toArray()) {
    const QJsonArray o = v.toArray();
    e.Options.append({o.at(0).toString(), o.at(1).toString(), o.at(2).toBool(), o.at(3).toBool()});
  }
  e.SelectionType = json.value(QStringLiteral("selectionType")).toString();
  e.SelectionHtml = json.value(QStringLiteral("selection")).toString();
  e.SelectionText = json.value(QStringLiteral("selectionText")).toString();
  e.SelectionSource = json.value(QStringLiteral("selectionSource")).toString();
  // A frame whose address came as a non-string, such as null, is kept as an empty URL with false
  // in FrameReadable. This way both lists keep one entry per frame at the same index.
  for (const QJsonValue& v : json.value(QStringLiteral("frames")).toArray()) {
    e.FrameUrls.append(v.toString());
    e.FrameReadable.append(v.isString());
  }
  return e;
}

bool IsFormField(const THtmlElementInfo& element) {
  return element.IsTextInput() || element.IsTextArea() || element.IsOption() || element.IsSelect() ||
         element.IsOptionButton();
}

TNuvaHtmlElement::TNuvaHtmlElement(TPageBridge* page, int generation, int handle, QObject* parent)
    : QObject(parent), m_page(page), m_generation(generation), m_handle(handle) {}

TPageBridge* TNuvaHtmlElement::Page() const {
  return m_page;
}

// Only numbers that were set to a non-zero value have their attributes removed. The removals go
// through post like any other write, so they are lost when the bridge is gone or the document has
// changed.
TNuvaHtmlElement::~TNuvaHtmlElement() {
  if (m_formNumber != 0) RemoveDomAttribute(QStringLiteral("veltroform"));
  if (m_fieldNumber != 0) RemoveDomAttribute(QStringLiteral("veltroindex"));
  ClearEntries();
}

void TNuvaHtmlElement::post(const QJsonArray& op) {
  // A page that is no longer loaded takes nothing: the bridge drops
  // operations of another generation.
  if (m_page) m_page->Post(m_generation, op);
}

void TNuvaHtmlElement::AddEntry(const QString& caption, const QString& value) {
  // The entry is both a QObject child of this element and listed in m_entries. Indexes follow the
  // order of the AddEntry calls.
  m_entries.append(new TNuvaHtmlEnumeration(caption, value, this));
}

void TNuvaHtmlElement::ClearEntries() {
  // Deleting a child also detaches it from this object's children, so no entry is freed a second
  // time when the element itself goes.
  qDeleteAll(m_entries);
  m_entries.clear();
}

TNuvaHtmlEnumeration* TNuvaHtmlElement::Entries(int index) const {
  return index >= 0 && index < m_entries.size() ? m_entries.at(index) : nullptr;
}

void TNuvaHtmlElement::SetLinkedNode(TCategoryTreeNode* node) {
  m_linkedNode = node;
  // The style operation carries a background colour and null for the text colour: green while
  // linked, white once the link is removed.
  post({QStringLiteral("style"), m_handle, node ? QStringLiteral("#00ff00") : QStringLiteral("#ffffff"),
        QJsonValue::Null});
}

void TNuvaHtmlElement::SetFormNumber(int number) {
  m_formNumber = number;
  SetDomAttribute(QStringLiteral("veltroform"), QString::number(number));
}

void TNuvaHtmlElement::SetFieldNumber(int number) {
  m_fieldNumber = number;
  SetDomAttribute(QStringLiteral("veltroindex"), QString::number(number));
}

void TNuvaHtmlElement::SetValue(const QString& value) {
  m_value = value;
  post({QStringLiteral("value"), m_handle, value});
}

void TNuvaHtmlElement::SetSecretValue(const QString& value) {
  // Stored like SetValue, but sent as the "secret" operation instead of "value".
  m_value = value;
  post({QStringLiteral("secret"), m_handle, value});
}

void TNuvaHtmlElement::SetUserAttribute(const QString& value) {
  m_userAttribute = value;
  SetDomAttribute(QStringLiteral("veltrouser"), value);
}

void TNuvaHtmlElement::Mark(const QString& caption, bool linked, const QString& userValue) {
  post({QStringLiteral("mark"), m_handle, caption, linked, userValue});
}

void TNuvaHtmlElement::SetDomProperty(const QString& name, const QJsonValue& value) {
  post({QStringLiteral("prop"), m_handle, name, value});
}

void TNuvaHtmlElement::SetDomAttribute(const QString& name, const QString& value) {
  post({QStringLiteral("attr"), m_handle, name, value});
}

void TNuvaHtmlElement::RemoveDomAttribute(const QString& name) {
  post({QStringLiteral("attr"), m_handle, name, QJsonValue::Null});
}

void TNuvaHtmlElement::RemoveDummyOption() {
  post({QStringLiteral("nodummy"), m_handle});
}

void TNuvaHtmlElement::CheckOption(const QString& value) {
  post({QStringLiteral("check"), m_handle, value});
}
