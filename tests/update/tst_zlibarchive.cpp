/*
 * Tests TZLBArchive, which reads .zlb archives, against archives that ZlbWriter builds in a
 * temporary Sandbox folder. Each test writes an archive, some with broken table or entry fields on
 * purpose, then opens it and extracts it to dest. It compares the files written, the callbacks
 * fired and the exact error text. OpenArchive must succeed before EntryCount, GetEntry or
 * ExtractAll are used, and ExtractAll opens the archive file again by name. The handlers
 * OnProgress, OnFileExtracted, OnReplaceFile and DiskSpace are members a test assigns before the
 * call that fires them.
 */
#include <zlib.h>

#include <QBuffer>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "ErrorOf.h"
#include "NuvaError.h"
#include "ZLIBArchive.h"
#include "support/UpdFixture.h"
#include "support/ZlbWriter.h"

namespace {

// The bytes depend only on the seed, so a failing size can be reproduced; each byte may take any
// value from 0 to 255.
QByteArray randomBytes(int size, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = static_cast<char>(gen.bounded(256));
  return b;
}

// Returns <missing> instead of failing, so an absent file shows up plainly in a comparison's
// output.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, so a test can place a file in dest before any extraction
// creates that folder.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A temporary folder holding the archive, the destination "dest" and
// whatever a test puts beside them.
struct Sandbox {
  // Removed with everything in it when the Sandbox goes out of scope.
  QTemporaryDir dir;
  // rel follows a slash, so the default empty rel gives the folder path with a trailing slash.
  QString path(const QString& rel = {}) const { return dir.path() + u'/' + rel; }
  QString archive() const { return path(QStringLiteral("test.zlb")); }
  QString dest() const { return path(QStringLiteral("dest/")); }
  // Every file and link below the sandbox but the archive, relative, sorted.
  QStringList files() const {
    QStringList out;
    // System lists broken symbolic links as well, and Hidden lists dot files. Folders themselves
    // are not listed, so an empty dest leaves no entry.
    QDirIterator it(dir.path(), QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString rel = QDir(dir.path()).relativeFilePath(it.next());
      if (rel != QLatin1String("test.zlb")) out.append(rel);
    }
    out.sort();
    return out;
  }
};

}  // namespace

class TestZlibArchive : public QObject {
  Q_OBJECT
 private slots:
  // QtTest calls init before each test function, so every test starts after the fixture's
  // RoomyDisk call.
  void init() { UpdFixture::RoomyDisk(); }
  // ArchiveCRC(buf, n) must give the CRC-32 of everything but the last n bytes, whatever the
  // buffer's position, and then restore that position. The sizes lie on either side of 36 and
  // 10240, and each data set is seeded with its size plus one.
  void crcMatchesZlib() {
    TZLBArchive arc;
    for (int size : {0, 1, 35, 36, 37, 10239, 10240, 10241, 70000}) {
      QByteArray data = randomBytes(size, size + 1);
      QBuffer buf(&data);
      QVERIFY(buf.open(QIODevice::ReadOnly));
      // Starting in the middle shows both that the CRC is taken from byte 0 and that the position
      // is put back.
      buf.seek(size / 2);
      QCOMPARE(arc.ArchiveCRC(buf, 0), ZlbWriter::crc32Of(data));
      QCOMPARE(buf.pos(), qint64(size / 2));  // position restored
      // Data of 36 bytes or fewer leave nothing to check, so the expected value is the CRC of
      // empty data.
      const QByteArray head = size > 36 ? data.left(size - 36) : QByteArray();
      QCOMPARE(arc.ArchiveCRC(buf, 36), ZlbWriter::crc32Of(head));
    }
    QByteArray check("123456789");
    QBuffer buf(&check);
    QVERIFY(buf.open(QIODevice::ReadOnly));
    QCOMPARE(arc.ArchiveCRC(buf, 0), 0xCBF43926u);  // the standard check value
  }

  // Covers every pair of table compression and entry storage; the second entry always uses the
  // other storage, so each archive mixes stored and compressed data.
  void extractsByteExact_data() {
    QTest::addColumn<bool>("compressTable");
    QTest::addColumn<bool>("stored");
    QTest::newRow("plain table, stored") << false << true;
    QTest::newRow("plain table, compressed") << false << false;
    QTest::newRow("compressed table, stored") << true << true;
    QTest::newRow("compressed table, compressed") << true << false;
  }
  void extractsByteExact() {
    QFETCH(bool, compressTable);
    QFETCH(bool, stored);
    Sandbox box;
    ZlbWriter w;
    w.compressTable = compressTable;
    const QByteArray big = randomBytes(20000, 7);
    // 900 copies of a 10-byte line make 9000 bytes of repetitive text.
    const QByteArray text = QByteArray("Mch data\r\n").repeated(900);
    w.add("Mch.dat", text, stored);
    w.add("Nuvasto.exe", big, !stored);
    // A non-ASCII name and two bytes that are not valid UTF-8 check that names and contents come
    // through exactly.
    w.add(QString::fromUtf8("Müller €.txt"), "\x80\xE4", stored);
    w.add("Empty.txt", {}, stored);
    w.write(box.archive());

    TZLBArchive arc;
    // CRC checking is on, so extraction also compares each entry's data with the CRC recorded for
    // it.
    arc.SetCheckCRC(true);
    QStringList events;
    arc.OnArchiveOpened = [&](QObject*) { events << "opened"; };
    arc.OnFileExtracted = [&](QObject*, const QString& f) { events << "extracted " + f; };
    QVERIFY(arc.OpenArchive(box.archive()));
    QCOMPARE(arc.ArchiveName(), box.archive());
    QCOMPARE(arc.EntryCount(), 4);
    // The third entry added. Its raw table record is 532 bytes, the same length for every entry
    // whatever its name, which the progress and table-cap tests below rely on.
    const ArchiveEntry e = arc.GetEntry(2);
    QCOMPARE(e.FileName(), QString::fromUtf8("Müller €.txt"));
    QCOMPARE(e.FileSize(), 2);
    QCOMPARE(e.CRC(), ZlbWriter::crc32Of("\x80\xE4"));
    QCOMPARE(e.Stored(), stored);
    QCOMPARE(e.raw().size(), 532);
    QCOMPARE(arc.GetEntry(1).FileSize(), 20000);

    // Without SetExtractWithPath every entry goes straight into dest.
    arc.ExtractAll(box.dest());
    QCOMPARE(readFile(box.dest() + "Mch.dat"), text);
    QCOMPARE(readFile(box.dest() + "Nuvasto.exe"), big);
    QCOMPARE(readFile(box.dest() + QString::fromUtf8("Müller €.txt")), QByteArray("\x80\xE4"));
    QVERIFY(QFileInfo(box.dest() + "Empty.txt").isFile());
    QCOMPARE(QFileInfo(box.dest() + "Empty.txt").size(), 0);
    QCOMPARE(box.files().size(), 4);  // no leftovers beside them
    // OnArchiveOpened fires once, before any extraction; then OnFileExtracted fires once per
    // entry, in archive order, with the full path written, the empty file included.
    QCOMPARE(events, QStringList({"opened", "extracted " + box.dest() + "Mch.dat",
                                  "extracted " + box.dest() + "Nuvasto.exe",
                                  "extracted " + box.dest() + QString::fromUtf8("Müller €.txt"),
                                  "extracted " + box.dest() + "Empty.txt"}));
    // The archive can be extracted again; existing files are replaced.
    writeFile(box.dest() + "Mch.dat", "changed");
    arc.ExtractAll(box.dest());
    QCOMPARE(readFile(box.dest() + "Mch.dat"), text);
  }

  // Folders are stored with backslashes; with paths on, trailing, doubled and leading
  // dot-backslash separators must all lead to the plain subfolder.
  void foldersWithAndWithoutPath() {
    Sandbox box;
    ZlbWriter w;
    w.add("a.txt", "top");
    // The fourth argument is the folder; false in the third stores this entry compressed.
    w.add("a.txt", "deep", false, "Sub\\Deep\\");
    w.add("b.txt", "doubled", true, "Sub\\\\Other");
    w.add("c.txt", "dot", true, ".\\Sub");
    w.write(box.archive());

    TZLBArchive arc;
    QVERIFY(arc.OpenArchive(box.archive()));
    // The folder is reported exactly as stored, backslashes and the trailing one included; only
    // extraction converts it.
    QCOMPARE(arc.GetEntry(1).Folder(), QString("Sub\\Deep\\"));
    arc.SetExtractWithPath(true);
    arc.ExtractAll(box.dest());
    QCOMPARE(box.files(),
             QStringList({"dest/Sub/Deep/a.txt", "dest/Sub/Other/b.txt", "dest/Sub/c.txt", "dest/a.txt"}));
    QCOMPARE(readFile(box.dest() + "Sub/Deep/a.txt"), QByteArray("deep"));

    // Without paths, equal names of different folders land on one file, the later one winning.
    Sandbox flat;
    w.write(flat.archive());
    TZLBArchive arc2;
    QVERIFY(arc2.OpenArchive(flat.archive()));
    // A destination without a trailing slash must still be treated as the folder dest.
    arc2.ExtractAll(flat.path("dest"));  // without a trailing delimiter
    QCOMPARE(flat.files(), QStringList({"dest/a.txt", "dest/b.txt", "dest/c.txt"}));
    // The second a.txt, from Sub\Deep, is written after the first and overwrites it.
    QCOMPARE(readFile(flat.dest() + "a.txt"), QByteArray("deep"));
  }

  // The extraction event names the file written, whichever way the
  // destination is spelt.
  void extractionEventNamesTheFile_data() {
    // The destination is relative to the sandbox and is spelt with a trailing, missing or doubled
    // slash; the events must still name the plain path each file was written to.
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("trailing slash") << "dest/" << false << QStringList{"dest/a.txt", "dest/b.txt"};
    QTest::newRow("no trailing slash") << "dest" << false << QStringList{"dest/a.txt", "dest/b.txt"};
    QTest::newRow("doubled slashes") << "dest//" << false << QStringList{"dest/a.txt", "dest/b.txt"};
    QTest::newRow("with path, no trailing slash")
        << "dest" << true << QStringList{"dest/a.txt", "dest/Sub/b.txt"};
    QTest::newRow("with path, trailing slash")
        << "dest/" << true << QStringList{"dest/a.txt", "dest/Sub/b.txt"};
  }
  void extractionEventNamesTheFile() {
    QFETCH(QString, destination);
    QFETCH(bool, withPath);
    QFETCH(QStringList, files);
    Sandbox box;
    ZlbWriter w;
    w.add("a.txt", "top");
    w.add("b.txt", "deep", false, "Sub");
    w.write(box.archive());
    TZLBArchive arc;
    arc.SetExtractWithPath(withPath);
    QStringList events;
    arc.OnFileExtracted = [&](QObject*, const QString& f) { events << f; };
    QVERIFY(arc.OpenArchive(box.archive()));
    arc.ExtractAll(box.path(destination));
    QStringList expected;
    for (const QString& f : files) expected << box.path(f);
    QCOMPARE(events, expected);
    // Every event must name a regular file that now exists, so no event is fired for a path that
    // was not written.
    for (const QString& f : std::as_const(events)) QVERIFY2(QFileInfo(f).isFile(), qPrintable(f));
  }

  // keep.txt and take.txt exist before extraction and fresh.txt does not. The handler is asked
  // only about existing files, starts with replace false and agrees only for take.txt.
  void replaceHandlerDecides() {
    Sandbox box;
    ZlbWriter w;
    w.add("keep.txt", "new keep");
    w.add("take.txt", "new take");
    w.add("fresh.txt", "new fresh");
    w.write(box.archive());
    writeFile(box.dest() + "keep.txt", "old keep");
    writeFile(box.dest() + "take.txt", "old take");
    // Setting the owner execute bit on the old take.txt lets the test see that replacing the file
    // keeps its mode.
    QFile::setPermissions(box.dest() + "take.txt",
                          QFile::permissions(box.dest() + "take.txt") | QFile::ExeOwner);

    TZLBArchive arc;
    QStringList asked;
    QStringList extracted;
    arc.OnReplaceFile = [&](QObject*, const QString& f, bool& replace) {
      QVERIFY(!replace);  // starts as False
      asked << QFileInfo(f).fileName();
      replace = f.endsWith("take.txt");
    };
    arc.OnFileExtracted = [&](QObject*, const QString& f) { extracted << QFileInfo(f).fileName(); };
    QVERIFY(arc.OpenArchive(box.archive()));
    arc.ExtractAll(box.dest());
    QCOMPARE(asked, QStringList({"keep.txt", "take.txt"}));
    // A file the handler declined is not reported as extracted and keeps its old content.
    QCOMPARE(extracted, QStringList({"take.txt", "fresh.txt"}));
    QCOMPARE(readFile(box.dest() + "keep.txt"), QByteArray("old keep"));
    QCOMPARE(readFile(box.dest() + "take.txt"), QByteArray("new take"));
    QVERIFY(QFile::permissions(box.dest() + "take.txt") & QFile::ExeOwner);  // a replaced file keeps its mode
    QCOMPARE(readFile(box.dest() + "fresh.txt"), QByteArray("new fresh"));
  }

  // Nine empty entries and one 10000-byte compressed entry in a compressed table show progress
  // both while the table is read and while data is inflated.
  void progressEvents() {
    Sandbox box;
    ZlbWriter w;
    w.compressTable = true;
    for (int i = 0; i < 9; ++i) w.add(QStringLiteral("f%1").arg(i), {});
    w.add("big.bin", randomBytes(10000, 3), false);
    w.write(box.archive());
    TZLBArchive arc;
    QStringList seen;
    arc.OnProgress = [&](QObject*, const QString& m, int p) {
      seen << QStringLiteral("%1 %2").arg(m).arg(p);
    };
    // 4096 of the table's 5320 bytes rounds to 77 percent; the closing message carries the archive
    // name and 0.
    QVERIFY(arc.OpenArchive(box.archive()));
    // 10 entries: 5320 bytes in pieces of 4096 and 1224.
    QCOMPARE(seen, QStringList({"Archivverzeichnis wird gelesen 77", "Archivverzeichnis wird gelesen 100",
                                box.archive() + " 0"}));
    seen.clear();
    // Empty entries report no progress. For big.bin, 4096 of 10000 bytes rounds to 41, 8192 to 82,
    // and then 100 follows; the archive name with 0 ends the extraction.
    arc.ExtractAll(box.dest());
    QCOMPARE(seen, QStringList({"Entpacke big.bin 41", "Entpacke big.bin 82", "Entpacke big.bin 100",
                                box.archive() + " 0"}));
  }

  // A zero-byte file opens as an empty archive, unlike the 1-byte and 35-byte files that
  // refusedOpen rejects; extraction then writes nothing.
  void emptyFileOpensWithoutEntries() {
    Sandbox box;
    writeFile(box.archive(), {});
    TZLBArchive arc;
    QVERIFY(arc.OpenArchive(box.archive()));
    QCOMPARE(arc.EntryCount(), 0);
    arc.ExtractAll(box.dest());
    QVERIFY(!QFileInfo::exists(box.dest()));  // nothing written, not even the folder
  }

  // Each row pairs archive bytes with the exact message OpenArchive must raise. Damage to the file
  // as a whole gives the corrupt-archive text, and damage to the entry table gives the
  // unreadable-table text.
  void refusedOpen_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    ZlbWriter w;
    w.add("a.txt", "hello");
    const QByteArray good = w.build();
    // Only the recorded CRC is wrong; every other byte stays well formed.
    w.breakCrc = true;
    QTest::newRow("wrong crc") << w.build() << "Die Archivdatei ist beschädigt";
    QByteArray flipped = good;
    // Flipping the lowest bit of the third byte changes the content without changing the length.
    flipped[2] = static_cast<char>(flipped[2] ^ 1);
    QTest::newRow("changed byte") << flipped << "Die Archivdatei ist beschädigt";
    QTest::newRow("shorter than the trailer") << QByteArray(35, '\0') << "Die Archivdatei ist beschädigt";
    QTest::newRow("one byte") << QByteArray(1, '\0') << "Die Archivdatei ist beschädigt";
    // Cutting one byte off the end shifts the trailer.
    QTest::newRow("cut archive") << good.left(good.size() - 1) << "Die Archivdatei ist beschädigt";

    // Builds a valid two-entry archive and lets the row change one table field before it is
    // rendered.
    auto table = [](const std::function<void(ZlbWriter&)>& change) {
      ZlbWriter t;
      t.add("a.txt", "hello");
      t.add("b.txt", QByteArray(3000, 'b'), false);
      change(t);
      return t.build();
    };
    const QString list = QStringLiteral("Das Inhaltsverzeichnis des Archivs ist nicht lesbar");
    // Counts that are negative, larger than the entries present, or so large that their table
    // could not fit must all be refused; with a compressed table the count is checked against what
    // the table inflates to.
    QTest::newRow("negative count") << table([](ZlbWriter& t) { t.entryCount = -1; }) << list;
    QTest::newRow("count beyond the file") << table([](ZlbWriter& t) { t.entryCount = 3; }) << list;
    QTest::newRow("huge count") << table([](ZlbWriter& t) { t.entryCount = 0x7FFFFFFF; }) << list;
    // Table offsets before the start of the file, past its end, or reaching into the trailer are
    // refused.
    QTest::newRow("table offset negative") << table([](ZlbWriter& t) { t.tableOffset = -4; }) << list;
    QTest::newRow("table offset beyond") << table([](ZlbWriter& t) { t.tableOffset = 100000; }) << list;
    QTest::newRow("table overlapping the trailer") << table([](ZlbWriter& t) { t.tableOffset = 60; }) << list;
    QTest::newRow("compressed count beyond") << table([](ZlbWriter& t) {
      t.compressTable = true;
      t.entryCount = 3;
    }) << list;
    QTest::newRow("compressed huge count") << table([](ZlbWriter& t) {
      t.compressTable = true;
      t.entryCount = 0x7FFFFFFF;
    }) << list;
    // 600 bytes of x form no zlib stream.
    QTest::newRow("compressed table garbage") << table([](ZlbWriter& t) {
      t.compressTable = true;
      t.tablePayload = QByteArray(600, 'x');
    }) << list;
    // Keeps only the first 8 bytes of a valid stream for 1064 bytes, two entries' records, so the
    // table cannot be inflated in full.
    QTest::newRow("compressed table cut") << table([](ZlbWriter& t) {
      t.compressTable = true;
      QByteArray raw(1064, 'e');
      t.tablePayload = ZlbWriter::zlibStream(raw).left(8);
    }) << list;
  }
  void refusedOpen() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    Sandbox box;
    writeFile(box.archive(), content);
    TZLBArchive arc;
    // A failed open leaves the object with no archive: no name, and EntryCount and ExtractAll
    // raise the no-archive message without creating dest.
    QCOMPARE(errorOf([&] { arc.OpenArchive(box.archive()); }), message);
    QCOMPARE(arc.ArchiveName(), QString());
    QCOMPARE(errorOf([&] { arc.EntryCount(); }), QString("Es ist kein Archiv geöffnet"));
    QCOMPARE(errorOf([&] { arc.ExtractAll(box.dest()); }), QString("Es ist kein Archiv geöffnet"));
    QVERIFY(!QFileInfo::exists(box.dest()));
  }

  void missingAndEmptyNames() {
    Sandbox box;
    TZLBArchive arc;
    // An empty name makes OpenArchive return false without raising; a missing file raises the
    // not-found message, and a folder raises the cannot-open message with its path.
    QVERIFY(!arc.OpenArchive(QString()));
    QCOMPARE(errorOf([&] { arc.OpenArchive(box.path("none.zlb")); }), QString("Archivdatei nicht gefunden"));
    QCOMPARE(errorOf([&] { arc.OpenArchive(box.path()); }),
             QString("Datei kann nicht geöffnet werden (%1)").arg(box.path()));
    // GetEntry before any archive is open raises the out-of-range message, and so do index 1 and
    // index -1 of a one-entry archive.
    QCOMPARE(errorOf([&] { arc.GetEntry(0); }), QString("Index außerhalb des Archivs"));
    ZlbWriter w;
    w.add("a", "1");
    w.write(box.archive());
    QVERIFY(arc.OpenArchive(box.archive()));
    QCOMPARE(errorOf([&] { arc.GetEntry(1); }), QString("Index außerhalb des Archivs"));
    QCOMPARE(errorOf([&] { arc.GetEntry(-1); }), QString("Index außerhalb des Archivs"));
    // ExtractAll opens the archive file again by name, so removing it after a successful open
    // makes extraction fail with its path.
    QFile::remove(box.archive());
    QCOMPARE(errorOf([&] { arc.ExtractAll(box.dest()); }),
             QString("Datei kann nicht geöffnet werden (%1)").arg(box.archive()));
  }

  // An entry whose name or folder would leave the destination is refused
  // before anything is written.
  void hostileNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("folder");
    // Names that are empty, dot entries, or that carry a separator, a root, a drive or a NUL are
    // refused.
    QTest::newRow("empty name") << QByteArray() << QByteArray();
    QTest::newRow("dot") << QByteArray(".") << QByteArray();
    QTest::newRow("dot dot") << QByteArray("..") << QByteArray();
    QTest::newRow("slash in name") << QByteArray("../evil") << QByteArray();
    QTest::newRow("absolute name") << QByteArray("/tmp/evil") << QByteArray();
    QTest::newRow("backslash in name") << QByteArray("..\\evil") << QByteArray();
    QTest::newRow("drive name") << QByteArray("C:evil") << QByteArray();
    QTest::newRow("nul in name") << QByteArray("ev\0il", 5) << QByteArray();
    // Folders may contain separators, but none that climb out, start at a root, name a drive or
    // server, or contain a NUL.
    QTest::newRow("parent folder") << QByteArray("evil") << QByteArray("..");
    QTest::newRow("parent segment") << QByteArray("evil") << QByteArray("Sub\\..\\..\\out");
    QTest::newRow("slash parent") << QByteArray("evil") << QByteArray("Sub/../../out");
    QTest::newRow("absolute folder") << QByteArray("evil") << QByteArray("\\out");
    QTest::newRow("absolute unix folder") << QByteArray("evil") << QByteArray("/tmp");
    QTest::newRow("unc folder") << QByteArray("evil") << QByteArray("\\\\server\\share");
    QTest::newRow("drive folder") << QByteArray("evil") << QByteArray("C:\\out");
    QTest::newRow("nul in folder") << QByteArray("evil") << QByteArray("..\0x", 4);
    // Names a file system takes but no one should meet.
    QTest::newRow("control character") << QByteArray("ev\x01il") << QByteArray();
    QTest::newRow("tab") << QByteArray("ev\til") << QByteArray();
    QTest::newRow("line break") << QByteArray("evil\n.txt") << QByteArray();
    QTest::newRow("delete") << QByteArray("evil\x7F") << QByteArray();
    QTest::newRow("code page control") << QByteArray("evil\x81") << QByteArray();
    QTest::newRow("control in folder") << QByteArray("evil")
                                       << QByteArray(
                                              "Sub\\De\x02"
                                              "ep");
    // 255 characters of code page 1252 take 510 bytes once converted.
    QTest::newRow("name too long once converted") << QByteArray(255, '\xE4') << QByteArray();
    QTest::newRow("folder too long once converted") << QByteArray("evil") << QByteArray(255, '\xE4');
  }
  void hostileNames() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, folder);
    Sandbox box;
    ZlbWriter w;
    w.add("good.txt", "fine");
    ZlbWriter::Entry& bad = w.add("x", "evil data", false);
    // The second entry, index 1, gets the hostile name or folder as raw bytes after it is added.
    bad.name = name;
    bad.folder = folder;
    w.write(box.archive());
    TZLBArchive arc;
    // Paths are on, so hostile folders are used too. The message names entry 1, and good.txt at
    // index 0 must not be written either, so every entry is checked before anything is written.
    arc.SetExtractWithPath(true);
    QVERIFY(arc.OpenArchive(box.archive()));
    QCOMPARE(errorOf([&] { arc.ExtractAll(box.dest()); }), QString("Datei (1) ist beschädigt"));
    QCOMPARE(box.files(), QStringList());
  }

  // With paths off, a climbing folder is ignored rather than refused, and the file lands in dest.
  void folderIgnoredWithoutPath() {
    Sandbox box;
    ZlbWriter w;
    w.add("a.txt", "a", true, "..\\..\\elsewhere");
    w.write(box.archive());
    TZLBArchive arc;
    QVERIFY(arc.OpenArchive(box.archive()));
    arc.ExtractAll(box.dest());
    QCOMPARE(box.files(), QStringList({"dest/a.txt"}));
  }

  // Broken sizes, offsets and data: the exact message, an existing file of
  // the broken entry kept as it was, nothing left behind.
  void corruptEntries_data() {
    // kind picks one damage to entry 1, victim.dat. Precheck rows must be refused before first.txt
    // is written, and the others after it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("checkCrc");
    QTest::addColumn<bool>("precheck");  // refused before anything is written
    QTest::newRow("negative size") << 0 << false << true;
    QTest::newRow("negative offset") << 1 << false << true;
    QTest::newRow("offset beyond the file") << 2 << false << true;
    QTest::newRow("stored size beyond the file") << 3 << false << true;
    QTest::newRow("huge stored size") << 4 << false << true;
    QTest::newRow("compressed size beyond any stream") << 5 << false << true;
    QTest::newRow("inflates short") << 6 << false << false;
    QTest::newRow("inflates long") << 7 << false << false;
    QTest::newRow("garbage stream") << 8 << false << false;
    QTest::newRow("cut stream") << 9 << false << false;
    QTest::newRow("wrong crc checked") << 10 << true << false;
    // A compressed entry of size 0 must still be an empty stream.
    QTest::newRow("size 0, stream holds data") << 11 << false << false;
    QTest::newRow("size 0, garbage stream") << 12 << false << false;
    QTest::newRow("size 0, cut empty stream") << 13 << false << false;
  }
  void corruptEntries() {
    QFETCH(int, kind);
    QFETCH(bool, checkCrc);
    QFETCH(bool, precheck);
    Sandbox box;
    const QByteArray data = randomBytes(9000, 11);
    ZlbWriter w;
    w.add("first.txt", "first");
    // Kinds 0 to 4 damage a stored entry, and kinds 5 and above a compressed one.
    ZlbWriter::Entry& e = w.add("victim.dat", data, kind >= 5 ? false : true);
    switch (kind) {
      case 0:
        e.size = -1;
        break;
      case 1:
        e.offset = -1;
        break;
      case 2:
        e.offset = 1000000;
        break;
      case 3:
        // A stored size of 20000 is larger than the 9000 bytes present.
        e.size = 20000;
        break;
      case 4:
        e.size = 0x7FFFFFFF;
        break;
      case 5:
        // For a compressed entry the size is what it must inflate to, and 0x7FFFFFFF is more than
        // any stream in this file can give, so it is refused before writing.
        e.size = 0x7FFFFFFF;
        break;
      // One byte more here and one byte less in the next case than the 9000 the stream really
      // inflates to; only inflating shows the difference.
      case 6:
        e.size = 9001;
        break;
      case 7:
        e.size = 8999;
        break;
      case 8:
        e.payload = randomBytes(3000, 5);
        break;
      case 9:
        // The valid stream without its last 6 bytes.
        e.payload = ZlbWriter::zlibStream(data).chopped(6);
        break;
      case 10:
        // Flipping the lowest CRC bit is noticed only because this row switches CRC checking on.
        e.crc = ZlbWriter::crc32Of(data) ^ 1;
        break;
      case 11:
        e.size = 0;
        break;
      case 12:
        e.size = 0;
        e.payload = randomBytes(3000, 5);
        break;
      case 13:
        e.size = 0;
        // A valid empty stream with 4 bytes cut from its end.
        e.payload = ZlbWriter::zlibStream({}).chopped(4);
        break;
    }
    w.add("last.txt", "last");
    w.write(box.archive());
    // An older victim.dat in dest must survive every failure unchanged.
    writeFile(box.dest() + "victim.dat", "old content");

    TZLBArchive arc;
    arc.SetCheckCRC(checkCrc);
    QVERIFY(arc.OpenArchive(box.archive()));
    QCOMPARE(errorOf([&] { arc.ExtractAll(box.dest()); }), QString("Datei (1) ist beschädigt"));
    QCOMPARE(readFile(box.dest() + "victim.dat"), QByteArray("old content"));
    // Precheck failures leave dest as it was. Later failures keep first.txt, already written, but
    // leave no partial victim.dat or other file.
    if (precheck)
      QCOMPARE(box.files(), QStringList({"dest/victim.dat"}));
    else  // entries already written stay
      QCOMPARE(box.files(), QStringList({"dest/first.txt", "dest/victim.dat"}));
  }

  // The entry table is capped: a longer one is refused before any of it is
  // read, however well it inflates, and the memory stays where it was.
  void entryTableIsCapped() {
    Sandbox box;
    // The longest table that is taken.
    ZlbWriter w;
    w.compressTable = true;
    // MaxEntries empty entries make the longest table that is accepted.
    for (int i = 0; i < TZLBArchive::MaxEntries; ++i) w.add(QStringLiteral("f%1").arg(i), {});
    w.write(box.archive());
    TZLBArchive arc;
    QVERIFY(arc.OpenArchive(box.archive()));
    QCOMPARE(arc.EntryCount(), TZLBArchive::MaxEntries);

    // One more.
    w.add("one.more", {});
    // The writer still holds the earlier entries, so it now has MaxEntries + 1, which the same
    // object must refuse on reopening.
    w.write(box.archive());
    QCOMPARE(errorOf([&] { arc.OpenArchive(box.archive()); }),
             QString("Das Inhaltsverzeichnis des Archivs ist nicht lesbar"));

    // Two million empty entries: 1 GB of table in a 1 MB stream.
    const qint64 count = 2000000;
    // The table is built by hand from 2,000,000 records of 532 zero bytes each, 1,064,000,000
    // bytes in all, deflated at level 1 piece by piece so the test never holds it whole.
    QByteArray stream;
    {
      z_stream z{};
      QVERIFY(deflateInit(&z, 1) == Z_OK);
      const QByteArray zeros(1 << 20, '\0');
      char out[1 << 16];
      qint64 left = count * 532;
      int flush = Z_NO_FLUSH;
      // Each pass feeds 1 MB of zeros and asks for Z_FINISH with the last piece. The inner loop
      // drains 64 KB of output at a time until deflate leaves output space unused, which means it
      // has taken all its input.
      while (flush != Z_FINISH) {
        const qint64 n = qMin<qint64>(left, zeros.size());
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = static_cast<uInt>(n);
        do {
          z.next_out = reinterpret_cast<Bytef*>(out);
          z.avail_out = sizeof out;
          deflate(&z, flush);
          stream.append(out, static_cast<int>(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
      }
      deflateEnd(&z);
    }
    ZlbWriter huge;
    huge.compressTable = true;
    huge.tablePayload = stream;
    // The stated count matches the records in the stream, so only the cap can refuse this table.
    huge.entryCount = static_cast<qint32>(count);
    huge.write(box.archive());
    QStringList progress;
    arc.OnProgress = [&](QObject*, const QString& m, int) { progress << m; };
    QCOMPARE(errorOf([&] { arc.OpenArchive(box.archive()); }),
             QString("Das Inhaltsverzeichnis des Archivs ist nicht lesbar"));
    // Refused before any entry was read: no progress of the registry.
    QVERIFY(!progress.contains("Archivverzeichnis wird gelesen"));
  }

  // The data of one entry belong to it alone: entries sharing bytes are
  // refused before anything is written.
  void overlappingEntries_data() {
    // The nine copies point at the data of the first entry, at the same offset with shift 0 or one
    // byte in with shift 1; the message names the entry found to share bytes.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("shift");  // the other entries' offset from the first's
    QTest::addColumn<int>("corrupt");
    QTest::newRow("ten entries, one stream") << false << 0 << 1;
    QTest::newRow("ten entries, one stored block") << true << 0 << 1;
    QTest::newRow("stored, one byte in") << true << 1 << 1;
    // The first stream would have to end after one byte.
    QTest::newRow("stream, one byte in") << false << 1 << 0;
  }
  void overlappingEntries() {
    QFETCH(bool, stored);
    QFETCH(int, shift);
    QFETCH(int, corrupt);
    Sandbox box;
    // 5 MB of one repeated byte compresses to very little, so ten shared copies would write 50 MB
    // from a small archive.
    const QByteArray data(5 << 20, 'z');
    ZlbWriter w;
    w.add("a.bin", data, stored);
    for (int i = 1; i < 10; ++i) {
      ZlbWriter::Entry& e = w.add(QStringLiteral("copy%1.bin").arg(i), data, stored);
      // Only the first entry carries data; the others get an empty payload and an offset into the
      // first entry's bytes.
      e.payload = QByteArray();
      e.offset = shift;
    }
    w.write(box.archive());
    TZLBArchive arc;
    QVERIFY(arc.OpenArchive(box.archive()));
    QCOMPARE(errorOf([&] { arc.ExtractAll(box.dest()); }), QString("Datei (%1) ist beschädigt").arg(corrupt));
    QCOMPARE(box.files(), QStringList());
  }

  // The whole archive must fit on the disk before the first file is
  // written, and leave the disk its reserve (the larger of 50 MB and 5 % of
  // the disk); what fits so is extracted.
  void diskSpaceForTheWholeArchive() {
    Sandbox box;
    ZlbWriter w;
    // Ten compressed 5 MB entries give the 50 MB that ExtractedSize reports.
    for (int i = 0; i < 10; ++i)
      w.add(QStringLiteral("part%1.bin").arg(i), QByteArray(5 << 20, char('a' + i)), false);
    w.write(box.archive());
    TZLBArchive arc;
    QStringList asked;
    const double total = 1e9;  // 1 % is less than 50 MB
    const qint64 reserve = qint64(50) << 20;
    // By these numbers DiskReserve is 1 % of the disk held between 50 MB and 500 MB: 1e9 bytes
    // gives the 50 MB floor, 1e10 gives 100000000, 252e9 gives the 500 MB ceiling, and 0 gives the
    // floor.
    QCOMPARE(TZLBArchive::DiskReserve(total), reserve);
    QCOMPARE(TZLBArchive::DiskReserve(1e10), qint64(100000000));   // 1 %
    QCOMPARE(TZLBArchive::DiskReserve(252e9), qint64(500) << 20);  // at most 500 MB
    QCOMPARE(TZLBArchive::DiskReserve(0), reserve);
    // 20 MB free holds any single 5 MB entry but not 50 MB plus the reserve, so the check must add
    // up the whole archive.
    double free = 20 << 20;  // a small disk: each entry fits, all of them do not
    // Reports the disk's total and free bytes; asked only records that the callback was consulted.
    arc.DiskSpace = [&](const QString& folder) {
      asked << folder;
      return TDiskSpaceInfo{total, free};
    };
    QVERIFY(arc.OpenArchive(box.archive()));
    QCOMPARE(arc.ExtractedSize(), qint64(50) << 20);
    QCOMPARE(errorOf([&] { arc.ExtractAll(box.dest()); }),
             QString("Nicht genug Speicherplatz zum Entpacken des Archivs"));
    QCOMPARE(box.files(), QStringList());
    QVERIFY(!asked.isEmpty());
    // Exactly the free space, and one byte short of the reserve: refused.
    for (const double f : {double(50 << 20), double((qint64(50) << 20) + reserve - 1)}) {
      free = f;
      QCOMPARE(errorOf([&] { arc.ExtractAll(box.dest()); }),
               QString("Nicht genug Speicherplatz zum Entpacken des Archivs"));
      QCOMPARE(box.files(), QStringList());
    }
    // Free space equal to the 50 MB of data plus the reserve is the least that is accepted.
    free = double((qint64(50) << 20) + reserve);  // enough with the reserve
    arc.ExtractAll(box.dest());
    QCOMPARE(box.files().size(), 10);
    QCOMPARE(readFile(box.dest() + "part9.bin"), QByteArray(5 << 20, 'j'));
    // A disk that cannot tell its space is not judged.
    QVERIFY(QDir(box.dest()).removeRecursively());
    free = 0;
    // A default-built TDiskSpaceInfo counts as no answer, and extraction goes ahead even though
    // free is 0.
    arc.DiskSpace = [](const QString&) { return TDiskSpaceInfo{}; };
    arc.ExtractAll(box.dest());
    QCOMPARE(box.files().size(), 10);
  }

  void symbolicLinksAreNotFollowed() {
    Sandbox box;
    QDir().mkpath(box.path("outside"));
    QDir().mkpath(box.dest());
    writeFile(box.path("outside/target.txt"), "outside");
    // dest now holds a link to a folder outside it and a link to a file outside it.
    QVERIFY(QFile::link(box.path("outside"), box.dest() + "link"));
    QVERIFY(QFile::link(box.path("outside/target.txt"), box.dest() + "file.txt"));

    // A folder through a link that leads out of the destination.
    ZlbWriter w;
    w.add("ok.txt", "ok");
    // With paths on, the folder link would take new.txt outside dest, so the whole extraction is
    // refused before ok.txt is written, and outside gains nothing.
    w.add("new.txt", "evil", true, "link");
    w.write(box.archive());
    TZLBArchive arc;
    arc.SetExtractWithPath(true);
    QVERIFY(arc.OpenArchive(box.archive()));
    QCOMPARE(errorOf([&] { arc.ExtractAll(box.dest()); }), QString("Datei (1) ist beschädigt"));
    QVERIFY(!QFileInfo::exists(box.dest() + "ok.txt"));
    QCOMPARE(QDir(box.path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"target.txt"}));

    // A deeper folder below that link.
    ZlbWriter w2;
    w2.add("new.txt", "evil", true, "link\\deeper");
    w2.write(box.archive());
    QVERIFY(arc.OpenArchive(box.archive()));
    // Here new.txt is entry 0, the only one, and its folder lies below the link.
    QCOMPARE(errorOf([&] { arc.ExtractAll(box.dest()); }), QString("Datei (0) ist beschädigt"));
    QVERIFY(!QFileInfo::exists(box.path("outside/deeper")));

    // A link in the place of a target file is replaced, its target untouched.
    ZlbWriter w3;
    // file.txt already exists in dest as a link; extraction replaces the link with a regular file
    // and leaves the content of its target alone.
    w3.add("file.txt", "inside");
    w3.write(box.archive());
    QVERIFY(arc.OpenArchive(box.archive()));
    arc.ExtractAll(box.dest());
    QCOMPARE(readFile(box.path("outside/target.txt")), QByteArray("outside"));
    QVERIFY(!QFileInfo(box.dest() + "file.txt").isSymLink());
    QCOMPARE(readFile(box.dest() + "file.txt"), QByteArray("inside"));
  }
};

QTEST_GUILESS_MAIN(TestZlibArchive)
#include "tst_zlibarchive.moc"
