/*
 * Produces store table text and writes it as packed container files. quote escapes one value; text
 * lays out the @FIELDS definitions, the @DATA names line and one quoted line per row, in code page
 * 1252 with CR LF. projects and categories build Tables with fixed field definitions, and
 * writeStore packs each table's text with LzhEncoder::container into Data/Project.dat and
 * Data/Category.dat.
 */
#include "StoreWriter.h"

#include <QDir>
#include <QFile>

#include "Cp1252.h"
#include "LzhEncoder.h"

namespace StoreWriter {

// Quotes are doubled, and %, CR, LF and NUL become two-character % escapes: a"b% comes out as
// "a""b%%".
QByteArray quote(const QString& value) {
  QString v;
  for (const QChar c : value) {
    if (c == u'"')
      v += QStringLiteral("\"\"");
    else if (c == u'%')
      v += QStringLiteral("%%");
    else if (c == u'\r')
      v += QStringLiteral("%c");
    else if (c == u'\n')
      v += QStringLiteral("%n");
    else if (c == QChar(0))
      v += QStringLiteral("%0");
    else
      v += c;
  }
  // Escaping happens before conversion to code page 1252, so the escapes themselves are plain
  // ASCII.
  return '"' + Cp1252::fromUnicode(v) + '"';
}

QByteArray text(const Table& table) {
  QByteArray out = "@FIELDS\r\n";
  QStringList names = table.names;
  for (const QString& def : table.fieldDefs) {
    out += Cp1252::fromUnicode(def) + "\r\n";
    // With no names given, each field's name is its definition up to the first colon:
    // projectid:Integer gives projectid.
    if (table.names.isEmpty()) names.append(def.section(u':', 0, 0));
  }
  out += "@DATA\r\n";
  QList<QByteArray> quoted;
  for (const QString& n : names) quoted.append(quote(n));
  out += quoted.join(',') + "\r\n";
  for (const QStringList& row : table.rows) {
    quoted.clear();
    for (const QString& v : row) quoted.append(quote(v));
    out += quoted.join(',') + "\r\n";
  }
  return out;
}

Table projects(const QList<Project>& list) {
  Table t;
  t.fieldDefs << QStringLiteral("projectid:Integer") << QStringLiteral("project:String:80");
  // 21 placeholder fields, field2 to field22, put keyword1 at index 23.
  for (int i = 2; i < 23; ++i) t.fieldDefs << QStringLiteral("field%1:String:40").arg(i);
  for (int i = 1; i <= 16; ++i) t.fieldDefs << QStringLiteral("keyword%1:String:60").arg(i);
  t.fieldDefs << QStringLiteral("addkeywords:Memo") << QStringLiteral("description:Memo")
              << QStringLiteral("language:String:30") << QStringLiteral("category:Integer");
  for (const Project& p : list) {
    QStringList row;
    row << QString::number(p.id) << p.name;
    for (int i = 2; i < 23; ++i) row << QStringLiteral("other %1").arg(i);
    // A missing keyword becomes an empty string, so every row has all 16 keyword columns.
    for (int i = 0; i < 16; ++i) row << p.keywords.value(i);
    row << p.addKeywords << p.description << p.language << QString::number(p.category);
    t.rows.append(row);
  }
  return t;
}

Table categories(const QList<Category>& list) {
  Table t;
  t.fieldDefs << QStringLiteral("id:Integer") << QStringLiteral("parent:Integer") << QStringLiteral("level:Integer")
              << QStringLiteral("type:Integer") << QStringLiteral("category:String:80");
  for (const Category& c : list)
    t.rows.append({QString::number(c.id), QString::number(c.parent), QString::number(c.level),
                   QString::number(c.type), c.name});
  return t;
}

void writeStore(const QString& folder, const Table& projects, const Table& categories) {
  QDir().mkpath(folder + QStringLiteral("/Data"));
  auto put = [](const QString& file, const QByteArray& bytes) {
    QFile f(file);
    // A file that cannot be opened ends the whole run rather than leaving a store half written.
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(file));
    f.write(bytes);
  };
  put(folder + QStringLiteral("/Data/Project.dat"), LzhEncoder::container(text(projects)));
  put(folder + QStringLiteral("/Data/Category.dat"), LzhEncoder::container(text(categories)));
}

}  // namespace StoreWriter
