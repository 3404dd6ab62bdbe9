#pragma once

// LoopbackHost: whether a host of an address is this machine's loopback, so
// that requests to it never leave the machine through a proxy.

#include <QString>

class QUrl;

// Whether a host names this machine's loopback: "localhost" or an address
// of the loopback net (127.0.0.0/8, ::1, and 127.x.x.x written as IPv6).
// Brackets around an IPv6 address and one trailing dot are allowed; any
// other name counts as not loopback, whatever it may resolve to.
bool isLoopbackHost(const QString& host);
// The same for the host of an address.
bool isLoopbackUrl(const QUrl& url);
