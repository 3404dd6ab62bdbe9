#pragma once

// MetaBlock: builds the block of META tags the meta-tag wizard writes and
// puts it into the head of the chosen HTML files, keeping a backup of each.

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

// The META block: one tag a line, each line preceded by CR LF. Values are
// written with '"', '<' and '>' as character references ("&" stays), and a
// character code page 1252 lacks as its numeric reference.
QString BuildMetaTags(const TWizardFields& fields, const QString& freePageTopic);

// The value as it goes between the double quotes of a tag.
QString MetaValue(const QString& value);

// The page text with the block in its head: after the head's start tag
// (attributes or not), after "</title>" when the head has a title, else after
// the document type and "<html>" start tag. The page's own META elements of
// the names the block writes (and its Content-Type) go, with their line when
// they stand alone on it; every other META stays. Blank lines between the
// head's tags go too. Comments and the text of script, style, title and
// textarea elements are never read as tags, and quoted attribute values never
// end a tag. The block takes the page's own line breaks; every other
// character stays as it was. std::nullopt when the text has no "</head>".
std::optional<QString> InsertMetaBlock(const QString& text, const QString& block);

// The backup name of a file: its extension replaced by ".old" (appended to a
// name without one).
QString BackupName(const QString& fileName);

// One finish: rewrites the targets one by one and remembers the backups it
// made, so that no target's backup replaces another target or a backup made
// in the same finish.
class TMetaWriter {
 public:
  TMetaWriter(QString block, QStringList targets);

  // Rewrites one file (its bytes and line breaks kept as they are; the block
  // in code page 1252, or in UTF-8 with "charset=utf-8" for a page in UTF-8):
  // the new text goes to a temporary file beside it, then the file becomes
  // its backup and the temporary file takes its name and permissions. A
  // symbolic link is followed: the file it points to is rewritten. False,
  // with the file unchanged, when it cannot be read or written, is
  // read-only, has no "</head>", or its backup name is taken.
  bool InsertMetaTags(const QString& fileName);

 private:
  QString m_block;
  QSet<QString> m_targets;
  QSet<QString> m_backups;
};

}  // namespace Tagsmith
