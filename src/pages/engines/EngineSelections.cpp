/*
 * Implements the engine page's selection commands as plain functions over TdbTable cursors. The
 * walking functions move a cursor from first to eof and post single-field edits through setField.
 * Each walk is wrapped in ControlsOff, so the cursor's controls stay disabled until the guard goes
 * out of scope. ResultEngines builds a status filter through ResultFilter and ResultCondition,
 * collects the engine ids of the matching report rows, and restores the report cursor on both the
 * normal and the error path. The file functions read and write "*.asw" name lists, and the name
 * helpers compare names without regard to case.
 */
#include "EngineSelections.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "Cp1252.h"
#include "DataNuva.h"
#include "NuvaError.h"
#include "NuvaMethods.h"
#include "TdbTable.h"

namespace EngineSelections {

namespace {

// The shared "Y" and "N" values that the walks compare field strings against.
const QString Y = QStringLiteral("Y");
const QString N = QStringLiteral("N");

// Keeps the cursor's notices back while a walk edits many rows; the last
// level gives one notice.
class ControlsOff {
 public:
  // Controls are disabled in the constructor and enabled in the destructor, so a walk that throws
  // still re-enables them. Copying is deleted so that each guard makes exactly one disable and
  // enable pair.
  explicit ControlsOff(TdbTable* t) : m_t(t) { m_t->disableControls(); }
  ~ControlsOff() { m_t->enableControls(); }
  ControlsOff(const ControlsOff&) = delete;
  ControlsOff& operator=(const ControlsOff&) = delete;

 private:
  TdbTable* m_t;
};

void setField(TdbTable* t, TdbField* f, const QString& value) {
  // Each change is its own edit and post, so rows are posted one by one as the walk passes them.
  t->edit();
  f->setAsString(value);
  t->post();
}

TdbField* field(TdbTable* t, const char* name) {
  return t->fieldByName(QString::fromLatin1(name));
}

}  // namespace

bool NewSelection(int mode, bool down, bool selected, const QString& top, int country, const QString& ffa,
                  const QString& usr) {
  switch (mode) {
    case smAll:
      return true;
    case smNone:
      return false;
    case smTop:
      // Toggle down keeps the selected engines and adds those with top "Y". Toggle up keeps only
      // selected engines with top "N". So an engine with an empty or other top value is never
      // added, and toggling up drops it.
      return down ? (selected || top == Y) : (selected && top == N);
    case smGerman:
      // The same rule applied to the country: kGermanCountry joins when the toggle goes down, and
      // any other country is what stays when it goes up.
      return down ? (selected || country == kGermanCountry) : (selected && country != kGermanCountry);
    case smLinkLists:
      return down ? (selected || ffa == Y) : (selected && ffa == N);
    case smUser:
      return down ? (selected || usr == Y) : (selected && usr == N);
    default:
      // Any other mode leaves the engine's selection as it is.
      return selected;
  }
}

int SelectByCategory(TdbTable* engines, int mode, bool down, bool startEmpty) {
  ControlsOff off(engines);
  TdbField* sel = field(engines, "MchSel");
  TdbField* top = field(engines, "MchTop");
  TdbField* ctr = field(engines, "MchCtr");
  TdbField* ffa = field(engines, "MchFfa");
  TdbField* usr = field(engines, "MchUsr");
  TdbField* sta = field(engines, "MchSta");
  int count = 0;
  for (engines->first(); !engines->eof(); engines->next()) {
    const QString now = sel->asString();
    // With startEmpty the current "Y" is ignored, so only the category decides.
    const bool selected = !startEmpty && now == Y;
    bool chosen = false;
    // An engine deleted in the editor is never chosen again.
    const bool deleted = sta->asString().trimmed() == u"D";
    switch (mode) {
      case smAll:
      case smNone:
        // All and None ignore both the current selection and the toggle state.
        chosen = mode == smAll;
        break;
      case smTop:
        chosen = NewSelection(mode, down, selected, top->asString(), 0, {}, {});
        break;
      case smGerman:
        chosen = NewSelection(mode, down, selected, {}, ctr->asInteger(), {}, {});
        break;
      case smLinkLists:
        chosen = NewSelection(mode, down, selected, {}, 0, ffa->asString(), {});
        break;
      // smUser and any unknown mode end up here; NewSelection keeps the current selection for an
      // unknown mode.
      default:
        chosen = NewSelection(mode, down, selected, {}, 0, {}, usr->asString());
        break;
    }
    // The deleted check runs after the mode, so it overrides even smAll.
    if (deleted) chosen = false;
    const QString wanted = chosen ? Y : N;
    // Only rows whose value actually changes are posted; unchanged rows are left alone.
    if (wanted != now) setField(engines, sel, wanted);
    // The count covers every chosen engine, including those that were already "Y".
    if (chosen) ++count;
  }
  return count;
}

int SelectEngines(TdbTable* engines, const QSet<int>& ids) {
  ControlsOff off(engines);
  TdbField* ind = field(engines, "MchInd");
  TdbField* sel = field(engines, "MchSel");
  int count = 0;
  for (engines->first(); !engines->eof(); engines->next()) {
    // The ids are matched against the integer MchInd of each row.
    const bool chosen = ids.contains(ind->asInteger());
    const QString now = sel->asString();
    if (chosen) {
      if (now != Y) setField(engines, sel, Y);
      ++count;
    } else if (now == Y) {
      setField(engines, sel, N);
    }
  }
  return count;
}

QString ResultCondition(int mode) {
  // The masks: the time-out alone; the finished-with-an-error mark without
  // the time-out mark; a code the service refused, alone.
  const int timeout = StatusSetToMask(TMachineStatusSet{mssFinishTimeout});
  const int errorLow = 262143;
  const int errorHigh = 524288;
  const int wrongCode = StatusSetToMask(TMachineStatusSet{mssFinishWrongSubCode});
  // Mode 0 gives only the exact time-out mask. Any other mode gives the wider condition, which
  // also takes values strictly between errorLow and errorHigh, and the refused-code mask.
  if (mode == 0) return QStringLiteral("(DetSco = %1)").arg(timeout);
  return QStringLiteral("((DetSco = %1) or ((DetSco > %2) And (DetSco <%3)) Or (DetSco = %4))")
      .arg(timeout)
      .arg(errorLow)
      .arg(errorHigh)
      .arg(wrongCode);
}

QString ResultFilter(int mode, int run) {
  // Example: mode 0, run 7 gives "(DetPrc=7) and (DetSco = <time-out mask>)".
  return QStringLiteral("(DetPrc=%1) and ").arg(run) + ResultCondition(mode);
}

QSet<int> ResultEngines(TData* data, TdbTable* reports, int projectId, int run, int mode) {
  QSet<int> ids;
  // The rows are only gathered into a set, so no index order is needed: the
  // filter runs over the table as it lies, which costs less than building
  // and dropping the report indexes for one pass.
  data->OpenDetailTable(reports, projectId);
  // cleanUp clears the filter text, switches filtering off and closes the cursor. It runs on both
  // the success and the error path.
  auto cleanUp = [&] {
    reports->setFilter(QString());
    reports->setFiltered(false);
    reports->close();
  };
  try {
    reports->open();
    // When setting the filter throws NuvaError, the walk runs unfiltered, so the ids then come
    // from every row of the table.
    try {
      reports->setFilter(ResultFilter(mode, run));
      reports->setFiltered(true);
    } catch (const NuvaError&) {
      // The steps go on over the whole table.
      reports->setFiltered(false);
    }
    // The guard lives inside the try block, so its destructor re-enables controls before cleanUp
    // closes the cursor on either path.
    ControlsOff off(reports);
    TdbField* engine = field(reports, "DetMch");
    for (reports->first(); !reports->eof(); reports->next()) ids.insert(engine->asInteger());
  } catch (...) {
    // A failure while cleaning up is swallowed, so the original exception is the one rethrown.
    try {
      cleanUp();
    } catch (...) {
      // The first error is the one to show.
    }
    throw;
  }
  cleanUp();
  return ids;
}

// ---------------------------------------------------------------- files

bool IsSelectionFile(const QString& path) {
  // The ending is compared without regard to case, so "LIST.ASW" counts.
  return path.endsWith(kEnding, Qt::CaseInsensitive);
}

QString SelectionName(const QString& path) {
  QString name = QFileInfo(path).fileName();
  // The ending is chopped only when present: "my.sel.asw" gives "my.sel", and "notes.txt" stays as
  // it is.
  if (IsSelectionFile(name)) name.chop(kEnding.size());
  return name;
}

QList<TSavedSelection> SavedSelections(const QString& folder) {
  QList<TSavedSelection> list;
  const QDir dir(folder);
  // Only files, not folders, sorted by name without regard to case. Non-".asw" files are dropped
  // below.
  const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& f : files)
    if (IsSelectionFile(f.fileName())) list.append({SelectionName(f.fileName()), f.filePath()});
  return list;
}

QStringList ReadSelection(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw NuvaError(
        QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(QDir::toNativeSeparators(path)));
  const QByteArray bytes = f.readAll();
  QString text;
  // A UTF-8 byte-order mark is skipped, and the rest is decoded as UTF-8.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(bytes.mid(3));
  } else {
    // Without a mark, strict UTF-8 is tried first. Any invalid sequence makes the whole file
    // decode as code page 1252 instead.
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8(bytes);
    if (utf8.hasError()) text = Cp1252::toUnicode(bytes);
  }
  // CR LF and lone CR both become LF, so files from any line-ending convention split the same way.
  // Empty lines are dropped; other lines are not trimmed.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  QStringList names;
  for (const QString& line : text.split(u'\n'))
    if (!line.isEmpty()) names.append(line);
  return names;
}

void WriteSelection(const QString& path, const QStringList& names) {
  QString text;
  // Every name ends with CR LF, including the last.
  for (const QString& n : names) text += n + QStringLiteral("\r\n");
  const QByteArray bytes =
      Cp1252::canEncode(text) ? Cp1252::fromUnicode(text) : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  QSaveFile f(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open, a
  // short write or a failed commit leaves the old file and raises NuvaError.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    throw NuvaError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.")
                        .arg(QDir::toNativeSeparators(path)));
}

// ---------------------------------------------------------------- marks

int MarkEngines(TdbTable* byName, const QStringList& names, bool on) {
  ControlsOff off(byName);
  TdbField* usr = field(byName, "MchUsr");
  const QString mark = on ? Y : N;
  int found = 0;
  for (const QString& name : names) {
    // Each name is sought on the cursor's current index. Unknown names are skipped, and a name
    // listed twice is counted twice.
    if (!byName->findKey({name})) continue;
    ++found;
    if (usr->asString() != mark) setField(byName, usr, mark);
  }
  return found;
}

int MarkSelected(TdbTable* engines) {
  ControlsOff off(engines);
  TdbField* sel = field(engines, "MchSel");
  TdbField* usr = field(engines, "MchUsr");
  int marked = 0;
  for (engines->first(); !engines->eof(); engines->next()) {
    // Only adds marks: unselected engines keep whatever MchUsr they have.
    if (sel->asString() != Y) continue;
    if (usr->asString() != Y) setField(engines, usr, Y);
    ++marked;
  }
  return marked;
}

int ClearMarks(TdbTable* engines) {
  ControlsOff off(engines);
  TdbField* usr = field(engines, "MchUsr");
  int changed = 0;
  for (engines->first(); !engines->eof(); engines->next()) {
    // Only "Y" marks are reset, and the return counts those changed rows.
    if (usr->asString() != Y) continue;
    setField(engines, usr, N);
    ++changed;
  }
  return changed;
}

int CountSelected(TdbTable* engines) {
  ControlsOff off(engines);
  TdbField* sel = field(engines, "MchSel");
  int count = 0;
  for (engines->first(); !engines->eof(); engines->next())
    if (sel->asString() == Y) ++count;
  // The cursor is sent back to its first row, so callers find it there rather than at eof.
  engines->first();
  return count;
}

QStringList SelectedNames(TdbTable* engines) {
  ControlsOff off(engines);
  TdbField* sel = field(engines, "MchSel");
  TdbField* nam = field(engines, "MchNam");
  QStringList names;
  for (engines->first(); !engines->eof(); engines->next())
    if (sel->asString() == Y) names.append(nam->asString());
  engines->first();
  return names;
}

// ---------------------------------------------------------------- names

bool ContainsName(const QStringList& list, const QString& name) {
  // "Google" and "google" count as the same name.
  return list.contains(name, Qt::CaseInsensitive);
}

void AddName(QStringList& list, const QString& name) {
  if (!ContainsName(list, name)) list.append(name);
}

bool RemoveName(QStringList& list, const QString& name) {
  bool removed = false;
  // The loop runs backwards so removeAt does not shift unvisited entries; every case-insensitive
  // match is removed, not just the first.
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    if (list[i].compare(name, Qt::CaseInsensitive) == 0) {
      list.removeAt(i);
      removed = true;
    }
  }
  return removed;
}

}  // namespace EngineSelections
