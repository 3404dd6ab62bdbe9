/*
 * Opens an archive whose last ArchiveTrailer::Size bytes hold a CRC over every byte before them,
 * the entry count, the table's offset and whether the table is deflated, then reads that table of
 * fixed-size entries and extracts each entry's data, stored or as a zlib stream, into a
 * destination folder. OpenArchive must succeed before ExtractAll, which runs checkEntries over all
 * entries (names, folders, path lengths, overlapping data, expansion ratios, free space) before
 * any file is written. Each entry then goes to a fresh file beside its target that replaces the
 * target by rename. Progress flows through DoProgress, which reads the state, count, expected
 * total and text that readTable and extractEntry set.
 */
#include "ZLIBArchive.h"

#include <zlib.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Cp1252.h"
#include "NuvaError.h"

namespace {

// Size of the blocks read while computing a CRC over a file.
constexpr qint64 kCrcBlock = 10240;
// Size of the pieces read from the archive, inflated and written, and of each progress step.
constexpr int kPiece = 4096;
// Deflate cannot expand data by more than about 1032 to 1; a table or entry
// that claims more than that from the bytes left in the file cannot be real.
constexpr qint64 kMaxInflateRatio = 1032;

// Little-endian: the bytes 01 02 00 00 give 0x0201, that is 513.
quint32 le32(const unsigned char* p) {
  return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint32 le32(const QByteArray& b, int at) {
  return le32(reinterpret_cast<const unsigned char*>(b.constData()) + at);
}

// A length byte followed by the characters.
QString shortString(const QByteArray& b, int at) {
  // The length byte caps the text at 255 characters, so a name at offset 0 fits exactly into the
  // 256 bytes before the folder field at offset 256.
  const int len = static_cast<unsigned char>(b.at(at));
  return Cp1252::toUnicode(b.constData() + at + 1, len);
}

// Every failure of this file surfaces as a NuvaError with a German message.
[[noreturn]] void fail(const QString& message) {
  throw NuvaError(message);
}

// The index names the entry, counted from 0 in table order.
[[noreturn]] void corrupt(int index) {
  fail(QString::fromUtf8("Datei (%1) ist beschädigt").arg(index));
}

// Reads one zlib stream from a file, starting at an offset and never reading
// at or past an end offset.
class Inflater {
 public:
  // A failed inflateInit leaves m_ok false; read and atStreamEnd then refuse, so a caller sees an
  // ordinary stream error.
  Inflater(QFile& file, qint64 offset, qint64 end) : m_file(file), m_pos(offset), m_end(end) {
    m_ok = inflateInit(&m_z) == Z_OK;
  }
  ~Inflater() {
    if (m_ok) inflateEnd(&m_z);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Exactly want bytes into out; false on any error or when the stream or the
  // file ends first.
  bool read(char* out, int want) {
    if (!m_ok) return false;
    m_z.next_out = reinterpret_cast<Bytef*>(out);
    m_z.avail_out = static_cast<uInt>(want);
    while (m_z.avail_out > 0) {
      if (m_ended) return false;
      // Input is refilled only once the last piece is used up and bytes remain before m_end; with
      // none left inflate reports Z_BUF_ERROR and the read fails instead of looping.
      if (m_z.avail_in == 0 && m_pos < m_end && !fill()) return false;
      const int ret = inflate(&m_z, Z_NO_FLUSH);
      if (ret == Z_STREAM_END) {
        m_ended = true;
      } else if (ret != Z_OK) {
        return false;  // data error, or no input left (Z_BUF_ERROR)
      }
    }
    return true;
  }

  // True when the stream ends here, without a byte more of output.
  bool atStreamEnd() {
    // Asks inflate for one byte more than the caller wanted: output means the stream holds more
    // data than the entry's size.
    if (!m_ok) return false;
    if (m_ended) return true;
    char extra;
    m_z.next_out = reinterpret_cast<Bytef*>(&extra);
    m_z.avail_out = 1;
    for (;;) {
      if (m_z.avail_in == 0 && m_pos < m_end && !fill()) return false;
      const int ret = inflate(&m_z, Z_NO_FLUSH);
      // A byte came out, so the stream does not end at the expected size.
      if (m_z.avail_out == 0) return false;
      if (ret == Z_STREAM_END) return m_ended = true;
      if (ret != Z_OK) return false;
    }
  }

 private:
  // Seeks before every read, so reads of the same QFile made elsewhere between calls do not shift
  // the stream's position.
  bool fill() {
    // Never reads past m_end, so a stream cannot consume the trailer or the next entry's bytes; at
    // m_end fill is not called at all.
    const qint64 n = qMin<qint64>(sizeof m_in, m_end - m_pos);
    if (!m_file.seek(m_pos)) return false;
    const qint64 got = m_file.read(m_in, n);
    if (got <= 0) return false;
    m_pos += got;
    m_z.next_in = reinterpret_cast<Bytef*>(m_in);
    m_z.avail_in = static_cast<uInt>(got);
    return true;
  }

  QFile& m_file;
  qint64 m_pos;
  qint64 m_end;
  // Value-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
  z_stream m_z{};
  char m_in[kPiece];
  bool m_ok = false;
  bool m_ended = false;
};

// Control characters (C0, DEL and C1) have no place in a file name.
bool hasControl(const QString& s) {
  // C0 is below 0x20; DEL and the C1 range run from 0x7F to 0x9F.
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u < 0xA0)) return true;
  }
  return false;
}

// The longest name and path the file system below a folder takes, in bytes.
qint64 limitOf(const QString& folder, int name, qint64 fallback) {
  // pathconf gives -1 when the limit is unknown or the call fails; the fallback then applies.
  const long n = ::pathconf(QFile::encodeName(folder).constData(), name);
  return n > 0 ? n : fallback;
}

bool hasDrive(const QString& s) {
  // A leading ASCII letter and colon, as in "C:x", would name a drive on Windows, so it is refused
  // on every platform.
  return s.size() >= 2 && s.at(1) == u':' && s.at(0).unicode() < 128 && s.at(0).isLetter();
}

// A bare file name that stays in its folder.
bool safeName(const QString& name) {
  // Refuses "." and "..", both separators and NUL, so the file stays directly in its folder.
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)) && !hasDrive(name);
}

// The folder's segments below the destination; false when it would leave it.
bool folderSegments(const QString& folder, QStringList& segments) {
  // Absolute folders and drive prefixes are refused before splitting, as splitting would drop the
  // leading separator.
  if (folder.contains(QChar(0)) || folder.startsWith(u'\\') || folder.startsWith(u'/') || hasDrive(folder))
    return false;
  segments.clear();
  QString f = folder;
  // Backslashes count as separators: "a\\.\\b" gives the segments a and b, while "a/../b" is
  // refused at the "..".
  f.replace(u'\\', u'/');
  for (const QString& s : f.split(u'/', Qt::SkipEmptyParts)) {
    if (s == QLatin1String("..")) return false;
    if (s != QLatin1String(".")) segments.append(s);
  }
  return true;
}

bool inside(const QString& canonical, const QString& root) {
  // Every canonical path lies below the file system root.
  if (root == QLatin1String("/")) return true;
  // The separator in the prefix keeps "/data2" from counting as inside "/data".
  return canonical == root || canonical.startsWith(root + u'/');
}

enum class FolderWalk { Ok, Escapes, CannotCreate };

// Walks the segments from the (canonical) destination. A folder that is
// already there counts only when it resolves inside the destination, so that
// a symbolic link cannot carry the extraction elsewhere; a missing one is
// made when create is set. physical is the resolved folder.
FolderWalk walkFolder(const QString& root, const QStringList& segments, bool create, QString& physical) {
  QString current = root;
  // Once a segment had to be made, later segments are new as well and are made without looking for
  // links.
  bool fresh = false;  // below a folder made here nothing can be a link
  for (const QString& seg : segments) {
    const QString next = (current == QLatin1String("/") ? current : current + u'/') + seg;
    if (!fresh) {
      const QFileInfo fi(next);
      // isSymLink also catches a dangling link, which exists() reports as missing; its empty
      // canonical path is then treated as escaping.
      if (fi.exists() || fi.isSymLink()) {
        const QString c = fi.canonicalFilePath();
        if (c.isEmpty() || !inside(c, root)) return FolderWalk::Escapes;
        if (!QFileInfo(c).isDir()) return FolderWalk::CannotCreate;
        current = c;
        continue;
      }
      fresh = true;
    }
    // Without create nothing is made and the walk only checks the existing part; physical is then
    // the path the folders would get.
    if (create && !QDir().mkdir(next)) return FolderWalk::CannotCreate;
    current = next;
  }
  physical = current;
  return FolderWalk::Ok;
}

// The nearest folder of the path that exists, for asking about free space.
QString existingAncestor(const QString& path) {
  QString p = QDir::cleanPath(QDir(path).absolutePath());
  // Climbs parent by parent; path() of the root returns itself, which stops the loop even when
  // nothing exists.
  while (!QFileInfo(p).isDir()) {
    const QString up = QFileInfo(p).path();
    if (up == p) break;
    p = up;
  }
  return p;
}

QString normalisedDestination(const QString& destination) {
  QString d = destination;
  d.replace(u'\\', u'/');
  while (d.contains(QLatin1String("//"))) d.replace(QLatin1String("//"), QLatin1String("/"));
  if (d.size() > 1 && d.endsWith(u'/')) d.chop(1);
  return d;
}

}  // namespace

// --- ArchiveTrailer -------------------------------------------------------

quint32 ArchiveTrailer::CRC() const {
  // The trailer layout: CRC at byte 0, entry count at 4, table offset at 16 and the compression
  // flag at byte 20.
  return le32(raw.data());
}
qint32 ArchiveTrailer::EntryCount() const {
  return static_cast<qint32>(le32(raw.data() + 4));
}
qint32 ArchiveTrailer::TableOffset() const {
  return static_cast<qint32>(le32(raw.data() + 16));
}
bool ArchiveTrailer::TableCompressed() const {
  return raw[20] != 0;
}

// --- ArchiveEntry ---------------------------------------------------------

ArchiveEntry::ArchiveEntry() : m_raw(Size, '\0') {}

// Short input is padded with zero bytes, so every field accessor reads within Size bytes.
ArchiveEntry::ArchiveEntry(const QByteArray& bytes) : m_raw(bytes.left(Size)) {
  if (m_raw.size() < Size) m_raw.append(QByteArray(Size - m_raw.size(), '\0'));
}

// Entry layout: name at 0, folder at 256, size at 512, data offset at 520, CRC at 524 and the
// stored flag at 528.
QString ArchiveEntry::FileName() const {
  return shortString(m_raw, 0);
}
QString ArchiveEntry::Folder() const {
  return shortString(m_raw, 256);
}
qint32 ArchiveEntry::FileSize() const {
  return static_cast<qint32>(le32(m_raw, 512));
}
qint32 ArchiveEntry::DataOffset() const {
  return static_cast<qint32>(le32(m_raw, 520));
}
quint32 ArchiveEntry::CRC() const {
  return le32(m_raw, 524);
}
bool ArchiveEntry::Stored() const {
  return m_raw.at(528) != 0;
}

// --- TZLBArchive ----------------------------------------------------------

TZLBArchive::TZLBArchive(QObject* owner) : QObject(owner) {
  // Builds the 256-entry lookup table that crcUpdate uses one byte at a time, shifting right.
  for (quint32 i = 0; i < 256; ++i) {
    quint32 c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    m_crcTable[i] = c;
  }
}

TZLBArchive::~TZLBArchive() {
  // Set first so that DoProgress stays silent while the object is torn down.
  m_destroying = true;
  if (!m_archiveName.isEmpty()) CloseArchive();
}

quint32 TZLBArchive::crcUpdate(quint32 crc, const char* data, qint64 size) const {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  // One table step per byte; the caller supplies the start value and the final inversion.
  for (qint64 i = 0; i < size; ++i) crc = m_crcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// The CRC covers the stream from byte 0 up to n bytes before its end and leaves the read position
// where it was; with nothing to cover it gives ~0xFFFFFFFF, that is 0.
quint32 TZLBArchive::ArchiveCRC(QIODevice& stream, qint64 n) const {
  const qint64 position = stream.pos();
  qint64 left = stream.size() - n;
  quint32 crc = 0xFFFFFFFFu;
  if (left > 0 && stream.seek(0)) {
    QByteArray block(kCrcBlock, Qt::Uninitialized);
    while (left > 0) {
      const qint64 got = stream.read(block.data(), qMin(left, kCrcBlock));
      if (got <= 0) break;
      crc = crcUpdate(crc, block.constData(), got);
      left -= got;
    }
  }
  stream.seek(position);
  return ~crc;
}

void TZLBArchive::CloseArchive() {
  m_entries.clear();
  m_archiveName.clear();
}

int TZLBArchive::EntryCount() const {
  // Without an open archive this raises instead of answering 0.
  if (m_archiveName.isEmpty()) fail(QString::fromUtf8("Es ist kein Archiv geöffnet"));
  return static_cast<int>(m_entries.size());
}

ArchiveEntry TZLBArchive::GetEntry(int index) const {
  if (index < 0 || index >= m_entries.size()) fail(QString::fromUtf8("Index außerhalb des Archivs"));
  return m_entries.at(index);
}

void TZLBArchive::DoProgress() {
  if (m_destroying || !OnProgress) return;
  if (m_state == ProgressState::Idle) {
    OnProgress(this, m_archiveName, 0);
    return;
  }
  // Rounded to the nearest percent: 2048 of 4096 bytes gives 50; without an expected size it stays
  // 0.
  const int percent =
      m_expected > 0 ? static_cast<int>(std::nearbyint(double(m_count) * 100.0 / double(m_expected))) : 0;
  OnProgress(this, m_progressText, percent);
}

// Clears the shared progress state and reports the idle state, which names the archive at 0
// percent.
void TZLBArchive::setIdle() {
  m_state = ProgressState::Idle;
  m_progressText.clear();
  m_count = m_expected = 0;
  DoProgress();
}

bool TZLBArchive::OpenArchive(const QString& fileName) {
  CloseArchive();
  // The name is set before the empty check, so an empty name returns false with the archive
  // closed.
  m_archiveName = fileName;
  if (fileName.isEmpty()) return false;

  if (!QFileInfo::exists(fileName)) {
    m_archiveName.clear();
    fail(QString::fromUtf8("Archivdatei nicht gefunden"));
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    m_archiveName.clear();
    fail(QString::fromUtf8("Datei kann nicht geöffnet werden (%1)").arg(fileName));
  }

  const qint64 size = file.size();
  // Computed over every byte before the trailer and compared with the CRC the trailer stores.
  const quint32 crc = ArchiveCRC(file, ArchiveTrailer::Size);
  m_trailer = ArchiveTrailer();
  // An empty file counts as read and passes only if the default trailer's CRC equals the CRC of no
  // bytes; a non-empty file shorter than the trailer always fails.
  bool trailerRead = size == 0;
  if (size >= ArchiveTrailer::Size && file.seek(size - ArchiveTrailer::Size))
    trailerRead = file.read(reinterpret_cast<char*>(m_trailer.raw.data()), ArchiveTrailer::Size) ==
                  ArchiveTrailer::Size;
  if (!trailerRead || m_trailer.CRC() != crc) {
    m_archiveName.clear();
    m_trailer = ArchiveTrailer();
    fail(QString::fromUtf8("Die Archivdatei ist beschädigt"));
  }

  // Any failure while reading the table, a runtime_error from readTable or a NuvaError alike,
  // leaves no archive open and surfaces as one message.
  try {
    readTable(file, qMax<qint64>(0, size - ArchiveTrailer::Size));
  } catch (...) {
    CloseArchive();
    m_state = ProgressState::Idle;
    fail(QString::fromUtf8("Das Inhaltsverzeichnis des Archivs ist nicht lesbar"));
  }

  // The handler runs while the entries are loaded, before the file closes and idle progress is
  // reported.
  if (OnArchiveOpened) OnArchiveOpened(this);
  file.close();
  setIdle();
  return true;
}

void TZLBArchive::readTable(QFile& file, qint64 dataEnd) {
  const qint64 count = m_trailer.EntryCount();
  const qint64 offset = m_trailer.TableOffset();
  // Count and offset are signed on disk; negative values and counts above MaxEntries are refused
  // before any size is derived from them.
  if (count < 0) throw std::runtime_error("negative entry count");
  if (count > MaxEntries) throw std::runtime_error("too many entries");
  if (count == 0) return;
  // An empty table needs no valid offset, since the function has already returned at count 0.
  if (offset < 0 || offset > dataEnd) throw std::runtime_error("table outside the file");
  const qint64 tableBytes = count * ArchiveEntry::Size;

  if (!m_trailer.TableCompressed()) {
    if (offset + tableBytes > dataEnd) throw std::runtime_error("table outside the file");
    if (!file.seek(offset)) throw std::runtime_error("seek");
    for (qint64 i = 0; i < count; ++i) {
      const QByteArray raw = file.read(ArchiveEntry::Size);
      if (raw.size() != ArchiveEntry::Size) throw std::runtime_error("short table");
      m_entries.append(ArchiveEntry(raw));
    }
    return;
  }

  // Example: a deflated table between offsets 1000 and 2000 may claim at most 1000 × 1032 =
  // 1,032,000 bytes.
  if (tableBytes > (dataEnd - offset) * kMaxInflateRatio) throw std::runtime_error("table too large");
  m_state = ProgressState::ReadingTable;
  m_progressText = QStringLiteral("Archivverzeichnis wird gelesen");
  m_expected = tableBytes;
  m_count = 0;
  Inflater inflater(file, offset, dataEnd);
  QByteArray pending;
  char piece[kPiece];
  // tableBytes is a whole number of entries, so pending ends empty once the loop is done.
  while (m_count < tableBytes) {
    const int n = static_cast<int>(qMin<qint64>(kPiece, tableBytes - m_count));
    if (!inflater.read(piece, n)) throw std::runtime_error("table stream");
    m_count += n;
    DoProgress();
    pending.append(piece, n);
    while (pending.size() >= ArchiveEntry::Size) {
      m_entries.append(ArchiveEntry(pending.left(ArchiveEntry::Size)));
      pending.remove(0, ArchiveEntry::Size);
    }
  }
}

// Only the name reported to handlers is built here; the folder actually written comes from
// walkFolder.
QString TZLBArchive::targetFolder(int index, const QString& destination) const {
  QString folder = normalisedDestination(destination);
  if (m_extractWithPath) {
    QString rel = m_entries.at(index).Folder();
    rel.replace(u'\\', u'/');
    folder = normalisedDestination(folder + u'/' + rel);
  }
  return folder;
}

// Returns, for each entry, the offset its deflated stream must not read past: the next entry's
// data offset, or the end of the data.
QList<qint64> TZLBArchive::checkEntries(qint64 dataEnd, const QString& destination) const {
  const QString dest = normalisedDestination(destination);
  const QString root = QFileInfo(dest).canonicalFilePath();
  const QString anchor = existingAncestor(dest);
  // Limits are asked of the nearest existing folder, since the destination itself may not exist
  // yet.
  const qint64 nameMax = limitOf(anchor, _PC_NAME_MAX, 255);
  const qint64 pathMax = limitOf(anchor, _PC_PATH_MAX, PATH_MAX);
  // The fresh file beside the target (".zlb-" and eight digits, ".tmp").
  constexpr qint64 kTempNameBytes = 17;
  // When the destination does not exist yet there is no canonical path, and its absolute path
  // gives the length instead.
  const qint64 destBytes = QFile::encodeName(root.isEmpty() ? QDir(dest).absolutePath() : root).size();
  auto fitsName = [&](const QString& name) {
    return !hasControl(name) && QFile::encodeName(name).size() <= nameMax;
  };

  qint64 total = 0;
  for (int i = 0; i < m_entries.size(); ++i) {
    const ArchiveEntry& e = m_entries.at(i);
    if (!safeName(e.FileName()) || !fitsName(e.FileName())) corrupt(i);
    // One byte for the separator after the destination; each folder segment adds its length and a
    // separator.
    qint64 pathBytes = destBytes + 1;
    if (m_extractWithPath) {
      QStringList segments;
      if (!folderSegments(e.Folder(), segments)) corrupt(i);
      for (const QString& segment : segments) {
        if (!fitsName(segment)) corrupt(i);
        pathBytes += QFile::encodeName(segment).size() + 1;
      }
      QString physical;
      // The walk runs without create, so at this point only existing folders or links that lead
      // outside are caught.
      if (!root.isEmpty() && walkFolder(root, segments, false, physical) == FolderWalk::Escapes) corrupt(i);
    }
    // Whichever is longer, the fresh file's name or the entry's, must leave the full path below
    // the system's limit.
    if (pathBytes + qMax(kTempNameBytes, qint64(QFile::encodeName(e.FileName()).size())) >= pathMax)
      corrupt(i);
    const qint64 size = e.FileSize();
    const qint64 offset = e.DataOffset();
    if (size < 0 || offset < 0 || offset > dataEnd) corrupt(i);
    // Deflated entries are bounded later, by the ratio against their following entry's offset.
    if (e.Stored() && offset + size > dataEnd) corrupt(i);
    total += size;
  }

  // No two entries may share their bytes (a stream listed ten times would be
  // written ten times): each entry's data end where the next entry's data
  // begin. Of two entries that share bytes the later one is the corrupt one.
  QList<int> byOffset;
  // Empty entries own no bytes and take no part in the overlap check; their end stays the end of
  // the data.
  for (int i = 0; i < m_entries.size(); ++i)
    if (m_entries.at(i).FileSize() > 0) byOffset << i;
  std::stable_sort(byOffset.begin(), byOffset.end(), [this](int a, int b) {
    return m_entries.at(a).DataOffset() < m_entries.at(b).DataOffset();
  });
  QList<qint64> ends(m_entries.size(), dataEnd);
  QList<bool> bad(m_entries.size(), false);
  qint64 following = dataEnd;
  // Walks from the highest offset down, so following is the nearest larger offset. Example: a
  // stored entry at 100 of size 50 with another at 120 overlaps, as 150 > 120.
  for (qsizetype k = byOffset.size() - 1; k >= 0; --k) {
    const int i = byOffset[k];
    const ArchiveEntry& e = m_entries.at(i);
    if (k + 1 < byOffset.size()) {
      const int j = byOffset[k + 1];
      const qint64 next = m_entries.at(j).DataOffset();
      if (next == e.DataOffset() || (e.Stored() && qint64(e.DataOffset()) + e.FileSize() > next))
        bad[qMax(i, j)] = true;
      if (next > e.DataOffset()) following = next;
    }
    ends[i] = following;
    // Same ratio rule as the table: a deflated entry claiming more than 1032 bytes per byte up to
    // the next offset is refused.
    if (!e.Stored() && e.FileSize() > (following - e.DataOffset()) * kMaxInflateRatio) bad[i] = true;
  }
  // The lowest marked index is the one reported.
  if (const qsizetype first = bad.indexOf(true); first >= 0) corrupt(int(first));

  // The whole archive has to fit before the first file is written, with the
  // reserve still free afterwards. A disk that cannot report its space is
  // not judged.
  const TDiskSpaceInfo disk = DiskSpace ? DiskSpace(anchor) : QueryDiskSpace(anchor);
  // A disk reporting a total of 0 is not judged; free space must cover the entries' sizes plus the
  // reserve.
  if (disk.total > 0 && double(total) + double(DiskReserve(disk.total)) > disk.free)
    fail(QString::fromUtf8("Nicht genug Speicherplatz zum Entpacken des Archivs"));
  return ends;
}

// The reserve is 1 % of the disk, held between 50 and 500 MiB: 2 GiB gives 50 MiB, while 20 GiB
// gives about 205 MiB.
qint64 TZLBArchive::DiskReserve(double diskTotal) {
  constexpr qint64 kLeast = qint64(50) << 20;
  constexpr qint64 kMost = qint64(500) << 20;
  return qBound(kLeast, qint64(std::ceil(qMax(0.0, diskTotal) * 0.01)), kMost);
}

qint64 TZLBArchive::ExtractedSize() const {
  qint64 total = 0;
  // Negative sizes count as 0.
  for (const ArchiveEntry& e : m_entries) total += qMax<qint32>(0, e.FileSize());
  return total;
}

void TZLBArchive::ExtractAll(const QString& destination) {
  if (m_archiveName.isEmpty()) fail(QString::fromUtf8("Es ist kein Archiv geöffnet"));
  QFile archive(m_archiveName);
  try {
    if (!archive.open(QIODevice::ReadOnly))
      fail(QString::fromUtf8("Datei kann nicht geöffnet werden (%1)").arg(m_archiveName));
    const qint64 dataEnd = qMax<qint64>(0, archive.size() - ArchiveTrailer::Size);
    QList<qint64> ends;
    // Everything is checked before the first file is written; with no entries nothing is checked
    // and nothing is made.
    if (!m_entries.isEmpty()) ends = checkEntries(dataEnd, destination);

    for (int i = 0; i < m_entries.size(); ++i) {
      const QString dest = normalisedDestination(destination);
      const QString folder = targetFolder(i, destination);
      // Made for each entry, so a destination removed while extracting is made again; the
      // canonical root is then taken afresh.
      QDir().mkpath(dest);
      const QString root = QFileInfo(dest).canonicalFilePath();
      if (root.isEmpty() || !QFileInfo(root).isDir())
        fail(QString::fromUtf8("Der Zielordner kann nicht angelegt werden"));
      QStringList segments;
      // Without paths segments stays empty and walkFolder returns the root itself.
      if (m_extractWithPath && !folderSegments(m_entries.at(i).Folder(), segments)) corrupt(i);
      QString physical;
      // corrupt and fail never return, so the cases cannot fall through into each other.
      switch (walkFolder(root, segments, true, physical)) {
        case FolderWalk::Ok:
          break;
        case FolderWalk::Escapes:
          corrupt(i);
        case FolderWalk::CannotCreate:
          fail(QString::fromUtf8("Der Zielordner kann nicht angelegt werden"));
      }
      // The event names the file written, whether or not the destination
      // was given with its closing "/".
      const QString target = folder + u'/' + m_entries.at(i).FileName();
      if (extractEntry(archive, ends.at(i), i, physical, target) && OnFileExtracted)
        OnFileExtracted(this, target);
    }
  } catch (...) {
    archive.close();
    setIdle();
    throw;
  }
  archive.close();
  setIdle();
}

bool TZLBArchive::extractEntry(QFile& archive, qint64 end, int index, const QString& folder,
                               const QString& target) {
  const ArchiveEntry& e = m_entries.at(index);
  const QString name = e.FileName();
  const QString physical = folder + u'/' + name;
  const QFileInfo existing(physical);
  const bool exists = existing.exists() || existing.isSymLink();
  // The handler is asked only when a file or link is already at the target; without a handler the
  // target is always replaced.
  if (exists && OnReplaceFile) {
    bool replace = false;
    OnReplaceFile(this, target, replace);
    // Declined: nothing is written and ExtractAll reports no extracted file.
    if (!replace) return false;
  }

  // The data go to a fresh file beside the target, which then replaces it in
  // one step: a broken entry leaves an existing file as it was, and a
  // symbolic link in the target's place is replaced, never written through.
  QFile out;
  // NewOnly never opens an existing file; eight hex digits of random name are tried up to 100
  // times.
  for (int attempt = 0; attempt < 100 && !out.isOpen(); ++attempt) {
    out.setFileName(
        folder +
        QStringLiteral("/.zlb-%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    out.open(QIODevice::ReadWrite | QIODevice::NewOnly);
  }
  if (!out.isOpen()) fail(QString::fromUtf8("Die Datei \"%1\" kann nicht angelegt werden").arg(target));
  const QString temp = out.fileName();
  try {
    m_state = ProgressState::Extracting;
    m_progressText = QStringLiteral("Entpacke ") + name;
    m_expected = e.FileSize();
    m_count = 0;
    const qint64 size = e.FileSize();
    char piece[kPiece];
    if (size > 0) {
      if (e.Stored()) {
        // Stored data are read straight from the archive; checkEntries has already held them
        // within the data.
        if (!archive.seek(e.DataOffset())) corrupt(index);
        while (m_count < size) {
          const qint64 n = qMin<qint64>(kPiece, size - m_count);
          if (archive.read(piece, n) != n) corrupt(index);
          m_count += n;
          DoProgress();
          if (out.write(piece, n) != n) fail(QString::fromUtf8("Fehler beim Schreiben der Datei"));
        }
      } else {
        Inflater inflater(archive, e.DataOffset(), end);
        while (m_count < size) {
          const int n = static_cast<int>(qMin<qint64>(kPiece, size - m_count));
          if (!inflater.read(piece, n)) corrupt(index);
          m_count += n;
          DoProgress();
          if (out.write(piece, n) != n) fail(QString::fromUtf8("Fehler beim Schreiben der Datei"));
        }
        // The stream must end exactly at the entry's size; a longer stream counts as corrupt.
        if (!inflater.atStreamEnd()) corrupt(index);
      }
    } else if (!e.Stored()) {
      // An empty file is an empty stream; anything else claiming size 0 is
      // as corrupt as any entry whose stream does not match its size.
      Inflater inflater(archive, e.DataOffset(), end);
      if (!inflater.atStreamEnd()) corrupt(index);
    }
    if (!out.flush()) fail(QString::fromUtf8("Fehler beim Schreiben der Datei"));
    // The fresh file was opened ReadWrite so its CRC can be read back from it; with the check
    // switched off no CRC is compared.
    if (m_checkCRC && ArchiveCRC(out, 0) != e.CRC()) corrupt(index);
    out.close();
    // A regular file being replaced passes its permissions on; a link or a new file keeps those of
    // the fresh file.
    if (exists && existing.isFile() && !existing.isSymLink())
      QFile::setPermissions(temp, existing.permissions());
    // POSIX rename replaces the target in one step within the same folder, and replaces a link
    // itself rather than its destination.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(physical).constData()) != 0)
      fail(QString::fromUtf8("Die Datei \"%1\" kann nicht angelegt werden").arg(target));
  } catch (...) {
    out.close();
    // The fresh file is removed on every failure, so the existing target remains untouched.
    QFile::remove(temp);
    throw;
  }
  return true;
}
