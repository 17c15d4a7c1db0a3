#pragma once
// Watches the file locks that SQLite connections ask for. While it lives it
// is the default way SQLite opens files (everything is handed to the way
// before it) and counts, by level, the lock requests another connection's
// lock refused, and the sleeps SQLite took meanwhile (a wait for a lock
// sleeps between its requests). A test tells from the counts whether a
// statement met a lock and whether it waited, without timing it, and can act
// on a refusal before the connection sees it (let a reader go while a commit
// waits for it). Connections opened while it lives must be closed before it
// goes.

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <functional>
#include <numeric>
#include <utility>

class LockAttempts {
 public:
  // onRefused(level) is called on the refusing connection's thread before
  // the refusal reaches the connection.
  explicit LockAttempts(std::function<void(int level)> onRefused = {})
      : onRefused_(std::move(onRefused)), below_(sqlite3_vfs_find(nullptr)) {
    vfs_.iVersion = 2;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + below_->szOsFile;
    vfs_.mxPathname = below_->mxPathname;
    vfs_.zName = "lock-attempts";
    vfs_.pAppData = this;
    vfs_.xOpen = Open;
    vfs_.xDelete = [](sqlite3_vfs* v, const char* name, int syncDir) {
      return Below(v)->xDelete(Below(v), name, syncDir);
    };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
      return Below(v)->xAccess(Below(v), name, flags, out);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* name, int size, char* out) {
      return Below(v)->xFullPathname(Below(v), name, size, out);
    };
    vfs_.xDlOpen = [](sqlite3_vfs* v, const char* name) {
      return Below(v)->xDlOpen(Below(v), name);
    };
    vfs_.xDlError = [](sqlite3_vfs* v, int size, char* out) {
      Below(v)->xDlError(Below(v), size, out);
    };
    vfs_.xDlSym = [](sqlite3_vfs* v, void* lib, const char* symbol) {
      return Below(v)->xDlSym(Below(v), lib, symbol);
    };
    vfs_.xDlClose = [](sqlite3_vfs* v, void* lib) { Below(v)->xDlClose(Below(v), lib); };
    vfs_.xRandomness = [](sqlite3_vfs* v, int size, char* out) {
      return Below(v)->xRandomness(Below(v), size, out);
    };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) {
      ++Of(v).sleeps_;
      return Below(v)->xSleep(Below(v), us);
    };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* now) {
      return Below(v)->xCurrentTime(Below(v), now);
    };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int size, char* out) {
      return Below(v)->xGetLastError(Below(v), size, out);
    };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* now) {
      return Below(v)->xCurrentTimeInt64(Below(v), now);
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~LockAttempts() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(below_, 1);
  }
  LockAttempts(const LockAttempts&) = delete;
  LockAttempts& operator=(const LockAttempts&) = delete;

  // Since the start or the last Clear: the refused requests of one level
  // (SQLITE_LOCK_SHARED .. SQLITE_LOCK_EXCLUSIVE) or of all, and the sleeps.
  int Refused(int level) const { return refused_[level]; }
  int Refused() const { return std::accumulate(refused_.begin(), refused_.end(), 0); }
  int Sleeps() const { return sleeps_; }
  void Clear() {
    refused_.fill(0);
    sleeps_ = 0;
  }

 private:
  // A file of the way below, preceded by what its lock requests report to.
  struct File {
    sqlite3_file base;
    LockAttempts* owner;
    sqlite3_file* Below() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static_assert(sizeof(File) % alignof(std::max_align_t) == 0);

  static LockAttempts& Of(sqlite3_vfs* v) { return *static_cast<LockAttempts*>(v->pAppData); }
  static sqlite3_vfs* Below(sqlite3_vfs* v) { return Of(v).below_; }
  static sqlite3_file* Below(sqlite3_file* f) { return reinterpret_cast<File*>(f)->Below(); }
  static const sqlite3_io_methods& Methods(sqlite3_file* f) { return *Below(f)->pMethods; }

  static int Open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* outFlags) {
    auto* f = reinterpret_cast<File*>(file);
    f->owner = &Of(v);
    const int rc = Below(v)->xOpen(Below(v), name, f->Below(), flags, outFlags);
    f->base.pMethods = f->Below()->pMethods != nullptr ? &kMethods : nullptr;
    return rc;
  }

  static int Lock(sqlite3_file* file, int level) {
    const int rc = Methods(file).xLock(Below(file), level);
    if ((rc & 0xFF) == SQLITE_BUSY) {
      LockAttempts& owner = *reinterpret_cast<File*>(file)->owner;
      ++owner.refused_[level];
      if (owner.onRefused_) owner.onRefused_(level);
    }
    return rc;
  }

  static constexpr sqlite3_io_methods kMethods = {
      3,
      [](sqlite3_file* f) { return Methods(f).xClose(Below(f)); },
      [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
        return Methods(f).xRead(Below(f), out, n, at);
      },
      [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
        return Methods(f).xWrite(Below(f), in, n, at);
      },
      [](sqlite3_file* f, sqlite3_int64 size) { return Methods(f).xTruncate(Below(f), size); },
      [](sqlite3_file* f, int flags) { return Methods(f).xSync(Below(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* size) { return Methods(f).xFileSize(Below(f), size); },
      Lock,
      [](sqlite3_file* f, int level) { return Methods(f).xUnlock(Below(f), level); },
      [](sqlite3_file* f, int* out) { return Methods(f).xCheckReservedLock(Below(f), out); },
      [](sqlite3_file* f, int op, void* arg) { return Methods(f).xFileControl(Below(f), op, arg); },
      [](sqlite3_file* f) { return Methods(f).xSectorSize(Below(f)); },
      [](sqlite3_file* f) { return Methods(f).xDeviceCharacteristics(Below(f)); },
      [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return Methods(f).iVersion >= 2 ? Methods(f).xShmMap(Below(f), page, size, extend, out)
                                        : SQLITE_IOERR;
      },
      [](sqlite3_file* f, int offset, int n, int flags) {
        return Methods(f).iVersion >= 2 ? Methods(f).xShmLock(Below(f), offset, n, flags)
                                        : SQLITE_IOERR;
      },
      [](sqlite3_file* f) {
        if (Methods(f).iVersion >= 2) Methods(f).xShmBarrier(Below(f));
      },
      [](sqlite3_file* f, int deleteFlag) {
        return Methods(f).iVersion >= 2 ? Methods(f).xShmUnmap(Below(f), deleteFlag) : SQLITE_OK;
      },
      [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        if (Methods(f).iVersion >= 3) return Methods(f).xFetch(Below(f), at, n, out);
        *out = nullptr;
        return SQLITE_OK;
      },
      [](sqlite3_file* f, sqlite3_int64 at, void* p) {
        return Methods(f).iVersion >= 3 ? Methods(f).xUnfetch(Below(f), at, p) : SQLITE_OK;
      },
  };

  std::function<void(int)> onRefused_;
  sqlite3_vfs* below_;
  sqlite3_vfs vfs_{};
  std::array<int, SQLITE_LOCK_EXCLUSIVE + 1> refused_{};
  int sleeps_ = 0;
};
