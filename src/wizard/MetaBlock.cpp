#include "MetaBlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include "PageEncoding.h"

namespace Tagsmith {

namespace {

const TPageTopic kTopics[kPageTopics] = {
    {"Ausbildung", "Education"},
    {"Auskünfte", "Information"},
    {"Automobil", "Automobile"},
    {"Bildung", "Education"},
    {"Computer", "Computer"},
    {"Dienstleistungen", "Services"},
    {"Erotik", "Erotic"},
    {"Finanzen", "Finances"},
    {"Freizeit", "Recreation"},
    {"Grundstücke", "Properties"},
    {"Hardcore", "Hardcore"},
    {"Internet", "Internet"},
    {"Medien", "Media"},
    {"Musik", "Music"},
    {"Nachrichten", "News"},
    {"Politik", "Politics"},
    {"Reisen", "Travel"},
    {"Shopping", "Shopping"},
    {"Sport", "Sports"},
    {"Technik", "Technic"},
    {"Telekommunikation", "Telecommunication"},
    {"Transport", "Transport"},
    {"Unterhaltung", "Entertainment"},
    {"Wirtschaft", "Business"},
    {"Wissenschaft", "Science"},
};

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

const TPageTopic& PageTopic(int category) {
  return kTopics[std::clamp(category, 0, kPageTopics - 1)];
}

QString MetaValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    if (c == u'&')
      out += QStringLiteral("&amp;");
    else if (c == u'"')
      out += QStringLiteral("&quot;");
    else if (c == u'<')
      out += QStringLiteral("&lt;");
    else if (c == u'>')
      out += QStringLiteral("&gt;");
    else
      out += c;
  }
  return out;
}

QString KeywordList(const TWizardFields& fields) {
  QStringList parts;
  for (const QString& e : fields.edits) {
    const QString t = e.trimmed();
    if (!t.isEmpty()) parts.append(t);
  }
  QString list = parts.join(QStringLiteral(", "));
  if (list.endsWith(u',')) list.chop(1);
  return list;
}

QList<TMetaTag> MetaTags(const TWizardFields& fields, const QString& freePageTopic) {
  const QString language = fields.language >= 0 && fields.language < LanguageItems().size()
                               ? LanguageItems()[fields.language]
                               : QString();
  const QString name = QStringLiteral("name");
  QList<TMetaTag> tags;
  // A field left empty writes nothing: the page's own element of that name
  // is the page owner's and stays.
  auto filled = [&](const QString& tagName, const QString& content) {
    if (!content.trimmed().isEmpty()) tags.append({name, tagName, content});
  };
  // One robots element: several of the same name contradict each other
  // ("all" would undo "nofollow").
  tags.append({name, QStringLiteral("robots"),
               fields.follow ? QStringLiteral("index, follow") : QStringLiteral("index, nofollow")});
  filled(QStringLiteral("language"), language);
  filled(QStringLiteral("keywords"), KeywordList(fields));
  filled(QStringLiteral("description"), fields.description);
  tags.append({name, QStringLiteral("distribution"), QStringLiteral("global")});
  if (fields.category >= 0 && fields.category < kPageTopics) {
    if (fields.language == 0)
      filled(QStringLiteral("page-topic"), QString::fromUtf8(PageTopic(fields.category).german));
    else if (fields.language == 1)
      filled(QStringLiteral("page-topic"), QString::fromUtf8(PageTopic(fields.category).english));
  } else if (fields.category == kCategoryOther) {
    filled(QStringLiteral("page-topic"), freePageTopic);
  }
  return tags;
}

QString FormatMetaBlock(const QList<TMetaTag>& tags, const TBlockStyle& style) {
  const QString close = style.xhtml ? QStringLiteral(" />") : QStringLiteral(">");
  auto line = [&](const TMetaTag& tag) {
    return style.lineBreak + QStringLiteral("<meta ") + tag.attribute + QStringLiteral("=\"") +
           MetaValue(tag.name) + QStringLiteral("\" content=\"") + MetaValue(tag.content) + u'"' + close;
  };
  QString block;
  if (!style.charset.isEmpty())
    block += line({QStringLiteral("http-equiv"), QStringLiteral("Content-Type"),
                   QStringLiteral("text/html; charset=") + style.charset});
  for (const TMetaTag& tag : tags) block += line(tag);
  return block;
}

QString BuildMetaTags(const TWizardFields& fields, const QString& freePageTopic) {
  TBlockStyle style;
  style.charset = QStringLiteral("iso-8859-1");
  return FormatMetaBlock(MetaTags(fields, freePageTopic), style);
}

const QStringList& BlockNames() {
  static const QStringList names = {QStringLiteral("robots"),       QStringLiteral("language"),
                                    QStringLiteral("keywords"),     QStringLiteral("description"),
                                    QStringLiteral("distribution"), QStringLiteral("page-topic")};
  return names;
}

const QByteArray kUnknownEncoding = QByteArrayLiteral("US-ASCII");

TRobotsLine RobotsForPage(const QStringList& pageRobots, bool follow, bool chosen) {
  const QString own = follow ? QStringLiteral("index, follow") : QStringLiteral("index, nofollow");
  QStringList tokens;
  for (const QString& content : pageRobots)
    for (const QString& part : content.split(u','))
      if (const QString t = part.trimmed().toLower(); !t.isEmpty() && !tokens.contains(t)) tokens.append(t);
  static const QStringList plain = {QStringLiteral("index"), QStringLiteral("follow"), QStringLiteral("all")};
  const bool restricted =
      std::any_of(tokens.cbegin(), tokens.cend(), [](const QString& t) { return !plain.contains(t); });
  if (!restricted) return {false, own, QString()};

  const QString pageSays = pageRobots.join(QStringLiteral(" / "));
  const bool pageNofollow =
      tokens.contains(QLatin1String("nofollow")) || tokens.contains(QLatin1String("none"));
  // "follow" replaces the page's nofollow only when the user set it by
  // hand; "nofollow" never weakens anything. Where the follow part comes out
  // as the page has it, the page's own elements stay byte for byte.
  const bool userDecides = chosen || !follow;
  if (!userDecides || pageNofollow == !follow)
    return {true, QString(), QStringLiteral("eigene Robots-Angabe \"%1\" behalten").arg(pageSays)};

  // The page's restrictions with the user's follow part.
  QStringList kept;
  for (const QString& t : tokens) {
    const QString k = t == QLatin1String("none") ? QStringLiteral("noindex") : t;
    if (!plain.contains(k) && k != QLatin1String("nofollow") && !kept.contains(k)) kept.append(k);
  }
  QStringList merged = kept;
  if (!merged.contains(QLatin1String("noindex"))) merged.prepend(QStringLiteral("index"));
  merged.append(follow ? QStringLiteral("follow") : QStringLiteral("nofollow"));
  const QString note =
      kept.isEmpty() ? QStringLiteral("eigene Robots-Angabe \"%1\" durch Ihre Wahl ersetzt").arg(pageSays)
                     : QStringLiteral("eigene Robots-Angabe \"%1\": %2 behalten")
                           .arg(pageSays, kept.join(QStringLiteral(", ")));
  return {false, merged.join(QStringLiteral(", ")), note};
}

namespace {

bool isBlank(QChar c) {
  return c == u' ' || c == u'\t';
}
bool isBreak(QChar c) {
  return c == u'\r' || c == u'\n';
}
bool isSpace(QChar c) {
  return isBlank(c) || isBreak(c) || c == u'\f';
}
bool isAsciiLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether a quote at pos opens an attribute value: it follows "=" (blanks
// between allowed).
bool opensValue(const QString& t, qsizetype pos) {
  qsizetype p = pos - 1;
  while (p >= 0 && isSpace(t[p])) --p;
  return p >= 0 && t[p] == u'=';
}

// The value of an attribute in a tag's text (after its name), small letters
// for the name; empty when absent.
QString attributeValue(const QString& tag, const QString& wanted) {
  qsizetype i = 0;
  const qsizetype n = tag.size();
  while (i < n && !isSpace(tag[i]) && tag[i] != u'/') ++i;  // the tag name
  while (i < n) {
    while (i < n && (isSpace(tag[i]) || tag[i] == u'/')) ++i;
    const qsizetype nameStart = i;
    while (i < n && !isSpace(tag[i]) && tag[i] != u'=' && tag[i] != u'/') ++i;
    const QString name = tag.mid(nameStart, i - nameStart).toLower();
    while (i < n && isSpace(tag[i])) ++i;
    QString value;
    if (i < n && tag[i] == u'=') {
      ++i;
      while (i < n && isSpace(tag[i])) ++i;
      if (i < n && (tag[i] == u'"' || tag[i] == u'\'')) {
        const QChar quote = tag[i];
        const qsizetype close = tag.indexOf(quote, i + 1);
        const qsizetype stop = close < 0 ? n : close;
        value = tag.mid(i + 1, stop - i - 1);
        i = stop + 1;
      } else {
        const qsizetype valueStart = i;
        while (i < n && !isSpace(tag[i])) ++i;
        value = tag.mid(valueStart, i - valueStart);
      }
    }
    if (name == wanted) return value;
    if (name.isEmpty() && i == nameStart) ++i;  // a stray character
  }
  return QString();
}

// The charset parameter of a Content-Type value ("text/html; charset=utf-8").
QString contentCharset(const QString& content) {
  static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([^\\s;\"']+)"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(content);
  return m.hasMatch() ? m.captured(1) : QString();
}

// The charset a META tag declares (its charset attribute, or the charset of
// an http-equiv Content-Type); empty when none.
QString metaCharset(const QString& tag) {
  const QString charset = attributeValue(tag, QStringLiteral("charset")).trimmed();
  if (!charset.isEmpty()) return charset;
  if (attributeValue(tag, QStringLiteral("http-equiv"))
          .trimmed()
          .compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0)
    return contentCharset(attributeValue(tag, QStringLiteral("content")));
  return QString();
}

// The end of the tag that starts at the "<" at pos: the position of its ">",
// quoted attribute values skipped (they may hold ">"); -1 when it has none.
qsizetype tagEnd(const QString& t, qsizetype pos) {
  for (qsizetype i = pos + 1; i < t.size(); ++i) {
    const QChar ch = t[i];
    if ((ch == u'"' || ch == u'\'') && opensValue(t, i)) {
      const qsizetype close = t.indexOf(ch, i + 1);
      if (close < 0) return -1;
      i = close;
    } else if (ch == u'>') {
      return i;
    }
  }
  return -1;
}

// The page's own line break: its first one, CR LF when it has none.
QString lineBreakOf(const QString& t) {
  const qsizetype at = std::distance(t.cbegin(), std::find_if(t.cbegin(), t.cend(), isBreak));
  if (at >= t.size()) return kCrLf;
  if (t[at] == u'\r') return at + 1 < t.size() && t[at + 1] == u'\n' ? kCrLf : QStringLiteral("\r");
  return QStringLiteral("\n");
}

// The length of the line break at pos (CR LF counts as one), 0 for none.
qsizetype breakAt(const QString& t, qsizetype pos) {
  if (pos >= t.size() || !isBreak(t[pos])) return 0;
  return t[pos] == u'\r' && pos + 1 < t.size() && t[pos + 1] == u'\n' ? 2 : 1;
}

struct TRange {
  qsizetype from;
  qsizetype to;
};

// A META element of the head: its name (small letters), its content and
// where it stands (with its line when it stands alone on it).
struct THeadMeta {
  QString name;
  QString content;
  TRange range;
};

// What a walk over the page up to "</head>" found.
struct THeadScan {
  QList<THeadMeta> metas;  // in page order
  qsizetype insertAt = 0;
  qsizetype headEnd = -1;  // the "<" of "</head>"
  QString charset;         // the first charset a META declares
  bool xhtmlNamespace = false;
};

THeadScan scanHead(const QString& t) {
  // Elements whose content is text, never tags: a "<meta" inside them stays.
  static const QStringList rawText = {QStringLiteral("SCRIPT"), QStringLiteral("STYLE"),
                                      QStringLiteral("TITLE"), QStringLiteral("TEXTAREA")};
  THeadScan s;
  bool headSeen = false;
  qsizetype i = 0;
  while (i < t.size()) {
    if (t[i] != u'<') {
      ++i;
      continue;
    }
    const qsizetype tagStart = i;
    if (t.mid(i, 4) == QLatin1String("<!--")) {
      const qsizetype close = t.indexOf(QLatin1String("-->"), i + 4);
      i = close < 0 ? t.size() : close + 3;
      continue;
    }
    const QChar first = i + 1 < t.size() ? t[i + 1] : QChar();
    if (!isAsciiLetter(first) && first != u'/' && first != u'!') {
      ++i;  // a "<" in text
      continue;
    }
    const qsizetype end = tagEnd(t, i);
    if (end < 0) break;
    const QString tag = t.mid(i + 1, end - i - 1);
    qsizetype nameEnd = 0;
    while (nameEnd < tag.size() && !isSpace(tag[nameEnd]) && (nameEnd == 0 || tag[nameEnd] != u'/'))
      ++nameEnd;
    const QString name = tag.left(nameEnd).toUpper();
    i = end + 1;

    if (name == QLatin1String("META")) {
      if (s.charset.isEmpty()) s.charset = metaCharset(tag);
      // A META alone on its line goes with its line.
      qsizetype from = tagStart;
      while (from > 0 && isBlank(t[from - 1])) --from;
      qsizetype to = i;
      while (to < t.size() && isBlank(t[to])) ++to;
      if ((from == 0 || isBreak(t[from - 1])) && (to == t.size() || isBreak(t[to])))
        to += breakAt(t, to);
      else
        from = tagStart, to = i;
      s.metas.append({attributeValue(tag, QStringLiteral("name")).trimmed().toLower(),
                      attributeValue(tag, QStringLiteral("content")), TRange{from, to}});
      continue;
    }
    if (name == QLatin1String("!DOCTYPE") || name == QLatin1String("HTML")) {
      if (!headSeen) s.insertAt = i;
      if (name == QLatin1String("HTML") && attributeValue(tag, QStringLiteral("xmlns")).trimmed() ==
                                               QLatin1String("http://www.w3.org/1999/xhtml"))
        s.xhtmlNamespace = true;
    } else if (name == QLatin1String("HEAD")) {
      s.insertAt = i;
      headSeen = true;
    } else if (name == QLatin1String("/TITLE")) {
      if (headSeen) s.insertAt = i;
    } else if (name == QLatin1String("/HEAD")) {
      // Nothing after the head's end is the wizard's.
      s.headEnd = tagStart;
      break;
    }
    if (rawText.contains(name) && !tag.endsWith(u'/')) {
      // Text up to the element's end tag, which is judged next.
      const qsizetype close = t.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
      i = close < 0 ? t.size() : close;
    }
  }
  return s;
}

// The encoding of a page that declares one its bytes are not in, or one no
// table here knows: only ASCII, everything else as a numeric reference,
// which every ASCII-based encoding reads alike.
QByteArray encodeBlock(const QString& block, const QByteArray& encoding) {
  if (encoding != kUnknownEncoding) return PageEncoding::Encode(block, encoding);
  QByteArray out;
  for (const uint cp : block.toUcs4()) {
    if (cp < 0x80)
      out += static_cast<char>(cp);
    else
      out += "&#" + QByteArray::number(cp) + ';';
  }
  return out;
}

// The encoding an XML declaration at the very start names ("<?xml version="1.0"
// encoding="ISO-8859-2"?>"); empty when none.
QByteArray xmlDeclaredEncoding(const QString& t, qsizetype from) {
  if (t.mid(from, 5) != QLatin1String("<?xml")) return {};
  const qsizetype end = t.indexOf(QLatin1String("?>"), from);
  if (end < 0) return {};
  return attributeValue(t.mid(from + 2, end - from - 2), QStringLiteral("encoding")).trimmed().toLatin1();
}

}  // namespace

std::optional<QString> InsertMetaBlock(const QString& t, const QString& block, const QStringList& replaced) {
  const THeadScan s = scanHead(t);
  if (s.headEnd < 0) return std::nullopt;
  QList<TRange> cut;
  for (const THeadMeta& m : s.metas)
    if (replaced.contains(m.name)) cut.append(m.range);

  // The block in the page's own line breaks; everything else as it was.
  QString lines = block;
  lines.replace(kCrLf, lineBreakOf(t));
  QString out;
  out.reserve(t.size() + lines.size());
  qsizetype at = 0;
  bool inserted = false;
  for (const TRange& r : cut) {
    if (!inserted && s.insertAt <= r.from) {
      out += QStringView(t).mid(at, s.insertAt - at);
      out += lines;
      at = s.insertAt;
      inserted = true;
    }
    if (r.from < at) continue;
    out += QStringView(t).mid(at, r.from - at);
    at = r.to;
  }
  if (!inserted) {
    out += QStringView(t).mid(at, std::max<qsizetype>(0, s.insertAt - at));
    out += lines;
    at = std::max(at, s.insertAt);
  }
  out += QStringView(t).mid(at);
  return out;
}

QByteArray PrescanCharset(const QByteArray& bytes) {
  // A browser looks at the first 1024 bytes; a META that starts there is
  // read whole.
  constexpr qsizetype kPrescan = 1024;
  const QString t = QString::fromLatin1(bytes.left(kPrescan + 4096));
  qsizetype i = 0;
  while (i < std::min<qsizetype>(t.size(), kPrescan)) {
    if (t[i] != u'<') {
      ++i;
      continue;
    }
    if (t.mid(i, 4) == QLatin1String("<!--")) {
      const qsizetype close = t.indexOf(QLatin1String("-->"), i + 2);
      if (close < 0) break;
      i = close + 3;
      continue;
    }
    const QChar first = i + 1 < t.size() ? t[i + 1] : QChar();
    const QChar second = i + 2 < t.size() ? t[i + 2] : QChar();
    if (isAsciiLetter(first) || (first == u'/' && isAsciiLetter(second))) {
      const qsizetype end = tagEnd(t, i);
      if (end < 0) break;
      const QString tag = t.mid(i + 1, end - i - 1);
      if (tag.size() > 4 && tag.left(4).compare(QLatin1String("meta"), Qt::CaseInsensitive) == 0 &&
          (isSpace(tag[4]) || tag[4] == u'/')) {
        const QString charset = metaCharset(tag);
        if (!charset.isEmpty()) return charset.toLatin1();
      }
      i = end + 1;
      continue;
    }
    if (first == u'!' || first == u'/' || first == u'?') {
      const qsizetype end = t.indexOf(u'>', i + 1);
      if (end < 0) break;
      i = end + 1;
      continue;
    }
    ++i;
  }
  return {};
}

QString NotTextReason(const QByteArray& bytes) {
  if (bytes.startsWith(QByteArrayLiteral("\xFF\xFE\x00\x00")) ||
      bytes.startsWith(QByteArrayLiteral("\x00\x00\xFE\xFF")))
    return QStringLiteral("Seite in UTF-32, wird nicht verändert");
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
    return QStringLiteral("Seite in UTF-16, wird nicht verändert");
  // The first block of a text page holds no NUL and no control byte but TAB,
  // line breaks, form feed, Ctrl-Z and the escape of ISO-2022 pages.
  constexpr qsizetype kFirstBlock = 4096;
  const qsizetype n = std::min(bytes.size(), kFirstBlock);
  for (qsizetype i = 0; i < n; ++i) {
    const auto c = static_cast<quint8>(bytes[i]);
    if (c <= 0x08 || (c >= 0x0E && c <= 0x19) || (c >= 0x1C && c <= 0x1F))
      return QStringLiteral("keine Textdatei (Byte 0x%1 an Stelle %2)")
          .arg(c, 2, 16, QLatin1Char('0'))
          .arg(i);
  }
  return QString();
}

TPageFacts ReadPageFacts(const QByteArray& bytes) {
  TPageFacts f;
  const QString t = QString::fromLatin1(bytes);
  const bool bom = bytes.startsWith("\xEF\xBB\xBF");
  const THeadScan s = scanHead(t);
  f.headEnd = s.headEnd >= 0;
  for (const THeadMeta& m : s.metas)
    if (m.name == QLatin1String("robots")) f.robots.append(m.content.trimmed());
  const QByteArray xmlEncoding = xmlDeclaredEncoding(t, bom ? 3 : 0);
  f.xhtml = t.mid(bom ? 3 : 0, 5) == QLatin1String("<?xml") || s.xhtmlNamespace;
  // Where a browser looks first, then the XML declaration, then the whole
  // head (an old page may declare its charset after a long comment).
  if (bom)
    f.declared = QByteArrayLiteral("utf-8");
  else if (const QByteArray pre = PrescanCharset(bytes); !pre.isEmpty())
    f.declared = pre;
  else if (!xmlEncoding.isEmpty())
    f.declared = xmlEncoding;
  else
    f.declared = s.charset.toLatin1();
  if (f.declared.isEmpty()) {
    // An undeclared XML page is UTF-8 (one in plain ASCII is that too). A
    // plain ASCII page reads alike in every encoding a browser guesses; one
    // with other bytes that are no UTF-8 (EUC-KR, Shift_JIS, Latin-1 ...)
    // cannot be told from its bytes.
    const bool ascii =
        std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<quint8>(c) < 0x80; });
    if (PageEncoding::IsUtf8BeyondAscii(bytes) || (f.xhtml && ascii))
      f.encoding = PageEncoding::Utf8Name;
    else if (ascii)
      f.encoding = PageEncoding::Cp1252Name;
    else
      f.encoding = kUnknownEncoding;
    return f;
  }
  const QByteArray name = PageEncoding::Canonical(f.declared);
  if (name.startsWith("UTF-16") || name.startsWith("UTF-32"))
    f.encoding = PageEncoding::Utf8Name;  // an ASCII-readable page: browsers take UTF-8
  else
    f.encoding = name.isEmpty() ? kUnknownEncoding : name;
  return f;
}

QString BackupName(const QString& fileName) {
  return BackupName(fileName, 0);
}

QString BackupName(const QString& fileName, int n) {
  const qsizetype slash = fileName.lastIndexOf(u'/');
  const qsizetype dot = fileName.lastIndexOf(u'.');
  const QString base = dot > slash ? fileName.left(dot) : fileName;
  if (n == 0) return base + QStringLiteral(".old");
  return base + QStringLiteral(".%1.old").arg(n);
}

TMetaWriter::TMetaWriter(QList<TMetaTag> tags, QStringList targets, bool robotsChosen)
    : m_tags(std::move(tags)), m_robotsChosen(robotsChosen) {
  for (const QString& t : targets) {
    m_targets.insert(QFileInfo(t).absoluteFilePath());
    const QString real = QFileInfo(t).canonicalFilePath();
    if (!real.isEmpty()) m_targets.insert(real);
  }
}

TRewrite TMetaWriter::Rewrite(const QString& fileName) {
  TRewrite r;
  auto skipped = [&](const QString& reason) {
    r.outcome = TRewrite::Skipped;
    r.reason = reason;
    return r;
  };
  auto failed = [&](const QString& reason) {
    r.outcome = TRewrite::Failed;
    r.reason = reason;
    return r;
  };
  const QFileInfo given(fileName);
  if (!given.exists())
    return failed(given.isSymLink()
                      ? QStringLiteral("Verknüpfung auf %1, die es nicht gibt").arg(given.symLinkTarget())
                      : QStringLiteral("Datei nicht gefunden"));
  // A symbolic link is followed only to a file inside the folder the target
  // was chosen from: nothing outside it is written or gets a backup.
  const QString path = given.canonicalFilePath();
  QString folder = QFileInfo(given.absolutePath()).canonicalFilePath();
  if (!folder.endsWith(u'/')) folder += u'/';
  if (!path.startsWith(folder))
    return skipped(QStringLiteral("Verknüpfung auf %1 außerhalb des gewählten Ordners").arg(path));
  r.file = path;
  const QFileInfo info(path);
  if (!info.isFile()) return failed(QStringLiteral("keine Datei"));
  // A page its owner made read-only is left as it is.
  if (!(QFile::permissions(path) & QFileDevice::WriteOwner))
    return skipped(QStringLiteral("schreibgeschützt"));

  QFile in(path);
  if (!in.open(QIODevice::ReadOnly))
    return failed(QStringLiteral("kann nicht gelesen werden (%1)").arg(in.errorString()));
  const QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError)
    return failed(QStringLiteral("kann nicht gelesen werden (%1)").arg(in.errorString()));
  in.close();
  if (const QString notText = NotTextReason(bytes); !notText.isEmpty()) return skipped(notText);
  const TPageFacts facts = ReadPageFacts(bytes);
  if (!facts.headEnd) return skipped(QStringLiteral("kein </head> gefunden"));

  // The page's bytes stay as they are (read one character a byte); the block
  // goes in in the page's own encoding, and declares one only where the page
  // declares none and its bytes tell which.
  const QString text = QString::fromLatin1(bytes);
  TBlockStyle style;
  style.lineBreak = lineBreakOf(text);
  style.xhtml = facts.xhtml;
  if (facts.declared.isEmpty()) {
    if (facts.encoding == PageEncoding::Utf8Name)
      style.charset = QStringLiteral("utf-8");
    else if (facts.encoding == PageEncoding::Cp1252Name)
      style.charset = QStringLiteral("iso-8859-1");
    else
      r.notes.append(
          QStringLiteral("ohne Zeichensatz-Angabe gelassen: die Seite nennt keinen, und ihre Bytes sind "
                         "weder ASCII noch UTF-8"));
  }

  // The page's own robots elements, as far as they are the page owner's.
  QList<TMetaTag> tags = m_tags;
  const auto robots = std::find_if(tags.begin(), tags.end(),
                                   [](const TMetaTag& t) { return t.name == QLatin1String("robots"); });
  if (robots != tags.end() && !facts.robots.isEmpty()) {
    const TRobotsLine line =
        RobotsForPage(facts.robots, !robots->content.contains(QLatin1String("nofollow")), m_robotsChosen);
    if (!line.note.isEmpty()) r.notes.append(line.note);
    if (line.keepPage)
      tags.erase(robots);
    else
      robots->content = line.content;
  }
  QStringList replaced;
  for (const TMetaTag& t : tags) replaced.append(t.name.toLower());

  const QByteArray block = encodeBlock(FormatMetaBlock(tags, style), facts.encoding);
  const std::optional<QString> newText = InsertMetaBlock(text, QString::fromLatin1(block), replaced);
  if (!newText) return skipped(QStringLiteral("kein </head> gefunden"));
  const QByteArray out = newText->toLatin1();

  // The backup takes a name no file has: a user's own ".old" file and the
  // backup of an earlier run stay.
  QString backup;
  for (int n = 0; n < 1000 && backup.isEmpty(); ++n) {
    const QString name = BackupName(path, n);
    const QFileInfo taken(name);
    if (!taken.exists() && !taken.isSymLink() && !m_targets.contains(name)) backup = name;
  }
  if (backup.isEmpty()) return failed(QStringLiteral("kein freier Name für die Sicherung"));

  // The new text goes beside the file first; the file is touched only once
  // the new one is complete.
  QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.tagsmith-XXXXXX"));
  if (!temp.open())
    return failed(QStringLiteral("die neue Seite kann nicht angelegt werden (%1)").arg(temp.errorString()));
  if (temp.write(out) != out.size() || !temp.flush())
    return failed(
        QStringLiteral("die neue Seite kann nicht geschrieben werden (%1)").arg(temp.errorString()));
  temp.close();
  const QString tempName = temp.fileName();
  if (!QFile::setPermissions(tempName, QFile::permissions(path)))
    return failed(QStringLiteral("die Rechte der Seite können nicht übernommen werden"));
  temp.setAutoRemove(false);
  auto dropTemp = [&](const QString& reason) {
    QFile::remove(tempName);
    return failed(reason);
  };
  QFile original(path);
  if (!original.rename(backup))
    return dropTemp(
        QStringLiteral("Sicherung %1 kann nicht angelegt werden (%2)").arg(backup, original.errorString()));
  if (!QFile::rename(tempName, path)) {
    QFile::rename(backup, path);
    return dropTemp(QStringLiteral("die neue Seite kann nicht an ihren Platz (%1)").arg(path));
  }
  r.outcome = TRewrite::Changed;
  r.backup = backup;
  return r;
}

}  // namespace Tagsmith
