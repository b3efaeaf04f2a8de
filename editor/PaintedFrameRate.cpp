#include "editor/PaintedFrameRate.h"

namespace zov
{
void PaintedFrameRate::update (double nowSeconds, juce::uint32 framesPainted) noexcept
{
    if (! started || nowSeconds < windowStart)
    {
        started = true;
        windowStart = nowSeconds;
        windowFrames = framesPainted;
        return;
    }

    const auto elapsed = nowSeconds - windowStart;

    if (elapsed < kWindowSeconds)
        return;

    // Unsigned difference: right across a wrap of the counter.
    const auto painted = (float) (double (framesPainted - windowFrames) / elapsed);

    // Half of each new window: steady within about a second, and never above the fastest
    // window's painted rate.
    rate = hasReading ? rate + (painted - rate) * 0.5f : painted;
    hasReading = true;
    windowStart = nowSeconds;
    windowFrames = framesPainted;
}
} // namespace zov
