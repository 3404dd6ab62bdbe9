#pragma once

// NuvaMethods: the status of one search engine in one submission run as a set
// of flags, with its stored bit mask and display text, and small file and
// folder helpers.

#include <QString>
#include <initializer_list>

// The submission status of one engine in one run: a set of the elements 0 to
// 31 in 32 bits (element k is bit k).
enum TMachineStatus : int {
  mssPassedRules = 0,  // passed every selection rule (never stored)
  mssErrorNotSelected = 1,
  mssErrorRepair = 2,
  mssErrorNoFastSubmission = 3,
  mssErrorMultiEntry = 4,
  mssErrorNoSex = 5,
  mssErrorOnlySex = 6,
  mssErrorNoCom = 7,
  mssErrorOnlyCom = 8,
  mssErrorManual = 9,
  mssErrorDeactivated = 10,
  mssErrorInvalidDomain = 11,
  // Step marks of a run, never stored (but for mssStepSubmitting, below).
  mssStepLoad = 12,          // load the add-URL page next
  mssStepSubmit = 13,        // submit next
  mssStepAcknowledge = 14,   // acknowledge a code next
  mssStepLoading = 15,       // a page is being loaded
  mssStepSubmitting = 16,    // a submission was sent; stored alone, the entry went out
                             // and no answer came ("Ohne Antwort")
  mssProcRangeSize = 17,     // answer cut at the size limit (only while handled)
  mssStepCodeExpected = 18,  // a code-service answer is expected
  mssStepFormDone = 19,      // the form page is done, submit next
  mssStepTimedOut = 20,      // the step timed out
  mssStepCodeDone = 21,      // the code service is finished
  mssFinishSuccess = 22,
  mssFinishError = 23,  // general error mark, stored with its own bit
  mssFinishTimeout = 24,
  mssFinishEmptySubmitString = 25,
  mssFinishSocketError = 26,
  mssFinishParserError = 27,
  mssFinishResultParserError = 28,
  mssFinishCanceled = 29,
  mssManualSubmitted = 30,
  mssFinishWrongSubCode = 31,
};

class TMachineStatusSet {
 public:
  constexpr TMachineStatusSet() = default;
  constexpr TMachineStatusSet(std::initializer_list<TMachineStatus> elements) {
    for (auto e : elements) m_bits |= bit(e);
  }
  static constexpr TMachineStatusSet fromBits(quint32 bits) {
    TMachineStatusSet s;
    s.m_bits = bits;
    return s;
  }

  constexpr bool contains(TMachineStatus e) const { return (m_bits & bit(e)) != 0; }
  constexpr bool isEmpty() const { return m_bits == 0; }
  constexpr quint32 bits() const { return m_bits; }
  constexpr TMachineStatusSet& add(TMachineStatus e) {
    m_bits |= bit(e);
    return *this;
  }
  constexpr TMachineStatusSet& remove(TMachineStatus e) {
    m_bits &= ~bit(e);
    return *this;
  }
  constexpr TMachineStatusSet& operator+=(TMachineStatus e) { return add(e); }
  constexpr TMachineStatusSet& operator-=(TMachineStatus e) { return remove(e); }
  constexpr TMachineStatusSet& operator+=(TMachineStatusSet o) {
    m_bits |= o.m_bits;
    return *this;
  }
  constexpr TMachineStatusSet operator*(TMachineStatusSet o) const { return fromBits(m_bits & o.m_bits); }
  constexpr bool operator==(const TMachineStatusSet&) const = default;

 private:
  static constexpr quint32 bit(TMachineStatus e) { return quint32(1) << static_cast<int>(e); }
  quint32 m_bits = 0;
};

// The stored status mask (DetSco, MchLst): a file format with a fixed bit per
// stored element; the time-out sets two bits. A submission sent without an
// answer is stored as mssStepSubmitting alone (0x800000).
int StatusSetToMask(TMachineStatusSet set);
TMachineStatusSet MaskToStatusSet(int mask);

// The parser error number of an add-URL page that has no form, only frames:
// the engine is to be made from the frame's page.
constexpr int ParserErrorFormInFrame = 10;

// Display text of a status: at most two hits in a fixed order, the second
// shown as "..."; Number is appended to the HTTP and parser errors when not 0.
// A parser error of number ParserErrorFormInFrame reads "Formular in einem
// Rahmen".
QString StatusSetText(TMachineStatusSet set, int number);

// Category type letter of the value kinds chosen from a list; "N" for all others.
QString PlaceholderCategoryType(int valueKind);

// The program folder with a trailing delimiter.
QString ExeDir();
// The system's temporary folder with a trailing delimiter.
QString TempDir();
// Deletes every ordinary, not hidden file matching the mask ("folder/*.mov").
void DeleteFilesByMask(const QString& pathWithMask);
// The folder of the answer pages kept by one run of one project, with a
// trailing delimiter: "Html/<project id>_<run>/" in the program folder. A
// project's report links only to the pages of its own runs.
QString AnswerFolder(int projectId, int run);
// Whether a name is that of such a folder ("<digits>_<digits>").
bool IsAnswerFolderName(const QString& name);
// Replaces each of " * / : < > ? \ | by "_".
QString SafeFileName(const QString& text);
// Total and free bytes of the drive holding the path; both 0 when the system
// cannot report it.
void DiskSpace(const QString& path, double& total, double& free);
