#pragma once

#include <QString>

// The disk as SQLite sees it, for tests and benchmarks: a layer over the
// system's own SQLite file layer, made the default while it lives, that
// counts the syncs of every table file and can play a full disk. Only
// connections opened while it lives go through it.
//
//   DiskVfs disk;                    // before the tables are opened
//   ...
//   disk.setFull(true);              // every later write fails with SQLITE_FULL
//   QVERIFY(disk.refusedWrites() > 0);
class DiskVfs {
 public:
  DiskVfs();
  ~DiskVfs();
  DiskVfs(const DiskVfs&) = delete;
  DiskVfs& operator=(const DiskVfs&) = delete;

  // While full, a write that makes a file larger than it is fails as on a
  // disk without room (the file and its journal); writes inside the file's
  // present size still succeed, as they do on a real full disk.
  void setFull(bool full);
  bool full() const;
  // Writes refused since the layer was made.
  int refusedWrites() const;
  // Syncs of files (and of journals) since the layer was made or reset.
  int syncs() const;
  void resetSyncs();
};
