#include "db/file_layer.hpp"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace corvanta::db {

namespace {

sqlite3_vfs* g_base = nullptr;  // the engine's default layer, which does the rest
sqlite3_vfs g_vfs{};

// The base layer writes at most 128 KiB a call.
constexpr std::size_t kWritePiece = 64u << 10;

// Writes `bytes` to the base layer's `real` from `offset`, in pieces it takes.
int write_in_pieces(sqlite3_file* real, const std::vector<unsigned char>& bytes, sqlite3_int64 offset) {
    int rc = SQLITE_OK;
    for (std::size_t at = 0; rc == SQLITE_OK && at < bytes.size(); at += kWritePiece) {
        const auto n = static_cast<int>(std::min(kWritePiece, bytes.size() - at));
        rc = real->pMethods->xWrite(real, bytes.data() + at, n, offset + static_cast<sqlite3_int64>(at));
    }
    return rc;
}

// ---- temporary files: the base layer's, under a name of ours in the
// folder the engine itself would choose, so a write that finds no room
// can say which folder is full.

std::atomic<std::int64_t> g_temporary_room{-1};  // a test's cap on a temporary file, or none
thread_local std::optional<std::string> t_full_folder;

std::string temporary_folder() {
    std::vector<const char*> candidates;
    if (sqlite3_temp_directory) candidates.push_back(sqlite3_temp_directory);
    for (const char* env : {"SQLITE_TMPDIR", "TMPDIR"})
        if (const char* d = std::getenv(env)) candidates.push_back(d);
    for (const char* d : {"/var/tmp", "/usr/tmp", "/tmp"}) candidates.push_back(d);
    for (const char* d : candidates) {
        struct stat st{};
        if (*d && ::stat(d, &st) == 0 && S_ISDIR(st.st_mode) && ::access(d, W_OK | X_OK) == 0) return d;
    }
    return ".";
}

struct TempFile {
    sqlite3_file file;  // first: the engine sees this
    sqlite3_file* real;  // the base layer's, in the same block after this
    std::string* name;  // lives as long as the file: the base layer keeps a pointer to it
    std::string* folder;
};

constexpr std::size_t kTempFileSpace = (sizeof(TempFile) + 15) / 16 * 16;

TempFile& temp_of(sqlite3_file* f) { return *reinterpret_cast<TempFile*>(f); }

int temp_close(sqlite3_file* f) {
    TempFile& t = temp_of(f);
    const int rc = t.real->pMethods->xClose(t.real);
    delete t.name;
    delete t.folder;
    t.name = t.folder = nullptr;
    return rc;
}
int temp_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    return temp_of(f).real->pMethods->xRead(temp_of(f).real, out, amount, offset);
}
int temp_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    TempFile& t = temp_of(f);
    const std::int64_t room = g_temporary_room.load(std::memory_order_relaxed);
    const int rc =
        room >= 0 && offset + amount > room ? SQLITE_FULL : t.real->pMethods->xWrite(t.real, data, amount, offset);
    if ((rc & 0xFF) == SQLITE_FULL) t_full_folder = *t.folder;
    return rc;
}
int temp_truncate(sqlite3_file* f, sqlite3_int64 size) {
    return temp_of(f).real->pMethods->xTruncate(temp_of(f).real, size);
}
int temp_sync(sqlite3_file* f, int flags) { return temp_of(f).real->pMethods->xSync(temp_of(f).real, flags); }
int temp_file_size(sqlite3_file* f, sqlite3_int64* size) {
    return temp_of(f).real->pMethods->xFileSize(temp_of(f).real, size);
}
int temp_lock(sqlite3_file* f, int level) { return temp_of(f).real->pMethods->xLock(temp_of(f).real, level); }
int temp_unlock(sqlite3_file* f, int level) { return temp_of(f).real->pMethods->xUnlock(temp_of(f).real, level); }
int temp_check_reserved(sqlite3_file* f, int* out) {
    return temp_of(f).real->pMethods->xCheckReservedLock(temp_of(f).real, out);
}
int temp_file_control(sqlite3_file* f, int op, void* arg) {
    return temp_of(f).real->pMethods->xFileControl(temp_of(f).real, op, arg);
}
int temp_sector_size(sqlite3_file* f) { return temp_of(f).real->pMethods->xSectorSize(temp_of(f).real); }
int temp_device(sqlite3_file* f) { return temp_of(f).real->pMethods->xDeviceCharacteristics(temp_of(f).real); }

// Version 1: a temporary file is never mapped or shared.
const sqlite3_io_methods kTempMethods = {
    1,         temp_close,  temp_read,           temp_write,        temp_truncate,    temp_sync,   temp_file_size,
    temp_lock, temp_unlock, temp_check_reserved, temp_file_control, temp_sector_size, temp_device,
};

std::string temporary_name(const std::string& folder) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 gen{std::random_device{}()};
    std::string out = folder + "/etilqs_";
    for (int i = 0; i < 16; ++i) out += kChars[gen() % (sizeof kChars - 1)];
    return out;
}

// A temporary file (the engine names none: it is removed as it is opened).
int open_temp(sqlite3_file* f, int flags, int* out_flags) {
    TempFile& t = temp_of(f);
    t.file.pMethods = nullptr;  // no close for a failed open
    t.real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(f) + kTempFileSpace);
    std::memset(t.real, 0, static_cast<std::size_t>(g_base->szOsFile));
    t.folder = new (std::nothrow) std::string(temporary_folder());
    t.name = t.folder ? new (std::nothrow) std::string(temporary_name(*t.folder)) : nullptr;
    if (!t.name) {
        delete t.folder;
        return SQLITE_NOMEM;
    }
    const int rc =
        g_base->xOpen(g_base, t.name->c_str(), t.real,
                      flags | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE, out_flags);
    if (rc != SQLITE_OK) {
        if (t.real->pMethods) t.real->pMethods->xClose(t.real);
        delete t.name;
        delete t.folder;
        return rc;
    }
    t.file.pMethods = &kTempMethods;
    return SQLITE_OK;
}

// A statement journal: bytes in memory, or once past kUndoInMemory a
// temporary file (above).
struct UndoFile {
    sqlite3_file file;  // first: the engine sees this
    std::vector<unsigned char>* bytes;
    sqlite3_file* real;  // the temporary file once spilled, else null
    int flags;
};

UndoFile& undo_of(sqlite3_file* f) { return *reinterpret_cast<UndoFile*>(f); }

void close_real(sqlite3_file* real) {
    if (real->pMethods) real->pMethods->xClose(real);
    sqlite3_free(real);
}

// Moves the bytes to a temporary file, which takes every call after.
int spill_undo(UndoFile& u) {
    const int size = static_cast<int>(kTempFileSpace) + g_base->szOsFile;
    auto* real = static_cast<sqlite3_file*>(sqlite3_malloc(size));
    if (!real) return SQLITE_IOERR_NOMEM;
    std::memset(real, 0, static_cast<std::size_t>(size));
    int rc = open_temp(real, u.flags, nullptr);
    if (rc == SQLITE_OK) rc = write_in_pieces(real, *u.bytes, 0);
    if (rc != SQLITE_OK) {
        close_real(real);
        return rc;
    }
    delete u.bytes;
    u.bytes = nullptr;
    u.real = real;
    return SQLITE_OK;
}

int undo_close(sqlite3_file* f) {
    UndoFile& u = undo_of(f);
    if (u.real) close_real(u.real);
    delete u.bytes;
    u.real = nullptr;
    u.bytes = nullptr;
    return SQLITE_OK;
}

int undo_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    UndoFile& u = undo_of(f);
    if (u.real) return u.real->pMethods->xRead(u.real, out, amount, offset);
    const auto& b = *u.bytes;
    const auto want = static_cast<std::size_t>(amount);
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t n = at < b.size() ? std::min(want, b.size() - at) : 0;
    if (n > 0) std::memcpy(out, b.data() + at, n);
    if (n == want) return SQLITE_OK;
    // The engine expects the rest zeroed on a short read.
    std::memset(static_cast<unsigned char*>(out) + n, 0, want - n);
    return SQLITE_IOERR_SHORT_READ;
}

int undo_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    UndoFile& u = undo_of(f);
    const std::size_t end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(amount);
    if (!u.real && end > kUndoInMemory) {
        if (int rc = spill_undo(u); rc != SQLITE_OK) return rc;
    }
    if (u.real) return u.real->pMethods->xWrite(u.real, data, amount, offset);
    auto& b = *u.bytes;
    try {
        if (b.size() < end) b.resize(end);
    } catch (const std::bad_alloc&) {
        return SQLITE_IOERR_NOMEM;
    }
    std::memcpy(b.data() + offset, data, static_cast<std::size_t>(amount));
    return SQLITE_OK;
}

int undo_truncate(sqlite3_file* f, sqlite3_int64 size) {
    UndoFile& u = undo_of(f);
    if (u.real) return u.real->pMethods->xTruncate(u.real, size);
    // (The engine cuts only its own in-memory journals; the file and its
    // bytes go at the end of the transaction.)
    if (static_cast<std::size_t>(size) < u.bytes->size()) u.bytes->resize(static_cast<std::size_t>(size));
    return SQLITE_OK;
}

int undo_sync(sqlite3_file* f, int flags) {
    UndoFile& u = undo_of(f);
    return u.real ? u.real->pMethods->xSync(u.real, flags) : SQLITE_OK;
}

int undo_file_size(sqlite3_file* f, sqlite3_int64* size) {
    UndoFile& u = undo_of(f);
    if (u.real) return u.real->pMethods->xFileSize(u.real, size);
    *size = static_cast<sqlite3_int64>(u.bytes->size());
    return SQLITE_OK;
}

// A journal is never shared: no locks to take.
int undo_lock(sqlite3_file*, int) { return SQLITE_OK; }
int undo_check_reserved(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}
int undo_file_control(sqlite3_file* f, int op, void* arg) {
    UndoFile& u = undo_of(f);
    return u.real ? u.real->pMethods->xFileControl(u.real, op, arg) : SQLITE_NOTFOUND;
}
int undo_sector_size(sqlite3_file*) { return 0; }
int undo_device(sqlite3_file*) { return 0; }

const sqlite3_io_methods kUndoMethods = {
    1,         undo_close, undo_read,           undo_write,        undo_truncate,    undo_sync,   undo_file_size,
    undo_lock, undo_lock,  undo_check_reserved, undo_file_control, undo_sector_size, undo_device,
};

// The write-ahead log: the base layer's file, with the writes that follow
// one another gathered in `pending` (from `pending_at`) until one of the
// calls below needs them in the file.
struct LogFile {
    sqlite3_file file;  // first: the engine sees this
    sqlite3_file* real;  // the base layer's, in the same block after this
    std::vector<unsigned char>* pending;
    sqlite3_int64 pending_at;
    sqlite3_int64 end;  // how far this handle has written since the log began anew
    bool commit_frame;  // the last write was a commit frame's header
};

constexpr std::size_t kLogFileSpace = (sizeof(LogFile) + 15) / 16 * 16;
constexpr int kFrameHeader = 24;

LogFile& log_of(sqlite3_file* f) { return *reinterpret_cast<LogFile*>(f); }

sqlite3_int64 pending_end(const LogFile& l) { return l.pending_at + static_cast<sqlite3_int64>(l.pending->size()); }

int flush_log(LogFile& l) {
    const int rc = write_in_pieces(l.real, *l.pending, l.pending_at);
    l.pending->clear();
    return rc;
}

int log_close(sqlite3_file* f) {
    LogFile& l = log_of(f);
    const int flushed = flush_log(l);
    const int rc = l.real->pMethods->xClose(l.real);
    delete l.pending;
    l.pending = nullptr;
    return flushed != SQLITE_OK ? flushed : rc;
}

int log_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    LogFile& l = log_of(f);
    if (!l.pending->empty() && offset < pending_end(l) && offset + amount > l.pending_at) {
        if (int rc = flush_log(l); rc != SQLITE_OK) return rc;
    }
    return l.real->pMethods->xRead(l.real, out, amount, offset);
}

// A frame's header holds, after its page number, the size of the database
// after the commit: not zero in the frame that ends a commit.
bool is_commit_header(const void* data, int amount) {
    if (amount != kFrameHeader) return false;
    const auto* b = static_cast<const unsigned char*>(data);
    return (b[4] | b[5] | b[6] | b[7]) != 0;
}

int log_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    LogFile& l = log_of(f);
    auto& p = *l.pending;
    const bool follows = !p.empty() && offset == pending_end(l);
    // A frame's header written over one already in the log (the engine
    // seals a transaction that rewrote its own frames so) has no page after
    // it: when it ends a commit, nothing else may follow before the commit
    // returns. (The log begins anew with its own header, at offset 0.)
    if (offset == 0) l.end = 0;
    const bool rewrite = offset + amount <= l.end;
    l.end = std::max(l.end, offset + amount);
    if (!p.empty() && (!follows || p.size() + static_cast<std::size_t>(amount) > kLogGathered)) {
        if (int rc = flush_log(l); rc != SQLITE_OK) return rc;
    }
    if (static_cast<std::size_t>(amount) > kLogGathered) return l.real->pMethods->xWrite(l.real, data, amount, offset);
    if (p.empty()) l.pending_at = offset;
    const auto* bytes = static_cast<const unsigned char*>(data);
    try {
        p.insert(p.end(), bytes, bytes + amount);
    } catch (const std::bad_alloc&) {
        return SQLITE_IOERR_NOMEM;
    }
    // The commit's page written: the commit is in the file before the
    // engine makes it visible.
    const bool ends_commit = l.commit_frame;
    l.commit_frame = is_commit_header(data, amount);
    return ends_commit || (l.commit_frame && rewrite) ? flush_log(l) : SQLITE_OK;
}

int log_truncate(sqlite3_file* f, sqlite3_int64 size) {
    LogFile& l = log_of(f);
    if (int rc = flush_log(l); rc != SQLITE_OK) return rc;
    l.end = std::min(l.end, size);
    return l.real->pMethods->xTruncate(l.real, size);
}
int log_sync(sqlite3_file* f, int flags) {
    LogFile& l = log_of(f);
    if (int rc = flush_log(l); rc != SQLITE_OK) return rc;
    return l.real->pMethods->xSync(l.real, flags);
}
int log_file_size(sqlite3_file* f, sqlite3_int64* size) {
    LogFile& l = log_of(f);
    if (int rc = flush_log(l); rc != SQLITE_OK) return rc;
    return l.real->pMethods->xFileSize(l.real, size);
}
int log_lock(sqlite3_file* f, int level) { return log_of(f).real->pMethods->xLock(log_of(f).real, level); }
int log_unlock(sqlite3_file* f, int level) { return log_of(f).real->pMethods->xUnlock(log_of(f).real, level); }
int log_check_reserved(sqlite3_file* f, int* out) {
    return log_of(f).real->pMethods->xCheckReservedLock(log_of(f).real, out);
}
int log_file_control(sqlite3_file* f, int op, void* arg) {
    LogFile& l = log_of(f);
    if (int rc = flush_log(l); rc != SQLITE_OK) return rc;
    return l.real->pMethods->xFileControl(l.real, op, arg);
}
int log_sector_size(sqlite3_file* f) { return log_of(f).real->pMethods->xSectorSize(log_of(f).real); }
int log_device(sqlite3_file* f) { return log_of(f).real->pMethods->xDeviceCharacteristics(log_of(f).real); }

// Version 1 (the calls after the first thirteen left out): the engine
// maps and shares only the database file itself.
const sqlite3_io_methods kLogMethods = {
    1,        log_close,  log_read,           log_write,        log_truncate,    log_sync,   log_file_size,
    log_lock, log_unlock, log_check_reserved, log_file_control, log_sector_size, log_device,
};

int open_log(const char* name, sqlite3_file* f, int flags, int* out_flags) {
    LogFile& l = log_of(f);
    l.file.pMethods = nullptr;  // no close for a failed open
    l.real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(f) + kLogFileSpace);
    std::memset(l.real, 0, static_cast<std::size_t>(g_base->szOsFile));
    l.pending = new (std::nothrow) std::vector<unsigned char>();
    if (!l.pending) return SQLITE_NOMEM;
    l.pending_at = 0;
    l.end = 0;
    l.commit_frame = false;
    const int rc = g_base->xOpen(g_base, name, l.real, flags, out_flags);
    if (rc != SQLITE_OK) {
        if (l.real->pMethods) l.real->pMethods->xClose(l.real);
        delete l.pending;
        return rc;
    }
    l.file.pMethods = &kLogMethods;
    return SQLITE_OK;
}

int layer_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    if (flags & SQLITE_OPEN_WAL) return open_log(name, f, flags, out_flags);
    if (!(flags & SQLITE_OPEN_SUBJOURNAL)) {
        if (!name) return open_temp(f, flags, out_flags);
        return g_base->xOpen(g_base, name, f, flags, out_flags);
    }
    UndoFile& u = undo_of(f);
    u.file.pMethods = nullptr;  // no close for a failed open
    u.real = nullptr;
    u.flags = flags;
    u.bytes = new (std::nothrow) std::vector<unsigned char>();
    if (!u.bytes) return SQLITE_NOMEM;
    u.file.pMethods = &kUndoMethods;
    if (out_flags) *out_flags = flags;
    return SQLITE_OK;
}

}  // namespace

const char* file_layer_vfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_base = sqlite3_vfs_find(nullptr);
        // The base layer's other calls read of the layer they are given
        // only its path length and its own data, which the copy keeps.
        g_vfs = *g_base;
        g_vfs.pNext = nullptr;
        g_vfs.zName = "corvanta-files";
        g_vfs.szOsFile = std::max({g_base->szOsFile, static_cast<int>(sizeof(UndoFile)),
                                   static_cast<int>(kLogFileSpace) + g_base->szOsFile,
                                   static_cast<int>(kTempFileSpace) + g_base->szOsFile});
        g_vfs.xOpen = layer_open;
        sqlite3_vfs_register(&g_vfs, 0);
    });
    return g_vfs.zName;
}

std::optional<std::string> take_full_temporary_folder() { return std::exchange(t_full_folder, std::nullopt); }

void testing::limit_temporary_files(std::optional<std::int64_t> bytes) {
    g_temporary_room.store(bytes.value_or(-1), std::memory_order_relaxed);
}

}  // namespace corvanta::db
