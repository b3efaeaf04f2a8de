#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
/** A linear level on a -60..0 dBFS scale: 0 at -60 dBFS and below (and for silence), 1 at
    0 dBFS, above 1 for louder levels. */
float levelToMeter (float level);

/** Whole minutes and two-digit seconds ("0:07", "2:05", "10:00"); no hour field, never negative. */
juce::String formatClock (double seconds);
} // namespace zov
