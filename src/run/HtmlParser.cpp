#include "HtmlParser.h"

#include <cstring>

#include "AsciiFold.h"
#include "DialogService.h"
#include "FieldLinkSource.h"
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
  m_formCount = 0;
  m_inForm = m_inSelect = m_inOption = m_inTextArea = m_afterRadio = false;
  m_optionText = m_groupDisabled = false;
  m_frames.clear();
  m_lastText.clear();
  m_lastBlock = {};
  m_tokenizer.ClearContent();
  m_pageCharset = encoding.isEmpty() ? PageEncoding::Detect(stream) : encoding;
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
    m_lastBlock = {};
    m_tokenizer.ClearContent();
    return 2;
  }
  m_lastBlock = {};
  return 0;
}

void THtmlParser::onText(QStringView text) {
  // Kept in the same buffer from run to run.
  m_lastText.resize(text.size());
  std::memcpy(static_cast<void*>(m_lastText.data()), text.utf16(), text.size() * sizeof(QChar));
  if (!m_afterRadio && !m_inOption && !m_inTextArea) return;
  TFormAttributes* form = currentForm();
  TFormParams* last = form && !form->Params.empty() ? form->Params.back().get() : nullptr;
  if (form) {
    if (m_afterRadio && last && !last->Options.isEmpty()) last->Options.last() += u'=' + m_lastText;
    if (m_inOption && last && !last->Options.isEmpty()) {
      const QString value = trimmed(last->Options.last());
      last->Options.last() = (value.isEmpty() ? m_lastText : value) + u'=' + m_lastText;
      if (m_optionText && !last->Choices.isEmpty()) last->Choices.last().Value = collapsed(m_lastText);
    }
    if (m_inTextArea && last && last->Value.isEmpty()) last->Value = m_lastText;
  }
  m_afterRadio = m_inOption = m_inTextArea = m_optionText = false;
}

bool THtmlParser::tagHas(QStringView attribute) const {
  return rawTagHas(m_lastBlock, attribute);
}

QByteArray THtmlParser::FormCharset(int index) const {
  const QByteArray page = m_pageCharset.isEmpty() ? PageEncoding::Cp1252Name : m_pageCharset;
  if (index < 0 || index >= static_cast<int>(m_forms.size())) return PageEncoding::ForForm(QString(), page);
  return PageEncoding::ForForm(m_forms[index]->AcceptCharset, page);
}

TFormParams* THtmlParser::addField(quint8 kind, const QStringList& attributes, bool withValue,
                                   bool withMaxLength) {
  auto field = std::make_unique<TFormParams>();
  field->Kind = kind;
  field->ClickX = 2 + static_cast<int>(m_random.bounded(5));
  field->ClickY = 2 + static_cast<int>(m_random.bounded(5));
  field->Name = HtmlAttributeValue(attributes, u"name");
  if (withValue) field->Value = HtmlAttributeValue(attributes, u"value");
  if (withMaxLength) {
    bool ok = false;
    const int n = HtmlAttributeValue(attributes, u"maxlength").trimmed().toInt(&ok);
    field->MaxLength = ok ? n : 0;
  }
  TFormParams* raw = field.get();
  currentForm()->Params.push_back(std::move(field));
  return raw;
}

void THtmlParser::onTag(QStringView name, const QStringList& attributes) {
  using AsciiFold::equal;
  if (name.isEmpty()) return;
  const bool closing = name[0] == u'/';
  const QStringView tag = closing ? name.sliced(1) : name;
  TFormAttributes* form = m_inForm ? currentForm() : nullptr;

  if (equal(tag, u"input")) {
    if (!closing) onInput(attributes);
  } else if (equal(tag, u"option")) {
    if (closing) {
      m_inOption = false;
    } else if (form && m_inSelect) {
      m_inOption = true;
      if (!form->Params.empty()) {
        TFormParams* list = form->Params.back().get();
        list->Options.append(trimmed(HtmlAttributeValue(attributes, u"value")));
        // Without a value attribute the option's text is its value.
        TFormChoice choice;
        m_optionText = !HtmlHasAttribute(attributes, u"value");
        choice.Value = HtmlAttributeValue(attributes, u"value");
        choice.Selected = tagHas(u"selected");
        choice.Disabled = m_groupDisabled || tagHas(u"disabled");
        list->Choices.append(choice);
      }
    }
  } else if (equal(tag, u"optgroup")) {
    m_groupDisabled = !closing && m_inSelect && tagHas(u"disabled");
  } else if (equal(tag, u"iframe") || equal(tag, u"frame")) {
    const QString src = HtmlAttributeValue(attributes, u"src").trimmed();
    if (!closing && !src.isEmpty()) m_frames << src;
  } else if (equal(tag, u"form")) {
    if (closing) {
      m_inForm = false;
    } else {
      ++m_formCount;
      auto f = std::make_unique<TFormAttributes>();
      f->Action = HtmlAttributeValue(attributes, u"action");
      f->Method = equal(HtmlAttributeValue(attributes, u"method"), u"post") ? 1 : 0;
      f->AcceptCharset = HtmlAttributeValue(attributes, u"accept-charset");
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
    } else if (form && !isBlank(HtmlAttributeValue(attributes, u"name"))) {
      m_inSelect = true;
      m_inOption = m_groupDisabled = false;
      TFormParams* f = addField(fpkEnum, attributes, false, false);
      f->Multiple = tagHas(u"multiple");
      bool ok = false;
      const int size = HtmlAttributeValue(attributes, u"size").trimmed().toInt(&ok);
      f->Size = ok && size > 0 ? size : 0;
    }
  } else if (equal(tag, u"button")) {
    const QString type = AsciiFold::lowered(HtmlAttributeValue(attributes, u"type").trimmed());
    if (!closing && form && (type.isEmpty() || type == u"submit")) addSubmitButton(attributes, QString());
  } else if (equal(tag, u"textarea")) {
    if (closing) {
      m_inTextArea = false;
    } else if (form && !isBlank(HtmlAttributeValue(attributes, u"name"))) {
      m_inTextArea = true;
      addField(fpkText, attributes, true, true);
    }
  }
}

void THtmlParser::onInput(const QStringList& attributes) {
  m_afterRadio = false;
  if (!m_inForm || !currentForm()) return;
  TFormAttributes* form = currentForm();
  const QString type = AsciiFold::lowered(HtmlAttributeValue(attributes, u"type"));
  if (IsTextInputType(type)) {
    addField(fpkText, attributes, true, true);
  } else if (type == u"hidden") {
    addField(fpkHidden, attributes, true, false);
  } else if (type == u"password") {
    addField(fpkPassword, attributes, true, true);
  } else if (type == u"image") {
    form->SubmitSeen = true;  // it sends its click point, below
    TFormParams* f = addField(fpkImage, attributes, true, false);
    f->ClickX = static_cast<int>(m_random.bounded(20));
    f->ClickY = static_cast<int>(m_random.bounded(15));
  } else if (type == u"button") {
    if (!isBlank(HtmlAttributeValue(attributes, u"name"))) addField(fpkButton, attributes, true, false);
  } else if (type == u"checkbox") {
    TFormParams* f = addField(fpkCheckBox, attributes, true, false);
    // A browser sends "on" for a check box without a value.
    if (!HtmlHasAttribute(attributes, u"value")) f->Value = QStringLiteral("on");
    f->Checked = !AsciiFold::lowered(m_lastBlock).contains(u"unchecked");
  } else if (type == u"submit") {
    if (form->SubmitCaption.isEmpty()) form->SubmitCaption = HtmlAttributeValue(attributes, u"value");
    addSubmitButton(attributes, QStringLiteral("Submit"));
  } else if (type == u"radio") {
    m_afterRadio = true;
    const QString name = HtmlAttributeValue(attributes, u"name");
    // A browser sends "on" for an option button without a value.
    const QString value = HtmlHasAttribute(attributes, u"value") ? HtmlAttributeValue(attributes, u"value")
                                                                 : QStringLiteral("on");
    const QString lastText = AsciiFold::lowered(m_lastText);
    TFormChoice button;
    button.Value = value;
    button.Selected = tagHas(u"checked");
    auto addButton = [&button](TFormParams* group) {
      // Checking a button unchecks the others of its group: the last checked wins.
      if (button.Selected)
        for (TFormChoice& c : group->Choices) c.Selected = false;
      group->Choices.append(button);
    };
    for (const auto& p : form->Params) {
      if (AsciiFold::equal(p->Name, name)) {
        if (!lastText.contains(u"recheck da")) p->Options.append(value);
        addButton(p.get());
        return;
      }
    }
    TFormParams* f = addField(fpkRadio, attributes, false, false);
    if (lastText.contains(u"final subm")) f->Value = value;
    f->Options.append(value);
    addButton(f);
  } else if (type == u"file") {
    addField(fpkFile, attributes, false, false);
  }
  // "reset": nothing.
}

void THtmlParser::addSubmitButton(const QStringList& attributes, const QString& defaultValue) {
  // Enter presses the form's first submit button; a browser sends its
  // name=value pair with the form's data, in the button's place.
  TFormAttributes* form = currentForm();
  if (form->SubmitSeen) return;
  form->SubmitSeen = true;
  if (isBlank(HtmlAttributeValue(attributes, u"name"))) return;
  TFormParams* f = addField(fpkButton, attributes, true, false);
  if (!HtmlHasAttribute(attributes, u"value")) f->Value = defaultValue;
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

QString THtmlParser::BuildSubmitString(int index) {
  if (index < 0 || index >= static_cast<int>(m_forms.size())) return {};
  const TFormAttributes& form = *m_forms[index];

  QString base;
  if (!isBlank(form.Action)) {
    int error = 0;
    if (!CombineUrl(BaseUrl, form.Action, base, error)) {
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

  QString out;
  if (form.Method == 1) {
    switch (form.Enctype) {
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
  const bool multipart = form.Method == 1 && form.Enctype == fetMultipart;

  for (const auto& pp : form.Params) {
    const TFormParams& p = *pp;
    if (isBlank(p.Name)) continue;
    const QString name = literal(p.Name);
    switch (p.Kind) {
      case fpkText:
      case fpkPassword: {
        // Unlinked, the field sends what the page put into it.
        const QString placeholder = fieldPlaceholder(p.Name);
        out += name + u'=' + (placeholder.isEmpty() ? literal(p.Value) : placeholder) + u'&';
        break;
      }
      case fpkRadio:
      case fpkEnum: {
        const QString placeholder = fieldPlaceholder(p.Name);
        if (!placeholder.isEmpty()) {
          out += name + u'=' + placeholder + u'&';
          break;
        }
        // Unlinked: the checked button, the selected options, as a browser
        // sends them (nothing when none is).
        QList<int> chosen;
        for (int k = 0; k < p.Choices.size(); ++k)
          if (p.Choices[k].Selected) chosen << k;
        if (p.Kind == fpkRadio || !p.Multiple) {
          // One choice at most: the last one selected.
          if (chosen.size() > 1) chosen = {chosen.last()};
          // A list box shown as one line always shows an option: the first
          // one that can be chosen.
          if (p.Kind == fpkEnum && chosen.isEmpty() && p.Size <= 1) {
            for (int k = 0; k < p.Choices.size() && chosen.isEmpty(); ++k)
              if (!p.Choices[k].Disabled) chosen << k;
          }
        }
        for (int k : chosen)
          if (!p.Choices[k].Disabled) out += name + u'=' + literal(p.Choices[k].Value) + u'&';
        break;
      }
      case fpkHidden:
      case fpkButton:
        out += name + u'=' + literal(p.Value) + u'&';
        break;
      case fpkCheckBox:
        out += name + u'=' + (p.Checked ? literal(p.Value) : QString()) + u'&';
        break;
      case fpkImage:
        out += name + QStringLiteral(".x=") + QString::number(p.ClickX) + u'&' + name +
               QStringLiteral(".y=") + QString::number(p.ClickY) + u'&';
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
      return QStringLiteral("There is a bad string, buffer, buffer size, or flags parameter.");
    case 122:
      return QStringLiteral(
          "The buffer supplied to the function was insufficient or NULL. The value indicated by the "
          "lpdwBufferLength parameter will contain the number of bytes required to hold the combined URL.");
    case 161:
      return QStringLiteral("The URLs could not be combined.");
    case 12005:
      return QStringLiteral("The format of the URL is invalid.");
    default:
      return {};
  }
}
