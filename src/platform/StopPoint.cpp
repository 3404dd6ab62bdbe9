/*
 * Lets a test freeze the process at a named moment: NUVA_STOP_AT is read once, and a matching
 * Reach raises SIGSTOP.
 */
#include "StopPoint.h"

#include <csignal>

namespace StopPoint {

void Reach(const QString& moment) {
  static const QString wanted = qEnvironmentVariable("NUVA_STOP_AT");
  if (wanted.isEmpty() || wanted != moment) return;
  ::raise(SIGSTOP);
}

void Reach(const char* moment) {
  Reach(QString::fromUtf8(moment));
}

}  // namespace StopPoint
