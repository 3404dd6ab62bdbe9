/*
 * Builds .zlb archive bytes for test fixtures. add records entries in order and returns a
 * reference, so a test can set its overrides. build lays out the entries' bytes, then the table of
 * fixed-size records, then a trailer. The trailer's CRC covers everything before it and is filled
 * in last. Each optional field replaces the computed value, and breakCrc flips one bit of the CRC.
 */
#include "ZlbWriter.h"

#include <zlib.h>

#include <QFile>

#include "Cp1252.h"

namespace {

// Little-endian: 0x01020304 is appended as the bytes 04 03 02 01.
void putLe32(QByteArray& out, quint32 v) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Overwrites four bytes already in place; build uses it to fill in the CRC after the trailer
// exists.
void setLe32(QByteArray& out, int at, quint32 v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A length byte and the characters, padded to 256 bytes.
QByteArray shortString(const QByteArray& s) {
  QByteArray out(256, '\0');
  // Names longer than 255 bytes are cut; "Mch.dat" becomes the length byte 7, the seven
  // characters, then 248 zero bytes.
  const int len = qMin<int>(255, s.size());
  out[0] = static_cast<char>(len);
  for (int i = 0; i < len; ++i) out[1 + i] = s.at(i);
  return out;
}

}  // namespace

ZlbWriter::Entry& ZlbWriter::add(const QString& name, const QByteArray& data, bool stored,
                                 const QString& folder) {
  Entry e;
  e.name = Cp1252::fromUnicode(name);
  e.folder = Cp1252::fromUnicode(folder);
  e.data = data;
  e.stored = stored;
  m_entries.append(e);
  // The reference stays valid only until the next add, because append can reallocate the list.
  return m_entries.last();
}

QByteArray ZlbWriter::zlibStream(const QByteArray& bytes, int level) {
  // The buffer starts at zlib's worst-case size and is shrunk to the length compress2 actually
  // wrote.
  uLongf len = compressBound(static_cast<uLong>(bytes.size()));
  QByteArray out(static_cast<qsizetype>(len), '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(bytes.constData()),
                static_cast<uLong>(bytes.size()), level) != Z_OK)
    qFatal("compress2 failed");
  out.resize(static_cast<qsizetype>(len));
  return out;
}

quint32 ZlbWriter::crc32Of(const QByteArray& bytes) {
  return static_cast<quint32>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

QByteArray ZlbWriter::build() const {
  QByteArray out;
  QByteArray table;
  for (const Entry& e : m_entries) {
    const qint32 offset = static_cast<qint32>(out.size());
    // Each entry's offset is where its bytes start. A payload replaces the bytes, but size and CRC
    // still come from data unless overridden.
    out.append(e.payload ? *e.payload : (e.stored ? e.data : zlibStream(e.data)));
    QByteArray raw = shortString(e.name) + shortString(e.folder);
    putLe32(raw, static_cast<quint32>(e.size.value_or(static_cast<qint32>(e.data.size()))));
    putLe32(raw, 0x5A4C4231);  // the field the reader ignores
    putLe32(raw, static_cast<quint32>(e.offset.value_or(offset)));
    putLe32(raw, e.crc.value_or(crc32Of(e.data)));
    raw.append(e.stored ? '\1' : '\0');
    raw.append(3, '\0');
    // 256 + 256 for name and folder, four 4-byte fields, the stored flag and 3 padding bytes make
    // 532.
    Q_ASSERT(raw.size() == 532);
    table.append(raw);
  }
  const qint32 tableAt = static_cast<qint32>(out.size());
  out.append(tablePayload ? *tablePayload : (compressTable ? zlibStream(table) : table));

  QByteArray trailer;
  putLe32(trailer, 0);
  putLe32(trailer, static_cast<quint32>(entryCount.value_or(static_cast<qint32>(m_entries.size()))));
  // Trailer: CRC placeholder, entry count, 8 zero bytes, table offset, table flag and 15 zero
  // bytes, 36 bytes in all.
  trailer.append(8, '\0');
  putLe32(trailer, static_cast<quint32>(tableOffset.value_or(tableAt)));
  trailer.append(compressTable ? '\1' : '\0');
  trailer.append(15, '\0');
  // The CRC covers the entries and the table, but not the trailer.
  quint32 crc = crc32Of(out);
  if (breakCrc) crc ^= 0x00010000u;
  setLe32(trailer, 0, crc);
  return out + trailer;
}

QString ZlbWriter::write(const QString& path) const {
  QFile f(path);
  // An open failure ends the test run; the write itself is not checked.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
  f.write(build());
  return path;
}
