#pragma once
// How the program's allocator holds memory. By default glibc gives each
// thread that allocates at a busy moment an arena of its own (up to eight
// per core), and an arena keeps what its thread freed: after a few large
// calls on the worker threads the process held hundreds of megabytes it no
// longer used.
#include "core/dispatch.hpp"
#include "core/states.hpp"

#include <cstddef>
#include <memory>

namespace corvanta::app {

// A call that read or answered this much is followed by a release.
inline constexpr std::size_t kLargeCallBytes = std::size_t{1} << 20;

// Bounds the arenas. First thing at start-up, before other threads run.
void configure_allocator();

// Gives the memory freed in every arena back to the system.
void release_free_memory();

// Has the dispatcher give freed memory back after large calls: a second
// after the last of them, on a thread of its own. The book's page cache
// (of the database in `states`) goes first: the pages a large call read
// stay there otherwise, up to the cache's 64 MiB on a book of years.
void release_memory_after_large_calls(Dispatcher& d, const std::shared_ptr<const States>& states);

}  // namespace corvanta::app
