/*
 * Drives the editor's four file choosers (preset export, preset import, background picture and
 * font import) through their real controls and checks which folder each one opens in and how an
 * export over an existing file is confirmed. Before each test the fixture clears ChooserFolder's
 * remembered folders and removes any Desktop folder under home, so folder choice starts from home
 * and the test decides when a desktop appears. open() clicks or selects what a user would, then
 * waits for the chooser dialog to appear on the desktop and returns its file browser. The tests
 * close each chooser with answerFileChooser and answer the program's message boxes with answer.
 */
#include <gtest/gtest.h>

#include "core/PresetManager.h"
#include "editor/ChooserFolder.h"
#include "tests/support/EditorOnScreen.h"
#include "tests/support/UserInput.h"

using namespace zov;

namespace
{
class FileChooserTest : public EditorOnScreen
{
protected:
    void SetUp() override
    {
        EditorOnScreen::SetUp();
        // ChooserFolder keeps its folders for the whole run, so without this one test's choices
        // would decide where the next test's choosers open.
        ChooserFolder::forgetAll(); // as at the start of a run
        // Without a desktop folder, home is the first expected root; the first test creates the
        // desktop itself later on.
        desktop.deleteRecursively();
        ASSERT_TRUE (outside.createDirectory().wasOk());
    }

    enum Chooser { exportPreset, importPreset, picture, font };

    /** Opens that chooser as a user does and returns its file browser. */
    juce::FileBrowserComponent& open (Chooser which)
    {
        switch (which)
        {
            case exportPreset:
            case importPreset:
            {
                // Preset export and import live on tab 5; posted messages are delivered so the tab
                // change has taken effect before the panel's buttons are used.
                controls().setTab (5);
                deliverPostedMessages();
                auto& panel = *controls().presetPanel;
                clickOn (which == exportPreset ? panel.exportButton : panel.importButton);
                break;
            }
            case picture:
                clickOn (*findDeep<juce::TextButton> (controlOf (P::bg_image))); // LOAD IMAGE...
                break;
            case font:
                // The font chooser opens from a special item in the font box; a synchronous
                // notification runs the change handler at once, as a user's pick would.
                findDeep<juce::ComboBox> (controlOf (P::t1_font))->setSelectedId (kImportFontItemId, juce::sendNotificationSync);
                break;
        }

        // The dialog appears asynchronously, so the loop runs until it shows; if it never does,
        // open() throws rather than return a reference to nothing.
        runMessageLoopUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; });
        auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();
        if (dialog == nullptr)
            throw std::runtime_error ("no chooser opened");
        return *findDeep<juce::FileBrowserComponent> (*dialog);
    }

    const juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File desktop = home.getChildFile ("Desktop");
    // A separate scratch folder stands for a place the user browses to; SetUp creates it afresh.
    const ScratchFolder scratchOutside { "kado-chooser-outside" };
    const juce::File outside = scratchOutside.getFile();
};

//==============================================================================
// Every chooser opens in a folder that exists: the folder last used for its kind in this run,
// else the desktop where there is one, else the home folder; an export suggested there saves.
TEST_F (FileChooserTest, ChoosersOpenInAFolderThatExists)
{
    ASSERT_TRUE (home.isDirectory());
    const Chooser all[] = { exportPreset, importPreset, picture, font };

    // No desktop folder: home.
    for (auto which : all)
    {
        SCOPED_TRACE ((int) which);
        auto& browser = open (which);
        EXPECT_EQ (browser.getRoot(), home);
        EXPECT_TRUE (browser.getRoot().isDirectory());

        // Only the export chooser suggests a file. Saving it shows that the default folder is
        // writable, and forgetAll then drops the folder that this save remembered, so the other
        // choosers still open at home.
        if (which == exportPreset)
        {
            const auto suggested = browser.getSelectedFile (0);
            EXPECT_EQ (suggested.getParentDirectory(), home);
            ASSERT_TRUE (answerFileChooser (suggested));
            EXPECT_EQ (box(), nullptr) << "nothing failed: " << (box() != nullptr ? box()->getDescription() : juce::String());
            EXPECT_TRUE (suggested.existsAsFile());
            suggested.deleteFile();
            ChooserFolder::forgetAll();
        }
        else
        {
            // An empty answer closes the chooser without a choice, so no folder is remembered for
            // the next one.
            ASSERT_TRUE (answerFileChooser ({}));
        }
    }

    // With a desktop folder: there.
    ASSERT_TRUE (desktop.createDirectory().wasOk());
    for (auto which : all)
    {
        SCOPED_TRACE ((int) which);
        // Once a desktop folder exists, it is the root for every kind that has no remembered
        // folder.
        EXPECT_EQ (open (which).getRoot(), desktop);
        ASSERT_TRUE (answerFileChooser ({}));
    }

    // A file chosen in another folder: that folder, for choosers of that kind only.
    const auto pictures = outside.getChildFile ("pictures");
    ASSERT_TRUE (pictures.createDirectory().wasOk());
    const auto png = pictures.getChildFile ("cover.png");
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::FileOutputStream out (png);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    // Choosing a picture in the pictures folder makes that folder the next picture chooser's root,
    // while export, import and font choosers are unaffected.
    open (picture);
    ASSERT_TRUE (answerFileChooser (png));
    EXPECT_EQ (open (picture).getRoot(), pictures);
    ASSERT_TRUE (answerFileChooser ({}));
    EXPECT_EQ (open (exportPreset).getRoot(), desktop);
    // Exporting into outside also moves the import chooser there, because both use one remembered
    // folder.
    ASSERT_TRUE (answerFileChooser (outside.getChildFile ("Mine.zovpreset")));
    EXPECT_EQ (open (importPreset).getRoot(), outside) << "import and export share their folder";
    ASSERT_TRUE (answerFileChooser ({}));
    EXPECT_EQ (open (font).getRoot(), desktop);
    ASSERT_TRUE (answerFileChooser ({}));

    // The folder last used has gone: the desktop again.
    processor->settings.setValue (P::bg_image, juce::String());
    ASSERT_TRUE (pictures.deleteRecursively());
    EXPECT_EQ (open (picture).getRoot(), desktop);
    ASSERT_TRUE (answerFileChooser ({}));
}

//==============================================================================
// Exporting over a file that exists asks in the program's own box, which names its action;
// the framework's "Overwrite / Cancel" question never comes.
TEST_F (FileChooserTest, ExportOverAFileAsksInTheProgramsOwnBox)
{
    const auto existing = outside.getChildFile ("Club.zovpreset");

    // The test runs once per answer, and the file is rewritten with "old" each time, so REPLACE is
    // also tested on a file that exists.
    for (const auto* answerWith : { "CANCEL", "REPLACE" })
    {
        SCOPED_TRACE (answerWith);
        ASSERT_TRUE (existing.replaceWithText ("old"));

        auto& browser = open (exportPreset);
        // Root and file name are set as a user would browse and type them; delivering messages
        // lets the browser process the change before Save is pressed.
        browser.setRoot (outside);
        browser.setFileName (existing.getFileName());
        deliverPostedMessages();

        // The chooser's own Save button, as the user presses it.
        auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);
        juce::TextButton* saveButton = nullptr;
        // The Save button is searched for through the dialog's whole component tree, because it
        // can sit at any depth; if several match, the last one found is used.
        std::function<void (juce::Component&)> findSave = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Save")
                    saveButton = b;
                findSave (*child);
            }
        };
        findSave (*dialog);
        ASSERT_NE (saveButton, nullptr);
        saveButton->triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([] { return box() != nullptr; }));

        EXPECT_EQ (box()->getName(), "Replace file");
        EXPECT_TRUE (box()->getDescription().contains ("\"Club.zovpreset\" already exists")) << box()->getDescription();
        const auto buttons = buttonsOf (*box());
        // The program's box offers exactly these buttons, REPLACE first.
        EXPECT_EQ (buttons, juce::StringArray ({ "REPLACE", "CANCEL" }));
        answer (answerWith);
        // After one answer no further box appears and the chooser is gone, which shows the
        // framework's own overwrite question was never shown.
        EXPECT_EQ (box(), nullptr) << "one question only";
        EXPECT_EQ (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);

        // Cancel leaves the old text in place; Replace writes a preset whose name attribute is the
        // current preset's name.
        if (juce::String (answerWith) == "CANCEL")
            EXPECT_EQ (existing.loadFileAsString(), "old");
        else
            EXPECT_EQ (juce::parseXML (existing)->getStringAttribute ("name"), processor->presetManager.getCurrentName());
    }
}
} // namespace
