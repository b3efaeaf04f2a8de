#include <gtest/gtest.h>

#include "core/FontLibrary.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"
#include "editor/ColourSwatch.h"
#include "editor/VexaLookAndFeel.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/MessageLoop.h"

#include <juce_gui_extra/juce_gui_extra.h>

using namespace zov;

namespace
{
juce::MouseEvent clickOn (juce::Component& c, bool dragged)
{
    const juce::Point<float> pos (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, 1, dragged);
}

class ColourSwatchTest : public ::testing::Test
{
protected:
    std::shared_ptr<FontLibrary> fonts = FontLibrary::getSharedInstance();
    VisualSettings settings;

    void TearDown() override
    {
        if (auto* box = findOnDesktop<juce::CallOutBox>())
            box->dismiss();
        runMessageLoop (20);
    }
};

TEST_F (ColourSwatchTest, ChipTakesHalfTheWidthUpTo64)
{
    struct Case { int w, h; juce::Rectangle<float> chip; };
    const Case cases[] = {
        { 100, 30, { 51.0f, 3.0f, 48.0f, 24.0f } },
        { 200, 30, { 137.0f, 3.0f, 62.0f, 24.0f } },
        { 3, 4, { 3.0f, 3.0f, 0.0f, 0.0f } },
        { 1, 30, { 2.0f, 3.0f, 0.0f, 24.0f } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ColourSwatch::getChipArea (c.w, c.h), c.chip) << c.w << " x " << c.h;
}

TEST_F (ColourSwatchTest, ChipShowsTheSettingsColourOverADarkBacking)
{
    ColourSwatch swatch (settings, pal_primary, "Primary");
    swatch.setSize (100, 30);
    EXPECT_EQ (swatch.getTooltip(), "Click to pick a colour");
    EXPECT_EQ (swatch.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    auto centreOfChip = [&]
    {
        auto image = makeImage (100, 30);
        juce::Graphics g (image);
        swatch.paint (g);
        return image.getPixelAt (75, 15);
    };

    settings.setColour (pal_primary, 0xff123456);
    EXPECT_EQ (centreOfChip().getARGB(), 0xff123456u);

    // Half-transparent red over the 2a2a2a backing: opaque, between the two.
    settings.setColour (pal_primary, 0x80ff0000);
    const auto blended = centreOfChip();
    const auto expected = juce::Colour (0xff2a2a2a).overlaidWith (juce::Colour (0x80ff0000));
    EXPECT_EQ (blended.getAlpha(), 255);
    EXPECT_NEAR (blended.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (blended.getGreen(), expected.getGreen(), 2);
}

TEST_F (ColourSwatchTest, SetColourKeepsLowAlphaExactly)
{
    ColourSwatch swatch (settings, bg_col1, "Colour 1");
    swatch.setColour (0x0a112233);
    EXPECT_EQ (settings.state[getSettingIdentifier (bg_col1)].toString(), "a112233");
    EXPECT_EQ (settings.slots[bg_col1].colour, 0x0a112233u);
}

TEST_F (ColourSwatchTest, ClickOpensPickerThatWritesLive)
{
    settings.setColour (sp_col, 0xff336699);
    auto swatch = std::make_unique<ColourSwatch> (settings, sp_col, "Custom Colour");
    swatch->setBounds (40, 40, 180, 30);

    swatch->mouseUp (clickOn (*swatch, false));

    auto* box = findOnDesktop<juce::CallOutBox>();
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumChildComponents(), 1);
    auto* picker = dynamic_cast<juce::ColourSelector*> (box->getChildComponent (0));
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (picker->getName(), "colour");
    EXPECT_EQ (picker->getWidth(), 300);
    EXPECT_EQ (picker->getHeight(), 380);
    EXPECT_EQ (picker->getCurrentColour().getARGB(), 0xff336699u);
    EXPECT_EQ (settings.slots[sp_col].colour, 0xff336699u); // opening writes nothing

    picker->setCurrentColour (juce::Colour (0x80abcdef));
    runMessageLoop (30);
    EXPECT_EQ (settings.slots[sp_col].colour, 0x80abcdefu);

    // The swatch goes (the editor closes): the picker keeps working but writes nothing.
    swatch.reset();
    picker->setCurrentColour (juce::Colour (0xff000001));
    runMessageLoop (30);
    EXPECT_EQ (settings.slots[sp_col].colour, 0x80abcdefu);
}

TEST_F (ColourSwatchTest, DragOpensNothing)
{
    ColourSwatch swatch (settings, sp_col, "Custom Colour");
    swatch.setBounds (40, 40, 180, 30);
    swatch.mouseUp (clickOn (swatch, true));
    EXPECT_EQ (findOnDesktop<juce::CallOutBox>(), nullptr);
}
} // namespace
