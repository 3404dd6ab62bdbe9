/*
 * Keeps the waiting release stamp under [Setup] ProgPending in the settings file and moves it to
 * [Setup] Prog once the release is installed. Each function opens the file anew, so calls share no
 * state beyond the file itself.
 */
#include "PendingRelease.h"

#include <QRegularExpression>

#include "IniFile.h"

namespace PendingRelease {

namespace {

const QString kSection = QStringLiteral("Setup");
const QString kInstalled = QStringLiteral("Prog");
const QString kWaiting = QStringLiteral("ProgPending");

// A stamp is exactly eight ASCII digits; every other text fails, both when recorded and when read
// back.
bool isStamp(const QString& text) {
  static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
  return eightDigits.match(text).hasMatch();
}

}  // namespace

bool Record(const QString& settingsFile, const QString& stamp) {
  if (!isStamp(stamp)) return false;
  IniFile ini(settingsFile);
  return ini.writeString(kSection, kWaiting, stamp);
}

QString Waiting(const QString& settingsFile) {
  const IniFile ini(settingsFile);
  const QString stamp = ini.readString(kSection, kWaiting, {});
  return isStamp(stamp) ? stamp : QString();
}

QString Installed(const QString& settingsFile) {
  IniFile ini(settingsFile);
  if (!ini.valueExists(kSection, kWaiting)) return {};
  const QString stamp = ini.readString(kSection, kWaiting, {});
  // Both changes go to disk in one write at endUpdate. A waiting key without a valid stamp is
  // still removed, but Prog then stays unchanged.
  ini.beginUpdate();
  if (isStamp(stamp)) ini.writeString(kSection, kInstalled, stamp);
  ini.deleteKey(kSection, kWaiting);
  ini.endUpdate();
  return isStamp(stamp) ? stamp : QString();
}

void Abandon(const QString& settingsFile) {
  IniFile ini(settingsFile);
  if (ini.valueExists(kSection, kWaiting)) ini.deleteKey(kSection, kWaiting);
}

}  // namespace PendingRelease
