#include <gtest/gtest.h>

#include "engine/painters/SpectrumPainters.h"
#include "tests/support/RenderFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <numeric>

using namespace zov;

namespace
{
constexpr juce::uint32 white = 0xffffffff, red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff;

/** Runs of pixels brighter than the threshold along one row. */
int countRuns (const juce::Image& image, int y, int threshold = 24)
{
    int runs = 0;
    bool inRun = false;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto lit = brightness (image, x, y) > threshold;
        runs += (lit && ! inRun) ? 1 : 0;
        inRun = lit;
    }

    return runs;
}

/** The spectrum layers alone on an empty black canvas. */
class SpectrumLayersTest : public EmptyCanvasFixture
{
protected:
    void SetUp() override
    {
        EmptyCanvasFixture::SetUp();

        // The straight spectrum: a 320 x 200 box with its top-left corner at (40, 100) of a
        // 400 x 400 canvas; eight bars 20 pixels wide, bar 0 from x 50 to 70.
        settings.setValue (P::sp_x, 0.5);
        settings.setValue (P::sp_y, 0.5);
        settings.setValue (P::sp_w, 0.8);
        settings.setValue (P::sp_h, 0.5);
        settings.setValue (P::sp_bars, 8);
        settings.setValue (P::sp_gap, 0.5);
        settings.setValue (P::sp_round, 0.0);
        settings.setValue (P::sp_glow, 0.0);
        settings.setValue (P::sp_grad, false);
        settings.setValue (P::sp_reflect, false);
        settings.setValue (P::sp_opacity, 1.0);
        settings.setValue (P::sp_colsrc, 3);
        settings.setColour (P::sp_col, white);
        settings.setValue (P::chroma_amt, 0.0);

        // The circular spectrum: centred on the canvas, inner radius 80, bars up to 80 long.
        settings.setValue (P::ci_x, 0.5);
        settings.setValue (P::ci_y, 0.5);
        settings.setValue (P::ci_radius, 0.4);
        settings.setValue (P::ci_len, 0.2);
        settings.setValue (P::ci_bars, 16);
        settings.setValue (P::ci_thick, 0.5);
        settings.setValue (P::ci_spin, 0.0);
        settings.setValue (P::ci_opacity, 1.0);
        settings.setValue (P::ci_colsrc, 3);
        settings.setColour (P::ci_col, white);
    }

    void fillBars (float value)       { engine.spectrumBars.fill (value); }
    void fillCircularBars (float value) { engine.circularBars.fill (value); }
};

//==============================================================================
TEST (SpectrumSampling, SampleBinsShowsOnlyBinsTwoTo118)
{
    std::array<float, 128> bins {};
    std::iota (bins.begin(), bins.end(), 0.0f); // bin i holds i, so a sample is its bin position

    struct Case { float position; float expected; };

    for (auto c : { Case { -0.5f, 2.0f }, Case { 0.0f, 2.0f }, Case { 0.1f, 13.6f }, Case { 0.25f, 31.0f },
                    Case { 0.5f, 60.0f }, Case { 1.0f, 118.0f }, Case { 3.0f, 118.0f } })
        EXPECT_NEAR (sampleBins (bins.data(), c.position), c.expected, 1.0e-4f) << c.position;

    // The unshown bins never leak in, not even by interpolation at the top end.
    std::array<float, 128> edges {};
    for (auto i : { 0, 1, 119, 120, 127 })
        edges[(size_t) i] = 9.0f;

    for (int k = -10; k <= 110; ++k)
        EXPECT_EQ (sampleBins (edges.data(), (float) k / 100.0f), 0.0f) << k;
}

TEST (SpectrumSampling, SampleBarTakesTheLargestQuarterAndNeverGoesNegative)
{
    std::array<float, 128> bins {};
    std::iota (bins.begin(), bins.end(), 0.0f);

    // Bar 0 of 4 spans positions 0 to 0.25: its last quarter centre is at 0.21875.
    EXPECT_NEAR (sampleBar (bins.data(), 0, 4), 2.0f + 116.0f * 0.21875f, 1.0e-3f);
    EXPECT_NEAR (sampleBar (bins.data(), 3, 4), 2.0f + 116.0f * 0.96875f, 1.0e-3f);
    EXPECT_NEAR (sampleBar (bins.data(), 0, 1), 2.0f + 116.0f * 0.875f, 1.0e-3f);

    // A narrow peak in the second quarter of a bar still lifts the whole bar.
    std::array<float, 128> peak {};
    const auto at = 2.0f + 116.0f * 0.375f * 0.5f; // bar 0 of 2, second quarter centre
    peak[(size_t) at] = 1.0f;
    peak[(size_t) at + 1] = 1.0f;
    EXPECT_GT (sampleBar (peak.data(), 0, 2), 0.9f);
    EXPECT_EQ (sampleBar (peak.data(), 1, 2), 0.0f);

    std::array<float, 128> negative {};
    negative.fill (-0.5f);
    EXPECT_EQ (sampleBar (negative.data(), 0, 8), 0.0f);
}

//==============================================================================
TEST_F (SpectrumLayersTest, EveryStyleDrawsInsideItsBoxAndNothingWhenOff)
{
    struct Point { int x, y; };
    struct Case { int style; std::vector<Point> lit, dark; };

    // All bars at half height: the box runs from y 100 to 300, so half a bar is 100 high.
    const std::vector<Case> cases {
        { 0, { { 60, 210 }, { 60, 295 } }, { { 60, 190 }, { 80, 250 } } },              // Bars stand on the bottom
        { 1, { { 60, 160 }, { 60, 240 } }, { { 60, 140 }, { 60, 260 } } },              // Mirror Bars centred on 200
        { 2, { { 200, 200 }, { 60, 200 } }, { { 200, 210 }, { 200, 190 } } },           // a line at half height
        { 3, { { 200, 250 }, { 80, 250 } }, { { 200, 190 } } },                         // filled below the line
        { 4, { { 60, 283 }, { 60, 256 }, { 60, 229 } }, { { 60, 269 }, { 60, 210 } } }, // three dots per bar
        { 5, { { 60, 292 }, { 60, 205 } }, { { 60, 298 }, { 60, 190 } } },              // eight blocks per bar
    };

    fillBars (0.5f);
    const juce::Rectangle<int> box (40, 100, 320, 200);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        settings.setValue (P::sp_style, c.style);

        settings.setValue (P::sp_on, false);
        const auto off = render();
        EXPECT_EQ (countRuns (off, 200, 0) + countRuns (off, 250, 0) + countRuns (off, 290, 0), 0);

        settings.setValue (P::sp_on, true);
        const auto image = render();

        for (auto p : c.lit)
            EXPECT_GT (brightness (image, p.x, p.y), 150) << p.x << ", " << p.y;

        for (auto p : c.dark)
            EXPECT_LT (brightness (image, p.x, p.y), 24) << p.x << ", " << p.y;

        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
            {
                if (! box.expanded (2).contains (x, y))
                {
                    ASSERT_EQ (brightness (image, x, y), 0) << x << ", " << y;
                }
            }
    }
}

TEST_F (SpectrumLayersTest, SilenceKeepsAFloorUnderEveryStyle)
{
    fillBars (0.0f);
    settings.setValue (P::sp_on, true);

    // Bars: at least 0.3 of the 20-pixel bar width high, so 6 pixels above the bottom at 300.
    settings.setValue (P::sp_style, 0);
    auto image = render();
    EXPECT_GT (brightness (image, 60, 297), 200);
    EXPECT_LT (brightness (image, 60, 292), 24);

    // Line: one unit above the bottom.
    settings.setValue (P::sp_style, 2);
    image = render();
    EXPECT_GT (brightness (image, 200, 299), 100);
    EXPECT_LT (brightness (image, 200, 296), 24);

    // Dots and Blocks: exactly one element per bar.
    settings.setValue (P::sp_style, 4);
    image = render();
    EXPECT_EQ (countRuns (image, 283), 8);
    EXPECT_EQ (countRuns (image, 260), 0);

    settings.setValue (P::sp_style, 5);
    image = render();
    EXPECT_EQ (countRuns (image, 292), 8);
    EXPECT_EQ (countRuns (image, 280), 0);
}

TEST_F (SpectrumLayersTest, BarCountIsClampedAndBarsStayAPixelWide)
{
    // A 1024-pixel box with a wide gap: 256 bars would be 0.4 pixels wide without the floor.
    settings.setValue (P::sp_on, true);
    settings.setValue (P::sp_style, 0);
    settings.setValue (P::sp_w, 1.0);
    settings.setValue (P::sp_gap, 0.9);
    fillBars (1.0f);

    struct Case { double slot; int expectedBars; };

    for (auto c : { Case { 1000.0, 256 }, Case { 128.0, 128 }, Case { 0.0, 4 } })
    {
        SCOPED_TRACE (c.slot);
        settings.slots[(size_t) P::sp_bars].number = c.slot; // beyond what the schema lets through
        const auto image = render (1024, 200);
        EXPECT_EQ (countRuns (image, 100), c.expectedBars);

        if (c.expectedBars == 256)
        {
            int sum = 0;
            for (int x = 0; x < 1024; ++x)
                sum += brightness (image, x, 100);

            EXPECT_NEAR (sum, 256 * 255, 256 * 255 / 10); // a full pixel of coverage per bar
        }
    }
}

TEST_F (SpectrumLayersTest, ReflectionIsAFaintClippedMirrorInTheLayerColour)
{
    // Full bars in a box from y 60 to 260; the reflection may reach 0.6 of the box below it.
    settings.setValue (P::sp_on, true);
    settings.setValue (P::sp_y, 0.4);
    settings.setValue (P::sp_reflect, true);
    settings.setValue (P::sp_grad, true);
    settings.setColour (P::sp_col, red);
    engine.palette[1] = juce::Colour (blue);
    fillBars (1.0f);

    struct Case { int style; double opacity; int expectedRed; };

    for (auto c : { Case { 0, 1.0, 56 }, Case { 0, 0.5, 28 }, Case { 5, 1.0, 56 }, Case { 1, 1.0, 0 } })
    {
        SCOPED_TRACE (c.style);
        settings.setValue (P::sp_style, c.style);
        settings.setValue (P::sp_opacity, c.opacity);
        const auto image = render();

        // Beyond the gradient's start the reflection is the layer colour alone, at 0.22 of its alpha.
        const auto reflected = image.getPixelAt (60, 290);
        EXPECT_NEAR (reflected.getRed(), c.expectedRed, 3);
        EXPECT_LE (reflected.getBlue(), 3);

        EXPECT_NEAR (image.getPixelAt (60, 370).getRed(), c.expectedRed, 3);
        EXPECT_EQ (brightness (image, 60, 385), 0); // clipped at 0.6 of the box height, 120 below it
        EXPECT_EQ (brightness (image, 80, 290), 0); // the gaps stay gaps
    }
}

TEST_F (SpectrumLayersTest, GradientRunsFromTheLayerColourToTheAccent)
{
    settings.setValue (P::sp_on, true);
    settings.setColour (P::sp_col, red);
    engine.palette[1] = juce::Colour (blue);
    fillBars (1.0f);

    const auto pixel = [this] (int style, bool gradient, int y)
    {
        settings.setValue (P::sp_style, style);
        settings.setValue (P::sp_grad, gradient);
        return render().getPixelAt (60, y);
    };

    // Bars: layer colour at the bottom, accent at the top.
    EXPECT_GT (pixel (0, true, 298).getRed(), 240);
    EXPECT_GT (pixel (0, true, 102).getBlue(), 240);

    // Mirror Bars: accent at both ends, the layer colour in the middle.
    EXPECT_GT (pixel (1, true, 102).getBlue(), 240);
    EXPECT_GT (pixel (1, true, 200).getRed(), 245);
    EXPECT_GT (pixel (1, true, 298).getBlue(), 240);

    // Off: one colour throughout.
    EXPECT_EQ (pixel (0, false, 102).getARGB(), red);
    EXPECT_EQ (pixel (1, false, 298).getARGB(), red);
}

TEST_F (SpectrumLayersTest, KickSplitThrowsRedAndCyanCopiesOnlyOnAKick)
{
    // On a 1000-pixel canvas bar 0 runs from x 125 to 175; at strength 0.5 the copies sit 6 pixels
    // to either side at alpha 0.225.
    settings.setValue (P::sp_on, true);
    settings.setColour (P::sp_col, green);
    fillBars (1.0f);

    struct Case { double amount; float kick; double opacity; int alphaByte; };

    for (auto c : { Case { 0.5, 1.0f, 1.0, 57 }, Case { 0.5, 1.0f, 0.5, 29 }, Case { 0.0, 1.0f, 1.0, 0 },
                    Case { 0.5, 0.0f, 1.0, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.amount << " " << c.kick << " " << c.opacity);
        settings.setValue (P::chroma_amt, c.amount);
        settings.setValue (P::sp_opacity, c.opacity);
        engine.kickEnv = c.kick;
        const auto image = render (1000, 1000);

        const auto left = image.getPixelAt (121, 500);
        EXPECT_NEAR (left.getRed(), c.alphaByte, 2);
        EXPECT_NEAR (left.getBlue(), c.alphaByte * 64 / 255, 2);
        EXPECT_LE (left.getGreen(), c.alphaByte * 32 / 255 + 2);

        const auto right = image.getPixelAt (178, 500);
        EXPECT_NEAR (right.getGreen(), c.alphaByte * 224 / 255, 2);
        EXPECT_NEAR (right.getBlue(), c.alphaByte, 2);
        EXPECT_LE (right.getRed(), c.alphaByte * 32 / 255 + 2);

        EXPECT_EQ (brightness (image, 115, 500), 0);
    }
}

TEST_F (SpectrumLayersTest, GlowOutlinesTheBarsOnlyAboveItsThreshold)
{
    settings.setValue (P::sp_on, true);
    fillBars (0.5f);

    // Five pixels left of bar 0, inside the wider glow pass only.
    for (auto [glow, lit] : { std::pair (0.0, false), std::pair (0.01, false), std::pair (1.0, true) })
    {
        settings.setValue (P::sp_glow, glow);
        const auto b = brightness (render(), 45, 250);

        if (lit)
            EXPECT_NEAR (b, 26, 4) << glow; // alpha 0.1
        else
            EXPECT_EQ (b, 0) << glow;
    }
}

//==============================================================================
TEST_F (SpectrumLayersTest, CircularBarZeroPointsUpAndBothSidesMirrorTheRange)
{
    settings.setValue (P::ci_on, true);

    using Points = std::vector<juce::Point<int>>;
    struct Case { std::vector<int> hotBins; double spin; double time; Points lit, dark; };

    // The middle of a full bar is 120 from the centre (200, 200): top, right, bottom and left
    // are (200, 80), (320, 200), (200, 320) and (80, 200).
    const std::vector<Case> cases {
        { { 2, 3, 4 }, 0.0, 0.0, { { 200, 80 } }, { { 200, 320 }, { 320, 200 }, { 80, 200 } } },   // the lowest bins on top
        { { 106, 107 }, 0.0, 0.0, { { 200, 320 } }, { { 200, 80 }, { 320, 200 }, { 80, 200 } } }, // position 0.9 at the bottom
        { { 54, 55 }, 0.0, 0.0, { { 320, 200 }, { 80, 200 } }, { { 200, 80 }, { 200, 320 } } },   // 0.45 on both sides
        { { 2, 3, 4 }, 0.5, 1.0, { { 320, 200 } }, { { 200, 80 }, { 200, 320 }, { 80, 200 } } },   // a quarter turn
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hotBins.front() << " spin " << c.spin);
        fillCircularBars (0.0f);
        for (auto bin : c.hotBins)
            engine.circularBars[(size_t) bin] = 1.0f;

        settings.setValue (P::ci_spin, c.spin);
        engine.time = c.time;
        const auto image = render();

        for (auto p : c.lit)
            EXPECT_GT (brightness (image, p.x, p.y), 200) << p.x << ", " << p.y;

        for (auto p : c.dark)
            EXPECT_LT (brightness (image, p.x, p.y), 24) << p.x << ", " << p.y;
    }
}

TEST_F (SpectrumLayersTest, CircularInnerRadiusSwellsWithBassAndKick)
{
    settings.setValue (P::ci_on, true);
    fillCircularBars (1.0f);

    struct Case { float bass, kick, innerRadius; };

    for (auto c : { Case { 0.0f, 0.0f, 80.0f }, Case { 1.0f, 0.0f, 86.4f }, Case { 0.0f, 1.0f, 84.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.bass << " " << c.kick);
        engine.bass = c.bass;
        engine.kickEnv = c.kick;
        const auto image = render();

        // Bar 0 runs straight up from the inner radius for 80 pixels.
        const auto at = [&] (float distance) { return brightness (image, 200, juce::roundToInt (200.0f - distance)); };
        EXPECT_GT (at (c.innerRadius + 2.5f), 200);
        EXPECT_LT (at (c.innerRadius - 2.5f), 100); // only the faint halo of the bars reaches inside
        EXPECT_GT (at (c.innerRadius + 77.0f), 200);
        EXPECT_LT (at (c.innerRadius + 83.0f), 100);
    }
}

TEST_F (SpectrumLayersTest, CircularStylesStayInTheirRingAndNothingWhenOff)
{
    // Half-length bars: tips 40 beyond the inner radius of 80.
    fillCircularBars (0.5f);

    struct Case { int style; float outer; float probe; };

    for (auto c : { Case { 0, 130.0f, 100.0f }, Case { 1, 146.0f, 120.0f }, Case { 2, 137.0f, 120.0f } })
    {
        SCOPED_TRACE (c.style);
        settings.setValue (P::ci_style, c.style);

        settings.setValue (P::ci_on, false);
        EXPECT_EQ (brightness (render(), 200, juce::roundToInt (200.0f - c.probe)), 0);

        settings.setValue (P::ci_on, true);
        const auto image = render();
        EXPECT_GT (brightness (image, 200, juce::roundToInt (200.0f - c.probe)), 150);
        EXPECT_GT (brightness (image, juce::roundToInt (200.0f + c.probe), 200), 150);

        for (int y = 0; y < 400; ++y)
        {
            for (int x = 0; x < 400; ++x)
            {
                const auto d = std::hypot ((float) x + 0.5f - 200.0f, (float) y + 0.5f - 200.0f);

                if (brightness (image, x, y) > 8)
                {
                    ASSERT_TRUE (d > 70.0f && d < c.outer) << x << ", " << y;
                }
            }
        }
    }
}

TEST_F (SpectrumLayersTest, CircularLineIsAClosedLoop)
{
    // Equal bars make the line a regular polygon through tips 120 pixels from the centre. Every
    // direction around the centre crosses it, the one between the last tip and the first too.
    fillCircularBars (0.5f);
    settings.setValue (P::ci_on, true);
    settings.setValue (P::ci_style, 1);

    for (auto bars : { 16, 9 })
    {
        settings.setValue (P::ci_bars, bars);
        const auto image = render();

        for (int degree = 0; degree < 360; ++degree)
        {
            const auto angle = juce::degreesToRadians ((float) degree);
            int brightest = 0;

            // From just inside the polygon's edges to just beyond its tips, clear of the inner circle.
            for (float r = 100.0f; r <= 126.0f; r += 0.5f)
                brightest = juce::jmax (brightest, brightness (image, juce::roundToInt (200.0f + r * std::cos (angle)),
                                                               juce::roundToInt (200.0f + r * std::sin (angle))));

            EXPECT_GT (brightest, 150) << bars << " bars, " << degree << " degrees";
        }
    }
}
} // namespace

//==============================================================================
// A frame may be drawn as horizontal bands, each clipped to its rows, and the Dots style leaves
// out the dots its clip cannot show: together the bands must draw the frame drawn whole, glow,
// RGB split and reflection included, under a zoomed and turned camera too (within a level or two
// where one of them stamps the dots itself).
TEST_F (SpectrumLayersTest, DotsDrawTheSameInBandsAsWhole)
{
    struct Case { const char* name; double bars, gap, height; bool reflect; float kick; double zoom, sway; };

    const Case cases[] = {
        { "one-pixel dots, many of them", 128, 0.9, 0.8, false, 0.0f, 0.0, 0.0 },
        { "one-pixel dots, glow split and reflection", 128, 0.9, 0.45, true, 1.0f, 0.0, 0.0 },
        { "large dots", 8, 0.1, 0.5, true, 0.0f, 0.0, 0.0 },
        { "middle dots under a kicking, swaying camera", 32, 0.5, 0.5, true, 1.0f, 1.0, 1.0 },
    };

    settings.setValue (P::sp_on, true);
    settings.setValue (P::sp_style, 4);
    settings.setValue (P::sp_glow, 1.0);
    settings.setValue (P::sp_grad, true);
    settings.setValue (P::chroma_amt, 1.0);
    fillBars (0.9f);
    engine.time = 2.0; // a sway well away from zero

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settings.setValue (P::sp_bars, c.bars);
        settings.setValue (P::sp_gap, c.gap);
        settings.setValue (P::sp_h, c.height);
        settings.setValue (P::sp_reflect, c.reflect);
        settings.setValue (P::cv_zoom, c.zoom);
        settings.setValue (P::cv_rotate, c.sway);
        engine.kickEnv = c.kick;

        const auto whole = render();
        auto banded = makeImage (400, 400);

        for (int top = 0; top < 400; top += 57)
        {
            juce::Graphics g (banded);
            g.reduceClipRegion (0, top, 400, 57);
            VisualEngine::render (g, { 0.0f, 0.0f, 400.0f, 400.0f }, engine, { false, false });
        }

        // The whole canvas is drawn on the banded renderer, whose Dots are stamped straight into
        // the pixels; the strips are too small for it and go through the framework's fill.
        const auto difference = compareImages (banded, whole);
        EXPECT_LE (difference.maxChannel, 4) << difference.worst.toString();
        EXPECT_LT (difference.meanChannel, 0.25);
        EXPECT_LT (countPixels (whole, whole.getBounds(), juce::Colours::black), 400 * 400 - 2000); // dots to compare
    }
}
