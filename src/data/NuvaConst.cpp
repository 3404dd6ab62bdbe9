/*
 * Defines the shared lookup tables declared in the header and the global run flag. The placeholder
 * table is indexed by value kind, and the form-word tables keep their order and their duplicates
 * as written.
 */
#include "NuvaConst.h"

namespace NuvaConst {

// Index equals the value kind: for example index 7 is "MAIL" (vkMail) and 37 is the lower-case
// "dom" (vkDomLower). More initialisers than PlaceholderCount would not compile.
const std::array<QString, PlaceholderCount> PlaceholderKeys = {
    "TITEL", "URL",    "BASE", "VORN",  "NAME",     "FIRMA", "ANR",   "MAIL",  "STR",   "PLZ",
    "ORT",   "TEL",    "FAX",  "HANDY", "KEYW",     "KEY1",  "KEY2",  "KEY3",  "KEY4",  "KEY5",
    "KEY6",  "KEY7",   "KEY8", "KEY9",  "KEY10",    "KEY11", "KEY12", "KEY13", "KEY14", "KEY15",
    "KEY16", "BEM",    "BES",  "REG",   "LAND",     "SPR",   "DOM",   "dom",   "TYP",   "KAT",
    "DET",   "DAT",    "MON",  "MMM",   "TAG",      "TT",    "JAHR",  "JJJJ",  "ZEIT",  "USER",
    "PASS",  "BENDEF", "SPAM", "TITEL", "VORNNAME", "PUSER", "PKEY",
};

// Entries are lower-case stems and single characters (">"); "anmeld" appears twice and counts
// toward the 23.
const std::array<QString, 23> PositiveFormWords = {
    "add",
    "spider",
    "new",
    "anmeld",
    "eintrag",
    "insert",
    "neu",
    "regist",
    "ableg",
    "meld",
    "submit",
    "hinzu",
    "done",
    "subscr",
    "anmeld",
    "weiter",
    "sich",
    "save",
    QString::fromUtf8("nächster schr"),
    "nextpage",
    ">",
    "submit url",
    "urlsubmitter",
};

const std::array<QString, 10> NegativeFormWords = {
    "such", "search", "find", "clear", "loesch", "delete", "<", "reset", "zurueck", "abbruch",
};

// Both ends are inclusive: 82 and 92 are true, 81 and 93 false.
bool IsSexCategory(int categoryId) {
  return categoryId >= 82 && categoryId <= 92;
}

const std::array<QString, 17> DefaultUserAgents = {
    "Mozilla/5.0 (Windows; N; Win98; en-US; m14) Netscape6/6.0b1)",
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.1)",
    "Mozilla/5.0 (Windows; U; Windows NT 5.0; en-US; rv:1.1)",
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.2.1)",
    "Mozilla/4.78 [de] (Windows NT 5.0; U)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
    "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
    "Mozilla/4.0 (compatible; MSIE 5.0; Windows 2000) Opera 6.05 [de]",
    "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98; Win 9x 4.90)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 4.0)",
    "Mozilla/4.0 (compatible; MSIE 5.01; Windows 98)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)",
};

// Every entry starts with "@", so a match takes in the part of an address from the "@" on.
const std::array<QString, 5> BlockedSenderDomains = {
    "@nuvasto.de", "@nuvasto.com", "@nuvasto-software.de", "@uplinker.de", "@tagsmith.de",
};

}  // namespace NuvaConst

// A plain global, false until the engine list sets it.
bool SelectedByResult = false;
