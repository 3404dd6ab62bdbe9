/*
 * Keeps, per project and run, a line-based journal of run sessions: an "N" header, "Q" lines of
 * queued engine ids, "S" marks of engines sent their entry and "O" outcome lines. Begin opens the
 * file (anew for a normal run, behind the last whole line otherwise), reserves room and writes the
 * header and queue lines. AddSent and AddOutcome only buffer lines, and Commit writes the buffer
 * at the end offset and syncs it. Read skips a cut-off tail and zero-filled room, and Unanswered
 * derives from the sessions the engines still to send.
 */
#include "RunJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "DataNuva.h"
#include "HptMod.h"
#include "TdbDatabase.h"
#include "TdbTable.h"

namespace {

// Room taken per engine of a session: its mark and its outcome (a success
// carries the learned submit string, mostly a few hundred bytes).
constexpr qint64 kRoomPerEngine = 640;
// Fixed room of a session beside the per-engine part: with 100 queued engines Begin reserves 8192
// + 640 * 100 = 72192 bytes.
constexpr qint64 kRoomPerSession = 8192;
// Engines per "Q" line.
constexpr int kQueuedPerLine = 64;

QString systemError(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray number(qint64 n) {
  return QByteArray::number(n);
}

// An invalid time is written as 0, and fromMsecs turns 0 back into an invalid time.
qint64 msecs(const QDateTime& t) {
  return t.isValid() ? t.toMSecsSinceEpoch() : 0;
}

QDateTime fromMsecs(qint64 ms) {
  return ms == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
}

// Fields are id, mask, HTTP code, time, form number, flags (1 direct submit, 2 special) and the
// submit string in Base64, so its blanks and line ends cannot split the line; "-" stands for an
// empty one. Example: "O 5 131072 200 0 1 1 -".
QByteArray outcomeLine(const TRunOutcome& o) {
  const int flags = (o.DirectSubmit ? 1 : 0) | (o.IsSpecial ? 2 : 0);
  const QByteArray submit = o.SubmitString.isEmpty() ? QByteArray("-") : o.SubmitString.toUtf8().toBase64();
  return "O " + number(o.EngineId) + ' ' + number(o.Mask) + ' ' + number(o.HttpCode) + ' ' +
         number(msecs(o.Time)) + ' ' + number(o.FormNumber) + ' ' + number(flags) + ' ' + submit + '\n';
}

// Syncs a folder, so that a file made in it stays after a crash.
void syncFolder(const QString& folder) {
  // O_DIRECTORY makes the open fail on anything but a folder; a failed open skips the sync.
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// An engine counts as done when any session holds an outcome or a sent mark for it. Ids queued
// only in retry sessions are never listed; the rest come in order of first appearance, each once.
QList<int> TRunJournal::Contents::Unanswered() const {
  QSet<int> done;
  for (const Session& s : sessions) {
    for (auto it = s.outcomes.cbegin(); it != s.outcomes.cend(); ++it) done.insert(it.key());
    done.unite(s.sent);
  }
  QList<int> out;
  QSet<int> seen;
  for (const Session& s : sessions) {
    if (s.kind == Kind::Retry) continue;
    for (const int id : s.queued)
      if (!done.contains(id) && !seen.contains(id)) {
        seen.insert(id);
        out << id;
      }
  }
  return out;
}

// Only the path is set here; no file is opened before Begin.
TRunJournal::TRunJournal(QString folder, int projectId, int run) : m_path(PathIn(folder, projectId, run)) {}

TRunJournal::~TRunJournal() {
  Close();
}

QString TRunJournal::FileName(int projectId, int run) {
  return QStringLiteral("Run_%1_%2.log").arg(projectId).arg(run);
}

// Example: folder "/data", project 3, run 7 gives "/data/Run_3_7.log"; an empty folder leaves the
// bare file name.
QString TRunJournal::PathIn(const QString& folder, int projectId, int run) {
  QString f = folder;
  if (!f.isEmpty() && !f.endsWith(u'/')) f += u'/';
  return f + FileName(projectId, run);
}

QString TRunJournal::ReportFolder() {
  // Without a report folder, Read returns empty contents and Remove returns false.
  if (!Data || !Data->DetTbl) return {};
  if (const TdbDatabase* db = TdbDatabase::byAlias(Data->DetTbl->databaseName()))
    if (!db->location().isEmpty()) return db->location();
  return TData::ProjectFolder();
}

TRunJournal::Contents TRunJournal::Read(int projectId, int run) {
  const QString folder = ReportFolder();
  if (folder.isEmpty()) return {};
  return Read(PathIn(folder, projectId, run));
}

bool TRunJournal::Remove(int projectId, int run) {
  const QString folder = ReportFolder();
  if (folder.isEmpty()) return false;
  const QString path = PathIn(folder, projectId, run);
  // A journal that is already absent counts as removed.
  return !QFile::exists(path) || QFile::remove(path);
}

TRunJournal::Contents TRunJournal::Read(const QString& path) {
  Contents c;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return c;
  c.exists = true;
  QByteArray data = f.readAll();
  // The room not used yet reads as zeros; a line a crash cut off has no
  // line end.
  const qsizetype zero = data.indexOf('\0');
  if (zero >= 0) data.truncate(zero);
  const qsizetype lastEnd = data.lastIndexOf('\n');
  // With no line end at all, lastEnd is -1 and the data becomes empty.
  data.truncate(lastEnd + 1);
  Session* s = nullptr;
  for (const QByteArray& line : data.split('\n')) {
    const QList<QByteArray> p = line.split(' ');
    // Every record tag is one character; other lines are skipped.
    if (p.isEmpty() || p[0].size() != 1) continue;
    bool ok = true;
    // A missing or unparsable field clears ok, which drops the record being built.
    auto num = [&](int i) -> qint64 {
      bool good = false;
      const qint64 v = i < p.size() ? p[i].toLongLong(&good) : 0;
      ok = ok && good;
      return v;
    };
    switch (p[0][0]) {
      case 'N': {
        Session head;
        // 'r' means retry, 'c' continued; any other letter or none means normal.
        const char kind = p.value(1).isEmpty() ? 'n' : p[1][0];
        head.kind = kind == 'r' ? Kind::Retry : kind == 'c' ? Kind::Continued : Kind::Normal;
        head.start = fromMsecs(num(2));
        head.skipped = static_cast<int>(num(3));
        head.base = {static_cast<int>(num(4)), static_cast<int>(num(5)), static_cast<int>(num(6)),
                     static_cast<int>(num(7))};
        if (!ok) break;
        c.sessions << head;
        s = &c.sessions.last();
        break;
      }
      case 'Q':
        // Lines before the first header have no session to join and are skipped.
        if (!s) break;
        for (int i = 1; i < p.size(); ++i) {
          bool good = false;
          const int id = p[i].toInt(&good);
          // Each bad id in a queue line is skipped on its own.
          if (good) s->queued << id;
        }
        break;
      case 'S': {
        const int id = static_cast<int>(num(1));
        if (s && ok) s->sent.insert(id);
        break;
      }
      case 'O': {
        TRunOutcome o;
        o.EngineId = static_cast<int>(num(1));
        o.Mask = static_cast<int>(num(2));
        o.HttpCode = static_cast<int>(num(3));
        o.Time = fromMsecs(num(4));
        o.FormNumber = static_cast<int>(num(5));
        const int flags = static_cast<int>(num(6));
        // An outcome needs all eight fields; a later outcome for the same engine replaces the
        // earlier one in its session.
        if (!s || !ok || p.size() < 8) break;
        o.DirectSubmit = flags & 1;
        o.IsSpecial = flags & 2;
        if (p[7] != "-") o.SubmitString = QString::fromUtf8(QByteArray::fromBase64(p[7]));
        s->outcomes.insert(o.EngineId, o);
        break;
      }
      default:
        break;
    }
  }
  return c;
}

bool TRunJournal::fail(const QString& what) {
  m_error = what;
  return false;
}

// Writes at m_end, looping over partial writes and EINTR. m_end advances only after fdatasync
// succeeds, so a failed Commit is later retried at the same offset.
bool TRunJournal::writeAt(const QByteArray& data) {
  qint64 done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(m_fd, data.constData() + done, static_cast<size_t>(data.size() - done),
                               static_cast<off_t>(m_end + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError(errno));
    }
    done += n;
  }
  if (::fdatasync(m_fd) != 0) return fail(systemError(errno));
  ++m_syncs;
  m_end += data.size();
  return true;
}

bool TRunJournal::Begin(const Session& head) {
  Close();
  m_error.clear();
  m_pending.clear();
  const QByteArray path = QFile::encodeName(m_path);
  const bool existed = QFileInfo::exists(m_path);
  // A new run starts its journal anew; a repeat or a continuation adds.
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  // Only a normal run truncates; a retry or continuation keeps the earlier sessions.
  if (head.kind == Kind::Normal) flags |= O_TRUNC;
  m_fd = ::open(path.constData(), flags, 0600);
  if (m_fd < 0) return fail(systemError(errno));
  m_created = !existed;
  // Records go behind the last whole one.
  m_end = 0;
  if (head.kind != Kind::Normal) {
    QFile f(m_path);
    if (f.open(QIODevice::ReadOnly)) {
      QByteArray data = f.readAll();
      const qsizetype zero = data.indexOf('\0');
      if (zero >= 0) data.truncate(zero);
      // With no line end, or an unreadable file, m_end stays 0.
      m_end = data.lastIndexOf('\n') + 1;
    }
  }
  // Abandon later cuts the file back to this offset.
  m_sessionStart = m_end;
  // What lies behind (room not used, a line cut off) goes; then the
  // session's room is taken.
  if (::ftruncate(m_fd, static_cast<off_t>(m_end)) != 0) return fail(systemError(errno));
  const qint64 room = kRoomPerSession + kRoomPerEngine * head.queued.size();
  const int rc = ::posix_fallocate(m_fd, static_cast<off_t>(m_end), static_cast<off_t>(room));
  // EOPNOTSUPP and EINVAL mean the file system cannot reserve room, so writing goes on without it;
  // any other error undoes the session.
  if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) {
    ::ftruncate(m_fd, static_cast<off_t>(m_end));
    return fail(systemError(rc));
  }

  QByteArray text = "N " + QByteArray(1, static_cast<char>(head.kind)) + ' ' + number(msecs(head.start)) +
                    ' ' + number(head.skipped) + ' ' + number(head.base.PrjSuc) + ' ' +
                    number(head.base.PrjFai) + ' ' + number(head.base.PrjTio) + ' ' +
                    number(head.base.PrjSki) + '\n';
  // Example: 130 queued engines give "Q" lines of 64, 64 and 2 ids.
  for (int i = 0; i < head.queued.size(); i += kQueuedPerLine) {
    text += 'Q';
    for (int k = i; k < qMin(i + kQueuedPerLine, int(head.queued.size())); ++k)
      text += ' ' + number(head.queued[k]);
    text += '\n';
  }
  // A failed write cuts the file back to the session start.
  if (!writeAt(text)) {
    ::ftruncate(m_fd, static_cast<off_t>(m_sessionStart));
    return false;
  }
  // A file made now stays after a crash.
  if (m_created) syncFolder(QFileInfo(m_path).absolutePath());
  return true;
}

// A session that began at offset 0 is the file's only content, so the file is removed; otherwise
// the file is cut back to the session start and synced.
void TRunJournal::Abandon() {
  if (m_fd < 0) return;
  m_pending.clear();
  if (m_sessionStart <= 0) {
    Close();
    QFile::remove(m_path);
    return;
  }
  ::ftruncate(m_fd, static_cast<off_t>(m_sessionStart));
  ::fdatasync(m_fd);
  Close();
}

// Buffered only; nothing reaches the file before Commit.
void TRunJournal::AddSent(int engineId) {
  m_pending += "S " + number(engineId) + '\n';
}

void TRunJournal::AddOutcome(const TRunOutcome& outcome) {
  m_pending += outcomeLine(outcome);
}

// An empty buffer succeeds even when the journal is closed. On failure the buffer is kept, so a
// later Commit writes it again.
bool TRunJournal::Commit() {
  if (m_pending.isEmpty()) return true;
  if (m_fd < 0) return fail(QStringLiteral("closed"));
  m_error.clear();
  if (!writeAt(m_pending)) return false;
  m_pending.clear();
  return true;
}

// Closing twice is harmless; buffered lines are kept.
void TRunJournal::Close() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
}
