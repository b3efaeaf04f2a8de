#include <gtest/gtest.h>

#include "bench/GoldenFrames.h"
#include "tests/support/ImageChecks.h"

using namespace zov;

namespace
{
// How far today's drawing may stray from the stored frames. Drawing the same layers in another
// order of operations (blending in bands, a fused pass over the rows, a cached sprite instead of
// a gradient) rounds differently by a level or two, a few where translucent layers stack: that
// is allowed. A changed layer is not: a moved or recoloured shape changes its pixels by far more
// than 4 levels, and a faint change spread over the canvas (grain or a vignette a little
// stronger, a colour one level off everywhere) stays under 4 levels a pixel but lifts the mean
// well above a quarter of a level.
constexpr int kMaxChannelLevels = 4;
constexpr double kMaxMeanLevels = 0.25;

const juce::File goldenFolder { KADO_SOURCE_DIR "/tests/data/golden" };
const juce::File diffFolder { KADO_BINARY_DIR "/golden-diff" };

juce::Image loadStored (const juce::File& file)
{
    return file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
}

// Every stored frame against today's drawing of it, each failure named with its figures, the
// frame drawn and a map of the differences written next to the build.
TEST (GoldenFrames, EveryLookDrawsTheStoredFrames)
{
    int compared = 0;

    for (const auto& shot : golden::shots())
    {
        juce::String error;
        const auto rendered = golden::render (shot, [&] (int frame, const juce::Image& image, const VisualEngine& engine)
        {
            const auto name = golden::fileNameFor (shot, frame);
            const auto stored = loadStored (goldenFolder.getChildFile (name));

            ASSERT_TRUE (stored.isValid()) << name << " is missing: run scripts/golden.sh";
            ASSERT_EQ (stored.getBounds(), image.getBounds()) << name;

            if (frame == golden::kKickFrame)
            {
                EXPECT_GT (engine.kickEnv, 0.5f) << name << " is meant to show a kick";
            }

            const auto diff = compareImages (image, stored);
            ++compared;

            if (diff.maxChannel <= kMaxChannelLevels && diff.meanChannel < kMaxMeanLevels)
                return;

            diffFolder.createDirectory();
            const auto stem = name.upToLastOccurrenceOf (".png", false, false);
            golden::writePng (golden::toStoredForm (image), diffFolder.getChildFile (stem + "_drawn.png"));
            golden::writePng (diff.map, diffFolder.getChildFile (stem + "_diff.png"));

            ADD_FAILURE() << name << ": largest channel difference " << diff.maxChannel << " levels at ("
                          << diff.worst.x << ", " << diff.worst.y << "), mean " << diff.meanChannel
                          << " levels (allowed " << kMaxChannelLevels << " and " << kMaxMeanLevels << "); drawn frame and "
                          << "difference map (8x) in " << diffFolder.getFullPathName();
        }, error);

        EXPECT_TRUE (rendered) << error;
    }

    // Every frame of every shot was looked at (a shot that rendered nothing would pass silently).
    size_t expected = 0;

    for (const auto& shot : golden::shots())
        expected += shot.frames.size();

    EXPECT_EQ ((size_t) compared, expected);
}

// The seed fixes every random draw: the same seed draws the same frame to the last bit, another
// seed other grain and other particles.
TEST (GoldenFrames, TheSeedFixesTheRandomDraws)
{
    auto frameWithSeed = [] (juce::int64 seed)
    {
        RenderJob job;
        job.factoryIndex = 9; // strong grain and particles
        job.width = 216;
        job.height = 384;
        job.seed = seed;

        HeadlessRenderer renderer (job);
        juce::Image frame;

        for (int i = 0; i < golden::kKickFrame; ++i)
            frame = renderer.renderNextFrame();

        return frame;
    };

    const auto first = frameWithSeed (7), again = frameWithSeed (7), other = frameWithSeed (8);

    EXPECT_EQ (compareImages (again, first).maxChannel, 0);
    EXPECT_GT (compareImages (other, first).meanChannel, 1.0);
}
} // namespace
