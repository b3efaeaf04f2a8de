#include <gtest/gtest.h>

#include "core/VisualizerProcessor.h"
#include "editor/MeterStrip.h"
#include "editor/VexaLookAndFeel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/DrawnText.h"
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
// A 776 x 58 strip (the default editor's): columns of 188 px; the L bar's track runs from x 60
// to 196 at y 14..20; the kick lamp is the ellipse (623, 9, 17, 17), its glow (619, 5, 25, 25).
class MeterStripPaint : public RenderFixtureWithFonts
{
protected:
    MeterStrip strip { engine };

    juce::Image render (int width = 776, int height = 58)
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

    EXPECT_TRUE (near (image.getPixelAt (194, 17), kThemeAccent));  // L: full
    EXPECT_TRUE (near (image.getPixelAt (61, 17), kThemeAccent));

    // R sits in the bottom row (y 29..52): track at y 37..43.
    EXPECT_TRUE (near (image.getPixelAt (61, 40), kThemeAccent));   // the 3-pixel stub
    EXPECT_TRUE (near (image.getPixelAt (80, 40), trackColour));
}

TEST_F (MeterStripPaint, KickLampGlowsOnlyAboveThreshold)
{
    const juce::Point<int> inGlowOnly (621, 17), lampCentre (631, 17);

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

//==============================================================================
// The strip under the canvas of a real editor, at the smallest size the editor allows, at a
// size between, and at the default size: every caption and read-out is drawn whole (a text cut
// short ends in "...", as "WI..." and "60   STO..." did at the smallest size).
TEST (MeterStripInEditor, EveryCaptionAndReadingIsWholeAtTheSmallestAndDefaultSizes)
{
    VisualizerProcessor processor;
    processor.lastEditorWidth = 960;
    processor.lastEditorHeight = 540;
    std::unique_ptr<VisualizerEditor> editor (dynamic_cast<VisualizerEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    editor->stopTimer();
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 960, 540)) << "the smallest size";

    auto* strip = findChildOfType<MeterStrip> (*editor);
    ASSERT_NE (strip, nullptr);

    // Readings at their widest: a loudness of two digits, full width, the transport stopped.
    auto& engine = *strip->engine;
    engine.lufsMomentary = -23.4f;
    engine.lufsShortTerm = -18.8f;
    engine.width = 1.0f;
    engine.isPlaying = false;
    strip->fps = 60.0f;

    for (const auto& size : { juce::Point<int> (960, 540), juce::Point<int> (1040, 600), juce::Point<int> (1280, 720) })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        const auto drawn = drawnTextOf (*strip);

        // Blanks draw no glyph: the texts are looked for without them, in drawing order.
        const char* const texts[] = { "L", "R", "BASS", "MID", "HIGH", "LUFS M", "-23.4 LUFS", "LUFS S", "-18.8 LUFS",
                                      "KICK", "WIDTH", "100 %", "FPS", "60   STOPPED" };
        juce::String expected;
        for (const auto* text : texts)
            expected += juce::String (text).removeCharacters (" ");
        EXPECT_EQ (drawn, expected);

        EXPECT_FALSE (drawn.contains ("..")) << drawn;
    }

    // At the default size the columns are the four equal quarters they always were.
    const auto columns = MeterStrip::getColumns (strip->getWidth() - 24, (strip->getHeight() - 12) / 2);
    EXPECT_EQ (strip->getWidth(), 776);
    EXPECT_EQ (columns.peaks, 188);
    EXPECT_EQ (columns.loudness, 188);
    EXPECT_FALSE (columns.narrow);
}
} // namespace
