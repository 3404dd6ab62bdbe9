#pragma once

// MetaBlock: builds the block of META tags the meta-tag wizard writes and
// puts it into the head of the chosen HTML files, keeping a backup of each.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "WizardSources.h"

namespace Tagsmith {

// The page topic of categories 0 .. 24 in German and English.
struct TPageTopic {
  const char* german;
  const char* english;
};
const TPageTopic& PageTopic(int category);
constexpr int kPageTopics = 25;
constexpr int kCategoryOther = 25;  // "Sonstiges": the free page-topic text

// The keywords of Edit1 .. Edit17, trimmed, empty ones left out, joined by
// ", "; a comma at the very end is dropped.
QString KeywordList(const TWizardFields& fields);

// One tag of the block: <meta attribute="name" content="content">.
struct TMetaTag {
  QString attribute;  // "http-equiv" or "name"
  QString name;
  QString content;
  bool operator==(const TMetaTag&) const = default;
};

// The block's tags from pages 1 and 2, without a charset declaration: that
// depends on the page the block goes into. Only the fields the user filled
// are written: a language, keywords, a description or a page topic left
// empty has no line, so a page's own element of that name stays.
QList<TMetaTag> MetaTags(const TWizardFields& fields, const QString& freePageTopic);

// The robots line for one page that may have robots elements of its own.
// What a page says against indexing or following (noindex, nofollow, none,
// noarchive ...) is its owner's: the wizard offers no choice of indexing, so
// a page's noindex always stays; its nofollow stays unless the user set
// "follow" by hand (chosen) or the block says nofollow itself.
struct TRobotsLine {
  bool keepPage = false;  // the page's own robots elements stay as they are; the block writes none
  QString content;        // otherwise the content of the block's robots line for this page
  QString note;           // what was kept, for the to-do list; empty when nothing
};
TRobotsLine RobotsForPage(const QStringList& pageRobots, bool follow, bool chosen);

// How one page takes the block.
struct TBlockStyle {
  QString lineBreak = QStringLiteral("\r\n");
  bool xhtml = false;  // "<meta ... />"
  QString charset;     // the charset of a Content-Type line first; empty: no such line
};

// The block as text: each tag on a line of its own, preceded by the line
// break (so the block starts with one and ends without). Values go through
// MetaValue; characters the page's encoding lacks are left to the writer.
QString FormatMetaBlock(const QList<TMetaTag>& tags, const TBlockStyle& style);

// The block as the wizard shows and keeps it: HTML, CR LF, declared
// "text/html; charset=iso-8859-1" first.
QString BuildMetaTags(const TWizardFields& fields, const QString& freePageTopic);

// The value as it goes between the double quotes of a tag: "&", "<", ">" and
// '"' as character references, so that HTML and XML read the value back.
QString MetaValue(const QString& value);

// The names (small letters) of the META elements a block may write.
const QStringList& BlockNames();

// The page text with the block in its head: after the head's start tag
// (attributes or not), after "</title>" when the head has a title, else after
// the document type and "<html>" start tag. The page's own META elements of
// the names in `replaced` (small letters) go, with their line when they
// stand alone on it; every other META stays, its charset declaration too.
// Nothing else changes: blank lines stay, and nothing after "</head>" is
// touched. Comments and the text of script, style, title and textarea
// elements are never read as tags, and quoted attribute values never end a
// tag. The block takes the page's own line breaks. std::nullopt when the
// text has no "</head>".
std::optional<QString> InsertMetaBlock(const QString& text, const QString& block,
                                       const QStringList& replaced = BlockNames());

// What the page tells of itself before the block goes in: its bytes read one
// character a byte (Latin-1), so every byte comes back as it was.
struct TPageFacts {
  bool headEnd = false;  // it has a "</head>"
  bool xhtml = false;    // an XML declaration or the XHTML namespace
  QByteArray declared;   // the charset label it declares (BOM, META, XML declaration); empty: none
  // The encoding its bytes are in (a canonical name, see PageEncoding); for
  // an undeclared page that is neither plain ASCII nor valid UTF-8 nobody
  // can tell, and it is "US-ASCII": what goes in is ASCII and references.
  QByteArray encoding;
  QStringList robots;  // the contents of its own robots elements in the head
};
// The encoding name of a page whose encoding is not known.
extern const QByteArray kUnknownEncoding;
TPageFacts ReadPageFacts(const QByteArray& bytes);

// The charset label a META element declares within the first 1024 bytes, the
// way a browser's prescan finds it (comments skipped); empty when none.
QByteArray PrescanCharset(const QByteArray& bytes);

// Why a file is no page the wizard may write into (a NUL or another control
// byte in its first block, UTF-16 or UTF-32); empty for a text page.
QString NotTextReason(const QByteArray& bytes);

// The backup name of a file: its extension replaced by ".old" (appended to a
// name without one).
QString BackupName(const QString& fileName);
// The n-th backup name: BackupName for 0, else "name.n.old".
QString BackupName(const QString& fileName, int n);

// What became of one target.
struct TRewrite {
  enum TOutcome { Changed, Skipped, Failed };
  TOutcome outcome = Failed;
  QString reason;     // why it was skipped or failed (German, for the to-do list)
  QString file;       // the file written (where a symbolic link leads)
  QString backup;     // where the page as it was went
  QStringList notes;  // what of the page's own was kept on purpose (German, for the to-do list)
};

// One finish: rewrites the targets one by one.
class TMetaWriter {
 public:
  // robotsChosen: the user set the robots choice by hand (see RobotsForPage).
  TMetaWriter(QList<TMetaTag> tags, QStringList targets, bool robotsChosen = false);

  // Rewrites one file: its bytes and line breaks stay as they are outside the
  // block, which is written in the page's own encoding (numeric references
  // for what it lacks), as XHTML in an XHTML page. A page that declares no
  // charset gets a declaration only when its bytes are plain ASCII
  // ("iso-8859-1") or valid UTF-8 ("utf-8"); any other undeclared page stays
  // undeclared (a guess would garble it), its block written in ASCII with
  // references, and a note says so. The page's own robots elements stay as
  // RobotsForPage decides, with a note. The new text goes to a temporary file
  // beside it; then the file moves to a backup name no file has yet (never
  // replacing one) and the temporary file takes its name and permissions.
  // A symbolic link is followed only when it leads to a file inside its own
  // folder (or below it). Skipped, with the file unchanged: a link leading
  // outside, a read-only file, a file that is not text, a page without
  // "</head>". Failed, with the file unchanged: it cannot be found, read or
  // written, or no backup name is free.
  TRewrite Rewrite(const QString& fileName);
  bool InsertMetaTags(const QString& fileName) { return Rewrite(fileName).outcome == TRewrite::Changed; }

 private:
  QList<TMetaTag> m_tags;
  QSet<QString> m_targets;
  bool m_robotsChosen = false;
};

}  // namespace Tagsmith
