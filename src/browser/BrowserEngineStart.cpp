#include "BrowserEngineStart.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// The application-wide shared context of Qt's GUI library. It is what
// QOpenGLContext::globalShareContext() answers; the browser engine reads it
// when it starts and sets it itself only while there is none.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace {

QOpenGLContext* deferredContext = nullptr;
bool deferredMade = false;

void dropDeferredContext() {
  if (!deferredContext) return;
  if (qt_gl_global_share_context() == deferredContext) qt_gl_set_global_share_context(nullptr);
  delete deferredContext;
  deferredContext = nullptr;
  deferredMade = false;
}

// Runs at the start of the application object's construction, before the
// browser engine's own start routine (routines added later run first),
// which then finds a context in place and leaves it be.
void placeDeferredContext() {
  if (qt_gl_global_share_context()) return;
  deferredContext = new QOpenGLContext;
  deferredMade = false;
  qt_gl_set_global_share_context(deferredContext);
  qAddPostRoutine(dropDeferredContext);
}

}  // namespace

void BrowserEngineStart::DeferSharedContext() {
  qAddPreRoutine(placeDeferredContext);
}

bool BrowserEngineStart::Pending() {
  return deferredContext && !deferredMade;
}

void BrowserEngineStart::Ensure() {
  if (!Pending()) return;
  deferredMade = true;
  deferredContext->setFormat(QSurfaceFormat::defaultFormat());
  deferredContext->create();
}
