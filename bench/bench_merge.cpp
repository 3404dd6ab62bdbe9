// The engine database merge of an update, in one run: 1,000 delivered
// engines into 1,000 local ones and 10,000 into 10,000, each engine with
// three option equivalents and three field links. Half of the delivered
// engines are new, the others meet a local twin with every status of the
// decision table (changed, deleted, plain, manual-only); a tenth of the local
// ones are locked, changed or deleted by the user.
// Prints the merge (one transaction), the rebuild of the three tables and
// their sum for each size, and the ratio large / small.
#include <sqlite3.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "SeedLoader.h"
#include "TableDefs.h"
#include "TdbConnection.h"
#include "UpdMerge.h"

namespace {

constexpr int kLinks = 3;

struct Rows {
  sqlite3* db = nullptr;
  explicit Rows(const QString& file) {
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      qFatal("cannot open %s", qPrintable(file));
    TdbConnection::registerCollations(db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  }
  ~Rows() {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  void insert(const QString& sql, const QVariantList& values) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
      qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
    for (int i = 0; i < values.size(); ++i) TdbConnection::bind(st, i + 1, values[i]);
    if (sqlite3_step(st) != SQLITE_DONE) qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
    sqlite3_finalize(st);
  }
};

// Engines, option equivalents and field links into three table files.
void fill(const QString& mch, const QString& leq, const QString& lpa, int count, bool delivered) {
  Rows engines(mch), equivalents(leq), links(lpa);
  const QString engineSql = QStringLiteral(
      "INSERT INTO data (MchInd, MchSta, MchNam, MchTyp, MchUrl, MchSel, MchUsr, MchLst, MchRep, MchRco, MchOri) "
      "VALUES (?, ?, ?, ?, ?, 'Y', 'N', 3, 'Y', 2, ?)");
  int leqId = 1, lpaId = 1;
  for (int i = 1; i <= count; ++i) {
    // Delivered: the odd ones are new, the even ones meet local twins.
    const int nameNo = delivered ? (i % 2 ? count + i : i) : i;
    QString sta, typ = QStringLiteral("S"), ori = QStringLiteral("N");
    if (delivered) {
      const int k = i % 8;
      sta = k == 0 ? QStringLiteral("C") : k == 2 ? QStringLiteral("D") : k == 4 ? QString() : QStringLiteral("C");
      if (k == 6) typ = QStringLiteral("M");
    } else {
      const int k = i % 10;
      sta = k == 1 ? QStringLiteral("L") : k == 3 ? QStringLiteral("C") : k == 5 ? QStringLiteral("D") : QString();
      if (k == 7) ori = QStringLiteral("Y");
    }
    engines.insert(engineSql, {i, sta, QStringLiteral("Engine %1").arg(nameNo), typ,
                               QStringLiteral("https://engine%1.example/add").arg(nameNo), ori});
    for (int l = 0; l < kLinks; ++l) {
      equivalents.insert(QStringLiteral("INSERT INTO data (LeqInd, LeqSta, LeqMch, LeqNam, LeqCat, LeqTyp) "
                                        "VALUES (?, '', ?, ?, ?, 'K')"),
                         {leqId++, i, QStringLiteral("option %1").arg(l), l});
      links.insert(QStringLiteral("INSERT INTO data (LpaInd, LpaSta, LpaMch, LpaPar, LpaCat) VALUES (?, '', ?, ?, ?)"),
                   {lpaId++, i, QStringLiteral("field%1").arg(l), l});
    }
  }
}

struct Times {
  double merge = 0, rebuild = 0;
  double total() const { return merge + rebuild; }
};

Times run(int count) {
  QTemporaryDir dir;
  const QString local = dir.filePath(QStringLiteral("local/"));
  const QString delivered = dir.filePath(QStringLiteral("delivered/"));
  SeedLoader::createEngineDatabase(local, {});
  SeedLoader::createEngineDatabase(delivered, {});
  fill(local + "Mch.dat", local + "Leq.dat", local + "Lpa.dat", count, false);
  fill(delivered + "Mch.dat", delivered + "Leq.dat", delivered + "Lpa.dat", count, true);
  TMachineMerge merge({delivered + "Mch.dat", delivered + "Leq.dat", delivered + "Lpa.dat", local + "Mch.dat",
                       local + "Leq.dat", local + "Lpa.dat"});
  Times t;
  QElapsedTimer clock;
  clock.start();
  merge.MergeMachineTables();
  t.merge = clock.nsecsElapsed() / 1e6;
  clock.restart();
  TMachineMerge::RebuildTables({local + "Mch.dat", local + "Leq.dat", local + "Lpa.dat"});
  t.rebuild = clock.nsecsElapsed() / 1e6;
  const TMachineMerge::Stats& s = merge.stats();
  std::printf("%6d engines: merge %9.1f ms, rebuild %8.1f ms, sum %9.1f ms"
              "  (appended %d, updated %d, deleted %d, unchanged %d, removed %d)\n",
              count, t.merge, t.rebuild, t.total(), s.appended, s.updated, s.deleted, s.unchanged, s.removedLocally);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  run(200);  // warms the caches
  const Times small = run(1000);
  const Times large = run(10000);
  std::printf("large / small: merge %.1f, sum %.1f (goal: sum under 10 s and at most 12)\n",
              large.merge / small.merge, large.total() / small.total());
  return 0;
}
