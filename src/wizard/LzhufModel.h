#pragma once

// LzhufModel: the adaptive Huffman model and position code of LZHUF, the
// packing method inside the predecessor's store containers, shared by the
// unpacker and the tests' packer.

#include <array>
#include <cstdint>

// The adaptive Huffman model and the position code of LZHUF, the packer
// inside the predecessor's ".dat" store containers. Shared by the decoder and
// by the encoder the tests make fixtures with, so that both sides adapt their
// trees in exactly the same way.
//
// LZSS part: a ring of 4096 bytes, filled with blanks before the first byte,
// written from position 4036; a match copies 3 to 60 bytes from up to 4096
// bytes back. Codes 0..255 are literal bytes, 256..313 a match of length
// code - 253. A match's position (distance - 1, 0..4095) follows its code:
// the upper 6 bits through a fixed prefix code of 3 to 8 bits, then the
// lower 6 bits as they are. Bits are sent most significant first.
namespace Tagsmith::Lzhuf {

constexpr int kRingSize = 4096;                          // N
constexpr int kMaxMatch = 60;                            // F
constexpr int kThreshold = 2;                            // a match is longer than this
constexpr int kRingStart = kRingSize - kMaxMatch;        // 4036: first byte written here
constexpr int kCodes = 256 - kThreshold + kMaxMatch;     // 314 symbols
constexpr int kTable = kCodes * 2 - 1;                   // T: nodes of the tree
constexpr int kRoot = kTable - 1;                        // R
constexpr unsigned kMaxFreq = 0x8000;                    // the tree is rebuilt when the root reaches it

// Fixed code of the upper 6 bits of a position: length and left-aligned bits.
inline constexpr std::array<uint8_t, 64> kPosLen = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
inline constexpr std::array<uint8_t, 64> kPosCode = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

// The inverse of the fixed code, by the next 8 bits of the stream: the upper
// 6 bits of the position and the length of their code.
struct PosDecodeTable {
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> length{};
  constexpr PosDecodeTable() {
    for (int i = 0; i < 64; ++i) {
      const int span = 1 << (8 - kPosLen[i]);
      for (int k = 0; k < span; ++k) {
        upper[kPosCode[i] + k] = static_cast<uint8_t>(i);
        length[kPosCode[i] + k] = kPosLen[i];
      }
    }
  }
};
inline constexpr PosDecodeTable kPosDecode{};

// The adaptive Huffman tree. Nodes 0..kTable-1 are kept in ascending order
// of frequency; son[n] is the first of two consecutive children of node n,
// or kTable + symbol for a leaf; parent[kTable + symbol] is the leaf's node.
struct Tree {
  std::array<uint32_t, kTable + 1> freq{};
  std::array<int32_t, kTable> son{};
  std::array<int32_t, kTable + kCodes> parent{};

  Tree() { start(); }

  void start() {
    for (int i = 0; i < kCodes; ++i) {
      freq[i] = 1;
      son[i] = i + kTable;
      parent[i + kTable] = i;
    }
    for (int i = 0, j = kCodes; j <= kRoot; i += 2, ++j) {
      freq[j] = freq[i] + freq[i + 1];
      son[j] = i;
      parent[i] = parent[i + 1] = j;
    }
    freq[kTable] = 0xFFFF;  // sentinel above every real frequency
    parent[kRoot] = 0;
  }

  // Halves every frequency and builds the tree anew from the leaves.
  void rebuild() {
    int j = 0;
    for (int i = 0; i < kTable; ++i) {
      if (son[i] >= kTable) {
        freq[j] = (freq[i] + 1) / 2;
        son[j] = son[i];
        ++j;
      }
    }
    for (int i = 0, n = kCodes; n < kTable; i += 2, ++n) {
      const uint32_t f = freq[i] + freq[i + 1];
      int k = n - 1;
      while (f < freq[k]) --k;
      ++k;
      for (int m = n; m > k; --m) {
        freq[m] = freq[m - 1];
        son[m] = son[m - 1];
      }
      freq[k] = f;
      son[k] = i;
    }
    for (int i = 0; i < kTable; ++i) {
      const int k = son[i];
      if (k >= kTable)
        parent[k] = i;
      else
        parent[k] = parent[k + 1] = i;
    }
  }

  // Counts one more occurrence of the symbol and keeps the order.
  void update(int symbol) {
    if (freq[kRoot] == kMaxFreq) rebuild();
    int c = parent[symbol + kTable];
    do {
      const uint32_t k = ++freq[c];
      int l = c + 1;
      if (k > freq[l]) {
        while (k > freq[++l]) {
        }
        --l;
        freq[c] = freq[l];
        freq[l] = k;
        const int i = son[c];
        parent[i] = l;
        if (i < kTable) parent[i + 1] = l;
        const int j = son[l];
        son[l] = i;
        parent[j] = c;
        if (j < kTable) parent[j + 1] = c;
        son[c] = j;
        c = l;
      }
    } while ((c = parent[c]) != 0);
  }
};

}  // namespace Tagsmith::Lzhuf
