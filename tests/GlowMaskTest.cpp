#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/raster/GlowMask.h"
#include "tests/support/ImageChecks.h"

using namespace zov;

namespace
{
juce::Path textPath (const juce::String& text, float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (height, juce::Font::bold), text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

/** The first pixel where two images differ, as text, or empty when they match. */
juce::String firstDifference (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return juce::String (x) + "," + juce::String (y) + ": " + a.getPixelAt (x, y).toDisplayString (true)
                       + " against " + b.getPixelAt (x, y).toDisplayString (true);

    return {};
}

/** The blur's register widths this processor has, the widest last; the widest is in use again
    once the test is done. */
struct EveryBlurWidth
{
    EveryBlurWidth()
    {
        for (auto registers : { GlowMask::BlurRegisters::scalar, GlowMask::BlurRegisters::sixteenLanes,
                                GlowMask::BlurRegisters::thirtyTwoLanes })
            if (GlowMask::useBlurRegisters (registers))
                widths.push_back (registers);
    }

    ~EveryBlurWidth() { GlowMask::useBlurRegisters (widths.back()); }

    std::vector<GlowMask::BlurRegisters> widths;
};
} // namespace

// The halo must be the framework's drop shadow, level for level: the looks were made with it.
TEST (GlowMaskTest, DrawsWhatTheFrameworksDropShadowDraws)
{
    struct Case
    {
        const char* name;
        juce::Path path;
        int radius;
        juce::AffineTransform view; // the context's transform while drawing (a camera)
    };

    juce::Path thinLine, bigDisc, halfPixel;
    thinLine.addRectangle (20.3f, 40.0f, 180.0f, 1.4f);
    bigDisc.addEllipse (30.0f, 25.0f, 150.0f, 150.0f);
    halfPixel.addRectangle (100.5f, 100.5f, 0.5f, 0.5f);

    auto title = textPath ("TITLE glow", 60.0f);
    title.applyTransform (juce::AffineTransform::translation (12.25f, 110.6f));

    const auto zoomed = juce::AffineTransform::translation (-120.0f, -100.0f).scaled (1.05f).rotated (0.02f).translated (123.4f, 101.7f);

    // Wider and taller than one strip of the blur, with flat insides, lone specks that stop
    // spreading early and edges that keep moving to the last pass.
    auto wideText = textPath ("Strips of lanes, 64 wide", 88.0f);
    wideText.applyTransform (juce::AffineTransform::translation (31.7f, 190.2f));

    juce::Path solidBlock, specks;
    solidBlock.addRectangle (101.5f, 60.25f, 330.0f, 250.0f);
    juce::Random random (7);

    for (int i = 0; i < 300; ++i)
        specks.addRectangle (random.nextFloat() * 880.0f + 20.0f, random.nextFloat() * 360.0f + 20.0f, 0.3f + 2.0f * random.nextFloat(), 0.7f);

    const Case cases[] = {
        { "text, smallest radius", title, 2, {} },
        { "text, title radius", title, 17, {} },
        { "text, large radius", title, 60, {} },
        { "odd radius on a thin line", thinLine, 5, {} },
        { "filled disc", bigDisc, 26, {} },
        { "a speck", halfPixel, 3, {} },
        { "text through a zoomed, turned camera", title, 17, zoomed },
        { "wide text, a title's radius", wideText, 91, {} },
        { "solid block", solidBlock, 40, {} },
        { "scattered specks", specks, 9, {} },
    };

    // Each register width the processor has blurs on its own and must match on its own.
    EveryBlurWidth every;

    for (auto registers : every.widths)
    {
        ASSERT_TRUE (GlowMask::useBlurRegisters (registers));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", register width " + juce::String ((int) registers));
            auto expected = makeImage (960, 420, juce::Colours::black);
            auto actual = makeImage (960, 420, juce::Colours::black);
            const auto colour = juce::Colour (0xd040ff90);

            {
                juce::Graphics g (expected);
                g.addTransform (c.view);
                juce::DropShadow (colour, c.radius, {}).drawForPath (g, c.path);
            }

            {
                juce::Graphics g (actual);
                g.addTransform (c.view);
                GlowMask (c.path, c.radius, g.getClipBounds().expanded (c.radius + 1)).draw (g, colour);
            }

            EXPECT_EQ (firstDifference (expected, actual), juce::String());
        }
    }
}

// Halos made on several threads at once (two views of one canvas, each drawn in bands) share
// the blur's kept threads, or start their own while those are busy: each must still come out as
// the framework's drop shadow, however the work was shared.
TEST (GlowMaskTest, HalosMadeOnSeveralThreadsAtOnceMatchTheFrameworks)
{
    struct Job
    {
        juce::Path path;
        int radius;
        juce::Image expected, actual;
    };

    const auto colour = juce::Colour (0xff80c0ff);
    const auto text = textPath ("Strips of lanes, 64 wide", 88.0f);
    std::vector<Job> jobs;

    for (int i = 0; i < 4; ++i)
    {
        Job job { text, 30 + 20 * i, makeImage (960, 420, juce::Colours::black), {} };
        job.path.applyTransform (juce::AffineTransform::translation (20.0f + 7.3f * (float) i, 150.0f + 11.1f * (float) i));
        juce::Graphics g (job.expected);
        juce::DropShadow (colour, job.radius, {}).drawForPath (g, job.path);
        jobs.push_back (std::move (job));
    }

    std::vector<std::thread> threads;

    for (auto& job : jobs)
    {
        threads.emplace_back ([&job, colour]
        {
            for (int round = 0; round < 2; ++round)
            {
                job.actual = makeImage (960, 420, juce::Colours::black);
                juce::Graphics g (job.actual);
                GlowMask (job.path, job.radius, g.getClipBounds().expanded (job.radius + 1)).draw (g, colour);
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    for (const auto& job : jobs)
        EXPECT_EQ (firstDifference (job.expected, job.actual), juce::String()) << "radius " << job.radius;
}

TEST (GlowMaskTest, BlurKeepsLevelsInRangeAndSpreadsSymmetrically)
{
    // A single lit pixel in the middle: the halo must fall off alike in all four directions.
    juce::Image image (juce::Image::SingleChannel, 41, 41, true, juce::SoftwareImageType());
    image.setPixelAt (20, 20, juce::Colours::white);
    GlowMask::blur (image, 2);

    const auto level = [&image] (int x, int y) { return (int) image.getPixelAt (x, y).getAlpha(); };

    EXPECT_GT (level (20, 20), 0);
    EXPECT_LT (level (20, 20), 255);

    for (int d = 1; d < 20; ++d)
    {
        EXPECT_EQ (level (20 - d, 20), level (20 + d, 20)) << d;
        EXPECT_EQ (level (20, 20 - d), level (20, 20 + d)) << d;
        EXPECT_EQ (level (20 - d, 20), level (20, 20 - d)) << d;
        EXPECT_LE (level (20 + d, 20), level (20 + d - 1, 20)) << d;
    }
}

TEST (GlowMaskTest, NothingToBlurMakesNoHalo)
{
    juce::Path path;
    path.addRectangle (10.0f, 10.0f, 20.0f, 20.0f);

    // Wholly outside the limit, or a limit too narrow to blur in.
    EXPECT_TRUE (GlowMask (path, 4, { 200, 200, 50, 50 }).isEmpty());
    EXPECT_TRUE (GlowMask (path, 4, { 0, 0, 2, 100 }).isEmpty());
    EXPECT_TRUE (GlowMask (juce::Path(), 4, { 0, 0, 100, 100 }).isEmpty());

    auto image = makeImage (40, 40, juce::Colours::black);
    juce::Graphics g (image);
    GlowMask().draw (g, juce::Colours::white);
    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::black), 40 * 40);
}

// Straight into the pixels, the halo must look as the framework draws the mask as a picture:
// moved by whole pixels, by fractions, scaled (a bounce or a zoom) and through a camera.
TEST (GlowMaskTest, DrawnOntoPixelsAsTheFrameworkDrawsThePicture)
{
    auto title = textPath ("TITLE glow", 60.0f);
    const GlowMask halo (title, 17, { -1000, -1000, 2000, 2000 });
    const auto colour = juce::Colour (0xd040ff90);

    struct Case { const char* name; juce::AffineTransform placement; };

    const Case cases[] = {
        { "whole pixels", juce::AffineTransform::translation (30.0f, 120.0f) },
        { "fractions of a pixel", juce::AffineTransform::translation (30.3f, 120.7f) },
        { "bounced", juce::AffineTransform::translation (30.3f, 120.7f).scaled (1.17f, 1.17f, 130.0f, 100.0f) },
        { "zoomed out", juce::AffineTransform::translation (30.3f, 120.7f).scaled (0.45f, 0.45f, 130.0f, 100.0f) },
        { "camera", juce::AffineTransform::translation (30.3f, 120.7f).followedBy (juce::AffineTransform::translation (-120.0f, -100.0f).scaled (1.007f).translated (121.4f, 99.2f)) },
        { "turned camera", juce::AffineTransform::translation (30.3f, 120.7f).rotated (0.02f, 130.0f, 110.0f) },
        { "turned the other way, zoomed, partly outside", juce::AffineTransform::translation (-60.3f, 140.2f).scaled (1.3f).rotated (-0.035f, 130.0f, 110.0f) },
        { "turned, running off the right and bottom", juce::AffineTransform::translation (150.6f, 170.1f).rotated (0.035f, 130.0f, 110.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto expected = makeImage (260, 220, juce::Colours::black);
        auto actual = makeImage (260, 220, juce::Colours::black);

        {
            juce::Graphics g (expected);
            halo.draw (g, colour, c.placement);
        }

        halo.drawOntoPixels (actual, { 0, 20, 260, 180 }, c.placement, colour);

        // Nothing outside the rows it may write.
        EXPECT_EQ (countPixels (actual, { 0, 0, 260, 20 }, juce::Colours::black), 260 * 20);
        EXPECT_EQ (countPixels (actual, { 0, 200, 260, 20 }, juce::Colours::black), 260 * 20);

        const auto d = compareImages (actual.getClippedImage ({ 0, 20, 260, 180 }), expected.getClippedImage ({ 0, 20, 260, 180 }));
        EXPECT_LE (d.maxChannel, 2) << d.worst.x << "," << d.worst.y;
        EXPECT_GT (countPixels (actual, actual.getBounds(), juce::Colours::black), 0);
    }
}

// A halo made from the one before it blurs again only what the change can reach; it must
// still be the whole blur's halo to the level, whatever changed and wherever.
TEST (GlowMaskTest, AHaloMadeFromThePreviousOneMatchesAWholeBlur)
{
    const juce::String text ("Typed in, one letter at a time, over three rows of text");
    // Inside the reach of every step's halo: a whole blur and one made from the halo before
    // lie over the same area.
    const juce::Rectangle<int> limit (30, 10, 480, 150);
    constexpr int radius = 23;

    const auto layOut = [] (const juce::String& s)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (juce::Font (70.0f), s, 0.0f, 0.0f, 540.0f, juce::Justification::horizontallyCentred);
        juce::Path path;
        glyphs.createPath (path);
        return path;
    };

    struct Step
    {
        const char* name;
        juce::Path path;
        juce::Rectangle<int> area;
    };

    std::vector<Step> steps;

    for (const auto length : { 40, 41, 42, 55 })
        steps.push_back ({ "typed on", layOut (text.substring (0, length)), limit });

    steps.push_back ({ "the same again", steps.back().path, limit });
    steps.push_back ({ "cursor", layOut (text.substring (0, 55) + "|"), limit });
    steps.push_back ({ "scrambled", layOut (text.replaceCharacter ('e', '#').replaceCharacter ('o', '%')), limit });

    juce::Path atTheEdges = steps.back().path;
    atTheEdges.addRectangle (30.0f, 10.0f, 3.0f, 3.0f);   // the mask's first pixels
    atTheEdges.addRectangle (507.0f, 157.0f, 3.0f, 3.0f); // and its last
    steps.push_back ({ "specks in the corners", atTheEdges, limit });

    // Another area of the same size takes over the images of the halo before, and must leave
    // nothing of it behind.
    steps.push_back ({ "the same size elsewhere", steps.front().path, limit.translated (9, 40) });
    steps.push_back ({ "back to the first", steps.front().path, limit });

    GlowMask previous;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const GlowMask following (step.path, radius, step.area, std::move (previous));
        const GlowMask whole (step.path, radius, step.area);

        ASSERT_FALSE (following.isEmpty());
        EXPECT_EQ (following.getArea(), step.area);

        auto expected = makeImage (700, 520, juce::Colours::black);
        auto actual = makeImage (700, 520, juce::Colours::black);
        const auto toImage = juce::AffineTransform::translation (60.0f, 110.0f);

        {
            juce::Graphics g (expected);
            whole.draw (g, juce::Colours::white, toImage);
        }

        {
            juce::Graphics g (actual);
            following.draw (g, juce::Colours::white, toImage);
        }

        EXPECT_EQ (firstDifference (expected, actual), juce::String());
        previous = following;
    }
}
