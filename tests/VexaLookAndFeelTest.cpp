/*
 * Checks the drawing and font rules of VexaLookAndFeel by rendering into transparent images and
 * comparing pixels, either against exact theme colours or against a second image drawn step by
 * step with plain Graphics calls. The fixture owns one look-and-feel per test and adds two pixel
 * scanners. KnobTest derives from it and fixes a knob's geometry so that points on the arc can be
 * sampled by angle. The last group covers the panel helpers and VexaPanel through the same image
 * comparisons.
 */
#include <gtest/gtest.h>

#include "core/FontLibrary.h"
#include "editor/VexaLookAndFeel.h"
#include "tests/support/ImageChecks.h"

#include <cmath>

namespace
{
using namespace zov;

// gtest builds a new fixture for each test, so state set on lf by one test never reaches the next.
class LookAndFeelTest : public ::testing::Test
{
protected:
    VexaLookAndFeel lf;

    // Starting from transparent black means any pixel with non-zero alpha was put there by the
    // drawing under test.
    static juce::Image blank (int w, int h) { return makeImage (w, h, juce::Colours::transparentBlack); }

    // Compares the whole ARGB value, alpha included, so antialiased edge pixels that only approach
    // the colour do not count. Returns on the first match, and false for an image with no pixels.
    static bool containsExactly (const juce::Image& image, juce::Colour colour)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                    return true;
        return false;
    }

    // Reports whether any pixel in the area has non-zero alpha, however faint. The area is
    // expected to lie inside the image.
    static bool anyPixelIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    }
};

//==============================================================================
TEST_F (LookAndFeelTest, DefaultSansSerifMapsToEmbeddedInterFaces)
{
    // The embedded typefaces come from the look-and-feel's own font library, so a null library
    // would make every lookup below meaningless.
    ASSERT_NE (lf.fontLibrary, nullptr);
    const auto interBold = lf.fontLibrary->getTypeface ("Inter Bold");
    const auto interRegular = lf.fontLibrary->getTypeface ("Inter Regular");
    ASSERT_NE (interBold, nullptr);
    ASSERT_NE (interRegular, nullptr);

    // Only the default sans-serif family is redirected, and the bold flag selects between the two
    // Inter faces.
    const auto& sans = juce::Font::getDefaultSansSerifFontName();
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (sans, 12.0f, juce::Font::bold)), interBold);
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (sans, 12.0f, juce::Font::plain)), interRegular);

    // Another family keeps the framework's own choice.
    const juce::Font serif (juce::Font::getDefaultSerifFontName(), 12.0f, juce::Font::plain);
    // A stock LookAndFeel_V4 gives the reference choice; names are compared because the two calls
    // may hand back different typeface objects for the same face.
    juce::LookAndFeel_V4 plain;
    const auto mapped = lf.getTypefaceForFont (serif);
    ASSERT_NE (mapped, nullptr);
    EXPECT_NE (mapped, interRegular);
    EXPECT_EQ (mapped->getName(), plain.getTypefaceForFont (serif)->getName());
}

TEST_F (LookAndFeelTest, WidgetFontHeightsFollowTheirBoxes)
{
    // Button fonts take the height passed to the call, while combo box fonts read the box's own
    // size, which is why the loop resizes the box before each check.
    struct Case { int height; float buttonFont; float comboFont; };
    // The expected values follow 0.46 × height for buttons, kept within 10..14, and 0.5 × height
    // for combo boxes, kept within 11..14. For example, 26 × 0.46 = 11.96 stays as it is, while 40
    // gives 18.4 and 20, both capped at 14.
    const Case cases[] = {
        { 18, 10.0f, 11.0f },  // 8.28 raised to 10; 9 raised to 11
        { 20, 10.0f, 11.0f },  // 9.2 raised to 10
        { 26, 11.96f, 13.0f },
        { 40, 14.0f, 14.0f },  // 18.4 and 20 capped at 14
    };

    juce::TextButton button ("B");
    juce::ComboBox box;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        EXPECT_NEAR (lf.getTextButtonFont (button, c.height).getHeight(), c.buttonFont, 1.0e-4f);
        box.setSize (120, c.height);
        EXPECT_NEAR (lf.getComboBoxFont (box).getHeight(), c.comboFont, 1.0e-4f);
    }

    // The popup menu font does not depend on any component size.
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_EQ (lf.getDefaultScrollbarWidth(), 8);
}

TEST_F (LookAndFeelTest, ComboTextSitsInsideTheArrowArea)
{
    juce::ComboBox box;
    box.setSize (150, 26);
    juce::Label label;
    lf.positionComboBoxText (box, label);
    // For a 150 × 26 box the label is inset 6 on the left and 1 at the top and bottom, and 20
    // pixels are left on the right for the arrow: 150 − 6 − 20 = 124 wide, 26 − 2 = 24 high.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (6, 1, 124, 24));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 13.0f);
}

TEST_F (LookAndFeelTest, ToggledOnButtonIgnoresHoverButShowsPress)
{
    juce::TextButton button ("ON");
    button.setBounds (0, 0, 80, 26);

    // Each render leaves a 2 pixel margin around the 80 × 26 button by moving the origin, so
    // anything drawn just past the bounds still lands in the image.
    const auto render = [&] (bool toggled, bool highlighted, bool down)
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        auto image = blank (84, 30);
        juce::Graphics g (image);
        g.setOrigin ({ 2, 2 });
        lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        return image;
    };

    // An on button must look the same whether or not it is hovered, but it must change when
    // pressed.
    const auto on = render (true, false, false);
    EXPECT_TRUE (sameImages (on, render (true, true, false)));
    EXPECT_FALSE (sameImages (on, render (true, false, true)));

    // The on body is the green gradient: at the top it is close to ff134a22.
    const auto top = on.getPixelAt (2 + 40, 2 + 2);
    // The sample lies 40 across and 2 down inside the button; green exceeding red by more than 30
    // confirms the on gradient and not the red passed as the background colour.
    EXPECT_GT (top.getGreen(), top.getRed() + 30);

    // An off button still reacts to hover and must differ from the on state.
    const auto off = render (false, false, false);
    EXPECT_FALSE (sameImages (off, render (false, true, false)));
    EXPECT_FALSE (sameImages (off, on));
}

TEST_F (LookAndFeelTest, ButtonTextColourFollowsEnabledAndToggleState)
{
    // Sets the button's bounds before drawing so the text is laid out in a known 120 × 30 area.
    const auto textColourOf = [&] (juce::Button& button, auto draw)
    {
        button.setBounds (0, 0, 120, 30);
        auto image = blank (120, 30);
        juce::Graphics g (image);
        draw (g);
        return image;
    };

    // The parent exists so that the button can be disabled through an ancestor rather than
    // directly.
    juce::Component parent;
    juce::TextButton button ("HHHH");
    parent.addAndMakeVisible (button);

    button.setToggleState (true, juce::dontSendNotification);
    auto image = textColourOf (button, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
    EXPECT_TRUE (containsExactly (image, kThemeAccent));

    // Disabled through an ancestor: muted, whatever the toggle state says.
    parent.setEnabled (false);
    image = textColourOf (button, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
    EXPECT_TRUE (containsExactly (image, kThemeTextMuted));
    EXPECT_FALSE (containsExactly (image, kThemeAccent));

    // A disabled toggle button still draws its text by its toggle state.
    juce::ToggleButton toggle ("HHHH");
    // For a ToggleButton, the toggle state decides the text colour even when the button is
    // disabled, unlike a TextButton.
    toggle.setEnabled (false);
    toggle.setToggleState (true, juce::dontSendNotification);
    image = textColourOf (toggle, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });
    EXPECT_TRUE (containsExactly (image, kThemeAccent));
    EXPECT_FALSE (containsExactly (image, kThemeTextMuted));
}

TEST_F (LookAndFeelTest, ToggleButtonLooksLikeATextButtonWithClampedFont)
{
    // 30 high: 30 x 0.44 = 13.2, clamped to 13; no tick box, text in the off colour.
    juce::ToggleButton toggle ("Grid");
    // The reference image below repeats the expected steps: an empty background, Inter Bold at 13
    // with kerning 0.06, the off colour, and the text fitted into the bounds inset by 4
    // horizontally and 2 vertically on one line.
    toggle.setBounds (0, 0, 90, 30);

    auto drawn = blank (90, 30);
    {
        juce::Graphics g (drawn);
        lf.drawToggleButton (g, toggle, false, false);
    }
    auto expected = blank (90, 30);
    {
        juce::Graphics g (expected);
        lf.drawButtonBackground (g, toggle, juce::Colours::transparentBlack, false, false);
        g.setFont (lf.fontLibrary->getFont ("Inter Bold", 13.0f).withExtraKerningFactor (0.06f));
        g.setColour (juce::Colour (0xffb9bec4));
        g.drawFittedText ("Grid", { 4, 2, 82, 26 }, juce::Justification::centred, 1);
    }
    EXPECT_TRUE (sameImages (drawn, expected));
}

//==============================================================================
// A knob 200 x 200 placed at (50, 50): centre (150, 150), arc radius 96.
class KnobTest : public LookAndFeelTest
{
protected:
    // Angles are in radians, measured clockwise from twelve o'clock, and span ±2.4 around the top
    // of the knob.
    static constexpr float startAngle = -2.4f, endAngle = 2.4f;
    static constexpr float centre = 150.0f, radius = 96.0f;

    // The slider only supplies the range, the value and the enabled state; the proportion passed
    // to drawRotarySlider is worked out from the same range, so the two always agree.
    juce::Image renderKnob (double minimum, double maximum, double value, bool enabled = true)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (minimum, maximum);
        slider.setValue (value, juce::dontSendNotification);
        slider.setEnabled (enabled);

        auto image = blank (300, 300);
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 50, 50, 200, 200, (float) slider.valueToProportionOfLength (value),
                             startAngle, endAngle, slider);
        return image;
    }

    // Converts an angle and a distance to a pixel, with x = centre + d·sin and y = centre − d·cos,
    // each rounded to the nearest pixel. For example, angle 1.2 at distance 96 gives 150 + 89.48 →
    // 239 and 150 − 34.79 → 115, so the pixel is (239, 115).
    static juce::Colour onArc (const juce::Image& image, float angle, float distance = radius)
    {
        return image.getPixelAt (juce::roundToInt (centre + distance * std::sin (angle)),
                                 juce::roundToInt (centre - distance * std::cos (angle)));
    }

    // Both colour tests need an exact ARGB match, so a sample taken on an antialiased edge would
    // fail both of them.
    static bool isAccent (juce::Colour c) { return c.getARGB() == kThemeAccent.getARGB(); }
    static bool isTrack (juce::Colour c) { return c.getARGB() == 0xff1c1f22; }
};

TEST_F (KnobTest, BipolarRangeGrowsTheArcFromTheMiddle)
{
    // These angles lie halfway between the middle of the arc (0) and either end (±2.4), so each
    // one tells which half of the arc is lit.
    const float left = -1.2f, right = 1.2f;

    struct Case { double minimum, maximum, value; bool leftLit, rightLit; };
    // A range crossing zero grows from the middle of the arc, while a range starting at zero grows
    // from the start. That is why value 1 in 0..2, a proportion of 0.5 and therefore angle 0,
    // lights only the left half.
    const Case cases[] = {
        { -1.0, 1.0, 0.0, false, false },  // zero length at the middle
        { -1.0, 1.0, 1.0, false, true },   // middle to end
        { -1.0, 1.0, -1.0, true, false },  // start to middle
        { 0.0, 2.0, 2.0, true, true },     // unipolar: from the start
        { 0.0, 2.0, 1.0, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.minimum) + ".." + juce::String (c.maximum) + " @ " + juce::String (c.value));
        const auto image = renderKnob (c.minimum, c.maximum, c.value);
        // Each sample point must be exactly the accent or exactly the track colour, never a blend
        // of the two.
        EXPECT_EQ (isAccent (onArc (image, left)), c.leftLit);
        EXPECT_EQ (isTrack (onArc (image, left)), ! c.leftLit);
        EXPECT_EQ (isAccent (onArc (image, right)), c.rightLit);
        EXPECT_EQ (isTrack (onArc (image, right)), ! c.rightLit);
    }
}

TEST_F (KnobTest, DisabledKnobIsMutedWithoutGlow)
{
    // Line width 14.7: a point 1.1 line widths outside the arc lies only in the glow.
    const float glowDistance = radius + 1.1f * 14.7f;

    const auto enabled = renderKnob (0.0, 2.0, 2.0, true);
    EXPECT_GT (onArc (enabled, 1.2f, glowDistance).getAlpha(), 0);

    const auto disabled = renderKnob (0.0, 2.0, 2.0, false);
    // When the knob is disabled, the value arc takes the muted text colour, the glow disappears,
    // and no pixel anywhere keeps the accent colour.
    EXPECT_EQ (onArc (disabled, 1.2f).getARGB(), kThemeTextMuted.getARGB());
    EXPECT_EQ (onArc (disabled, 1.2f, glowDistance).getAlpha(), 0);
    EXPECT_FALSE (containsExactly (disabled, kThemeAccent));
}

//==============================================================================
TEST_F (LookAndFeelTest, ScrollbarThumbBrightensUnderTheMouse)
{
    // A vertical bar whose thumb starts at 20 and is 40 long, so the thumb covers y 20..60; y 40
    // is its middle, and y 5 lies above it on the track.
    juce::ScrollBar bar (true);
    const auto thumbAlpha = [&] (bool over, bool down)
    {
        auto image = blank (8, 100);
        juce::Graphics g (image);
        lf.drawScrollbar (g, bar, 0, 0, 8, 100, true, 20, 40, over, down);
        EXPECT_EQ (image.getPixelAt (4, 5).getAlpha(), 0); // no track
        return (int) image.getPixelAt (4, 40).getAlpha();
    };

    // About 35% alpha at rest and about 70% when the mouse is over the thumb or pressing it;
    // pressing gives the same value as hovering.
    EXPECT_NEAR (thumbAlpha (false, false), 89, 1);
    EXPECT_NEAR (thumbAlpha (true, false), 179, 1);
    EXPECT_NEAR (thumbAlpha (false, true), 179, 1);
}

TEST_F (LookAndFeelTest, LabelTextIsUpperCaseAndLeavesItsFontSet)
{
    const juce::Rectangle<int> area (0, 0, 200, 20);

    auto captioned = blank (200, 20);
    {
        juce::Graphics g (captioned);
        drawLabelText (g, area, "Bass", juce::Justification::centredLeft);
        // drawLabelText must leave the Graphics font set to the caption font, and these checks run
        // before g goes out of scope.
        EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 11.0f);
        EXPECT_FLOAT_EQ (g.getCurrentFont().getExtraKerningFactor(), 0.14f);
    }

    auto expected = blank (200, 20);
    {
        juce::Graphics g (expected);
        g.setColour (kThemeTextDim);
        g.setFont (lf.fontLibrary->getFont ("Inter Bold", 11.0f).withExtraKerningFactor (0.14f));
        // The reference upper-cases the text itself, which is what the label helper is expected to
        // do to "Bass".
        g.drawText ("BASS", area.toFloat(), juce::Justification::centredLeft, true);
    }
    EXPECT_TRUE (sameImages (captioned, expected));
}

TEST_F (LookAndFeelTest, BrandHeaderWithoutBylineDrawsOnlyTheWord)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 600.0f, 60.0f);
    // Only the byline can reach this right half of the header, so a single lit pixel here shows
    // that a byline was drawn.
    const juce::Rectangle<int> bylineZone (300, 0, 300, 60); // well right of the word and its glow

    auto withByline = blank (600, 60);
    {
        juce::Graphics g (withByline);
        VexaLookAndFeel::drawBrandHeader (g, area, "KADO", "BY TALMOR  PULSOMAT PULSOMAT");
    }
    auto wordOnly = blank (600, 60);
    {
        juce::Graphics g (wordOnly);
        // An empty byline string means that only the word is drawn.
        VexaLookAndFeel::drawBrandHeader (g, area, "KADO", {});
    }

    EXPECT_TRUE (anyPixelIn (wordOnly, { 0, 0, 100, 60 }));
    EXPECT_TRUE (anyPixelIn (withByline, bylineZone));
    EXPECT_FALSE (anyPixelIn (wordOnly, bylineZone));
}

TEST_F (LookAndFeelTest, PanelBackgroundHasATopHighlightBetweenItsCorners)
{
    auto image = blank (60, 40);
    juce::Graphics g (image);
    // The panel is 30 high inside a 40-high image with corner radius 6, so rows 30..39 show only
    // what spills below the panel.
    VexaLookAndFeel::drawPanelBackground (g, { 0.0f, 0.0f, 60.0f, 30.0f }, 6.0f);

    // Row 1 carries a faint white line between the corners, lighter than the body just below it.
    EXPECT_GT (image.getPixelAt (30, 1).getRed(), image.getPixelAt (30, 3).getRed() + 6);
    EXPECT_EQ (image.getPixelAt (30, 15).getAlpha(), 255);
}

TEST_F (LookAndFeelTest, PanelBackgroundSkipsOnlyWorkThatCannotShow)
{
    // Every step drawn in full over the whole area: what the painter must match pixel for pixel,
    // whatever part of the panel is being repainted.
    const auto drawPlainly = [] (juce::Graphics& g, juce::Rectangle<float> area, float c)
    {
        // The steps are a 50% black shadow moved 2 down, a vertical gradient, a white sheen fading
        // from alpha 9 at the top-left to 0 at (0.4w, 0.6h), a 1 pixel outline inset by half a
        // pixel, and a highlight line.
        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle ({ x, y + 2.0f, w, h }, c);
        g.setGradientFill ({ kThemePanelTop, x, y, kThemePanelBottom, x, y + h, false });
        g.fillRoundedRectangle (area, c);
        g.setGradientFill ({ juce::Colours::white.withAlpha ((juce::uint8) 9), x, y,
                             juce::Colours::white.withAlpha ((juce::uint8) 0), x + 0.4f * w, y + 0.6f * h, false });
        g.fillRoundedRectangle (area, c);
        g.setColour (kThemeOutline);
        // The outline size is kept at zero or above, so a panel narrower or flatter than 1 pixel
        // does not get a negative rectangle.
        g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, c, 1.0f);
        // The line is drawn only when the straight part of the top edge has width. For the 9-wide
        // case, 19 − 6 = 13 is not greater than 16, so the line is skipped.
        if (x + w - c > x + c)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
            // The row is truncated to whole pixels, then moved one down: y = 4.7 puts the line at
            // row 5.
            g.fillRect (juce::Rectangle<float> (x + c, (float) (int) y + 1.0f, w - 2.0f * c, 1.0f));
        }
    };

    struct Case { juce::Rectangle<float> area; juce::Rectangle<int> repainted; const char* name; float scale = 1.0f; };
    // Each case pairs a panel with a clip region and sometimes a scale. drawPanelBackground may
    // leave out work only where doing so changes no pixel inside the clip.
    const Case cases[] = {
        { { 18.0f, 80.0f, 776.0f, 632.0f }, { 0, 0, 820, 720 }, "editor canvas column, whole" },
        { { 18.0f, 80.0f, 776.0f, 632.0f }, { 18, 654, 776, 58 }, "under the meter strip" },
        { { 18.0f, 80.0f, 776.0f, 632.0f }, { 18, 80, 776, 30 }, "header strip" },
        { { 3.3f, 4.7f, 120.6f, 40.2f }, { 0, 0, 820, 720 }, "fractional" },
        { { 10.0f, 10.0f, 9.0f, 300.0f }, { 0, 0, 820, 720 }, "narrower than its corners" },
        { { 10.0f, 10.0f, 300.0f, 8.0f }, { 0, 0, 820, 720 }, "flatter than its corners" },
        { { 10.0f, 10.0f, 0.0f, 0.0f }, { 0, 0, 820, 720 }, "empty" },
        { { 19.0f, 81.0f, 500.0f, 400.0f }, { 19, 380, 500, 58 }, "scaled display, lower strip", 1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto drawn = blank (820, 720);
        auto expected = blank (820, 720);
        {
            juce::Graphics g (drawn);
            // The transform and the clip are applied the same way to both images, so only the
            // painter itself can make them differ.
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.reduceClipRegion (c.repainted);
            VexaLookAndFeel::drawPanelBackground (g, c.area, 6.0f);
        }
        {
            juce::Graphics g (expected);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.reduceClipRegion (c.repainted);
            drawPlainly (g, c.area, 6.0f);
        }
        EXPECT_TRUE (sameImages (drawn, expected));
    }
}

TEST_F (LookAndFeelTest, PanelWithoutTitleDrawsOnlyItsBackgroundAndPassesClicks)
{
    // A panel built with an empty title.
    VexaPanel panel ({});
    panel.setBounds (0, 0, 200, 100);

    auto painted = blank (200, 100);
    {
        juce::Graphics g (painted);
        // Without a title, paint() must match drawPanelBackground over the panel's full bounds
        // with radius 6.
        panel.paint (g);
    }
    auto background = blank (200, 100);
    {
        juce::Graphics g (background);
        VexaLookAndFeel::drawPanelBackground (g, { 0.0f, 0.0f, 200.0f, 100.0f }, 6.0f);
    }
    EXPECT_TRUE (sameImages (painted, background));

    panel.title = "Spectrum";
    auto titled = blank (200, 100);
    {
        juce::Graphics g (titled);
        panel.paint (g);
    }
    EXPECT_FALSE (sameImages (titled, background));

    // Clicks on the panel reach what lies behind it.
    juce::Component parent, behind;
    parent.setBounds (0, 0, 200, 100);
    // getComponentAt finds nothing inside a component that is not visible, so the parent is shown
    // first.
    parent.setVisible (true);
    behind.setBounds (0, 0, 200, 100);
    parent.addAndMakeVisible (behind);
    // The panel is added last, so it sits above the other child. Getting that child back at (50,
    // 50) shows that the panel does not take the hit.
    parent.addAndMakeVisible (panel);
    EXPECT_EQ (parent.getComponentAt (50, 50), &behind);
}

TEST_F (LookAndFeelTest, LinearBarSliderUsesTheFrameworkDrawing)
{
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 100, 20);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);

    auto ours = blank (100, 20);
    {
        juce::Graphics g (ours);
        // The slider position 50 is the middle of the 0..100 track.
        lf.drawLinearSlider (g, 0, 0, 100, 20, 50.0f, 0.0f, 100.0f, juce::Slider::LinearBar, slider);
    }
    auto framework = blank (100, 20);
    {
        juce::Graphics g (framework);
        // The qualified call skips the override and runs the framework's own drawing, which our
        // version must reproduce exactly for LinearBar sliders.
        lf.juce::LookAndFeel_V4::drawLinearSlider (g, 0, 0, 100, 20, 50.0f, 0.0f, 100.0f,
                                                   juce::Slider::LinearBar, slider);
    }
    EXPECT_TRUE (sameImages (ours, framework));
}
} // namespace
