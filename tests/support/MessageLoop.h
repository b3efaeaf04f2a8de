#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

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

/** Runs the message loop until everything posted to it before this call has been delivered (it
    delivers in order): async updates, change messages and calls, however long that takes. For a
    result that must not come, this is the point after which it would have. Timers that are not
    yet due are not waited for. */
inline void deliverPostedMessages()
{
    const auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    while (! *delivered)
        runMessageLoop (1);
}
} // namespace zov
