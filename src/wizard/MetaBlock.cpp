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

// Lines as a string list takes a text: split at CR LF, LF or CR; a final
// line break ends the last line.
QStringList splitLines(const QString& text) {
  QString t = text;
  t.replace(kCrLf, QStringLiteral("\n")).replace(u'\r', u'\n');
  QStringList lines = t.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString joinLines(const QStringList& lines) {
  QString out;
  for (const QString& l : lines) out += l + kCrLf;
  return out;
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
  block += metaLine("name", QStringLiteral("robots"), QStringLiteral("index"));
  block += metaLine("name", QStringLiteral("robots"), fields.follow ? QStringLiteral("follow") : QStringLiteral("nofollow"));
  block += metaLine("name", QStringLiteral("language"), language);
  block += metaLine("name", QStringLiteral("keywords"), KeywordList(fields));
  block += metaLine("name", QStringLiteral("description"), fields.description);
  block += metaLine("name", QStringLiteral("distribution"), QStringLiteral("global"));
  block += metaLine("name", QStringLiteral("robots"), QStringLiteral("all"));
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

std::optional<QString> InsertMetaBlock(const QString& source, const QString& block) {
  QString t = joinLines(splitLines(source));
  qsizetype insertAt = 0;
  bool headSeen = false;
  qsizetype headEnd = -1;
  bool inTag = false;
  qsizetype tagStart = 0;
  QString tagText;
  qsizetype i = 0;
  while (i < t.size() - 1) {
    const QChar ch = t[i];
    if (!inTag) {
      if (ch == u'<') {
        inTag = true;
        tagStart = i;
        tagText.clear();
      }
      ++i;
      continue;
    }
    if ((ch == u'"' || ch == u'\'') && opensValue(t, i)) {
      // A quoted value may hold ">": it does not end the tag.
      const qsizetype close = t.indexOf(ch, i + 1);
      const qsizetype stop = close < 0 ? t.size() : close + 1;
      tagText += t.mid(i, stop - i);
      i = stop;
      continue;
    }
    if (ch != u'>') {
      tagText += ch;
      ++i;
      continue;
    }
    inTag = false;
    const QString judged = tagText.trimmed().toUpper();
    if (judged == QLatin1String("HEAD")) {
      insertAt = i + 1;
      headSeen = true;
    } else if (judged == QLatin1String("/TITLE")) {
      if (headSeen) insertAt = i + 1;
    } else if (judged.startsWith(QLatin1String("META"))) {
      t.remove(tagStart, i - tagStart + 1);
      i = tagStart;
      continue;
    } else if (judged == QLatin1String("/HEAD")) {
      t.insert(insertAt, block);
      headEnd = i + block.size();
      break;
    }
    ++i;
  }
  if (headEnd < 0) return std::nullopt;

  // Every line break becomes CR LF; blank lines in the head go, the rest of
  // the page stays as it was.
  auto normalized = [](QString x) {
    x.replace(kCrLf, QStringLiteral("\n")).replace(u'\r', u'\n');
    return x.replace(u'\n', kCrLf);
  };
  QString head = normalized(t.left(headEnd));
  const QString rest = normalized(t.mid(headEnd));
  for (qsizetype blank = head.indexOf(QStringLiteral("\r\n\r\n")); blank >= 0;
       blank = head.indexOf(QStringLiteral("\r\n\r\n"), blank))
    head.remove(blank, 2);
  return head + rest;
}

QString BackupName(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(u'/');
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot > slash) return fileName.left(dot) + QStringLiteral(".old");
  return fileName + QStringLiteral(".old");
}

TMetaWriter::TMetaWriter(QString block, QStringList targets) : m_block(std::move(block)) {
  for (const QString& t : targets) m_targets.insert(QFileInfo(t).absoluteFilePath());
}

bool TMetaWriter::InsertMetaTags(const QString& fileName) {
  const QFileInfo info(fileName);
  const QString path = info.absoluteFilePath();
  const QString backup = BackupName(path);
  // A backup must never replace the file itself, another target of this
  // finish or a backup this finish made.
  if (backup == path || m_targets.contains(backup) || m_backups.contains(backup)) return false;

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
  const QByteArray out = Cp1252::fromUnicode(joinLines(splitLines(*text)));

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
