#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Writes ".zlb" archives for test fixtures: the entries' data one after the
// other (stored or as one zlib stream), the table of 532-byte entries (plain
// or as one zlib stream) and the 36-byte trailer with the CRC-32 of all
// bytes before it. Every field can be overridden to build broken and hostile
// archives.
class ZlbWriter {
 public:
  struct Entry {
    QByteArray name;    // stored bytes (code page 1252)
    QByteArray folder;  // stored bytes, "Sub\\Deep"
    QByteArray data;    // the file's content
    bool stored = true;
    // Overrides for broken fixtures; unset means the true value.
    std::optional<qint32> size;
    std::optional<qint32> offset;
    std::optional<quint32> crc;
    std::optional<QByteArray> payload;  // bytes written in place of the data
  };

  // Adds an entry; name and folder are turned into code page 1252.
  Entry& add(const QString& name, const QByteArray& data, bool stored = true, const QString& folder = {});
  Entry& entry(int index) { return m_entries[index]; }

  bool compressTable = false;
  std::optional<qint32> entryCount;
  std::optional<qint32> tableOffset;
  std::optional<QByteArray> tablePayload;  // bytes written in place of the table
  bool breakCrc = false;                   // store a wrong archive CRC

  QByteArray build() const;
  // Writes the archive; returns the path.
  QString write(const QString& path) const;

  // The zlib stream (header, data, checksum) of the bytes.
  static QByteArray zlibStream(const QByteArray& bytes, int level = 9);
  static quint32 crc32Of(const QByteArray& bytes);

 private:
  QList<Entry> m_entries;
};
