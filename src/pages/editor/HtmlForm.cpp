/*
 * Models one form of the page. The constructor reads the form's handle, action, method and
 * colours, and AnalyseFields or AddNewFields turn the script's field list into TNuvaHtmlElement
 * objects that the form owns. Text inputs and text areas become text fields, while selection lists
 * and each name's option buttons become enumeration fields with entries. m_seen keeps any handle
 * from being added twice. Each element copies FormNumber when it is created, so FormNumber must be
 * set before the fields are read.
 */
#include "HtmlForm.h"

#include "MiscNuvaUtils.h"
#include "PageBridge.h"
#include "TextFieldRule.h"

namespace {

// Colours of the forms (background, text).
const QString kActiveBackground = QStringLiteral("#008000");
const QString kActiveText = QStringLiteral("#000000");
const QString kOtherBackground = QStringLiteral("#c0c0c0");
const QString kOtherText = QStringLiteral("#808080");

}  // namespace

TNuvaHtmlForm::TNuvaHtmlForm(TPageBridge* page, int generation, const QJsonObject& form, QObject* parent)
    : QObject(parent), m_page(page), m_generation(generation) {
  m_handle = form.value(QStringLiteral("h")).toInt();
  Action = form.value(QStringLiteral("action")).toString();
  // Compared after upper-casing, so "post" also counts. Any other or missing method leaves IsPost
  // false.
  IsPost = form.value(QStringLiteral("method")).toString().toUpper() == u"POST";
  SavedColor = QStringLiteral("white");
  // The default "white" is kept only when HasIE6SP1() is true. Otherwise the page's own colours
  // are saved for the destructor to restore.
  if (!HasIE6SP1()) {
    SavedColor = form.value(QStringLiteral("bg")).toString();
    SavedTextColor = form.value(QStringLiteral("color")).toString();
  }
}

TNuvaHtmlForm::~TNuvaHtmlForm() {
  // The colours are posted before the fields are freed, so the page receives this style write
  // ahead of the fields' attribute removals.
  if (!HasIE6SP1() && m_page)
    m_page->Post(m_generation, {QStringLiteral("style"), m_handle, SavedColor, SavedTextColor});
  ClearElements();
}

void TNuvaHtmlForm::SetSelected(bool value) {
  m_selected = value;
  // The selection state is stored even when nothing is painted.
  if (HasIE6SP1() || !m_page) return;
  m_page->Post(m_generation, {QStringLiteral("style"), m_handle, value ? kActiveBackground : kOtherBackground,
                              value ? kActiveText : kOtherText});
}

TNuvaHtmlElement* TNuvaHtmlForm::Elements(int index) const {
  return index >= 0 && index < m_elements.size() ? m_elements.at(index) : nullptr;
}

TNuvaHtmlElement* TNuvaHtmlForm::AddElement(int handle, TFormParamType kind, bool multiple, int maxLength,
                                            const QString& defaultValue, const QString& name) {
  auto* e = new TNuvaHtmlElement(m_page, m_generation, handle, this);
  m_elements.append(e);
  // Field numbers are 1-based positions in m_elements, so the third element added gets 3. The form
  // number is copied here, so later changes to FormNumber do not reach existing elements.
  e->SetFormNumber(FormNumber);
  e->SetFieldNumber(static_cast<int>(m_elements.size()));
  e->Kind = kind;
  e->Multiple = multiple;
  e->MaxLength = maxLength;
  e->DefaultValue = defaultValue;
  e->Name = name;
  return e;
}

TNuvaHtmlElement* TNuvaHtmlForm::FindElement(TFormParamType kind, const QString& name) const {
  for (TNuvaHtmlElement* e : m_elements)
    if (e->Kind == kind && e->Name.compare(name, Qt::CaseInsensitive) == 0) return e;
  return nullptr;
}

void TNuvaHtmlForm::ClearElements() {
  m_members.clear();
  // m_elements is already empty while the old elements are deleted, so it never lists an element
  // that is being destroyed.
  const QList<TNuvaHtmlElement*> old = std::exchange(m_elements, {});
  qDeleteAll(old);
}

void TNuvaHtmlForm::AnalyseFields(const QJsonArray& fields, const QJsonArray& texts) {
  ClearElements();
  // A full analysis forgets every handle it has seen, so all fields are read again. AddNewFields
  // keeps m_seen and adds only unseen handles.
  m_seen.clear();
  addFields(fields, texts);
}

QList<TNuvaHtmlElement*> TNuvaHtmlForm::AddNewFields(const QJsonArray& fields, const QJsonArray& texts) {
  return addFields(fields, texts);
}

QList<TNuvaHtmlElement*> TNuvaHtmlForm::addFields(const QJsonArray& fields, const QJsonArray& texts) {
  const qsizetype before = m_elements.size();
  for (const QJsonValue& v : fields) {
    const QJsonObject f = v.toObject();
    const int handle = f.value(QStringLiteral("h")).toInt();
    // A handle is marked as seen even when its field is then skipped, as with hidden inputs, so a
    // later reading does not look at it again.
    if (m_seen.contains(handle)) continue;
    m_seen.insert(handle);
    const QString tag = f.value(QStringLiteral("tag")).toString().toUpper();
    const QString name = f.value(QStringLiteral("name")).toString();
    const QString value = f.value(QStringLiteral("value")).toString();
    if (tag == u"INPUT") {
      const QJsonValue typeValue = f.value(QStringLiteral("type"));
      const bool hasType = typeValue.isString();
      const QString type = typeValue.toString();
      if (hasType && type == u"hidden") continue;
      if (IsTextFieldType(type, hasType)) {
        TNuvaHtmlElement* e = AddElement(handle, TFormParamType::fptText, false,
                                         f.value(QStringLiteral("maxLength")).toInt(), value, name);
        e->Tag = tag;
        e->Type = type;
      } else if (type == u"radio" || type == u"checkbox") {
        // An option button joins the first enumeration field of its name, compared without regard
        // to case. The first button of a name creates the group and gives it its handle; later
        // buttons are recorded in m_members.
        TNuvaHtmlElement* group = FindElement(TFormParamType::fptEnum, name);
        if (!group) {
          group = AddElement(handle, TFormParamType::fptEnum, false, 0, value, name);
          group->Tag = tag;
          group->Type = type;
        } else {
          m_members.insert(handle, group);
        }
        // A missing "pt" gives -1 and no parent text. Example: value " yes " with parent text
        // "Agree" gives the caption "yes(Agree)" and the value "yes".
        const int textIndex = f.value(QStringLiteral("pt")).toInt(-1);
        const QString parentText = textIndex >= 0 ? texts.at(textIndex).toString().trimmed() : QString();
        const QString trimmedValue = value.trimmed();
        group->AddEntry(parentText.isEmpty() ? trimmedValue : trimmedValue + u'(' + parentText + u')',
                        trimmedValue);
      } else if (type == u"submit") {
        // Each submit button overwrites the caption, so the last one read wins.
        SubmitCaption = value;
      }
    } else if (tag == u"TEXTAREA") {
      // A text area's maximum length holds for the fill as an input's does.
      TNuvaHtmlElement* e = AddElement(handle, TFormParamType::fptText, false,
                                       f.value(QStringLiteral("maxLength")).toInt(), value, name);
      e->Tag = tag;
    } else if (tag == u"SELECT") {
      TNuvaHtmlElement* e =
          AddElement(handle, TFormParamType::fptEnum, f.value(QStringLiteral("multiple")).toBool(),
                     f.value(QStringLiteral("size")).toInt(), value, name);
      e->Tag = tag;
      for (const QJsonValue& o : f.value(QStringLiteral("options")).toArray()) {
        const QJsonArray option = o.toArray();
        const QString text = option.at(0).toString();
        const QString optionValue = option.at(1).toString();
        // An option without text is shown by its value in brackets, so value "7" gives "(7)".
        e->AddEntry(text.isEmpty() ? u'(' + optionValue + u')' : text, optionValue);
      }
    }
  }
  // Returns only the elements created by this call. A button that joins an existing group adds an
  // entry but no new element.
  return m_elements.mid(before);
}

bool TNuvaHtmlForm::Raise(const QString& kind) {
  // Any kind other than "submit" or "reset", or an event without a handler, leaves perform true.
  bool perform = true;
  if (kind == u"submit") {
    if (OnSubmit) OnSubmit(this, perform);
  } else if (kind == u"reset") {
    if (OnReset) OnReset(this, perform);
  }
  return perform;
}
