/*
 * Tests the overlays VisualEngine draws over the canvas: kick flash, scanlines, vignette and
 * grain, plus the safe-area guides. The fixture switches every overlay off and paints a plain grey
 * background, so each test enables only what it examines and paints through contextFor(area, &g)
 * into an image of a known colour. Several tests compare the painters pixel for pixel against
 * references drawn with plain JUCE gradient and tiled-image fills, so shortcuts such as skipping
 * clear areas or blending straight into the frame's pixels cannot change the picture. Others probe
 * single pixels for alpha, spacing, caps and timing, and the guides are checked through full
 * renderFrame calls.
 */
#include <gtest/gtest.h>

#include "engine/painters/OverlayPainters.h"
#include "tests/support/RenderFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace zov;

namespace
{
class OverlayPaintersTest : public RenderFixtureWithFonts
{
protected:
    void SetUp() override
    {
        // Every overlay off and a plain background, so each test switches on only what it looks at.
        showBackgroundOnly (settings);
        settings.setValue (P::grid_on, false);
        usePlainBackground (settings, 0xff808080);
        // Refreshes the engine's palette after the background colour settings change.
        engine.updatePalette();
    }

    // The overlays alone over a plain colour.
    juce::Image paintOverlaysOver (juce::Colour background, int w, int h, juce::Rectangle<float> area)
    {
        // The canvas rectangle area may be fractional, offset or smaller than the image, so rows
        // and columns outside it show whether a painter stays inside the canvas.
        auto image = makeImage (w, h, background);
        juce::Graphics g (image);
        VisualEngine::paintOverlays (contextFor (area, &g));
        return image;
    }

    // Canvas covering the whole image.
    juce::Image paintOverlaysOver (juce::Colour background, int w, int h)
    {
        return paintOverlaysOver (background, w, h, { 0.0f, 0.0f, (float) w, (float) h });
    }
};

// Each tile is 4 px wide and spacing rows tall, with at least 2 rows; its first spacing / 2 rows
// (rounded down: 11 gives 5, 15 gives 7) are opaque black and the rest fully transparent. Spacings
// of 1, 0 and -4 all give the 2-row tile with one black row.
TEST (ScanlineTileTest, HalfOfEachPeriodIsBlackAndTilesAreKept)
{
    struct Case { int spacing; int height; int blackRows; };

    for (auto c : { Case { 2, 2, 1 }, Case { 3, 3, 1 }, Case { 11, 11, 5 }, Case { 15, 15, 7 },
                    Case { 1, 2, 1 }, Case { 0, 2, 1 }, Case { -4, 2, 1 } })
    {
        const auto tile = scanlineTile (c.spacing);
        ASSERT_EQ (tile.getWidth(), 4) << c.spacing;
        ASSERT_EQ (tile.getHeight(), c.height) << c.spacing;

        for (int y = 0; y < tile.getHeight(); ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ (tile.getPixelAt (x, y).getARGB(), y < c.blackRows ? 0xff000000u : 0u)
                    << "spacing " << c.spacing << " row " << y;
    }

    // juce::Image equality compares the shared pixel data, so it holds only when the same cached
    // tile object comes back.
    EXPECT_TRUE (scanlineTile (9) == scanlineTile (9)) << "one tile per spacing, made once";
}

// A full fast envelope and a level of 1.5 must leave the image untouched while every overlay is
// off.
TEST_F (OverlayPaintersTest, OverlaysOffDrawNothing)
{
    const auto grey = juce::Colour (0xff808080);
    const auto untouched = makeImage (64, 64, grey);

    engine.kickEnvFast = 1.0f;
    engine.level = 1.5f;
    EXPECT_TRUE (sameImages (paintOverlaysOver (grey, 64, 64), untouched));

    // Switched on but at zero strength, every overlay is still invisible.
    settings.setValue (P::cv_flash, 0.005);
    // A flash of 0.005 is at the threshold where the next test expects nothing drawn.
    settings.setValue (P::scan_on, true);
    settings.setValue (P::scan_amt, 0.0);
    settings.setValue (P::vig_on, true);
    settings.setValue (P::vig_amt, 0.0);
    settings.setValue (P::grain_on, true);
    settings.setValue (P::grain_amt, 0.0);
    EXPECT_TRUE (sameImages (paintOverlaysOver (grey, 64, 64), untouched));
}

// Over black, the red channel is 255 times the flash alpha, 0.55 * flash * envelope capped at 0.8:
// 1 * 1 gives 0.55 and 140, 0.5 gives 0.275 and 70, 1 * 2 gives 1.1, capped to 0.8 and 204, and a
// flash of 0.004 or an envelope of 0 gives nothing.
TEST_F (OverlayPaintersTest, KickFlashAlphaFollowsTheFastEnvelopeUpToItsCap)
{
    struct Case { float flash; float envelope; int grey; };

    for (auto c : { Case { 1.0f, 1.0f, 140 },  // 0.55
                    Case { 0.5f, 1.0f, 70 },   // 0.275
                    Case { 1.0f, 2.0f, 204 },  // capped at 0.8
                    Case { 0.004f, 1.0f, 0 },  // 0.005 or less: nothing
                    Case { 1.0f, 0.0f, 0 } })
    {
        settings.setValue (P::cv_flash, c.flash);
        engine.kickEnvFast = c.envelope;
        const auto image = paintOverlaysOver (juce::Colours::black, 16, 16);
        // A tolerance of 1 absorbs rounding of alpha to 8 bits.
        EXPECT_NEAR (image.getPixelAt (8, 8).getRed(), c.grey, 1) << c.flash << " x " << c.envelope;
    }
}

TEST_F (OverlayPaintersTest, ScanlinesRepeatFromTheCanvasCornerAtTheirSpacing)
{
    // A 1080-pixel canvas has unit 1: density 0.2 gives 15-pixel lines, 7 rows dark. The canvas
    // starts at y = 3.6, so the pattern is anchored at row 3.
    settings.setValue (P::scan_on, true);
    // The 15 comes from the spacing rule at the reference below: (9 - 7 * 0.2) * unit 1 * 2 =
    // 15.2, rounded to 15.
    settings.setValue (P::scan_amt, 1.0);
    settings.setValue (P::scan_density, 0.2);
    engine.time = 0.0; // no flicker: opacity 0.55 * 0.92

    // The image is 10 rows taller than the canvas, so rows 0..3 lie above the canvas top at y 3.6.
    const auto image = paintOverlaysOver (juce::Colours::white, 1080, 1090, { 0.0f, 3.6f, 1080.0f, 1080.0f });
    const int x = 540;

    for (int y = 500; y < 560; ++y)
    {
        // Rows are counted from row 3: y 513 gives 510 % 15 = 0, so it is dark, and y 510 gives
        // 12, so it is light.
        const auto dark = (y - 3) % 15 < 7;
        const auto red = image.getPixelAt (x, y).getRed();

        if (dark)
            EXPECT_NEAR (red, 255 * (1.0 - 0.55 * 0.92), 2.0) << "row " << y;
        else
            EXPECT_EQ (red, 255) << "row " << y;
    }

    // The edge darkening leaves the middle alone and darkens the corners.
    EXPECT_LT (image.getPixelAt (2, 1082).getRed(), 200);
    // Row 1 lies above the canvas top at 3.6, so no overlay may touch it.
    EXPECT_EQ (image.getPixelAt (2, 1).getRed(), 255) << "nothing above the canvas";
}

TEST_F (OverlayPaintersTest, VignetteDarkensTheCornersButNotTheCentre)
{
    settings.setValue (P::vig_on, true);
    settings.setValue (P::vig_amt, 1.0);

    const auto image = paintOverlaysOver (juce::Colours::white, 200, 200);
    // About 141.4 for a 200 px square.
    const auto halfDiagonal = std::hypot (100.0, 100.0);

    EXPECT_EQ (image.getPixelAt (100, 100).getRed(), 255);

    // Untouched up to 45 percent of the half-diagonal, along the diagonal too.
    const auto inner = (int) (100.0 - 0.43 * halfDiagonal / std::sqrt (2.0));
    EXPECT_EQ (image.getPixelAt (inner, inner).getRed(), 255);

    EXPECT_LT (image.getPixelAt (0, 0).getRed(), 20);
    EXPECT_LT (image.getPixelAt (199, 199).getRed(), 20);
    EXPECT_LT (image.getPixelAt (0, 0).getRed(), image.getPixelAt (30, 30).getRed());
}

TEST_F (OverlayPaintersTest, VignetteMatchesThePlainGradientFillPixelForPixel)
{
    // The painter skips the clear middle; the picture must not change for it.
    settings.setValue (P::vig_on, true);

    for (auto amount : { 0.3f, 1.0f })
    {
        settings.setValue (P::vig_amt, amount);

        for (auto area : { juce::Rectangle<float> (0.0f, 0.0f, 270.0f, 480.0f), juce::Rectangle<float> (3.4f, 0.6f, 400.3f, 225.1f),
                           juce::Rectangle<float> (1.0f, 2.0f, 150.0f, 150.0f) })
        {
            const auto painted = paintOverlaysOver (juce::Colours::white, 410, 490, area);

            auto expected = makeImage (410, 490, juce::Colours::white);
            {
                juce::Graphics g (expected);
                const auto centre = area.getCentre();
                // The reference is a radial gradient from clear at the canvas centre to black at
                // the given alpha at half the canvas diagonal, with a clear stop at 0.45 keeping
                // the inner part untouched.
                juce::ColourGradient gradient (juce::Colours::transparentBlack, centre, juce::Colours::black.withAlpha (amount),
                                               centre.translated (std::hypot (area.getWidth(), area.getHeight()) * 0.5f, 0.0f), true);
                gradient.addColour (0.45, juce::Colours::transparentBlack);
                g.setGradientFill (gradient);
                g.fillRect (area);
            }

            // The areas cover a tall whole-pixel canvas, a fractional wide one and a small offset
            // square.
            EXPECT_TRUE (sameImages (painted, expected)) << amount << " over " << area.toString();
        }
    }
}

TEST_F (OverlayPaintersTest, ScanlinesMatchThePlainTiledFillPixelForPixel)
{
    // The painter leaves the tile's transparent rows out of the fill; the picture must not change
    // for it, whether the canvas sits on whole pixels, between them, or is drawn scaled or shifted.
    settings.setValue (P::scan_on, true);
    engine.time = 0.0; // no flicker: opacity 0.55 * 0.92 * amount

    struct Case { float density; float amount; juce::Rectangle<float> area; juce::AffineTransform transform; };

    // The cases mix densities and amounts over whole, fractional and negative-origin canvases,
    // plus a 1.5 scale and a half-pixel shift added to the Graphics.
    for (const auto& c : { Case { 0.5f, 1.0f, { 0.0f, 0.0f, 270.0f, 480.0f }, {} },
                           Case { 0.2f, 0.6f, { 3.4f, 0.6f, 400.3f, 225.1f }, {} },
                           Case { 1.0f, 1.0f, { 1.0f, 2.0f, 150.0f, 150.0f }, {} },
                           Case { 0.5f, 1.0f, { -3.6f, -2.5f, 300.0f, 420.0f }, {} },
                           Case { 0.2f, 1.0f, { 0.0f, 0.0f, 270.0f, 300.0f }, juce::AffineTransform::scale (1.5f) },
                           Case { 0.5f, 1.0f, { 0.0f, 0.0f, 270.0f, 480.0f }, juce::AffineTransform::translation (0.5f, 0.25f) } })
    {
        settings.setValue (P::scan_density, c.density);
        settings.setValue (P::scan_amt, c.amount);

        auto painted = makeImage (410, 490, juce::Colours::white);
        {
            juce::Graphics g (painted);
            g.addTransform (c.transform);
            VisualEngine::paintOverlays (contextFor (c.area, &g));
        }

        auto expected = makeImage (410, 490, juce::Colours::white);
        {
            juce::Graphics g (expected);
            g.addTransform (c.transform);
            const auto ctx = contextFor (c.area, &g);
            // The spacing rule the painter must match: at unit 1, density 0.5 gives (9 - 3.5) * 2
            // = 11 and density 1.0 gives 4, never below 2.
            const auto spacing = juce::jmax (2, juce::roundToInt ((9.0f - 7.0f * c.density) * ctx.unit * 2.0f));
            // The tile is anchored at the canvas origin truncated toward zero, so -3.6 anchors at
            // -3 and 3.4 at 3, at opacity amount * 0.55 * 0.92.
            g.setTiledImageFill (scanlineTile (spacing), (int) c.area.getX(), (int) c.area.getY(), c.amount * 0.55f * 0.92f);
            g.fillRect (c.area);

            const auto centre = c.area.getCentre();
            // Scanlines also bring an edge darkening: black at 0.35 * amount at half the diagonal,
            // clear up to 0.7 of it.
            juce::ColourGradient edge (juce::Colours::transparentBlack, centre, juce::Colours::black.withAlpha (0.35f * c.amount),
                                       centre.translated (std::hypot (c.area.getWidth(), c.area.getHeight()) * 0.5f, 0.0f), true);
            edge.addColour (0.7, juce::Colours::transparentBlack);
            g.setGradientFill (edge);
            g.fillRect (c.area);
        }

        EXPECT_TRUE (sameImages (painted, expected)) << c.density << " over " << c.area.toString();
    }
}

TEST_F (OverlayPaintersTest, OnePassOverTheFramePixelsDrawsWhatTheFillsDraw)
{
    // Handed the image it draws into, the painter blends every overlay straight into its pixels;
    // the picture must be the fills' own, pixel for pixel: over whole and fractional canvases, a
    // band of rows, every overlay alone and all together, bright and dark pictures.
    struct Case
    {
        float flash, scanAmount, density, vignette, grain;
        juce::Rectangle<float> area;
        juce::Rectangle<int> rows; // the rows the painter may write (and the context's clip)
        // The opaque background colour under the overlays.
        juce::uint32 under;
    };

    const juce::Rectangle<float> whole (0.0f, 0.0f, 270.0f, 480.0f), fractional (3.4f, 0.6f, 400.3f, 225.1f);
    // band limits painting to rows 101..177, so writes outside the given rows would show as a
    // difference.
    const juce::Rectangle<int> allRows (0, 0, 410, 490), band (0, 101, 410, 77);

    for (const auto& c : { Case { 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, whole, allRows, 0xff808080 },
                           Case { 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, whole, allRows, 0xff808080 },
                           Case { 0.0f, 0.6f, 1.0f, 0.0f, 0.0f, fractional, allRows, 0xfff0e0d0 },
                           Case { 0.0f, 0.0f, 0.5f, 0.7f, 0.0f, whole, allRows, 0xffffffff },
                           Case { 0.0f, 0.0f, 0.5f, 0.0f, 0.3f, whole, allRows, 0xff102030 },
                           Case { 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, fractional, allRows, 0xfff0e0d0 },
                           Case { 0.6f, 0.8f, 0.2f, 1.0f, 0.4f, whole, allRows, 0xff4060a0 },
                           Case { 0.6f, 0.8f, 0.2f, 1.0f, 0.4f, fractional, band, 0xff4060a0 },
                           Case { 0.3f, 1.0f, 0.7f, 0.5f, 0.2f, { -3.6f, -2.5f, 300.0f, 420.0f }, band, 0xffc0c0c0 } })
    {
        settings.setValue (P::cv_flash, c.flash);
        // With the envelope at 1, the flash setting alone sets the flash strength.
        engine.kickEnvFast = 1.0f;
        // Each overlay is switched on only when its amount is above zero, so single-overlay cases
        // also run with the others off.
        settings.setValue (P::scan_on, c.scanAmount > 0.0f);
        settings.setValue (P::scan_amt, c.scanAmount);
        settings.setValue (P::scan_density, c.density);
        settings.setValue (P::vig_on, c.vignette > 0.0f);
        settings.setValue (P::vig_amt, c.vignette);
        settings.setValue (P::grain_on, c.grain > 0.0f);
        settings.setValue (P::grain_amt, c.grain);
        // A fixed time gives both paints the same grain frame and flicker.
        engine.time = 0.37;

        // paint(true) gives the context the target image and its row band so the painter may blend
        // into the pixels directly; paint(false) leaves the context as contextFor built it. Both
        // paints share the same clip.
        const auto paint = [&] (bool intoPixels)
        {
            auto image = makeImage (410, 490, juce::Colour (c.under));
            juce::Graphics g (image);
            g.reduceClipRegion (c.rows);
            auto ctx = contextFor (c.area, &g);

            if (intoPixels)
            {
                ctx.pixels = &image;
                ctx.pixelRows = c.rows;
            }

            VisualEngine::paintOverlays (ctx);
            return image;
        };

        const auto onePass = paint (true), fills = paint (false);
        EXPECT_TRUE (sameImages (onePass, fills)) << "flash " << c.flash << ", scanlines " << c.scanAmount << ", vignette "
                                                  << c.vignette << ", grain " << c.grain << " over " << c.area.toString()
                                                  << " in rows " << c.rows.toString();
    }
}

TEST_F (OverlayPaintersTest, GrainOpacityGrowsWithTheLevelAndIsCapped)
{
    settings.setValue (P::grain_on, true);
    engine.time = 2.0;

    // Sets grain amount, grain reaction and engine level, then paints over mid grey.
    const auto grainWith = [this] (float amount, float react, float level)
    {
        settings.setValue (P::grain_amt, amount);
        settings.setValue (P::grain_react, react);
        engine.level = level;
        return paintOverlaysOver (juce::Colour (0xff808080), 96, 96);
    };

    // (1 + 1.5 * 1 * 1.5) * 0.2 = 0.65, the same as a plain amount of 0.65.
    EXPECT_TRUE (sameImages (grainWith (0.2f, 1.0f, 1.5f), grainWith (0.65f, 0.0f, 1.5f)));
    // With no reaction the level adds nothing, so 0.2 must look different from the boosted 0.65.
    EXPECT_FALSE (sameImages (grainWith (0.2f, 1.0f, 1.5f), grainWith (0.2f, 0.0f, 1.5f)));

    // 3.25 times a full amount is still full.
    EXPECT_TRUE (sameImages (grainWith (1.0f, 1.0f, 1.5f), grainWith (1.0f, 0.0f, 0.0f)));
}

// Grain follows 1/24 s steps: 1.0 s and 1.04 s both fall in step 24 (24.0 and 24.96), while 1.05 s
// falls in step 25 (25.2).
TEST_F (OverlayPaintersTest, GrainChangesTwentyFourTimesASecond)
{
    settings.setValue (P::grain_on, true);
    settings.setValue (P::grain_amt, 1.0);

    const auto grainAt = [this] (double t)
    {
        engine.time = t;
        return paintOverlaysOver (juce::Colour (0xff808080), 96, 96);
    };

    // 1.0 s and 1.04 s fall into the same 1/24 s step; 1.05 s into the next.
    EXPECT_TRUE (sameImages (grainAt (1.0), grainAt (1.04)));
    EXPECT_FALSE (sameImages (grainAt (1.0), grainAt (1.05)));
}

//==============================================================================
TEST_F (OverlayPaintersTest, GuidesOnlyWithTheOptionAndTheSetting)
{
    // Guides appear only when the render option's first flag and cv_guides are both set; each
    // other combination must match the plain render.
    settings.setValue (P::cv_aspect, 0);
    const auto plain = renderFrame (90, 160, { false, true });

    settings.setValue (P::cv_guides, true);
    EXPECT_TRUE (sameImages (renderFrame (90, 160, { false, true }), plain)) << "clean mode shows no guides";
    EXPECT_FALSE (sameImages (renderFrame (90, 160, { true, true }), plain));

    settings.setValue (P::cv_guides, false);
    EXPECT_TRUE (sameImages (renderFrame (90, 160, { true, true }), plain)) << "guides switched off";
}

TEST_F (OverlayPaintersTest, TallFormatsShowZonesWideFormatsAMargin)
{
    settings.setValue (P::cv_guides, true);
    // A red primary colour lets the dashed margin frame be picked out by red exceeding green.
    settings.setColour (P::pal_primary, 0xffff0000);
    engine.updatePalette();

    struct Case { int aspect; int w; int h; bool zones; };

    // Aspects 0, 2 and 3 expect shaded zones and no red frame; aspects 1 and 4 expect the dashed
    // margin instead.
    for (auto c : { Case { 0, 360, 640, true }, Case { 2, 400, 500, true }, Case { 3, 480, 640, true },
                    Case { 1, 400, 400, false }, Case { 4, 640, 360, false } })
    {
        settings.setValue (P::cv_aspect, c.aspect);
        const auto plain = renderFrame (c.w, c.h, { false, true });
        const auto guided = renderFrame (c.w, c.h, { true, true });
        const auto w = (float) c.w, h = (float) c.h;

        // Inside the top zone, away from its frame and label: black at alpha 46 over the grey.
        const auto zoneX = (int) (0.02f * w) + 3, zoneY = (int) (0.055f * h);
        const auto darkened = guided.getPixelAt (zoneX, zoneY).getRed() < plain.getPixelAt (zoneX, zoneY).getRed();
        EXPECT_EQ (darkened, c.zones) << "aspect " << c.aspect;

        // The margin frame: a red 6-on, 5-off dashed line 5 percent in from the top.
        const auto frameY = (int) (0.05f * h);
        int red = 0, span = 0;

        // Samples the row at 5 percent from the top between 10 and 90 percent of the width.
        for (int x = (int) (0.1f * w); x < (int) (0.9f * w); ++x, ++span)
        {
            const auto p = guided.getPixelAt (x, frameY);
            red += (p.getRed() > p.getGreen() + 20) ? 1 : 0;
        }

        if (c.zones)
        {
            EXPECT_EQ (red, 0) << "aspect " << c.aspect;
        }
        else
        {
            // A 6-on, 5-off dash leaves 6 / 11, about 0.545, of the sampled pixels red.
            EXPECT_NEAR ((double) red / span, 6.0 / 11.0, 0.08) << "aspect " << c.aspect;
        }
    }
}

// At 360 x 640: the top bar covers 11 percent (about 70 px), captions the bottom 20 percent (from
// 512), and the right-hand buttons column starts at 45 percent (288); the centre stays clear.
TEST_F (OverlayPaintersTest, TallZonesLieWhereTheAppCoversTheClip)
{
    settings.setValue (P::cv_guides, true);
    settings.setValue (P::cv_aspect, 0);
    const auto plain = renderFrame (360, 640, { false, true });
    const auto guided = renderFrame (360, 640, { true, true });

    const auto shaded = [&] (int x, int y) { return guided.getPixelAt (x, y).getRed() < plain.getPixelAt (x, y).getRed(); };

    EXPECT_TRUE (shaded (180, 20));   // top bar
    EXPECT_FALSE (shaded (180, 80));  // below 11 percent
    EXPECT_TRUE (shaded (20, 600));   // captions
    EXPECT_FALSE (shaded (20, 500));  // above the bottom 20 percent
    EXPECT_TRUE (shaded (345, 320));  // buttons column on the right
    EXPECT_FALSE (shaded (345, 280)); // above 45 percent
    EXPECT_FALSE (shaded (180, 320)); // the middle of the clip stays clear
}
TEST_F (OverlayPaintersTest, LabelHeightFollowsTheCanvasBetweenNineAndThirteen)
{
    settings.setValue (P::cv_aspect, 0);

    // Height in rows of the "TOP UI" label's ink; only the top of each canvas is painted.
    const auto labelRows = [this] (float shortSide)
    {
        // A 9:16 canvas with the given short side.
        const juce::Rectangle<float> area (0.0f, 0.0f, shortSide, shortSide * 16.0f / 9.0f);
        // Only the top zone's rows, rounded up, are allocated, so the painter draws into a short
        // image and its lower guides fall outside it.
        const auto zoneHeight = (int) std::ceil (0.11f * area.getHeight());
        auto image = makeImage ((int) shortSide, zoneHeight, juce::Colours::black);
        {
            juce::Graphics g (image);
            VisualEngine::paintSafeAreaGuides (contextFor (area, &g));
        }

        int first = -1, last = -1;

        for (int y = 2; y < zoneHeight - 2; ++y)
        {
            for (int x = 2; x < image.getWidth() - 2; ++x)
            {
                // The 2 px border skipped by both loops keeps the zone frame out of the count.
                if (image.getPixelAt (x, y).getGreen() > 40) // white text; the frame keeps to the edges
                {
                    first = first < 0 ? y : first;
                    last = y;
                }
            }
        }

        // Zero when no ink was found; otherwise the label's height in rows from its first to its
        // last inked row.
        return first < 0 ? 0 : last - first + 1;
    };

    const auto smallest = labelRows (100.0f), middle = labelRows (500.0f), largest = labelRows (1080.0f);
    ASSERT_GT (smallest, 3);
    // A 60 px short side must give the same label as 100 px, and 2000 px the same as 1080, showing
    // the size is clamped at both ends.
    EXPECT_EQ (labelRows (60.0f), smallest) << "never below 9";
    EXPECT_EQ (labelRows (2000.0f), largest) << "never above 13";
    EXPECT_LT (smallest, middle);
    EXPECT_LT (middle, largest);
    // The ink heights should scale roughly with the 9 to 13 font range, 13 / 9 being about 1.44.
    EXPECT_NEAR ((double) largest / smallest, 13.0 / 9.0, 0.25);
}
} // namespace
