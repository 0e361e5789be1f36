/*
 * A thin SQLite file layer sits over the engine's default one and keeps statement journals in
 * memory. layer_open decides by the open flags: a subjournal gets an UndoFile and the kUndoMethods
 * table, while any other file is opened by the base layer straight into the engine's handle, so
 * its later reads and writes bypass this code. Journal calls work on a byte vector until a write
 * would end past kUndoInMemory; spill then moves the bytes to a temporary file, and later calls
 * are forwarded there until close. undo_files_vfs sets up the shared g_base and g_vfs and must run
 * before a connection names this layer.
 */
#include "db/undo_files.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace corvanta::db {

namespace {

// Set once in undo_files_vfs before the layer is registered and only read afterwards, so the
// callbacks use it without a lock.
sqlite3_vfs* g_base = nullptr;  // the engine's default layer, which does the rest
sqlite3_vfs g_vfs{};

// The base layer writes at most 128 KiB a call.
constexpr std::size_t kWritePiece = 64u << 10;
// A buffer this large is given back when its statement is done with it.
constexpr std::size_t kKeptCapacity = 1u << 20;

// A statement journal: bytes in memory, or once past kUndoInMemory a
// temporary file of the base layer.
struct UndoFile {
    sqlite3_file file;  // first: the engine sees this
    // A pointer, not a vector member: the engine supplies raw memory for the handle, where no
    // constructor or destructor runs. Null once spilled.
    std::vector<unsigned char>* bytes;
    sqlite3_file* real;  // the temporary file once spilled, else null
    // The flags of the engine's open, kept so that spill can open the temporary file with the same
    // ones.
    int flags;
};

UndoFile& of(sqlite3_file* f) { return *reinterpret_cast<UndoFile*>(f); }

// Also cleans up after a failed open: pMethods is then still null if the base layer set nothing,
// and only the memory is freed.
void close_real(sqlite3_file* real) {
    if (real->pMethods) real->pMethods->xClose(real);
    sqlite3_free(real);
}

// Moves the bytes to a temporary file, which takes every call after.
int spill(UndoFile& u) {
    auto* real = static_cast<sqlite3_file*>(sqlite3_malloc(g_base->szOsFile));
    if (!real) return SQLITE_IOERR_NOMEM;
    std::memset(real, 0, static_cast<std::size_t>(g_base->szOsFile));
    // A null name makes the base layer choose a temporary file name itself.
    int rc = g_base->xOpen(g_base, nullptr, real, u.flags, nullptr);
    const auto& b = *u.bytes;
    // Copies in pieces the base layer can write in one call: 100 KiB go out as 64 KiB at offset 0
    // and 36 KiB at offset 65536.
    for (std::size_t at = 0; rc == SQLITE_OK && at < b.size(); at += kWritePiece) {
        const auto n = static_cast<int>(std::min(kWritePiece, b.size() - at));
        rc = real->pMethods->xWrite(real, b.data() + at, n, static_cast<sqlite3_int64>(at));
    }
    // u is untouched so far, so after a failure the journal still has its bytes in memory and only
    // the current write fails.
    if (rc != SQLITE_OK) {
        close_real(real);
        return rc;
    }
    delete u.bytes;
    u.bytes = nullptr;
    u.real = real;
    return SQLITE_OK;
}

// Frees what the handle owns, not the handle itself, whose memory belongs to the engine.
int undo_close(sqlite3_file* f) {
    UndoFile& u = of(f);
    if (u.real) close_real(u.real);
    delete u.bytes;
    u.real = nullptr;
    u.bytes = nullptr;
    return SQLITE_OK;
}

int undo_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    UndoFile& u = of(f);
    if (u.real) return u.real->pMethods->xRead(u.real, out, amount, offset);
    const auto& b = *u.bytes;
    const auto want = static_cast<std::size_t>(amount);
    const auto at = static_cast<std::size_t>(offset);
    // With 100 bytes held, a read of 40 at offset 80 gets n = 20, and the other 20 are zeroed
    // below. An offset at or past the end gives n = 0.
    const std::size_t n = at < b.size() ? std::min(want, b.size() - at) : 0;
    if (n > 0) std::memcpy(out, b.data() + at, n);
    if (n == want) return SQLITE_OK;
    // The engine expects the rest zeroed on a short read.
    std::memset(static_cast<unsigned char*>(out) + n, 0, want - n);
    return SQLITE_IOERR_SHORT_READ;
}

int undo_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    UndoFile& u = of(f);
    const std::size_t end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(amount);
    // Checked before the buffer grows, so it never exceeds kUndoInMemory; a write ending exactly
    // at the limit stays in memory.
    if (!u.real && end > kUndoInMemory) {
        if (int rc = spill(u); rc != SQLITE_OK) return rc;
    }
    if (u.real) return u.real->pMethods->xWrite(u.real, data, amount, offset);
    auto& b = *u.bytes;
    try {
        // Growth fills any gap before offset with zeros. A write inside the present size leaves
        // the size alone.
        if (b.size() < end) b.resize(end);
    } catch (const std::bad_alloc&) {
        // An exception must not pass through the engine's C code, so it becomes an error code; the
        // failed resize leaves the old bytes intact.
        return SQLITE_IOERR_NOMEM;
    }
    std::memcpy(b.data() + offset, data, static_cast<std::size_t>(amount));
    return SQLITE_OK;
}

int undo_truncate(sqlite3_file* f, sqlite3_int64 size) {
    UndoFile& u = of(f);
    if (u.real) return u.real->pMethods->xTruncate(u.real, size);
    auto& b = *u.bytes;
    // Only shrinks; a size beyond the end changes nothing.
    if (static_cast<std::size_t>(size) < b.size()) b.resize(static_cast<std::size_t>(size));
    // resize keeps the capacity, so swapping with an empty vector is what releases a large buffer.
    // Smaller ones are kept for the next statement.
    if (b.empty() && b.capacity() > kKeptCapacity) std::vector<unsigned char>().swap(b);
    return SQLITE_OK;
}

int undo_sync(sqlite3_file* f, int flags) {
    UndoFile& u = of(f);
    return u.real ? u.real->pMethods->xSync(u.real, flags) : SQLITE_OK;
}

int undo_file_size(sqlite3_file* f, sqlite3_int64* size) {
    UndoFile& u = of(f);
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
    UndoFile& u = of(f);
    return u.real ? u.real->pMethods->xFileControl(u.real, op, arg) : SQLITE_NOTFOUND;
}
int undo_sector_size(sqlite3_file*) { return 0; }
int undo_device(sqlite3_file*) { return 0; }

// Entries follow the order of sqlite3_io_methods. Version 1 tells the engine not to look at the
// shared-memory and mapping entries, which are therefore null. undo_lock serves both locking and
// unlocking.
const sqlite3_io_methods kUndoMethods = {
    1,
    undo_close,
    undo_read,
    undo_write,
    undo_truncate,
    undo_sync,
    undo_file_size,
    undo_lock,
    undo_lock,
    undo_check_reserved,
    undo_file_control,
    undo_sector_size,
    undo_device,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int layer_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    if (!(flags & SQLITE_OPEN_SUBJOURNAL)) return g_base->xOpen(g_base, name, f, flags, out_flags);
    UndoFile& u = of(f);
    // The engine calls xClose only when pMethods is set, so it is filled in once the buffer
    // exists.
    u.file.pMethods = nullptr;  // no close for a failed open
    u.real = nullptr;
    u.flags = flags;
    u.bytes = new (std::nothrow) std::vector<unsigned char>();
    if (!u.bytes) return SQLITE_NOMEM;
    u.file.pMethods = &kUndoMethods;
    if (out_flags) *out_flags = flags;
    return SQLITE_OK;
}

// The rest is the base layer's, given its own handle.
int layer_delete(sqlite3_vfs*, const char* name, int sync) { return g_base->xDelete(g_base, name, sync); }
int layer_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_base->xAccess(g_base, name, flags, out);
}
int layer_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_base->xFullPathname(g_base, name, n, out);
}
void* layer_dl_open(sqlite3_vfs*, const char* name) { return g_base->xDlOpen(g_base, name); }
void layer_dl_error(sqlite3_vfs*, int n, char* out) { g_base->xDlError(g_base, n, out); }
void (*layer_dl_sym(sqlite3_vfs*, void* lib, const char* symbol))(void) { return g_base->xDlSym(g_base, lib, symbol); }
void layer_dl_close(sqlite3_vfs*, void* lib) { g_base->xDlClose(g_base, lib); }
int layer_randomness(sqlite3_vfs*, int n, char* out) { return g_base->xRandomness(g_base, n, out); }
int layer_sleep(sqlite3_vfs*, int micros) { return g_base->xSleep(g_base, micros); }
int layer_current_time(sqlite3_vfs*, double* out) { return g_base->xCurrentTime(g_base, out); }
int layer_last_error(sqlite3_vfs*, int n, char* out) { return g_base->xGetLastError(g_base, n, out); }
int layer_current_time_ms(sqlite3_vfs*, sqlite3_int64* out) { return g_base->xCurrentTimeInt64(g_base, out); }

}  // namespace

const char* undo_files_vfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_base = sqlite3_vfs_find(nullptr);
        g_vfs.iVersion = 2;
        // The engine allocates this many bytes per handle, and layer_open uses them either for an
        // UndoFile or for the base layer's own handle, so the larger must fit.
        g_vfs.szOsFile = std::max(g_base->szOsFile, static_cast<int>(sizeof(UndoFile)));
        g_vfs.mxPathname = g_base->mxPathname;
        g_vfs.zName = "corvanta-undo-in-memory";
        g_vfs.xOpen = layer_open;
        g_vfs.xDelete = layer_delete;
        g_vfs.xAccess = layer_access;
        g_vfs.xFullPathname = layer_full_pathname;
        g_vfs.xDlOpen = layer_dl_open;
        g_vfs.xDlError = layer_dl_error;
        g_vfs.xDlSym = layer_dl_sym;
        g_vfs.xDlClose = layer_dl_close;
        g_vfs.xRandomness = layer_randomness;
        g_vfs.xSleep = layer_sleep;
        g_vfs.xCurrentTime = layer_current_time;
        g_vfs.xGetLastError = layer_last_error;
        g_vfs.xCurrentTimeInt64 = layer_current_time_ms;
        // The 0 leaves the default layer as it is: only connections that ask for this name get it.
        // The engine keeps the pointer, hence the static g_vfs.
        sqlite3_vfs_register(&g_vfs, 0);
    });
    return g_vfs.zName;
}

}  // namespace corvanta::db
