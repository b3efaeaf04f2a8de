/*
 * Tests for the frame renderer, driven through RenderFixture's settings, engine fields and render
 * helpers. They cover the background types, the camera transform, the grid styles and the order in
 * which layers stack. FrameRenderTest starts from a plain red-to-blue background. GridRenderTest
 * adds a white grid on black on top of that, and RenderOrderTest starts from an empty canvas with
 * fonts held. Each test changes settings or engine fields such as kickEnv, bass, time or shake,
 * then renders and checks single pixels or compares whole images.
 */
#include <gtest/gtest.h>

#include "tests/support/RenderFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace zov;

namespace
{
// Opaque ARGB values compared against getARGB(). Black is expected outside the fitted canvas and
// on a RenderOrderTest canvas once every layer is off.
constexpr juce::uint32 red = 0xffff0000, blue = 0xff0000ff, black = 0xff000000;

class FrameRenderTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        // A plain two-colour background without the reactive extras, unless a test asks for them.
        showBackgroundOnly (settings);
        // Colour 1 is red. LinearGradientAngle, ContainLeavesBandsOfColourA and
        // NoGlossAndNoPulseWhenTheirAmountsAreZero all test against it.
        usePlainBackground (settings, red);
        // Colour 2 is blue, so the red and blue channels of a pixel tell which end of a gradient
        // it lies nearer.
        settings.setColour (P::bg_col2, blue);
        // Refreshes the engine's palette after the colours change and before any test renders.
        engine.updatePalette();
    }
};

TEST_F (FrameRenderTest, AnEmptyAreaDrawsNothing)
{
    // A zero width, a zero height and a negative width must each leave the image exactly as it
    // was.
    for (auto area : { juce::Rectangle<float> (10, 10, 0, 50), juce::Rectangle<float> (10, 10, 50, 0),
                       juce::Rectangle<float> (10, 10, -5, 50) })
    {
        auto image = makeImage (64, 64, juce::Colours::magenta);
        // createCopy gives an independent image, so drawing into image cannot also change the copy
        // it is compared with.
        const auto before = image.createCopy();
        juce::Graphics g (image);
        VisualEngine::render (g, area, engine, {});
        EXPECT_TRUE (sameImages (image, before));
    }
}

TEST_F (FrameRenderTest, NothingLandsOutsideTheCanvas)
{
    // Everything that reaches far: gloss, pulse, drift blobs and the perspective floor's rays.
    settings.setValue (P::bg_type, 3);
    settings.setValue (P::bg_gloss, 1.0);
    settings.setValue (P::bg_react, 1.0);
    settings.setValue (P::grid_on, true);
    settings.setValue (P::grid_style, 2);
    engine.kickEnv = 1.0f;
    engine.bass = 1.5f;

    // 0.5625 is 9/16, so the canvas is a tall strip centred in the square, with black margins left
    // and right that every far-reaching effect must stay out of.
    const auto area = fitAspect ({ 0.0f, 0.0f, 200.0f, 200.0f }, 0.5625f);
    const auto image = renderArea (200, 200, area);
    // Rounding outward counts a partly covered edge pixel as inside, so only pixels wholly outside
    // the canvas are required to stay black.
    const auto inside = area.getSmallestIntegerContainer();

    for (int y = 0; y < 200; ++y)
    {
        for (int x = 0; x < 200; ++x)
        {
            if (! inside.contains (x, y))
            {
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), black) << x << ", " << y;
            }
        }
    }

    // Without this check, a renderer that drew nothing at all would pass the loop above.
    EXPECT_NE (image.getPixelAt (100, 100).getARGB(), black);
}

TEST_F (FrameRenderTest, CameraIsTheIdentityAtZeroAndZoomsAboutTheCentre)
{
    const auto ctx = contextFor ({ 0.0f, 0.0f, 100.0f, 200.0f });
    settings.setValue (P::cv_zoom, 0.0);
    settings.setValue (P::cv_rotate, 0.0);
    settings.setValue (P::cv_shake, 0.0);
    engine.kickEnv = 1.0f;
    engine.time = 1.3;

    for (int i = 0; i < 3; ++i)
        engine.update (0.016, { 1.0f, 1.0f, 1.0f, 1.0f, 0.5f }); // draws shake from the zero setting

    // With zoom, rotate and shake all at zero, even a full kick and several updates must leave the
    // camera untouched.
    EXPECT_TRUE (getCameraTransform (ctx).isIdentity());

    settings.setValue (P::cv_zoom, 1.0);
    // Set again after the update calls, so the zoom is computed from a full kick whatever update
    // left in kickEnv.
    engine.kickEnv = 1.0f;
    auto corner = juce::Point<float> (0.0f, 0.0f).transformedBy (getCameraTransform (ctx));
    // Worked number: a scale of 1.07 about the centre (50, 100) sends the corner to 50 - 50 × 1.07
    // = -3.5 and 100 - 100 × 1.07 = -7.
    EXPECT_NEAR (corner.x, -3.5f, 1.0e-3f);
    EXPECT_NEAR (corner.y, -7.0f, 1.0e-3f);
}

TEST_F (FrameRenderTest, LinearGradientAngle)
{
    struct Case { double angle; juce::Point<int> colour1At, colour2At; };

    settings.setValue (P::bg_type, 1);

    // At 0 degrees colour 1 sits at the bottom and colour 2 at the top. At 90 degrees they sit
    // left and right, and 180 degrees reverses 0. Each probe lies 3 pixels in from an edge of the
    // 108 × 192 canvas.
    for (auto c : { Case { 0.0, { 54, 188 }, { 54, 3 } }, Case { 90.0, { 3, 96 }, { 104, 96 } },
                    Case { 180.0, { 54, 3 }, { 54, 188 } } })
    {
        settings.setValue (P::bg_angle, c.angle);
        const auto image = renderFrame (108, 192);
        const auto near1 = image.getPixelAt (c.colour1At.x, c.colour1At.y);
        const auto near2 = image.getPixelAt (c.colour2At.x, c.colour2At.y);

        // The gradient spans the canvas's diagonal, so the edges are mostly, not purely, one colour.
        EXPECT_GT ((int) near1.getRed() - (int) near1.getBlue(), 100) << c.angle;
        EXPECT_GT ((int) near2.getBlue() - (int) near2.getRed(), 100) << c.angle;
    }
}

TEST_F (FrameRenderTest, ImageTypeWithoutAnImageDrawsTheRadialGradient)
{
    settings.setValue (P::bg_type, 2);
    const auto radial = renderFrame (90, 160);

    settings.setValue (P::bg_type, 4);
    // Guards the premise: no picture is loaded, so type 4 has nothing of its own to draw.
    ASSERT_FALSE (engine.bgImage.isValid());
    const auto image = renderFrame (90, 160);

    // With no picture, type 4 must match the type 2 radial gradient pixel for pixel.
    EXPECT_TRUE (sameImages (radial, image));
    EXPECT_NE (radial.getPixelAt (45, 67), radial.getPixelAt (1, 1)); // it is a gradient
}

TEST_F (FrameRenderTest, ContainLeavesBandsOfColourA)
{
    juce::TemporaryFile file (".png");
    {
        juce::Image green (juce::Image::ARGB, 100, 100, true);
        green.clear (green.getBounds(), juce::Colours::lime);
        juce::FileOutputStream out (file.getFile());
        // A 100 × 100 lime PNG in a temporary file is the picture to load. The stream closes when
        // the block ends, before the path is handed to the settings.
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (green, out));
    }

    settings.setValue (P::bg_type, 4);
    settings.setValue (P::bg_fit, 1);
    settings.setValue (P::bg_imgzoom, 1.0);
    // Zoom at 1 and every reactive and dimming amount at 0, so the picture's pixels reach the
    // canvas unaltered.
    settings.setValue (P::bg_imgzreact, 0.0);
    settings.setValue (P::bg_imgpulse, 0.0);
    settings.setValue (P::bg_imgshake, 0.0);
    settings.setValue (P::bg_imgdim, 0.0);
    settings.setValue (P::bg_image, file.getFile().getFullPathName());
    // Completes the picture load before the render, so bgImage is valid when it is checked below.
    engine.finishLoadingPictures();
    ASSERT_TRUE (engine.bgImage.isValid());

    // 9:16 canvas, square image: 90 x 90 in the middle, bands of colour 1 above and below.
    const auto image = renderFrame (90, 160);
    EXPECT_EQ (image.getPixelAt (45, 10).getARGB(), red);
    EXPECT_EQ (image.getPixelAt (45, 150).getARGB(), red);
    // Worked number: on 90 × 160 the 90 × 90 picture covers rows 35 to 124. Rows 10 and 150 fall
    // in the bands, and row 80 falls in the picture, which spans the full width down to x = 2.
    EXPECT_EQ (image.getPixelAt (45, 80).getARGB(), 0xff00ff00u);
    EXPECT_EQ (image.getPixelAt (2, 80).getARGB(), 0xff00ff00u);
}

TEST_F (FrameRenderTest, NoGlossAndNoPulseWhenTheirAmountsAreZero)
{
    struct Case { double gloss, react; bool plain; };

    engine.kickEnv = 1.0f;
    engine.bass = 1.0f;

    // Only the case with both amounts at zero must leave every probed pixel exactly colour 1. A
    // gloss alone or a pulse alone must change at least one of them.
    for (auto c : { Case { 0.0, 0.0, true }, Case { 0.6, 0.0, false }, Case { 0.0, 0.5, false } })
    {
        settings.setValue (P::bg_gloss, c.gloss);
        settings.setValue (P::bg_react, c.react);
        const auto image = renderFrame (90, 160);

        bool allRed = true;

        for (auto p : { juce::Point<int> (1, 1), juce::Point<int> (20, 20), juce::Point<int> (45, 72) })
            allRed = allRed && image.getPixelAt (p.x, p.y).getARGB() == red;

        // kickEnv and bass are at full strength, so a zero amount, not a quiet signal, is what
        // keeps the frame plain.
        EXPECT_EQ (allRed, c.plain) << c.gloss << " " << c.react;
    }
}

//==============================================================================
class GridRenderTest : public FrameRenderTest
{
protected:
    void SetUp() override
    {
        FrameRenderTest::SetUp();
        // A black background and a white grid, so a pixel's red channel measures the grid's
        // strength alone.
        settings.setColour (P::bg_col1, black);
        settings.setValue (P::grid_on, true);
        settings.setValue (P::grid_style, 0);
        // Speed 0 with time fixed at 7.0 keeps the lines in one place from render to render.
        settings.setValue (P::grid_speed, 0.0);
        // Worked number: a size of 0.1 on a 540-pixel-wide canvas gives 54-pixel cells.
        settings.setValue (P::grid_size, 0.1);
        settings.setValue (P::grid_colsrc, 3);
        settings.setColour (P::grid_col, 0xffffffff);
        engine.time = 7.0;
    }
};

TEST_F (GridRenderTest, LinesStartAtTheTopLeftEdgesOneCellApart)
{
    settings.setValue (P::grid_opacity, 1.0);
    const auto image = renderFrame (540, 960); // cell 54 px, line 1 px

    // A fully opaque grid line lands at 60 % of full level, which is 153 out of 255.
    const auto lit = juce::roundToInt (0.6f * 255.0f);

    for (int k = 0; k < 5; ++k)
    {
        EXPECT_NEAR (image.getPixelAt (54 * k, 27).getRed(), lit, 1) << "vertical " << k;
        EXPECT_NEAR (image.getPixelAt (27, 54 * k).getRed(), lit, 1) << "horizontal " << k;
        EXPECT_EQ (image.getPixelAt (54 * k + 27, 27).getRed(), 0);
        EXPECT_EQ (image.getPixelAt (27, 54 * k + 27).getRed(), 0);
    }

    // Pixels 53 and 55 stay dark on either side of the line at 54, so each line is one pixel wide.
    EXPECT_EQ (image.getPixelAt (53, 27).getRed(), 0);
    EXPECT_EQ (image.getPixelAt (55, 27).getRed(), 0);
}

TEST_F (GridRenderTest, AlphaKeepsAFloorInSilence)
{
    settings.setValue (P::grid_opacity, 0.5);

    for (auto react : { 0.0, 1.0 })
    {
        settings.setValue (P::grid_react, react);
        const auto image = renderFrame (540, 960);
        // Worked number: opacity 0.5 gives 0.6 × 0.5 × 255 ≈ 76.5. The test expects this with
        // grid_react at 0 and at 1, since no audio level is set.
        EXPECT_NEAR (image.getPixelAt (0, 27).getRed(), 0.6f * 0.5f * 255.0f, 1.0f) << react;
    }
}

TEST_F (GridRenderTest, DotsAndFloorDrawInsideTheCanvas)
{
    settings.setValue (P::grid_opacity, 1.0);

    settings.setValue (P::grid_style, 1);
    auto dots = renderFrame (540, 960);
    EXPECT_GT (dots.getPixelAt (27, 0).getRed(), 100);   // first dot: half a cell in, on the top row
    // Dots leave the left edge dark at half a cell down, unlike the line style, which lights x = 0
    // there.
    EXPECT_EQ (dots.getPixelAt (0, 27).getRed(), 0);

    settings.setValue (P::grid_style, 2);
    auto floor = renderFrame (540, 960);
    EXPECT_EQ (floor.getPixelAt (270, 300).getRed(), 0);      // sky above the horizon glow
    // The centre ray, one pixel wide on the pixel boundary at x = 270, near the bottom.
    EXPECT_GT (floor.getPixelAt (269, 957).getRed() + floor.getPixelAt (270, 957).getRed(), 120);
}
//==============================================================================
/** Nothing on a plain canvas, the camera still, fonts loaded: each test switches on what it stacks. */
class RenderOrderTest : protected HeldFontLibrary, public EmptyCanvasFixture
{
protected:
    static constexpr int size = 400;

    juce::Image frame (bool guides = false, int side = size)
    {
        // A square canvas filling the whole image. The first flag asks for guides, and the image
        // starts transparent black.
        return renderArea (side, side, { 0.0f, 0.0f, (float) side, (float) side }, { guides, false },
                           juce::Colours::transparentBlack);
    }

    /** A dot of the particle layer on the canvas centre. */
    void placeParticleOnTheCentre (juce::uint32 colour)
    {
        settings.setValue (P::pt_style, 0);
        settings.setValue (P::pt_size, 10.0);
        settings.setValue (P::pt_opacity, 1.0);
        settings.setValue (P::pt_colsrc, 3);
        settings.setColour (P::pt_col, colour);

        // Slot 3 is cleared first, so nothing left over from another test sets its fields. It is
        // then placed at the normalised centre, half way through its life.
        auto& p = engine.particles[3];
        p = {};
        p.x = p.y = 0.5f;
        p.age = 0.5f;
        p.size = 2.0f;
        p.alive = true;
    }

    /** An opaque square cover of one colour, 80 pixels on the canvas centre. */
    void placeCoverOnTheCentre (juce::uint32 colour)
    {
        // Worked number: lg_size 0.2 of the 400-pixel canvas gives the 80-pixel cover. The 100 ×
        // 100 image is one flat colour, so any scaling keeps the centre pixel exact.
        engine.logoImage = makeImage (100, 100, juce::Colour (colour));
        settings.setValue (P::lg_shape, 0);
        settings.setValue (P::lg_x, 0.5);
        settings.setValue (P::lg_y, 0.5);
        settings.setValue (P::lg_size, 0.2);
        for (auto row : { P::lg_bounce, P::lg_glow, P::lg_border, P::lg_spin })
            settings.setValue (row, 0.0);
        settings.setValue (P::lg_opacity, 1.0);
    }

    /** A full level meter across the canvas centre. */
    void placeMeterOnTheCentre (juce::uint32 colour)
    {
        settings.setValue (P::br_type, 1);
        settings.setValue (P::br_x, 0.5);
        settings.setValue (P::br_y, 0.5);
        settings.setValue (P::br_w, 0.8);
        settings.setValue (P::br_h, 0.05);
        settings.setValue (P::br_opacity, 1.0);
        settings.setValue (P::br_colsrc, 3);
        settings.setColour (P::br_col, colour);
        settings.setValue (P::br_time, false);
        // A level of 1.5 is meant to fill the meter, so its bar covers the centre.
        engine.level = 1.5f;
    }

    /** The title on the canvas centre in a pill box of its own colour, without intro or effects. */
    void placeTitleOnTheCentre (juce::uint32 colour)
    {
        settings.setValue (P::t1_text, "KADO");
        settings.setValue (P::t1_font, "Inter Bold");
        settings.setValue (P::t1_size, 0.1);
        settings.setValue (P::t1_x, 0.5);
        settings.setValue (P::t1_y, 0.5);
        settings.setValue (P::t1_anim, 0);
        for (auto row : { P::t1_shadow, P::t1_glow, P::t1_outline, P::t1_bounce, P::t1_glitch })
            settings.setValue (row, 0.0);
        settings.setValue (P::t1_colsrc, 3);
        settings.setValue (P::t1_box, true);
        settings.setValue (P::t1_boxsrc, 3);
        settings.setColour (P::t1_col, colour);
    }
};

TEST_F (RenderOrderTest, ParticlesThenCoverArtThenMeterThenText)
{
    // Four opaque layers over the canvas centre: each one switched off reveals the one drawn
    // before it.
    constexpr juce::uint32 particleColour = 0xffff00ff, coverColour = 0xff00ff00, meterColour = 0xff0000ff,
                           textColour = 0xffffff00;

    placeParticleOnTheCentre (particleColour);
    placeCoverOnTheCentre (coverColour);
    placeMeterOnTheCentre (meterColour);
    placeTitleOnTheCentre (textColour);

    for (auto row : { P::pt_on, P::lg_on, P::br_on, P::t1_on })
        settings.setValue (row, true);

    // With all four layers on, the title's pill box, drawn last, owns the centre pixel.
    EXPECT_EQ (frame().getPixelAt (200, 200).getARGB(), textColour);

    struct Step { P switchOff; juce::uint32 expected; };

    // Layers are switched off from the top down. Each step uncovers the layer beneath, and the
    // last leaves the empty canvas black.
    for (auto step : { Step { P::t1_on, meterColour }, Step { P::br_on, coverColour }, Step { P::lg_on, particleColour },
                       Step { P::pt_on, black } })
    {
        settings.setValue (step.switchOff, false);
        EXPECT_EQ (frame().getPixelAt (200, 200).getARGB(), step.expected) << step.switchOff;
    }
}

TEST_F (RenderOrderTest, GridOverlaysAndGuidesStayOutsideTheCameraLayersAndTextMoveWithIt)
{
    // A shake moves the camera by 12 pixels and changes nothing else: whatever is drawn inside
    // the camera moves, whatever is drawn outside it stays put.
    usePlainBackground (settings, 0xff808080);
    placeParticleOnTheCentre (0xffffffff);
    placeCoverOnTheCentre (0xff00ff00);
    settings.setValue (P::grid_colsrc, 3);
    settings.setColour (P::grid_col, 0xffffffff);
    settings.setValue (P::grid_opacity, 1.0);
    settings.setValue (P::vig_amt, 1.0);
    settings.setValue (P::grain_amt, 0.5);
    engine.kickEnvFast = 1.0f; // for the flash
    engine.time = 2.0;

    struct Case { const char* layer; P row; bool insideCamera; };

    const Case cases[] = {
        { "grid", P::grid_on, false },          { "kick flash", P::cv_flash, false }, { "scanlines", P::scan_on, false },
        { "vignette", P::vig_on, false },       { "grain", P::grain_on, false },      { "guides", P::cv_guides, false },
        { "rings", P::rg_on, true },            { "circular spectrum", P::ci_on, true }, { "spectrum", P::sp_on, true },
        { "waveform", P::wv_on, true },         { "particles", P::pt_on, true },      { "cover art", P::lg_on, true },
        { "meter", P::br_on, true },            { "text", P::t1_on, true },
    };

    // The reference frame with guides asked for and no layer on. It shows whether each layer draws
    // anything at all.
    const auto nothing = frame (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layer);
        // A value of 1.0 switches the row on, even for on/off rows, and is reset to 0.0 at the end
        // of the loop. Each layer is therefore tested alone.
        settings.setValue (c.row, 1.0);

        engine.shakeX = engine.shakeY = 0.0f;
        const auto still = frame (true);
        engine.shakeX = engine.shakeY = 1.0f;
        const auto shaken = frame (true);

        EXPECT_FALSE (sameImages (still, nothing)) << "the layer draws something";
        // Only the layers inside the camera may differ between the still and shaken frames. A
        // layer outside the camera must come out identical.
        EXPECT_EQ (sameImages (shaken, still), ! c.insideCamera);

        settings.setValue (c.row, 0.0);
    }
}

TEST_F (RenderOrderTest, GuidesAreDrawnOverTheOverlays)
{
    // The margin frame of a square clip is the primary at alpha 140. Drawn last over neutral
    // colours it adds the same red-over-green excess whatever lies under it; an overlay drawn
    // over it would scale that excess down.
    constexpr int side = 410; // the frame's 1-pixel line then lies on whole pixels: row and column 20
    // Aspect 1 makes the clip square, so its margin frame lies on row and column 20 of the
    // 410-pixel image.
    settings.setValue (P::cv_aspect, 1);
    settings.setValue (P::cv_guides, true);
    settings.setColour (P::pal_primary, 0xffff0000);
    // Neutral grey has equal red and green, so any red excess comes from the red primary of the
    // guides.
    usePlainBackground (settings, 0xff808080);
    engine.updatePalette();
    settings.setValue (P::vig_amt, 1.0);
    settings.setValue (P::grain_amt, 1.0);
    settings.setValue (P::scan_amt, 1.0);
    engine.kickEnvFast = 1.0f;

    // Worked number: red at alpha 140 over grey 128 gives about 198 red and 58 green, an excess of
    // 140 whatever the grey. The threshold of 138 allows for rounding.
    auto redExcess = [] (const juce::Image& image, int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return (int) c.getRed() - (int) c.getGreen();
    };

    const auto alone = frame (true, side);

    int fullyCovered = 0;

    // Along row 20 the frame is dashed, so only part of the 328 probed pixels are fully covered.
    // More than 100 of them shows the frame is drawn.
    for (int i = 41; i < 369; ++i)
        fullyCovered += redExcess (alone, i, 20) >= 138 ? 1 : 0;

    ASSERT_GT (fullyCovered, 100) << "the dashed frame is there";

    // Each overlay is switched on by itself. It must change the frame yet leave the red excess on
    // row 20 and column 20 within 3 levels of the frame drawn alone.
    for (auto row : { P::cv_flash, P::scan_on, P::vig_on, P::grain_on })
    {
        settings.setValue (row, 1.0);
        const auto overlaid = frame (true, side);
        ASSERT_FALSE (sameImages (overlaid, alone)) << row << " changes the frame";
        int worst = 0;

        for (int i = 41; i < 369; ++i)
            worst = juce::jmax (worst, std::abs (redExcess (overlaid, i, 20) - redExcess (alone, i, 20)),
                                std::abs (redExcess (overlaid, 20, i) - redExcess (alone, 20, i)));

        EXPECT_LE (worst, 3) << row;
        settings.setValue (row, 0.0);
    }
}
} // namespace
