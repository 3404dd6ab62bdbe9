#pragma once

// HptMod: the start-up data module: finds the program's folders, reads the
// settings file, opens the engine database and the language table and gives
// the language texts.

#include <QObject>
#include <QString>
#include <QStringList>

#include "TdbDatabase.h"
#include "TdbTable.h"

// The start-up data module: the folders and start-up keys of "Nuvasto.ini",
// the engine database and the language table, and the texts of every window
// in the current language.
class THptDM : public QObject {
  Q_OBJECT
 public:
  explicit THptDM(QObject* parent = nullptr);
  ~THptDM() override;

  // The start-up sequence. False when no database folder was found (or the
  // user cancelled the folder dialog): the program must end; nothing is open.
  bool DataModuleCreate();

  void ReadIni();
  void WriteIni();
  bool CheckDbFiles() const;
  void ReadDbDate();

  // A run-time text by its owner's Name; a miss gives the default and adds
  // nothing. An owner named "frmKeywords_1" is renamed "frmKeywords" first.
  QString GetLngText(QObject* owner, const QString& key, const QString& kind, const QString& def);
  QString GetLngText(const QString& ownerName, const QString& key, const QString& kind, const QString& def);
  // Translates the texts of one component of the owner, adding missing ones.
  void TranslateComponent(QObject* owner, QObject* component);
  QString LookupOrAddText(const QString& ownerName, const QString& key, const QString& kind,
                          const QString& def);

  // A text of the current language through the live module, or the default
  // while there is none (start-up, tools, tests).
  static QString runtimeText(const QString& ownerName, const QString& key, const QString& kind,
                             const QString& def);

  // Components.
  TdbDatabase* TdbDatbas = nullptr;  // alias "Nuva_TDB"
  TdbTable* LngTbl = nullptr;        // lookup cursor, index "LngSprFrmObjPro"
  TdbTable* LngHlpTbl = nullptr;     // append cursor, index "LngInd"

  int LanguageIndex = 1;
  QString DbPath;
  QString ProjectPath;

 private:
  bool lookup(const QString& ownerName, const QString& key, const QString& kind, QString* text);
  // The language table refused a new text once: no more attempts this run.
  bool m_languageTableReadOnly = false;
  void moveIntoProgramFolder(const QString& fileName);
  // Says what became of an update whose move-in a crash interrupted (an
  // UpdateStaging::TMoveInRecovery).
  void reportRecovery(int outcome);
};

// The one instance of the running program (set by the constructor).
extern THptDM* HptDM;

// Process-wide values read at start-up.
extern QString SetupProg;
extern QString SetupUrl;
extern QString SetupVersion;
extern bool UpdControl;
extern QString DbDate;

// The settings file of the program folder.
QString SettingsFileName();

// Deletes the lock files of the original database engine ("*.mov", "*.net")
// in a folder; nothing else.
void DeleteTdbControlFiles(const QString& folder);

// Runs the event loop for the given time.
void WaitPumping(unsigned int milliseconds);
// Keeps only "-" and the digits and converts; 0 when that is no number.
int ParseIntLoose(const QString& text);
// Takes the text before the first TAB off the line (trimmed).
void NextTabField(QString& line, QString& field);
int NextTabInt(QString& line);
// A memo shown on one line: CR LF <-> the two characters "\n"; TAB -> blank.
// (Not reversible: a TAB and a typed "\n" do not come back as they were.)
QString EncodeOneLine(const QString& text);
QString DecodeOneLine(const QString& text);
// The one-line form of a memo in project text files, which gives back
// exactly what it was given: CR LF as the two characters "\n", a TAB as
// "\t" and a backslash as "\\"; a CR or LF that is not part of a pair
// stays. Reading, a backslash followed by any other character stays as it
// is, so files written with EncodeOneLine read the same.
QString EscapeOneLine(const QString& text);
QString UnescapeOneLine(const QString& text);

// Fills the "%s" and "%d" of a language text in one pass, in order, with the
// values; a placeholder beyond the values takes the last one (so one value
// fills them all). Any other "%" stays as it is: the text is data, never a
// format string.
QString FormatLngText(const QString& text, const QStringList& values);
