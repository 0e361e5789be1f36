#include "app/memory.hpp"

#include "db/connection.hpp"

#include <malloc.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace corvanta::app {

namespace {

// Two arenas for all the threads: the commands run on the serial thread
// and the pool, and seldom allocate at the same moment.
constexpr int kArenas = 2;

// Memory freed by a large call is kept while large calls follow each
// other (a page of reports, a benchmark loop) and given back once they
// have stopped for this long: memory given back is faulted in again page
// by page when it is used next, and on the shared machine a page fault
// took 40 to 50 µs (a 19 MB answer then paid 0.2 s). Longer than nearly
// every command, so a release seldom falls in the middle of the next one.
constexpr std::chrono::seconds kQuietBeforeRelease{1};

class Releaser {
public:
    ~Releaser() {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    // What is asked of the thread before each release.
    void set_before_release(std::function<void()> f) {
        std::lock_guard lock(m_);
        before_release_ = std::move(f);
    }
    void request() {
        {
            std::lock_guard lock(m_);
            due_ = std::chrono::steady_clock::now() + kQuietBeforeRelease;
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(m_);
        while (!stopping_) {
            if (!due_) {
                wake_.wait(lock);
                continue;
            }
            auto due = *due_;
            if (wake_.wait_until(lock, due, [&] { return stopping_ || due_ != due; })) continue;
            due_.reset();
            auto before = before_release_;
            lock.unlock();
            if (before) before();
            release_free_memory();
            lock.lock();
        }
    }

    std::mutex m_;
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> due_;
    std::function<void()> before_release_;
    bool stopping_ = false;
    std::thread thread_;  // started at the first request
};

Releaser& releaser() {
    static Releaser r;
    return r;
}

}  // namespace

// Freed memory up to this much stays with the process between calls, and
// blocks below it come from the arenas, not from a mapping of their own:
// by default a large answer's growing buffer was mapped, unmapped and
// faulted in afresh on every call (the margin report's 2.3 MB answer spent
// half its time so). What is held is given back after large calls, above.
constexpr int kHeldBytes = 32 << 20;  // the largest the mapping threshold takes

void configure_allocator() {
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_MMAP_THRESHOLD, kHeldBytes);
    mallopt(M_TRIM_THRESHOLD, kHeldBytes);
}

void release_free_memory() { malloc_trim(0); }

void release_memory_after_large_calls(Dispatcher& d, const std::shared_ptr<const States>& states) {
    // Made now, so it outlives a dispatcher kept in a static too.
    Releaser& r = releaser();
    // Taken under the book's lock, so it waits for a command that runs;
    // the pages are read again from the system's cache when next asked.
    r.set_before_release([weak = std::weak_ptr<const States>(states)] {
        auto s = weak.lock();
        auto db = s ? s->get<db::Database>() : nullptr;
        if (!db) return;
        auto g = db->lock();
        (void)g->execute_batch("PRAGMA shrink_memory;");
    });
    d.set_release_after_large_calls(kLargeCallBytes, [&r] { r.request(); });
}

}  // namespace corvanta::app
