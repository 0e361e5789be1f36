// The threads that run the dispatcher's calls: one thread keeps the order
// of posting, several run together, and nothing posted is left unrun.
#include "core/executor.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <vector>

using namespace corvanta;
using namespace std::chrono_literals;

TEST(Executor, OneThreadRunsEveryTaskInTheOrderPosted) {
    std::vector<int> seen;  // only the executor's one thread touches it
    {
        Executor serial(1, 50us);
        for (int i = 0; i < 300; ++i) {
            serial.post([&seen, &serial, i] {
                seen.push_back(i);
                // Posted by the last task, maybe once the destructor has begun.
                if (i == 299) serial.post([&seen] { seen.push_back(1000); });
            });
            // Now and then the thread has run out of tasks and spins or sleeps.
            if (i % 50 == 0) std::this_thread::sleep_for(i % 100 ? 100us : 2ms);
        }
    }  // the destructor runs what is left, the late task too
    std::vector<int> expected;
    expected.reserve(301);
    for (int i = 0; i < 300; ++i) expected.push_back(i);
    expected.push_back(1000);
    EXPECT_EQ(seen, expected);
}

TEST(Executor, TasksPostedTogetherRunTogether) {
    constexpr int kThreads = 4;
    Executor pool(kThreads, 50us);
    for (auto pause : {0us, 100us, 5000us}) {
        SCOPED_TRACE(pause.count());
        // One thread has just finished a task and spins, the others sleep:
        // each task beyond the spinner's must still wake a thread of its own.
        std::latch first(1);
        pool.post([&first] { first.count_down(); });
        first.wait();
        std::this_thread::sleep_for(pause);
        std::latch all(kThreads);
        std::atomic<int> met{0};
        std::latch done(kThreads);
        for (int i = 0; i < kThreads; ++i)
            pool.post([&] {
                all.count_down();
                // Only when all four run at once do they all meet here.
                for (int w = 0; w < 5000 && !all.try_wait(); ++w) std::this_thread::sleep_for(1ms);
                if (all.try_wait()) ++met;
                done.count_down();
            });
        done.wait();
        EXPECT_EQ(met, kThreads);
    }
}
