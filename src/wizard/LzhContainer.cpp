#include "LzhContainer.h"

#include <zlib.h>

#include <QtEndian>

#include <algorithm>
#include <cstring>

#include "LzhufModel.h"

namespace Tagsmith {

namespace {

using namespace Lzhuf;

[[noreturn]] void fail(const char* text) {
  throw ELzhError(QString::fromLatin1(text));
}

quint32 readLe32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// Bits most significant first, held left-aligned in a 64-bit word. Asking
// for a bit the data do not have is the end of a truncated stream.
class BitReader {
 public:
  BitReader(const uint8_t* data, qsizetype size) : m_p(data), m_end(data + size) {}

  int bit() {
    if (m_count == 0) refillOrFail(1);
    const int b = static_cast<int>(m_buf >> 63);
    m_buf <<= 1;
    --m_count;
    return b;
  }

  unsigned bits(int n) {
    if (m_count < n) refillOrFail(n);
    const unsigned v = static_cast<unsigned>(m_buf >> (64 - n));
    m_buf <<= n;
    m_count -= n;
    return v;
  }

 private:
  void refillOrFail(int need) {
    if (m_end - m_p >= 8 && m_count <= 0) {
      uint64_t word;
      std::memcpy(&word, m_p, 8);
      m_buf = qFromBigEndian(word);
      m_p += 8;
      m_count = 64;
      return;
    }
    while (m_count <= 56 && m_p < m_end) {
      m_buf |= uint64_t(*m_p++) << (56 - m_count);
      m_count += 8;
    }
    if (m_count < need) fail(LzhTexts::SizeMismatch);
  }

  const uint8_t* m_p;
  const uint8_t* m_end;
  uint64_t m_buf = 0;
  int m_count = 0;
};

}  // namespace

quint32 LzhCrc32(QByteArrayView data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(data.data());
  qsizetype left = data.size();
  while (left > 0) {
    const uInt chunk = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
    crc = crc32(crc, p, chunk);
    p += chunk;
    left -= chunk;
  }
  return static_cast<quint32>(crc);
}

QByteArray LzhufDecode(QByteArrayView packed, quint32 size) {
  // One bit can at best stand for 48 bytes (a 60-byte match in a 1-bit code,
  // a 3-bit position and 6 raw bits); a stated size beyond that cannot be
  // reached and is never allocated.
  const qsizetype reachable = packed.size() * 48 + 64;
  QByteArray out(std::min<qsizetype>(size, reachable), Qt::Uninitialized);
  auto* o = reinterpret_cast<uint8_t*>(out.data());
  const qsizetype capacity = out.size();
  qsizetype n = 0;

  Tree tree;
  BitReader in(reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
  while (n < qsizetype(size)) {
    int c = tree.son[kRoot];
    while (c < kTable) c = tree.son[c + in.bit()];
    c -= kTable;
    tree.update(c);
    if (n >= capacity) fail(LzhTexts::SizeMismatch);
    if (c < 256) {
      o[n++] = static_cast<uint8_t>(c);
      continue;
    }
    // A match: the position is the distance back minus one.
    const unsigned first = in.bits(8);
    const int extra = kPosDecode.length[first] - 2;
    const unsigned low = (extra > 0 ? (first << extra | in.bits(extra)) : first) & 0x3F;
    const qsizetype distance = qsizetype(kPosDecode.upper[first]) << 6 | low;
    const qsizetype length = std::min<qsizetype>(c - 255 + kThreshold, qsizetype(size) - n);
    if (n + length > capacity) fail(LzhTexts::SizeMismatch);
    qsizetype from = n - distance - 1;
    qsizetype k = 0;
    // Before the first byte the ring holds blanks.
    for (; k < length && from < 0; ++k, ++from) o[n++] = ' ';
    if (k < length) {
      const qsizetype rest = length - k;
      if (n - from >= rest) {
        std::memcpy(o + n, o + from, size_t(rest));
        n += rest;
      } else {
        for (qsizetype m = 0; m < rest; ++m) o[n++] = o[from++];
      }
    }
  }
  out.truncate(n);
  return out;
}

QByteArray LzhUnpackContainer(QByteArrayView container) {
  if (container.size() < 4 || std::memcmp(container.data(), kLzhMagic, 4) != 0) fail(LzhTexts::NotCompressed);
  if (container.size() < kLzhHeaderSize) fail(LzhTexts::SizeMismatch);
  const quint32 size = readLe32(container.data() + 4);
  const quint32 crc = readLe32(container.data() + 8);
  QByteArray data = LzhufDecode(container.sliced(kLzhHeaderSize), size);
  if (data.size() != qsizetype(size)) fail(LzhTexts::SizeMismatch);
  if (LzhCrc32(data) != crc) fail(LzhTexts::CrcError);
  return data;
}

}  // namespace Tagsmith
