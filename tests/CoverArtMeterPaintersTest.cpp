/*
 * Checks the meter and cover-art painters and their two helpers, formatClock and levelToMeter, by
 * painting into a black 1000 x 1000 picture and reading single pixels. LayerPainterTest sets a red
 * primary, a blue accent and a white text colour, then refreshes the engine palette. Its paint
 * wraps any painter in a Graphics and a render context over the whole picture. MeterPainterTest
 * and CoverArtPainterTest add their layer's geometry on top of that. Each test changes settings or
 * engine fields first and paints afterwards, so every picture shows the latest values.
 */
#include <gtest/gtest.h>

#include "engine/painters/CoverArtMeterPainters.h"
#include "tests/support/RenderFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace zov;

namespace
{
// Opaque ARGB values. Black is the canvas background, so any pixel that is not black was painted.
constexpr juce::uint32 black = 0xff000000, red = 0xffff0000, blue = 0xff0000ff, green = 0xff00ff00;

TEST (MeterHelpersTest, FormatClock)
{
    struct Case { double seconds; const char* text; };

    // The seconds are truncated, not rounded: 59.9 gives 0:59 and 0.99 gives 0:00. Negative times
    // clamp to 0:00, and minutes keep counting past an hour, so 3600 gives 60:00.
    for (auto c : { Case { 7.0, "0:07" }, Case { 125.0, "2:05" }, Case { 600.0, "10:00" }, Case { 59.9, "0:59" },
                    Case { 0.0, "0:00" }, Case { 0.99, "0:00" }, Case { -5.0, "0:00" }, Case { 3599.0, "59:59" },
                    Case { 3600.0, "60:00" } })
        EXPECT_EQ (formatClock (c.seconds), juce::String (c.text)) << c.seconds;
}

TEST (MeterHelpersTest, LevelToMeter)
{
    struct Case { float level; float meter; };

    // The cases fit a 60 dB scale, meter = 1 + 20·log10(level)/60. For example 0.01 (-40 dB) gives
    // 1 - 40/60 = 1/3. Levels at or below 0.001 (-60 dB) give 0. Values above full scale are not
    // clamped: 2.0 gives about 1.1.
    for (auto c : { Case { 0.0f, 0.0f }, Case { -0.5f, 0.0f }, Case { 0.0001f, 0.0f }, Case { 0.001f, 0.0f },
                    Case { 0.01f, 1.0f / 3.0f }, Case { 0.1f, 2.0f / 3.0f }, Case { 1.0f, 1.0f },
                    Case { 1.4f * (1.0f / 1.4f), 1.0f }, Case { 2.0f, 1.0f + 20.0f * std::log10 (2.0f) / 60.0f } })
        EXPECT_NEAR (levelToMeter (c.level), c.meter, 1.0e-5f) << c.level;
}

//==============================================================================
class LayerPainterTest : public RenderFixtureWithFonts
{
protected:
    void SetUp() override
    {
        // The palette is refreshed after the colours are set. The render test below does the same
        // after changing the primary.
        settings.setColour (P::pal_primary, red);
        settings.setColour (P::pal_accent, blue);
        settings.setColour (P::pal_text, 0xffffffff);
        engine.updatePalette();
    }

    // Takes any callable that accepts a render context. It is handed the test's painter functions.
    template <typename Painter>
    juce::Image paint (Painter&& painter, int w, int h, bool placeholders = true)
    {
        // The painter draws over black, so untouched pixels stay exactly black for isBlank and for
        // the black checks.
        auto image = makeImage (w, h, juce::Colour (black));
        juce::Graphics g (image);
        RenderOptions options;
        options.showPlaceholders = placeholders;
        painter (contextFor ({ 0.0f, 0.0f, (float) w, (float) h }, &g, options));
        return image;
    }

    // True only if every pixel is exactly opaque black. Any faint edge or glow makes the picture
    // non-blank.
    static bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() != black)
                    return false;

        return true;
    }

    static juce::uint32 at (const juce::Image& image, float x, float y)
    {
        // Float positions are rounded to the nearest pixel, so 0.5-pixel offsets land on a fixed
        // column.
        return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)).getARGB();
    }
};

//==============================================================================
class MeterPainterTest : public LayerPainterTest
{
protected:
    // A 1000 x 1000 canvas; the bar is 800 x 20 from (100, 490), filled in opaque green.
    static constexpr float left = 100.0f, top = 490.0f, barWidth = 800.0f, barHeight = 20.0f, midY = 500.0f;

    void SetUp() override
    {
        LayerPainterTest::SetUp();
        // The centre is at 0.5 and the size is 0.8 x 0.02 of the 1000-pixel canvas. That gives the
        // 800 x 20 bar spanning x 100–900 and y 490–510.
        settings.setValue (P::br_x, 0.5);
        settings.setValue (P::br_y, 0.5);
        settings.setValue (P::br_w, 0.8);
        settings.setValue (P::br_h, 0.02);
        settings.setValue (P::br_opacity, 1.0);
        // The tests expect the fill in br_col's green at full opacity, so isFill can compare exact
        // values. br_time off keeps the texts hidden until a test asks for them.
        settings.setValue (P::br_colsrc, 3);
        settings.setColour (P::br_col, green);
        settings.setValue (P::br_time, false);
    }

    juce::Image paintMeter() { return paint (VisualEngine::paintMeter, 1000, 1000); }

    // An exact match, so any blending or reduced opacity at the sampled pixel fails it.
    static bool isFill (juce::uint32 argb) { return argb == green; }

    // The track: the text colour at alpha 0.16 over black.
    static bool isTrack (juce::uint32 argb)
    {
        // White at alpha 0.16 over black comes to about 41 in each channel. This grey lies between
        // 30 and 50 with equal red and green. The green fill has red 0, so it is rejected, and
        // black fails the lower bound.
        const auto c = juce::Colour (argb);
        return c.getGreen() > 30 && c.getGreen() < 50 && c.getRed() == c.getGreen();
    }
};

// Traced: at level 0 the pixel at x=110 is fill and x=140 is track, so the dot is about 20 px
// wide. The pixel at y=487, above the bar, stays black. At level 0.5 the fill edge lies between
// x=460 and x=540.
TEST_F (MeterPainterTest, LevelMeterFillIsNeverNarrowerThanItsHeight)
{
    settings.setValue (P::br_type, 1);

    engine.level = 0.0f;
    auto image = paintMeter();
    EXPECT_TRUE (isFill (at (image, left + 0.5f * barHeight, midY))) << "a dot of the bar's height at silence";
    EXPECT_TRUE (isTrack (at (image, left + 2.0f * barHeight, midY)));
    EXPECT_EQ (at (image, left + 0.5f * barHeight, top - 3.0f), black);

    engine.level = 0.5f;
    image = paintMeter();
    EXPECT_TRUE (isFill (at (image, left + 0.45f * barWidth, midY)));
    EXPECT_TRUE (isTrack (at (image, left + 0.55f * barWidth, midY)));

    // Levels above full scale stop at the bar's end.
    engine.level = 1.5f;
    // At level 1.5, x=890 is still fill and x=903, past the bar's end at 900, is black.
    image = paintMeter();
    EXPECT_TRUE (isFill (at (image, left + barWidth - 0.5f * barHeight, midY)));
    EXPECT_EQ (at (image, left + barWidth + 3.0f, midY), black);
}

TEST_F (MeterPainterTest, ProgressFollowsTheHostPlayheadWithinTheClip)
{
    settings.setValue (P::br_type, 0);
    settings.setValue (P::br_length, 30.0);

    // 75 s into a 30 s clip is halfway: the knob (2.6 bar heights) sits at the middle.
    engine.hostTime = 75.0;
    // 75 s into a 30 s clip gives 75 mod 30 = 15, which is halfway, so the knob is at x=500. The
    // knob is 52 px across, so y=478 lies inside it but above the bar. x=490 sits in the fill, and
    // x=540 lies past the knob's 26-px radius, on the track.
    const auto image = paintMeter();
    const auto knobX = left + 0.5f * barWidth;
    EXPECT_TRUE (isFill (at (image, knobX, midY - 1.1f * barHeight)));
    EXPECT_TRUE (isFill (at (image, knobX - 10.0f, midY)));
    EXPECT_TRUE (isTrack (at (image, knobX + 2.0f * barHeight, midY)));
    EXPECT_EQ (at (image, left + 0.25f * barWidth, midY - 1.1f * barHeight), black);
}

TEST_F (MeterPainterTest, ProgressWithoutATransportFollowsTheIntroClock)
{
    settings.setValue (P::br_type, 0);
    settings.setValue (P::br_length, 30.0);
    settings.setValue (P::cv_trigger, 2);
    // hostTime 0 stands for no transport, so progress comes from time minus introStartTime. 40 -
    // 30 = 10 s of 30, which is a third, giving x ≈ 367.
    engine.hostTime = 0.0;
    engine.time = 40.0;

    const auto knobAbove = [this] (float fraction)
    {
        return isFill (at (paintMeter(), left + fraction * barWidth, midY - 1.1f * barHeight));
    };

    engine.introStartTime = 30.0; // 10 s into the intro: a third of the clip
    EXPECT_TRUE (knobAbove (1.0f / 3.0f));
    EXPECT_FALSE (knobAbove (0.0f));

    engine.introStartTime = 40.0; // replayed just now: back at the start
    EXPECT_TRUE (knobAbove (0.0f));
    EXPECT_FALSE (knobAbove (1.0f / 3.0f));
}

TEST_F (MeterPainterTest, ProgressTextsSitUnderTheBarOnlyWhenAskedFor)
{
    settings.setValue (P::br_type, 0);
    settings.setValue (P::br_length, 30.0);
    engine.hostTime = 15.0;

    const auto textRows = [this]
    {
        // The texts' box starts 2.6 bar heights below the bar's top and is 1.2 font heights tall.
        const auto image = paintMeter();
        int lit = 0;

        // The rows run from y=542 (490 + 52) for 31.2 px, assuming a 26-px font. White text has
        // red above 100, while the track grey and black do not.
        for (int y = (int) (top + 2.6f * barHeight); y < (int) (top + 2.6f * barHeight + 1.2f * 26.0f); ++y)
            for (int x = (int) left; x < (int) (left + barWidth); ++x)
                lit += image.getPixelAt (x, y).getRed() > 100 ? 1 : 0;

        return lit;
    };

    EXPECT_EQ (textRows(), 0);
    settings.setValue (P::br_time, true);
    // More than 50 lit pixels, so stray antialiasing alone cannot pass.
    EXPECT_GT (textRows(), 50);
}

TEST_F (MeterPainterTest, StereoMetersFillAtMinusThreeDecibelsAndMarkPeaksBeyondTheBar)
{
    settings.setValue (P::br_type, 2);
    // An RMS of 1/1.4 fills the bar. This matches the helper case where 1.4 · (1/1.4) maps to 1.
    engine.rmsLeft = 1.0f / 1.4f;
    engine.rmsRight = 0.0f;
    engine.peakHoldLeft = 2.0f; // about +6 dBFS: the marker lies past the bar's right end
    engine.peakHoldRight = 0.0f;

    const auto image = paintMeter();
    // The two bars sit 0.75 bar heights above and below the single bar's top. Their centres are at
    // y=485 and y=515.
    const auto leftMid = top - 0.75f * barHeight + 0.5f * barHeight;
    const auto rightMid = top + 0.75f * barHeight + 0.5f * barHeight;

    // x=888 is fill on the left bar. The silent right bar still shows its start dot at x=108, with
    // track at x=500.
    EXPECT_TRUE (isFill (at (image, left + barWidth - 0.6f * barHeight, leftMid)));
    EXPECT_TRUE (isTrack (at (image, left + 0.5f * barWidth, rightMid)));
    EXPECT_TRUE (isFill (at (image, left + 0.4f * barHeight, rightMid)));

    // Peak-hold markers in the accent colour, unclamped.
    const auto beyond = left + levelToMeter (2.0f) * barWidth;
    // levelToMeter(2) ≈ 1.1, so the marker lands near x=980, past the bar's end at 900.
    EXPECT_EQ (at (image, beyond, leftMid), blue);
    EXPECT_EQ (at (image, left, rightMid), blue) << "a silent channel's marker sits at the start";
}

TEST_F (MeterPainterTest, LoudnessTextShowsMinusInfinityAtTheFloor)
{
    settings.setValue (P::br_type, 3);
    settings.setValue (P::br_time, true);
    engine.loudness = 0.75f;

    const auto textPixels = [this] (float lufs)
    {
        engine.lufsShortTerm = lufs;
        const auto image = paintMeter();
        // getClippedImage shares pixels with the source, so createCopy gives each call a picture
        // of its own to compare.
        juce::Image texts = image.getClippedImage ({ (int) left, (int) (top + 2.6f * barHeight),
                                                      (int) barWidth, 32 }).createCopy();
        return texts;
    };

    // Both pictures are identical, so -69 is already at or below the floor. -14.2 changes the
    // text.
    EXPECT_TRUE (sameImages (textPixels (-69.0f), textPixels (-80.0f))) << "both read -inf LUFS";
    EXPECT_FALSE (sameImages (textPixels (-14.2f), textPixels (-69.0f)));
    EXPECT_FALSE (isBlank (textPixels (-14.2f)));

    const auto image = paintMeter();
    // A loudness of 0.75 puts the fill edge between 70% and 80% of the bar.
    EXPECT_TRUE (isFill (at (image, left + 0.7f * barWidth, midY)));
    EXPECT_TRUE (isTrack (at (image, left + 0.8f * barWidth, midY)));
}

//==============================================================================
class CoverArtPainterTest : public LayerPainterTest
{
protected:
    // A 1000-pixel canvas with a 400-pixel cover at the centre, no glow, border or bounce.
    void SetUp() override
    {
        LayerPainterTest::SetUp();
        // The centre is at 0.5 and the size is 0.4, so the cover D is 400 px wide around (500,
        // 500) and reaches x 300–700.
        settings.setValue (P::lg_x, 0.5);
        settings.setValue (P::lg_y, 0.5);
        settings.setValue (P::lg_size, 0.4);
        settings.setValue (P::lg_bounce, 0.0);
        settings.setValue (P::lg_glow, 0.0);
        settings.setValue (P::lg_border, 0.0);
        settings.setValue (P::lg_opacity, 1.0);
        settings.setValue (P::lg_spin, 0.0);
    }

    juce::Image paintCover (bool placeholders = true)
    {
        return paint (VisualEngine::paintCoverArt, 1000, 1000, placeholders);
    }

    // Left half red, right half blue, so turning shows.
    static juce::Image halves (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        // w - w/2 keeps the blue half whole when the width is odd.
        image.clear ({ 0, 0, w / 2, h }, juce::Colour (red));
        image.clear ({ w / 2, 0, w - w / 2, h }, juce::Colour (blue));
        return image;
    }

    static juce::Image solid (int w, int h, juce::uint32 argb) { return makeImage (w, h, juce::Colour (argb)); }
};

TEST_F (CoverArtPainterTest, WithoutAnImageOnlyTheVinylOrAPlaceholderShows)
{
    struct Case { int shape; bool placeholders; bool drawn; };

    // Shapes 0–2 paint nothing without an image unless placeholders are on. Shape 3, the vinyl, is
    // drawn either way.
    for (auto c : { Case { 0, false, false }, Case { 1, false, false }, Case { 2, false, false }, Case { 3, false, true },
                    Case { 0, true, true }, Case { 1, true, true }, Case { 2, true, true }, Case { 3, true, true } })
    {
        settings.setValue (P::lg_shape, c.shape);
        EXPECT_EQ (! isBlank (paintCover (c.placeholders)), c.drawn) << "shape " << c.shape << " placeholders " << c.placeholders;
    }
}

TEST_F (CoverArtPainterTest, OriginalKeepsTheImageRatioOtherShapesCoverASquare)
{
    // A 2:1 image. Shape 0 keeps that ratio, so it spans ±200 px across and ±100 px down. Shapes 1
    // and 2 fill the full 400 x 400 box.
    engine.logoImage = solid (200, 100, green); // 2:1

    settings.setValue (P::lg_shape, 0);
    auto image = paintCover();
    EXPECT_EQ (at (image, 500, 500 + 90), green);  // inside D/2 = 200 high
    EXPECT_EQ (at (image, 500, 500 + 110), black);
    EXPECT_EQ (at (image, 500 + 190, 500), green); // D = 400 wide
    EXPECT_EQ (at (image, 500 + 210, 500), black);

    settings.setValue (P::lg_shape, 2); // rounded square covered by the image
    image = paintCover();
    EXPECT_EQ (at (image, 500, 500 + 190), green);
    EXPECT_EQ (at (image, 500 + 190, 500 + 150), green);
    // (699, 699) is inside the square's bounds, but the rounding cuts that corner off.
    EXPECT_EQ (at (image, 500 + 199, 500 + 199), black) << "rounded corner";

    settings.setValue (P::lg_shape, 1); // circle
    image = paintCover();
    EXPECT_EQ (at (image, 500, 500 + 190), green);
    // (660, 660) is about 226 px from the centre, outside the 200-px radius.
    EXPECT_EQ (at (image, 500 + 160, 500 + 160), black);
}

TEST_F (CoverArtPainterTest, VinylLabelTurnsAnEighthPerSecondEvenWithoutSpin)
{
    engine.logoImage = halves (100, 100);
    settings.setValue (P::lg_shape, 3);
    // The label has a radius of 80 px, and 0.8 · r = 48 px keeps the samples well inside it.
    const auto r = 0.15f * 400.0f; // inside the label (diameter 0.4 D = 160)

    engine.time = 0.0;
    auto image = paintCover();
    EXPECT_EQ (at (image, 500 - 50, 500), red);
    EXPECT_EQ (at (image, 500 + 50, 500), blue);

    // Two seconds: a quarter turn clockwise, so the red half is on top.
    engine.time = 2.0;
    image = paintCover();
    EXPECT_EQ (at (image, 500, 500 - r * 0.8f), red);
    EXPECT_EQ (at (image, 500, 500 + r * 0.8f), blue);

    // Outside the label the dark disc, which does not take the image.
    const auto disc = juce::Colour (at (image, 500 - 150, 500));
    EXPECT_LT (disc.getBrightness(), 0.2f);
    EXPECT_EQ (at (image, 500 - 210, 500), black);
}

TEST_F (CoverArtPainterTest, OtherShapesStandStillWithoutSpin)
{
    engine.logoImage = halves (100, 100);
    settings.setValue (P::lg_shape, 2);

    engine.time = 2.0;
    auto image = paintCover();
    EXPECT_EQ (at (image, 500 - 100, 500), red);
    EXPECT_EQ (at (image, 500 + 100, 500), blue);

    // A spin of 0.5 turns it a quarter turn per second.
    settings.setValue (P::lg_spin, 0.5);
    engine.time = 1.0;
    image = paintCover();
    EXPECT_EQ (at (image, 500, 500 - 100), red);
    EXPECT_EQ (at (image, 500, 500 + 100), blue);
}

TEST_F (CoverArtPainterTest, GlowAndBorderFollowTheirSettings)
{
    engine.logoImage = solid (100, 100, green);
    settings.setValue (P::lg_shape, 1);

    auto image = paintCover();
    // 230 px from the centre is 30 px beyond the circle's edge, so it stays black without glow.
    EXPECT_EQ (at (image, 500 + 230, 500), black);

    settings.setValue (P::lg_glow, 1.0);
    image = paintCover();
    // The halo takes the primary red and none of the image's green.
    const auto halo = juce::Colour (at (image, 500 + 230, 500));
    EXPECT_GT (halo.getRed(), 10) << "a primary halo around the cover";
    EXPECT_EQ (halo.getGreen(), 0);

    settings.setValue (P::lg_glow, 0.0);
    settings.setValue (P::lg_border, 1.0); // 15 pixels on a 1000-pixel canvas, centred on the edge
    image = paintCover();
    // A 15-px border centred on the edge at 700 covers about 692.5–707.5. That makes 700 and 706
    // red and 712 black.
    EXPECT_EQ (at (image, 500 + 200, 500), red);
    EXPECT_EQ (at (image, 500 + 206, 500), red);
    EXPECT_EQ (at (image, 500 + 212, 500), black);
}

TEST_F (CoverArtPainterTest, RenderDrawsTheLayersOnlyWhenEnabled)
{
    settings.setValue (P::lg_shape, 3);
    settings.setValue (P::br_type, 1);
    // The primary is switched to green before comparing frames.
    settings.setColour (P::pal_primary, green);
    engine.updatePalette();

    const auto frame = [this] { return renderFrame (400, 400, { false, false }); };

    settings.setValue (P::lg_on, false);
    settings.setValue (P::br_on, false);
    const auto without = frame();

    settings.setValue (P::lg_on, true);
    const auto withCover = frame();
    // The cover sits at the frame centre (200, 200).
    EXPECT_NE (withCover.getPixelAt (200, 200).getARGB(), without.getPixelAt (200, 200).getARGB());

    settings.setValue (P::br_on, true);
    // At y 0.9 the meter runs near y=360, and its 320-px bar starts at x=40, so x=60 lies on it.
    settings.setValue (P::br_y, 0.9);
    const auto withMeter = frame();
    EXPECT_NE (withMeter.getPixelAt (60, 360).getARGB(), withCover.getPixelAt (60, 360).getARGB());
}
} // namespace
