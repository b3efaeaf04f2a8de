/*
 * Tests the preset panel in two settings: PresetPanelTest builds it alone over its own
 * PresetManager and scratch folder and calls its methods directly, while PanelInEditorTest, and
 * UnsavedLookTest on top of it, put it inside a whole editor on the desktop and drive it through
 * the window peer with real clicks and key presses. A manager's changes reach the panel and editor
 * only through posted change messages, so most steps are followed by deliverPostedMessages or by
 * running the message loop until a condition holds. Dialogs are asynchronous: a test finds the
 * open box, answers it and waits for it to go before checking files, and TearDown cancels any
 * still open.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/FontLibrary.h"
#include "core/PresetManager.h"
#include "core/VisualSettings.h"
#include "editor/ChooserFolder.h"
#include "editor/ControlPanel.h"
#include "editor/PresetPanel.h"
#include "editor/VexaLookAndFeel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/PopupMenus.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchProcessor.h"

using namespace zov;

namespace
{
/** Waits until the box has gone, which it does once its answer has been acted on, and then
    until what that answer posted has been delivered. Whether it went. */
bool untilAnswered (const juce::Component::SafePointer<juce::Component>& box)
{
    // Waits first for the box to be destroyed, since its answer is acted on before it goes; the
    // posted messages are then delivered even when the wait timed out, so a failed wait still
    // leaves the queue drained.
    const auto gone = runMessageLoopUntil ([&box] { return box == nullptr; });
    deliverPostedMessages();
    return gone;
}

// Builds a PresetPanel on its own, 400 by 600, over a manager whose user folder is a fresh scratch
// folder, so tests can call its layout, painting and list methods with no editor around it.
class PresetPanelTest : public ::testing::Test
{
protected:
    std::shared_ptr<FontLibrary> fonts = FontLibrary::getSharedInstance();
    VexaLookAndFeel lookAndFeel;
    const ScratchFolder scratch { "kado-preset-panel" };
    const juce::File folder = scratch.getFile();
    VisualSettings settings;
    // Members are built in declaration order, so settings and folder exist before the manager that
    // is given them; moving the manager above them would hand it objects not yet built.
    PresetManager manager { settings, folder };
    // Held by pointer so SetUp can build it after the chooser folders are forgotten, and TearDown
    // can destroy it before the manager it was given.
    std::unique_ptr<PresetPanel> panel;

    void SetUp() override
    {
        ChooserFolder::forgetAll(); // each test starts as a run does
        panel = std::make_unique<PresetPanel> (manager);
        panel->setLookAndFeel (&lookAndFeel);
        // The size that every figure in LayoutAt400By600 is measured against.
        panel->setSize (400, 600);
    }

    void TearDown() override
    {
        // Dialogs left open by a failed step are cancelled first, while the panel that opened them
        // still exists.
        cancelOpenDialogs<juce::AlertWindow>();
        cancelOpenDialogs<juce::FileChooserDialogBox>();
        // The check is needed because DeleteAnswerAfterThePanelIsGoneDoesNothing destroys the
        // panel itself before TearDown runs.
        if (panel != nullptr)
            panel->setLookAndFeel (nullptr);
        panel.reset();
        // Messages posted during the destruction are handled now rather than during the next test.
        deliverPostedMessages();
    }

    // Index of the first manager item with this name, or -1 when none has it; factory rows come
    // first, so for a user preset named like a factory look it returns the factory row.
    int indexOf (const juce::String& name) const
    {
        for (int i = 0; i < manager.items.size(); ++i)
            if (manager.items[i].name == name)
                return i;
        return -1;
    }

    /** Saves a user preset and lets its change message reach the panel. */
    int saveUserPreset (const juce::String& name)
    {
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot return from a function that
        // returns int; a failed save then shows up as the -1 from indexOf.
        EXPECT_TRUE (manager.saveUserPreset (name));
        deliverPostedMessages();
        return indexOf (name);
    }

    // Paints one list row through the panel's own paintListBoxItem into a fresh image, by default
    // 300 by 30, the list's row height; the image starts fully transparent, which the check on a
    // row outside the list relies on.
    juce::Image paintRow (int row, bool selected, int width = 300, int height = 30)
    {
        auto image = makeImage (width, height);
        juce::Graphics g (image);
        panel->paintListBoxItem (row, g, width, height, selected);
        return image;
    }
};

//==============================================================================
TEST_F (PresetPanelTest, LayoutAt400By600)
{
    // At 400 by 600 the list keeps a 12-pixel margin each side (400 - 24 = 376) and starts at 40,
    // under the header; its height of 412 ends at 452, 8 pixels above the first row of buttons.
    EXPECT_EQ (panel->list.getBounds(), juce::Rectangle<int> (12, 40, 376, 412));

    // Three rows of buttons 30 high with 4-pixel gaps (460, 494, 528); the first two rows have
    // three columns of 121 with 4 between (14, 139, 264), the last row two columns of 184 (14,
    // 202).
    const std::pair<juce::Button*, juce::Rectangle<int>> expected[] = {
        { &panel->loadButton,       { 14, 460, 121, 30 } },
        { &panel->saveAsButton,     { 139, 460, 121, 30 } },
        { &panel->deleteButton,     { 264, 460, 121, 30 } },
        { &panel->randomizeButton,  { 14, 494, 121, 30 } },
        { &panel->importButton,     { 139, 494, 121, 30 } },
        { &panel->exportButton,     { 264, 494, 121, 30 } },
        { &panel->keepToggle,       { 14, 528, 184, 30 } },
        { &panel->openFolderButton, { 202, 528, 184, 30 } },
    };

    for (const auto& [button, bounds] : expected)
    {
        // The button's text goes into the failure message, so a wrong bound says which button it
        // was.
        EXPECT_EQ (button->getBounds(), bounds) << button->getButtonText();
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getParentComponent(), panel.get());
    }

    // A short panel gives the list what the buttons leave; a tiny one leaves it and the buttons empty.
    panel->setSize (400, 200);
    // At 200 tall, 400 less than 600, the list's height drops by exactly that, 412 to 12, while
    // the buttons keep their size and move up: 40 + 12 + 8 = 60.
    EXPECT_EQ (panel->list.getBounds(), juce::Rectangle<int> (12, 40, 376, 12));
    EXPECT_EQ (panel->loadButton.getBounds(), juce::Rectangle<int> (14, 60, 121, 30));
    panel->setSize (20, 20);
    // At 20 by 20 the margins use the whole panel: the list becomes an empty rectangle at its
    // top-left margin and the buttons get no width.
    EXPECT_EQ (panel->list.getBounds(), juce::Rectangle<int> (12, 12, 0, 0));
    EXPECT_EQ (panel->loadButton.getWidth(), 0);
    EXPECT_EQ (panel->openFolderButton.getWidth(), 0);
}

TEST_F (PresetPanelTest, ListShowsEveryItemAndTheCurrentOne)
{
    // Eleven rows with no user presets, the factory looks; rows are 30 high, the height paintRow
    // draws by default.
    EXPECT_EQ (panel->getNumRows(), 11);
    EXPECT_EQ (panel->list.getRowHeight(), 30);
    EXPECT_EQ (panel->list.getSelectedRow(), manager.currentIndex);

    // A new user preset sorts after the 11 factory rows, at index 11, and becomes the manager's
    // current item.
    const auto user = saveUserPreset ("Mine");
    ASSERT_EQ (user, 11);
    EXPECT_EQ (panel->getNumRows(), 12);
    EXPECT_EQ (panel->list.getSelectedRow(), user); // follows the manager's current item
}

TEST_F (PresetPanelTest, RowHighlightsNamesAndTags)
{
    // Loading factory row 0 afterwards makes row 0 current, so row 1 and the user row are neither
    // current nor selected unless a case selects them.
    const auto user = saveUserPreset ("Mine");
    manager.loadPreset (0);
    deliverPostedMessages();

    // Per case, the expected alpha of the highlight (128 the half-strength current-only fill, 255
    // the selected one, 0 none) and the colours the name and the tag must be drawn in.
    struct Case { int row; bool selected; int highlightAlpha; juce::Colour name; juce::Colour tag; };
    const Case cases[] = {
        { 0, false, 128, kThemeAccent, kThemeTextDim },    // current
        { 0, true, 255, kThemeAccent, kThemeTextDim },     // current and selected
        { 1, true, 255, kThemeText, kThemeTextDim },       // selected
        { 1, false, 0, kThemeText, kThemeTextDim },        // neither
        { user, false, 0, kThemeText, kThemeAccentLight }, // a user preset
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + (c.selected ? " selected" : ""));
        const auto image = paintRow (c.row, c.selected);
        // x 8, y 15 lies inside the highlight but left of the name, whose ink is looked for from x
        // 12.
        const auto corner = image.getPixelAt (8, 15); // inside the highlight, left of the text
        EXPECT_EQ (corner.getAlpha(), c.highlightAlpha);
        if (c.highlightAlpha > 0)
        {
            // Half-strength pixels are stored premultiplied: allow for the rounding.
            EXPECT_NEAR (corner.getRed(), kThemeSelection.getRed(), 2);
            EXPECT_NEAR (corner.getGreen(), kThemeSelection.getGreen(), 2);
            EXPECT_NEAR (corner.getBlue(), kThemeSelection.getBlue(), 2);
        }

        if (c.highlightAlpha == 0) // exact text colours only show on a clear background
        {
            // Name ink is searched in x 12 to 162 and tag ink in x 200 to 288, the right part of a
            // 300-wide row.
            EXPECT_GT (countPixels (image, { 12, 0, 150, 30 }, c.name), 0);
            EXPECT_GT (countPixels (image, { 200, 0, 88, 30 }, c.tag), 0);
        }
    }

    // A row outside the list draws nothing.
    const auto outside = paintRow (99, true);
    // An index past the list's end leaves all 9000 pixels transparent.
    EXPECT_EQ (countPixels (outside, { 0, 0, 300, 30 }, juce::Colours::transparentBlack), 300 * 30);
}

// The interface font has no CJK or emoji glyphs: such names are drawn from an installed face that
// has them. Alone, the font draws every missing character as the same box, so a name of one such
// character would paint its row exactly as a name that no face has does.
TEST_F (PresetPanelTest, NamesInOtherScriptsDrawTheirGlyphsNotBoxes)
{
    // Its row is painted first as the reference for a character drawn only as the missing-glyph
    // box.
    const auto noFaceHasIt = juce::String::charToString ((juce::juce_wchar) 0x10fffd);
    const auto boxRow = paintRow (saveUserPreset (noFaceHasIt), false);
    const juce::Rectangle<int> nameArea { 12, 0, 150, 30 };
    // Ink is the count of pixels in the 150 by 30 name area, 4500 in all, that are not fully
    // transparent.
    const auto inkIn = [&] (const juce::Image& image) { return 150 * 30 - countPixels (image, nameArea, juce::Colours::transparentBlack); };
    EXPECT_GT (inkIn (boxRow), 20) << "the box stays where no face has the character";

    // Each name must paint more than 20 pixels of ink and an image that differs from boxRow; a
    // name drawn as the box would match boxRow pixel for pixel.
    for (const auto* utf8 : { "\xe5\xa4\x9c", "\xf0\x9f\x8e\xa7", "\xed\x95\x9c" }) // U+591C, U+1F3A7, U+D55C
    {
        const juce::String name { juce::CharPointer_UTF8 (utf8) };
        // The trace shows the first character in hex, so a failing case names its code point.
        SCOPED_TRACE (juce::String::toHexString ((int) name[0]));
        const auto row = saveUserPreset (name);
        ASSERT_GE (row, 0);
        // The manager's item must carry the name unchanged, so the characters survive their way
        // into the list.
        EXPECT_EQ (manager.items[row].name, name);

        const auto image = paintRow (row, false);
        EXPECT_GT (inkIn (image), 20);
        EXPECT_FALSE (sameImages (image, boxRow));
    }
}

TEST_F (PresetPanelTest, SelectingARowSetsDeleteWithoutLoading)
{
    const auto user = saveUserPreset ("Mine");
    // Loading factory row 2 makes a factory look current, so DELETE starts disabled.
    manager.loadPreset (2);
    deliverPostedMessages();
    EXPECT_FALSE (panel->deleteButton.isEnabled());

    // Selecting is a highlight only: DELETE follows the selected row while the manager's current
    // index stays 2.
    panel->list.selectRow (user);
    EXPECT_TRUE (panel->deleteButton.isEnabled());
    EXPECT_EQ (manager.currentIndex, 2);

    // Row 5 is a factory row, which DELETE cannot act on.
    panel->list.selectRow (5);
    EXPECT_FALSE (panel->deleteButton.isEnabled());

    // LOAD loads the selection; with nothing selected it changes nothing.
    panel->list.selectRow (user);
    panel->loadButton.triggerClick();
    // The load runs from the message loop, so the test waits for the index to change instead of
    // checking right after the click.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager.currentIndex == user; })) << manager.currentIndex;

    // The selection is cleared twice: loading row 3 sends a change message that makes the panel
    // select the new current row, and the second clear undoes that so LOAD truly has nothing
    // selected.
    panel->list.deselectAllRows();
    manager.loadPreset (3);
    deliverPostedMessages();
    panel->list.deselectAllRows();
    panel->loadButton.triggerClick();
    deliverPostedMessages();
    // With nothing selected, LOAD left row 3 current.
    EXPECT_EQ (manager.currentIndex, 3);
}

TEST_F (PresetPanelTest, RandomLookLeavesNoRowCurrent)
{
    const auto user = saveUserPreset ("Mine");
    // Starts with the user row both current and selected, so the random look has a highlight to
    // take away.
    manager.loadPreset (user);
    deliverPostedMessages();
    ASSERT_EQ (panel->list.getSelectedRow(), user);

    panel->randomizeButton.triggerClick();
    // The random look's name goes into overrideName, not into any row.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager.overrideName.startsWith ("Random #"); })) << manager.overrideName;
    deliverPostedMessages(); // the change message it sent
    EXPECT_EQ (manager.currentIndex, user) << "the manager still counts from it";

    // The top bar shows the random name, so no row may claim to be current: none is
    // highlighted, none is drawn as current, and DELETE has no row to act on.
    EXPECT_EQ (panel->list.getNumSelectedRows(), 0);
    EXPECT_FALSE (panel->deleteButton.isEnabled());
    const auto image = paintRow (user, false);
    EXPECT_EQ (image.getPixelAt (8, 15).getAlpha(), 0);
    EXPECT_EQ (countPixels (image, { 12, 0, 150, 30 }, kThemeAccent), 0);
    // Without the current marking, the name is drawn in the plain text colour, not the accent.
    EXPECT_GT (countPixels (image, { 12, 0, 150, 30 }, kThemeText), 0);

    // A refresh (another preset saved) keeps it so.
    saveUserPreset ("Other");
    // Sets a name that no row has, as a restored random look would, and after the refresh no row
    // may be selected.
    manager.setCurrentByName ("Random #1");
    deliverPostedMessages();
    EXPECT_EQ (panel->list.getNumSelectedRows(), 0);
}

TEST_F (PresetPanelTest, HeaderCountsThePresets)
{
    // The header is the panel header painter's, with the count of the list in it.
    auto header = [this] (const juce::String& title)
    {
        // An empty title paints the panel itself; any other title paints a reference with the
        // look-and-feel's static painters, the background over 400 by 600 with radius 6 and the
        // header at 12, 4, 376 wide and 30 high. Only the top 400 by 40 is kept, so the images
        // compare the header alone.
        auto image = makeImage (400, 40);
        juce::Graphics g (image);
        if (title.isEmpty())
        {
            panel->paint (g);
        }
        else
        {
            VexaLookAndFeel::drawPanelBackground (g, { 0.0f, 0.0f, 400.0f, 600.0f }, 6.0f);
            VexaLookAndFeel::drawPanelHeader (g, { 12.0f, 4.0f, 376.0f, 30.0f }, title);
        }
        return image;
    };

    // The separator, given as UTF-8, sits between the title and the count.
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    // The panel must match the reference with 11 and differ from the one with 12, so the count is
    // really painted and not a fixed title.
    EXPECT_TRUE (sameImages (header ({}), header ("Presets" + dot + "11 total")));
    EXPECT_FALSE (sameImages (header ({}), header ("Presets" + dot + "12 total")));

    saveUserPreset ("Mine");
    // After one save the header shows 12.
    EXPECT_TRUE (sameImages (header ({}), header ("Presets" + dot + "12 total")));
}

TEST_F (PresetPanelTest, FooterShowsTheFolderInItsBox)
{
    // A folder path far too long for the line: the text fills its box and no more.
    manager.setUserFolder (folder.getChildFile (juce::String::repeatedString ("very long folder name ", 8)));
    // The folder name is eight repeats of a 22-character phrase, 176 characters, far wider than
    // the 376-pixel footer.
    deliverPostedMessages();

    auto image = makeImage (400, 600);
    {
        juce::Graphics g (image);
        panel->paint (g);
    }

    juce::Rectangle<int> inked;
    int brightest = 0;
    // Only the bottom 50 rows are scanned, where the footer lies; inked grows to the bounding box
    // of every pixel brighter than 0x50.
    for (int y = 550; y < 600; ++y)
        for (int x = 0; x < 400; ++x)
            if (brightness (image, x, y) > 0x50) // the panel's background is far darker than its text
            {
                inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });
                brightest = juce::jmax (brightest, brightness (image, x, y));
            }

    ASSERT_FALSE (inked.isEmpty());
    // The footer's box: the list's 12-pixel margins and 376 width, 18 high, starting 20 pixels
    // above the panel's bottom.
    const juce::Rectangle<int> footer (12, 580, 376, 18);
    EXPECT_TRUE (footer.contains (inked)) << inked.toString();
    // The ink must reach past x 364, within 24 pixels of the box's right edge at 388, and start
    // before x 16, close to its left edge at 12.
    EXPECT_GT (inked.getRight(), 388 - 24) << "the long text runs to the box's right end";
    EXPECT_LT (inked.getX(), 16);
    // Small glyphs never cover a whole pixel, so the dim text colour is an upper bound here,
    // well below the main text colour.
    EXPECT_LE (brightest, kThemeTextDim.getBlue());
    EXPECT_GT (brightest, 0x70);
}

TEST_F (PresetPanelTest, DeleteAsksAndDeletesOnlyOnConfirmation)
{
    // The preset must be current, and so selected, for DELETE to be enabled.
    const auto user = saveUserPreset ("Mine");
    const auto file = manager.items[user].file;
    ASSERT_TRUE (manager.loadPreset (user));
    deliverPostedMessages();
    EXPECT_TRUE (panel->deleteButton.isEnabled());

    panel->deleteButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::AlertWindow>() != nullptr; }));
    auto* box = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    // The description joins the box's title and the question, naming the preset in quotes.
    EXPECT_EQ (box->getDescription(), "Delete preset. Delete the user preset \"Mine\"?");
    EXPECT_EQ (box->getNumButtons(), 2);
    // The SafePointer turns null when the box is destroyed, which is what untilAnswered waits for.
    juce::Component::SafePointer<juce::Component> answered { box };
    box->exitModalState (0); // CANCEL
    ASSERT_TRUE (untilAnswered (answered));
    EXPECT_TRUE (file.existsAsFile());

    panel->deleteButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::AlertWindow>() != nullptr; }));
    box = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    answered = box;
    box->exitModalState (1); // DELETE
    ASSERT_TRUE (untilAnswered (answered));
    EXPECT_FALSE (file.existsAsFile());
    // After deleting, the list is back to the 11 factory rows.
    EXPECT_EQ (panel->getNumRows(), 11);
}

TEST_F (PresetPanelTest, DeleteAnswerAfterThePanelIsGoneDoesNothing)
{
    const auto user = saveUserPreset ("Mine");
    const auto file = manager.items[user].file;
    ASSERT_TRUE (manager.loadPreset (user));
    deliverPostedMessages();

    // The panel is destroyed while its question is still open; answering DELETE afterwards must
    // leave the file in place.
    panel->deleteButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::AlertWindow>() != nullptr; }));
    auto* box = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);

    // The look-and-feel is detached before the panel is destroyed, as TearDown does.
    panel->setLookAndFeel (nullptr);
    panel.reset();
    const juce::Component::SafePointer<juce::Component> answered { box };
    box->exitModalState (1);
    ASSERT_TRUE (untilAnswered (answered));
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (PresetPanelTest, KeepToggleMirrorsTheManager)
{
    // Counts the manager's change messages, to show that flipping the switch in the panel is
    // broadcast to other listeners.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;
    manager.addChangeListener (&counter);

    // The switch starts on, matching the manager's keepTextAndImages.
    EXPECT_TRUE (panel->keepToggle.getToggleState());
    panel->keepToggle.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! manager.keepTextAndImages; }));
    deliverPostedMessages(); // the change message it sent
    EXPECT_GE (counter.changes, 1) << "those who keep the switch elsewhere must hear of it";
    // The counter is a local, so it is removed before it goes out of scope while the manager lives
    // on.
    manager.removeChangeListener (&counter);

    manager.keepTextAndImages = true; // as a restored state would
    manager.sendChangeMessage();
    deliverPostedMessages();
    // A value set directly on the manager reaches the switch once a change message is delivered.
    EXPECT_TRUE (panel->keepToggle.getToggleState());
}

TEST_F (PresetPanelTest, ImportTakesExistingFilesOnly)
{
    // A second scratch folder, apart from the manager's user folder, holds the file to import.
    const ScratchFolder scratchOutside { "kado-preset-import" };
    const auto& outside = scratchOutside.getFile();
    ASSERT_TRUE (outside.createDirectory());
    const auto presetFile = outside.getChildFile ("Shared Look.zovpreset");
    {
        VisualSettings other;
        // A separate manager over default settings writes the file, so its content is a real
        // export.
        PresetManager otherManager (other, outside);
        ASSERT_TRUE (otherManager.exportPreset (presetFile));
    }

    panel->importButton.triggerClick();
    deliverPostedMessages();
    // An empty File answers the chooser with no choice, and nothing is imported.
    ASSERT_TRUE (answerFileChooser ({}));
    EXPECT_EQ (manager.items.size(), 11);

    // A folder chosen in the chooser is no preset file: nothing is imported and nothing is said.
    panel->importButton.triggerClick();
    deliverPostedMessages();
    ASSERT_TRUE (answerFileChooser (outside));
    EXPECT_EQ (manager.items.size(), 11);
    EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0);

    panel->importButton.triggerClick();
    deliverPostedMessages();
    ASSERT_TRUE (answerFileChooser (presetFile));
    // The preset is listed under the file's name without its extension, after the factory rows.
    EXPECT_GE (indexOf ("Shared Look"), 11);
    EXPECT_EQ (panel->getNumRows(), 12);
}

TEST_F (PresetPanelTest, ExportSuggestsTheShownNameAndWrites)
{
    manager.loadPreset (1);
    deliverPostedMessages();

    panel->exportButton.triggerClick();
    // The chooser opens asynchronously, so the test waits for it to appear on the desktop.
    ASSERT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; }));
    auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    auto* browser = findDeep<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    // Export opens the browser in save mode.
    EXPECT_TRUE (browser->isSaveMode());

    // A temporary file with the preset extension is the chosen target; it is removed again when
    // written goes out of scope.
    const juce::TemporaryFile written (".zovpreset");
    const auto& target = written.getFile();
    ASSERT_TRUE (answerFileChooser (target));
    EXPECT_TRUE (target.existsAsFile());

    // A newer chooser replaces the one in flight.
    panel->exportButton.triggerClick();
    deliverPostedMessages();
    panel->importButton.triggerClick();
    deliverPostedMessages();
    // Export and then import leave a single chooser on the desktop: the import's replaced the
    // export's.
    EXPECT_EQ (countOnDesktop<juce::FileChooserDialogBox>(), 1);
}
} // namespace

namespace
{
/** The preset panel in a whole editor on the screen, driven as a user drives it: real clicks
    on rows and buttons, answers to the boxes, keys typed into the save dialog. The user preset
    folder is the processor's scratch folder. */
class PanelInEditorTest : public ::testing::Test
{
protected:
    // usePrivateHomeFolder runs once for the whole suite, before any processor or editor is made.
    static void SetUpTestSuite() { usePrivateHomeFolder(); }

    void SetUp() override
    {
        ChooserFolder::forgetAll(); // each test starts as a run does
        // The user preset folder is emptied before the processor is made, so each test starts with
        // only the 11 factory rows.
        scratchPresetFolder().deleteRecursively();
        processor = std::make_unique<ScratchProcessor>();
        // createEditorIfNeeded returns the base editor type; the cast gives the VisualizerEditor
        // the tests drive, and a null result fails the next assertion.
        editor.reset (dynamic_cast<VisualizerEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        // The editor's timer is stopped, so its timer callback never runs between the test's own
        // steps.
        editor->stopTimer();
        // On the desktop the editor gets a peer, through which click and the key presses send
        // their events.
        editor->addToDesktop (0);
        editor->setVisible (true);

        auto* controls = findChildOfType<ControlPanel> (*editor);
        ASSERT_NE (controls, nullptr);
        // Tab 5 is the presets tab, the one later tests leave and come back to through
        // tabButtons[5].
        controls->setTab (5);
        panel = controls->presetPanel.get();
        ASSERT_NE (panel, nullptr);
        deliverPostedMessages();
        // outside is a folder away from the user presets, for files picked in the import and
        // export choosers.
        ASSERT_TRUE (outside.createDirectory().wasOk());
    }

    void TearDown() override
    {
        // Open dialogs are cancelled first; the editor is taken off the desktop and destroyed, and
        // its posted messages delivered, before the processor it was made from goes; the preset
        // folder is emptied last.
        cancelOpenDialogs<juce::AlertWindow>();
        cancelOpenDialogs<juce::FileChooserDialogBox>();
        editor->removeFromDesktop();
        editor.reset();
        deliverPostedMessages();
        processor.reset();
        scratchPresetFolder().deleteRecursively();
    }

    // The processor's manager, the same one the editor's top bar shows.
    PresetManager& manager() { return processor->presetManager; }

    int indexOf (const juce::String& name)
    {
        for (int i = 0; i < manager().items.size(); ++i)
            if (manager().items[i].name == name)
                return i;
        return -1;
    }

    // The path a user preset of this name has in the folder: the name plus the extension.
    juce::File userFile (const juce::String& name) { return scratchPresetFolder().getChildFile (name + ".zovpreset"); }

    /** Two user presets, Alpha and Bravo, with Bravo on screen. */
    void alphaAndBravoWithBravoShown()
    {
        // Saving each makes it current; loadByName then puts Bravo on screen and the delivery lets
        // the panel and top bar show it.
        for (const auto* name : { "Alpha", "Bravo" })
            ASSERT_TRUE (manager().saveUserPreset (name));
        ASSERT_TRUE (manager().loadByName ("Bravo"));
        deliverPostedMessages();
    }

    /** Left button down and up at a point of c (its middle by default), clicks times in quick
        succession, as the window system reports them. */
    void click (juce::Component& c, int clicks = 1, std::optional<juce::Point<int>> point = {})
    {
        // The peer is the editor's window, so events arrive where the window system delivers them
        // and reach c through hit testing.
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The point is converted to the editor's coordinates, which is what the peer expects.
        const auto at = editor->getLocalPoint (&c, point.value_or (c.getLocalBounds().getCentre())).toFloat();
        // Each press and release is stamped 20 ms after the last, close enough that successive
        // clicks count as one double click.
        auto time = juce::Time::currentTimeMillis();
        const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

        for (int i = 0; i < clicks; ++i)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, leftButton,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
        }
        deliverPostedMessages();
    }

    void clickRow (int row, int clicks = 1)
    {
        // The row is scrolled into view first, and the assertion stops a click from landing
        // outside the list when it cannot be.
        panel->list.scrollToEnsureRowIsOnscreen (row);
        const auto area = panel->list.getRowPosition (row, true);
        ASSERT_TRUE (panel->list.getLocalBounds().contains (area.getCentre())) << row;
        click (panel->list, clicks, area.getCentre());
    }

    // The currently modal component as an AlertWindow, or null when none is up or the modal one is
    // of another kind.
    static juce::AlertWindow* box() { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); }

    // Clicks a named button of the open box and waits for it to go; a failed ASSERT here returns
    // only from this helper, so the calling test carries on.
    static void answer (const juce::String& button)
    {
        ASSERT_NE (box(), nullptr) << button;
        const juce::Component::SafePointer<juce::Component> answered { box() };
        box()->triggerButtonClick (button);
        ASSERT_TRUE (untilAnswered (answered)) << button;
    }

    /** The list holds exactly the preset files in the folder now: it has been looked at. */
    bool listShowsTheFolder()
    {
        // Compares the user rows' files with the preset files on disk, both sorted, so the list's
        // order does not matter.
        juce::StringArray listed, found;
        for (const auto& item : manager().items)
            if (! item.isFactory)
                listed.add (item.file.getFullPathName());
        for (const auto& file : scratchPresetFolder().findChildFiles (juce::File::findFiles, false, "*.zovpreset"))
            found.add (file.getFullPathName());
        listed.sort (false);
        found.sort (false);
        return listed == found;
    }

    /** The preset list, the top bar's preset box and the manager agree on what is current. */
    void expectViewsShowTheCurrentLook()
    {
        auto& m = manager();
        const auto unsaved = m.overrideName.isNotEmpty();
        // An unsaved look has overrideName set and no selected row; otherwise the selected row is
        // the current index.
        EXPECT_EQ (panel->list.getSelectedRow(), unsaved ? -1 : m.currentIndex);
        EXPECT_LE (panel->list.getNumSelectedRows(), 1);

        const auto& item = m.items[m.currentIndex];
        // The combo shows the override name for an unsaved look, a factory name as it is, and a
        // user name followed by two spaces and "(user)".
        const auto comboText = unsaved ? m.overrideName : item.isFactory ? item.name : item.name + "  (user)";
        EXPECT_EQ (editor->getPresetCombo().getText(), comboText);
        // Combo ids are the item index plus 1, with 0 for nothing ticked.
        EXPECT_EQ (editor->getPresetCombo().getSelectedId(), unsaved ? 0 : m.currentIndex + 1) << "the ticked item";
    }

    std::unique_ptr<ScratchProcessor> processor;
    std::unique_ptr<VisualizerEditor> editor;
    PresetPanel* panel = nullptr;
    const ScratchFolder scratchOutside { "kado-panel-outside" };
    const juce::File outside = scratchOutside.getFile();
};

TEST_F (PanelInEditorTest, DeleteRemovesTheHighlightedPreset)
{
    // Per case: the preset on screen, the row highlighted and deleted, the one that must remain,
    // and whether the look is unsaved afterwards.
    struct Case { const char* shown; const char* highlighted; const char* kept; bool unsavedAfter; };
    const Case cases[] = {
        { "Bravo", "Alpha", "Bravo", false },         // another user preset is on screen
        { "Vexa theme", "Alpha", "Bravo", false },    // a factory look is on screen
        { "Bravo", "Bravo", "Alpha", true },          // the one on screen
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.highlighted) + " highlighted, " + c.shown + " shown");
        alphaAndBravoWithBravoShown();
        ASSERT_TRUE (manager().loadByName (c.shown));
        deliverPostedMessages();
        // A copy of the look before deleting, to prove deleting changes no setting.
        const auto look = processor->settings.state.createCopy();

        // "Vexa theme" is a factory row; highlighting it first checks that DELETE is off for
        // factory rows.
        clickRow (indexOf ("Vexa theme"));
        EXPECT_FALSE (panel->deleteButton.isEnabled()) << "a factory row cannot be deleted";

        clickRow (indexOf (c.highlighted));
        EXPECT_EQ (manager().getCurrentName(), c.shown) << "highlighting loads nothing";
        ASSERT_TRUE (panel->deleteButton.isEnabled());

        click (panel->deleteButton);
        ASSERT_NE (box(), nullptr);
        EXPECT_EQ (box()->getDescription(), juce::String ("Delete preset. Delete the user preset \"") + c.highlighted + "\"?");
        answer ("DELETE");

        EXPECT_FALSE (userFile (c.highlighted).exists());
        EXPECT_TRUE (userFile (c.kept).existsAsFile());
        EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0);

        // The look on screen never changes by deleting; a deleted current preset stays on
        // screen as an unsaved look of the same name.
        EXPECT_TRUE (processor->settings.state.isEquivalentTo (look));
        EXPECT_EQ (manager().getCurrentName(), c.shown);
        EXPECT_EQ (manager().overrideName.isNotEmpty(), c.unsavedAfter);
        expectViewsShowTheCurrentLook();

        // Resets for the next case: the remaining file goes and the list is reread, so
        // alphaAndBravoWithBravoShown starts from an empty folder again.
        userFile (c.kept).deleteFile();
        manager().refreshList();
        deliverPostedMessages();
    }
}

TEST_F (PanelInEditorTest, SaveBringsADeletedCurrentPresetBack)
{
    // Bravo is current and highlighted when it is deleted, so it stays on screen as an unsaved
    // look named Bravo.
    alphaAndBravoWithBravoShown();
    clickRow (indexOf ("Bravo"));
    click (panel->deleteButton);
    answer ("DELETE");
    ASSERT_FALSE (userFile ("Bravo").exists());

    // The top bar's SAVE proposes the unsaved look's name; saving writes Bravo back and makes it a
    // listed, current preset again.
    click (*findChild<juce::TextButton> (*editor, "SAVE"));
    ASSERT_NE (box(), nullptr);
    EXPECT_EQ (box()->getTextEditorContents ("name"), "Bravo");
    answer ("SAVE");

    EXPECT_TRUE (userFile ("Bravo").existsAsFile());
    EXPECT_TRUE (manager().overrideName.isEmpty());
    EXPECT_EQ (manager().getCurrentName(), "Bravo");
    expectViewsShowTheCurrentLook();
}

TEST_F (PanelInEditorTest, EveryFailureShowsOneBoxAndTheCurrentLookStays)
{
    // A file with the preset extension but plain text inside, for the import case.
    const auto notAPreset = outside.getChildFile ("notes.zovpreset");
    ASSERT_TRUE (notAPreset.replaceWithText ("shopping list"));

    // A non-empty folder where a file is expected: no write or delete gets rid of it.
    auto blockWith = [] (const juce::File& where)
    {
        where.deleteRecursively();
        // Returns whether the blocking folder with its "inside" file was made.
        return where.getChildFile ("inside").create().wasOk();
    };

    // Per case: a description, the actions that fail, the box's title, the file the box must name,
    // and words its reason must contain.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        const char* title;
        std::function<juce::File()> named;
        const char* reason;
    };

    const Case cases[] = {
        { "loading a damaged file",
          [&] { userFile ("Alpha").replaceWithText ("garbage"); clickRow (indexOf ("Alpha")); click (panel->loadButton); },
          "Load failed", [&] { return userFile ("Alpha"); }, "not a preset" },
        { "double-clicking a file deleted from outside",
          [&] { userFile ("Alpha").deleteFile(); clickRow (indexOf ("Alpha"), 2); },
          "Load failed", [&] { return userFile ("Alpha"); }, "could not be read" },
        { "importing a file that is not a preset",
          [&] { click (panel->importButton); answerFileChooser (notAPreset); },
          "Import failed", [&] { return notAPreset; }, "not a preset" },
        { "exporting onto a folder",
          [&] { blockWith (outside.getChildFile ("Blocked.zovpreset")); click (panel->exportButton);
                // The chosen target is the blocking folder itself.
                answerFileChooser (outside.getChildFile ("Blocked.zovpreset")); },
          "Export failed", [&] { return outside.getChildFile ("Blocked.zovpreset"); }, "could not be written" },
        { "saving where the folder cannot be made",
          [&] { scratchPresetFolder().deleteRecursively(); scratchPresetFolder().replaceWithText ("in the way");
                // The guard keeps a missing dialog from being dereferenced; answer then fails on
                // its own assertion.
                click (panel->saveAsButton); if (box() != nullptr) box()->getTextEditor ("name")->setText ("Kept");
                answer ("SAVE"); },
          "Save failed", [&] { return userFile ("Kept"); }, "could not be written" },
        { "deleting a file that will not go",
          [&] { clickRow (indexOf ("Alpha")); click (panel->deleteButton); blockWith (userFile ("Alpha")); answer ("DELETE"); },
          "Delete failed", [&] { return userFile ("Alpha"); }, "could not be written" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty folder, which also removes the file the save case put
        // where the folder belongs.
        scratchPresetFolder().deleteRecursively();
        alphaAndBravoWithBravoShown();
        const auto look = processor->settings.state.createCopy();

        c.act();
        ASSERT_TRUE (runMessageLoopUntil ([] { return box() != nullptr; }));
        deliverPostedMessages(); // a second box would be up by now

        EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 1);
        ASSERT_NE (box(), nullptr);
        EXPECT_EQ (box()->getName(), c.title);
        const auto said = box()->getDescription();
        // The box must name the full path of the file and give the reason.
        EXPECT_TRUE (said.contains (c.named().getFullPathName())) << said;
        EXPECT_TRUE (said.contains (c.reason)) << said;

        answer ("OK");
        EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0);
        // After OK, the look, the current name and both views are as they were before the failure.
        EXPECT_TRUE (processor->settings.state.isEquivalentTo (look));
        EXPECT_EQ (manager().getCurrentName(), "Bravo");
        expectViewsShowTheCurrentLook();

        // Removes Alpha, or the folder that blocked deleting it in the last case.
        userFile ("Alpha").deleteRecursively();
    }
}

TEST_F (PanelInEditorTest, ExportAppendsTheExtensionAndAsksBeforeReplacing)
{
    // Per case: the name typed in the chooser, the file that must be written, the answer to the
    // replace question if it is asked, and whether the file's content changes.
    struct Case { const char* chosen; const char* written; const char* answer; bool replaced; };
    const Case cases[] = {
        { "Club.v2", "Club.v2.zovpreset", nullptr, true },   // beside an existing Club.zovpreset
        { "Mix v1.2", "Mix v1.2.zovpreset", nullptr, true },
        { "Club", "Club.zovpreset", "CANCEL", false },       // the chooser asked about "Club", not this
        { "Club", "Club.zovpreset", "REPLACE", true },
    };

    // An older file whose name shares a prefix with "Mix v1.2"; it must never be touched.
    ASSERT_TRUE (outside.getChildFile ("Mix v1.zovpreset").replaceWithText ("old"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chosen) + " " + (c.answer != nullptr ? c.answer : ""));
        const auto club = outside.getChildFile ("Club.zovpreset");
        // Club.zovpreset must exist in every case, so the cases with a plain Club name have
        // something to ask about.
        if (! club.existsAsFile())
        {
            ASSERT_TRUE (club.replaceWithText ("old"));
        }

        const auto written = outside.getChildFile (c.written);
        // The content before, or empty when absent, to tell whether the file was written.
        const auto before = written.existsAsFile() ? written.loadFileAsString() : juce::String();

        click (panel->exportButton);
        ASSERT_TRUE (answerFileChooser (outside.getChildFile (c.chosen)));

        // Only a name that becomes an existing file once the extension is added is asked about:
        // "Club.v2" and "Mix v1.2" keep their dots and get .zovpreset appended, giving new files.
        if (c.answer != nullptr)
        {
            ASSERT_NE (box(), nullptr) << "an existing file is never replaced without the question";
            EXPECT_EQ (box()->getName(), "Replace file");
            EXPECT_TRUE (box()->getDescription().contains ("\"Club.zovpreset\" already exists"));
            answer (c.answer);
        }
        EXPECT_EQ (box(), nullptr);

        ASSERT_TRUE (written.existsAsFile());
        EXPECT_EQ (written.loadFileAsString() != before, c.replaced);
        if (c.replaced)
        {
            // A written file holds the current preset's name in its root's name attribute.
            EXPECT_EQ (juce::parseXML (written)->getStringAttribute ("name"), manager().getCurrentName());
        }
    }

    // No file without the extension is written for "Club.v2".
    EXPECT_FALSE (outside.getChildFile ("Club.v2").exists());
    EXPECT_EQ (outside.getChildFile ("Mix v1.zovpreset").loadFileAsString(), "old");
}

TEST_F (PanelInEditorTest, ExportSuggestsALegalFileInTheChosenFolder)
{
    // The export chooser starts in the desktop folder, as the expected suggestions show.
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    ASSERT_TRUE (desktop.createDirectory().wasOk());

    // Per case: the name on screen and the file name the chooser must suggest for it.
    struct Case { const char* shown; const char* suggested; };
    const Case cases[] = {
        { "../../x", "x.zovpreset" },                 // a restored name that points out of the folder
        { "AC/DC Live", "ACDC Live.zovpreset" },      // one that names a folder that does not exist
        { "Random #1234", "Random 1234.zovpreset" },  // a random look's name
        { "Vexa theme", "Vexa theme.zovpreset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        manager().setCurrentByName (c.shown); // as a restored state does
        deliverPostedMessages();

        click (panel->exportButton);
        auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);
        auto* browser = findDeep<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        // The suggestion is the chooser's selected file.
        const auto suggested = browser->getSelectedFile (0);
        EXPECT_EQ (suggested, desktop.getChildFile (c.suggested));

        // Accepting it writes that file, inside the folder, with the name as it is shown.
        ASSERT_TRUE (answerFileChooser (suggested));
        EXPECT_EQ (box(), nullptr);
        ASSERT_TRUE (desktop.getChildFile (c.suggested).existsAsFile());
        // The file name is made legal, but the name written inside the preset is the shown name
        // unchanged.
        EXPECT_EQ (juce::parseXML (desktop.getChildFile (c.suggested))->getStringAttribute ("name"), c.shown);
        EXPECT_EQ (manager().getCurrentName(), c.shown);
    }

    // Each case wrote its own file and nothing else, so the desktop holds exactly as many entries
    // as there are cases.
    EXPECT_EQ (desktop.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), (int) std::size (cases));
}

TEST_F (PanelInEditorTest, ClickHighlightsAndDoubleClickLoads)
{
    // "Neon Club" is a factory row past the first, while row 0 is current at the start.
    const auto row = indexOf ("Neon Club");
    ASSERT_GT (row, 0);

    // A single click selects without loading.
    clickRow (row);
    EXPECT_EQ (panel->list.getSelectedRow(), row);
    EXPECT_EQ (manager().currentIndex, 0);

    // Two clicks 20 ms apart load the row.
    clickRow (row, 2);
    EXPECT_EQ (manager().currentIndex, row);
    // Expected state: the factory preset's tree with every canvas, text-or-image and font setting
    // taken from the current state, so the load must set every other setting to the factory value
    // and leave those as they were.
    EXPECT_TRUE (processor->settings.state.isEquivalentTo (
        [&] { auto t = PresetManager::getFactoryPresetTree (manager().items[row].factoryIndex);
              for (int r = 0; r < kNumSettings; ++r)
                  if (PresetManager::isCanvasRow (r) || PresetManager::isTextOrImageRow (r) || kSettingSpecs[r].kind == SettingKind::Font)
                      t.setProperty (getSettingIdentifier (r), processor->settings.state[getSettingIdentifier (r)], nullptr);
              return t; }()));
    expectViewsShowTheCurrentLook();
}

TEST_F (PanelInEditorTest, SaveDialogTakesTypedNamesAndKeys)
{
    // RANDOM gives an unsaved look with a "Random #" name to start from.
    click (panel->randomizeButton);
    const auto randomName = manager().overrideName;
    ASSERT_TRUE (randomName.startsWith ("Random #"));
    expectViewsShowTheCurrentLook();

    // Names in UTF-8: one in other scripts reads back and is saved as typed.
    struct Case { const char* typed; int finalKey; bool saved; };
    // Per case: the text typed, the final key, and whether a file of that name must exist
    // afterwards.
    const Case cases[] = {
        { "\xe5\xa4\x9c\xf0\x9f\x8e\xa7 \xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c", juce::KeyPress::returnKey, true },
        { "Club Night", juce::KeyPress::returnKey, true },
        { "Never Kept", juce::KeyPress::escapeKey, false },
    };

    for (const auto& c : cases)
    {
        const auto typed = juce::String::fromUTF8 (c.typed);
        SCOPED_TRACE (typed);
        // Each case opens SAVE AS from the panel.
        click (panel->saveAsButton);
        auto* dialog = box();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Save preset");
        EXPECT_TRUE (dialog->getDescription().contains ("will be saved in " + scratchPresetFolder().getFullPathName()))
            << dialog->getDescription();

        // It proposes the name on screen, and the keyboard is in the name field, so typing
        // replaces the proposal.
        auto* field = dialog->getTextEditor ("name");
        EXPECT_EQ (field->getText(), manager().getCurrentName());
        // The field takes focus asynchronously, so typing waits until it has it.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return field->hasKeyboardFocus (false); }));

        auto* peer = dialog->getPeer();
        ASSERT_NE (peer, nullptr);
        // Each character goes through the dialog's peer as a key press carrying that character, as
        // typed text does.
        for (auto ch : typed)
            peer->handleKeyPress (juce::KeyPress ((int) ch, {}, ch));
        EXPECT_EQ (field->getText(), typed);

        const juce::Component::SafePointer<juce::Component> answered { dialog };
        // Return accepts the dialog and Escape dismisses it.
        peer->handleKeyPress (juce::KeyPress (c.finalKey));
        ASSERT_TRUE (untilAnswered (answered));
        EXPECT_EQ (box(), nullptr);
        EXPECT_EQ (userFile (typed).existsAsFile(), c.saved);
    }

    // The random name was only proposed and then replaced by typing, so no file of that name
    // exists.
    EXPECT_FALSE (userFile (randomName).exists());
    // The Escape case saved nothing, so the last name saved stays current.
    EXPECT_EQ (manager().getCurrentName(), "Club Night");
    expectViewsShowTheCurrentLook();
}
} // namespace

namespace
{
TEST_F (PresetPanelTest, ALongNameEndsInAnEllipsisBeforeItsTag)
{
    // The name is far wider than the row's name area, so it has to be cut.
    const auto user = saveUserPreset ("An evening of very long preset names that never seem to end at all");
    ASSERT_GE (user, 11);
    // Row 0 is made current so the user row is painted without any highlight.
    manager.loadPreset (0);
    deliverPostedMessages();

    // Ink of the name (text colour) and of the tag (the user tag's colour), column by column.
    const auto image = paintRow (user, false);
    // A pixel is ink of a colour when mostly opaque (alpha above 96) and within 60 in summed RGB
    // difference, so antialiased glyph pixels near the colour still count.
    auto isInkOf = [] (juce::Colour pixel, juce::Colour text)
    {
        return pixel.getAlpha() > 96 && std::abs (pixel.getRed() - text.getRed()) + std::abs (pixel.getGreen() - text.getGreen())
                                            + std::abs (pixel.getBlue() - text.getBlue()) < 60;
    };

    // The rightmost name ink and the leftmost tag ink, over every pixel of the row.
    int nameRight = -1, tagLeft = image.getWidth();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (isInkOf (pixel, kThemeText))
                nameRight = juce::jmax (nameRight, x);
            if (isInkOf (pixel, kThemeAccentLight))
                tagLeft = juce::jmin (tagLeft, x);
        }

    ASSERT_GE (nameRight, 0);
    ASSERT_LT (tagLeft, image.getWidth());
    EXPECT_LT (nameRight, tagLeft - 4) << "the name never runs under the tag";
    // The gap must exceed 4 pixels yet stay under 30, so the cut name ends close to the tag.
    EXPECT_GT (nameRight, tagLeft - 30) << "it is cut just before the tag, not dropped";
}

TEST_F (PanelInEditorTest, AUserPresetNamedAfterAFactoryLookStaysCurrentThroughARefresh)
{
    // A user preset file named like the factory look "Neon Club".
    const auto source = outside.getChildFile ("Neon Club.zovpreset");
    {
        VisualSettings other;
        PresetManager otherManager (other, outside);
        ASSERT_TRUE (otherManager.exportPreset (source));
    }

    click (panel->importButton);
    ASSERT_TRUE (answerFileChooser (source));
    // indexOfUserFile finds the row by file; a lookup by name would return the factory row first.
    const auto imported = manager().indexOfUserFile (userFile ("Neon Club"));
    ASSERT_GE (imported, 11);
    // Importing makes the imported preset current.
    EXPECT_EQ (manager().currentIndex, imported);

    // Another preset arrives from outside, sorted before it, and the list is shown again.
    ASSERT_TRUE (source.copyFileTo (userFile ("Aurora")));
    auto* controls = findChildOfType<ControlPanel> (*editor);
    // Leaving the presets tab and coming back rereads the folder.
    click (*controls->tabButtons[0]);
    click (*controls->tabButtons[5]);
    // Aurora lands at 11, the first user row.
    ASSERT_EQ (indexOf ("Aurora"), 11);

    const auto current = manager().currentIndex;
    // The current index follows the file, not the name, so it does not jump to the factory row.
    EXPECT_EQ (current, manager().indexOfUserFile (userFile ("Neon Club")));
    EXPECT_FALSE (manager().items[current].isFactory);
    EXPECT_EQ (editor->getPresetCombo().getText(), "Neon Club  (user)");
    EXPECT_TRUE (panel->deleteButton.isEnabled()) << "the user's row is highlighted, not the factory one";
    expectViewsShowTheCurrentLook();

    // DELETE speaks of that file too.
    click (panel->deleteButton);
    answer ("DELETE");
    EXPECT_FALSE (userFile ("Neon Club").exists());
    // indexOf returns the first match, so 2 here is the factory row, which the deletion left in
    // place.
    EXPECT_EQ (indexOf ("Neon Club"), 2) << "the factory look stays";
}

TEST_F (PanelInEditorTest, FilesAddedOrRemovedOutsideShowWhenThePanelOrWindowComesBack)
{
    auto* controls = findChildOfType<ControlPanel> (*editor);

    // A real window to go to: the server moves the keyboard there and back, so a late focus
    // event of the server's can never undo a move (one that no longer holds is ignored).
    juce::Component elsewhere;
    elsewhere.setWantsKeyboardFocus (true);
    elsewhere.setBounds (0, 0, 40, 40);
    elsewhere.addToDesktop (0);
    elsewhere.setVisible (true);

    // Gives a window the keyboard and waits until the focus is really inside it.
    auto focusOn = [] (juce::Component& window)
    {
        window.grabKeyboardFocus();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return window.hasKeyboardFocus (true); }));
    };

    // Per case: how the panel is left and how it is returned to.
    struct Case { const char* what; std::function<void()> leave, comeBack; };
    const Case cases[] = {
        { "another tab, then the presets again",
          [&] { click (*controls->tabButtons[1]); }, [&] { click (*controls->tabButtons[5]); } },
        { "another window, then this one again",
          [&] { focusOn (elsewhere);
                deliverPostedMessages(); }, // the panel hears that the focus left its window
          [&] { focusOn (*editor);
                ASSERT_TRUE (runMessageLoopUntil ([&] { return listShowsTheFolder(); }));
                deliverPostedMessages(); } }, // the change message the new list sent
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case rebuilds Alpha, Bravo and Charlie in an empty folder with Bravo current.
        scratchPresetFolder().deleteRecursively();
        alphaAndBravoWithBravoShown();
        ASSERT_TRUE (manager().saveUserPreset ("Charlie"));
        ASSERT_TRUE (manager().loadByName ("Bravo"));
        deliverPostedMessages();

        c.leave();
        // While away, Added is copied from Bravo and Alpha is deleted outside the manager.
        ASSERT_TRUE (userFile ("Bravo").copyFileTo (userFile ("Added")));
        ASSERT_TRUE (userFile ("Alpha").deleteFile());
        deliverPostedMessages();
        EXPECT_EQ (indexOf ("Added"), -1) << "nothing is looked at while away";
        c.comeBack();

        // On return the list has 14 rows: the 11 factory looks plus Bravo, Charlie and Added.
        EXPECT_GE (indexOf ("Added"), 11);
        EXPECT_EQ (indexOf ("Alpha"), -1);
        EXPECT_EQ (panel->getNumRows(), 14);
        EXPECT_EQ (box(), nullptr) << "a file that went away leaves without a box";
        EXPECT_EQ (manager().getCurrentName(), "Bravo");
        expectViewsShowTheCurrentLook();

        // The one on screen removed from outside: its row goes, the look stays as an unsaved one.
        const auto look = processor->settings.state.createCopy();
        // Second round: the current preset's own file is removed while away.
        c.leave();
        ASSERT_TRUE (userFile ("Bravo").deleteFile());
        c.comeBack();
        EXPECT_EQ (indexOf ("Bravo"), -1);
        EXPECT_EQ (box(), nullptr);
        EXPECT_EQ (manager().overrideName, "Bravo");
        EXPECT_TRUE (processor->settings.state.isEquivalentTo (look));
        expectViewsShowTheCurrentLook();
    }
}

TEST_F (PanelInEditorTest, AFailedImportWritesNothingAndNamesTheChosenFile)
{
    // Two files the importer rejects: one with the preset root but an unexpected child element,
    // one with another root element altogether.
    struct Case { const char* name; const char* text; };
    const Case cases[] = {
        { "No Look.zovpreset", "<ZOVPRESET name=\"No Look\"><OTHER/></ZOVPRESET>" },
        { "Other Root.zovpreset", "<ZOVSTATE><VISUAL sp_bars=\"100\"/></ZOVSTATE>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto chosen = outside.getChildFile (c.name);
        ASSERT_TRUE (chosen.replaceWithText (c.text));
        const auto look = processor->settings.state.createCopy();

        click (panel->importButton);
        ASSERT_TRUE (answerFileChooser (chosen));
        ASSERT_TRUE (runMessageLoopUntil ([] { return box() != nullptr; }));
        deliverPostedMessages(); // a second box would be up by now

        EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 1);
        ASSERT_NE (box(), nullptr);
        EXPECT_EQ (box()->getName(), "Import failed");
        // The box names the chosen file by its full path in quotes, not any copy in the user
        // folder.
        EXPECT_TRUE (box()->getDescription().contains ("\"" + chosen.getFullPathName() + "\" is not a preset"))
            << box()->getDescription();
        answer ("OK");

        // Nothing at all was written into the user folder.
        EXPECT_TRUE (scratchPresetFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty());
        EXPECT_EQ (panel->getNumRows(), 11);
        EXPECT_TRUE (processor->settings.state.isEquivalentTo (look));
        expectViewsShowTheCurrentLook();
    }
}

TEST_F (PanelInEditorTest, ArrowsStepPastADamagedPreset)
{
    // With the factory rows at 0 to 10 these are rows 11, 12 and 13; Bravo is then overwritten
    // with text so loading it fails.
    for (const auto* name : { "Alpha", "Bravo", "Charlie" })
        ASSERT_TRUE (manager().saveUserPreset (name));
    ASSERT_TRUE (userFile ("Bravo").replaceWithText ("damaged"));
    ASSERT_TRUE (manager().loadByName ("Charlie"));
    deliverPostedMessages();

    auto& previous = *findChild<juce::TextButton> (*editor, "<");
    auto& next = *findChild<juce::TextButton> (*editor, ">");
    // Row 10, the last factory look, is where the previous arrow lands from Alpha.
    const auto lastFactory = manager().items[10].name;

    // Per case: the arrow, the name shown after it, and the preset it failed on, if any.
    struct Case { juce::TextButton& arrow; juce::String shownAfter; const char* passedOver; };
    const Case cases[] = {
        { previous, "Alpha", "Bravo" },     // one box, then the next one that loads
        { previous, lastFactory, nullptr }, // and on from there without another
        { next, "Alpha", nullptr },
        { next, "Charlie", "Bravo" },       // the other way round too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arrow.getButtonText() + " to " + c.shownAfter);
        click (c.arrow);

        // A damaged preset brings one "Load failed" box naming its file, and the arrow has already
        // gone on to the next preset that loads.
        if (c.passedOver != nullptr)
        {
            EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 1);
            ASSERT_NE (box(), nullptr);
            EXPECT_EQ (box()->getName(), "Load failed");
            EXPECT_TRUE (box()->getDescription().contains (userFile (c.passedOver).getFullPathName())) << box()->getDescription();
            answer ("OK");
        }

        EXPECT_EQ (box(), nullptr);
        EXPECT_EQ (manager().getCurrentName(), c.shownAfter);
        expectViewsShowTheCurrentLook();
    }
}

TEST_F (PanelInEditorTest, ALongCyrillicNameIsSavedUnderAFileNameThatFits)
{
    // 130 characters, nearly all of two bytes: cut to 128 characters it is still 258 bytes with
    // the extension, past the 255 a Linux file name may have.
    const auto typed = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xd0\xad\xd0\xbb\xd0\xb5\xd0\xba\xd1\x82\xd1\x80\xd0\xbe"
                                                                             "\xd0\xbc\xd0\xb0\xd0\xb3\xd0\xbd\xd0\xb8\xd1\x82\xd0\xbd"
                                                                             "\xd1\x8b\xd0\xb9 "), 8).substring (0, 130);
    // Length counts characters, not bytes.
    ASSERT_EQ (typed.length(), 130);

    click (*findChild<juce::TextButton> (*editor, "SAVE"));
    ASSERT_NE (box(), nullptr);
    auto* field = box()->getTextEditor ("name");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return field->hasKeyboardFocus (false); }));
    auto* peer = box()->getPeer();
    ASSERT_NE (peer, nullptr);
    for (auto ch : typed)
        peer->handleKeyPress (juce::KeyPress ((int) ch, {}, ch));
    EXPECT_EQ (field->getText(), typed);
    const juce::Component::SafePointer<juce::Component> answered { box() };
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (untilAnswered (answered));

    EXPECT_EQ (box(), nullptr) << "saved, no box";
    // One file only is written, under a shortened name.
    const auto files = scratchPresetFolder().findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_EQ (files.size(), 1);
    const auto written = files.getFirst();
    // The name fits the byte limit, and the bound above 240 shows the cut took no more than it
    // needed.
    EXPECT_LE (written.getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_GT (written.getFileName().getNumBytesAsUTF8(), 240u) << "only as much is cut as must be";
    EXPECT_TRUE (written.getFileName().endsWith (".zovpreset"));
    // The file name is a prefix of the typed name, and that shortened name becomes the current
    // preset's name.
    EXPECT_TRUE (typed.startsWith (written.getFileNameWithoutExtension()));
    EXPECT_EQ (manager().getCurrentName(), written.getFileNameWithoutExtension());
    expectViewsShowTheCurrentLook();
}

TEST_F (PanelInEditorTest, TheBoxSaysWhenTheNameIsTheCause)
{
    // A name chosen in the export dialog is the user's own, so it is not cut: it is refused, and
    // the box blames the name rather than the folder.
    const auto chosen = outside.getChildFile (juce::String::repeatedString ("x", 250));

    click (panel->exportButton);
    ASSERT_TRUE (answerFileChooser (chosen));
    ASSERT_TRUE (runMessageLoopUntil ([] { return box() != nullptr; }));

    ASSERT_NE (box(), nullptr);
    EXPECT_EQ (box()->getName(), "Export failed");
    EXPECT_TRUE (box()->getDescription().contains ("name is too long")) << box()->getDescription();
    EXPECT_FALSE (box()->getDescription().contains ("folder")) << box()->getDescription();
    answer ("OK");
    // The outside folder stays empty: nothing was left behind.
    EXPECT_TRUE (outside.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
}

TEST_F (PanelInEditorTest, SavingScrollsTheListToTheNewCurrentRow)
{
    // Twenty user presets, "Look 00" to "Look 19", zero-padded so they sort in number order at
    // rows 11 to 30.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (manager().saveUserPreset ("Look " + juce::String (i).paddedLeft ('0', 2)));
    ASSERT_TRUE (manager().loadPreset (0));
    deliverPostedMessages();
    // The list is scrolled to its top.
    panel->list.scrollToEnsureRowIsOnscreen (0);

    auto rowIsShown = [this] (int row)
    {
        return panel->list.getLocalBounds().contains (panel->list.getRowPosition (row, true));
    };
    ASSERT_TRUE (rowIsShown (0));
    // Row 30, the last, must be out of view before saving.
    ASSERT_FALSE (rowIsShown (30)) << "the list must be long enough to scroll";

    click (panel->saveAsButton);
    ASSERT_NE (box(), nullptr);
    box()->getTextEditor ("name")->setText ("Zulu");
    answer ("SAVE");

    const auto saved = indexOf ("Zulu");
    // "Zulu" sorts after every "Look" name, so it lands at 31, the new last row, and the list has
    // to scroll to it.
    ASSERT_EQ (saved, 31);
    EXPECT_EQ (manager().currentIndex, saved);
    EXPECT_TRUE (rowIsShown (saved));
    expectViewsShowTheCurrentLook();
}
} // namespace

namespace
{
/** The preset panel in an editor whose look was saved as a user preset named like a factory look,
    and whose file then goes: the look stays as an unsaved look, and nothing of that name claims it. */
class UnsavedLookTest : public PanelInEditorTest
{
protected:
    // The index of the factory look "Neon Club" in the list.
    static constexpr int factoryNeonClub = 2;

    /** RANDOM in the top bar, then SAVE with the name typed in and Return: the random look is
        now the user preset "Neon Club". */
    void saveARandomLookAsNeonClub()
    {
        // RANDOM makes the look unsaved before SAVE.
        click (*findChild<juce::TextButton> (*editor, "RANDOM"));
        ASSERT_TRUE (manager().isUnsavedLook());

        click (*findChild<juce::TextButton> (*editor, "SAVE"));
        ASSERT_NE (box(), nullptr);
        auto* field = box()->getTextEditor ("name");
        ASSERT_TRUE (runMessageLoopUntil ([&] { return field->hasKeyboardFocus (false); }));
        auto* peer = box()->getPeer();
        for (auto ch : juce::String ("Neon Club"))
            peer->handleKeyPress (juce::KeyPress ((int) ch, {}, ch));
        const juce::Component::SafePointer<juce::Component> answered { box() };
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (untilAnswered (answered));

        ASSERT_TRUE (userFile ("Neon Club").existsAsFile());
        // The combo marks it as the user preset, not the factory one.
        ASSERT_EQ (editor->getPresetCombo().getText(), "Neon Club  (user)");
        // The shown item is the user file's row, not its factory namesake.
        ASSERT_EQ (manager().getShownItemIndex(), manager().indexOfUserFile (userFile ("Neon Club")));
    }

    /** A new processor given the state the old one saves (as a host or the standalone program
        keeps it between runs), with a new editor showing the presets. */
    void saveQuitAndStartAgain()
    {
        // The state is taken before anything is torn down; the editor goes before the processor it
        // was made from, and the new processor gets the saved block before its editor is made.
        const auto block = processor->state();
        editor->removeFromDesktop();
        editor.reset();
        deliverPostedMessages();
        processor.reset();

        processor = std::make_unique<ScratchProcessor>();
        processor->setStateInformation (block.getData(), (int) block.getSize());
        editor.reset (dynamic_cast<VisualizerEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->stopTimer();
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto* controls = findChildOfType<ControlPanel> (*editor);
        controls->setTab (5);
        panel = controls->presetPanel.get();
        deliverPostedMessages();
    }

    /** Opens the top bar's preset menu with a click on the box. */
    juce::Component* openPresetMenu()
    {
        click (editor->getPresetCombo());
        // The menu opens asynchronously; whatever findOpenMenu returns is passed on, even after a
        // failed wait, so callers check it for null.
        runMessageLoopUntil ([] { return findOpenMenu() != nullptr; });
        return findOpenMenu();
    }

    /** Whether the look on screen is the factory look's, as loading it over this look gives it. */
    bool showsFactoryLook (int factoryIndex)
    {
        // Loading over a copy of the shown state keeps the settings a load leaves alone as they
        // are, so the comparison checks every other setting against the factory look's.
        VisualSettings expected;
        expected.replaceState (processor->settings.state.createCopy());
        // The loader's folder is the outside folder rather than the user folder.
        PresetManager loader (expected, outside);
        loader.keepTextAndImages = manager().keepTextAndImages;
        return loader.loadPreset (factoryIndex) && expected.state.isEquivalentTo (processor->settings.state);
    }
};

TEST_F (UnsavedLookTest, ALookWhosePresetWentIsNoListedPresetAndChoosingANamesakeLoadsIt)
{
    auto* controls = findChildOfType<ControlPanel> (*editor);

    // Per case: how the user file of "Neon Club" is taken away.
    struct Case { const char* what; std::function<void()> takeTheFileAway; };
    const Case cases[] = {
        { "deleted in the list", [&]
          {
              clickRow (manager().indexOfUserFile (userFile ("Neon Club")));
              click (panel->deleteButton);
              answer ("DELETE");
          } },
        { "removed from outside while another tab was shown", [&]
          {
              click (*controls->tabButtons[1]);
              ASSERT_TRUE (userFile ("Neon Club").deleteFile());
              click (*controls->tabButtons[5]);
          } },
        { "deleted, then the state saved and restored after a restart", [&]
          {
              clickRow (manager().indexOfUserFile (userFile ("Neon Club")));
              click (panel->deleteButton);
              answer ("DELETE");
              saveQuitAndStartAgain();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty folder and a reread list before saving the random look as
        // "Neon Club".
        scratchPresetFolder().deleteRecursively();
        manager().refreshList();
        saveARandomLookAsNeonClub();
        const auto randomLook = processor->settings.state.createCopy();

        c.takeTheFileAway();
        // The restart case replaces the panel, so the pointer is checked again.
        ASSERT_NE (panel, nullptr);
        auto& combo = editor->getPresetCombo();

        // The random look stays on screen as an unsaved look: its name shown, nothing ticked or
        // highlighted, not even the factory look of the same name.
        EXPECT_FALSE (userFile ("Neon Club").exists());
        EXPECT_TRUE (processor->settings.state.isEquivalentTo (randomLook));
        EXPECT_TRUE (manager().isUnsavedLook());
        EXPECT_EQ (manager().getCurrentName(), "Neon Club");
        EXPECT_EQ (combo.getText(), "Neon Club");
        EXPECT_EQ (combo.getSelectedId(), 0);
        EXPECT_EQ (panel->list.getSelectedRow(), -1);
        expectViewsShowTheCurrentLook();

        auto* menu = openPresetMenu();
        ASSERT_NE (menu, nullptr);
        // Counts the ticked menu items and the items titled "Neon Club".
        int ticked = 0, namesakes = 0;
        for (const auto& item : itemsOf (*menu))
        {
            ticked += item.ticked ? 1 : 0;
            namesakes += item.text == "Neon Club" ? 1 : 0;
        }
        EXPECT_EQ (ticked, 0) << "no item is the look on screen";
        EXPECT_EQ (namesakes, 1) << "the factory look";

        // Choosing the factory look of that name loads it.
        ASSERT_TRUE (chooseOpenMenuItem ("Neon Club"));
        deliverPostedMessages();
        EXPECT_FALSE (manager().isUnsavedLook());
        EXPECT_EQ (manager().getShownItemIndex(), factoryNeonClub);
        EXPECT_TRUE (showsFactoryLook (factoryNeonClub));
        EXPECT_FALSE (processor->settings.state.isEquivalentTo (randomLook));
        // The combo id is the factory index plus 1.
        EXPECT_EQ (combo.getSelectedId(), factoryNeonClub + 1);
        EXPECT_EQ (panel->list.getSelectedRow(), factoryNeonClub);
        expectViewsShowTheCurrentLook();
    }
}
} // namespace

namespace
{
TEST_F (PanelInEditorTest, FilesChangedOutsideShowWhenCleanModeOrAHiddenWindowEnds)
{
    // Key presses are sent through the editor's peer.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // F as the window system delivers it, with the keyboard focus in the editor.
    auto pressF = [&]
    {
        // The editor must hold the keyboard focus for F to reach it.
        editor->grabKeyboardFocus();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->hasKeyboardFocus (true); }));
        peer->handleKeyPress (juce::KeyPress ('f', {}, 'f'));
        deliverPostedMessages();
    };

    // In each, the panel's parent or window is hidden, never the panel itself, and the keyboard
    // focus never leaves the window.
    struct Case { const char* what; std::function<void()> hide, show; };
    // Per case: how the panel is hidden and how it is shown again.
    const Case cases[] = {
        { "F, then F again", pressF, pressF },
        { "CLEAN, then EXIT CLEAN MODE",
          [&] { click (*findChild<juce::TextButton> (*editor, "CLEAN")); },
          [&] { click (*findChild<juce::TextButton> (*editor, "EXIT CLEAN MODE")); } },
        { "the window hidden and shown again",
          [&] { editor->setVisible (false); deliverPostedMessages(); },
          [&] { editor->setVisible (true); deliverPostedMessages(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        scratchPresetFolder().deleteRecursively();
        alphaAndBravoWithBravoShown();
        // The panel must show before hide() and not after it, so each case really hides it and
        // brings it back.
        ASSERT_TRUE (panel->isShowing());

        c.hide();
        ASSERT_FALSE (panel->isShowing());
        ASSERT_TRUE (userFile ("Bravo").copyFileTo (userFile ("Added")));
        ASSERT_TRUE (userFile ("Alpha").deleteFile());
        deliverPostedMessages();
        EXPECT_EQ (indexOf ("Added"), -1) << "nothing is looked at while hidden";

        c.show();
        ASSERT_TRUE (panel->isShowing());
        EXPECT_TRUE (listShowsTheFolder());
        EXPECT_EQ (indexOf ("Alpha"), -1);
        // 13 rows: the 11 factory looks plus Bravo and Added, with Alpha gone.
        EXPECT_EQ (panel->getNumRows(), 13);
        EXPECT_EQ (manager().getCurrentName(), "Bravo");
        expectViewsShowTheCurrentLook();

        // The new row is there to load.
        const auto added = indexOf ("Added");
        ASSERT_GE (added, 11);
        // A double click on the new row loads it with no box.
        clickRow (added, 2);
        EXPECT_EQ (box(), nullptr);
        EXPECT_EQ (manager().getShownItemIndex(), indexOf ("Added"));
    }
}
} // namespace
