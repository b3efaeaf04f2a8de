#include <gtest/gtest.h>

#include "core/PresetManager.h"
#include "editor/ControlPanel.h"
#include "editor/PresetPanel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchProcessor.h"

// A user preset folder of 20,000 presets through the real editor: opening it, the keyboard
// focus leaving its window and coming back, the Presets tab shown again. Each of these once read
// the folder and compared every listed file with every file found, some seconds each; the test
// program's timeout (tests/CMakeLists.txt) is what fails them when they are slow again.

using namespace zov;

namespace
{
constexpr int presetCount = 20000;

/** The scratch preset folder filled with count small preset files, written as the program
    writes them. */
void writePresets (int count)
{
    const auto folder = scratchPresetFolder();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    VisualSettings look;
    juce::ValueTree preset (kPresetId);
    preset.setProperty ("name", "Generated", nullptr);
    preset.setProperty ("product", "KADO", nullptr);
    preset.appendChild (look.state.createCopy(), nullptr);
    const auto text = preset.createXml()->toString();

    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (folder.getChildFile ("Generated " + juce::String (i).paddedLeft ('0', 5) + ".zovpreset")
                         .replaceWithText (text));
}

class LargePresetFolderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        usePrivateHomeFolder();
        writePresets (presetCount);
    }

    static void TearDownTestSuite() { scratchPresetFolder().deleteRecursively(); }

    void SetUp() override
    {
        processor = std::make_unique<ScratchProcessor>();
        editor.reset (dynamic_cast<VisualizerEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->stopTimer();
        editor->addToDesktop (0);
        editor->setVisible (true);

        controls = findChildOfType<ControlPanel> (*editor);
        ASSERT_NE (controls, nullptr);
        controls->setTab (5);
        panel = controls->presetPanel.get();
        ASSERT_NE (panel, nullptr);
        deliverPostedMessages();

        elsewhere.setWantsKeyboardFocus (true);
        elsewhere.setBounds (0, 0, 40, 40);
        elsewhere.addToDesktop (0);
        elsewhere.setVisible (true);
    }

    void TearDown() override
    {
        elsewhere.removeFromDesktop();
        editor->removeFromDesktop();
        editor.reset();
        deliverPostedMessages();
        processor.reset();
    }

    PresetManager& manager() { return processor->presetManager; }

    static void focusOn (juce::Component& window)
    {
        window.grabKeyboardFocus();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return window.hasKeyboardFocus (true); }));
        deliverPostedMessages();
    }

    /** The keyboard focus goes to another window and comes back to the editor's. */
    void leaveAndComeBack()
    {
        focusOn (elsewhere);
        focusOn (*editor);
    }

    int indexOf (const juce::String& name)
    {
        for (int i = 0; i < manager().items.size(); ++i)
            if (manager().items.getReference (i).name == name)
                return i;
        return -1;
    }

    std::unique_ptr<ScratchProcessor> processor;
    std::unique_ptr<VisualizerEditor> editor;
    ControlPanel* controls = nullptr;
    PresetPanel* panel = nullptr;
    juce::Component elsewhere;
};

TEST_F (LargePresetFolderTest, TheEditorOpensAndRefocusesWithoutReadingTheFolderAgain)
{
    ASSERT_EQ (panel->getNumRows(), 11 + presetCount);
    EXPECT_EQ (editor->getPresetCombo().getNumItems(), 11 + presetCount);

    // Back and forth often, as a user switching between programs does.
    for (int round = 0; round < 40; ++round)
        leaveAndComeBack();

    for (int round = 0; round < 10; ++round)
    {
        controls->setTab (round % 5);
        controls->setTab (5);
        deliverPostedMessages();
    }

    EXPECT_EQ (panel->getNumRows(), 11 + presetCount);
}

TEST_F (LargePresetFolderTest, FilesAddedOrRemovedOutsideStillShow)
{
    const auto folder = scratchPresetFolder();
    const auto added = folder.getChildFile ("Added from outside.zovpreset");
    const auto removed = folder.getChildFile ("Generated 12345.zovpreset");
    ASSERT_GE (indexOf ("Generated 12345"), 11);

    // Another program changes the folder while this window is not the active one.
    focusOn (elsewhere);
    ASSERT_TRUE (folder.getChildFile ("Generated 00000.zovpreset").copyFileTo (added));
    ASSERT_TRUE (removed.deleteFile());
    focusOn (*editor);

    EXPECT_EQ (panel->getNumRows(), 11 + presetCount);
    EXPECT_EQ (indexOf ("Generated 12345"), -1);
    const auto row = indexOf ("Added from outside");
    ASSERT_EQ (row, 11) << "sorted before the generated ones";

    // It loads, and its look is on screen with its row current.
    ASSERT_TRUE (manager().loadPreset (row));
    deliverPostedMessages();
    EXPECT_EQ (panel->list.getSelectedRow(), row);
    EXPECT_EQ (editor->getPresetCombo().getSelectedId(), row + 1);

    // Put back as it was for the other test.
    focusOn (elsewhere);
    ASSERT_TRUE (added.deleteFile());
    ASSERT_TRUE (folder.getChildFile ("Generated 00000.zovpreset").copyFileTo (removed));
    focusOn (*editor);
    EXPECT_EQ (indexOf ("Added from outside"), -1);
    EXPECT_GE (indexOf ("Generated 12345"), 11);
    EXPECT_EQ (panel->getNumRows(), 11 + presetCount);
}
} // namespace
