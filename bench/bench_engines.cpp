// The engine list page on 10,000 engines, in one run:
//  1. the first showing (which selects every engine),
//  2. a sort change by a title click, with the grid painted,
//  3. a page of scrolling, with the grid painted,
//  4. each selection command beside the table layer's own walk editing the
//     same rows to the same values.
// Prints the times, and for the commands the ratio command / walk.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <map>

#include "DataNuva.h"
#include "DialogService.h"
#include "EngineSelections.h"
#include "Engines.h"
#include "HptMod.h"
#include "NuvaConst.h"
#include "ProgramFolder.h"
#include "SeedLoader.h"
#include "TableDefs.h"
#include "TdbTable.h"

namespace {

// The number of engine rows, and also of report rows, that prepare() writes.
constexpr int kEngines = 10000;

double millis(const std::function<void()>& fn) {
  QElapsedTimer t;
  t.start();
  fn();
  return t.nsecsElapsed() / 1e6;
}

// Sorts a copy and takes the middle element. Callers pass 6 or 30 values, giving index 3 or 15,
// the upper middle.
double median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The MchSel and MchUsr strings of one engine. State maps each MchInd id to these flags.
struct Flags {
  QString sel, usr;
};
using State = std::map<int, Flags>;

// Opens Mch.dat through the "Nuva_TDB" alias, ordered by the MchInd index. Returns its argument
// for convenience.
TdbTable* openEngines(TdbTable& t) {
  t.setDatabaseName("Nuva_TDB");
  t.setTableName("Mch.dat");
  t.setIndexName("MchInd");
  t.open();
  return &t;
}

// Snapshots every engine row's flags, keyed by id.
State readState() {
  TdbTable t;
  openEngines(t);
  State s;
  for (t.first(); !t.eof(); t.next())
    s[t.fieldByName("MchInd")->asInteger()] = {t.fieldByName("MchSel")->asString(),
                                               t.fieldByName("MchUsr")->asString()};
  return s;
}

// The table layer's own walk: every engine visited, the given ones edited.
void walkTo(const State& target, const State& from) {
  // Every row is visited and only rows whose flags differ are edited, so the cost is a full scan
  // plus one edit and post per changed row. target.at and from.at throw std::out_of_range for an
  // id missing from either map. Both maps must therefore come from readState over the same rows.
  TdbTable t;
  openEngines(t);
  TdbField* ind = t.fieldByName("MchInd");
  TdbField* sel = t.fieldByName("MchSel");
  TdbField* usr = t.fieldByName("MchUsr");
  for (t.first(); !t.eof(); t.next()) {
    const int id = ind->asInteger();
    const Flags& want = target.at(id);
    const Flags& was = from.at(id);
    if (want.sel == was.sel && want.usr == was.usr) continue;
    t.edit();
    sel->setAsString(want.sel);
    usr->setAsString(want.usr);
    t.post();
  }
}

// Counts the ids of `a` whose flags differ in `b`. For example, a command that changes half of
// 10,000 engines gives 5,000.
int changedRows(const State& a, const State& b) {
  int n = 0;
  for (const auto& [id, f] : a) n += (f.sel != b.at(id).sel || f.usr != b.at(id).usr) ? 1 : 0;
  return n;
}

// Creates the DB and Projects folders, the empty engine database and the project table. It then
// fills them through its own aliases, "Bench_Fill" and "Bench_Prj", that point at those folders.
void prepare(const QString& folder) {
  const QString db = folder + "DB/";
  QDir().mkpath(db);
  QDir().mkpath(folder + "Projects/");
  SeedLoader::createEngineDatabase(db, {});
  SeedLoader::createProjectTable(folder + "Projects/");
  TdbDatabase base("Bench_Fill");
  base.setLocation(db);
  TdbTable t;
  t.setDatabaseName("Bench_Fill");
  t.setTableName("Mch.dat");
  t.open();
  QStringList names;
  for (int i = 1; i <= kEngines; ++i) {
    t.append();
    // Names in another order than the ids.
    const QString name = QStringLiteral("Engine %1").arg((i * 7919) % 100003, 6, 10, QChar('0'));
    // Every fifth name is kept, giving the 2,000 names of the saved selection.
    if (i % 5 == 0) names << name;
    t.fieldByName("MchInd")->setAsInteger(i);
    t.fieldByName("MchNam")->setAsString(name);
    t.fieldByName("MchTyp")->setAsString(QString("SCLMD").mid(i % 5, 1));
    // Odd ids get "Y" here (half), multiples of 3 get 4000 below (a third), and multiples of 4 get
    // "Y" in MchFfa (a quarter). These are the shares the command labels in main() expect to
    // change.
    t.fieldByName("MchTop")->setAsString(i % 2 ? "Y" : "N");
    t.fieldByName("MchCtr")->setAsInteger(i % 3 ? 0 : 4000);
    t.fieldByName("MchFfa")->setAsString(i % 4 ? "N" : "Y");
    t.fieldByName("MchUsr")->setAsString("N");
    t.fieldByName("MchSel")->setAsString("N");
    t.fieldByName("MchRep")->setAsString(i % 50 ? "N" : "Y");
    t.fieldByName("MchLst")->setAsInteger(i % 7 ? 0x20000 : 0x80800);
    t.fieldByName("MchLed")->setAsFloat(45000 + i % 300);
    t.fieldByName("MchRem")->setAsString(QStringLiteral("Bemerkung %1\r\nzweite Zeile").arg(i));
    t.fieldByName("MchUrl")->setAsString(QStringLiteral("https://engine%1.example/add").arg(i));
    t.post();
  }
  t.close();
  // One project with one run over every engine; every fifth failed.
  TdbDatabase prjBase("Bench_Prj");
  prjBase.setLocation(folder + "Projects/");
  TdbTable prj;
  prj.setDatabaseName("Bench_Prj");
  prj.setTableName("Prj.dat");
  prj.open();
  prj.append();
  prj.fieldByName("PrjInd")->setAsInteger(1);
  prj.fieldByName("PrjNam")->setAsString("Bench");
  prj.fieldByName("PrjCou")->setAsInteger(1);
  prj.post();
  prj.close();
  TdbTable det;
  det.setDatabaseName("Bench_Prj");
  det.setTableName("Detail_1.dat");
  // The detail table is created from the report layout before it is opened.
  TableDefs::define(det, TableDefs::report());
  det.createTable();
  det.open();
  for (int i = 1; i <= kEngines; ++i) {
    det.append();
    det.fieldByName("DetInd")->setAsInteger(i);
    det.fieldByName("DetPrj")->setAsInteger(1);
    det.fieldByName("DetPrc")->setAsInteger(1);
    det.fieldByName("DetMch")->setAsInteger(i);
    // Multiples of 5 get one score and every other row gets the other, so 2,000 of the 10,000 rows
    // differ.
    det.fieldByName("DetSco")->setAsInteger(i % 5 ? 0x20000 : 0x42000);
    det.fieldByName("DetHco")->setAsInteger(200);
    det.fieldByName("DetDat")->setAsFloat(45000.5);
    det.post();
  }
  det.close();
  // A saved selection of 2,000 engines.
  EngineSelections::WriteSelection(folder + "Bench.asw", names);
}

// Sets every engine's flags (not timed).
void setAll(const QString& sel, const QString& usr) {
  // Reads the current flags and sets every id to the target in a copy. walkTo then edits only the
  // rows that differ.
  State target = readState();
  const State from = target;
  for (auto& [id, f] : target) f = {sel, usr};
  walkTo(target, from);
}

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the caller has chosen one, so the run needs no display. It
  // must be set before QApplication is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString folder = ProgramFolder::withTrailingDelimiter(dir.path());
  // The program folder points at the temporary directory and is reset before prepare() writes
  // there and before any data module reads it.
  qputenv("NUVA_PROGRAM_DIR", folder.toUtf8());
  ProgramFolder::reset();
  std::printf("preparing %d engines, a run of %d report rows, a saved selection ...\n", kEngines, kEngines);
  prepare(folder);

  THptDM hpt;
  if (!hpt.DataModuleCreate()) return 1;
  TData data;
  if (!data.OpenTables()) return 1;
  // The modules are opened after prepare(), so they see the filled tables. Project 1 holds the
  // report rows that the "Eintrag" command reads.
  if (!data.OpenProject(1)) return 1;

  QWidget host;
  host.resize(1100, 800);
  auto* layout = new QVBoxLayout(&host);
  auto* page = new TfrmSuchmaschinen(&host);
  layout->addWidget(page);
  QTableView* grid = page->DBGrid;

  // 1. The first showing.
  const double firstShow = millis([&] {
    // Processing events and forcing a repaint make layout, loading and painting all part of the
    // measured first showing.
    host.show();
    QCoreApplication::processEvents();
    grid->viewport()->repaint();
  });
  std::printf("%-58s %9.1f ms\n", "first showing (\"Alle\" on every engine, grid painted)", firstShow);

  // 2. A sort change.
  QList<double> sorts;
  for (int round = 0; round < 6; ++round) {
    // Columns 1 to 3 are cycled twice over 6 rounds. Emitting sectionClicked triggers the header's
    // click handling without mouse events.
    const int column = (round % 3) + 1;  // name, type, last entry
    sorts << millis([&] {
      emit grid->horizontalHeader()->sectionClicked(column);
      grid->viewport()->repaint();
    });
  }
  std::printf("%-58s %9.1f ms   goal < 100 ms\n", "sort change (title click, grid painted; median)",
              median(sorts));

  // 3. A page of scrolling.
  QList<double> pages;
  QScrollBar* bar = grid->verticalScrollBar();
  for (int round = 0; round < 30; ++round) {
    pages << millis([&] {
      // Steps down one page per round. QScrollBar clamps setValue to its maximum once the end is
      // reached.
      bar->setValue(bar->value() + bar->pageStep());
      grid->viewport()->repaint();
    });
  }
  std::printf("%-58s %9.1f ms   goal < 100 ms\n", "page of scrolling (grid painted; median)", median(pages));

  // 4. The selection commands beside the walk editing the same rows.
  struct Command {
    const char* name;
    std::function<void()> before;  // the state it starts from (not timed)
    std::function<void()> run;
  };
  auto category = [&](QToolButton* button, int mode, bool down) {
    // Sets the button's checked state first, then runs the page's selection handler with the given
    // mode.
    return [=] {
      button->setChecked(down);
      page->SelectClick(button, mode);
    };
  };
  auto startFrom = [&](const QString& sel, const QString& usr) {
    // Resets every engine's flags untimed, unchecks the submission button and clears the active
    // selections, so each round starts from the same page state.
    return [=] {
      setAll(sel, usr);
      page->btnSubmissionSelect->setChecked(false);
      page->ActiveSelections.clear();
    };
  };
  QAction* benchEntry = nullptr;
  const QList<Command> commands = {
      {"\"Alle\" (every engine changes)", startFrom("N", "N"), category(page->btnSelAll, 0, true)},
      {"\"Keine\" (every engine changes)", startFrom("Y", "N"), category(page->btnSelNone, 1, true)},
      {"\"TOP-Maschinen\" down (half change)", startFrom("N", "N"), category(page->btnSelTOP, 2, true)},
      {"\"Deutsche Maschinen\" up (a third change)", startFrom("Y", "N"),
       category(page->btnSelGerman, 3, false)},
      {"\"Linklisten\" down (a quarter change)", startFrom("N", "N"), category(page->btnSelFFA, 4, true)},
      {"\"Eintrag\", errors of the last run (4/5 change)", startFrom("Y", "N"),
       [&] { page->SelectClickSubmissionClick(nullptr, 3); }},
      {"saved selection chosen (2,000 of 10,000 marked)", startFrom("Y", "N"),
       [&] {
         // Emitting aboutToShow lets the page fill the menu. The entry whose data is "Bench" is
         // then triggered, choosing the saved selection written by prepare().
         emit page->PopupMenuUser->aboutToShow();
         for (QAction* a : page->PopupMenuUser->actions())
           if (a->data().toString() == "Bench") benchEntry = a;
         benchEntry->trigger();
       }},
  };
  std::printf("\n%-58s %9s %9s %7s\n", "command", "command", "walk", "ratio");
  for (const Command& c : commands) {
    QList<double> commandTimes, walkTimes;
    int changed = 0;
    for (int round = 0; round < 3; ++round) {
      // `before` runs twice per round. The walk then starts from the same `from` state and writes
      // exactly the rows the command changed, to the same values.
      c.before();
      const State from = readState();
      commandTimes << millis(c.run);
      const State to = readState();
      changed = changedRows(from, to);
      c.before();
      walkTimes << millis([&] { walkTo(to, from); });
    }
    // The fastest of the 3 rounds counts, not the median.
    const double cmd = *std::min_element(commandTimes.begin(), commandTimes.end());
    const double walk = *std::min_element(walkTimes.begin(), walkTimes.end());
    std::printf("%-58s %7.1f ms %6.1f ms %7.2f   (%d rows changed)\n", c.name, cmd, walk, cmd / walk,
                changed);
  }
  std::printf("goal: each command within 2 times the walk\n");
  host.hide();
  delete page;
  return 0;
}
