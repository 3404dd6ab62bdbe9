#pragma once

// BrowserEngineStart: when the browser engine's shared drawing context (the
// OpenGL context every browser view shares) is made. The engine makes it
// while the application object is constructed, which loads the whole OpenGL
// stack before any window can show; a program that defers it has it made
// just before its first browser profile instead. Also whether the engine
// linked into the program can start.

#include <QString>

namespace BrowserEngineStart {

// Called before the application object exists (with
// Qt::AA_ShareOpenGLContexts set): puts the shared context in place unmade,
// so that the application's start leaves it be, to be made by Ensure().
// Nothing once the application exists or a shared context is in place.
void DeferSharedContext();

// Makes the deferred shared context, once; nothing when none was deferred
// or it is made already. Every browser profile is made after this.
void Ensure();

// The version of the browser engine linked into the program, as the engine
// itself answers it, when the helper process it starts for its pages is
// where the engine looks for it; empty when it is not (the engine would end
// the program at its first profile). The shared routines' browser version
// asks this in every program that links the browser room.
QString EngineVersion();

// True when a shared context was deferred, is still the application's and
// is not made yet.
bool Pending();

// As root the browser engine starts only without its sandbox, and it reads
// that from the environment variable QTWEBENGINE_DISABLE_SANDBOX when it
// starts; without it the engine ends the whole program at its first
// profile. For a process running as root the variable is set here, however
// the program was started (the command line, the wizard, the updater's
// restart). Called before the application object exists and again before
// the first profile is made (Ensure); a variable set already stays as it
// is.
void PrepareSandbox();

// Why the browser engine cannot start in this process, in German, for a
// box that tells the user; empty when it can. Asking starts nothing.
QString StartRefusal();

}  // namespace BrowserEngineStart
