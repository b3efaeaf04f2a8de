#include <gtest/gtest.h>

#include "engine/raster/DotFill.h"
#include "tests/support/RenderFixture.h"

using namespace zov;

namespace
{
class DotFillTest : public RenderFixture {};

struct Difference
{
    int largest = 0;
    double mean = 0.0;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = a.getPixelAt (x, y), cb = b.getPixelAt (x, y);

            for (const auto diff : { std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                     std::abs (ca.getBlue() - cb.getBlue()), std::abs (ca.getAlpha() - cb.getAlpha()) })
            {
                d.largest = juce::jmax (d.largest, diff);
                sum += diff;
            }
        }
    }

    d.mean = sum / (4.0 * a.getWidth() * a.getHeight());
    return d;
}

/** A dot's box at the origin, or the ring a stroke of width w around it covers (the hole wound
    the other way), as the spectrum's Dots and their glow are made. */
juce::Path dotShape (float diameter, float ringWidth)
{
    juce::Path shape;

    if (ringWidth <= 0.0f)
    {
        shape.addEllipse (0.0f, 0.0f, diameter, diameter);
        return shape;
    }

    const auto outer = 0.5f * (diameter + ringWidth), inner = 0.5f * (diameter - ringWidth);
    const auto c = 0.5f * diameter;
    shape.addEllipse (c - outer, c - outer, 2.0f * outer, 2.0f * outer);

    juce::Path hole;
    hole.addEllipse (-inner, -inner, 2.0f * inner, 2.0f * inner);
    hole.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (c, c));
    shape.addPath (hole);
    return shape;
}
} // namespace

// Many copies of a dot or ring stamped into the pixels look as the framework's non-zero fill of
// one path of all of them: tiny to large dots, a camera that zooms and turns, a band's rows
// through the dots, rings that overlap (counted once), a gradient, a clip rectangle straight or
// turned. A copy a pixel off, a band's edge row left out or an overlap counted twice is tens of
// levels off.
TEST_F (DotFillTest, StampedDotsMatchTheFrameworkFill)
{
    struct Case
    {
        const char* name;
        float diameter, ringWidth, pitch;
        juce::AffineTransform camera;
        juce::Rectangle<int> rows, clip; // clip: none when empty
        bool gradient;
        bool opaquePicture = false; // RGB, as an opaque window's, rather than ARGB
    };

    const juce::Rectangle<float> canvas (0.0f, 0.0f, 240.0f, 200.0f);
    const auto turned = juce::AffineTransform::rotation (0.035f, 120.0f, 100.0f).scaled (1.07f, 1.07f, 120.0f, 100.0f).translated (1.3f, -2.6f);
    const auto zoomed = juce::AffineTransform::scale (1.07f, 1.07f, 120.0f, 100.0f).translated (0.4f, 0.7f);
    const juce::Rectangle<int> all (0, 0, 240, 200), band (0, 61, 240, 37);

    const Case cases[] = {
        { "1 px dots, dense", 1.0f, 0.0f, 1.35f, {}, all, {}, true },
        { "1 px dots, turned and zoomed", 1.0f, 0.0f, 1.35f, turned, all, {}, false },
        { "2.5 px dots, turned and zoomed", 2.5f, 0.0f, 3.375f, turned, all, {}, true },
        { "7 px dots cut by a band", 7.0f, 0.0f, 9.45f, turned, band, {}, true },
        { "overlapping glow rings of 2.5 px dots", 2.5f, 2.25f, 3.375f, turned, all, {}, false },
        { "overlapping glow rings of 1 px dots, in a band", 1.0f, 2.0f, 1.35f, {}, band, {}, false },
        { "glow wider than the dot", 1.0f, 2.0f, 1.35f, zoomed, all, {}, false },
        { "7 px dots under a straight clip", 7.0f, 0.0f, 9.45f, zoomed, all, { 30, 40, 150, 90 }, true },
        { "2.5 px dots under a turned clip", 2.5f, 0.0f, 3.375f, turned, band, { 30, 40, 150, 90 }, true },
        { "RGB picture, gradient", 2.5f, 0.0f, 3.375f, turned, band, {}, true, true },
        { "RGB picture, overlapping rings", 1.0f, 2.0f, 1.35f, zoomed, all, {}, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto shape = dotShape (c.diameter, c.ringWidth);

        // Columns of dots, some touching their neighbours, placed off the pixel grid.
        std::vector<juce::Point<float>> places;

        for (float x = 12.3f; x < 225.0f; x += 1.7f * c.diameter + 3.1f)
            for (float y = 190.0f - c.pitch; y > 8.0f; y -= c.pitch)
                places.push_back ({ x, y });

        juce::Path allDots;

        for (const auto& p : places)
            allDots.addPath (shape, juce::AffineTransform::translation (p));

        const juce::Colour colour (0x99ff8030);
        const juce::ColourGradient gradient (juce::Colour (0xe040c0ff), 0.0f, 190.0f, juce::Colour (0xa0ff2080), 0.0f, 30.0f, false);
        const auto under = juce::Colour (0xff182028);

        const auto picture = [&]
        {
            auto image = makeImage (240, 200, under);
            return c.opaquePicture ? image.convertedToFormat (juce::Image::RGB) : image;
        };

        auto framework = picture();
        {
            juce::Graphics g (framework);
            g.reduceClipRegion (c.rows);
            g.addTransform (c.camera);

            if (! c.clip.isEmpty())
                g.reduceClipRegion (c.clip);

            if (c.gradient)
                g.setGradientFill (gradient);
            else
                g.setColour (colour);

            g.fillPath (allDots);
        }

        auto direct = picture();
        {
            auto ctx = contextFor (canvas);
            ctx.pixels = &direct;
            ctx.pixelRows = c.rows;

            DotFill dots (ctx, c.camera);
            ASSERT_TRUE (dots.isReady());

            if (! c.clip.isEmpty())
                dots.clipTo (c.clip);

            auto stamp = dots.makeStamp (shape);

            for (const auto& p : places)
                dots.add (stamp, p);

            if (c.gradient)
                dots.fill (gradient);
            else
                dots.fill (colour);
        }

        const auto difference = compare (framework, direct);
        EXPECT_LE (difference.largest, 4);
        EXPECT_LT (difference.mean, 0.25);
        EXPECT_GT (compare (direct, picture()).mean, 1.0) << "dots drawn";
    }
}

// Outside a banded frame's ARGB or RGB pixels nothing is stamped and the caller fills.
TEST_F (DotFillTest, WithoutTheFramePixelsItLeavesTheFillToTheCaller)
{
    const juce::Rectangle<float> canvas (0.0f, 0.0f, 40.0f, 40.0f);
    auto ctx = contextFor (canvas);
    EXPECT_FALSE (DotFill (ctx, {}).isReady()) << "no pixels handed over";

    juce::Image alpha (juce::Image::SingleChannel, 40, 40, true);
    ctx.pixels = &alpha;
    ctx.pixelRows = { 0, 0, 40, 40 };
    EXPECT_FALSE (DotFill (ctx, {}).isReady()) << "neither ARGB nor RGB";

    auto argb = makeImage (40, 40);
    ctx.pixels = &argb;
    EXPECT_TRUE (DotFill (ctx, {}).isReady());
}
