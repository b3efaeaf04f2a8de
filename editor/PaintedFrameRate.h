#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
/**
    The frame rate the user sees: frames actually painted per second, smoothed. The frame clock
    hands it the time and the running count of painted frames on every tick; the rate is taken
    over windows of at least a quarter of a second, so ticks that arrive in a bunch (a busy
    message thread catching up) add time but no frames and cannot raise the figure.
*/
class PaintedFrameRate
{
public:
    static constexpr double kWindowSeconds = 0.25;

    /** One tick: seconds on any steady clock, and how many frames had been painted by then
        (a counter that may wrap). */
    void update (double nowSeconds, juce::uint32 framesPainted) noexcept;

    /** Frames per second; 0 until the first window has passed. */
    float get() const noexcept { return rate; }

private:
    bool started = false, hasReading = false;
    double windowStart = 0.0;
    juce::uint32 windowFrames = 0;
    float rate = 0.0f;
};
} // namespace zov
