#include "IniFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include "Cp1252.h"

namespace {

// Parsed files shared by every IniFile object of the process, re-read when
// the file on disk changed behind our back.
struct CachedFile {
  QDateTime modified;
  qint64 size = -1;
  QStringList lines;
};

QHash<QString, CachedFile>& cache() {
  static QHash<QString, CachedFile> c;
  return c;
}

QString cacheKey(const QString& fileName) {
  return QFileInfo(fileName).absoluteFilePath();
}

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
    if (splitKeyLine(lines[i], &k, value) && sameName(k, key)) return i;
  }
  return -1;
}

bool parseInt(const QString& text, int* out) {
  QString t = text.trimmed();
  bool ok = false;
  int v = 0;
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
  if (m_updating > 0) {
    m_updating = 1;
    endUpdate();
  }
}

void IniFile::beginUpdate() {
  if (m_updating++ == 0) m_pendingValid = false;
}

bool IniFile::endUpdate() {
  if (m_updating == 0 || --m_updating > 0) return true;
  if (!m_pendingValid) return true;
  m_pendingValid = false;
  return store(m_pending);
}

QStringList IniFile::lines() const {
  if (m_pendingValid) return m_pending;
  const QString key = cacheKey(m_fileName);
  const QFileInfo info(m_fileName);
  if (!info.exists()) {
    cache().remove(key);
    return {};
  }
  auto it = cache().find(key);
  if (it != cache().end() && it->modified == info.lastModified() && it->size == info.size()) return it->lines;
  QFile f(m_fileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = f.readAll();
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF"))
    text = QString::fromUtf8(bytes.mid(3));
  else
    text = Cp1252::toUnicode(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  QStringList result = text.split(u'\n');
  if (!result.isEmpty() && result.last().isEmpty()) result.removeLast();
  cache().insert(key, CachedFile{info.lastModified(), info.size(), result});
  return result;
}

bool IniFile::store(const QStringList& lines) const {
  if (m_updating > 0) {
    m_pending = lines;
    m_pendingValid = true;
    return true;
  }
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += Cp1252::fromUnicode(line);
    bytes += "\r\n";
  }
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
  cache().insert(cacheKey(m_fileName), CachedFile{info.lastModified(), info.size(), lines});
  return true;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
  const QStringList l = lines();
  const auto [begin, end] = sectionRange(l, section);
  if (begin < 0) return def;
  QString value;
  if (findKeyLine(l, begin, end, key, &value) < 0) return def;
  return value;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
  int v = def;
  return parseInt(readString(section, key, QString()), &v) ? v : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const {
  bool ok = false;
  const double v = readString(section, key, QString()).toDouble(&ok);
  return ok ? v : def;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  QString cleanKey = key.trimmed();
  if (section.trimmed().isEmpty() || cleanKey.isEmpty() || cleanKey.contains(u'=')) return false;
  QString cleanValue = value;
  cleanValue.replace(u'\r', u' ').replace(u'\n', u' ');  // one line per key
  QStringList l = lines();
  const auto [begin, end] = sectionRange(l, section);
  const QString line = cleanKey + u'=' + cleanValue;
  if (begin < 0) {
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
  return writeString(section, key, QString::number(value, 'g', 15));
}

QStringList IniFile::readSection(const QString& section) const {
  const QStringList l = lines();
  const auto [begin, end] = sectionRange(l, section);
  QStringList keys;
  for (qsizetype i = begin; begin >= 0 && i < end; ++i) {
    QString k;
    if (!splitKeyLine(l[i], &k, nullptr)) continue;
    bool seen = false;
    for (const QString& have : keys) seen = seen || sameName(have, k);
    if (!seen) keys.append(k);
  }
  return keys;
}

QStringList IniFile::readSections() const {
  QStringList names;
  for (const QString& line : lines()) {
    QString name;
    if (!isSectionLine(line, &name)) continue;
    bool seen = false;
    for (const QString& have : names) seen = seen || sameName(have, name);
    if (!seen) names.append(name);
  }
  return names;
}

QStringList IniFile::readSectionValues(const QString& section) const {
  QStringList out;
  for (const QString& k : readSection(section)) out.append(k + u'=' + readString(section, k, QString()));
  return out;
}

bool IniFile::sectionExists(const QString& section) const {
  return sectionRange(lines(), section).first >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
  const QStringList l = lines();
  const auto [begin, end] = sectionRange(l, section);
  return begin >= 0 && findKeyLine(l, begin, end, key, nullptr) >= 0;
}

bool IniFile::eraseSection(const QString& section) {
  QStringList l = lines();
  bool changed = false;
  for (;;) {
    const auto [begin, end] = sectionRange(l, section);
    if (begin < 0) break;
    l.erase(l.begin() + (begin - 1), l.begin() + end);
    changed = true;
  }
  return changed ? store(l) : true;
}

bool IniFile::deleteKey(const QString& section, const QString& key) {
  QStringList l = lines();
  const auto [begin, end] = sectionRange(l, section);
  if (begin < 0) return true;
  const qsizetype at = findKeyLine(l, begin, end, key, nullptr);
  if (at < 0) return true;
  l.removeAt(at);
  return store(l);
}
