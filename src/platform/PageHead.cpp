/*
 * Collects a page's bytes up to MaxBytes and searches for the head's end only in the newly added
 * bytes and the few bytes just before them.
 */
#include "PageHead.h"

namespace PageHead {

Gathered Append(QByteArray& page, const QByteArray& block) {
  constexpr QByteArrayView endTag("</head");
  // The end tag may span the border of two blocks.
  const qsizetype from = qMax<qsizetype>(0, page.size() - (endTag.size() - 1));
  const qsizetype room = MaxBytes - page.size();
  page.append(block.constData(), qMin(room, block.size()));
  for (qsizetype at = page.indexOf('<', from); at >= 0 && at + endTag.size() <= page.size();
       at = page.indexOf('<', at + 1))
    if (QByteArrayView(page).sliced(at, endTag.size()).compare(endTag, Qt::CaseInsensitive) == 0)
      return Gathered::HeadEnded;
  return page.size() >= MaxBytes ? Gathered::Cut : Gathered::More;
}

}  // namespace PageHead
