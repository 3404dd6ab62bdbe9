#pragma once

// WizardSources: the sources of the meta-tag wizard's keywords and
// description without its window: project files of the sibling product and of
// the predecessor, and the META tags of a web page.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <array>

class TTokHtmlParser;

namespace Tagsmith {

// What the sources fill on the pages "keywords" and "description": the
// fields of the wizard window, without the widgets.
struct TWizardFields {
  static constexpr int kKeywordFields = 16;
  std::array<QString, 17> edits;  // Edit1 .. Edit16 (keywords), Edit17 (extra keywords)
  QString description;            // descript
  int language = -1;              // item of cbLanguage, -1 none
  bool follow = true;             // chbMetaFollow
  // chbMetaFollow was set by the user's own hand (not left at its default or
  // taken from a source): only then may "follow" replace a page's nofollow.
  bool robotsChosen = false;
  int category = -1;  // item of cbCategory, -1 none
  bool operator==(const TWizardFields&) const = default;
};

// The items of cbLanguage.
const QStringList& LanguageItems();
// The category list (program resource "CATEGORIES"): 26 names, "Sonstiges" last.
const QStringList& CategoryItems();

// A project file of the sibling product Scorvel (".prj", version "1.0 Alpha"):
// the description, the 16 keywords, the extra keywords, the language, the
// follow-links flag and the category. False, with nothing taken, for another
// version or a file that ends before its last field. A string longer than
// 512 bytes is skipped (read as empty).
bool ReadScorvelProject(QByteArrayView file, TWizardFields& fields);

// An older project file of the predecessor (".veltro"): category, country
// (only "Deutschland" sets the language), description, extra keywords and
// the 16 keywords. False, with nothing taken, for a file too short to hold them.
bool ReadVeltroProject(QByteArrayView file, TWizardFields& fields);

// Runs the tokenizer over its content and takes the META tags "language",
// "keywords" and "description" into the fields (keywords and description of
// another "lang" than none or "de" are ignored). Empties the description and
// the 17 keyword fields first; language, category and follow-links stay
// unless a tag sets them. True when the page holds a META tag at all.
bool ParseMetaTags(TTokHtmlParser& parser, TWizardFields& fields);

// The language item named by a language text ("de", "english", "fr" ...), or
// -1. The words are tried in the table's order, not the text's.
int LanguageIndexOf(const QString& content);

// The next keyword from pos: the next run of characters other than blank,
// comma and double quote, without TAB, LF and CR; empty at the end. `end`
// gets the position after the run.
QString NextKeyword(const QString& text, qsizetype& pos);
// Fills Edit1 .. Edit16 with the first 16 keywords (the rest empty); when a
// 16th keyword was found and text follows it, that text (a leading comma
// dropped, line breaks removed) goes into Edit17.
void SplitKeywords(const QString& text, TWizardFields& fields);

// Whether an HTML page is in UTF-8: its declared charset (the HTTP header's,
// or else the page's own META) says so, or nothing is declared and its bytes
// beyond ASCII are valid UTF-8. Otherwise it counts as code page 1252.
// DecodePageBytes gives the page's text by that rule.
bool PageIsUtf8(const QByteArray& bytes, const QByteArray& contentTypeHeader = {});
QString DecodePageBytes(const QByteArray& bytes, const QByteArray& contentTypeHeader = {});

}  // namespace Tagsmith
