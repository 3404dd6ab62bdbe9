/*
 * Small routines the main windows share: the program title, window translation through the data
 * module, run-time language texts and the home page address.
 */
#include "MainUtils.h"

#include "HptMod.h"

namespace nuvamain {

QString ProgramTitle() {
  return QString::fromUtf8("Nuvasto®2.1");
}

void TranslateWindow(QObject* window, const QList<QObject*>& skip) {
  if (!HptDM || !window) return;
  HptDM->TranslateComponent(window, window);
  const QList<QObject*> parts = window->findChildren<QObject*>();
  for (QObject* c : parts) {
    bool inside = false;
    // Walks up from the child to the window; a child that is, or lies inside, a skipped object
    // keeps its texts.
    for (QObject* o = c; o && o != window && !inside; o = o->parent()) inside = skip.contains(o);
    if (!inside) HptDM->TranslateComponent(window, c);
  }
}

QString LngText(const QString& owner, const QString& key, const QString& kind, const QString& def) {
  return THptDM::runtimeText(owner, key, kind, def);
}

QString HomepageUrl() {
  return QStringLiteral("https://www.nuvasto.invalid/");
}

}  // namespace nuvamain
