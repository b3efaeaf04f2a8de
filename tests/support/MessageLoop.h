#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zov
{
/** Lets the message thread deliver what is waiting (async updates, timers, repaints) for a while. */
inline void runMessageLoop (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until condition holds or timeoutMs have passed; whether it holds. */
inline bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    for (int waited = 0; waited < timeoutMs && ! condition(); waited += 20)
        runMessageLoop (20);

    return condition();
}
} // namespace zov
