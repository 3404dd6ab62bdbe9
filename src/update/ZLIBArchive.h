#pragma once

// ZLIBArchive: the reader of the update server's ".zlb" delivery archives
// (files stored plain or zlib-compressed, with a checked table of entries).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

#include "DiskSpace.h"

class QFile;
class QIODevice;

// Reader of the update server's ".zlb" delivery archives: the files' data one
// after the other (each stored plain or as one zlib stream), a table of
// 532-byte entries (plain or one zlib stream) and a 36-byte trailer at the end
// of the file that carries the CRC-32 of everything before it. All integers
// are little-endian. The reader only reads; nothing in the system makes
// archives.
//
// Every failure is a NuvaError with one of the reader's German messages.

enum class TFileCompressionLevel { fcNone, fcFastest, fcDefault, fcMaximum };

// The trailer as read from the last 36 bytes of the archive.
struct ArchiveTrailer {
  static constexpr int Size = 36;
  std::array<unsigned char, Size> raw{};

  quint32 CRC() const;           // CRC-32 of every byte before the trailer
  qint32 EntryCount() const;     // number of entries
  qint32 TableOffset() const;    // offset of the entry table
  bool TableCompressed() const;  // the table is one zlib stream
};

// One entry of the table: a copy of its 532 bytes.
class ArchiveEntry {
 public:
  static constexpr int Size = 532;

  ArchiveEntry();
  // The first 532 bytes of the data (missing bytes read as zero).
  explicit ArchiveEntry(const QByteArray& bytes);

  const QByteArray& raw() const { return m_raw; }

  QString FileName() const;  // the file's name (code page 1252)
  QString Folder() const;    // its relative folder, as stored ("Sub\Deep")
  qint32 FileSize() const;   // size after extraction
  qint32 DataOffset() const;
  quint32 CRC() const;  // CRC-32 of the extracted file
  bool Stored() const;  // true: plain data, false: one zlib stream

 private:
  QByteArray m_raw;
};

using TNotifyEvent = std::function<void(QObject* sender)>;
using TProgressEvent = std::function<void(QObject* sender, const QString& message, int percent)>;
using TReplaceFileEvent = std::function<void(QObject* sender, const QString& fileName, bool& replace)>;
using TFileExtractedEvent = std::function<void(QObject* sender, const QString& fileName)>;
using TErrorLogEvent = std::function<void(QObject* sender, const QString& message)>;

class TZLBArchive : public QObject {
 public:
  // The most entries an archive may list: far more than any delivery holds
  // (a few tables, the program and its help). A longer table is refused as
  // corrupt before any of it is read, so that its size bounds the memory.
  static constexpr qint32 MaxEntries = 10000;

  explicit TZLBArchive(QObject* owner = nullptr);
  ~TZLBArchive() override;

  // Opens and checks an archive and loads its entry table. False only for an
  // empty name; every other failure raises, and leaves no archive open.
  bool OpenArchive(const QString& fileName);
  // Extracts every entry of the open archive into the folder.
  void ExtractAll(const QString& destination);
  void CloseArchive();

  // Raises "Es ist kein Archiv geöffnet" when none is.
  int EntryCount() const;
  // A copy of entry index (from 0); raises "Index außerhalb des Archivs".
  ArchiveEntry GetEntry(int index) const;
  // CRC-32 of the stream's first (size - n) bytes; its position is restored.
  quint32 ArchiveCRC(QIODevice& stream, qint64 n) const;

  const QString& ArchiveName() const { return m_archiveName; }
  const ArchiveTrailer& Trailer() const { return m_trailer; }

  bool ExtractWithPath() const { return m_extractWithPath; }
  void SetExtractWithPath(bool on) { m_extractWithPath = on; }
  bool CheckCRC() const { return m_checkCRC; }
  void SetCheckCRC(bool on) { m_checkCRC = on; }
  // The three below matter only for making archives, which this reader does not.
  TFileCompressionLevel CompressionLevel() const { return m_compressionLevel; }
  void SetCompressionLevel(TFileCompressionLevel level) { m_compressionLevel = level; }
  bool SavePaths() const { return m_savePaths; }
  void SetSavePaths(bool on) { m_savePaths = on; }
  bool RecursePaths() const { return m_recursePaths; }
  void SetRecursePaths(bool on) { m_recursePaths = on; }

  // The total and free bytes of the disk that holds a folder; by default the
  // system's answer (tests stand in a small disk).
  std::function<TDiskSpaceInfo(const QString& folder)> DiskSpace;
  // What an extraction leaves free on its disk at the least: the larger of
  // 50 MB and 1 % of the disk, but never more than 500 MB, so that an
  // archive never fills the disk and a large disk is not held back for it.
  static qint64 DiskReserve(double diskTotal);
  // The bytes the entries of the open archive expand to, as they claim.
  qint64 ExtractedSize() const;

  TNotifyEvent OnArchiveOpened;
  TProgressEvent OnProgress;
  TReplaceFileEvent OnReplaceFile;
  TFileExtractedEvent OnFileExtracted;
  // Declared for the archive tools; reading never raises them.
  TFileExtractedEvent OnStreamExtracted;
  TErrorLogEvent OnErrorLogged;

 private:
  enum class ProgressState { Idle, ReadingTable, Extracting };

  void readTable(QFile& file, qint64 dataEnd);
  // Checks every entry before anything is written; gives for each entry
  // where its data must end at the latest (the next entry's data begin).
  QList<qint64> checkEntries(qint64 dataEnd, const QString& destination) const;
  // False when the replace handler kept an existing file.
  bool extractEntry(QFile& archive, qint64 end, int index, const QString& folder, const QString& target);
  QString targetFolder(int index, const QString& destination) const;
  void setIdle();
  void DoProgress();

  quint32 crcUpdate(quint32 crc, const char* data, qint64 size) const;

  std::array<quint32, 256> m_crcTable{};
  QString m_archiveName;
  ArchiveTrailer m_trailer;
  QList<ArchiveEntry> m_entries;
  ProgressState m_state = ProgressState::Idle;
  QString m_progressText;
  qint64 m_count = 0;
  qint64 m_expected = 0;
  bool m_destroying = false;

  bool m_extractWithPath = false;
  bool m_checkCRC = false;
  TFileCompressionLevel m_compressionLevel = TFileCompressionLevel::fcDefault;
  bool m_savePaths = false;
  bool m_recursePaths = false;
};
