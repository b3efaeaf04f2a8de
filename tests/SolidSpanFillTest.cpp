#include "engine/raster/SolidSpanFill.h"
#include "tests/support/ImageChecks.h"

#include <gtest/gtest.h>

namespace zov
{
namespace
{
/** A background with detail and see-through pixels everywhere, so that a blend that rounds or
    weighs differently from the framework's shows. */
juce::Image background (int w, int h)
{
    auto image = makeImage (w, h);
    juce::Random random (11);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256)));

    return image;
}

juce::Path shapes()
{
    // Wide runs (the big ellipse), single pixels and short runs (thin glyph-like strokes), an
    // overlap counted once, and a hole.
    juce::Path p;
    p.addEllipse (6.3f, 4.7f, 150.0f, 90.0f);
    p.addRectangle (20.25f, 110.5f, 0.6f, 30.0f);
    p.addRoundedRectangle (40.1f, 105.3f, 97.0f, 6.2f, 3.0f);
    p.addStar ({ 120.0f, 130.0f }, 7, 8.0f, 24.0f, 0.3f);
    p.addEllipse (60.0f, 30.0f, 40.0f, 40.0f);
    p.setUsingNonZeroWinding (false);
    return p;
}

enum class Clip { none, rectangles, path };

struct Case
{
    const char* name;
    juce::Colour colour;
    juce::AffineTransform transform;
    Clip clip;
};

const Case cases[] = {
    { "opaque colour", juce::Colour (0xff20e0a0), {}, Clip::none },
    { "translucent colour", juce::Colour (0x9b20e0a0), {}, Clip::none },
    { "faint colour", juce::Colour (0x0bff4080), {}, Clip::none },
    { "turned and zoomed", juce::Colour (0xc0ffffff), juce::AffineTransform::rotation (0.31f, 80.0f, 70.0f).scaled (1.2f), Clip::none },
    { "a band of rows with a hole cut out", juce::Colour (0x80406080), {}, Clip::rectangles },
    { "clipped to a path", juce::Colour (0xe0e08020), juce::AffineTransform::translation (0.4f, -0.3f), Clip::path },
};

void clipFor (juce::Graphics& g, Clip clip)
{
    switch (clip)
    {
        case Clip::rectangles:
            g.reduceClipRegion (0, 37, 170, 61);
            g.excludeClipRegion ({ 50, 50, 30, 12 });
            break;

        case Clip::path:
        {
            juce::Path round;
            round.addEllipse (15.5f, 10.5f, 130.0f, 120.0f);
            g.reduceClipRegion (round);
            break;
        }

        case Clip::none:
            break;
    }
}

juce::Image draw (const Case& c, bool ownSpans, bool& filledHere)
{
    auto image = background (170, 160);
    juce::Graphics g (image);
    g.setOrigin ({ 2, 3 });
    clipFor (g, c.clip);
    g.setColour (c.colour);
    filledHere = ownSpans && fillPathWithSolidSpans (g, shapes(), c.transform);

    if (! ownSpans)
        g.fillPath (shapes(), c.transform);

    return image;
}

class SolidSpanFillTest : public ::testing::TestWithParam<Case> {};

// The same pixels as the framework's own fill, to the last bit: the edge table, the clip and
// the blend of every run, partial pixel and faded run.
TEST_P (SolidSpanFillTest, FillsExactlyAsTheFramework)
{
    const auto& c = GetParam();
    bool filledHere = false, unused = false;
    const auto own = draw (c, true, filledHere);
    const auto framework = draw (c, false, unused);

    EXPECT_TRUE (filledHere) << c.name;
    const auto difference = compareImages (own, framework);
    EXPECT_EQ (difference.maxChannel, 0) << c.name << " worst at " << difference.worst.toString();
    EXPECT_FALSE (sameImages (own, background (170, 160))) << c.name << ": nothing was drawn";
}

INSTANTIATE_TEST_SUITE_P (Cases, SolidSpanFillTest, ::testing::ValuesIn (cases));

// What it does not fill the framework fills: a gradient, an RGB picture.
TEST (SolidSpanFill, LeavesOtherFillsToTheFramework)
{
    auto argb = makeImage (40, 40);
    juce::Graphics g (argb);
    g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 40.0f, 0.0f, false));
    EXPECT_FALSE (fillPathWithSolidSpans (g, shapes(), {}));

    juce::Image rgb (juce::Image::RGB, 40, 40, true, juce::SoftwareImageType());
    juce::Graphics g2 (rgb);
    g2.setColour (juce::Colours::red);
    EXPECT_FALSE (fillPathWithSolidSpans (g2, shapes(), {}));
}
} // namespace
} // namespace zov
