#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The packing side of the store container, for test fixtures and the
// benchmark only (the wizard itself only reads stores).
namespace LzhEncoder {

struct Options {
  bool matches = true;   // false: every byte as a literal (many codes, early tree rebuilds)
  int chainDepth = 48;   // candidates looked at per position
};

// LZHUF data for the bytes, as the wizard's decoder reads them.
QByteArray encode(QByteArrayView data, const Options& options = {});
// LZHUF data of exactly these codes: a literal byte (0..255, position -1)
// or a match code (256..313) with its position (distance - 1).
struct Code {
  int symbol;
  int position = -1;
};
QByteArray encodeCodes(const QList<Code>& codes);

// A whole container: "@LHC", size, CRC-32, packed data.
QByteArray container(QByteArrayView data, const Options& options = {});
// A container with the given header values (for damaged fixtures).
QByteArray containerWith(QByteArrayView packed, quint32 size, quint32 crc);

}  // namespace LzhEncoder
