#pragma once

// ProgramLock: one main program per program folder, so that a second start
// on the same folder never opens the tables a running program works on.

#include <QString>

// The lock a main program holds on its program folder for its whole life:
// an exclusive advisory lock on the file "Nuvasto.lock" in the folder (or,
// when the folder cannot take that file, on a file of the user's own
// presence folder named after the folder). The lock goes with the process:
// a program that is killed leaves no lock behind, and a program it starts
// (the updater, the wizard) does not inherit it.
//
// A run that a live program owns is never completed or continued by anyone
// else: whoever finds a run marked as going on asks HeldElsewhere first.
namespace ProgramLock {

// Takes the lock of the folder for this process. False when another
// process holds it; true when this process holds it already.
bool Acquire(const QString& folder);
// Gives the lock back (the program's end does so by itself).
void Release();
// Whether this process holds the lock of that folder.
bool HeldHere(const QString& folder);
// Whether a process other than this one holds the lock of that folder now.
bool HeldElsewhere(const QString& folder);

// The file the lock of a folder lives on.
QString LockFilePath(const QString& folder);

}  // namespace ProgramLock
