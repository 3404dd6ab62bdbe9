/*
 * Registers the linked-in "mainwindow" resource once, on first need, and loads pictures from its
 * ":/mainwindow/" prefix.
 */
#include "MainResources.h"

static void registerMainWindowResources() {
  Q_INIT_RESOURCE(mainwindow);
}

void InitMainWindowResources() {
  static const bool done = (registerMainWindowResources(), true);
  (void)done;
}

QPixmap MainPicture(const QString& name) {
  InitMainWindowResources();
  return QPixmap(QStringLiteral(":/mainwindow/") + name);
}
