/*
 * Turns a field's rules into the placeholder text and back, and applies them to a value. Write
 * produces the "name|rule|..." form that Read parses, FieldText fits a value to the rules, and
 * UrlDecode turns an encoded value back into text.
 */
#include "FieldSpec.h"

#include "PageEncoding.h"

QString TFieldSpec::Write() const {
  QString out = Name;
  if (MaxLength > 0) out += QStringLiteral("|#") + QString::number(MaxLength);
  if (SingleLine) out += QStringLiteral("|l");
  if (Trim) out += QStringLiteral("|t");
  if (Choice) {
    out += QStringLiteral("|c");
    // Each option becomes "*" or "-", then its value, "=" and its label: a default option with
    // value "13" and label "Reisen" gives "|*13=Reisen".
    for (const TFieldChoice& c : Choices)
      out += u'|' + QString(c.Default ? u'*' : u'-') + c.Value + u'=' + c.Label;
  }
  return out;
}

TFieldSpec TFieldSpec::Read(QStringView text) {
  TFieldSpec spec;
  const QList<QStringView> parts = text.split(u'|');
  spec.Name = parts.value(0).toString();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QStringView p = parts[i];
    // A doubled "|" gives an empty part, which carries no rule.
    if (p.isEmpty()) continue;
    const QChar first = p[0];
    if (first == u'#') {
      bool ok = false;
      const int n = p.sliced(1).toInt(&ok);
      // A number that does not parse, or one of zero or less, leaves MaxLength at 0, meaning no
      // limit.
      if (ok && n > 0) spec.MaxLength = n;
    } else if (p == u"l") {
      spec.SingleLine = true;
    } else if (p == u"t") {
      spec.Trim = true;
    } else if (p == u"c") {
      spec.Choice = true;
    } else if (first == u'*' || first == u'-') {
      spec.Choice = true;
      TFieldChoice c;
      c.Default = first == u'*';
      const QStringView rest = p.sliced(1);
      const qsizetype eq = rest.indexOf(u'=');
      // Without "=", the whole rest is the value and the label stays empty.
      c.Value = (eq < 0 ? rest : rest.first(eq)).toString();
      if (eq >= 0) c.Label = rest.sliced(eq + 1).toString();
      spec.Choices << c;
    }
  }
  return spec;
}

QString FieldText(const TFieldSpec& spec, const QString& text) {
  QString out = text;
  if (spec.SingleLine) {
    // As typing or pasting into a field of one line: the line breaks at
    // the end go, the others become blanks.
    while (!out.isEmpty() && (out.back() == u'\r' || out.back() == u'\n')) out.chop(1);
    // "\r\n" is replaced before the single breaks, so a CRLF becomes one blank, not two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
  } else {
    // A text area holds its line breaks as one character each.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
  }
  if (spec.Trim) {
    qsizetype b = 0;
    qsizetype e = out.size();
    const auto space = [](QChar c) {
      return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
    };
    while (b < e && space(out[b])) ++b;
    while (e > b && space(out[e - 1])) --e;
    out = out.mid(b, e - b);
  }
  if (spec.MaxLength > 0 && out.size() > spec.MaxLength) {
    qsizetype n = spec.MaxLength;
    // Never half a character.
    if (out[n - 1].isHighSurrogate()) --n;
    out.truncate(n);
  }
  return out;
}

QString UrlDecode(QStringView encoded, const QByteArray& encoding) {
  QByteArray bytes = encoded.toLatin1();
  // "+" becomes a blank before percent decoding, so an encoded "%2B" still decodes to "+".
  bytes.replace('+', ' ');
  return PageEncoding::Decode(QByteArray::fromPercentEncoding(bytes), encoding);
}
