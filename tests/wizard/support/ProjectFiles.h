#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Project files of the sibling product and of the older predecessor, as the
// wizard reads them, for tests.
namespace ProjectFiles {

struct Scorvel {
  QString version = QStringLiteral("1.0 Alpha");
  QStringList firstList = {QStringLiteral("a"), QStringLiteral("b")};  // not used by the wizard
  QString unusedBefore;  // one of the unused strings before the description
  QString description;
  QStringList keywords;  // 17 entries: 16 keywords and the extra keywords
  int language = 0;
  bool follow = true;
  int category = 0;
};
QByteArray scorvel(const Scorvel& p);

struct Veltro {
  int category = 0;
  QString country;
  QString description;
  QString extraKeywords;
  QStringList keywords;  // up to 16
};
QByteArray veltro(const Veltro& p);

}  // namespace ProjectFiles
