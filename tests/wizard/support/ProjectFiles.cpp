/*
 * Builds project files in two fixed binary layouts for tests. scorvel starts with a 2008-byte
 * zeroed block that holds a length-prefixed version at byte 22. It then appends 32-bit
 * little-endian counts and strings, each string in code page 1252 after its 32-bit byte length,
 * with fixed filler values between the fields the wizard reads. veltro lays out 44 slots of 256
 * bytes after a 58-byte header, each slot a length byte and up to 255 bytes, with the category as
 * a 32-bit value at byte 42.
 */
#include "ProjectFiles.h"

#include <QtEndian>

#include "Cp1252.h"

namespace ProjectFiles {

namespace {

void integer(QByteArray& out, qint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

void counted(QByteArray& out, const QString& s) {
  const QByteArray bytes = Cp1252::fromUnicode(s);
  integer(out, qint32(bytes.size()));
  out += bytes;
}

}  // namespace

QByteArray scorvel(const Scorvel& p) {
  QByteArray out(2008, '\0');
  // The version is cut to ten bytes; its length goes into the byte just before it.
  const QByteArray version = Cp1252::fromUnicode(p.version).left(10);
  out[22] = char(version.size());
  out.replace(23, version.size(), version);
  integer(out, qint32(p.firstList.size()));
  for (const QString& s : p.firstList) counted(out, s);
  integer(out, 1);
  counted(out, QStringLiteral("second list"));
  counted(out, QStringLiteral("s1"));
  counted(out, p.unusedBefore);
  integer(out, 7);
  integer(out, 8);
  for (int i = 0; i < 4; ++i) counted(out, QStringLiteral("four %1").arg(i));
  out += QByteArray(10, 'x');
  for (int i = 0; i < 3; ++i) {
    out += char(i);
    counted(out, QStringLiteral("three %1").arg(i));
  }
  counted(out, p.description);
  // Always writes 17 strings; value(i) gives an empty string for entries past the list's end.
  for (int i = 0; i < 17; ++i) counted(out, p.keywords.value(i));
  for (int i = 0; i < 8; ++i) counted(out, QStringLiteral("eight %1").arg(i));
  integer(out, p.language);
  out += char(1);
  out += char(p.follow ? 1 : 0);
  for (int i = 0; i < 2; ++i) counted(out, QStringLiteral("two %1").arg(i));
  integer(out, p.category);
  integer(out, 99);
  return out;
}

QByteArray veltro(const Veltro& p) {
  QByteArray out(58 + 44 * 256, '\0');
  char b[4];
  qToLittleEndian(qint32(p.category), b);
  out.replace(42, 4, QByteArray(b, 4));
  auto put = [&](int n, const QString& s) {
    const QByteArray bytes = Cp1252::fromUnicode(s).left(255);
    const int at = 58 + n * 256;
    out[at] = char(bytes.size());
    out.replace(at + 1, bytes.size(), bytes);
  };
  // Every slot is filled with a placeholder first; the wizard's fields then overwrite their own
  // slots.
  for (int n = 0; n < 44; ++n) put(n, QStringLiteral("unused %1").arg(n));
  put(18, p.country);
  put(22, p.description);
  put(24, p.extraKeywords);
  for (int i = 0; i < 16; ++i) put(28 + i, p.keywords.value(i));
  return out;
}

}  // namespace ProjectFiles
