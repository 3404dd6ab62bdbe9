#pragma once

// StopPoint: named moments of the file work of an update at which a test can
// freeze the process, so that it is killed exactly there.

#include <QString>

// A test that plays an update interrupted by a crash names one moment in the
// environment variable NUVA_STOP_AT ("movein:Mch.dat", "uplinker:backup");
// the process stops itself (SIGSTOP) when it reaches that moment, and the
// test kills it. Without the variable, or at any other moment, nothing
// happens.
namespace StopPoint {

void Reach(const char* moment);
void Reach(const QString& moment);

}  // namespace StopPoint
