#pragma once
// Threads that run the tasks posted to them, the first posted first
// started (with one thread: one at a time, in order). A thread that runs
// out of tasks spins a moment before it sleeps, so a task posted soon
// after the last one starts at once: waking a sleeping thread took 10 to
// 60 µs on the shared 8-core machine, several times a small command's
// whole round trip. A general pool (Asio's) sleeps as soon as its queue
// is empty and has no such setting.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanta {

enum class Spun { ready, out_of_time, preempted };

// A gap this long between two looks at the clock means the spinning thread
// lost its core: every core is taken, and spinning only keeps one from the
// thread it waits for. (64 pauses take a microsecond or two.)
inline constexpr std::chrono::microseconds kPreemptedGap{20};

// Spins until `ready()`, until `budget` has passed, or until it finds it
// lost its core meanwhile.
template <typename F>
Spun spin_until(F&& ready, std::chrono::nanoseconds budget) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    const auto until = last + budget;
    for (unsigned i = 1;; ++i) {
        if (ready()) return Spun::ready;
        if (i % 64 == 0) {
            const auto now = Clock::now();
            if (now - last > kPreemptedGap) return Spun::preempted;
            if (now >= until) return Spun::out_of_time;
            last = now;
        }
#if defined(__x86_64__) || defined(__i386__)
        // Lets the core's other thread run and costs the bus nothing.
        __builtin_ia32_pause();
#endif
    }
}

// Whether fewer threads are ready to run than the machine has cores (the
// kernel's count of them, looked at no more than every 50 ms).
bool cores_to_spare();

// Whether a thread's next wait should spin before it sleeps: while the
// machine has cores to spare and the thread's waits of late ended within
// the budget. On a quiet machine a sleeping thread is woken slowly (its
// core has gone idle) and a spin saves that. When every core is busy a
// sleeper is woken quickly, and a spinner that loses its core waits behind
// the others for it to come back (a synchronous round trip took 100 µs
// against 20 µs without spinning at a load of 60). One wait in sixteen
// spins anyway, to find out when spinning pays again.
class SpinAdvisor {
public:
    std::chrono::nanoseconds budget(std::chrono::nanoseconds full) {
        if (!cores_to_spare()) return {};
        if (spinning_ || ++skipped_ % 16 == 0) return full;
        return {};
    }
    void waited(std::chrono::nanoseconds took, Spun spun, std::chrono::nanoseconds full) {
        spinning_ = spun != Spun::preempted && took <= full;
    }

private:
    bool spinning_ = true;
    unsigned skipped_ = 0;
};

class Executor {
public:
    using Task = std::move_only_function<void()>;

    Executor(unsigned threads, std::chrono::nanoseconds idle_spin);
    // Runs every task posted, also those posted meanwhile, then ends.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // A task must not throw.
    void post(Task task);

private:
    void work();
    Task take();

    const std::chrono::nanoseconds idle_spin_;
    std::mutex m_;
    std::condition_variable wake_;
    // A ring of slots that grows and never shrinks: posting allocates
    // nothing that the running thread would free.
    std::vector<Task> ring_;
    std::size_t head_ = 0, count_ = 0;
    std::size_t spinning_ = 0;  // threads looking for a task without the lock
    std::size_t sleeping_ = 0;  // threads waiting on `wake_`
    bool stopping_ = false;
    // Read by spinning threads without the lock.
    std::atomic<std::size_t> queued_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace corvanta
