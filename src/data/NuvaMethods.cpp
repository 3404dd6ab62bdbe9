/*
 * Converts status sets to and from the stored bit mask through one table of fixed bits, and to
 * display text through a second table whose order decides which hit is shown first. Elements
 * absent from the mask table are dropped on storing, and bits absent from it are ignored on
 * reading. The remaining helpers build program-folder paths and delete, rename or measure files.
 */
#include "NuvaMethods.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "DiskSpace.h"
#include "HptMod.h"
#include "ProgramFolder.h"

namespace {

// One stored element and the mask bits it is written with.
struct MaskBit {
  TMachineStatus element;
  int mask;
};

// The time-out is written with both of its bits; either one reads back as a time-out.
constexpr MaskBit kMaskBits[] = {
    {mssErrorNotSelected, 0x1},
    {mssErrorRepair, 0x2},
    {mssErrorNoFastSubmission, 0x4},
    {mssErrorMultiEntry, 0x8},
    {mssErrorNoSex, 0x10},
    {mssErrorOnlySex, 0x20},
    {mssErrorNoCom, 0x40},
    {mssErrorOnlyCom, 0x80},
    {mssErrorManual, 0x100},
    {mssErrorDeactivated, 0x200},
    {mssErrorInvalidDomain, 0x400},
    {mssFinishTimeout, 0x800 | 0x80000},
    {mssFinishEmptySubmitString, 0x1000},
    {mssFinishSocketError, 0x2000},
    {mssFinishParserError, 0x4000},
    {mssFinishResultParserError, 0x8000},
    {mssProcRangeSize, 0x10000},
    {mssFinishSuccess, 0x20000},
    {mssFinishError, 0x40000},
    {mssManualSubmitted, 0x100000},
    {mssFinishWrongSubCode, 0x200000},
    {mssFinishCanceled, 0x400000},
    // A submission that went out and got no answer (the run was cancelled,
    // killed or stopped while it was under way).
    {mssStepSubmitting, 0x800000},
};

// One display row: the language key, the default UTF-8 text and whether a number is appended.
struct TextRow {
  TMachineStatus element;
  const char* key;
  const char* text;  // UTF-8
  bool withNumber;
};

// Row order is the priority of the display text. mssStepSubmitting reads under the key
// "mssFinishNoAnswer"; mssFinishError has no row, so a set holding only it shows an empty text.
constexpr TextRow kTextRows[] = {
    {mssFinishSuccess, "mssFinishSuccess", "Erfolgreich", false},
    {mssFinishTimeout, "mssFinishTimeout", "Zeitfehler", false},
    {mssFinishCanceled, "mssFinishCanceled", "Benutzerabbruch", false},
    {mssStepSubmitting, "mssFinishNoAnswer", "Ohne Antwort", false},
    {mssErrorNotSelected, "mssErrorNotSelected", "Nicht ausgewählt", false},
    {mssErrorRepair, "mssErrorRepair", "Reparieren", false},
    {mssFinishSocketError, "mssFinishSocketError", "HTTP Fehler", true},
    {mssErrorNoFastSubmission, "mssErrorNoFastSubmission", "Kein Schnelleintrag", false},
    {mssErrorMultiEntry, "mssErrorMultiEntry", "Mehrfacheintrag", false},
    {mssErrorNoSex, "mssErrorNoSex", "Keine Sexseite", false},
    {mssErrorOnlySex, "mssErrorOnlySex", "Nur Sexseite", false},
    {mssErrorNoCom, "mssErrorNoCom", "Keine kommerzielle Seite", false},
    {mssErrorOnlyCom, "mssErrorOnlyCom", "Nur kommerzielle Seite", false},
    {mssErrorManual, "mssErrorManual", "Nur manueller Eintrag", false},
    {mssErrorDeactivated, "mssErrorDeactivated", "Deaktiviert", false},
    {mssErrorInvalidDomain, "mssErrorInvalidDomain", "Falsche Domain", false},
    {mssFinishEmptySubmitString, "mssFinishEmptySubmitString", "Leerer Datenstring", false},
    {mssFinishParserError, "mssFinishParserError", "Parser Fehler Nr.:", true},
    {mssFinishResultParserError, "mssFinishResultParserError", "Keine Klassifizierung", false},
    {mssProcRangeSize, "mssProcRangeSize", "Seite zu groß", false},
    {mssManualSubmitted, "mssManualSubmitted", "Manuell eingetragen", false},
    {mssFinishWrongSubCode, "mssFinishWrongSubCode", "Submissioncode nicht akzeptiert", false},
};

}  // namespace

// Example: {mssFinishSuccess, mssFinishTimeout} gives 0x20000 | 0x800 | 0x80000 = 0xA0800. Step
// marks and mssPassedRules add nothing.
int StatusSetToMask(TMachineStatusSet set) {
  int mask = 0;
  for (const auto& b : kMaskBits)
    if (set.contains(b.element)) mask |= b.mask;
  return mask;
}

// Either time-out bit alone gives mssFinishTimeout: 0x80000 reads as {mssFinishTimeout} and stores
// back as 0x80800.
TMachineStatusSet MaskToStatusSet(int mask) {
  TMachineStatusSet set;
  for (const auto& b : kMaskBits)
    if (mask & b.mask) set += b.element;
  return set;
}

QString StatusSetText(TMachineStatusSet set, int number) {
  QString text;
  int hits = 0;
  for (const auto& row : kTextRows) {
    // Two hits are enough: the first gives the text, the second only "..."; later matches are
    // never looked at.
    if (hits >= 2) break;
    if (!set.contains(row.element)) continue;
    // The frame text replaces the parser error only when that error is the first hit.
    if (hits == 0 && row.element == mssFinishParserError && number == ParserErrorFormInFrame) {
      text = THptDM::runtimeText(QStringLiteral("frmMain"), QStringLiteral("mssFinishFormInFrame"),
                                 QStringLiteral("RTInfo"), QString::fromUtf8("Formular in einem Rahmen"));
    } else if (hits == 0) {
      text = THptDM::runtimeText(QStringLiteral("frmMain"), QString::fromLatin1(row.key),
                                 QStringLiteral("RTInfo"), QString::fromUtf8(row.text));
      // With default texts {mssFinishSocketError} and 404 read "HTTP Fehler404"; with number 0
      // nothing is appended. {mssFinishTimeout, mssFinishSocketError} reads "Zeitfehler...".
      if (row.withNumber && number != 0) text += QString::number(number);
    } else {
      text += QStringLiteral("...");
    }
    ++hits;
  }
  return text;
}

// Kinds by the header's enum: 6 vkAnr, 33 vkReg, 34 vkLand, 35 vkSpr, 38 vkTyp, 39 and 40 vkKat
// and vkDet.
QString PlaceholderCategoryType(int valueKind) {
  switch (valueKind) {
    case 6:
      return QStringLiteral("A");
    case 33:
      return QStringLiteral("R");
    case 34:
      return QStringLiteral("C");
    case 35:
      return QStringLiteral("L");
    case 38:
      return QStringLiteral("T");
    case 39:
    case 40:
      return QStringLiteral("K");
    default:
      return QStringLiteral("N");
  }
}

QString ExeDir() {
  return ProgramFolder::path();
}

// Example: project 12, run 3 gives ExeDir() + "Html/12_3/".
QString AnswerFolder(int projectId, int run) {
  return ExeDir() + QStringLiteral("Html/%1_%2/").arg(projectId).arg(run);
}

bool IsAnswerFolderName(const QString& name) {
  // Anchored at both ends, one to ten digits on each side: "12_3" matches, "12_3a" and "_3" do
  // not.
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,10}_[0-9]{1,10}$"));
  return pattern.match(name).hasMatch();
}

QString TempDir() {
  return ProgramFolder::withTrailingDelimiter(QDir::tempPath());
}

void DeleteFilesByMask(const QString& pathWithMask) {
  const QString native = ProgramFolder::nativePath(pathWithMask);
  const QFileInfo info(native);
  QDir dir = info.dir();
  const QString mask = info.fileName();
  // A path ending in a separator has no mask and deletes nothing.
  if (mask.isEmpty()) return;
  // Without QDir::Hidden, hidden files are skipped, and without QDir::Dirs subfolders are too; a
  // failed removal is ignored.
  const QStringList names = dir.entryList({mask}, QDir::Files | QDir::NoDotAndDotDot);  // not hidden
  for (const QString& name : names) QFile::remove(dir.filePath(name));
}

QString SafeFileName(const QString& text) {
  QString out = text;
  // Only these nine characters change: "a:b/c" becomes "a_b_c". Control characters and trailing
  // dots stay.
  for (QChar& c : out) {
    switch (c.unicode()) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        c = u'_';
        break;
      default:
        break;
    }
  }
  return out;
}

void DiskSpace(const QString& path, double& total, double& free) {
  // Both values are copied from the query as reported.
  const TDiskSpaceInfo info = QueryDiskSpace(ProgramFolder::nativePath(path));
  total = info.total;
  free = info.free;
}
