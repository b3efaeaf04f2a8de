#include <gtest/gtest.h>

#include "tests/support/RenderFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace zov;

namespace
{
constexpr juce::uint32 red = 0xffff0000, blue = 0xff0000ff, black = 0xff000000;

class FrameRenderTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        // A plain two-colour background without the reactive extras, unless a test asks for them.
        showBackgroundOnly (settings);
        usePlainBackground (settings, red);
        settings.setColour (P::bg_col2, blue);
        engine.updatePalette();
    }
};

TEST_F (FrameRenderTest, AnEmptyAreaDrawsNothing)
{
    for (auto area : { juce::Rectangle<float> (10, 10, 0, 50), juce::Rectangle<float> (10, 10, 50, 0),
                       juce::Rectangle<float> (10, 10, -5, 50) })
    {
        auto image = makeImage (64, 64, juce::Colours::magenta);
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

    const auto area = fitAspect ({ 0.0f, 0.0f, 200.0f, 200.0f }, 0.5625f);
    const auto image = renderArea (200, 200, area);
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

    EXPECT_TRUE (getCameraTransform (ctx).isIdentity());

    settings.setValue (P::cv_zoom, 1.0);
    engine.kickEnv = 1.0f;
    auto corner = juce::Point<float> (0.0f, 0.0f).transformedBy (getCameraTransform (ctx));
    EXPECT_NEAR (corner.x, -3.5f, 1.0e-3f);
    EXPECT_NEAR (corner.y, -7.0f, 1.0e-3f);
}

TEST_F (FrameRenderTest, LinearGradientAngle)
{
    struct Case { double angle; juce::Point<int> colour1At, colour2At; };

    settings.setValue (P::bg_type, 1);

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
    ASSERT_FALSE (engine.bgImage.isValid());
    const auto image = renderFrame (90, 160);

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
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (green, out));
    }

    settings.setValue (P::bg_type, 4);
    settings.setValue (P::bg_fit, 1);
    settings.setValue (P::bg_imgzoom, 1.0);
    settings.setValue (P::bg_imgzreact, 0.0);
    settings.setValue (P::bg_imgpulse, 0.0);
    settings.setValue (P::bg_imgshake, 0.0);
    settings.setValue (P::bg_imgdim, 0.0);
    settings.setValue (P::bg_image, file.getFile().getFullPathName());
    ASSERT_TRUE (engine.bgImage.isValid());

    // 9:16 canvas, square image: 90 x 90 in the middle, bands of colour 1 above and below.
    const auto image = renderFrame (90, 160);
    EXPECT_EQ (image.getPixelAt (45, 10).getARGB(), red);
    EXPECT_EQ (image.getPixelAt (45, 150).getARGB(), red);
    EXPECT_EQ (image.getPixelAt (45, 80).getARGB(), 0xff00ff00u);
    EXPECT_EQ (image.getPixelAt (2, 80).getARGB(), 0xff00ff00u);
}

TEST_F (FrameRenderTest, NoGlossAndNoPulseWhenTheirAmountsAreZero)
{
    struct Case { double gloss, react; bool plain; };

    engine.kickEnv = 1.0f;
    engine.bass = 1.0f;

    for (auto c : { Case { 0.0, 0.0, true }, Case { 0.6, 0.0, false }, Case { 0.0, 0.5, false } })
    {
        settings.setValue (P::bg_gloss, c.gloss);
        settings.setValue (P::bg_react, c.react);
        const auto image = renderFrame (90, 160);

        bool allRed = true;

        for (auto p : { juce::Point<int> (1, 1), juce::Point<int> (20, 20), juce::Point<int> (45, 72) })
            allRed = allRed && image.getPixelAt (p.x, p.y).getARGB() == red;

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
        settings.setColour (P::bg_col1, black);
        settings.setValue (P::grid_on, true);
        settings.setValue (P::grid_style, 0);
        settings.setValue (P::grid_speed, 0.0);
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

    const auto lit = juce::roundToInt (0.6f * 255.0f);

    for (int k = 0; k < 5; ++k)
    {
        EXPECT_NEAR (image.getPixelAt (54 * k, 27).getRed(), lit, 1) << "vertical " << k;
        EXPECT_NEAR (image.getPixelAt (27, 54 * k).getRed(), lit, 1) << "horizontal " << k;
        EXPECT_EQ (image.getPixelAt (54 * k + 27, 27).getRed(), 0);
        EXPECT_EQ (image.getPixelAt (27, 54 * k + 27).getRed(), 0);
    }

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
        EXPECT_NEAR (image.getPixelAt (0, 27).getRed(), 0.6f * 0.5f * 255.0f, 1.0f) << react;
    }
}

TEST_F (GridRenderTest, DotsAndFloorDrawInsideTheCanvas)
{
    settings.setValue (P::grid_opacity, 1.0);

    settings.setValue (P::grid_style, 1);
    auto dots = renderFrame (540, 960);
    EXPECT_GT (dots.getPixelAt (27, 0).getRed(), 100);   // first dot: half a cell in, on the top row
    EXPECT_EQ (dots.getPixelAt (0, 27).getRed(), 0);

    settings.setValue (P::grid_style, 2);
    auto floor = renderFrame (540, 960);
    EXPECT_EQ (floor.getPixelAt (270, 300).getRed(), 0);      // sky above the horizon glow
    // The centre ray, one pixel wide on the pixel boundary at x = 270, near the bottom.
    EXPECT_GT (floor.getPixelAt (269, 957).getRed() + floor.getPixelAt (270, 957).getRed(), 120);
}
} // namespace
