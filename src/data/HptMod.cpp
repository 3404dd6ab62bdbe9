/*
 * Sets up the program's data and its language texts. ReadIni reads the settings, DataModuleCreate
 * finds a usable database folder and finishes any interrupted update before it opens the database
 * and LngTbl, and then it moves help files into the program folder. Texts are looked up through
 * LngTbl; misses found while translating a component are appended through the second cursor,
 * LngHlpTbl. TranslateComponent picks a getter/setter pair for each kind of widget text, so one
 * lookup path serves captions, hints, items and column headers. Until DataModuleCreate has opened
 * LngTbl, every lookup gives its default. Free helpers split tab-separated lines and turn
 * multi-line memos into one-line text and back.
 */
#include "HptMod.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <functional>

#include "DialogService.h"
#include "EngineDbCursors.h"
#include "IniFile.h"
#include "NuvaError.h"
#include "ProgramFolder.h"
#include "TableDefs.h"
#include "UpdateStaging.h"

// Set by the constructor; the destructor clears it only while it still points to that instance, so
// a newer instance is left in place.
THptDM* HptDM = nullptr;
// SetupProg, SetupUrl, SetupVersion and UpdControl are filled by ReadIni; of these, WriteIni
// writes back only UpdControl.
QString SetupProg;
QString SetupUrl;
QString SetupVersion;
bool UpdControl = false;
// Filled by ReadDbDate; it stays empty when Date.txt exists but cannot be opened.
QString DbDate;

namespace {

// The files that make an engine database folder usable, in the order tested.
const char* const kRequiredDbFiles[] = {"Ca2.dat",    "Ca2Ind.ind", "Ca2Bez.ind", "Lng.dat",
                                        "Lng.mmo",    "LngInd.ind", "LngFrm.ind", "LngObj.ind",
                                        "LngPro.ind", "Mch.dat",    "Leq.dat",    "Lpa.dat"};

// "frmKeywords_1" gives "frmKeywords"; a name without an underscore comes back whole, and "_x"
// gives an empty string.
QString cutAtUnderscore(const QString& name) {
  const qsizetype u = name.indexOf(u'_');
  return u < 0 ? name : name.left(u);
}

// Lists as the original stored them: each line followed by CR LF.
QString linesToText(const QStringList& lines) {
  // {"a","b"} gives "a\r\nb\r\n"; an empty list gives an empty string.
  QString out;
  for (const QString& l : lines) out += l + QStringLiteral("\r\n");
  return out;
}

// CR LF and a lone CR both become LF before the split, and one trailing empty entry is dropped. So
// "a\r\nb\r\n" gives {"a","b"}, "a\n\n" gives {"a",""}, and an empty text gives an empty list.
QStringList textToLines(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(u'\r', u'\n');
  QStringList lines = t.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// One text of a component as a getter/setter pair. A default-constructed pair tests false, which
// is how the finders say a component has no such text; translate then skips it.
struct TextProperty {
  std::function<QString()> get;
  std::function<void(const QString&)> set;
  explicit operator bool() const { return bool(get); }
};

// QAction and QMenu are tested before the general widget case because a menu is a popup window,
// and the window-title branch would otherwise take its title.
TextProperty captionOf(QObject* owner, QObject* c) {
  if (auto* a = qobject_cast<QAction*>(c))
    return {[a] { return a->text(); }, [a](const QString& s) { a->setText(s); }};
  if (auto* m = qobject_cast<QMenu*>(c))
    return {[m] { return m->title(); }, [m](const QString& s) { m->setTitle(s); }};
  auto* w = qobject_cast<QWidget*>(c);
  if (!w) return {};
  if (c == owner || w->isWindow() || qobject_cast<QDockWidget*>(w) || qobject_cast<QToolBar*>(w))
    return {[w] { return w->windowTitle(); }, [w](const QString& s) { w->setWindowTitle(s); }};
  if (auto* g = qobject_cast<QGroupBox*>(w))
    return {[g] { return g->title(); }, [g](const QString& s) { g->setTitle(s); }};
  if (auto* l = qobject_cast<QLabel*>(w))
    return {[l] { return l->text(); }, [l](const QString& s) { l->setText(s); }};
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    return {[b] { return b->text(); }, [b](const QString& s) { b->setText(s); }};
  // A page of a tab widget: its caption is the tab's text.
  if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) {
    // A tab page's parent is the tab widget's inner stack, so the tab widget is two levels up; the
    // index is looked up on each call, so a moved tab still gets its own text.
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
      return {[tabs, w] { return tabs->tabText(tabs->indexOf(w)); },
              [tabs, w](const QString& s) { tabs->setTabText(tabs->indexOf(w), s); }};
    }
  }
  return {};
}

// Whether a component shows hints: its "ShowHint" property when it has one;
// otherwise a widget shows them when it has a tool tip. Menu items have none.
bool showsHints(QObject* c) {
  // A QObject without the dynamic property gives an invalid QVariant, which selects the tool-tip
  // fallback.
  const QVariant v = c->property("ShowHint");
  if (v.isValid()) return v.toBool();
  if (auto* w = qobject_cast<QWidget*>(c)) return !w->toolTip().isEmpty();
  return false;
}

TextProperty hintOf(QObject* c) {
  if (auto* a = qobject_cast<QAction*>(c))
    return {[a] { return a->toolTip(); }, [a](const QString& s) { a->setToolTip(s); }};
  if (auto* w = qobject_cast<QWidget*>(c))
    return {[w] { return w->toolTip(); }, [w](const QString& s) { w->setToolTip(s); }};
  return {};
}

// Only line edits and editable combo boxes qualify; the entries of a non-editable combo box are
// handled by itemsOf.
TextProperty textOf(QObject* c) {
  if (auto* e = qobject_cast<QLineEdit*>(c))
    return {[e] { return e->text(); }, [e](const QString& s) { e->setText(s); }};
  if (auto* cb = qobject_cast<QComboBox*>(c); cb && cb->isEditable())
    return {[cb] { return cb->currentText(); }, [cb](const QString& s) { cb->setEditText(s); }};
  return {};
}

// The getter stores the text as CR LF-terminated lines, and the setter turns them back: "a\nb" is
// stored as "a\r\nb\r\n" and comes back as "a\nb".
TextProperty linesOf(QObject* c) {
  if (auto* p = qobject_cast<QPlainTextEdit*>(c))
    return {[p] { return linesToText(p->toPlainText().split(u'\n')); },
            [p](const QString& s) { p->setPlainText(textToLines(s).join(u'\n')); }};
  if (auto* t = qobject_cast<QTextEdit*>(c))
    return {[t] { return linesToText(t->toPlainText().split(u'\n')); },
            [t](const QString& s) { t->setPlainText(textToLines(s).join(u'\n')); }};
  return {};
}

// Item lists are stored one item per CR LF-terminated line. The setters rename items in place,
// append extra ones and remove surplus ones from the end.
TextProperty itemsOf(QObject* c) {
  if (auto* cb = qobject_cast<QComboBox*>(c)) {
    return {[cb] {
              QStringList items;
              for (int i = 0; i < cb->count(); ++i) items << cb->itemText(i);
              return linesToText(items);
            },
            [cb](const QString& s) {
              const QStringList items = textToLines(s);
              // The selection is kept and put back only if that index still exists after the list
              // has shrunk; -1 (no selection) is always below count and stays unselected.
              const int current = cb->currentIndex();
              for (int i = 0; i < items.size(); ++i) {
                if (i < cb->count())
                  cb->setItemText(i, items[i]);
                else
                  cb->addItem(items[i]);
              }
              while (cb->count() > items.size()) cb->removeItem(cb->count() - 1);
              if (current < cb->count()) cb->setCurrentIndex(current);
            }};
  }
  if (auto* lw = qobject_cast<QListWidget*>(c)) {
    return {[lw] {
              QStringList items;
              for (int i = 0; i < lw->count(); ++i) items << lw->item(i)->text();
              return linesToText(items);
            },
            [lw](const QString& s) {
              const QStringList items = textToLines(s);
              for (int i = 0; i < items.size(); ++i) {
                if (i < lw->count())
                  lw->item(i)->setText(items[i]);
                else
                  lw->addItem(items[i]);
              }
              while (lw->count() > items.size()) delete lw->takeItem(lw->count() - 1);
            }};
  }
  // Radio groups keep their items in an "items" property.
  if (c->inherits("TRadioGroup") || c->property("isRadioGroup").toBool()) {
    // Radio groups are recognised by class name or by the "isRadioGroup" flag, and their texts are
    // read and written through the "items" string-list property.
    return {[c] { return linesToText(c->property("items").toStringList()); },
            [c](const QString& s) { c->setProperty("items", textToLines(s)); }};
  }
  return {};
}

}  // namespace

// Both cursors read Lng.dat through the "Nuva_TDB" alias, with different indexes: LngTbl is keyed
// for lookups and is registered with TEngineDbCursors, while LngHlpTbl, ordered by the running
// number, serves appending.
THptDM::THptDM(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("HptDM"));
  TdbDatbas = new TdbDatabase(QStringLiteral("Nuva_TDB"), this);
  TdbDatbas->setObjectName(QStringLiteral("TdbDatbas"));
  LngTbl = new TdbTable(this);
  LngTbl->setObjectName(QStringLiteral("LngTbl"));
  LngTbl->setDatabaseName(QStringLiteral("Nuva_TDB"));
  LngTbl->setTableName(QStringLiteral("Lng.dat"));
  LngTbl->setIndexName(QStringLiteral("LngSprFrmObjPro.ind"));
  TEngineDbCursors::instance().Add(LngTbl, TEngineDbCursors::LanguageTable);
  LngHlpTbl = new TdbTable(this);
  LngHlpTbl->setObjectName(QStringLiteral("LngHlpTbl"));
  LngHlpTbl->setDatabaseName(QStringLiteral("Nuva_TDB"));
  LngHlpTbl->setTableName(QStringLiteral("Lng.dat"));
  LngHlpTbl->setIndexName(QStringLiteral("LngInd.ind"));
  // The global points to the newest instance; constructing a second one replaces it.
  HptDM = this;
}

THptDM::~THptDM() {
  if (HptDM == this) HptDM = nullptr;
}

QString SettingsFileName() {
  return ProgramFolder::path() + QStringLiteral("Nuvasto.ini");
}

// Defaults apply when a key is missing: language 1, DbPath "<program folder>DB" without a trailing
// delimiter (callers add it), and the Projects subfolder.
void THptDM::ReadIni() {
  IniFile ini(SettingsFileName());
  const QString exe = ProgramFolder::path();
  LanguageIndex = ini.readInteger(QStringLiteral("Lng"), QStringLiteral("Ind"), 1);
  DbPath = ini.readString(QStringLiteral("Path"), QStringLiteral("DB"), exe + QStringLiteral("DB"));
  ProjectPath =
      ini.readString(QStringLiteral("Path"), QStringLiteral("Prj"), exe + QStringLiteral("Projects/"));
  // These setup keys and ProjectPath are read but never written by WriteIni.
  SetupProg = ini.readString(QStringLiteral("Setup"), QStringLiteral("Prog"), QStringLiteral("20030312"));
  // No public update server answers for this program; the address is a
  // setting of the installation.
  SetupUrl = ini.readString(QStringLiteral("Setup"), QStringLiteral("Url"),
                            QStringLiteral("https://update.nuvasto.invalid/update_center/nv21veltro.htm"));
  SetupVersion = ini.readString(QStringLiteral("Setup"), QStringLiteral("Version"), QStringLiteral("NV21"));
  UpdControl = ini.readBool(QStringLiteral("Upd"), QStringLiteral("Control"), false);
}

// Writes only the language, the database path and the update flag; the setup keys keep whatever
// the file holds.
void THptDM::WriteIni() {
  IniFile ini(SettingsFileName());
  ini.writeInteger(QStringLiteral("Lng"), QStringLiteral("Ind"), LanguageIndex);
  ini.writeString(QStringLiteral("Path"), QStringLiteral("DB"), DbPath);
  ini.writeBool(QStringLiteral("Upd"), QStringLiteral("Control"), UpdControl);
}

// An empty or non-folder path fails at once; otherwise the twelve required files are tested in
// table order and the first missing one ends the test.
bool THptDM::CheckDbFiles() const {
  const QString folder = ProgramFolder::withTrailingDelimiter(DbPath);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
  for (const char* name : kRequiredDbFiles)
    if (!TdbFiles::present(folder, QString::fromLatin1(name))) return false;
  return true;
}

// A missing Date.txt gives a fixed default. A file that exists but will not open leaves DbDate
// empty; otherwise DbDate is its first line, read as Latin-1, with trailing CR and LF removed.
void THptDM::ReadDbDate() {
  QFile f(ProgramFolder::withTrailingDelimiter(DbPath) + QStringLiteral("Date.txt"));
  if (!f.exists()) {
    DbDate = QStringLiteral("19930219");
    return;
  }
  DbDate.clear();
  if (f.open(QIODevice::ReadOnly)) {
    QString line = QString::fromLatin1(f.readLine());
    while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
    DbDate = line;
  }
}

// The database folder is tried in three places: the settings value, then "<program folder>DB",
// whose success is written back, then a folder the user picks. A cancelled dialog or a chosen
// folder that is still incomplete returns false before anything is opened.
bool THptDM::DataModuleCreate() {
  ReadIni();
  if (!CheckDbFiles()) {
    DbPath = ProgramFolder::path() + QStringLiteral("DB");
    if (CheckDbFiles()) {
      WriteIni();
    } else {
      FileRequest r;
      r.kind = FileDialogKind::Open;
      r.title = QStringLiteral("Path to database directory");
      r.initialDir = ProgramFolder::path();
      QString chosen;
      if (!DialogService::instance().execFile(r, chosen)) return false;
      // The dialog picks a file, so the folder holding it becomes DbPath.
      DbPath = ProgramFolder::withTrailingDelimiter(QFileInfo(chosen).absolutePath());
      if (!CheckDbFiles()) return false;
      WriteIni();
    }
  }
  const QString db = ProgramFolder::withTrailingDelimiter(DbPath);
  // Lock files are deleted and any interrupted move-in is resolved before the database opens, so
  // that no table is open while files are replaced.
  DeleteTdbControlFiles(db);
  // An update that a crash interrupted while it moved its files in is put
  // right before any table opens; its working folder then goes.
  const UpdateStaging::TMoveInRecovery recovery = UpdateStaging::CompleteInterruptedMoveIn(db);
  UpdateStaging::RemoveLeftovers(db);
  TdbDatbas->setLocation(db);
  TdbDatbas->open();
  LngTbl->open();
  ReadDbDate();
  // The outcome is reported only after LngTbl is open, so the message can come in the current
  // language.
  reportRecovery(int(recovery));
  const QString prj = ProgramFolder::nativePath(ProjectPath);
  // The project folder is cleaned only when it exists; a missing one is not an error.
  if (QFileInfo(prj).isDir()) DeleteTdbControlFiles(prj);
  // Help files found in the database folder (the .chm files and release21.html) are moved into the
  // program folder at each start.
  const QStringList help =
      QDir(db).entryList({QStringLiteral("*.chm")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : help) moveIntoProgramFolder(name);
  if (QFileInfo::exists(db + QStringLiteral("release21.html")))
    moveIntoProgramFolder(QStringLiteral("release21.html"));
  return true;
}

// Only the three recovery outcomes named below show a message; any other value shows nothing. The
// text comes through GetLngText, which never adds a missing entry.
void THptDM::reportRecovery(int outcome) {
  using R = UpdateStaging::TMoveInRecovery;
  const auto say = [this](const char* key, MsgType type, const QString& def) {
    DialogService::instance().messageDlg(
        GetLngText(QStringLiteral("frmMain"), QLatin1String(key), QStringLiteral("RTMsgDlg"), def), type,
        MsgButton::OK);
  };
  switch (R(outcome)) {
    case R::Completed:
      say("UpdResumed", MsgType::Information,
          QString::fromUtf8(
              "Ein Datenbank-Update wurde beim letzten Mal unterbrochen, während es seine Dateien "
              "einsetzte. Es wurde jetzt abgeschlossen: Die Suchmaschinen-Datenbank ist "
              "vollständig auf dem neuen Stand."));
      break;
    case R::Undone:
      say("UpdUndone", MsgType::Warning,
          QString::fromUtf8(
              "Ein Datenbank-Update wurde beim letzten Mal unterbrochen, während es seine Dateien "
              "einsetzte, und konnte nicht abgeschlossen werden. Es wurde zurückgenommen: Die "
              "Suchmaschinen-Datenbank ist wie vor dem Update."));
      break;
    case R::Failed:
      say("UpdUnresolved", MsgType::Error,
          QString::fromUtf8(
              "Ein Datenbank-Update wurde beim letzten Mal unterbrochen, und seine Dateien konnten "
              "weder fertig eingesetzt noch zurückgesetzt werden (fehlen Schreibrechte im "
              "Datenbankordner?). Beim nächsten Start wird es erneut versucht; die Tabellen vor "
              "dem Update liegen im Ordner Backup."));
      break;
    default:
      break;
  }
}

// A leftover temp file from an earlier attempt is removed first. The source is deleted only after
// the rename succeeds, so a failure at any step leaves it in the database folder for the next
// start.
void THptDM::moveIntoProgramFolder(const QString& fileName) {
  const QString from = ProgramFolder::withTrailingDelimiter(DbPath) + fileName;
  const QString to = ProgramFolder::path() + fileName;
  const QString temp = to + QStringLiteral(".moving");
  QFile::remove(temp);
  // Copy beside the target first, so that a failed copy leaves the old file.
  if (!QFile::copy(from, temp)) return;
  QFile::remove(to);
  if (!QFile::rename(temp, to)) {
    QFile::remove(temp);
    return;
  }
  QFile::remove(from);
}

// The key is language, owner, component and kind; the result is false with *text untouched when
// the table is closed or no row matches.
bool THptDM::lookup(const QString& ownerName, const QString& key, const QString& kind, QString* text) {
  if (!LngTbl || !LngTbl->active()) return false;
  // Keys are stored cut to the field sizes; seek them the same way.
  if (!LngTbl->findKey({LanguageIndex, tdbFitText(ownerName, 30), tdbFitText(key, 30), tdbFitText(kind, 20)}))
    return false;
  *text = LngTbl->fieldByName(QStringLiteral("LngTxt"))->asString();
  return true;
}

// The owner object is renamed for good, so later calls and TranslateComponent see the name without
// its suffix.
QString THptDM::GetLngText(QObject* owner, const QString& key, const QString& kind, const QString& def) {
  if (!owner) return def;
  if (owner->objectName().contains(u'_')) owner->setObjectName(cutAtUnderscore(owner->objectName()));
  return GetLngText(owner->objectName(), key, kind, def);
}

QString THptDM::GetLngText(const QString& ownerName, const QString& key, const QString& kind,
                           const QString& def) {
  QString text;
  return lookup(cutAtUnderscore(ownerName), key, kind, &text) ? text : def;
}

// Static so that code without the module can call it; it gives def while no instance exists.
QString THptDM::runtimeText(const QString& ownerName, const QString& key, const QString& kind,
                            const QString& def) {
  return HptDM ? HptDM->GetLngText(ownerName, key, kind, def) : def;
}

// A hit returns the stored text. A miss returns def in every case and, where possible, appends a
// row holding def in the current language.
QString THptDM::LookupOrAddText(const QString& ownerName, const QString& key, const QString& kind,
                                const QString& def) {
  const QString owner = cutAtUnderscore(ownerName);
  QString text;
  if (lookup(owner, key, kind, &text)) return text;
  // After the first failed append the flag stops every further attempt for this run.
  if (!LngTbl || !LngTbl->active() || m_languageTableReadOnly) return def;
  // A missing text is added for the translators; a table that cannot take
  // it (a read-only file or folder, another program writing it) costs only
  // the addition: the built-in text is used and the program goes on.
  try {
    LngHlpTbl->open();
    LngHlpTbl->last();
    // LngHlpTbl is ordered by LngInd, so the last row holds the highest number: a last LngInd of
    // 41 gives 42, and an empty table starts at 1.
    const int id =
        LngHlpTbl->isEmpty() ? 1 : LngHlpTbl->fieldByName(QStringLiteral("LngInd"))->asInteger() + 1;
    LngHlpTbl->append();
    LngHlpTbl->fieldByName(QStringLiteral("LngInd"))->setAsInteger(id);
    LngHlpTbl->fieldByName(QStringLiteral("LngFrm"))->setAsString(owner);
    LngHlpTbl->fieldByName(QStringLiteral("LngObj"))->setAsString(key);
    LngHlpTbl->fieldByName(QStringLiteral("LngPro"))->setAsString(kind);
    LngHlpTbl->fieldByName(QStringLiteral("LngSpr"))->setAsInteger(LanguageIndex);
    LngHlpTbl->fieldByName(QStringLiteral("LngTxt"))->setAsString(def);
    LngHlpTbl->post();
  } catch (const std::exception& e) {
    // One failure is enough: the next windows do not try again.
    m_languageTableReadOnly = true;
    qWarning("Nuvasto: the language table cannot take new texts: %s", e.what());
    try {
      LngHlpTbl->cancel();
    } catch (const std::exception&) {
      // closed below in any case
    }
  }
  // The append cursor is opened for each addition and closed on both the success and failure
  // paths.
  LngHlpTbl->close();
  return def;
}

// A component takes part only if both names are set and it has a "Tag" property. Bit 1 translates
// every text kind it has; bit 2 translates only its hints, so with tag 3 the hint step runs twice.
void THptDM::TranslateComponent(QObject* owner, QObject* component) {
  if (!owner || !component || owner->objectName().isEmpty() || component->objectName().isEmpty()) return;
  const QVariant tagValue = component->property("Tag");
  if (!tagValue.isValid()) return;
  const int tag = tagValue.toInt();
  const QString ownerName = owner->objectName();
  const QString name = component->objectName();
  // The component's current text is the default, so it is both the fallback and the text stored
  // for a new row.
  auto translate = [&](const TextProperty& p, const QString& kind) {
    if (p) p.set(LookupOrAddText(ownerName, name, kind, p.get()));
  };
  auto hints = [&] {
    if (!showsHints(component)) return;
    translate(hintOf(component), QStringLiteral("Hint"));
    // Navigator components keep one hint per button in a "hints" list, stored as a single text of
    // kind "Hints".
    if (component->inherits("TDBNavigator97")) {
      TextProperty h{[component] { return linesToText(component->property("hints").toStringList()); },
                     [component](const QString& s) { component->setProperty("hints", textToLines(s)); }};
      translate(h, QStringLiteral("Hints"));
    }
  };
  if (tag & 1) {
    translate(captionOf(owner, component), QStringLiteral("Caption"));
    hints();
    translate(textOf(component), QStringLiteral("Text"));
    if (auto* field = qobject_cast<TdbField*>(component)) {
      translate({[field] { return field->displayLabel(); },
                 [field](const QString& s) { field->setDisplayLabel(s); }},
                QStringLiteral("DisplayLabel"));
    }
    translate(linesOf(component), QStringLiteral("Memo"));
    translate(itemsOf(component), QStringLiteral("Items"));
    // Column headers of model-based views are stored as "Column0", "Column1" and so on; list
    // widgets are left out because itemsOf covers their entries.
    if (auto* view = qobject_cast<QAbstractItemView*>(component);
        view && view->model() && !qobject_cast<QListWidget*>(view)) {
      QAbstractItemModel* model = view->model();
      for (int i = 0; i < model->columnCount(); ++i) {
        translate({[model, i] { return model->headerData(i, Qt::Horizontal).toString(); },
                   [model, i](const QString& s) { model->setHeaderData(i, Qt::Horizontal, s); }},
                  QStringLiteral("Column%1").arg(i));
      }
    }
  }
  if (tag & 2) hints();
}

// Only files matching the two masks go, hidden and system ones included; subfolders are not
// searched.
void DeleteTdbControlFiles(const QString& folder) {
  const QDir dir(ProgramFolder::nativePath(folder));
  for (const QString& mask : {QStringLiteral("*.mov"), QStringLiteral("*.net")}) {
    const QStringList names = dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names) QFile::remove(dir.filePath(n));
  }
}

// Events, including user input, are handled during the wait, so callers must allow reentry. The
// delay is capped at INT_MAX because the timer takes an int, and zero returns without starting a
// loop.
void WaitPumping(unsigned int milliseconds) {
  if (milliseconds == 0) return;
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(std::min<unsigned int>(milliseconds, INT_MAX)), &loop,
                     &QEventLoop::quit);
  loop.exec();
}

// "a-1b2" keeps "-12" and gives -12; "1-2" keeps "1-2", which is no number and gives 0, as does an
// empty text.
int ParseIntLoose(const QString& text) {
  QString kept;
  for (QChar c : text)
    if (c == u'-' || (c >= u'0' && c <= u'9')) kept += c;
  bool ok = false;
  const int v = kept.toInt(&ok, 10);
  return ok ? v : 0;
}

// "  a \tb" gives field "a" and leaves line as "b"; without a tab the whole line becomes the field
// and line is emptied, so repeated calls on an exhausted line give empty fields.
void NextTabField(QString& line, QString& field) {
  const qsizetype tab = line.indexOf(u'\t');
  if (tab >= 0) {
    field = line.left(tab);
    line = line.mid(tab + 1);
  } else {
    field = line;
    line.clear();
  }
  // Blanks and control characters go, as the original's trim did.
  qsizetype b = 0, e = field.size();
  while (b < e && field.at(b).unicode() <= 32) ++b;
  while (e > b && field.at(e - 1).unicode() <= 32) --e;
  field = field.mid(b, e - b);
}

int NextTabInt(QString& line) {
  QString field;
  NextTabField(line, field);
  return ParseIntLoose(field);
}

// Only CR LF pairs are encoded; a lone CR or LF stays as it is.
QString EncodeOneLine(const QString& text) {
  QString out = text;
  out.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
  out.replace(u'\t', u' ');
  return out;
}

QString DecodeOneLine(const QString& text) {
  QString out = text;
  out.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
  return out;
}

// "a\\b" plus CR LF plus TAB gives "a\\\\b\\n\\t" (six visible characters after a), which
// UnescapeOneLine turns back exactly; a lone CR or LF is copied unchanged.
QString EscapeOneLine(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'\\') {
      out += QLatin1String("\\\\");
    } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
      out += QLatin1String("\\n");
      ++i;
    } else if (c == u'\t') {
      out += QLatin1String("\\t");
    } else {
      out += c;
    }
  }
  return out;
}

// A backslash before any other character, or at the very end, is copied as it is and does not
// consume the next character.
QString UnescapeOneLine(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const QChar n = i + 1 < text.size() ? text.at(i + 1) : QChar();
    if (c == u'\\' && (n == u'n' || n == u't' || n == u'\\')) {
      out += n == u'n' ? QStringLiteral("\r\n") : QString(n == u't' ? QChar(u'\t') : QChar(u'\\'));
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// "%s of %d" with {"3","7"} gives "3 of 7", and with {"x"} gives "x of x"; with no values the
// placeholders are dropped. A "%" before anything else stays, so "100%" is unchanged.
QString FormatLngText(const QString& text, const QStringList& values) {
  QString out;
  out.reserve(text.size());
  int next = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'%' && i + 1 < text.size() && (text.at(i + 1) == u's' || text.at(i + 1) == u'd')) {
      if (!values.isEmpty()) out += values.at(std::min<qsizetype>(next, values.size() - 1));
      ++next;
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}
