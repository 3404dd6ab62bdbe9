#include "AnswerPages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include "DataNuva.h"
#include "IniFile.h"
#include "NuvaMethods.h"

namespace {

const QString kEncodingList = QStringLiteral("Zeichensatz.txt");

// An encoding name as a page's content type may carry it.
bool plausibleEncoding(const QByteArray& name) {
  if (name.isEmpty() || name.size() > 40) return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.' || c == ':'))
      return false;
  return true;
}

// A file's state: a list or folder read before is read again only when it
// changed.
struct Stamp {
  QDateTime modified;
  qint64 size = -1;
  bool operator==(const Stamp& o) const { return modified == o.modified && size == o.size; }
};

Stamp stampOf(const QFileInfo& info) {
  return {info.lastModified(), info.size()};
}

struct EncodingCache {
  QMutex lock;
  QString list;
  Stamp stamp;
  QHash<QString, QByteArray> byFile;
};

EncodingCache& encodings() {
  static EncodingCache cache;
  return cache;
}

struct FolderCache {
  QMutex lock;
  QString folder;
  Stamp stamp;
  QHash<QString, QString> byLowerName;
};

FolderCache& folders() {
  static FolderCache cache;
  return cache;
}

// The start of a run from its section: "startdate" as the run wrote it
// (day.month.year) and "starttime".
QDateTime runStart(const IniFile& ini, const QString& section) {
  const QString date = ini.readString(section, QStringLiteral("startdate"), QString()).trimmed();
  const QString time = ini.readString(section, QStringLiteral("starttime"), QString()).trimmed();
  QDate d;
  for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "yyyy-MM-dd"}) {
    d = QDate::fromString(date, QString::fromLatin1(format));
    if (d.isValid()) break;
  }
  if (!d.isValid()) return {};
  if (d.year() < 1950) d = d.addYears(100);
  QTime t = QTime::fromString(time, QStringLiteral("hh:mm:ss"));
  if (!t.isValid()) t = QTime::fromString(time, QStringLiteral("h:mm:ss"));
  if (!t.isValid()) t = QTime(0, 0);
  return QDateTime(d, t);
}

// The engine part of an older page name ("Load<n>_<name>.html" or
// "<name>.html"), lower-cased.
QString olderEngine(const QString& fileName) {
  static const QRegularExpression followUp(QStringLiteral("^Load\\d+_(.+)\\.html$"),
                                           QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = followUp.match(fileName);
  QString name = m.hasMatch() ? m.captured(1) : fileName.left(fileName.size() - 5);
  return name.toLower();
}

}  // namespace

namespace AnswerPages {

QString FileName(int engineId, int followUpPage) {
  return followUpPage >= 0 ? QStringLiteral("Load%1_%2.html").arg(followUpPage).arg(engineId)
                           : QStringLiteral("%1.html").arg(engineId);
}

QString OlderFileName(const QString& engineName, int followUpPage) {
  const QString safe = SafeFileName(engineName);
  return followUpPage >= 0 ? QStringLiteral("Load%1_%2.html").arg(followUpPage).arg(safe)
                           : safe + QStringLiteral(".html");
}

QString PagePath(const QString& folder, int engineId, int followUpPage) {
  return folder + FileName(engineId, followUpPage);
}

QString EncodingListName() {
  return kEncodingList;
}

bool KeepEncoding(const QString& pagePath, const QByteArray& encoding) {
  if (!plausibleEncoding(encoding)) return false;
  const QFileInfo page(pagePath);
  // One line a page, appended: a page kept again gets a later line, which
  // counts.
  QFile list(page.dir().filePath(kEncodingList));
  if (!list.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const QByteArray line = page.fileName().toUtf8() + '=' + encoding + '\n';
  return list.write(line) == line.size() && list.flush();
}

QByteArray KeptEncoding(const QString& pagePath) {
  const QFileInfo page(pagePath);
  const QFileInfo list(page.dir().filePath(kEncodingList));
  if (!list.isFile()) return {};
  EncodingCache& cache = encodings();
  QMutexLocker locker(&cache.lock);
  const Stamp stamp = stampOf(list);
  if (cache.list != list.filePath() || !(cache.stamp == stamp)) {
    cache.byFile.clear();
    QFile f(list.filePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
      const qsizetype eq = line.lastIndexOf('=');
      if (eq <= 0) continue;
      const QByteArray encoding = line.mid(eq + 1).trimmed();
      if (plausibleEncoding(encoding)) cache.byFile.insert(QString::fromUtf8(line.left(eq)), encoding);
    }
    cache.list = list.filePath();
    cache.stamp = stamp;
  }
  return cache.byFile.value(page.fileName());
}

QString Find(const QString& folder, int engineId, const QString& engineName, bool* byId) {
  if (byId) *byId = false;
  if (engineId > 0) {
    const QString own = PagePath(folder, engineId);
    if (QFileInfo(own).isFile()) {
      if (byId) *byId = true;
      return own;
    }
  }
  if (engineName.isEmpty()) return {};
  const QString wanted = OlderFileName(engineName);
  if (wanted == QLatin1String(".html")) return {};
  if (QFileInfo(folder + wanted).isFile()) return folder + wanted;
  // Names differing only in letter case count as the same file, as they
  // did where the pages were first kept.
  const QFileInfo dir(folder);
  if (!dir.isDir()) return {};
  FolderCache& cache = folders();
  QMutexLocker locker(&cache.lock);
  const Stamp stamp{dir.lastModified(), 0};
  if (cache.folder != folder || !(cache.stamp == stamp)) {
    cache.byLowerName.clear();
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& n : names) cache.byLowerName.insert(n.toLower(), n);
    cache.folder = folder;
    cache.stamp = stamp;
  }
  const QString found = cache.byLowerName.value(wanted.toLower());
  return found.isEmpty() ? QString() : folder + found;
}

int MoveOlderPages(const std::function<QSet<QString>(int project, int run)>& engineNames) {
  const QString html = ExeDir() + QStringLiteral("Html/");
  QDir dir(html);
  if (!dir.exists()) return 0;
  QFileInfoList pages;
  for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.html")}, QDir::Files)) {
    // The report view's own page lives there too.
    if (info.fileName().compare(QLatin1String("Resultreport.html"), Qt::CaseInsensitive) == 0) continue;
    pages.append(info);
  }
  if (pages.isEmpty()) return 0;
  // The older version emptied the folder at the start of every run: what is
  // left came from its last run, written from that run's start on.
  QDateTime written;
  for (const QFileInfo& p : std::as_const(pages)) {
    const QDateTime t = p.lastModified();
    if (!written.isValid() || t < written) written = t;
  }
  const IniFile ini(TData::ProjectIniName());
  static const QRegularExpression runSection(QStringLiteral("^detail(\\d{1,10})_(\\d{1,10})$"),
                                             QRegularExpression::CaseInsensitiveOption);
  int project = -1;
  int run = -1;
  QDateTime chosen;
  for (const QString& section : ini.readSections()) {
    const QRegularExpressionMatch m = runSection.match(section);
    if (!m.hasMatch()) continue;
    const QDateTime start = runStart(ini, section);
    // The start is kept to the second; the first page came after it.
    if (!start.isValid() || start > written.addSecs(1)) continue;
    if (!chosen.isValid() || start > chosen) {
      chosen = start;
      project = m.captured(1).toInt();
      run = m.captured(2).toInt();
    }
  }
  if (project < 0 || run < 1) return 0;
  const QSet<QString> engines = engineNames ? engineNames(project, run) : QSet<QString>();
  if (engines.isEmpty()) return 0;
  const QString target = AnswerFolder(project, run);
  // Names differing only in letter case name the same page.
  QSet<QString> present;
  for (const QString& n : QDir(target).entryList(QDir::Files | QDir::Hidden)) present.insert(n.toLower());
  int moved = 0;
  for (const QFileInfo& p : std::as_const(pages)) {
    if (!engines.contains(olderEngine(p.fileName()))) continue;
    // Never over a page of the same name.
    if (present.contains(p.fileName().toLower())) continue;
    if (!QDir().mkpath(target)) return moved;
    if (QFile::rename(p.filePath(), target + p.fileName())) {
      present.insert(p.fileName().toLower());
      ++moved;
    }
  }
  return moved;
}

}  // namespace AnswerPages
