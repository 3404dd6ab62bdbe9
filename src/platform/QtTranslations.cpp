#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<QTranslator>>& installed() {
  static std::vector<std::unique_ptr<QTranslator>> translators;
  return translators;
}

}  // namespace

namespace QtTranslations {

bool install(const QString& language) {
  for (const auto& t : installed()) QCoreApplication::removeTranslator(t.get());
  installed().clear();
  // Dates, numbers and the names of months and days (Qt's file dialogs show
  // them) follow the program's language too.
  QLocale::setDefault(language == QLatin1String("de") ? QLocale(QLocale::German, QLocale::Germany)
                                                      : QLocale(QLocale::English, QLocale::UnitedStates));
  if (language.isEmpty() || language == QLatin1String("en")) return true;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  bool any = false;
  // Qt's widgets and dialogs, and the browser's own menus.
  for (const char* module : {"qtbase", "qtwebengine"}) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(module) + u'_' + language, folder)) continue;
    QCoreApplication::installTranslator(translator.get());
    installed().push_back(std::move(translator));
    any = true;
  }
  return any;
}

QString languageOfIndex(int languageIndex) {
  return languageIndex == 2 ? QStringLiteral("en") : QStringLiteral("de");
}

}  // namespace QtTranslations
