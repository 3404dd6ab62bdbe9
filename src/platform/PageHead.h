#pragma once

// PageHead: gathering the start of a web page up to the end of its head, for
// the readers that want only a page's title and META tags (the meta import,
// the wizard's web source), so that no page makes them read without bound.

#include <QByteArray>

namespace PageHead {

// The most of a page that is gathered: far more than any head needs.
constexpr qsizetype MaxBytes = 1024 * 1024;

enum class Gathered {
  More,       // the head goes on: read on
  HeadEnded,  // "</head" is among the bytes: nothing more is needed
  Cut,        // MaxBytes came without the end of the head; what is beyond is dropped
};

// Appends a received block to the page gathered so far and tells whether
// to read on.
Gathered Append(QByteArray& page, const QByteArray& block);

}  // namespace PageHead
