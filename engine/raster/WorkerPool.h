#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zov
{
/**
    The worker threads of the whole process, shared by every engine's banded frames and every
    halo's blur: one fewer than the cores the process may run on (its CPU affinity, as taskset or
    a host sets it), since the thread that asks for work always works on it too. Several editors
    in one host, or a frame whose bands each blur a halo, then share the same few threads
    instead of each starting its own and crowding the cores.

    A caller never waits for work nobody has taken: it takes its own job's items itself until
    none is left and then waits only for items already running on other threads. A job may
    therefore start another from inside one of its items (a band that blurs a halo) without any
    thread waiting on a queue that cannot move.
*/
class WorkerPool
{
public:
    /** The pool of this process, its threads started as work first asks for them. */
    static WorkerPool& shared();

    /** The cores this process may run on: its CPU affinity where the system tells it, else the
        machine's count; at least 1. */
    static int getNumUsableCores();

    /** Threads that may work on one job at once, the caller among them. */
    int getMaxThreads() const noexcept { return maxHelpers + 1; }

    /** Calls item (0 .. count - 1) once each, on the calling thread and on up to maxThreads - 1
        of the pool's threads at once, handing items out one at a time to whichever is free,
        and returns when every call has returned. */
    void forEach (int count, int maxThreads, const std::function<void (int)>& item);

    ~WorkerPool();

private:
    explicit WorkerPool (int helpers);

    struct Job
    {
        const std::function<void()>* task;
        int wanted, running = 0;
    };

    /** Runs task on the calling thread and on up to helpers pool threads at once; returns once
        none is running it. Helpers that have not joined when the calling thread finishes are
        called off, so task must leave nothing undone once it returns on any thread. */
    void run (int helpers, const std::function<void()>& task);
    void serve();

    const int maxHelpers;
    std::mutex lock;
    std::condition_variable wake, finished;
    std::vector<std::thread> threads;
    std::vector<Job*> jobs;
    bool quitting = false;

    JUCE_DECLARE_NON_COPYABLE (WorkerPool)
};
} // namespace zov
