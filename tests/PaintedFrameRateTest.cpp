#include <gtest/gtest.h>

#include "editor/PaintedFrameRate.h"

#include <functional>

using namespace zov;

namespace
{
/** Two seconds of a frame clock: tick(i) gives the time of tick i, painted(i) whether a frame
    was painted after it. Returns the reading at the end and the highest reading on the way
    once the first second has passed. */
struct Run
{
    float last = 0.0f, highestAfterOneSecond = 0.0f;
};

Run run (const std::function<double (int)>& tickTime, const std::function<bool (int)>& painted,
         juce::uint32 firstCount = 0)
{
    PaintedFrameRate rate;
    auto count = firstCount;
    Run result;

    for (int i = 0; tickTime (i) <= 2.0; ++i)
    {
        rate.update (tickTime (i), count);

        if (painted (i))
            ++count;

        if (tickTime (i) > 1.0)
            result.highestAfterOneSecond = juce::jmax (result.highestAfterOneSecond, rate.get());
    }

    result.last = rate.get();
    return result;
}

TEST (PaintedFrameRate, ReadsPaintedFramesNotTicks)
{
    struct Case
    {
        const char* what;
        std::function<double (int)> tickTime;
        std::function<bool (int)> painted;
        float paintedRate;
    };

    const Case cases[] = {
        { "60 ticks a second, every one painted", [] (int i) { return i / 60.0; }, [] (int) { return true; }, 60.0f },
        { "60 ticks a second, every other one painted", [] (int i) { return i / 60.0; }, [] (int i) { return i % 2 == 0; }, 30.0f },
        // A busy message thread: the ticks of a 33 ms frame arrive four at a time, 1 ms apart,
        // and the repaints they ask for merge into one.
        { "ticks in bunches of four, one paint per bunch", [] (int i) { return (i / 4) / 33.0 + (i % 4) * 0.001; },
          [] (int i) { return i % 4 == 3; }, 33.0f },
        // Bunches of ten within a millisecond each, 20 bunches a second, all painted but one
        // paint per bunch is all the screen shows.
        { "ticks in tight bunches of ten", [] (int i) { return (i / 10) / 20.0 + (i % 10) * 0.0001; },
          [] (int i) { return i % 10 == 0; }, 20.0f },
        { "nothing painted", [] (int i) { return i / 60.0; }, [] (int) { return false; }, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto result = run (c.tickTime, c.painted);
        EXPECT_NEAR (result.last, c.paintedRate, 0.05f * c.paintedRate + 0.5f) << c.what;
        EXPECT_LE (result.highestAfterOneSecond, c.paintedRate * 1.05f + 0.5f) << c.what;
    }
}

TEST (PaintedFrameRate, NoReadingBeforeAWindowHasPassed)
{
    // The first ticks after start come close together: no figure from them.
    PaintedFrameRate rate;
    rate.update (0.0, 0);
    rate.update (0.001, 1);
    rate.update (0.002, 2);
    EXPECT_EQ (rate.get(), 0.0f);

    rate.update (0.25, 15);
    EXPECT_NEAR (rate.get(), 60.0f, 0.1f);
}

TEST (PaintedFrameRate, FollowsAChangeWithinASecondAndSurvivesTheCounterWrapping)
{
    PaintedFrameRate rate;
    juce::uint32 count = 0xffffffa0u; // wraps after 96 frames

    for (int i = 0; i <= 120; ++i)
        rate.update (i / 60.0, count++);

    EXPECT_NEAR (rate.get(), 60.0f, 1.0f);

    // Painting drops to 20 a second: a second later the figure is within a frame of it.
    for (int i = 1; i <= 60; ++i)
        rate.update (2.0 + i / 60.0, i % 3 == 0 ? count++ : count);

    EXPECT_NEAR (rate.get(), 20.0f, 3.0f);
    EXPECT_LT (count, 0xffffffa0u) << "the counter wrapped on the way";
}
} // namespace
