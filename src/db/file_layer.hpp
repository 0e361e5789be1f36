#pragma once
// The files our connections open: the engine's own file layer, but for two
// kinds of file whose writes a document's save made one system call a page.
//
// - The statement journal (the pages a statement of an open transaction
//   changes, kept to undo that statement alone): the engine keeps 64 KiB of
//   it in memory and writes the rest to a temporary file; a save, whose
//   triggers touch some fifty pages in one statement, passed that every
//   time. Here it stays in memory up to `kUndoInMemory`; only a bulk change
//   beyond goes to a temporary file. (The engine's own setting for this
//   size writes its whole buffer in one call when it spills, which its file
//   layer cuts at 128 KiB: a larger setting fails the first bulk change
//   with "disk is full".)
// - The write-ahead log: a commit's frames (a header and a page each, two
//   writes) are gathered and written at once, before the log is synced,
//   read, sized or cut, and always once the commit's own frame is written
//   (its page, or the header alone when the engine rewrites the headers of
//   a transaction that wrote over its own frames), so the commit is in the
//   file when it returns, whatever the synchronous setting: another
//   connection reads it at once, and a process that ends then keeps it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace corvanta::db {

inline constexpr std::size_t kUndoInMemory = 16u << 20;
// The most of the log gathered before it is written.
inline constexpr std::size_t kLogGathered = 4u << 20;

// The name to open connections with; registered with the engine on the
// first call.
const char* file_layer_vfs();

// The engine's temporary files (a statement's undo past what memory keeps,
// sorts, temporary tables) go where the engine would put them (its own
// setting, SQLITE_TMPDIR, TMPDIR, /var/tmp, /usr/tmp, /tmp), under names
// of ours: the folder of one whose write found no room on this thread,
// once, since the last call.
std::optional<std::string> take_full_temporary_folder();

namespace testing {
// Every temporary file holds at most `bytes` (a full folder), or any size.
void limit_temporary_files(std::optional<std::int64_t> bytes);
}  // namespace testing

}  // namespace corvanta::db
