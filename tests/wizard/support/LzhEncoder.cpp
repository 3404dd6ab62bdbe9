/*
 * Packs bytes into the LZHUF stream that the wizard's decoder reads, and wraps a stream in the
 * store container. encode puts kRingSize blanks before the data, so the history matches the
 * decoder's blank-filled ring. It finds matches through hash chains over three-byte prefixes and
 * sends each literal or match length through encodeSymbol, which walks and then updates one
 * adaptive Tree; a match's distance follows through encodePosition. encodeCodes sends a given list
 * of codes the same way, and BitWriter gathers the bits most significant first.
 */
#include "LzhEncoder.h"

#include <QtEndian>
#include <vector>

#include "LzhContainer.h"
#include "LzhufModel.h"

namespace LzhEncoder {

namespace {

using namespace Tagsmith::Lzhuf;

class BitWriter {
 public:
  explicit BitWriter(QByteArray& out) : m_out(out) {}
  // The lowest n bits of v, most significant first.
  void put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      m_acc = uint8_t(m_acc << 1 | ((v >> i) & 1));
      if (++m_count == 8) {
        m_out.append(char(m_acc));
        m_acc = 0;
        m_count = 0;
      }
    }
  }
  void flush() {
    // Pending bits are moved to the top of the last byte and zeros fill the rest: three pending
    // bits 101 are written as 10100000.
    if (m_count > 0) m_out.append(char(m_acc << (8 - m_count)));
    m_acc = 0;
    m_count = 0;
  }

 private:
  QByteArray& m_out;
  uint8_t m_acc = 0;
  int m_count = 0;
};

// Leaf symbol sits at index symbol + kTable; each step up records 0 or 1 from k's offset to its
// parent's first son. The bits are sent from the root down, and the tree is updated only after
// sending, so the code reflects the tree as it stood before this symbol.
void encodeSymbol(Tree& tree, BitWriter& w, int symbol) {
  // The path from the leaf up to the root, sent root first.
  uint8_t path[64];
  int depth = 0;
  for (int k = tree.parent[symbol + kTable]; k != kRoot; k = tree.parent[k])
    path[depth++] = uint8_t(k - tree.son[tree.parent[k]]);
  while (depth > 0) w.put(path[--depth], 1);
  tree.update(symbol);
}

// The position must be below 4096 so that its upper six bits index one of the 64 table entries.
// kPosCode holds each code left-aligned in a byte, hence the shift by 8 - length. The lower six
// bits follow unchanged.
void encodePosition(BitWriter& w, unsigned position) {
  const unsigned upper = position >> 6;
  w.put(kPosCode[upper] >> (8 - kPosLen[upper]), kPosLen[upper]);
  w.put(position & 0x3F, 6);
}

}  // namespace

QByteArray encode(QByteArrayView data, const Options& options) {
  QByteArray out;
  BitWriter w(out);
  Tree tree;
  // The history as the decoder sees it: blanks before the first byte.
  const qsizetype pre = kRingSize;
  QByteArray v(pre, ' ');
  v.append(data.data(), data.size());
  const auto* s = reinterpret_cast<const uint8_t*>(v.constData());
  const qsizetype end = v.size();

  constexpr int kHashBits = 15;
  // head holds the newest position for each hash; prev links each position to the previous one
  // with the same hash; -1 ends a chain.
  std::vector<int32_t> head(1 << kHashBits, -1);
  std::vector<int32_t> prev(size_t(end), -1);
  auto hash = [&](qsizetype p) {
    return ((uint32_t(s[p]) << 10) ^ (uint32_t(s[p + 1]) << 5) ^ s[p + 2]) & ((1u << kHashBits) - 1);
  };
  auto insert = [&](qsizetype p) {
    // A hash needs three bytes, so the last two positions never enter a chain.
    if (p + 3 > end) return;
    const uint32_t h = hash(p);
    prev[size_t(p)] = head[h];
    head[h] = int32_t(p);
  };
  // Seeds the chains with the blank prefill, so that data opening with blanks can match into it.
  for (qsizetype p = pre - kRingSize; p < pre; ++p) insert(p);

  qsizetype p = pre;
  while (p < end) {
    int bestLen = 0;
    qsizetype bestDist = 0;
    const qsizetype maxLen = std::min<qsizetype>(kMaxMatch, end - p);
    // A match is tried only when more than kThreshold bytes remain; anything shorter would be sent
    // as literals.
    if (options.matches && maxLen > kThreshold) {
      int depth = options.chainDepth;
      for (int32_t q = head[hash(p)]; q >= 0 && depth-- > 0; q = prev[size_t(q)]) {
        const qsizetype dist = p - q;
        // Chains run from newest to oldest, so the first candidate beyond the ring ends the
        // search.
        if (dist > kRingSize) break;
        int len = 0;
        while (len < maxLen && s[q + len] == s[p + len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestDist = dist;
          if (len == maxLen) break;
        }
      }
    }
    // Lengths above kThreshold map to symbols from 256 up: length kThreshold + 1 gives symbol 256.
    if (bestLen > kThreshold) {
      encodeSymbol(tree, w, 255 - kThreshold + bestLen);
      // The position sent is the distance minus one: distance 1, the byte just before, becomes
      // position 0.
      encodePosition(w, unsigned(bestDist - 1));
      // Every byte covered by the match joins the chains, so later matches can start inside it.
      for (int i = 0; i < bestLen; ++i) insert(p + i);
      p += bestLen;
    } else {
      encodeSymbol(tree, w, s[p]);
      insert(p);
      ++p;
    }
  }
  w.flush();
  return out;
}

QByteArray encodeCodes(const QList<Code>& codes) {
  QByteArray out;
  BitWriter w(out);
  Tree tree;
  for (const Code& c : codes) {
    encodeSymbol(tree, w, c.symbol);
    if (c.symbol >= 256) encodePosition(w, unsigned(c.position));
  }
  w.flush();
  return out;
}

// Four magic bytes, then size and CRC as little-endian 32-bit values; the packed data starts at
// byte 12.
QByteArray containerWith(QByteArrayView packed, quint32 size, quint32 crc) {
  QByteArray out(Tagsmith::kLzhMagic, 4);
  char le[4];
  qToLittleEndian(size, le);
  out.append(le, 4);
  qToLittleEndian(crc, le);
  out.append(le, 4);
  out.append(packed.data(), packed.size());
  return out;
}

QByteArray container(QByteArrayView data, const Options& options) {
  // The header holds the unpacked size and the CRC of the unpacked bytes, not of the packed ones.
  return containerWith(encode(data, options), quint32(data.size()), Tagsmith::LzhCrc32(data));
}

}  // namespace LzhEncoder
