#include "engine/raster/ScaledImageDraw.h"
#include "tests/support/ImageChecks.h"

#include <gtest/gtest.h>

namespace zov
{
namespace
{
/** A picture with detail at every pixel (a noisy channel beside two ramps), so that any pixel
    read from the wrong place or weighted wrongly shows. */
juce::Image detailedPicture (int w, int h, juce::Image::PixelFormat format, bool seeThrough)
{
    juce::Image picture (format, w, h, false, juce::SoftwareImageType());
    juce::Random random (7);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 255 / w), (juce::uint8) (y * 255 / h),
                                                    (juce::uint8) random.nextInt (256),
                                                    seeThrough ? (juce::uint8) (64 + random.nextInt (192)) : (juce::uint8) 255));

    return picture;
}

struct Case
{
    const char* name;
    juce::Image::PixelFormat format;
    bool seeThrough;
    juce::AffineTransform transform;
    float opacity;
    juce::Point<int> origin;          // the context's origin in the canvas pixels
    juce::Rectangle<int> rows;        // the rows the drawer may write, in user pixels
    bool expectWrittenHere;
};

const Case cases[] = {
    { "enlarged, covering the canvas", juce::Image::ARGB, false,
      juce::AffineTransform::scale (1.337f).translated (-23.4f, -7.8f), 1.0f, {}, { 0, 0, 96, 80 }, true },
    { "shrunk, covering the canvas", juce::Image::ARGB, false,
      juce::AffineTransform::scale (0.41f).translated (-3.3f, -2.6f), 1.0f, {}, { 0, 0, 96, 80 }, true },
    { "stretched unevenly, from an RGB picture", juce::Image::RGB, false,
      juce::AffineTransform::scale (1.9f, 0.77f).translated (-5.5f, -1.25f), 1.0f, {}, { 0, 0, 96, 80 }, true },
    { "edges inside the canvas", juce::Image::ARGB, false,
      juce::AffineTransform::scale (0.2f).translated (10.6f, 8.3f), 1.0f, {}, { 0, 0, 96, 80 }, true },
    { "see-through picture at part opacity", juce::Image::ARGB, true,
      juce::AffineTransform::scale (1.1f).translated (-4.2f, -6.9f), 0.55f, {}, { 0, 0, 96, 80 }, true },
    { "a band of rows with the origin moved", juce::Image::ARGB, false,
      juce::AffineTransform::scale (1.5f).translated (-30.5f, -12.7f), 0.8f, { 7, -20 }, { -7, 35, 96, 30 }, true },
    { "turned: left to the framework", juce::Image::ARGB, false,
      juce::AffineTransform::rotation (0.3f).scaled (1.4f).translated (-10.0f, -40.0f), 1.0f, {}, { 0, 0, 96, 80 }, false },
};

class ScaledImageDrawTest : public ::testing::TestWithParam<Case> {};

juce::Image drawCase (const Case& c, bool fast, bool& writtenHere)
{
    const auto picture = detailedPicture (160, 120, c.format, c.seeThrough);
    auto canvas = makeImage (96, 80, juce::Colour (0xff203040));
    juce::Graphics g (canvas);
    g.setOrigin (c.origin);
    g.reduceClipRegion (c.rows);
    writtenHere = false;

    if (fast)
        writtenHere = drawScaledImage (g, picture, c.transform, c.opacity, { &canvas, c.origin, c.rows });
    else
        drawScaledImageWithFramework (g, picture, c.transform, c.opacity);

    return canvas;
}

// The framework's picture, edges, clamped borders and blending included, while the rows outside
// the band stay untouched. The renderer's stepping along a row and its clip's last column round a
// little differently (a level or two, at most three); on this picture a read from the wrong place
// or with the wrong weight is off by tens of levels.
TEST_P (ScaledImageDrawTest, DrawsWhatTheFrameworkDraws)
{
    const auto& c = GetParam();
    bool writtenHere = false, unused = false;
    const auto actual = drawCase (c, true, writtenHere);
    const auto expected = drawCase (c, false, unused);

    EXPECT_EQ (writtenHere, c.expectWrittenHere) << c.name;

    const auto difference = compareImages (actual, expected);
    EXPECT_LE (difference.maxChannel, 3) << c.name << " worst at " << difference.worst.toString();
    EXPECT_LT (difference.meanChannel, 0.05) << c.name;

    for (int y = 0; y < actual.getHeight(); ++y)
    {
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            if (! (c.rows + c.origin).contains (x, y))
            {
                ASSERT_EQ (actual.getPixelAt (x, y), juce::Colour (0xff203040)) << c.name << " wrote outside its rows at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ScaledImageDrawTest, ::testing::ValuesIn (cases));
} // namespace
} // namespace zov
