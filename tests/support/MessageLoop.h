#pragma once

#include <juce_events/juce_events.h>

namespace zov
{
/** Lets the message thread deliver what is waiting (async updates, timers, repaints) for a while. */
inline void runMessageLoop (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace zov
