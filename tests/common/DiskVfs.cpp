/*
 * Wraps the SQLite file layer that is the default when the constructor runs in a forwarding layer
 * and registers it as the new default. Each file opened through it is laid out as a ShimFile
 * header followed, in the same allocation, by the wrapped layer's own file object. Every io method
 * unwraps to that inner file and forwards to it. One process-wide State reached through g holds
 * the wrapped layer, the full-disk switch and the counters, so the free functions need no link
 * back to a DiskVfs object. Only writes and syncs add behaviour: writes consult the switch, while
 * syncs and directory-syncing deletes are counted.
 */
#include "DiskVfs.h"

#include <sqlite3.h>
#include <atomic>
#include <cstring>

namespace {

// Shared by every file and every layer function; the switch and counters are atomics so
// connections on different threads can read and bump them at once.
struct State {
  sqlite3_vfs vfs{};
  sqlite3_vfs* real = nullptr;
  std::atomic<bool> full{false};
  std::atomic<int> refused{0};
  std::atomic<int> syncs{0};
};

// Set by the constructor and kept after the DiskVfs is destroyed, because files opened through the
// layer still call these functions and reach the state through this pointer.
State* g = nullptr;

// base must stay the first member so that the sqlite3_file pointer SQLite passes in can be cast
// straight to ShimFile.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;  // follows this struct in the same allocation
};

// Meaningful only after vOpen has pointed real at the inner file.
sqlite3_file* realOf(sqlite3_file* f) {
  return reinterpret_cast<ShimFile*>(f)->real;
}

int xClose(sqlite3_file* f) {
  sqlite3_file* r = realOf(f);
  // When the inner open failed it may have left its pMethods null, and then there is nothing to
  // close; clearing our own pMethods marks the shim as closed.
  const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
  f->pMethods = nullptr;
  return rc;
}
int xRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 ofst) {
  return realOf(f)->pMethods->xRead(realOf(f), buf, amt, ofst);
}
int xWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 ofst) {
  sqlite3_file* r = realOf(f);
  // While full, a write is refused only if it reaches past the file's current end: with a size of
  // 4096, 1024 bytes at offset 3584 end at 4608 and are refused, while the same bytes at offset
  // 2048 go through. A file whose size cannot be read also refuses the write.
  if (g->full) {
    sqlite3_int64 size = 0;
    if (r->pMethods->xFileSize(r, &size) != SQLITE_OK || ofst + amt > size) {
      ++g->refused;
      return SQLITE_FULL;
    }
  }
  return r->pMethods->xWrite(r, buf, amt, ofst);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int xSync(sqlite3_file* f, int flags) {
  // Counted before forwarding, so a sync that fails still counts.
  ++g->syncs;
  return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int xLock(sqlite3_file* f, int lock) {
  return realOf(f)->pMethods->xLock(realOf(f), lock);
}
int xUnlock(sqlite3_file* f, int lock) {
  return realOf(f)->pMethods->xUnlock(realOf(f), lock);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
  return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
  return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int xShmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** out) {
  return realOf(f)->pMethods->xShmMap(realOf(f), pg, sz, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
  realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
  return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 ofst, int amt, void** pp) {
  return realOf(f)->pMethods->xFetch(realOf(f), ofst, amt, pp);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 ofst, void* p) {
  return realOf(f)->pMethods->xUnfetch(realOf(f), ofst, p);
}

// Version 3 of the method table, so SQLite may also use the shared-memory and memory-map entries,
// which forward like the rest.
const sqlite3_io_methods kMethods = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};

int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  // The shim is given room for ShimFile plus the wrapped layer's file, so the inner file starts
  // right after the header.
  auto* shim = reinterpret_cast<ShimFile*>(f);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  const int rc = g->real->xOpen(g->real, name, shim->real, flags, outFlags);
  // Our methods are installed only if the inner open installed its own; SQLite then calls xClose
  // only when pMethods is set.
  f->pMethods = shim->real->pMethods ? &kMethods : nullptr;
  return rc;
}
int vDelete(sqlite3_vfs*, const char* name, int syncDir) {
  // A delete that syncs the directory counts as one sync.
  if (syncDir) ++g->syncs;
  return g->real->xDelete(g->real, name, syncDir);
}
int vAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g->real->xAccess(g->real, name, flags, out);
}
int vFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g->real->xFullPathname(g->real, name, n, out);
}
void* vDlOpen(sqlite3_vfs*, const char* name) {
  return g->real->xDlOpen(g->real, name);
}
void vDlError(sqlite3_vfs*, int n, char* out) {
  g->real->xDlError(g->real, n, out);
}
void (*vDlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
  return g->real->xDlSym(g->real, h, sym);
}
void vDlClose(sqlite3_vfs*, void* h) {
  g->real->xDlClose(g->real, h);
}
int vRandomness(sqlite3_vfs*, int n, char* out) {
  return g->real->xRandomness(g->real, n, out);
}
int vSleep(sqlite3_vfs*, int us) {
  return g->real->xSleep(g->real, us);
}
int vCurrentTime(sqlite3_vfs*, double* out) {
  return g->real->xCurrentTime(g->real, out);
}
int vGetLastError(sqlite3_vfs*, int n, char* out) {
  // The wrapped layer may lack xGetLastError; 0 is returned then.
  return g->real->xGetLastError ? g->real->xGetLastError(g->real, n, out) : 0;
}
int vCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g->real->xCurrentTimeInt64(g->real, out);
}

}  // namespace

DiskVfs::DiskVfs() {
  // Initialising first makes sure sqlite3_vfs_find can return the default layer.
  sqlite3_initialize();
  g = new State;
  g->real = sqlite3_vfs_find(nullptr);
  sqlite3_vfs& v = g->vfs;
  // Version 2 matches the slots filled below, which go up to xCurrentTimeInt64; the version-3
  // system-call hooks stay empty.
  v.iVersion = 2;
  // SQLite allocates this many bytes per open file. For example, a 64-bit ShimFile of 16 bytes
  // over a wrapped size of 120 gives 136.
  v.szOsFile = static_cast<int>(sizeof(ShimFile)) + g->real->szOsFile;
  v.mxPathname = g->real->mxPathname;
  v.zName = "nuvatestdisk";
  v.xOpen = vOpen;
  v.xDelete = vDelete;
  v.xAccess = vAccess;
  v.xFullPathname = vFullPathname;
  v.xDlOpen = vDlOpen;
  v.xDlError = vDlError;
  v.xDlSym = vDlSym;
  v.xDlClose = vDlClose;
  v.xRandomness = vRandomness;
  v.xSleep = vSleep;
  v.xCurrentTime = vCurrentTime;
  v.xGetLastError = vGetLastError;
  v.xCurrentTimeInt64 = vCurrentTimeInt64;
  // makeDflt=1 makes every connection opened later without a named layer go through this one.
  sqlite3_vfs_register(&v, 1);
}

DiskVfs::~DiskVfs() {
  sqlite3_vfs_unregister(&g->vfs);
  // Makes the wrapped layer the default again; files already open through this layer keep its
  // methods.
  sqlite3_vfs_register(g->real, 1);
  // Connections still open through the layer keep using its functions: the
  // state stays.
  g->full = false;
}

// Takes effect at once for every file, including those already open, because xWrite reads the
// switch on each call.
void DiskVfs::setFull(bool full) {
  g->full = full;
}
bool DiskVfs::full() const {
  return g->full;
}
// Never reset; resetSyncs clears only the sync count.
int DiskVfs::refusedWrites() const {
  return g->refused;
}
int DiskVfs::syncs() const {
  return g->syncs;
}
void DiskVfs::resetSyncs() {
  g->syncs = 0;
}
