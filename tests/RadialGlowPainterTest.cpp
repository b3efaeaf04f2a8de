/*
 * Compares RadialGlowPainter's output with a juce::Graphics gradient fill of the same ellipse,
 * drawn into twin images under the same clip and transform. The fixture's makeImage and contextFor
 * provide the images and a render context, and ctx.pixels and ctx.pixelRows hand the image and its
 * clip rows to the painter. draw reports whether it drew. When it declines, the image must stay
 * exactly as it was, and the second test lists conditions under which it declines.
 */
#include <gtest/gtest.h>

#include "engine/raster/RadialGlowPainter.h"
#include "tests/support/RenderFixture.h"

using namespace zov;

namespace
{
class RadialGlowPainterTest : public RenderFixture {};

// Returns the largest absolute difference in any channel at any pixel, from 0 to 255. b is read at
// a's coordinates, so both images must be the same size. For example, pixels (10, 20, 30, 255) and
// (12, 20, 27, 255) give 3.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = a.getPixelAt (x, y), cb = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                  std::abs (ca.getBlue() - cb.getBlue()));
            largest = juce::jmax (largest, std::abs (ca.getAlpha() - cb.getAlpha()));
        }
    }

    return largest;
}

// Discs blended straight into the pixels look as the framework's gradient fills of the same
// circles: large and small discs, with and without a camera that zooms and turns, cut by the rows
// of a band, over opaque and see-through pictures. Small discs are left to the framework.
TEST_F (RadialGlowPainterTest, DiscsMatchTheFrameworkGradientFill)
{
    // rows serves both as the Graphics clip and as pixelRows, under is the ARGB background, and
    // drawsItself is the expected result of draw.
    struct Case
    {
        const char* name;
        juce::Point<float> centre;
        float radius;
        juce::AffineTransform camera;
        juce::Rectangle<int> rows;
        juce::uint32 under;
        bool drawsItself;
    };

    const juce::Rectangle<float> canvas (0.0f, 0.0f, 300.0f, 400.0f);
    // A small turn and a 5% zoom about the canvas centre, then a fractional shift, so that the
    // disc edges fall between pixel centres.
    const auto turned = juce::AffineTransform::rotation (0.03f, 150.0f, 200.0f).scaled (1.05f, 1.05f, 150.0f, 200.0f).translated (2.3f, -1.7f);

    for (const auto& c : { Case { "large, no camera", { 140.3f, 210.6f }, 120.0f, {}, { 0, 0, 300, 400 }, 0xff203040, true },
                           Case { "large, turned camera", { 140.3f, 210.6f }, 120.0f, turned, { 0, 0, 300, 400 }, 0xff203040, true },
                           Case { "cut by a band", { 100.0f, 150.0f }, 90.0f, turned, { 0, 120, 300, 57 }, 0xff102030, true },
                           Case { "past the canvas edge", { 10.0f, 390.0f }, 60.0f, {}, { 0, 0, 300, 400 }, 0xffe0e0e0, true },
                           Case { "see-through picture", { 150.0f, 200.0f }, 40.0f, turned, { 0, 0, 300, 400 }, 0x80406080, true },
                           Case { "small disc", { 50.5f, 60.2f }, 6.0f, turned, { 0, 0, 300, 400 }, 0xff203040, false } })
    {
        SCOPED_TRACE (c.name);
        // The gradient runs from the centre to one radius out and ends fully transparent; the
        // second test shows the painter refusing an opaque rim.
        juce::ColourGradient gradient (juce::Colour (0x8cffa040), c.centre, juce::Colour (0x00ffa040),
                                       c.centre.translated (c.radius, 0.0f), true);
        gradient.addColour (0.7, juce::Colour (0x59ffa040));

        // The reference image gets the same clip, transform and gradient through the framework's
        // own ellipse fill.
        auto framework = makeImage (300, 400, juce::Colour (c.under));
        {
            juce::Graphics g (framework);
            g.reduceClipRegion (c.rows);
            g.addTransform (c.camera);
            g.setGradientFill (gradient);
            g.fillEllipse (juce::Rectangle<float> (2.0f * c.radius, 2.0f * c.radius).withCentre (c.centre));
        }

        auto direct = makeImage (300, 400, juce::Colour (c.under));
        bool drew = false;
        {
            juce::Graphics g (direct);
            g.reduceClipRegion (c.rows);
            g.addTransform (c.camera);
            // The painter receives the camera separately as well, and the rows it is given match
            // the clip set on g.
            auto ctx = contextFor (canvas, &g);
            ctx.pixels = &direct;
            ctx.pixelRows = c.rows;
            drew = RadialGlowPainter (ctx, c.camera).draw (gradient);
        }

        EXPECT_EQ (drew, c.drawsItself);

        if (drew)
            EXPECT_LE (largestDifference (framework, direct), 3);
        else
            EXPECT_EQ (largestDifference (direct, makeImage (300, 400, juce::Colour (c.under))), 0) << "nothing drawn";
    }
}

TEST_F (RadialGlowPainterTest, WithoutTheFramePixelsOrAFadingRimItLeavesTheFillToTheCaller)
{
    auto image = makeImage (100, 100);
    juce::Graphics g (image);
    auto ctx = contextFor ({ 0.0f, 0.0f, 100.0f, 100.0f }, &g);

    const juce::ColourGradient fading (juce::Colours::red, { 50.0f, 50.0f }, juce::Colours::transparentBlack, { 90.0f, 50.0f }, true);
    // ctx.pixels has not been set yet at this point.
    EXPECT_FALSE (RadialGlowPainter (ctx, {}).draw (fading)) << "no pixels handed over";

    ctx.pixels = &image;
    ctx.pixelRows = image.getBounds();
    const juce::ColourGradient opaqueRim (juce::Colours::red, { 50.0f, 50.0f }, juce::Colours::blue, { 90.0f, 50.0f }, true);
    EXPECT_FALSE (RadialGlowPainter (ctx, {}).draw (opaqueRim)) << "the colour beyond the rim would be lost";
    // A scale of 1 by 2 turns the circle into an ellipse.
    EXPECT_FALSE (RadialGlowPainter (ctx, juce::AffineTransform::scale (1.0f, 2.0f)).draw (fading)) << "a stretched disc is no disc";
    EXPECT_TRUE (RadialGlowPainter (ctx, {}).draw (fading));
}
} // namespace
