#include "core/executor.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

namespace corvanta {

namespace {

// The lock is held for a few instructions at a time. A thread that finds
// it taken tries again for a moment instead of sleeping in the kernel at
// once, as glibc's mutex does at the first contention: a spinning thread
// that saw a task arrive took the lock while the poster still held it.
constexpr std::chrono::microseconds kLockSpin{5};

void lock_briefly(std::unique_lock<std::mutex>& lock) {
    if (spin_until([&] { return lock.try_lock(); }, kLockSpin) != Spun::ready) lock.lock();
}

// The running count of a /proc/loadavg line, "0.52 0.58 0.59 3/612 12345":
// the number before the slash of its fourth field.
std::optional<long> running_tasks(std::string_view line) {
    for (int field = 0; field < 3; ++field) {
        const auto gap = line.find(' ');
        if (gap == std::string_view::npos) return std::nullopt;
        line.remove_prefix(gap + 1);
    }
    long running = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), running);
    if (ec != std::errc() || end == line.data() + line.size() || *end != '/') return std::nullopt;
    return running;
}

}  // namespace

bool cores_to_spare() {
    using Clock = std::chrono::steady_clock;
    static std::atomic<Clock::rep> checked{0};
    static std::atomic<bool> spare{true};
    static const long cores = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep last = checked.load(std::memory_order_relaxed);
    const Clock::rep every = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(50)).count();
    if (now - last < every || !checked.compare_exchange_strong(last, now, std::memory_order_relaxed))
        return spare.load(std::memory_order_relaxed);
    // "0.52 0.58 0.59 3/612 12345": the fourth field is running/all.
    // Read without the process locale: under de_DE.UTF-8 scanf's %lf stops
    // at the point of "0.52", and the counts were never reached.
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, f))
            if (auto running = running_tasks(buf)) spare.store(*running < cores, std::memory_order_relaxed);
        std::fclose(f);
    }
    return spare.load(std::memory_order_relaxed);
}

Executor::Executor(unsigned threads, std::chrono::nanoseconds idle_spin) : idle_spin_(idle_spin) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

Executor::~Executor() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void Executor::post(Task task) {
    bool wake = false;
    {
        std::unique_lock lock(m_, std::defer_lock);
        lock_briefly(lock);
        if (count_ == ring_.size()) {
            std::vector<Task> grown(std::max<std::size_t>(16, ring_.size() * 2));
            for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(ring_[(head_ + i) % ring_.size()]);
            ring_ = std::move(grown);
            head_ = 0;
        }
        ring_[(head_ + count_) % ring_.size()] = std::move(task);
        ++count_;
        queued_.store(count_, std::memory_order_relaxed);
        // A spinning thread takes the task; a sleeper is woken only for
        // tasks beyond what the spinning threads will take.
        wake = sleeping_ > 0 && count_ > spinning_;
    }
    if (wake) wake_.notify_one();
}

Executor::Task Executor::take() {
    Task task = std::move(ring_[head_]);
    ring_[head_] = nullptr;
    head_ = (head_ + 1) % ring_.size();
    --count_;
    queued_.store(count_, std::memory_order_relaxed);
    return task;
}

void Executor::work() {
    using Clock = std::chrono::steady_clock;
    SpinAdvisor advisor;
    std::unique_lock lock(m_);
    for (;;) {
        if (count_ > 0) {
            {
                Task task = take();
                lock.unlock();
                task();
            }  // what the task held is freed before the lock is taken again
            lock_briefly(lock);
            continue;
        }
        if (stopping_) return;
        // Out of tasks: how long until the next one tells whether to spin
        // for it next time.
        const auto idle = Clock::now();
        Spun spun = Spun::out_of_time;
        // One thread spins for the next task; more spinners only fought
        // over the lock when it came (a pool's round trip took a third
        // longer than the serial thread's).
        if (auto budget = spinning_ == 0 ? advisor.budget(idle_spin_) : std::chrono::nanoseconds{0};
            budget.count() > 0) {
            ++spinning_;
            lock.unlock();
            spun = spin_until(
                [this] { return queued_.load(std::memory_order_relaxed) > 0 || stop_.load(std::memory_order_relaxed); },
                budget);
            lock_briefly(lock);
            --spinning_;
        }
        if (count_ == 0 && !stopping_) {
            ++sleeping_;
            wake_.wait(lock, [this] { return count_ > 0 || stopping_; });
            --sleeping_;
        }
        advisor.waited(Clock::now() - idle, spun, idle_spin_);
    }
}

}  // namespace corvanta
