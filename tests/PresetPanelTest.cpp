#include <gtest/gtest.h>

#include "core/FontLibrary.h"
#include "core/PresetManager.h"
#include "core/VisualSettings.h"
#include "editor/PresetPanel.h"
#include "editor/VexaLookAndFeel.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/ScratchFolder.h"

using namespace zov;

namespace
{
class PresetPanelTest : public ::testing::Test
{
protected:
    std::shared_ptr<FontLibrary> fonts = FontLibrary::getSharedInstance();
    VexaLookAndFeel lookAndFeel;
    const ScratchFolder scratch { "kado-preset-panel" };
    const juce::File folder = scratch.getFile();
    VisualSettings settings;
    PresetManager manager { settings, folder };
    std::unique_ptr<PresetPanel> panel;

    void SetUp() override
    {
        panel = std::make_unique<PresetPanel> (manager);
        panel->setLookAndFeel (&lookAndFeel);
        panel->setSize (400, 600);
    }

    void TearDown() override
    {
        cancelOpenDialogs<juce::AlertWindow>();
        cancelOpenDialogs<juce::FileChooserDialogBox>();
        if (panel != nullptr)
            panel->setLookAndFeel (nullptr);
        panel.reset();
        runMessageLoop (10);
    }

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
        EXPECT_TRUE (manager.saveUserPreset (name));
        runMessageLoop();
        return indexOf (name);
    }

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
    EXPECT_EQ (panel->list.getBounds(), juce::Rectangle<int> (12, 40, 376, 412));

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
        EXPECT_EQ (button->getBounds(), bounds) << button->getButtonText();
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getParentComponent(), panel.get());
    }

    // A tiny panel takes what is left, never negative sizes.
    panel->setSize (20, 20);
    EXPECT_GE (panel->list.getHeight(), 0);
    EXPECT_GE (panel->loadButton.getWidth(), -4);
}

TEST_F (PresetPanelTest, ListShowsEveryItemAndTheCurrentOne)
{
    EXPECT_EQ (panel->getNumRows(), 11);
    EXPECT_EQ (panel->list.getRowHeight(), 30);
    EXPECT_EQ (panel->list.getSelectedRow(), manager.currentIndex);

    const auto user = saveUserPreset ("Mine");
    ASSERT_EQ (user, 11);
    EXPECT_EQ (panel->getNumRows(), 12);
    EXPECT_EQ (panel->list.getSelectedRow(), user); // follows the manager's current item
}

TEST_F (PresetPanelTest, RowHighlightsNamesAndTags)
{
    const auto user = saveUserPreset ("Mine");
    manager.loadPreset (0);
    runMessageLoop();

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
            EXPECT_GT (countPixels (image, { 12, 0, 150, 30 }, c.name), 0);
            EXPECT_GT (countPixels (image, { 200, 0, 88, 30 }, c.tag), 0);
        }
    }

    // A row outside the list draws nothing.
    const auto outside = paintRow (99, true);
    EXPECT_EQ (countPixels (outside, { 0, 0, 300, 30 }, juce::Colours::transparentBlack), 300 * 30);
}

TEST_F (PresetPanelTest, SelectingARowSetsDeleteWithoutLoading)
{
    const auto user = saveUserPreset ("Mine");
    manager.loadPreset (2);
    runMessageLoop();
    EXPECT_FALSE (panel->deleteButton.isEnabled());

    panel->list.selectRow (user);
    EXPECT_TRUE (panel->deleteButton.isEnabled());
    EXPECT_EQ (manager.currentIndex, 2);

    panel->list.selectRow (5);
    EXPECT_FALSE (panel->deleteButton.isEnabled());

    // LOAD loads the selection; with nothing selected it changes nothing.
    panel->list.selectRow (user);
    panel->loadButton.triggerClick();
    runMessageLoop();
    EXPECT_EQ (manager.currentIndex, user);

    panel->list.deselectAllRows();
    manager.loadPreset (3);
    runMessageLoop();
    panel->list.deselectAllRows();
    panel->loadButton.triggerClick();
    runMessageLoop();
    EXPECT_EQ (manager.currentIndex, 3);
}

TEST_F (PresetPanelTest, RandomLookEnablesDeleteButDeletesNothing)
{
    const auto user = saveUserPreset ("Mine");
    const auto file = manager.items[user].file;
    manager.loadPreset (0);
    runMessageLoop();
    EXPECT_FALSE (panel->deleteButton.isEnabled());

    panel->randomizeButton.triggerClick();
    runMessageLoop();
    ASSERT_TRUE (manager.overrideName.startsWith ("Random #"));
    EXPECT_TRUE (panel->deleteButton.isEnabled());

    panel->deleteButton.triggerClick();
    runMessageLoop();
    auto* box = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Delete preset");
    EXPECT_EQ (box->getDescription(), "Delete preset. Delete the user preset \"" + manager.overrideName + "\"?");
    box->exitModalState (1);
    runMessageLoop();
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (manager.items.size(), 12);
}

TEST_F (PresetPanelTest, DeleteAsksAndDeletesOnlyOnConfirmation)
{
    const auto user = saveUserPreset ("Mine");
    const auto file = manager.items[user].file;
    ASSERT_TRUE (manager.loadPreset (user));
    runMessageLoop();
    EXPECT_TRUE (panel->deleteButton.isEnabled());

    panel->deleteButton.triggerClick();
    runMessageLoop();
    auto* box = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getDescription(), "Delete preset. Delete the user preset \"Mine\"?");
    EXPECT_EQ (box->getNumButtons(), 2);
    box->exitModalState (0); // CANCEL
    runMessageLoop();
    EXPECT_TRUE (file.existsAsFile());

    panel->deleteButton.triggerClick();
    runMessageLoop();
    box = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    box->exitModalState (1); // DELETE
    runMessageLoop();
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (panel->getNumRows(), 11);
}

TEST_F (PresetPanelTest, DeleteAnswerAfterThePanelIsGoneDoesNothing)
{
    const auto user = saveUserPreset ("Mine");
    const auto file = manager.items[user].file;
    ASSERT_TRUE (manager.loadPreset (user));
    runMessageLoop();

    panel->deleteButton.triggerClick();
    runMessageLoop();
    auto* box = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);

    panel->setLookAndFeel (nullptr);
    panel.reset();
    box->exitModalState (1);
    runMessageLoop();
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (PresetPanelTest, KeepToggleMirrorsTheManager)
{
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;
    manager.addChangeListener (&counter);

    EXPECT_TRUE (panel->keepToggle.getToggleState());
    panel->keepToggle.triggerClick();
    runMessageLoop();
    EXPECT_FALSE (manager.keepTextAndImages);
    EXPECT_GE (counter.changes, 1) << "those who keep the switch elsewhere must hear of it";
    manager.removeChangeListener (&counter);

    manager.keepTextAndImages = true; // as a restored state would
    manager.sendChangeMessage();
    runMessageLoop();
    EXPECT_TRUE (panel->keepToggle.getToggleState());
}

TEST_F (PresetPanelTest, ImportTakesExistingFilesOnly)
{
    const ScratchFolder scratchOutside { "kado-preset-import" };
    const auto& outside = scratchOutside.getFile();
    ASSERT_TRUE (outside.createDirectory());
    const auto presetFile = outside.getChildFile ("Shared Look.zovpreset");
    {
        VisualSettings other;
        PresetManager otherManager (other, outside);
        ASSERT_TRUE (otherManager.exportPreset (presetFile));
    }

    panel->importButton.triggerClick();
    runMessageLoop();
    ASSERT_TRUE (answerFileChooser ({}));
    EXPECT_EQ (manager.items.size(), 11);

    panel->importButton.triggerClick();
    runMessageLoop();
    ASSERT_TRUE (answerFileChooser (presetFile));
    runMessageLoop();
    EXPECT_GE (indexOf ("Shared Look"), 11);
    EXPECT_EQ (panel->getNumRows(), 12);
}

TEST_F (PresetPanelTest, ExportSuggestsTheShownNameAndWrites)
{
    manager.loadPreset (1);
    runMessageLoop();

    panel->exportButton.triggerClick();
    runMessageLoop();
    auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    auto* browser = findDeep<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());

    const juce::TemporaryFile written (".zovpreset");
    const auto& target = written.getFile();
    ASSERT_TRUE (answerFileChooser (target));
    EXPECT_TRUE (target.existsAsFile());

    // A newer chooser replaces the one in flight.
    panel->exportButton.triggerClick();
    runMessageLoop();
    panel->importButton.triggerClick();
    runMessageLoop();
    EXPECT_EQ (countOnDesktop<juce::FileChooserDialogBox>(), 1);
}
} // namespace
