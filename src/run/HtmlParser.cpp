#include "HtmlParser.h"

#include <cstring>

#include "AsciiFold.h"
#include "DialogService.h"
#include "FieldLinkSource.h"
#include "FieldSpec.h"
#include "HttpCli.h"
#include "NuvaConst.h"
#include "PageEncoding.h"
#include "UrlEncode.h"

namespace {

// Trims characters up to the blank at both ends.
QString trimmed(QStringView s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && s[b].unicode() <= u' ') ++b;
  while (e > b && s[e - 1].unicode() <= u' ') --e;
  return s.sliced(b, e - b).toString();
}

bool isSpaceChar(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// White space runs as one blank, none at the ends: an option's text as a
// browser takes it for the option's value.
QString collapsed(QStringView s) {
  QString out;
  out.reserve(s.size());
  bool gap = false;
  for (QChar c : s) {
    if (isSpaceChar(c)) {
      gap = !out.isEmpty();
      continue;
    }
    if (gap) out += u' ';
    gap = false;
    out += c;
  }
  return out;
}

// Whether a raw tag ("<option value=x selected>") holds the attribute,
// with or without a value; letter case A to Z ignored.
bool rawTagHas(QStringView block, QStringView attribute) {
  const qsizetype n = block.size();
  qsizetype i = 0;
  if (i < n && block[i] == u'<') ++i;
  while (i < n && isSpaceChar(block[i])) ++i;
  while (i < n && !isSpaceChar(block[i]) && block[i] != u'>' && block[i] != u'/') ++i;
  while (i < n) {
    while (i < n && (isSpaceChar(block[i]) || block[i] == u'/')) ++i;
    if (i >= n || block[i] == u'>') break;
    const qsizetype start = i;
    while (i < n && !isSpaceChar(block[i]) && block[i] != u'=' && block[i] != u'>' && block[i] != u'/') ++i;
    if (AsciiFold::equal(block.sliced(start, i - start), attribute)) return true;
    while (i < n && isSpaceChar(block[i])) ++i;
    if (i < n && block[i] == u'=') {
      ++i;
      while (i < n && isSpaceChar(block[i])) ++i;
      if (i < n && (block[i] == u'"' || block[i] == u'\'')) {
        const QChar quote = block[i++];
        while (i < n && block[i] != quote) ++i;
        if (i < n) ++i;
      } else {
        while (i < n && !isSpaceChar(block[i]) && block[i] != u'>') ++i;
      }
    }
  }
  return false;
}

bool isBlank(QStringView s) {
  for (QChar c : s)
    if (c.unicode() > u' ') return false;
  return true;
}

// The last path segment of a text: empty for an empty text, else the text
// with one trailing "/" dropped and everything up to its last "/" removed.
QString lastSegment(QString text) {
  if (text.isEmpty()) return text;
  if (text.endsWith(u'/')) text.chop(1);
  const qsizetype slash = text.lastIndexOf(u'/');
  return slash < 0 ? text : text.mid(slash + 1);
}

template <size_t N>
int hits(const QString& text, const std::array<QString, N>& words) {
  int count = 0;
  for (const QString& w : words)
    if (text.contains(w)) ++count;
  return count;
}

// Pieces of an address after RFC 3986.
struct UrlParts {
  QString scheme;
  bool hasAuthority = false;
  QString authority;
  QString path;
  bool hasQuery = false;
  QString query;
  bool hasFragment = false;
  QString fragment;
};

UrlParts splitUrl(QString s) {
  UrlParts u;
  qsizetype i = 0;
  if (!s.isEmpty() && s[0].isLetter() && s[0].unicode() < 128) {
    i = 1;
    while (i < s.size() && s[i].unicode() < 128 &&
           (s[i].isLetterOrNumber() || s[i] == u'+' || s[i] == u'-' || s[i] == u'.'))
      ++i;
    if (i < s.size() && s[i] == u':') {
      u.scheme = s.left(i);
      s = s.mid(i + 1);
    }
  }
  const qsizetype hash = s.indexOf(u'#');
  if (hash >= 0) {
    u.hasFragment = true;
    u.fragment = s.mid(hash + 1);
    s.truncate(hash);
  }
  const qsizetype q = s.indexOf(u'?');
  if (q >= 0) {
    u.hasQuery = true;
    u.query = s.mid(q + 1);
    s.truncate(q);
  }
  if (s.startsWith(QStringLiteral("//"))) {
    u.hasAuthority = true;
    const qsizetype slash = s.indexOf(u'/', 2);
    u.authority = slash < 0 ? s.mid(2) : s.mid(2, slash - 2);
    s = slash < 0 ? QString() : s.mid(slash);
  }
  u.path = s;
  return u;
}

QString removeDotSegments(const QString& path) {
  QStringList out;
  const QStringList parts = path.split(u'/');
  const bool absolute = path.startsWith(u'/');
  for (qsizetype i = absolute ? 1 : 0; i < parts.size(); ++i) {
    const QString& seg = parts[i];
    const bool last = i == parts.size() - 1;
    if (seg == u".") {
      if (last) out << QString();
    } else if (seg == u"..") {
      if (!out.isEmpty()) out.removeLast();
      if (last) out << QString();
    } else {
      out << seg;
    }
  }
  return (absolute ? QStringLiteral("/") : QString()) + out.join(u'/');
}

QString joinUrl(const UrlParts& u) {
  QString s;
  if (!u.scheme.isEmpty()) s += u.scheme + u':';
  if (u.hasAuthority) s += QStringLiteral("//") + u.authority;
  s += u.path;
  if (u.hasQuery) s += u'?' + u.query;
  if (u.hasFragment) s += u'#' + u.fragment;
  return s;
}

}  // namespace

bool IsTextInputType(const QString& type) {
  static const char16_t* const kOwnBehaviour[] = {u"hidden", u"password", u"checkbox", u"radio", u"submit",
                                                  u"image",  u"reset",    u"button",   u"file"};
  for (const char16_t* t : kOwnBehaviour)
    if (AsciiFold::equal(type, QStringView(t))) return false;
  return true;
}

// A field as the page holds it, before its form is known: a field may name
// a form further down by its "form" attribute.
struct THtmlParser::PendingField {
  std::unique_ptr<TFormParams> field;
  int owner = -1;            // the form it stands in (its index), -1 none
  bool byReference = false;  // it names its form by "form" instead
  QString formId;
  bool submitter = false;    // a submit button (its target goes with the form)
  bool submitInput = false;  // an input of type "submit" (its value is a caption)
  QString caption;
  TFormSubmitter target;
  bool recheck = false;  // the radio rules by the text before the button
  bool finalSubmit = false;
};

THtmlParser::THtmlParser(TFieldLinkSource* fieldLinks)
    : m_links(fieldLinks), m_random(QRandomGenerator::global()->generate()) {
  m_tokenizer.SetTranslate(true);
  m_tokenizer.SetNormalize(true);
  m_tokenizer.OnBlock = [this](TTokHtmlParser&, QStringView block) { m_lastBlock = block; };
  m_tokenizer.OnText = [this](TTokHtmlParser&, QStringView text) { onText(text); };
  m_tokenizer.OnTag = [this](TTokHtmlParser&, QStringView name, const QStringList& attributes) {
    onTag(name, attributes);
  };
  // Syntax errors never stop the analysis.
  m_tokenizer.OnError = [](TTokHtmlParser&, int, int, bool& abort) { abort = false; };
}

THtmlParser::~THtmlParser() = default;

int THtmlParser::ParseForms(const QByteArray& stream, const QByteArray& encoding) {
  m_forms.clear();
  m_pending.clear();
  m_firstIds.clear();
  m_fieldSets.clear();
  m_formCount = 0;
  m_inForm = m_inSelect = m_inOption = m_inTextArea = m_afterRadio = false;
  m_optionText = m_groupDisabled = false;
  m_select = m_textArea = m_choice = nullptr;
  m_baseHref.clear();
  m_baseSeen = false;
  m_frames.clear();
  m_lastText.clear();
  m_lastBlock = {};
  m_tokenizer.ClearContent();
  m_pageCharset = encoding.isEmpty() ? PageEncoding::Detect(stream) : encoding;
  int result = 0;
  try {
    if (m_pageCharset == PageEncoding::Cp1252Name) {
      // Every byte is one character: read straight from the bytes.
      const qsizetype zero = stream.indexOf('\0');
      m_tokenizer.SetContentBytes(zero < 0 ? QByteArrayView(stream) : QByteArrayView(stream).first(zero));
    } else {
      // A page in UTF-16 holds zero bytes in every ASCII character: it is
      // decoded first and read up to a first zero character.
      QString text = PageEncoding::Decode(stream, m_pageCharset);
      const qsizetype zero = text.indexOf(QChar(0));
      if (zero >= 0) text.truncate(zero);
      m_tokenizer.SetContentText(text);
    }
    m_tokenizer.Execute();
  } catch (...) {
    m_tokenizer.ClearContent();
    result = 2;
  }
  m_lastBlock = {};
  m_select = m_textArea = m_choice = nullptr;
  // The fields found so far go to their forms.
  finishForms();
  return result;
}

void THtmlParser::onText(QStringView text) {
  // Kept in the same buffer from run to run.
  m_lastText.resize(text.size());
  std::memcpy(static_cast<void*>(m_lastText.data()), text.utf16(), text.size() * sizeof(QChar));
  if (m_afterRadio && m_choice) {
    TFormParams* f = m_choice->field.get();
    if (f->Kind == fpkRadio && !f->Options.isEmpty()) f->Options.last() += u'=' + m_lastText;
    if (!f->Choices.isEmpty() && f->Choices.last().Label.isEmpty())
      f->Choices.last().Label = collapsed(m_lastText);
  }
  if (m_inOption && m_select) {
    TFormParams* list = m_select->field.get();
    if (!list->Options.isEmpty()) {
      const QString value = trimmed(list->Options.last());
      list->Options.last() = (value.isEmpty() ? m_lastText : value) + u'=' + m_lastText;
    }
    if (!list->Choices.isEmpty()) {
      TFormChoice& c = list->Choices.last();
      if (m_optionText) c.Value = collapsed(m_lastText);
      if (c.Label.isEmpty()) c.Label = collapsed(m_lastText);
    }
  }
  if (m_inTextArea && m_textArea && m_textArea->field->Value.isEmpty()) m_textArea->field->Value = m_lastText;
  m_afterRadio = m_inOption = m_inTextArea = m_optionText = false;
  m_choice = nullptr;
}

bool THtmlParser::tagHas(QStringView attribute) const {
  return rawTagHas(m_lastBlock, attribute);
}

QByteArray THtmlParser::FormCharset(int index) const {
  const QByteArray page = m_pageCharset.isEmpty() ? PageEncoding::Cp1252Name : m_pageCharset;
  if (index < 0 || index >= static_cast<int>(m_forms.size())) return PageEncoding::ForForm(QString(), page);
  return PageEncoding::ForForm(m_forms[index]->AcceptCharset, page);
}

bool THtmlParser::inDisabledFieldSet() const {
  // A disabled field set disables everything in it but its first legend.
  for (const FieldSet& s : m_fieldSets)
    if (s.disabled && !s.inFirstLegend) return true;
  return false;
}

THtmlParser::PendingField* THtmlParser::addField(quint8 kind, const QStringList& attributes, bool withValue,
                                                 bool withMaxLength) {
  auto pending = std::make_unique<PendingField>();
  if (HtmlHasAttribute(attributes, u"form")) {
    pending->byReference = true;
    pending->formId = HtmlAttributeValue(attributes, u"form");
  } else if (m_inForm && !m_forms.empty()) {
    pending->owner = static_cast<int>(m_forms.size()) - 1;
  } else {
    return nullptr;  // a field outside any form belongs to none
  }
  auto field = std::make_unique<TFormParams>();
  field->Kind = kind;
  field->ClickX = 2 + static_cast<int>(m_random.bounded(5));
  field->ClickY = 2 + static_cast<int>(m_random.bounded(5));
  field->Name = HtmlAttributeValue(attributes, u"name");
  if (withValue) field->Value = HtmlAttributeValue(attributes, u"value");
  if (withMaxLength) {
    bool ok = false;
    const int n = HtmlAttributeValue(attributes, u"maxlength").trimmed().toInt(&ok);
    field->MaxLength = ok && n > 0 ? n : 0;
  }
  field->Disabled = tagHas(u"disabled") || inDisabledFieldSet();
  pending->field = std::move(field);
  m_pending.push_back(std::move(pending));
  return m_pending.back().get();
}

void THtmlParser::onTag(QStringView name, const QStringList& attributes) {
  using AsciiFold::equal;
  if (name.isEmpty()) return;
  const bool closing = name[0] == u'/';
  const QStringView tag = closing ? name.sliced(1) : name;

  if (!closing && HtmlHasAttribute(attributes, u"id")) {
    // The first element of an id is the one a "form" attribute names.
    const QString id = HtmlAttributeValue(attributes, u"id");
    if (!m_firstIds.contains(id))
      m_firstIds.insert(id, equal(tag, u"form") ? static_cast<int>(m_forms.size()) : -1);
  }

  if (equal(tag, u"input")) {
    if (!closing) onInput(attributes);
  } else if (equal(tag, u"option")) {
    if (closing) {
      m_inOption = false;
    } else if (m_inSelect && m_select) {
      m_inOption = true;
      TFormParams* list = m_select->field.get();
      list->Options.append(trimmed(HtmlAttributeValue(attributes, u"value")));
      // Without a value attribute the option's text is its value.
      TFormChoice choice;
      m_optionText = !HtmlHasAttribute(attributes, u"value");
      choice.Value = HtmlAttributeValue(attributes, u"value");
      if (HtmlHasAttribute(attributes, u"label"))
        choice.Label = collapsed(HtmlAttributeValue(attributes, u"label"));
      choice.Selected = tagHas(u"selected");
      choice.Disabled = m_groupDisabled || tagHas(u"disabled");
      list->Choices.append(choice);
    }
  } else if (equal(tag, u"optgroup")) {
    m_groupDisabled = !closing && m_inSelect && tagHas(u"disabled");
  } else if (equal(tag, u"iframe") || equal(tag, u"frame")) {
    const QString src = HtmlAttributeValue(attributes, u"src").trimmed();
    if (!closing && !src.isEmpty()) m_frames << src;
  } else if (equal(tag, u"base")) {
    // Only the first base with an address counts.
    if (!closing && !m_baseSeen && HtmlHasAttribute(attributes, u"href")) {
      m_baseSeen = true;
      m_baseHref = HtmlAttributeValue(attributes, u"href");
    }
  } else if (equal(tag, u"fieldset")) {
    if (closing) {
      if (!m_fieldSets.empty()) m_fieldSets.pop_back();
    } else {
      m_fieldSets.push_back({tagHas(u"disabled"), 0, false});
    }
  } else if (equal(tag, u"legend")) {
    if (!m_fieldSets.empty()) {
      FieldSet& s = m_fieldSets.back();
      if (closing) {
        s.inFirstLegend = false;
      } else {
        s.inFirstLegend = ++s.legends == 1;
      }
    }
  } else if (equal(tag, u"form")) {
    if (closing) {
      m_inForm = false;
    } else {
      ++m_formCount;
      auto f = std::make_unique<TFormAttributes>();
      f->Action = HtmlAttributeValue(attributes, u"action");
      f->Method = equal(HtmlAttributeValue(attributes, u"method"), u"post") ? 1 : 0;
      f->AcceptCharset = HtmlAttributeValue(attributes, u"accept-charset");
      f->Id = HtmlAttributeValue(attributes, u"id");
      const QString enctype = HtmlAttributeValue(attributes, u"enctype").trimmed();
      if (equal(enctype, u"multipart/form-data"))
        f->Enctype = fetMultipart;
      else if (equal(enctype, u"text/plain"))
        f->Enctype = fetTextPlain;
      m_forms.push_back(std::move(f));
      m_inForm = true;
      m_inSelect = m_inOption = m_inTextArea = m_afterRadio = false;
    }
  } else if (equal(tag, u"select")) {
    if (closing) {
      m_inSelect = m_groupDisabled = m_optionText = false;
      m_select = nullptr;
    } else if (!isBlank(HtmlAttributeValue(attributes, u"name"))) {
      m_inOption = m_groupDisabled = false;
      m_select = addField(fpkEnum, attributes, false, false);
      m_inSelect = m_select != nullptr;
      if (m_select) {
        TFormParams* f = m_select->field.get();
        f->Multiple = tagHas(u"multiple");
        bool ok = false;
        const int size = HtmlAttributeValue(attributes, u"size").trimmed().toInt(&ok);
        f->Size = ok && size > 0 ? size : 0;
      }
    }
  } else if (equal(tag, u"button")) {
    // A button of no type, of type "submit" or of a type no browser knows
    // submits; "button" and "reset" do not.
    const QString type = AsciiFold::lowered(HtmlAttributeValue(attributes, u"type").trimmed());
    if (!closing && type != u"button" && type != u"reset" && type != u"menu") {
      PendingField* b = addField(fpkButton, attributes, true, false);
      if (b) {
        b->submitter = true;
        b->target = {};
        if (HtmlHasAttribute(attributes, u"formaction")) {
          b->target.HasAction = true;
          b->target.Action = HtmlAttributeValue(attributes, u"formaction");
        }
        if (HtmlHasAttribute(attributes, u"formmethod"))
          b->target.Method = equal(HtmlAttributeValue(attributes, u"formmethod").trimmed(), u"post") ? 1 : 0;
        if (HtmlHasAttribute(attributes, u"formenctype")) {
          const QString enctype = HtmlAttributeValue(attributes, u"formenctype").trimmed();
          b->target.Enctype = equal(enctype, u"multipart/form-data") ? fetMultipart
                              : equal(enctype, u"text/plain")        ? fetTextPlain
                                                                     : fetUrlEncoded;
        }
      }
    }
  } else if (equal(tag, u"textarea")) {
    if (closing) {
      m_inTextArea = false;
      m_textArea = nullptr;
    } else if (!isBlank(HtmlAttributeValue(attributes, u"name"))) {
      m_textArea = addField(fpkText, attributes, true, true);
      m_inTextArea = m_textArea != nullptr;
    }
  }
}

void THtmlParser::onInput(const QStringList& attributes) {
  m_afterRadio = false;
  m_choice = nullptr;
  const QString type = AsciiFold::lowered(HtmlAttributeValue(attributes, u"type").trimmed());
  // A plain button and a reset button send nothing.
  if (type == u"button" || type == u"reset") return;
  const auto target = [&](PendingField* b) {
    b->submitter = true;
    if (HtmlHasAttribute(attributes, u"formaction")) {
      b->target.HasAction = true;
      b->target.Action = HtmlAttributeValue(attributes, u"formaction");
    }
    if (HtmlHasAttribute(attributes, u"formmethod"))
      b->target.Method =
          AsciiFold::equal(HtmlAttributeValue(attributes, u"formmethod").trimmed(), u"post") ? 1 : 0;
    if (HtmlHasAttribute(attributes, u"formenctype")) {
      const QString enctype = HtmlAttributeValue(attributes, u"formenctype").trimmed();
      b->target.Enctype = AsciiFold::equal(enctype, u"multipart/form-data") ? fetMultipart
                          : AsciiFold::equal(enctype, u"text/plain")        ? fetTextPlain
                                                                            : fetUrlEncoded;
    }
  };
  if (IsTextInputType(type)) {
    PendingField* p = addField(fpkText, attributes, true, true);
    if (!p) return;
    p->field->SingleLine = true;
    p->field->TrimValue = type == u"email" || type == u"url";
  } else if (type == u"hidden") {
    addField(fpkHidden, attributes, true, false);
  } else if (type == u"password") {
    PendingField* p = addField(fpkPassword, attributes, true, true);
    if (p) p->field->SingleLine = true;
  } else if (type == u"image") {
    PendingField* p = addField(fpkImage, attributes, true, false);
    if (!p) return;
    target(p);
    p->field->ClickX = static_cast<int>(m_random.bounded(20));
    p->field->ClickY = static_cast<int>(m_random.bounded(15));
  } else if (type == u"checkbox") {
    PendingField* p = addField(fpkCheckBox, attributes, true, false);
    if (!p) return;
    TFormParams* f = p->field.get();
    // A browser sends "on" for a check box without a value, and sends a
    // check box only when it is checked.
    if (!HtmlHasAttribute(attributes, u"value")) f->Value = QStringLiteral("on");
    f->Checked = tagHas(u"checked");
    TFormChoice box;
    box.Value = f->Value;
    box.Selected = f->Checked;
    f->Choices.append(box);
    m_afterRadio = true;
    m_choice = p;
  } else if (type == u"submit") {
    PendingField* p = addField(fpkButton, attributes, true, false);
    if (!p) return;
    target(p);
    p->submitInput = true;
    p->caption = p->field->Value;
    if (!HtmlHasAttribute(attributes, u"value")) p->field->Value = QStringLiteral("Submit");
  } else if (type == u"radio") {
    PendingField* p = addField(fpkRadio, attributes, false, false);
    if (!p) return;
    m_afterRadio = true;
    m_choice = p;
    // A browser sends "on" for an option button without a value.
    const QString value = HtmlHasAttribute(attributes, u"value") ? HtmlAttributeValue(attributes, u"value")
                                                                 : QStringLiteral("on");
    const QString lastText = AsciiFold::lowered(m_lastText);
    p->recheck = lastText.contains(u"recheck da");
    p->finalSubmit = lastText.contains(u"final subm");
    TFormParams* f = p->field.get();
    TFormChoice button;
    button.Value = value;
    button.Selected = tagHas(u"checked");
    // A disabled button is never sent; its group's other buttons are.
    button.Disabled = f->Disabled;
    f->Disabled = false;
    f->Options.append(value);
    f->Choices.append(button);
  } else if (type == u"file") {
    addField(fpkFile, attributes, false, false);
  }
}

int THtmlParser::formById(const QString& id) const {
  return m_firstIds.value(id, -1);
}

void THtmlParser::finishForms() {
  for (auto& pp : m_pending) {
    PendingField& p = *pp;
    const int owner = p.byReference ? formById(p.formId) : p.owner;
    if (owner < 0 || owner >= static_cast<int>(m_forms.size())) continue;
    TFormAttributes& form = *m_forms[owner];
    std::unique_ptr<TFormParams>& f = p.field;
    if (p.submitter) {
      if (p.submitInput && form.SubmitCaption.isEmpty()) form.SubmitCaption = p.caption;
      // Enter presses the form's first submit button; a browser sends its
      // name=value pair with the form's data, in the button's place, and
      // goes where the button says.
      if (form.SubmitSeen) continue;
      form.SubmitSeen = true;
      form.Submitter = p.target;
      if (f->Disabled) continue;
      if (f->Kind == fpkImage || !isBlank(f->Name)) form.Params.push_back(std::move(f));
      continue;
    }
    if (f->Kind == fpkRadio) {
      // The buttons of one name are one group.
      TFormParams* group = nullptr;
      for (const auto& q : form.Params)
        if (q->Kind == fpkRadio && AsciiFold::equal(q->Name, f->Name)) group = q.get();
      if (group) {
        if (!p.recheck) group->Options += f->Options;
        for (const TFormChoice& button : f->Choices) {
          // Checking a button unchecks the others of its group: the last
          // checked wins.
          if (button.Selected)
            for (TFormChoice& c : group->Choices) c.Selected = false;
          group->Choices.append(button);
        }
        continue;
      }
      if (p.finalSubmit && !f->Choices.isEmpty()) f->Value = f->Choices.first().Value;
    }
    form.Params.push_back(std::move(f));
  }
  m_pending.clear();
}

int THtmlParser::FormScore(const QString& action, const QString& caption, bool trim) {
  QString word = lastSegment(AsciiFold::lowered(trim ? trimmed(action) : action));
  if (trim) word = trimmed(word);
  const QString cap = AsciiFold::lowered(trim ? trimmed(caption) : caption);
  return hits(word, NuvaConst::PositiveFormWords) + hits(cap, NuvaConst::PositiveFormWords) -
         hits(word, NuvaConst::NegativeFormWords) - hits(cap, NuvaConst::NegativeFormWords);
}

int THtmlParser::BestForm(const QList<int>& scores) {
  if (scores.isEmpty()) return -1;
  int best = 0;
  for (int i = 0; i < scores.size(); ++i)
    if (scores[i] > 0) best = i;
  return best;
}

int THtmlParser::ChooseForm() const {
  QList<int> scores;
  scores.reserve(static_cast<qsizetype>(m_forms.size()));
  for (const auto& f : m_forms) scores << (m_forms.size() == 1 ? 0 : FormScore(f->Action, f->SubmitCaption));
  return BestForm(scores);
}

QString THtmlParser::fieldPlaceholder(const QString& name) const {
  return m_links ? m_links->FieldPlaceholder(EngineName, name) : QString();
}

namespace {

// A value as a field of one line holds it: without line breaks (an e-mail
// or web address also without white space around it).
QString sanitized(const TFormParams& p) {
  if (!p.SingleLine) return p.Value;
  QString v = p.Value;
  v.remove(u'\r');
  v.remove(u'\n');
  if (p.TrimValue) {
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isSpaceChar(v[b])) ++b;
    while (e > b && isSpaceChar(v[e - 1])) --e;
    v = v.mid(b, e - b);
  }
  return v;
}

// The choices a browser sends for a list or a radio group the user leaves as
// it is: the checked button, the selected options (for a list of one line
// without a selected option its first one that can be chosen).
QList<int> defaultChoices(const TFormParams& p) {
  QList<int> chosen;
  for (int k = 0; k < p.Choices.size(); ++k)
    if (p.Choices[k].Selected) chosen << k;
  if (p.Kind != fpkEnum || !p.Multiple) {
    // One choice at most: the last one selected.
    if (chosen.size() > 1) chosen = {chosen.last()};
    if (p.Kind == fpkEnum && chosen.isEmpty() && p.Size <= 1) {
      for (int k = 0; k < p.Choices.size() && chosen.isEmpty(); ++k)
        if (!p.Choices[k].Disabled) chosen << k;
    }
  }
  QList<int> sent;
  for (int k : chosen)
    if (!p.Choices[k].Disabled) sent << k;
  return sent;
}

}  // namespace

QString THtmlParser::BuildSubmitString(int index) {
  if (index < 0 || index >= static_cast<int>(m_forms.size())) return {};
  const TFormAttributes& form = *m_forms[index];
  const TFormSubmitter& button = form.Submitter;
  const QString action = button.HasAction ? button.Action : form.Action;
  const int method = button.Method >= 0 ? button.Method : form.Method;
  const int enctype = button.Enctype >= 0 ? button.Enctype : form.Enctype;

  // The address: an empty action is the page's own address; any other is
  // read against the page's base address.
  QString base;
  if (!isBlank(action)) {
    int error = 0;
    QString documentBase = BaseUrl;
    if (m_baseSeen) {
      QString resolved;
      int baseError = 0;
      if (CombineUrl(BaseUrl, m_baseHref, resolved, baseError)) documentBase = resolved;
    }
    if (!CombineUrl(documentBase, action, base, error)) {
      base.clear();
      const QString text = CombineErrorText(error);
      if (!text.isEmpty()) {
        if (OnMessage)
          OnMessage(text);
        else
          ShowMessage(text);
      }
    }
  } else {
    base = BaseUrl;
  }
  // The address as a browser requests it: its query in the page's encoding.
  QByteArray pageEncoding = m_pageCharset.isEmpty() ? PageEncoding::Cp1252Name : m_pageCharset;
  if (pageEncoding.startsWith("UTF-16") || pageEncoding == "replacement")
    pageEncoding = PageEncoding::Utf8Name;
  if (!base.isEmpty()) base = BrowserAddress(base, pageEncoding);

  QString out;
  if (method == 1) {
    switch (enctype) {
      case fetMultipart:
        out = base + QStringLiteral("!multipart/form-data!POST!");
        break;
      case fetTextPlain:
        out = base + QStringLiteral("!text/plain!POST!");
        break;
      default:
        out = base + QStringLiteral("!POST!");
        break;
    }
  } else {
    // A browser replaces the query of a GET form's address by the fields
    // (URL-encoded, whatever the form's enctype).
    qsizetype cut = 0;
    while (cut < base.size() && base[cut] != u'?' && base[cut] != u'#') ++cut;
    out = base.left(cut) + u'?';
  }

  // Names and values the page holds go in the form's encoding.
  const QByteArray charset = FormCharset(index);
  const auto literal = [&charset](const QString& text) { return UrlEncodeLiteral(text, charset); };
  // Labels only help to find an option: they go in UTF-8, whole.
  const auto label = [](const QString& text) { return UrlEncodeLiteral(text, PageEncoding::Utf8Name); };
  const bool multipart = method == 1 && enctype == fetMultipart;
  // A linked field's placeholder, with the field's rules behind its name.
  const auto withRules = [&](const QString& placeholder, const TFormParams& p) {
    TFieldSpec spec;
    spec.Name = placeholder.mid(1, placeholder.size() - 2);
    if (p.Kind == fpkText || p.Kind == fpkPassword) {
      spec.MaxLength = p.MaxLength;
      spec.SingleLine = p.SingleLine;
      spec.Trim = p.TrimValue;
    } else {
      spec.Choice = true;
      const QList<int> defaults = defaultChoices(p);
      for (int k = 0; k < p.Choices.size(); ++k) {
        const TFormChoice& c = p.Choices[k];
        if (c.Disabled) continue;
        spec.Choices << TFieldChoice{literal(c.Value), label(c.Label), defaults.contains(k)};
      }
    }
    return spec.HasRules() ? u'!' + spec.Write() + u'!' : placeholder;
  };

  for (const auto& pp : form.Params) {
    const TFormParams& p = *pp;
    if (p.Disabled) continue;
    if (p.Kind == fpkImage) {
      // The image button that submits sends the point clicked, without a
      // name as "x" and "y".
      const QString name = isBlank(p.Name) ? QString() : literal(p.Name) + u'.';
      out += name + QStringLiteral("x=") + QString::number(p.ClickX) + u'&' + name + QStringLiteral("y=") +
             QString::number(p.ClickY) + u'&';
      continue;
    }
    if (isBlank(p.Name)) continue;
    const QString name = literal(p.Name);
    switch (p.Kind) {
      case fpkText:
      case fpkPassword: {
        // Unlinked, the field sends what the page put into it.
        const QString placeholder = fieldPlaceholder(p.Name);
        out +=
            name + u'=' + (placeholder.isEmpty() ? literal(sanitized(p)) : withRules(placeholder, p)) + u'&';
        break;
      }
      case fpkRadio:
      case fpkEnum:
      case fpkCheckBox: {
        const QString placeholder = fieldPlaceholder(p.Name);
        if (!placeholder.isEmpty()) {
          out += name + u'=' + withRules(placeholder, p) + u'&';
          break;
        }
        // Unlinked: the checked button or box, the selected options, as a
        // browser sends them (nothing when none is).
        for (int k : defaultChoices(p)) out += name + u'=' + literal(p.Choices[k].Value) + u'&';
        break;
      }
      case fpkHidden:
        // "_charset_" tells the encoding the form is sent in.
        if (AsciiFold::equal(p.Name, u"_charset_"))
          out += name + u'=' + literal(QString::fromLatin1(charset)) + u'&';
        else
          out += name + u'=' + literal(p.Value) + u'&';
        break;
      case fpkButton:
        out += name + u'=' + literal(p.Value) + u'&';
        break;
      case fpkFile:
        // No file chosen: an empty file part, or the empty file name.
        out += (multipart ? QStringLiteral("@") : QString()) + name + u'=' + u'&';
        break;
      default:
        break;
    }
  }
  if (out.endsWith(u'&')) out.chop(1);
  return out;
}

namespace {

void appendEscaped(QString& out, const QByteArray& bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += u'%';
    out += QLatin1Char(hex[b >> 4]);
    out += QLatin1Char(hex[b & 15]);
  }
}

}  // namespace

QString THtmlParser::RefreshAddress(const QByteArray& page, const QByteArray& encoding) {
  QString found;
  bool seen = false;
  TTokHtmlParser tokenizer;
  tokenizer.SetTranslate(true);
  tokenizer.SetNormalize(false);
  tokenizer.OnTag = [&](TTokHtmlParser&, QStringView name, const QStringList& attributes) {
    if (seen || !AsciiFold::equal(name, u"meta")) return;
    if (!AsciiFold::equal(HtmlAttributeValue(attributes, u"http-equiv").trimmed(), u"refresh")) return;
    if (!HtmlHasAttribute(attributes, u"content")) return;
    seen = true;  // the first refresh counts
    const QString content = HtmlAttributeValue(attributes, u"content");
    const qsizetype n = content.size();
    qsizetype p = 0;
    const auto space = [&](qsizetype i) { return i < n && isSpaceChar(content[i]); };
    while (space(p)) ++p;
    const qsizetype digits = p;
    while (p < n && ((content[p] >= u'0' && content[p] <= u'9') || content[p] == u'.')) ++p;
    if (p == digits) return;
    while (space(p)) ++p;
    if (p < n && (content[p] == u';' || content[p] == u',')) ++p;
    while (space(p)) ++p;
    if (p + 3 <= n && AsciiFold::equal(content.sliced(p, 3), u"url")) {
      qsizetype q = p + 3;
      while (space(q)) ++q;
      if (q < n && content[q] == u'=') {
        ++q;
        while (space(q)) ++q;
        p = q;
      }
    }
    QString url = content.mid(p);
    if (!url.isEmpty() && (url[0] == u'"' || url[0] == u'\'')) {
      const QChar quote = url[0];
      url.remove(0, 1);
      const qsizetype end = url.indexOf(quote);
      if (end >= 0) url.truncate(end);
    }
    found = url.trimmed();
  };
  tokenizer.OnError = [](TTokHtmlParser&, int, int, bool& abort) { abort = false; };
  QString text = PageEncoding::Decode(page, encoding.isEmpty() ? PageEncoding::Detect(page) : encoding);
  const qsizetype zero = text.indexOf(QChar(0));
  if (zero >= 0) text.truncate(zero);
  tokenizer.SetContentText(text);
  tokenizer.Execute();
  return found;
}

QString THtmlParser::BrowserAddress(const QString& address, const QByteArray& pageEncoding) {
  // White space around goes; tabs and line breaks inside are no part of an
  // address.
  QString text = address.trimmed();
  text.remove(u'\t');
  text.remove(u'\n');
  text.remove(u'\r');
  // Scheme and authority stay as they are (a host beyond ASCII is an
  // international name); path and query are written as a browser writes
  // them; the fragment never goes out.
  const qsizetype restStart = THttpCli::pathStart(text);
  QString out = text.left(restStart);
  QString rest = text.mid(restStart);
  const qsizetype hash = rest.indexOf(u'#');
  QString fragment;
  if (hash >= 0) {
    fragment = rest.mid(hash);
    rest.truncate(hash);
  }
  const qsizetype q = rest.indexOf(u'?');
  const QString path = q < 0 ? rest : rest.left(q);
  for (qsizetype i = 0; i < path.size(); ++i) {
    const QChar c = path[i];
    const char16_t u = c.unicode();
    if (u < 0x80) {
      if (u <= 0x20 || u == 0x7F || u == u'"' || u == u'<' || u == u'>' || u == u'`' || u == u'{' ||
          u == u'}')
        appendEscaped(out, QByteArray(1, static_cast<char>(u)));
      else
        out += c;
      continue;
    }
    qsizetype len = c.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate() ? 2 : 1;
    appendEscaped(out, PageEncoding::Encode(path.mid(i, len), PageEncoding::Utf8Name));
    i += len - 1;
  }
  if (q >= 0) {
    out += u'?';
    const QString query = rest.mid(q + 1);
    // Runs of characters beyond ASCII are encoded together (a stateful
    // encoding switches once for them).
    QString run;
    const auto flush = [&] {
      if (run.isEmpty()) return;
      appendEscaped(out, PageEncoding::Encode(run, pageEncoding));
      run.clear();
    };
    for (const QChar c : query) {
      const char16_t u = c.unicode();
      if (u >= 0x80) {
        run += c;
        continue;
      }
      flush();
      if (u <= 0x20 || u == 0x7F || u == u'"' || u == u'\'' || u == u'<' || u == u'>')
        appendEscaped(out, QByteArray(1, static_cast<char>(u)));
      else
        out += c;
    }
    flush();
  }
  return out + fragment;
}

bool THtmlParser::CombineUrl(const QString& base, const QString& relative, QString& result, int& error) {
  result.clear();
  error = 0;
  // A browser drops white space around an address.
  const UrlParts r = splitUrl(relative.trimmed());
  if (!r.scheme.isEmpty()) {
    UrlParts t = r;
    t.path = removeDotSegments(r.path);
    result = joinUrl(t);
    return true;
  }
  const UrlParts b = splitUrl(base.trimmed());
  if (b.scheme.isEmpty()) {
    error = 12005;
    return false;
  }
  if (!b.hasAuthority && !b.path.startsWith(u'/')) {
    error = 161;  // an address like "mailto:x" has no folder to go from
    return false;
  }
  UrlParts t;
  t.scheme = b.scheme;
  t.hasFragment = r.hasFragment;
  t.fragment = r.fragment;
  if (r.hasAuthority) {
    t.hasAuthority = true;
    t.authority = r.authority;
    t.path = removeDotSegments(r.path);
    t.hasQuery = r.hasQuery;
    t.query = r.query;
  } else {
    t.hasAuthority = b.hasAuthority;
    t.authority = b.authority;
    if (r.path.isEmpty()) {
      t.path = b.path;
      t.hasQuery = r.hasQuery || b.hasQuery;
      t.query = r.hasQuery ? r.query : b.query;
    } else {
      if (r.path.startsWith(u'/')) {
        t.path = removeDotSegments(r.path);
      } else {
        QString merged;
        if (b.hasAuthority && b.path.isEmpty())
          merged = u'/' + r.path;
        else
          merged = b.path.left(b.path.lastIndexOf(u'/') + 1) + r.path;
        t.path = removeDotSegments(merged);
      }
      t.hasQuery = r.hasQuery;
      t.query = r.query;
    }
  }
  result = joinUrl(t);
  return true;
}

QString THtmlParser::CombineErrorText(int error) {
  switch (error) {
    case 87:
      return QString::fromUtf8(
          "Eine Zeichenkette, ein Puffer, eine Puffergröße oder ein Schalter ist ungültig.");
    case 122:
      return QString::fromUtf8("Der Puffer für die verbundene Adresse ist zu klein oder fehlt.");
    case 161:
      return QStringLiteral(
          "Die Adresse des Formulars konnte nicht mit der Adresse der Seite verbunden werden.");
    case 12005:
      return QString::fromUtf8("Das Format der Adresse ist ungültig.");
    default:
      return {};
  }
}
