// The table layer against a plain SQLite C loop on the same file, in one run:
//  1. walk 10,000 engines editing one field each,
//  2. key search by name (case-blind) for 1,000 names,
//  3. filter plus first match on a 100,000-row report table,
//  4. plain walks over 10,000, 100,000 and 200,000 engines (cost per row at
//     each size, against the plain loop and across the sizes).
// Prints the time of each side and the ratio layer / plain.
#include <sqlite3.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "TableDefs.h"
#include "TdbTable.h"

namespace {

// Runs fn the given number of times and returns the shortest wall time in milliseconds, so one
// round slowed by other work on the machine does not count. With zero rounds it returns 1e100.
double bestOf(int rounds, const std::function<void()>& fn) {
  double best = 1e100;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    fn();
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

// Treats SQLITE_DONE and SQLITE_ROW as success because that is what a step returns. Any other code
// prints the connection's message and ends the process, so a failed plain run never reports a
// time.
void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Opens the table file directly and registers the layer's collations on the handle. The key search
// below uses COLLATE NUVACI, which SQLite rejects on a handle where that collation is not
// registered.
sqlite3* openPlain(const QString& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.toUtf8().constData(), &db), db);
  TdbConnection::registerCollations(db);
  return db;
}

// Reads every column of the current row, as a program working on the row would.
void readRow(sqlite3_stmt* st) {
  const int n = sqlite3_column_count(st);
  // The volatile sink keeps the compiler from dropping the column reads as unused. Adding the
  // first byte of a text fetches the text itself, not just its length.
  volatile size_t sink = 0;
  for (int i = 0; i < n; ++i) {
    switch (sqlite3_column_type(st, i)) {
      case SQLITE_TEXT:
        sink = sink + static_cast<size_t>(sqlite3_column_bytes(st, i)) + *sqlite3_column_text(st, i);
        break;
      case SQLITE_INTEGER:
        sink = sink + static_cast<size_t>(sqlite3_column_int64(st, i));
        break;
      case SQLITE_FLOAT:
        sink = sink + static_cast<size_t>(sqlite3_column_double(st, i));
        break;
      default:
        break;
    }
  }
}

// The name holds a letter outside ASCII, so the upper- and lower-case forms used in the key search
// also differ outside ASCII.
QString engineName(int i) {
  return QStringLiteral("Suchmaschine Nummer %1 Ärger").arg(i);
}

// Creates the engine table under the alias and appends count rows keyed 1..count. A 200-character
// remark on each row adds to every row's size. The walks reuse this to build tables under other
// names.
void fillEngines(const QString& alias, int count, const QString& table = "Mch.dat") {
  TdbTable t;
  t.setDatabaseName(alias);
  t.setTableName(table);
  TableDefs::define(t, TableDefs::engines());
  t.createTable();
  t.open();
  for (int i = 1; i <= count; ++i) {
    t.append();
    t.fieldByName("MchInd")->setAsInteger(i);
    t.fieldByName("MchNam")->setAsString(engineName(i));
    t.fieldByName("MchTyp")->setAsString("S");
    t.fieldByName("MchUrl")->setAsString(QStringLiteral("http://engine%1.example/add.html").arg(i));
    t.fieldByName("MchSub")->setAsString("http://x.example/add?url=!URL!&title=!TITEL!&mail=!MAIL!");
    t.fieldByName("MchSuc")->setAsString("Vielen Dank\r\nThank you");
    t.fieldByName("MchRem")->setAsString(QString(200, QChar('r')));
    t.fieldByName("MchSel")->setAsString("N");
    t.fieldByName("MchLst")->setAsInteger(0);
    t.post();
  }
  t.close();
}

// DetPrc splits the rows into runs of 1,000: rows 1..1000 get run 1, row 1001 starts run 2, so
// 100,000 rows make runs 1..100. DetMch repeats 1..1000 inside each run. Rows whose index is
// divisible by 7 get the second score value.
void fillReport(const QString& alias, int rows) {
  TdbTable t;
  t.setDatabaseName(alias);
  t.setTableName("Detail_1.dat");
  TableDefs::define(t, TableDefs::report());
  t.createTable();
  t.open();
  for (int i = 1; i <= rows; ++i) {
    t.append();
    t.fieldByName("DetInd")->setAsInteger(i);
    t.fieldByName("DetPrj")->setAsInteger(1);
    t.fieldByName("DetPrc")->setAsInteger(1 + (i - 1) / 1000);  // 100 runs of 1,000 engines
    t.fieldByName("DetMch")->setAsInteger(1 + (i - 1) % 1000);
    t.fieldByName("DetSco")->setAsInteger(i % 7 ? 0x20000 : 0x42000);
    t.fieldByName("DetHco")->setAsInteger(200);
    t.fieldByName("DetDat")->setAsFloat(46000.5 + i / 1000.0);
    t.post();
  }
  t.close();
  // The indexes are added after all rows are posted, so the appends do not maintain them. The
  // filter test below reads through DetPrcSco.
  t.addIndex("DetInd", "DetInd", true);
  t.addIndex("DetPrcSco", "DetPrc; DetSco");
  t.addIndex("DetPrcMch", "DetPrc; DetMch");
}

// A ratio above 1 means the layer is slower; for example 30 ms against 10 ms prints 3.00.
void report(const char* what, double layer, double plain) {
  std::printf("%-48s layer %9.2f ms   plain %9.2f ms   ratio %5.2f\n", what, layer, plain, layer / plain);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  TdbDatabase db("Bench_DB");
  db.setLocation(dir.path());
  // The file paths let the plain loops open the same files the layer writes.
  const QString mch = db.filePath("Mch.dat");
  const QString det = db.filePath("Detail_1.dat");
  std::printf("preparing 10,000 engines and 100,000 report rows ...\n");
  fillEngines("Bench_DB", 10000);
  fillReport("Bench_DB", 100000);

  // 1. Walk with an edit per row.
  bool flag = false;
  // The flag flips before every round and is shared by both sides, so each round changes every
  // row's MchSel (Y to N or back) instead of writing the value it already holds.
  const double walkLayer = bestOf(3, [&] {
    flag = !flag;
    TdbTable t;
    t.setDatabaseName("Bench_DB");
    t.setTableName("Mch.dat");
    t.setIndexName("MchInd");
    t.open();
    t.first();
    while (!t.eof()) {
      t.edit();
      t.fieldByName("MchSel")->setAsString(flag ? "Y" : "N");
      t.post();
      t.next();
    }
    t.close();
  });
  const double walkPlain = bestOf(3, [&] {
    flag = !flag;
    sqlite3* h = openPlain(mch);
    // All updates run in one transaction. Without it, SQLite's autocommit would commit each UPDATE
    // on its own.
    check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h);
    sqlite3_stmt* sel = nullptr;
    sqlite3_stmt* upd = nullptr;
    // The ordering walks in MchInd order with rowid as tie-break. The rowid in column 0 is the key
    // the update binds.
    check(sqlite3_prepare_v2(h, "SELECT rowid, * FROM data ORDER BY MchInd, rowid", -1, &sel, nullptr), h);
    check(sqlite3_prepare_v2(h, "UPDATE data SET MchSel = ? WHERE rowid = ?", -1, &upd, nullptr), h);
    while (sqlite3_step(sel) == SQLITE_ROW) {
      readRow(sel);
      sqlite3_bind_text(upd, 1, flag ? "Y" : "N", 1, SQLITE_STATIC);
      sqlite3_bind_int64(upd, 2, sqlite3_column_int64(sel, 0));
      check(sqlite3_step(upd), h);
      // Reset lets the same prepared update run again for the next row.
      sqlite3_reset(upd);
    }
    sqlite3_finalize(sel);
    sqlite3_finalize(upd);
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h);
    sqlite3_close(h);
  });

  // 2. Key search by name, case-blind.
  QStringList names;
  // A fixed seed gives the same 1,000 names in every run. Alternating upper and lower case means
  // no name matches the stored spelling exactly.
  QRandomGenerator rng(1);
  for (int i = 0; i < 1000; ++i) {
    QString n = engineName(1 + rng.bounded(10000));
    names << (i % 2 ? n.toUpper() : n.toLower());
  }
  const double keyLayer = bestOf(5, [&] {
    TdbTable t;
    t.setDatabaseName("Bench_DB");
    t.setTableName("Mch.dat");
    t.setIndexName("MchNam");
    t.open();
    for (const QString& n : names) {
      // A name that is not found aborts the run, because the search must succeed for the timing to
      // mean anything.
      if (!t.findKey({n})) std::abort();
      (void)t.fieldByName("MchInd")->asInteger();
    }
    t.close();
  });
  const double keyPlain = bestOf(5, [&] {
    sqlite3* h = openPlain(mch);
    sqlite3_stmt* st = nullptr;
    // LIMIT 1 with ORDER BY in collation order and then rowid returns the first matching row in
    // index order.
    check(sqlite3_prepare_v2(h,
                             "SELECT rowid, * FROM data WHERE MchNam = ? COLLATE NUVACI "
                             "ORDER BY MchNam COLLATE NUVACI, rowid LIMIT 1",
                             -1, &st, nullptr),
          h);
    for (const QString& n : names) {
      const QByteArray b = n.toUtf8();
      // SQLITE_TRANSIENT makes SQLite copy the text, since b is destroyed at the end of each pass.
      sqlite3_bind_text(st, 1, b.constData(), b.size(), SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_ROW) std::abort();
      readRow(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
  });

  // 3. Filter plus first match on the report table, one filter per run.
  const double filterLayer = bestOf(5, [&] {
    TdbTable t;
    t.setDatabaseName("Bench_DB");
    t.setTableName("Detail_1.dat");
    t.setIndexName("DetPrcSco");
    t.open();
    // There is one filter per run value 1..100, and each must land on a row of that run.
    for (int run = 1; run <= 100; ++run) {
      t.setFilter(QStringLiteral("(DetPrc = %1)").arg(run));
      t.setFiltered(true);
      t.first();
      if (t.fieldByName("DetPrc")->asInteger() != run) std::abort();
    }
    t.close();
  });
  const double filterPlain = bestOf(5, [&] {
    sqlite3* h = openPlain(det);
    for (int run = 1; run <= 100; ++run) {
      // A new filter text each time, as a cursor gets it.
      const QByteArray sql =
          QStringLiteral("SELECT rowid, * FROM data WHERE DetPrc = ? ORDER BY DetPrc, DetSco, rowid LIMIT 1")
              .toUtf8();
      sqlite3_stmt* st = nullptr;
      check(sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr), h);
      sqlite3_bind_int(st, 1, run);
      // Column 3 counts the rowid at column 0. A missing row or a wrong run aborts.
      if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 3) != run) std::abort();
      readRow(st);
      sqlite3_finalize(st);
    }
    sqlite3_close(h);
  });

  // 4. Plain walks at three sizes: every row read, nothing changed.
  struct WalkFigure {
    int rows;
    double layer;
    double plain;
  };
  QList<WalkFigure> walks;
  // Each size gets its own Walk<N>.dat table, built before its timings.
  for (int rows : {10000, 100000, 200000}) {
    const QString table = QStringLiteral("Walk%1.dat").arg(rows);
    std::printf("preparing %d engines for the walk ...\n", rows);
    fillEngines("Bench_DB", rows, table);
    // Large tables get fewer rounds: 200,000 rows gives 3 rounds, 10,000 gives 5.
    const int rounds = rows > 50000 ? 3 : 5;
    const double layer = bestOf(rounds, [&] {
      TdbTable t;
      t.setDatabaseName("Bench_DB");
      t.setTableName(table);
      t.setIndexName("MchInd");
      t.open();
      // The field pointers are fetched once before the loop, so the per-row cost holds no lookup
      // by name.
      TdbField* id = t.fieldByName("MchInd");
      TdbField* name = t.fieldByName("MchNam");
      volatile size_t sink = 0;
      int seen = 0;
      for (t.first(); !t.eof(); t.next()) {
        sink = sink + static_cast<size_t>(id->asInteger()) + static_cast<size_t>(name->asString().size());
        ++seen;
      }
      // A walk that does not visit exactly `rows` rows aborts.
      if (seen != rows) std::abort();
      t.close();
    });
    const double plain = bestOf(rounds, [&] {
      sqlite3* h = openPlain(db.filePath(table));
      sqlite3_stmt* sel = nullptr;
      check(sqlite3_prepare_v2(h, "SELECT rowid, * FROM data ORDER BY MchInd, rowid", -1, &sel, nullptr), h);
      int seen = 0;
      while (sqlite3_step(sel) == SQLITE_ROW) {
        readRow(sel);
        ++seen;
      }
      if (seen != rows) std::abort();
      sqlite3_finalize(sel);
      sqlite3_close(h);
    });
    walks.append({rows, layer, plain});
  }

  std::printf("\n");
  report("walk 10,000 engines, edit one field each", walkLayer, walkPlain);
  report("key search by name, case-blind, 1,000 names", keyLayer, keyPlain);
  report("filter + first match, 100,000 report rows (x100)", filterLayer, filterPlain);
  // The worst ratio covers the three tests above and then each walk size.
  double worst = std::max({walkLayer / walkPlain, keyLayer / keyPlain, filterLayer / filterPlain});
  double cheapest = 1e100, dearest = 0;
  for (const WalkFigure& w : walks) {
    const QByteArray what = QStringLiteral("walk %1 engines, read each row").arg(w.rows).toUtf8();
    report(what.constData(), w.layer, w.plain);
    // Converts milliseconds to nanoseconds per row: 50 ms over 100,000 rows is 500 ns.
    const double perRow = w.layer * 1e6 / w.rows;
    std::printf("%-48s layer %9.0f ns per row   plain %6.0f ns per row\n", "", perRow,
                w.plain * 1e6 / w.rows);
    cheapest = std::min(cheapest, perRow);
    dearest = std::max(dearest, perRow);
    worst = std::max(worst, w.layer / w.plain);
  }
  // A value of 1.00 means the layer's per-row walk cost is the same at every size.
  std::printf("\nwalk cost per row, dearest / cheapest size: %.2f (goal: within 1.5)\n", dearest / cheapest);
  std::printf("worst ratio %.2f (goal: within 3x of the plain loop)\n", worst);
  return 0;
}
