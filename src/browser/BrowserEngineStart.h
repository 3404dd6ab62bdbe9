#pragma once

// BrowserEngineStart: when the browser engine's shared drawing context (the
// OpenGL context every browser view shares) is made. The engine makes it
// while the application object is constructed, which loads the whole OpenGL
// stack before any window can show; a program that defers it has it made
// just before its first browser profile instead.

namespace BrowserEngineStart {

// Called before the application object exists (with
// Qt::AA_ShareOpenGLContexts set): the shared context is then put in place
// unmade while the application starts, and made by Ensure().
void DeferSharedContext();

// Makes the deferred shared context, once; nothing when none was deferred
// or it is made already. Every browser profile is made after this.
void Ensure();

// True when a shared context was deferred and is not made yet.
bool Pending();

}  // namespace BrowserEngineStart
