/*
 * Exercises the colour swatch control: where its chip sits for a given size, what the chip paints,
 * how a colour is stored in the settings, and how a click opens a colour picker in a call-out box
 * that writes back live. Tests that open a picker leave the box either on the desktop or inside an
 * editor. The fixture's TearDown dismisses any box left on the desktop and waits until it is
 * deleted, so each test starts with none. The hover test puts a real window on screen, drives the
 * pointer through its peer, then samples the outline from a painted image.
 */
#include <gtest/gtest.h>

#include "core/FontLibrary.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"
#include "core/VisualizerProcessor.h"
#include "editor/ColourSwatch.h"
#include "editor/VexaLookAndFeel.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFolder.h"

#include <juce_gui_extra/juce_gui_extra.h>

using namespace zov;

namespace
{
// Builds a single-click event at (5, 5) inside c, with the press at the same place and time as the
// release; dragged marks the event as ending a drag, which DragOpensNothing expects to open no
// picker.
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
    // Holds a reference to the shared font library for the lifetime of each test.
    std::shared_ptr<FontLibrary> fonts = FontLibrary::getSharedInstance();
    VisualSettings settings;

    // Dismissing does not delete the box at once: the SafePointer turns null only once the box is
    // really gone, and the message loop runs until then so no picker outlives its test.
    void TearDown() override
    {
        if (auto* box = findOnDesktop<juce::CallOutBox>())
        {
            const juce::Component::SafePointer<juce::Component> open { box };
            box->dismiss();
            runMessageLoopUntil ([&open] { return open == nullptr; });
        }
    }
};

TEST_F (ColourSwatchTest, ChipTakesHalfTheWidthUpTo64)
{
    struct Case { int w, h; juce::Rectangle<float> chip; };
    // At 100 x 30 the chip spans x 51 to 99 and y 3 to 27; at 200 wide its width stops at 62;
    // sizes too small for a chip give zero width or height, never negative ones.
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

    // Paints the swatch into a fresh 100 x 30 image and samples (75, 15), the centre of the chip
    // that getChipArea gives for this size (x 51 to 99, y 3 to 27).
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
    // A tolerance of 2 per channel allows for rounding in the blend.
    EXPECT_NEAR (blended.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (blended.getGreen(), expected.getGreen(), 2);
}

TEST_F (ColourSwatchTest, SetColourKeepsLowAlphaExactly)
{
    ColourSwatch swatch (settings, bg_col1, "Colour 1");
    // The alpha byte 0x0a is below 0x10, so the stored text has no leading zero, yet the slot
    // reads back the full value with its low alpha.
    swatch.setColour (0x0a112233);
    EXPECT_EQ (settings.state[getSettingIdentifier (bg_col1)].toString(), "a112233");
    EXPECT_EQ (settings.slots[bg_col1].colour, 0x0a112233u);
}

TEST_F (ColourSwatchTest, ClickOpensPickerThatWritesLive)
{
    settings.setColour (sp_col, 0xff336699);
    auto swatch = std::make_unique<ColourSwatch> (settings, sp_col, "Custom Colour");
    swatch->setBounds (40, 40, 180, 30);

    // A release with no drag counts as a click; the swatch has no parent window here, and the
    // picker's box is looked for directly on the desktop.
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
    // Posted messages are pumped so any queued change notification from the picker reaches the
    // settings before the slot is read.
    deliverPostedMessages();
    EXPECT_EQ (settings.slots[sp_col].colour, 0x80abcdefu);

    // The swatch goes (the editor closes): the picker keeps working but writes nothing.
    swatch.reset();
    picker->setCurrentColour (juce::Colour (0xff000001));
    deliverPostedMessages();
    EXPECT_EQ (settings.slots[sp_col].colour, 0x80abcdefu);
}

TEST_F (ColourSwatchTest, OutlineShowsWhereTheMouseIs)
{
    // A window on the screen with the swatch in it, and the pointer moved there: the X server
    // is told, and so is the window, as a real move tells both.
    VexaLookAndFeel lookAndFeel;
    juce::Component window;
    window.setLookAndFeel (&lookAndFeel);
    window.setBounds (100, 100, 300, 100);
    ColourSwatch swatch (settings, sp_col, "Custom Colour");
    swatch.setBounds (20, 20, 200, 30);
    window.addAndMakeVisible (swatch);
    window.addToDesktop (0);
    window.setVisible (true);
    deliverPostedMessages();
    // Without a native peer the injected mouse move below would have nowhere to go, so the test
    // stops here.
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // The outline is a 1-pixel stroke on the chip's left edge: its outer half lies on the clear
    // pixel column just left of the chip, which then holds the outline's own colour.
    const auto chip = ColourSwatch::getChipArea (200, 30);
    // For a 200 x 30 swatch the chip starts at x 137, so the sample is taken at (136, 15).
    const juce::Point<int> outerEdge ((int) chip.getX() - 1, (int) chip.getCentreY());

    struct Case { const char* where; juce::Point<float> mouse; bool over; juce::Colour outline; };
    // Mouse points are in window coordinates and the swatch covers (20, 20) to (220, 50): (120,
    // 35) and (30, 35) both fall inside it, left of its chip, while (260, 80) falls outside.
    const Case cases[] = {
        { "over the swatch", { 120.0f, 35.0f }, true, kThemeAccent },
        { "beside it", { 260.0f, 80.0f }, false, juce::Colour (0xff5c5f63) },
        { "over its caption", { 30.0f, 35.0f }, true, kThemeAccent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        juce::Desktop::setMousePosition (window.localPointToGlobal (c.mouse).roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, c.mouse, {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        // The pointer's own events from the server may come later and tell the same story.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return swatch.isMouseOver() == c.over; }));

        auto image = makeImage (200, 30);
        juce::Graphics g (image);
        swatch.paint (g);
        const auto edge = image.getPixelAt (outerEdge.x, outerEdge.y);
        // The stroke's outer half only partly covers the column, so the check asks for some
        // coverage and a close colour rather than an exact pixel.
        EXPECT_GT (edge.getAlpha(), 64);
        EXPECT_NEAR (edge.getRed(), c.outline.getRed(), 3);
        EXPECT_NEAR (edge.getGreen(), c.outline.getGreen(), 3);
        EXPECT_NEAR (edge.getBlue(), c.outline.getBlue(), 3);
    }

    // The window leaves the screen and drops its look-and-feel before the locals are destroyed.
    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}

/** The picker as the user meets it inside editors: one or two open, then closed. */
TEST_F (ColourSwatchTest, PickerLivesInItsEditorAndClosesWithIt)
{
    // Gives the processors made below a private home folder rather than the user's own.
    usePrivateHomeFolder();

    // Pairs a processor with the editor it creates; the destructor releases the editor first, so
    // the editor never outlives its processor.
    struct Open
    {
        Open() : editor (processor.createEditorIfNeeded()) {}
        ~Open() { editor.reset(); }

        juce::CallOutBox* clickFirstSwatch()
        {
            // Returns nullptr when the editor has no swatch or the click opened no box; the box is
            // searched for among the editor's descendants, not on the desktop.
            auto* swatch = findDeep<ColourSwatch> (*editor);
            if (swatch == nullptr)
                return nullptr;
            swatch->mouseUp (clickOn (*swatch, false));
            return findDeep<juce::CallOutBox> (*editor);
        }

        VisualizerProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    auto first = std::make_unique<Open>();
    auto second = std::make_unique<Open>();
    // Each editor must have its own look-and-feel, or the checks below could not tell the two
    // boxes' looks apart.
    ASSERT_NE (&first->editor->getLookAndFeel(), &second->editor->getLookAndFeel());

    juce::Component::SafePointer<juce::CallOutBox> firstBox (first->clickFirstSwatch());
    juce::Component::SafePointer<juce::CallOutBox> secondBox (second->clickFirstSwatch());
    ASSERT_NE (firstBox, nullptr);
    ASSERT_NE (secondBox, nullptr);
    EXPECT_EQ (findOnDesktop<juce::CallOutBox>(), nullptr) << "no box of its own on the desktop";

    // Each draws with its own editor's look-and-feel, whichever editor opened last.
    EXPECT_EQ (&firstBox->getLookAndFeel(), &first->editor->getLookAndFeel());
    EXPECT_EQ (&secondBox->getLookAndFeel(), &second->editor->getLookAndFeel());

    // The second editor closes: its box goes with it, the first keeps its look.
    second.reset();
    // The box goes away only through the message loop, so the loop runs until the SafePointer sees
    // it deleted.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return secondBox == nullptr; }));
    ASSERT_NE (firstBox, nullptr);
    EXPECT_EQ (&firstBox->getLookAndFeel(), &first->editor->getLookAndFeel());

    first.reset();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return firstBox == nullptr; }));
    // With both editors closed, no picker is left holding modal state.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (ColourSwatchTest, DragOpensNothing)
{
    ColourSwatch swatch (settings, sp_col, "Custom Colour");
    swatch.setBounds (40, 40, 180, 30);
    // The same release as a click, but flagged as ending a drag.
    swatch.mouseUp (clickOn (swatch, true));
    EXPECT_EQ (findOnDesktop<juce::CallOutBox>(), nullptr);
}
} // namespace
