#include "AllProjects.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <limits>

#include "Cp1252.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "HptMod.h"
#include "NuvaError.h"
#include "SecretFiles.h"
#include "exportAscii.h"

namespace {

TData& data() {
  if (!Data || !Data->PrjTbl || !Data->PrjTbl->active())
    throw NuvaError(QStringLiteral("Die Projekttabelle ist nicht geöffnet."));
  return *Data;
}

// A cursor of its own on the project table, in id order.
void openOwnCursor(TdbTable& t, TData& d) {
  t.setDatabaseName(d.PrjTbl->databaseName());
  t.setTableName(d.PrjTbl->tableName());
  t.setIndexName(QStringLiteral("PrjInd.ind"));
  // New rows get the defaults of the data module's cursor.
  t.onNewRecord = d.PrjTbl->onNewRecord;
  t.open();
}

QList<TdbField*> storedFields(const TdbTable& t) {
  QList<TdbField*> out;
  for (TdbField* f : t.fields())
    if (!f->isCalculated()) out << f;
  return out;
}

// Run counters and date of the last run: they must agree with the project's
// report table, so no import sets them.
bool isRunCounter(const QString& field) {
  static const QSet<QString> names = {
      QStringLiteral("prjcou"), QStringLiteral("prjdat"), QStringLiteral("prjsuc"), QStringLiteral("prjfai"),
      QStringLiteral("prjman"), QStringLiteral("prjtio"), QStringLiteral("prjski")};
  return names.contains(field.toLower());
}

// One value in one line, escaped as the one-project file escapes it (a
// backslash as "\\", a TAB as "\t", a line break as "\n"), so that
// reading it back gives the value again, blanks and backslashes included.
// A lone CR or LF would end the file's line: it counts as the line break it
// stands for.
QString oneLine(const QString& value) {
  QString t = value;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(u'\r', u'\n');
  t.replace(u'\n', QLatin1String("\r\n"));
  return EscapeOneLine(t);
}

// The value before the next TAB, taken off the line as it stands: blanks
// at either end belong to the value.
QString nextValue(QString& line) {
  const qsizetype tab = line.indexOf(u'\t');
  QString value = tab < 0 ? line : line.left(tab);
  line = tab < 0 ? QString() : line.mid(tab + 1);
  return value;
}

// A line of a project the table lacks whose name another project has (as
// the name field stores it): the user chooses, as for a one-project file,
// between a new project beside it (Yes), the existing one (No) and leaving
// the line out (Cancel).
ModalResult askDuplicate(const QString& name) {
  const QString question = THptDM::runtimeText(
      QStringLiteral("frmMain"), QStringLiteral("exportASCII2"), QStringLiteral("RTShwMsg"),
      QStringLiteral("Projekt \" %s \" bereits vorhanden!\r\nNeues Projekt anlegen?"));
  return MessageDlg(FormatLngText(question, {name}), MsgType::Warning,
                    MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
}

// A line whose id is a project of another name (a file from another
// program folder numbers its projects its own way), and no project has the
// line's name: a new project beside it (Yes), that project replaced by the
// line (No), or the line left out (Cancel).
ModalResult askIdOfAnother(const QString& name, int id, const QString& holder) {
  const QString question = THptDM::runtimeText(
      QStringLiteral("frmMain"), QStringLiteral("AlleProjekte3"), QStringLiteral("RTShwMsg"),
      QStringLiteral("Projekt \" %s \" der Datei trägt die Nummer %s von Projekt \" %s \"!\r\nNeues Projekt "
                     "anlegen?\r\nWählen Sie \"Nein\", wenn Projekt \" %s \" durch das Projekt der Datei "
                     "ersetzt werden soll."));
  return MessageDlg(FormatLngText(question, {name, QString::number(id), holder, holder}), MsgType::Warning,
                    MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
}

QStringList readLines(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw NuvaError(QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(fileName));
  const QByteArray bytes = f.readAll();
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(bytes.mid(3));
  } else {
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8(bytes);
    if (utf8.hasError()) text = Cp1252::toUnicode(bytes);
  }
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  return text.split(u'\n');
}

}  // namespace

QString AllProjectsFileName(const QString& pattern, const QDate& date) {
  return FormatLngText(pattern, {date.toString(QStringLiteral("dd_MM_yyyy"))});
}

int ExportAllProjects(const QString& fileName) {
  TData& d = data();
  TdbTable t;
  openOwnCursor(t, d);
  const QList<TdbField*> fields = storedFields(t);
  QStringList names;
  for (TdbField* f : fields) names << f->fieldName();
  QString out = names.join(u'\t') + QStringLiteral("\r\n");
  int count = 0;
  for (t.first(); !t.eof(); t.next()) {
    QStringList values;
    for (TdbField* f : fields) values << oneLine(ProjectFieldText(f));
    out += values.join(u'\t') + QStringLiteral("\r\n");
    ++count;
  }
  // Code page 1252 where every character fits, else UTF-8 with its mark.
  const QByteArray bytes =
      Cp1252::canEncode(out) ? Cp1252::fromUnicode(out) : QByteArray("\xEF\xBB\xBF") + out.toUtf8();
  // The table holds every project's engine password: the export is its
  // owner's alone.
  if (!SecretFiles::WriteOwnerOnly(fileName, bytes))
    throw NuvaError(QStringLiteral("Datei %1 kann nicht geschrieben werden.").arg(fileName));
  return count;
}

int ImportAllProjects(const QString& fileName, bool* currentTouched) {
  TData& d = data();
  const QStringList lines = readLines(fileName);
  const int current = d.PrjTbl->isEmpty() ? -1 : d.PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger();
  if (currentTouched) *currentTouched = false;
  TdbTable t;
  openOwnCursor(t, d);
  const QList<TdbField*> fields = storedFields(t);
  TdbField* nameField = t.fieldByName(QStringLiteral("PrjNam"));
  // A project added beside one of the table gets an id that neither the
  // table nor a later line of the file uses.
  int nextId = 1;
  t.last();
  if (!t.isEmpty()) nextId = t.fieldByName(QStringLiteral("PrjInd"))->asInteger() + 1;
  for (int i = 1; i < lines.size(); ++i) {
    QString rest = lines[i];
    if (rest.trimmed().isEmpty()) continue;
    const int lineId = NextTabInt(rest);
    if (lineId >= nextId && lineId < std::numeric_limits<int>::max()) nextId = lineId + 1;
  }
  int count = 0;
  // The first line is the header.
  for (int i = 1; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.trimmed().isEmpty()) continue;
    QString rest = line;
    const int id = NextTabInt(rest);
    const QString name = UnescapeOneLine(nextValue(rest));
    // The line's name as the name field stores it.
    const QString stored = tdbFitText(name, nameField->size());
    int target = id;
    int newId = id;
    QString counterName;
    bool byName = false;  // the project of the line's name, which keeps its own
    const bool idTaken = t.findKey({id});
    if (idTaken && SameProjectName(nameField->asString(), stored)) {
      // The same project: updated.
      t.edit();
    } else {
      // A project of the line's name (other than the one holding its id).
      const int same = name.trimmed().isEmpty() ? -1 : d.FindProjectByName(name, idTaken ? id : -1);
      ModalResult answer = ModalResult::Yes;
      if (same >= 0)
        answer = askDuplicate(name);
      else if (idTaken)
        answer = askIdOfAnother(name, id, nameField->asString());
      if (answer == ModalResult::Cancel) continue;
      if (answer == ModalResult::No && same >= 0 && t.findKey({same})) {
        target = same;
        byName = true;
        t.edit();
      } else if (answer == ModalResult::No && idTaken && t.findKey({id})) {
        // That project becomes the line's, its name included.
        t.edit();
      } else {
        if (same >= 0) counterName = d.FreeCounterName(name, 1);
        if (idTaken) newId = nextId++;
        t.append();
      }
    }
    const bool added = t.state() == TdbState::Insert;
    // A short line leaves the fields it does not reach as they were.
    const qsizetype present = std::min<qsizetype>(line.count(u'\t') + 1, fields.size());
    try {
      for (qsizetype k = 0; k < present; ++k) {
        TdbField* f = fields[k];
        const QString value = nextValue(line);
        if (isRunCounter(f->fieldName())) continue;
        if (f->fieldName().compare(QLatin1String("PrjInd"), Qt::CaseInsensitive) == 0) {
          if (added) f->setAsInteger(newId);
          continue;
        }
        // A project found by its name keeps it, as with a one-project file.
        if (f == nameField && byName) continue;
        // Files of the older form wrote a line break as "\n" too and no
        // other escape, so they read as before.
        f->setAsString(UnescapeOneLine(value));
      }
      if (!counterName.isEmpty()) nameField->setAsString(counterName);
      t.post();
    } catch (const NuvaError& e) {
      t.cancel();
      throw NuvaError(QStringLiteral("%1, Zeile %2:\r\n%3").arg(fileName).arg(i + 1).arg(e.message()));
    }
    if (!added && target == current && currentTouched) *currentTouched = true;
    ++count;
  }
  return count;
}
