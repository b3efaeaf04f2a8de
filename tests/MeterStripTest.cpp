#include <gtest/gtest.h>

#include "editor/MeterStrip.h"
#include "editor/VexaLookAndFeel.h"
#include "tests/support/RenderFixture.h"

namespace
{
using namespace zov;

TEST (MeterStripText, PeakMapsSixtyDecibelsOntoTheBar)
{
    struct Case { float peak; float fraction; };
    const Case cases[] = {
        { 0.0f, 0.0f },
        { -0.5f, 0.0f },
        { 0.0005f, 0.0f },               // about -66 dBFS: below the scale
        { 0.001f, 0.0f },                // -60 dBFS
        { 0.1f, 40.0f / 60.0f },         // -20 dBFS
        { 1.0f, 1.0f },                  // full scale
        { 2.0f, (20.0f * std::log10 (2.0f) + 60.0f) / 60.0f }, // above full scale: more than 1
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MeterStrip::peakToFraction (c.peak), c.fraction, 1.0e-5f) << "peak " << c.peak;

    EXPECT_GT (MeterStrip::peakToFraction (2.0f), 1.0f);
}

TEST (MeterStripText, LoudnessBelowMinus69IsMinusInfinity)
{
    EXPECT_EQ (MeterStrip::loudnessText (-70.0f), "-inf");
    EXPECT_EQ (MeterStrip::loudnessText (-69.0f), "-inf");
    EXPECT_EQ (MeterStrip::loudnessText (-68.96f), "-69.0 LUFS");
    EXPECT_EQ (MeterStrip::loudnessText (-14.2f), "-14.2 LUFS");
    EXPECT_EQ (MeterStrip::loudnessText (-9.0f), "-9.0 LUFS");
}

TEST (MeterStripText, FrameRateIsRoundedAndNamesTheTransport)
{
    EXPECT_EQ (MeterStrip::fpsText (59.6f, false), "60   STOPPED");
    EXPECT_EQ (MeterStrip::fpsText (29.4f, true), "29   PLAYING");
    EXPECT_EQ (MeterStrip::fpsText (0.0f, false), "0   STOPPED");
}

//==============================================================================
// A 400 x 58 strip: columns of 94 px; the L bar's track runs from x 60 to 102 at y 14..20;
// the kick lamp is the ellipse (341, 9, 17, 17), its glow (337, 5, 25, 25).
class MeterStripPaint : public RenderFixtureWithFonts
{
protected:
    MeterStrip strip { engine };

    juce::Image render (int width = 400, int height = 58)
    {
        strip.setSize (width, height);
        auto image = makeImage (width, height, juce::Colours::black);
        juce::Graphics g (image);
        strip.paint (g);
        return image;
    }

    static bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    const juce::Colour trackColour { 0xff1c1f22 };
};

TEST_F (MeterStripPaint, FullScalePeakFillsTheBarAndAQuietOneOnlyTheStub)
{
    engine.peakHoldLeft = 1.0f;
    engine.peakHoldRight = 0.0005f;
    auto image = render();

    EXPECT_TRUE (near (image.getPixelAt (100, 17), kThemeAccent));  // L: full
    EXPECT_TRUE (near (image.getPixelAt (61, 17), kThemeAccent));

    // R sits in the bottom row (y 29..52): track at y 37..43.
    EXPECT_TRUE (near (image.getPixelAt (61, 40), kThemeAccent));   // the 3-pixel stub
    EXPECT_TRUE (near (image.getPixelAt (80, 40), trackColour));
}

TEST_F (MeterStripPaint, KickLampGlowsOnlyAboveThreshold)
{
    const juce::Point<int> inGlowOnly (339, 17), lampCentre (349, 17);

    engine.kickEnv = 0.0f;
    auto image = render();
    // Silence: the lamp at alpha 0.15 (38 of 255) over black.
    EXPECT_TRUE (near (image.getPixelAt (lampCentre.x, lampCentre.y),
                       juce::Colours::black.overlaidWith (kThemeAccent.withAlpha ((juce::uint8) 38))));
    EXPECT_EQ (image.getPixelAt (inGlowOnly.x, inGlowOnly.y).getGreen(), 0);

    engine.kickEnv = 0.3f;
    image = render();
    EXPECT_EQ (image.getPixelAt (inGlowOnly.x, inGlowOnly.y).getGreen(), 0);

    engine.kickEnv = 0.31f;
    image = render();
    EXPECT_NEAR (image.getPixelAt (inGlowOnly.x, inGlowOnly.y).getGreen(), 24, 2); // 0.3 * 0.31 of ff over black
}

TEST_F (MeterStripPaint, NarrowStripStillDrawsStubsAndPassesClicks)
{
    // Narrower than its margins: every width collapses to 0, bars keep their stubs.
    auto image = render (20, 58);
    EXPECT_TRUE (near (image.getPixelAt (17, 17), kThemeAccent));

    bool self = true, children = true;
    strip.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    juce::Component parent, behind;
    parent.setBounds (0, 0, 400, 58);
    parent.setVisible (true);
    behind.setBounds (0, 0, 400, 58);
    parent.addAndMakeVisible (behind);
    parent.addAndMakeVisible (strip);
    strip.setBounds (0, 0, 400, 58);
    EXPECT_EQ (parent.getComponentAt (100, 20), &behind);
    parent.removeChildComponent (&strip);
}
} // namespace
