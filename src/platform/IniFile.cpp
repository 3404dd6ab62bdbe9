/*
 * Reads and writes INI text files as lists of lines. parsed() decodes a file as code page 1252,
 * splits it on any line break and keeps the result in a process-wide cache per absolute path,
 * reused while the file's modification time and size stay the same; an index of sections and keys
 * is built lazily on the first lookup. Reads go through that index, while writes copy the lines,
 * edit them with linear scans and pass them to store, which writes the whole file with CRLF breaks
 * and refreshes the cache. Between an outermost beginUpdate and its endUpdate, store only keeps
 * the lines in m_pending, and parsed returns them, so a batch of writes reaches the disk once.
 */
#include "IniFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <memory>

#include "Cp1252.h"

namespace {

// The name is what lies between '[' and the first ']', trimmed; anything after ']' is ignored, so
// "  [ Main ] ;x" gives "Main", and "[]" gives an empty name.
bool isSectionLine(const QString& line, QString* name) {
  const QString t = line.trimmed();
  if (t.size() < 2 || !t.startsWith(u'[')) return false;
  const qsizetype close = t.indexOf(u']');
  if (close < 0) return false;
  if (name) *name = t.mid(1, close - 1).trimmed();
  return true;
}

// Splits "key=value"; false for lines that carry no key.
bool splitKeyLine(const QString& line, QString* key, QString* value) {
  // The key ends at the first '=', so "a=b=c" gives key "a" and value "b=c"; a key starting with
  // ';' marks a comment line.
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 0) return false;
  const QString k = line.left(eq).trimmed();
  if (k.isEmpty() || k.startsWith(u';')) return false;
  if (key) *key = k;
  if (value) *value = line.mid(eq + 1).trimmed();
  return true;
}

bool sameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Case folding makes the index keys match whatever case a caller uses, as sameName does for the
// linear scans.
QString fold(const QString& name) {
  return name.toCaseFolded();
}

}  // namespace

// The lines of a file with an index of its sections and keys, built once on
// first use, so that reading a file costs time in proportion to its size.
struct IniFile::Parsed {
  // Only the first section of a name is indexed; end is the line of the next header of any name,
  // or the line count.
  struct Section {
    qsizetype begin = 0;  // the line after the header
    qsizetype end = 0;
    QHash<QString, qsizetype> keys;  // folded key -> first line of that key
    QStringList keyOrder;            // keys as written, each once, in file order
  };

  QStringList lines;

  const Section* section(const QString& name) const {
    index();
    const auto it = m_sections.constFind(fold(name));
    return it == m_sections.constEnd() ? nullptr : &it.value();
  }
  const QStringList& sectionOrder() const {
    index();
    return m_sectionOrder;
  }

 private:
  // Runs once per Parsed, from const accessors, hence the mutable members. Keys before any header,
  // and keys of a repeated section, are not indexed, and a repeated key keeps the line of its
  // first occurrence.
  void index() const {
    if (m_indexed) return;
    m_indexed = true;
    Section* current = nullptr;  // the open section, when it is the first of its name
    for (qsizetype i = 0; i < lines.size(); ++i) {
      QString name;
      if (isSectionLine(lines[i], &name)) {
        if (current) current->end = i;
        current = nullptr;
        const QString key = fold(name);
        if (!m_sections.contains(key)) {
          m_sectionOrder.append(name);
          current = &m_sections[key];
          current->begin = i + 1;
          current->end = lines.size();
        }
        continue;
      }
      QString k;
      if (current && splitKeyLine(lines[i], &k, nullptr)) {
        const QString fk = fold(k);
        if (!current->keys.contains(fk)) {
          current->keys.insert(fk, i);
          current->keyOrder.append(k);
        }
      }
    }
  }

  mutable bool m_indexed = false;
  mutable QHash<QString, Section> m_sections;
  mutable QStringList m_sectionOrder;
};

namespace {

// Parsed files shared by every IniFile object of the process, re-read when
// the file on disk changed behind our back.
struct CachedFile {
  QDateTime modified;
  qint64 size = -1;
  std::shared_ptr<const IniFile::Parsed> parsed;
};

QHash<QString, CachedFile>& cache() {
  static QHash<QString, CachedFile> c;
  return c;
}

// Absolute paths let different spellings of the same file share one cache entry.
QString cacheKey(const QString& fileName) {
  return QFileInfo(fileName).absoluteFilePath();
}

std::shared_ptr<const IniFile::Parsed> makeParsed(QStringList lines) {
  auto p = std::make_shared<IniFile::Parsed>();
  p->lines = std::move(lines);
  return p;
}

// [begin, end) line range of the body of the first section with that name;
// begin is the line after the header. -1 when there is none.
std::pair<qsizetype, qsizetype> sectionRange(const QStringList& lines, const QString& section) {
  qsizetype begin = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString name;
    if (!isSectionLine(lines[i], &name)) continue;
    if (begin >= 0) return {begin, i};
    if (sameName(name, section)) begin = i + 1;
  }
  return {begin, begin >= 0 ? lines.size() : -1};
}

qsizetype findKeyLine(const QStringList& lines, qsizetype begin, qsizetype end, const QString& key,
                      QString* value) {
  for (qsizetype i = begin; i < end; ++i) {
    QString k;
    // The first match wins, in the same way as the index's first-occurrence rule.
    if (splitKeyLine(lines[i], &k, value) && sameName(k, key)) return i;
  }
  return -1;
}

bool parseInt(const QString& text, int* out) {
  QString t = text.trimmed();
  bool ok = false;
  int v = 0;
  // "$1F" and "0x1f" both give 31; on failure *out is left as it was.
  if (t.startsWith(u'$'))
    v = t.mid(1).toInt(&ok, 16);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = t.mid(2).toInt(&ok, 16);
  else
    v = t.toInt(&ok, 10);
  if (ok) *out = v;
  return ok;
}

}  // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

IniFile::~IniFile() {
  // An open batch is written at destruction, however deeply it is nested.
  if (m_updating > 0) {
    m_updating = 1;
    endUpdate();
  }
}

void IniFile::beginUpdate() {
  // Only the outermost call drops edits left pending, so nested batches share one set of pending
  // lines.
  if (m_updating++ == 0) m_pending.reset();
}

bool IniFile::endUpdate() {
  // An unbalanced call or an inner level returns true; only the outermost level writes, and only
  // if a write was made.
  if (m_updating == 0 || --m_updating > 0) return true;
  if (!m_pending) return true;
  const auto pending = std::move(m_pending);
  m_pending.reset();
  return store(pending->lines);
}

std::shared_ptr<const IniFile::Parsed> IniFile::parsed() const {
  // Edits made inside a batch are visible to reads before they reach the disk.
  if (m_pending) return m_pending;
  const QString key = cacheKey(m_fileName);
  const QFileInfo info(m_fileName);
  // A missing file reads as empty and drops any stale entry from the cache.
  if (!info.exists()) {
    cache().remove(key);
    return makeParsed({});
  }
  auto it = cache().find(key);
  if (it != cache().end() && it->modified == info.lastModified() && it->size == info.size())
    return it->parsed;
  QFile f(m_fileName);
  // An unreadable file reads as empty and is not cached, so the next call tries again.
  if (!f.open(QIODevice::ReadOnly)) return makeParsed({});
  QString text = Cp1252::decodeText(f.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  QStringList result = text.split(u'\n');
  // The break after the last line leaves an empty piece: "a\r\nb\r\n" gives ["a","b"].
  if (!result.isEmpty() && result.last().isEmpty()) result.removeLast();
  auto p = makeParsed(std::move(result));
  cache().insert(key, CachedFile{info.lastModified(), info.size(), p});
  return p;
}

QStringList IniFile::lines() const {
  return parsed()->lines;
}

bool IniFile::store(const QStringList& lines) const {
  // Inside a batch nothing is written; the call reports success.
  if (m_updating > 0) {
    m_pending = makeParsed(lines);
    return true;
  }
  QString text;
  // Every line, the last included, ends with CRLF, the mirror of the trailing-piece removal in
  // parsed.
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  // Code page 1252 when every character fits, else UTF-8 with a mark: no
  // character is ever turned into "?".
  const QByteArray bytes = Cp1252::encodeText(text);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old file in place.
  QSaveFile f(m_fileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (m_ownerOnly) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) return false;
  if (m_ownerOnly) QFile::setPermissions(m_fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QFileInfo info(m_fileName);
  // The cache takes the written lines with the new file's time and size, so the next read needs no
  // re-read.
  cache().insert(cacheKey(m_fileName), CachedFile{info.lastModified(), info.size(), makeParsed(lines)});
  return true;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
  const auto p = parsed();
  const Parsed::Section* s = p->section(section);
  if (!s) return def;
  const auto it = s->keys.constFind(fold(key));
  if (it == s->keys.constEnd()) return def;
  QString value;
  splitKeyLine(p->lines[it.value()], nullptr, &value);
  return value;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
  int v = def;
  // A missing key gives an empty string, which fails to parse, so def is returned.
  return parseInt(readString(section, key, QString()), &v) ? v : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
  // Any nonzero integer is true; text such as "true" is no integer and gives def.
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const {
  bool ok = false;
  const double v = readString(section, key, QString()).toDouble(&ok);
  return ok ? v : def;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  QString cleanKey = key.trimmed();
  // A key holding '=' would split differently when read back.
  if (section.trimmed().isEmpty() || cleanKey.isEmpty() || cleanKey.contains(u'=')) return false;
  QString cleanValue = value;
  cleanValue.replace(u'\r', u' ').replace(u'\n', u' ');  // one line per key
  QStringList l = lines();
  const auto [begin, end] = sectionRange(l, section);
  const QString line = cleanKey + u'=' + cleanValue;
  if (begin < 0) {
    // A new section goes at the end, after a blank line unless one is already there.
    if (!l.isEmpty() && !l.last().trimmed().isEmpty()) l.append(QString());
    l.append(u'[' + section + u']');
    l.append(line);
    return store(l);
  }
  const qsizetype at = findKeyLine(l, begin, end, cleanKey, nullptr);
  if (at >= 0) {
    l[at] = line;
  } else {
    qsizetype insertAt = end;
    while (insertAt > begin && l[insertAt - 1].trimmed().isEmpty()) --insertAt;
    l.insert(insertAt, line);
  }
  return store(l);
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value) {
  return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value) {
  return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeFloat(const QString& section, const QString& key, double value) {
  // Fifteen significant digits keep most doubles exact across a write and a read.
  return writeString(section, key, QString::number(value, 'g', 15));
}

QStringList IniFile::readSection(const QString& section) const {
  const auto p = parsed();
  const Parsed::Section* s = p->section(section);
  // Keys come in file order, spelled as they are first written.
  return s ? s->keyOrder : QStringList();
}

QStringList IniFile::readSections() const {
  return parsed()->sectionOrder();
}

QStringList IniFile::readSectionValues(const QString& section) const {
  const auto p = parsed();
  const Parsed::Section* s = p->section(section);
  QStringList out;
  if (!s) return out;
  out.reserve(s->keyOrder.size());
  for (const QString& k : s->keyOrder) {
    QString value;
    // The value comes back trimmed and the key keeps its spelling in the file.
    splitKeyLine(p->lines[s->keys.value(fold(k))], nullptr, &value);
    out.append(k + u'=' + value);
  }
  return out;
}

bool IniFile::sectionExists(const QString& section) const {
  return parsed()->section(section) != nullptr;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
  const Parsed::Section* s = parsed()->section(section);
  return s && s->keys.contains(fold(key));
}

bool IniFile::eraseSection(const QString& section) {
  QStringList l = lines();
  bool changed = false;
  for (;;) {
    const auto [begin, end] = sectionRange(l, section);
    if (begin < 0) break;
    // begin - 1 is the header line; the loop repeats until no section of that name is left, so
    // repeated sections go too.
    l.erase(l.begin() + (begin - 1), l.begin() + end);
    changed = true;
  }
  // With no such section nothing is written and the call reports success.
  return changed ? store(l) : true;
}

bool IniFile::deleteKey(const QString& section, const QString& key) {
  QStringList l = lines();
  const auto [begin, end] = sectionRange(l, section);
  if (begin < 0) return true;
  const qsizetype at = findKeyLine(l, begin, end, key, nullptr);
  if (at < 0) return true;
  // Only the first matching key line in the first section of that name is removed.
  l.removeAt(at);
  return store(l);
}
