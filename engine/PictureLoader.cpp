/*
 * Runs picture loads on a background thread, one slot per picture. request and cancel (message
 * thread) bump a slot's generation and replace its waiting load under the lock. run takes a
 * waiting load, runs it outside the lock, and keeps the result only if the slot's generation is
 * unchanged. The async update then passes held results to handOver on the message thread.
 */
#include "engine/PictureLoader.h"

#include "engine/ImageDecoder.h"

namespace zov
{
PictureLoader::PictureLoader (int numSlots, HandOver handOverToUse)
    : juce::Thread ("Picture loader"),
      handOver (std::move (handOverToUse)),
      slots ((size_t) juce::jmax (1, numSlots))
{
}

PictureLoader::~PictureLoader()
{
    // In this order: a load the thread takes up after this sees the exit request.
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (lock);
        // run resets the flag to threadShouldExit() when it takes a load, so a load taken after
        // the exit request still starts abandoned.
        runningLoadAbandoned = true;
    }

    workArrived.signal();
    stopThread (-1);
    // Dropping the pending update means handOver is not called from this destructor's async
    // callback.
    cancelPendingUpdate();
}

void PictureLoader::request (int slot, Load load)
{
    if (! juce::isPositiveAndBelow (slot, (int) slots.size()) || load == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        auto& s = slots[(size_t) slot];
        // With the generation bumped, a load already running for this slot has its result dropped
        // at the generation check in run, even if it completes.
        ++s.generation;
        s.waiting = std::move (load);
        // Only one load runs at a time, so if this slot is running, the running load is this
        // slot's; ORing keeps an abandonment already set.
        runningLoadAbandoned = runningLoadAbandoned || s.running;
        s.hasResult = false;
        s.result = {};
    }

    // The thread starts on the first request, not in the constructor.
    if (! isThreadRunning())
        startThread();

    workArrived.signal();
}

void PictureLoader::cancel (int slot)
{
    if (! juce::isPositiveAndBelow (slot, (int) slots.size()))
        return;

    const juce::ScopedLock sl (lock);
    auto& s = slots[(size_t) slot];
    ++s.generation;
    s.waiting = nullptr;
    runningLoadAbandoned = runningLoadAbandoned || s.running;
    s.hasResult = false;
    s.result = {};
}

bool PictureLoader::isLoading() const
{
    const juce::ScopedLock sl (lock);

    for (const auto& s : slots)
        if (s.waiting != nullptr || s.running || s.hasResult)
            return true;

    return false;
}

void PictureLoader::finishLoading()
{
    for (;;)
    {
        bool pending = false;
        {
            const juce::ScopedLock sl (lock);

            for (const auto& s : slots)
                pending = pending || s.waiting != nullptr || s.running;
        }

        if (! pending)
            break;

        // The 20 ms timeout rechecks the slots in case a signal came between the check and the
        // wait.
        loadFinished.wait (20);
    }

    cancelPendingUpdate();
    handOverResults();
}

void PictureLoader::run()
{
    while (! threadShouldExit())
    {
        size_t index = slots.size();
        Load load;
        juce::uint32 generation = 0;

        {
            const juce::ScopedLock sl (lock);

            // The loop stops at the first waiting slot, so lower-numbered slots are served first.
            for (size_t i = 0; i < slots.size() && index == slots.size(); ++i)
            {
                if (slots[i].waiting != nullptr)
                {
                    index = i;
                    load = std::move (slots[i].waiting);
                    slots[i].waiting = nullptr;
                    slots[i].running = true;
                    generation = slots[i].generation;
                    // A new load starts unabandoned unless the thread is exiting.
                    runningLoadAbandoned = threadShouldExit();
                }
            }
        }

        if (load == nullptr)
        {
            workArrived.wait (-1);
            continue;
        }

        LoadedPicture picture;
        {
            const ImageDecoder::AbandonWhen abandonWhen (runningLoadAbandoned);
            picture = load();
        }

        load = nullptr; // what it captured goes here, not on the message thread

        {
            const juce::ScopedLock sl (lock);
            auto& s = slots[index];
            s.running = false;

            // For example, a slot requested twice runs generation 1 while the slot is at 2, so the
            // first picture is discarded and the second load runs next.
            if (s.generation == generation)
            {
                s.result = std::move (picture);
                s.hasResult = true;
            }
        }

        loadFinished.signal();
        triggerAsyncUpdate();
    }
}

void PictureLoader::handleAsyncUpdate()
{
    handOverResults();
}

void PictureLoader::handOverResults()
{
    for (size_t i = 0; i < slots.size(); ++i)
    {
        LoadedPicture picture;
        {
            const juce::ScopedLock sl (lock);
            auto& s = slots[i];

            if (! s.hasResult)
                continue;

            picture = std::move (s.result);
            s.result = {};
            s.hasResult = false;
        }

        // handOver runs outside the lock, so it may call request or cancel.
        handOver ((int) i, std::move (picture));
    }
}
} // namespace zov
