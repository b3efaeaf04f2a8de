/*
 * Checks the Knob component: how its readout text is formatted from the slider's range, value and
 * suffix, which float settings in the schema get a unit suffix from their label, where the rotary
 * slider is placed inside the knob at various sizes, the slider's fixed rotary setup, and that the
 * readout colour changes when an ancestor is disabled. Each case builds a fresh Knob, so no slider
 * range, value or size carries over from one case to the next.
 */
#include <gtest/gtest.h>

#include "core/FontLibrary.h"
#include "core/SettingsSchema.h"
#include "editor/Knob.h"
#include "editor/VexaLookAndFeel.h"
#include "tests/support/ImageChecks.h"

#include <map>

using namespace zov;

namespace
{
// Built with fromUTF8 so the multi-byte escape is read as one character; the same escape in the
// cases below goes through fromUTF8 too, so both strings compare equal.
const juce::String degree = juce::String::fromUTF8 ("\xc2\xb0");

// The shared_ptr keeps the shared FontLibrary instance alive for the whole of each test, and the
// look-and-feel is what the colour test installs on its parent component.
class KnobTest : public ::testing::Test
{
protected:
    std::shared_ptr<FontLibrary> fonts = FontLibrary::getSharedInstance();
    VexaLookAndFeel lookAndFeel;
};

TEST_F (KnobTest, ReadoutFollowsRangeValueAndSuffix)
{
    // The cases show the format rules: lo 0 or -1 with hi up to 2 reads as value times 100 with "
    // %" (1.0 on 0..2 gives "100 %", not the position in the range), a " s" suffix gives two
    // decimals, whole values print as integers, and other values keep up to six significant
    // digits.
    struct Case { double lo, hi, value; const char* suffix; juce::String expected; };
    const Case cases[] = {
        { 0.0, 1.0, 0.25, "", "25 %" },
        { 0.0, 2.0, 1.0, "", "100 %" },          // a reactivity knob
        { -1.0, 1.0, -0.5, "", "-50 %" },
        { 10.0, 800.0, 160.0, "", "160" },       // pt_count
        { 0.0, 360.0, 90.0, "\xc2\xb0", "90" + degree }, // bg_angle
        { 0.0, 360.0, 7.5, "\xc2\xb0", "7.5" + degree },
        { 0.0, 360.0, 123.456789, "", "123.457" },        // six significant digits
        { 0.05, 4.0, 0.8, " s", "0.80 s" },      // t1_dur
        { 8.0, 128.0, 48.0, "", "48" },          // sp_bars
        { 0.0, 1.0, 0.5, " s", "0.50 s" },       // a unit range with a suffix is no percentage
        { 0.5, 3.0, 1.25, "", "1.25" },          // above 2: decimals, not a percentage
    };

    for (const auto& c : cases)
    {
        Knob knob ("Test");
        // An interval of 0 means no snapping, so values such as 123.456789 reach the readout
        // unrounded.
        knob.slider.setRange (c.lo, c.hi, 0.0);
        // No notification is sent; the readout is taken straight from the slider's current value.
        knob.slider.setValue (c.value, juce::dontSendNotification);
        knob.suffix = juce::String::fromUTF8 (c.suffix);
        EXPECT_EQ (knob.getReadoutText(), c.expected) << c.lo << ".." << c.hi << " at " << c.value;
    }
}

TEST_F (KnobTest, SuffixesOverTheSchema)
{
    // Only these float settings have labels that yield a suffix; because whole maps are compared,
    // a new labelled duration in the schema, or a lost one, fails the test.
    std::map<juce::String, juce::String> expected {
        { "bg_angle", degree }, { "cv_loop", " s" }, { "br_length", " s" },
        { "t1_dur", " s" }, { "t2_dur", " s" }, { "t3_dur", " s" }, { "t4_dur", " s" },
        { "t1_delay", " s" }, { "t2_delay", " s" }, { "t3_delay", " s" }, { "t4_delay", " s" },
    };

    std::map<juce::String, juce::String> found;
    // Walks every schema row, keeps only Float settings, and records each non-empty suffix under
    // the setting's id.
    for (int row = 0; row < kNumSettings; ++row)
        if (kSettingSpecs[row].kind == SettingKind::Float)
            if (const auto suffix = Knob::suffixForLabel (kSettingSpecs[row].label); suffix.isNotEmpty())
                found[kSettingSpecs[row].id] = suffix;

    EXPECT_EQ (found, expected);

    // First match wins: an angle caption ending in " s" is still an angle.
    EXPECT_EQ (Knob::suffixForLabel ("Angle s"), degree);
    // A label that shares a word with the delay settings still gets no suffix.
    EXPECT_EQ (Knob::suffixForLabel ("Delay Mix"), "");
}

TEST_F (KnobTest, DialSitsBetweenCaptionAndReadout)
{
    struct Case { int w, h; juce::Rectangle<int> dial; };
    // The caption takes the top 18 px and the readout the bottom 20 px; the dial is the largest
    // centred square left. 92 x 98 leaves 60 px high, so x = (92 - 60) / 2 = 16; at 40 wide the
    // square is 40 and y = 18 + (60 - 40) / 2 = 28; at 94 x 40 only 2 px remain, x = 46; too short
    // clamps the size to 0 and y to at most the height.
    const Case cases[] = {
        { 92, 98, { 16, 18, 60, 60 } },
        { 40, 98, { 0, 28, 40, 40 } },  // narrow: the square is centred vertically
        { 94, 40, { 46, 18, 2, 2 } },   // only 40 - 18 - 20 left for the dial
        { 50, 30, { 25, 18, 0, 0 } },
        { 50, 10, { 25, 10, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        Knob knob ("Gain");
        // setSize runs the knob's resized, which lays out the slider.
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.slider.getBounds(), c.dial) << c.w << " x " << c.h;
    }
}

TEST_F (KnobTest, SliderIsARotaryDialWithoutTextBox)
{
    Knob knob ("Gain");
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rotary = knob.slider.getRotaryParameters();
    // 1.25 pi to 2.75 pi is a 1.5 pi sweep, and stopAtEnd keeps a drag from wrapping past either
    // end.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_EQ (knob.slider.getMouseDragSensitivity(), 220);
    EXPECT_FALSE (knob.slider.getVelocityBasedMode());
    EXPECT_EQ (knob.slider.getParentComponent(), &knob);
    EXPECT_TRUE (knob.slider.isVisible());
}

TEST_F (KnobTest, ReadoutColourFollowsEnablementOfParents)
{
    juce::Component parent;
    // The knob's look-and-feel is found through its parent, so setting it once here covers the
    // knob; it is cleared again before the parent goes out of scope.
    parent.setLookAndFeel (&lookAndFeel);
    Knob knob ("Level");
    parent.addAndMakeVisible (knob);
    parent.setSize (94, 98);
    knob.setBounds (parent.getLocalBounds());
    knob.slider.setRange (0.0, 1.0);
    // 0.88 on 0..1 reads as "88 %", giving the readout strip text to colour.
    knob.slider.setValue (0.88);

    // The bottom 18 rows of the 98 px high knob, where the readout is drawn.
    const juce::Rectangle<int> readout (0, 80, 94, 18);

    // paint is called directly on a fresh image each time, so only the knob's own drawing lands in
    // it, not its slider child's.
    auto render = [&]
    {
        auto image = makeImage (94, 98);
        juce::Graphics g (image);
        knob.paint (g);
        return image;
    };

    const auto enabled = render();
    EXPECT_GT (countPixels (enabled, readout, kThemeAccent), 0);
    EXPECT_EQ (countPixels (enabled, readout, kThemeTextMuted), 0);

    // The knob itself stays enabled; JUCE's isEnabled also returns false when any ancestor is
    // disabled, which is what switches the readout to the muted colour.
    parent.setEnabled (false); // a switched-off ancestor disables the knob too
    const auto disabled = render();
    EXPECT_EQ (countPixels (disabled, readout, kThemeAccent), 0);
    EXPECT_GT (countPixels (disabled, readout, kThemeTextMuted), 0);

    parent.setLookAndFeel (nullptr);
}
} // namespace
