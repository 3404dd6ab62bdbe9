#pragma once

// LzhContainer: unpacks the compressed "@LHC" container in which the
// predecessor program kept the files of its project store.

#include <QByteArray>
#include <QByteArrayView>

#include "NuvaError.h"

// The compressed container of the predecessor's store files: the four bytes
// "@LHC", the size of the unpacked data and its CRC-32 (each 32 bits, least
// significant byte first), then the data packed with LZHUF (LzhufModel.h).
namespace Tagsmith {

// A container that cannot be unpacked; its message is one of the texts below.
class ELzhError : public NuvaError {
 public:
  using NuvaError::NuvaError;
};

namespace LzhTexts {
inline constexpr char NotCompressed[] = "Not LZH Compressed !";
inline constexpr char SizeMismatch[] = "Decompression Error: Size Mismatch !";
inline constexpr char CrcError[] = "CRC Decompression Error !";
}  // namespace LzhTexts

inline constexpr char kLzhMagic[] = "@LHC";
constexpr int kLzhHeaderSize = 12;

// The unpacked data of a container. Throws ELzhError: NotCompressed when the
// bytes do not start with the magic, SizeMismatch when the packed data end
// before the stated size is reached (also a header cut short), CrcError when
// the unpacked bytes do not give the stated CRC-32.
QByteArray LzhUnpackContainer(QByteArrayView container);

// Decodes LZHUF data until `size` bytes came out; bytes after the last code
// are ignored. Throws ELzhError(SizeMismatch) when a code needs bits beyond
// the end of `packed`. Never allocates more than the packed bytes can expand to.
QByteArray LzhufDecode(QByteArrayView packed, quint32 size);

// CRC-32 as zip and zlib compute it.
quint32 LzhCrc32(QByteArrayView data);

}  // namespace Tagsmith
