/*
 * Decides whether a host string names the loopback by tidying its written form and then parsing it
 * as a literal address. No name lookup happens, so only "localhost" and literal addresses can
 * count.
 */
#include "LoopbackHost.h"

#include <QHostAddress>
#include <QUrl>

bool isLoopbackHost(const QString& host) {
  QString h = host.trimmed();
  if (h.startsWith(u'[') && h.endsWith(u']')) h = h.mid(1, h.size() - 2);
  // The trailing dot is dropped only when there is no colon, so an IPv6 literal is never
  // shortened.
  if (h.endsWith(u'.') && !h.contains(u':')) h.chop(1);
  if (h.isEmpty()) return false;
  if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(h);
  if (address.isNull()) return false;
  if (address.isLoopback()) return true;
  // 127.x.x.x written as an IPv4-mapped IPv6 address.
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  return mapped && (v4 >> 24) == 127;
}

bool isLoopbackUrl(const QUrl& url) {
  return url.isValid() && isLoopbackHost(url.host());
}
