#pragma once

#include <QString>
#include <QStringList>

// The user settings of the main program: process-wide values loaded from
// [Settings] and the list sections of "Nuvasto.ini" and written back.
struct TProgramSettings {
  bool DontShowAgain = false;
  bool NoReceiveLoop = false;
  QString Proxy;
  QString Proxyport;
  QString Proxyusername;
  QString Proxypassword;  // plain in memory, scrambled in the file
  QString Agent = QStringLiteral("Mozilla/5.0 (Windows; N; Win98; en-US; m14) Netscape6/6.0b1)");
  bool RandomAgent = false;
  bool FastSubmission = false;
  bool CreateReports = true;
  bool Sound = false;
  int Channels = 21;
  int Timeout = 50;
  int MaxTimeouts = 2;
  int LastProject = 1;
  QString Browserpath;
  bool SaveHTML = true;
  bool Pictures = true;
  bool FirstPreference = false;
  QString LiftoriaPath;
};

extern TProgramSettings ProgramSettings;

// The user name that the code service of special engines expects.
extern QString CodeServiceUser;

// The four global lists.
extern QStringList Agents;     // user agents, while RandomAgent is set
extern QStringList eMails;     // sender addresses
extern QStringList eSelMails;  // the ticked sender addresses
extern QStringList History;    // project history, entries "name=id", latest first

void LoadSettings();
void StoreSettings();
QString DefaultBrowserPath();
QByteArray ScramblePassword(const QByteArray& plain);
QByteArray UnscramblePassword(const QByteArray& scrambled);
QString EncodeBase64(const QByteArray& data);
QByteArray DecodeBase64(const QString& text);
