#pragma once
// The files our connections open, through the engine's own file layer but
// for one kind: the statement journal, the pages a statement of an open
// transaction changes kept to undo that statement alone. The engine keeps
// 64 KiB of it in memory and writes the rest to a temporary file, a write
// call a page; a document's save, whose triggers touch some fifty pages in
// one statement, passed that every time. Here the journal stays in memory
// up to `kUndoInMemory` and only a bulk change beyond it goes to a
// temporary file. (The engine's own setting for this size writes its whole
// buffer in one call when it spills, which its file layer cuts at 128 KiB:
// a larger setting fails the first bulk change with "disk is full".)
#include <cstddef>

namespace corvanta::db {

inline constexpr std::size_t kUndoInMemory = 16u << 20;

// The name to open connections with; registered with the engine on the
// first call.
const char* undo_files_vfs();

}  // namespace corvanta::db
