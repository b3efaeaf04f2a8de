#include <gtest/gtest.h>

#include "engine/raster/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sched.h>

using namespace zov;

namespace
{
/** The process's CPU affinity, kept to the first count of its cores while this lives. */
struct ScopedCores
{
    explicit ScopedCores (int count)
    {
        sched_getaffinity (0, sizeof (before), &before);
        cpu_set_t chosen;
        CPU_ZERO (&chosen);

        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET (cpu, &before) && ++taken > 0)
                CPU_SET (cpu, &chosen);

        sched_setaffinity (0, sizeof (chosen), &chosen);
    }

    ~ScopedCores() { sched_setaffinity (0, sizeof (before), &before); }

    cpu_set_t before;
};
} // namespace

// A process kept to fewer cores (taskset, a host that pins its plug-ins) must be sized by them,
// not by the machine's count.
TEST (WorkerPool, CountsTheCoresTheProcessMayUse)
{
    cpu_set_t allowed;
    ASSERT_EQ (sched_getaffinity (0, sizeof (allowed), &allowed), 0);
    EXPECT_EQ (WorkerPool::getNumUsableCores(), CPU_COUNT (&allowed));

    if (CPU_COUNT (&allowed) < 2)
        GTEST_SKIP() << "a single core";

    {
        const ScopedCores two (2);
        EXPECT_EQ (WorkerPool::getNumUsableCores(), 2);
    }

    {
        const ScopedCores one (1);
        EXPECT_EQ (WorkerPool::getNumUsableCores(), 1);
    }
}

// Every item once, on several threads, and never more threads at once than asked for.
TEST (WorkerPool, CallsEveryItemOnceOnAtMostTheThreadsAskedFor)
{
    auto& pool = WorkerPool::shared();

    if (pool.getMaxThreads() < 2)
        GTEST_SKIP() << "a single core";

    for (const auto maxThreads : { 1, 2, pool.getMaxThreads() })
    {
        std::vector<std::atomic<int>> calls (40);
        std::atomic<int> busy { 0 }, mostBusy { 0 };
        std::set<std::thread::id> threads;
        std::mutex threadsLock;

        pool.forEach ((int) calls.size(), maxThreads, [&] (int item)
        {
            const auto now = ++busy;

            for (auto most = mostBusy.load(); now > most && ! mostBusy.compare_exchange_weak (most, now);)
                ;

            ++calls[(size_t) item];

            {
                const std::lock_guard<std::mutex> hold (threadsLock);
                threads.insert (std::this_thread::get_id());
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            --busy;
        });

        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ (calls[i].load(), 1) << "item " << i << ", " << maxThreads << " threads";

        EXPECT_LE (mostBusy.load(), maxThreads);

        if (maxThreads > 1)
            EXPECT_GT (threads.size(), 1u) << maxThreads << " threads";
        else
            EXPECT_EQ (threads.size(), 1u);
    }
}

// A band of a frame that blurs a halo starts a job from inside an item of another, and several
// editors' frames do so at once: every thread of the pool may then be inside an item that waits
// for a job of its own. Each caller works on its own job while it waits, so all of them finish
// (a freeze fails through the test's timeout).
TEST (WorkerPool, JobsStartedInsideItemsOfOtherJobsFinish)
{
    auto& pool = WorkerPool::shared();
    constexpr int callers = 3, outerItems = 24, innerItems = 16;
    std::atomic<int> innerCalls { 0 }, outerCalls { 0 };
    std::vector<std::thread> threads;

    for (int c = 0; c < callers; ++c)
    {
        threads.emplace_back ([&]
        {
            for (int round = 0; round < 5; ++round)
            {
                pool.forEach (outerItems, pool.getMaxThreads(), [&] (int)
                {
                    pool.forEach (innerItems, pool.getMaxThreads(), [&] (int)
                    {
                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                        ++innerCalls;
                    });

                    ++outerCalls;
                });
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (outerCalls.load(), callers * 5 * outerItems);
    EXPECT_EQ (innerCalls.load(), callers * 5 * outerItems * innerItems);
}
