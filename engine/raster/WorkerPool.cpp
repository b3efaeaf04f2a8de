/*
 * Lets several jobs share threads that are started only when first needed. forEach hands out item
 * indices from an atomic counter. run registers a Job held on the caller's stack, and idle threads
 * in serve pick it up while the caller also runs the task itself. The mutex lock guards threads,
 * jobs, quitting and each Job's counts. The condition variable wake tells idle threads about a new
 * job or about quitting, and finished tells a caller that its last helper is done.
 */
#include "engine/raster/WorkerPool.h"

#include <algorithm>
#include <atomic>

#if JUCE_LINUX || JUCE_BSD
 #include <sched.h>
#endif

namespace zov
{
int WorkerPool::getNumUsableCores()
{
   #if JUCE_LINUX
    cpu_set_t allowed;
    CPU_ZERO (&allowed);

    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
    {
        const auto count = CPU_COUNT (&allowed);

        if (count > 0)
            return count;
    }
   #endif

    // With no affinity answer, or on a build other than Linux, the machine's CPU count is used,
    // kept at least 1 so shared() never asks for fewer than 0 helpers.
    return juce::jmax (1, juce::SystemStats::getNumCpus());
}

WorkerPool& WorkerPool::shared()
{
    // A single usable core gives 0 helpers, so every forEach then runs wholly on the calling
    // thread.
    static WorkerPool pool (getNumUsableCores() - 1);
    return pool;
}

WorkerPool::WorkerPool (int helpers)
    : maxHelpers (juce::jlimit (0, 63, helpers))
{
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }

    wake.notify_all();

    for (auto& thread : threads)
        thread.join();
}

void WorkerPool::forEach (int count, int maxThreads, const std::function<void (int)>& item)
{
    if (count <= 0)
        return;

    std::atomic<int> next { 0 };
    const std::function<void()> takeItems = [&]
    {
        for (auto index = next++; index < count; index = next++)
            item (index);
    };

    // For example, 5 items with maxThreads 4 and maxHelpers 7 gives min (7, 4, 3) = 3 helpers. A
    // single item, or maxThreads of 1, gives 0, and the caller runs everything inline.
    const auto helpers = juce::jmin (maxHelpers, count - 1, juce::jmax (1, maxThreads) - 1);

    if (helpers <= 0)
        takeItems();
    else
        run (helpers, takeItems);
}

void WorkerPool::run (int helpers, const std::function<void()>& task)
{
    Job job { &task, helpers };

    {
        const std::lock_guard<std::mutex> guard (lock);

        while ((int) threads.size() < juce::jmin (maxHelpers, helpers))
        {
            try
            {
                threads.emplace_back ([this] { serve(); });
            }
            catch (...)
            {
                break; // no more threads to be had: those there are will do
            }
        }

        jobs.push_back (&job);
    }

    wake.notify_all();
    task();

    std::unique_lock<std::mutex> guard (lock);
    // The job is removed before waiting, so no thread can pick up this stack-held Job after run
    // returns; helpers still counted in wanted are dropped here.
    jobs.erase (std::find (jobs.begin(), jobs.end(), &job));
    finished.wait (guard, [&job] { return job.running == 0; });
}

void WorkerPool::serve()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        Job* job = nullptr;

        // The newest job first: it is the likeliest to be one that an item of an older job
        // started and now waits for.
        wake.wait (guard, [&]
        {
            const auto asking = std::find_if (jobs.rbegin(), jobs.rend(), [] (const Job* j) { return j->wanted > 0; });
            job = asking != jobs.rend() ? *asking : nullptr;
            return quitting || job != nullptr;
        });

        if (quitting)
            return;

        // Once enough helpers have joined, wanted reaches 0 and the search above skips this job.
        --job->wanted;
        ++job->running;

        guard.unlock();
        (*job->task)();
        guard.lock();

        if (--job->running == 0)
            finished.notify_all();
    }
}
} // namespace zov
