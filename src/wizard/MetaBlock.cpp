#include "MetaBlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "Cp1252.h"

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

QString metaLine(const char* attribute, const QString& name, const QString& content) {
  return kCrLf + QStringLiteral("<meta %1=\"%2\" content=\"%3\">")
                     .arg(QLatin1String(attribute), MetaValue(name), MetaValue(content));
}

// Whether a quote at pos opens an attribute value: it follows "=" (blanks
// between allowed).
bool opensValue(const QString& t, qsizetype pos) {
  qsizetype p = pos - 1;
  while (p >= 0 && (t[p] == u' ' || t[p] == u'\t' || t[p] == u'\r' || t[p] == u'\n')) --p;
  return p >= 0 && t[p] == u'=';
}

}  // namespace

const TPageTopic& PageTopic(int category) {
  return kTopics[std::clamp(category, 0, kPageTopics - 1)];
}

QString MetaValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == u'"') {
      out += QStringLiteral("&quot;");
    } else if (c == u'<') {
      out += QStringLiteral("&lt;");
    } else if (c == u'>') {
      out += QStringLiteral("&gt;");
    } else if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
      out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(c, value[i + 1]));
      ++i;
    } else if (Cp1252::byteOf(c.unicode()) < 0) {
      out += QStringLiteral("&#%1;").arg(c.unicode());
    } else {
      out += c;
    }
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

QString BuildMetaTags(const TWizardFields& fields, const QString& freePageTopic) {
  const QString language = fields.language >= 0 && fields.language < LanguageItems().size()
                               ? LanguageItems()[fields.language]
                               : QString();
  QString block;
  block += metaLine("http-equiv", QStringLiteral("Content-Type"), QStringLiteral("text/html; charset=iso-8859-1"));
  // One robots element: several of the same name contradict each other
  // ("all" would undo "nofollow").
  block += metaLine("name", QStringLiteral("robots"),
                    fields.follow ? QStringLiteral("index, follow") : QStringLiteral("index, nofollow"));
  block += metaLine("name", QStringLiteral("language"), language);
  block += metaLine("name", QStringLiteral("keywords"), KeywordList(fields));
  block += metaLine("name", QStringLiteral("description"), fields.description);
  block += metaLine("name", QStringLiteral("distribution"), QStringLiteral("global"));
  if (fields.category >= 0 && fields.category < kPageTopics) {
    if (fields.language == 0)
      block += metaLine("name", QStringLiteral("page-topic"), QString::fromUtf8(PageTopic(fields.category).german));
    else if (fields.language == 1)
      block += metaLine("name", QStringLiteral("page-topic"), QString::fromUtf8(PageTopic(fields.category).english));
  } else if (fields.category == kCategoryOther) {
    block += metaLine("name", QStringLiteral("page-topic"), freePageTopic);
  }
  return block;
}

namespace {

// The META elements the block writes, by name and by http-equiv value
// (small letters): the page's own ones of these are replaced, every other
// META of the page stays.
bool writtenByBlock(const QString& name, const QString& httpEquiv) {
  static const QStringList names = {QStringLiteral("robots"),       QStringLiteral("language"),
                                    QStringLiteral("keywords"),     QStringLiteral("description"),
                                    QStringLiteral("distribution"), QStringLiteral("page-topic")};
  return names.contains(name) || httpEquiv == QLatin1String("content-type");
}

bool isBlank(QChar c) {
  return c == u' ' || c == u'\t';
}
bool isBreak(QChar c) {
  return c == u'\r' || c == u'\n';
}
bool isSpace(QChar c) {
  return isBlank(c) || isBreak(c) || c == u'\f';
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

// Blank lines in the markup text [from, to) of the head: a line holding
// nothing or only blanks goes with its line break.
void blankLines(const QString& t, qsizetype from, qsizetype to, QList<TRange>& cut) {
  qsizetype lineStart = from > 0 && isBreak(t[from - 1]) ? from : -1;
  for (qsizetype i = from; i < to;) {
    const qsizetype len = breakAt(t, i);
    if (len == 0) {
      if (!isBlank(t[i])) lineStart = -1;
      ++i;
      continue;
    }
    if (lineStart >= 0) cut.append({lineStart, i + len});
    lineStart = i + len;
    i += len;
  }
}

}  // namespace

std::optional<QString> InsertMetaBlock(const QString& t, const QString& block) {
  // Elements whose content is text, never tags: a "<meta" inside them stays.
  static const QStringList rawText = {QStringLiteral("SCRIPT"), QStringLiteral("STYLE"),
                                      QStringLiteral("TITLE"), QStringLiteral("TEXTAREA")};
  QList<TRange> cut;  // what goes, in page order
  qsizetype insertAt = 0;
  bool headSeen = false;
  qsizetype headEnd = -1;
  qsizetype textFrom = 0;  // start of the markup text before the next tag
  qsizetype i = 0;
  while (i < t.size()) {
    if (t[i] != u'<') {
      ++i;
      continue;
    }
    const qsizetype tagStart = i;
    if (t.mid(i, 4) == QLatin1String("<!--")) {
      const qsizetype close = t.indexOf(QLatin1String("-->"), i + 4);
      if (headEnd < 0) blankLines(t, textFrom, tagStart, cut);
      i = close < 0 ? t.size() : close + 3;
      textFrom = i;
      continue;
    }
    const QChar first = i + 1 < t.size() ? t[i + 1] : QChar();
    if (!first.isLetter() && first != u'/' && first != u'!') {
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
    if (headEnd < 0) blankLines(t, textFrom, tagStart, cut);
    i = end + 1;
    textFrom = i;

    if (name == QLatin1String("META")) {
      const QString metaName = attributeValue(tag, QStringLiteral("name")).trimmed().toLower();
      const QString httpEquiv = attributeValue(tag, QStringLiteral("http-equiv")).trimmed().toLower();
      if (!writtenByBlock(metaName, httpEquiv)) continue;
      // A META alone on its line goes with its line.
      qsizetype from = tagStart;
      while (from > 0 && isBlank(t[from - 1])) --from;
      qsizetype to = i;
      while (to < t.size() && isBlank(t[to])) ++to;
      if ((from == 0 || isBreak(t[from - 1])) && (to == t.size() || isBreak(t[to])))
        to += breakAt(t, to);
      else
        from = tagStart, to = i;
      if (!cut.isEmpty() && cut.last().to > from) cut.last().to = from;  // blank before it
      cut.append({from, to});
      textFrom = to;
      i = std::max(i, to);
      continue;
    }
    if (headEnd >= 0) {
      if (rawText.contains(name) && !tag.endsWith(u'/')) {
        const qsizetype close = t.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
        i = close < 0 ? t.size() : close;
      }
      continue;
    }
    if (name == QLatin1String("!DOCTYPE") || name == QLatin1String("HTML")) {
      if (!headSeen) insertAt = i;
    } else if (name == QLatin1String("HEAD")) {
      insertAt = i;
      headSeen = true;
    } else if (name == QLatin1String("/TITLE")) {
      if (headSeen) insertAt = i;
    } else if (name == QLatin1String("/HEAD")) {
      headEnd = tagStart;
    }
    if (rawText.contains(name) && !tag.endsWith(u'/')) {
      // Text up to the element's end tag, which is judged next.
      const qsizetype close = t.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
      i = close < 0 ? t.size() : close;
      textFrom = i;
    }
  }
  if (headEnd < 0) return std::nullopt;

  // The block in the page's own line breaks; everything else as it was.
  QString lines = block;
  lines.replace(kCrLf, lineBreakOf(t));
  QString out;
  out.reserve(t.size() + lines.size());
  qsizetype at = 0;
  bool inserted = false;
  for (const TRange& r : cut) {
    if (!inserted && insertAt <= r.from) {
      out += QStringView(t).mid(at, insertAt - at);
      out += lines;
      at = insertAt;
      inserted = true;
    }
    if (r.from < at) continue;
    out += QStringView(t).mid(at, r.from - at);
    at = r.to;
  }
  if (!inserted) {
    out += QStringView(t).mid(at, std::max<qsizetype>(0, insertAt - at));
    out += lines;
    at = std::max(at, insertAt);
  }
  out += QStringView(t).mid(at);
  return out;
}

QString BackupName(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(u'/');
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot > slash) return fileName.left(dot) + QStringLiteral(".old");
  return fileName + QStringLiteral(".old");
}

TMetaWriter::TMetaWriter(QString block, QStringList targets) : m_block(std::move(block)) {
  for (const QString& t : targets) {
    m_targets.insert(QFileInfo(t).absoluteFilePath());
    const QString real = QFileInfo(t).canonicalFilePath();
    if (!real.isEmpty()) m_targets.insert(real);
  }
}

bool TMetaWriter::InsertMetaTags(const QString& fileName) {
  // A target reached through a symbolic link is rewritten where the link
  // points, its backup beside it; the link stays a link.
  const QString path = QFileInfo(fileName).canonicalFilePath();
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  const QString backup = BackupName(path);
  // A backup must never replace the file itself, another target of this
  // finish or a backup this finish made.
  if (backup == path || m_targets.contains(backup) || m_backups.contains(backup)) return false;
  // A page its owner made read-only is left as it is.
  if (!info.isFile() || !(QFile::permissions(path) & QFileDevice::WriteOwner)) return false;

  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError) return false;
  in.close();
  // The page's bytes stay as they are; the block goes in in the page's own
  // encoding, and a UTF-8 page is not told it is Latin-1.
  QString block = m_block;
  if (PageIsUtf8(bytes)) {
    block.replace(QLatin1String("charset=iso-8859-1"), QLatin1String("charset=utf-8"));
    block = Cp1252::toUnicode(block.toUtf8());
  }
  const std::optional<QString> text = InsertMetaBlock(Cp1252::toUnicode(bytes), block);
  if (!text) return false;
  const QByteArray out = Cp1252::fromUnicode(*text);

  // The new text goes beside the file first; the file is touched only once
  // the new one is complete.
  QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.tagsmith-XXXXXX"));
  if (!temp.open()) return false;
  if (temp.write(out) != out.size() || !temp.flush()) return false;
  temp.close();
  const QString tempName = temp.fileName();
  if (!QFile::setPermissions(tempName, QFile::permissions(path))) return false;
  temp.setAutoRemove(false);
  auto dropTemp = [&] {
    QFile::remove(tempName);
    return false;
  };
  if (QFileInfo::exists(backup) && !QFile::remove(backup)) return dropTemp();
  if (!QFile::rename(path, backup)) return dropTemp();
  if (!QFile::rename(tempName, path)) {
    QFile::rename(backup, path);
    return dropTemp();
  }
  m_backups.insert(backup);
  return true;
}

}  // namespace Tagsmith
