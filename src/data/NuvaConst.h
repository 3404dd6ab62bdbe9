#pragma once

// NuvaConst: fixed tables the parts of the main program share: the
// placeholder names of submit strings, the words by which a site-submission
// form is recognised, the range of adult categories, the built-in browser
// identities and the maker's mail domains.

#include <QString>
#include <array>

// Read-only vocabulary shared by the subsystems of the main program.
namespace NuvaConst {

// Placeholder names of submit strings; the index of a name is its value kind
// (stored in the field links and as CatVal of the project-value tree). The
// names are case-sensitive: "DOM" (36) and "dom" (37) differ, and 53 repeats 0.
constexpr int PlaceholderCount = 57;
extern const std::array<QString, PlaceholderCount> PlaceholderKeys;

// Value kinds with a name of their own.
enum ValueKind : int {
  vkTitel = 0,
  vkUrl = 1,
  vkBase = 2,
  vkVorn = 3,
  vkName = 4,
  vkFirma = 5,
  vkAnr = 6,
  vkMail = 7,
  vkStr = 8,
  vkPlz = 9,
  vkOrt = 10,
  vkTel = 11,
  vkFax = 12,
  vkHandy = 13,
  vkKeyw = 14,
  vkKey1 = 15,
  vkKey16 = 30,
  vkBem = 31,
  vkBes = 32,
  vkReg = 33,
  vkLand = 34,
  vkSpr = 35,
  vkDomUpper = 36,
  vkDomLower = 37,
  vkTyp = 38,
  vkKat = 39,
  vkDet = 40,
  vkDat = 41,
  vkMon = 42,
  vkMmm = 43,
  vkTag = 44,
  vkTt = 45,
  vkJahr = 46,
  vkJjjj = 47,
  vkZeit = 48,
  vkUser = 49,
  vkPass = 50,
  vkBendef = 51,
  vkSpam = 52,
  vkTitel2 = 53,
  vkVornName = 54,
  vkPuser = 55,
  vkPkey = 56,
};

// Word stems that mark a form that submits a site, and forms that do not.
// Order and the repeated "anmeld" (slots 3 and 14) are part of the tables.
extern const std::array<QString, 23> PositiveFormWords;
extern const std::array<QString, 10> NegativeFormWords;

// Category ids that count as adult sites: exactly 82 to 92.
bool IsSexCategory(int categoryId);

// Built-in browser user agents offered by the preferences.
extern const std::array<QString, 17> DefaultUserAgents;

// Mail domains of the program's maker; sender addresses holding one are
// dropped by the preferences.
extern const std::array<QString, 5> BlockedSenderDomains;

}  // namespace NuvaConst

// The engine list selected the engines by the outcome of the current
// project's last run (false at start). While it is set, a run repeats that
// run for these engines: the multi-entry rule is skipped, the run's report
// rows are changed instead of appended, and the run is not counted anew. Only
// the engine list changes it.
extern bool SelectedByResult;
