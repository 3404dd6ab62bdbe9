#include "MainUtils.h"

#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include "HptMod.h"

namespace nuvamain {

QString ProgramTitle() {
  return QString::fromUtf8("Nuvasto®2.1");
}

void TranslateWindow(QObject* window, const QList<QObject*>& skip) {
  if (!HptDM || !window) return;
  HptDM->TranslateComponent(window, window);
  // Translating a part can replace others (a memo's text drops its
  // document's blocks): only the parts still alive are reached.
  QList<QPointer<QObject>> parts;
  for (QObject* c : window->findChildren<QObject*>()) parts.append(c);
  for (const QPointer<QObject>& part : std::as_const(parts)) {
    QObject* c = part.data();
    if (!c) continue;
    bool inside = false;
    for (QObject* o = c; o && o != window && !inside; o = o->parent()) inside = skip.contains(o);
    if (!inside) HptDM->TranslateComponent(window, c);
  }
}

QString LngText(const QString& owner, const QString& key, const QString& kind, const QString& def) {
  return THptDM::runtimeText(owner, key, kind, def);
}

void ReserveMenuArrow(QToolButton* button) {
  if (!button) return;
  const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
  // The text stays centred: the added width moves its end half as far.
  button->setMinimumWidth(button->sizeHint().width() + arrow + 4);
}

QString HomepageUrl() {
  return QStringLiteral("https://www.nuvasto.invalid/");
}

QString CommandLineLetters(const QStringList& arguments) {
  return arguments.mid(1).join(QString()).toLower();
}

}  // namespace nuvamain
