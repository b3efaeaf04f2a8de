/*
 * Drives VisualizerEditor, created by VisualizerProcessor, through its layout, persistence,
 * painting, controls, keyboard handling, pop-out window, preset box and save dialogs. Each test
 * gets a fresh processor, and an editor opened through openEditor. User presets live in a private
 * scratch home folder that is emptied before and after each test. Most tests change state either
 * through the settings store or through button clicks, then run the message loop until the editor
 * shows the result. Dialog tests use PresetPanel directly with a plain parent component, and
 * answer each box by clicking its buttons.
 */
#include <gtest/gtest.h>

#include "core/PresetManager.h"
#include "core/SettingsSchema.h"
#include "core/VisualizerProcessor.h"
#include "editor/PresetPanel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/OpenGLDisplay.h"
#include "tests/support/PopupMenus.h"
#include "tests/support/ScratchFolder.h"

#include <thread>

using namespace zov;

namespace
{
// Throws instead of returning null, so a missing button fails the test at once rather than
// crashing on a null reference.
juce::TextButton& button (juce::Component& editor, const juce::String& name)
{
    auto* b = findChild<juce::TextButton> (editor, name);
    if (b == nullptr)
        throw std::runtime_error (("no button " + name).toStdString());
    return *b;
}

// Looks only at the editor's direct children for a visible corner resizer; clean mode is expected
// to hide it.
bool hasVisibleCornerResizer (juce::Component& editor)
{
    for (auto* c : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr && c->isVisible())
            return true;
    return false;
}

// The separator between the parts of the info line, given as UTF-8 bytes.
const juce::String dot (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

/** Waits until the box has gone, which it does once its answer has been acted on, and then
    until what that answer posted has been delivered. Whether it went. */
bool untilAnswered (const juce::Component::SafePointer<juce::Component>& box)
{
    // The SafePointer turns null once the box is deleted, which is the sign it has been answered.
    const auto gone = runMessageLoopUntil ([&box] { return box == nullptr; });
    deliverPostedMessages();
    return gone;
}

/** Every test runs with a private home folder, so the user preset folder is a scratch folder. */
class EditorTest : public ::testing::Test
{
protected:
    // Runs once for the suite, before any test, so no test can read or write the real user preset
    // folder.
    static void SetUpTestSuite() { usePrivateHomeFolder(); }

    void SetUp() override
    {
        // Cleared first so user presets saved by an earlier test do not change the preset count,
        // which several tests expect to be 11 factory items.
        getUserPresetFolder().deleteRecursively();
        processor = std::make_unique<VisualizerProcessor>();
    }

    // The editor goes before the processor, and posted messages are delivered in between, so they
    // run while the processor still exists.
    void TearDown() override
    {
        editor.reset();
        deliverPostedMessages();
        processor.reset();
        getUserPresetFolder().deleteRecursively();
    }

    // Replaces any editor already open; the fixture's unique_ptr owns the new one.
    VisualizerEditor& openEditor()
    {
        editor.reset (dynamic_cast<VisualizerEditor*> (processor->createEditorIfNeeded()));
        if (editor == nullptr)
            throw std::runtime_error ("createEditor gave no VisualizerEditor");
        return *editor;
    }

    PresetManager& presets() { return processor->presetManager; }
    // The current format as an item index, read from the store's slot.
    int aspect() const { return (int) processor->settings.slots[P::cv_aspect].number; }

    std::unique_ptr<VisualizerProcessor> processor;
    std::unique_ptr<VisualizerEditor> editor;
};

//==============================================================================
TEST_F (EditorTest, DefaultSizeLayout)
{
    // At the default size of 1280 x 720 the panel is 460 wide and ends 8 pixels from the right
    // edge, so it starts at 812. The canvas column ends 8 pixels before that, at 804.
    auto& ed = openEditor();
    ASSERT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));

    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "POP-OUT", { 1182, 21, 78, 32 } }, { "CLEAN", { 1092, 21, 84, 32 } },
        { "9:16", { 846, 21, 44, 32 } },     { "1:1", { 893, 21, 44, 32 } },
        { "4:5", { 940, 21, 44, 32 } },      { "3:4", { 987, 21, 44, 32 } },
        { "16:9", { 1034, 21, 44, 32 } },    { "<", { 384, 21, 28, 32 } },
        { ">", { 583, 21, 28, 32 } },        { "SAVE", { 619, 21, 60, 32 } },
        { "RANDOM", { 685, 21, 74, 32 } },
    };
    // Every top-bar control sits at y 21 and is 32 high. The arrows, preset box, SAVE and RANDOM
    // are on the left, and the five formats, CLEAN and POP-OUT are on the right.
    for (const auto& [name, rect] : expected)
        EXPECT_EQ (button (ed, name).getBounds(), rect) << name;

    EXPECT_EQ (ed.getPresetCombo().getBounds(), juce::Rectangle<int> (416, 21, 163, 32));
    EXPECT_EQ (ed.getTopBarArea(), juce::Rectangle<int> (8, 8, 1264, 58));
    EXPECT_EQ (ed.getPanelArea(), juce::Rectangle<int> (812, 74, 460, 638));
    EXPECT_EQ (ed.getCanvasColumnArea(), juce::Rectangle<int> (8, 74, 796, 638));
    // The meter strip fills the bottom 58 pixels of the column, 10 in from its sides. The canvas
    // sits above it, from y 106 to 648.
    EXPECT_EQ (findChildOfType<MeterStrip> (ed)->getBounds(), juce::Rectangle<int> (18, 654, 776, 58));
    EXPECT_EQ (ed.getCanvas().getBounds(), juce::Rectangle<int> (18, 106, 776, 542));
}

// From the smallest allowed size up to a large one, every top-bar control is visible, inside the
// bar and clear of every other control. Each caption fits its button.
TEST_F (EditorTest, EveryTopBarControlStaysWholeAtEverySize)
{
    processor->lastEditorWidth = 960;
    processor->lastEditorHeight = 540;
    auto& ed = openEditor();
    ASSERT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 960, 540)) << "the smallest size the editor allows";

    const juce::StringArray names { "<", ">", "SAVE", "RANDOM", "CLEAN", "POP-OUT", "9:16", "1:1", "4:5", "3:4", "16:9" };
    auto& lookAndFeel = dynamic_cast<VexaLookAndFeel&> (ed.getLookAndFeel());

    for (const auto& size : { juce::Point<int> (960, 540), juce::Point<int> (1040, 600), juce::Point<int> (1117, 700),
                              juce::Point<int> (1280, 720), juce::Point<int> (3840, 2160) })
    {
        SCOPED_TRACE (size.toString());
        // Resizing the open editor re-runs its layout; the control list is rebuilt at each size.
        ed.setSize (size.x, size.y);

        juce::Array<juce::Component*> controls;
        for (const auto& name : names)
            controls.add (&button (ed, name));
        controls.add (&ed.getPresetCombo());

        for (int i = 0; i < controls.size(); ++i)
        {
            auto* c = controls[i];
            SCOPED_TRACE (c->getName());
            EXPECT_TRUE (c->isVisible());
            EXPECT_TRUE (ed.getTopBarArea().contains (c->getBounds())) << c->getBounds().toString();

            // Every pair of controls is checked once, j starting after i.
            for (int j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE (c->getBounds().intersects (controls[j]->getBounds())) << controls[j]->getName();

            // Its caption, in the font it is drawn in, fits the room inside the text inset of
            // four pixels a side: a wider one would be squeezed or cut.
            if (auto* b = dynamic_cast<juce::TextButton*> (c))
            {
                // Measured with the same extra kerning of 0.06 the caption is drawn with, so the
                // width matches what is painted.
                const auto text = lookAndFeel.getTextButtonFont (*b, b->getHeight()).withExtraKerningFactor (0.06f)
                                      .getStringWidthFloat (b->getButtonText());
                EXPECT_LE (text, (float) b->getWidth() - 8.0f) << b->getWidth();
                EXPECT_GE (b->getHeight(), 30);
            }
        }

        EXPECT_GE (ed.getPresetCombo().getWidth(), 120) << "a readable preset box";
    }
}

// The panel width grows with the editor between 420 and 600 pixels, and the preset box between 120
// and 460. The canvas column always ends 8 pixels before the panel.
TEST_F (EditorTest, PanelAndComboWidthsFollowTheEditorWidth)
{
    struct Case { int width, panel, combo; };
    // The panel widths in these cases match 36 percent of the editor width, cut to a whole number
    // and kept between 420 and 600. For example, 1577 gives 567.
    const Case cases[] = { { 1117, 420, 120 }, { 1167, 420, 120 }, { 1500, 540, 383 },
                           { 1577, 567, 460 }, { 1667, 600, 460 }, { 2400, 600, 460 } };

    auto& ed = openEditor();
    for (const auto& c : cases)
    {
        ed.setSize (c.width, 800);
        EXPECT_EQ (ed.getPanelArea().getWidth(), c.panel) << c.width;
        EXPECT_EQ (ed.getPanelArea().getRight(), c.width - 8) << c.width;
        EXPECT_EQ (ed.getPresetCombo().getWidth(), c.combo) << c.width;
        EXPECT_EQ (ed.getCanvasColumnArea().getRight(), ed.getPanelArea().getX() - 8) << c.width;
    }
}

// The editor's size and tab go into the processor's stored state at once, and a new processor
// restored from that state opens at the same size and tab.
TEST_F (EditorTest, SizeAndTabAreStoredAndReopenAfterASaveAndRestore)
{
    processor->lastTab = 1;
    auto& ed = openEditor();
    ed.setSize (1400, 800);
    EXPECT_EQ (processor->lastEditorWidth, 1400);
    EXPECT_EQ (processor->lastEditorHeight, 800);

    auto* panel = findChildOfType<ControlPanel> (ed);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->currentTab, 1);
    // Tab 3 is chosen with a click, so the panel must pass the tab to the processor; that happens
    // asynchronously, hence the wait.
    panel->tabButtons[3]->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->lastTab == 3; })) << processor->lastTab;

    // A host saving from another thread only sees the state cache: it must carry the new size
    // and tab, though no setting has changed since.
    juce::MemoryBlock block;
    std::thread ([&] { processor->getStateInformation (block); }).join();
    // The state is XML in the framework's binary wrapper, with a "UI" child holding w, h and tab.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    auto* ui = xml->getChildByName ("UI");
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getIntAttribute ("w"), 1400);
    EXPECT_EQ (ui->getIntAttribute ("h"), 800);
    EXPECT_EQ (ui->getIntAttribute ("tab"), 3);

    editor.reset();
    processor = std::make_unique<VisualizerProcessor>();
    // A fresh processor restored from the saved block; openEditor below makes its first editor.
    processor->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (openEditor().getBounds(), juce::Rectangle<int> (0, 0, 1400, 800));
    EXPECT_EQ (processor->lastTab, 3);
}

// Restoring a state while an editor is open updates its preset box and format buttons, but the
// size in the state only affects the next editor opened.
TEST_F (EditorTest, RestoredSizeOpensTheNextEditorAndOpenEditorKeepsItsSize)
{
    auto& ed = openEditor();

    // Built by hand: the preset name on the root, the look as a "VISUAL" child with aspect item 4,
    // and the size as a "UI" child.
    juce::ValueTree state ("ZOVSTATE");
    state.setProperty ("preset", "Neon Club", nullptr);
    juce::ValueTree look ("VISUAL");
    look.setProperty (getSettingIdentifier (P::cv_aspect), 4, nullptr);
    state.appendChild (look, nullptr);
    juce::ValueTree ui ("UI");
    ui.setProperty ("w", 1600, nullptr).setProperty ("h", 900, nullptr);
    state.appendChild (ui, nullptr);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
    processor->setStateInformation (block.getData(), (int) block.getSize());

    // The open editor shows the restored preset and format but keeps its size.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ed.getPresetCombo().getText() == "Neon Club"; })) << ed.getPresetCombo().getText();
    // Item 4 is the 16:9 button, so the restored aspect reaches the buttons, again asynchronously.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return button (ed, "16:9").getToggleState(); }));
    deliverPostedMessages();
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));
    EXPECT_FALSE (button (ed, "9:16").getToggleState());

    editor.reset();
    // The editor opened after the restore takes the restored 1600 x 900.
    EXPECT_EQ (openEditor().getBounds(), juce::Rectangle<int> (0, 0, 1600, 900));
}

/** The software renderer, noting where the fills it is asked for lie. */
struct FillRecordingRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Each overload records the bounds of the fill and then draws it as usual, so the recorded
    // picture is still complete. A path is recorded as its bounds after the transform.
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { fills.add (r.toFloat()); LowLevelGraphicsSoftwareRenderer::fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { fills.add (r); LowLevelGraphicsSoftwareRenderer::fillRect (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { fills.add (p.getBoundsTransformed (t)); LowLevelGraphicsSoftwareRenderer::fillPath (p, t); }

    int countInside (juce::Rectangle<float> area) const
    {
        // Counts non-empty fills lying wholly inside area; a fill that only overlaps it is not
        // counted.
        return (int) std::count_if (fills.begin(), fills.end(), [&] (auto r) { return ! r.isEmpty() && area.contains (r); });
    }

    juce::Array<juce::Rectangle<float>> fills;
};

// A paint clipped to a small region draws the top bar and the info line only when the clip reaches
// them. Inside the clip it gives the same pixels as a full paint.
TEST_F (EditorTest, PartialRepaintsDrawOnlyWhatTheyReachAndKeepThePicture)
{
    auto& ed = openEditor();
    // The frame timer is stopped so nothing moves between the full paint and the clipped ones.
    ed.stopTimer();
    const auto meters = findChildOfType<MeterStrip> (ed)->getBounds();
    const auto bounds = ed.getLocalBounds();
    const auto topBar = ed.getTopBarArea().toFloat();
    const auto infoLine = ed.getCanvasColumnArea().withHeight (32).reduced (10, 2).toFloat(); // inside the column's rim

    auto whole = makeImage (1280, 720);
    {
        juce::Graphics g (whole);
        ed.paint (g);
    }

    // clip, whether the top bar and the info line are drawn at all
    const std::pair<juce::Rectangle<int>, bool> cases[] = {
        { meters, false },                          // the meter strip's own repaints
        { { 18, 200, 300, 100 }, false },           // under the canvas
        { { 0, 60, 1280, 40 }, true },              // the bar's lower edge and the info line
        { { 0, 0, 1280, 12 }, true },               // the bar's top edge
        { { 700, 100, 150, 8 }, true },             // the info line's hint
        { { 0, 706, 1280, 14 }, false },            // the column's bottom edge and its shadow
        { { 0, 712, 1280, 8 }, false },             // only the shadow below the column
        { bounds, true },
    };
    for (const auto& [clip, drawsBarOrInfo] : cases)
    {
        auto part = makeImage (1280, 720);
        // The renderer starts clipped to the whole editor, then each case narrows it to its clip.
        FillRecordingRenderer renderer (part, {}, juce::RectangleList<int> (bounds));
        {
            juce::Graphics g (renderer);
            g.reduceClipRegion (clip);
            ed.paint (g);
        }
        // Any fill recorded inside the top bar or info line means they were drawn.
        EXPECT_EQ (renderer.countInside (topBar) + renderer.countInside (infoLine) > 0, drawsBarOrInfo) << clip.toString();

        // The renderer's own blending at the clip's edge aside, every pixel is as in the whole picture.
        const auto inner = clip.reduced (1);
        int differing = 0;
        for (int y = inner.getY(); y < inner.getBottom(); ++y)
            for (int x = inner.getX(); x < inner.getRight(); ++x)
                differing += part.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << clip.toString();
    }
}

//==============================================================================
TEST_F (EditorTest, FormatButtonsWriteTheAspectWithExactlyOneOn)
{
    // The five format buttons act as a radio group over cv_aspect; clicking one writes its index,
    // and only that button is toggled on.
    auto& ed = openEditor();
    const juce::StringArray names { "9:16", "1:1", "4:5", "3:4", "16:9" };

    // Visits each index once, out of order, so no case depends on its neighbour.
    for (int k : { 4, 2, 0, 3, 1 })
    {
        button (ed, names[k]).triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return aspect() == k; })) << aspect() << " after " << names[k];
        for (int j = 0; j < names.size(); ++j)
            EXPECT_EQ (button (ed, names[j]).getToggleState(), j == k) << names[j] << " after " << names[k];
    }

    // A change from elsewhere (a preset, the control panel) moves the buttons too.
    processor->settings.setValue (P::cv_aspect, 2);
    // The store's listener moves the buttons synchronously, without running the message loop.
    EXPECT_TRUE (button (ed, "4:5").getToggleState());
    EXPECT_FALSE (button (ed, "1:1").getToggleState());
}

TEST_F (EditorTest, TopBarTooltips)
{
    auto& ed = openEditor();
    // The arrows, SAVE and the exit button have no tooltip; the expected empty strings make sure
    // none is added.
    const std::pair<const char*, const char*> tips[] = {
        { "RANDOM", "Randomize the look (endless combinations). Your text and images are kept." },
        { "CLEAN", "Clean / record mode: only the canvas is shown. F, Esc or double-click to exit." },
        { "POP-OUT", "Open the canvas in its own resizable window for screen recording (P)" },
        { "9:16", "9:16 vertical (Reels / Shorts / TikTok)" },
        { "1:1", "1:1 feed format" }, { "4:5", "4:5 feed format" }, { "3:4", "3:4 feed format" },
        { "16:9", "16:9 landscape (YouTube)" },
        { "<", "" }, { ">", "" }, { "SAVE", "" }, { "EXIT CLEAN MODE", "" },
    };
    for (const auto& [name, tip] : tips)
        EXPECT_EQ (button (ed, name).getTooltip(), tip) << name;
    EXPECT_EQ (ed.getPresetCombo().getTooltip(), "Presets");
}

// The info line reads "Canvas", the format with its output size in pixels, and the renderer,
// joined by the separator. The renderer part is "CPU", "GPU" or "CPU (GPU N/A)".
TEST_F (EditorTest, InfoLineNamesFormatSizeAndRenderer)
{
    ScopedHardwareOpenGLDisplay hardwareDisplay;
    auto& ed = openEditor();
    // GPU off first, so each format line below ends in "CPU".
    processor->settings.setValue (P::cv_gpu, false);

    const std::pair<int, const char*> formats[] = {
        { 0, "9:16  \xc2\xb7  1080 x 1920" }, { 1, "1:1  \xc2\xb7  1080 x 1080" },
        { 2, "4:5  \xc2\xb7  1080 x 1350" },  { 3, "3:4  \xc2\xb7  1080 x 1440" },
        { 4, "16:9  \xc2\xb7  1920 x 1080" },
    };
    for (const auto& [index, middle] : formats)
    {
        processor->settings.setValue (P::cv_aspect, index);
        EXPECT_EQ (ed.getInfoText(), "Canvas" + dot + juce::String (juce::CharPointer_UTF8 (middle)) + dot + "CPU");
    }

    processor->settings.setValue (P::cv_gpu, true);
    EXPECT_TRUE (ed.getInfoText().endsWith (dot + "GPU"));

    // A failed GPU check is sticky: the canvas stays on the normal renderer and says why.
    ed.getCanvas().gpuFailed = true;
    ed.getCanvas().updateOpenGLAttachment();
    EXPECT_TRUE (ed.getInfoText().endsWith (dot + "CPU (GPU N/A)"));
}

// The box lists each non-blank preset with item id equal to its list index plus one. An entry with
// an empty name takes no item but still uses up its index, so ids and item positions can differ.
TEST_F (EditorTest, PresetComboListsPresetsByIdAndLoadsTheChosenId)
{
    auto folder = getUserPresetFolder();
    ASSERT_TRUE (presets().saveUserPreset ("Alpha"));
    ASSERT_TRUE (presets().loadPreset (0));

    // An entry with an empty name is not listed by the box, so item positions and list
    // indices part ways after it.
    auto& ed = openEditor();
    // A blank entry inserted at 11 pushes Alpha to index 12. The list is now 13 long, but the box
    // shows only 12 items, the last one with id 13.
    presets().items.insert (11, { {}, true, 0, {} });
    presets().sendChangeMessage();
    deliverPostedMessages();
    auto& combo = ed.getPresetCombo();

    const int n = presets().items.size();
    ASSERT_EQ (n, 13);
    ASSERT_EQ (combo.getNumItems(), 12);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ (combo.getItemId (i), i + 1);
        EXPECT_EQ (combo.getItemText (i), presets().items[i].name);
    }
    EXPECT_EQ (combo.getItemText (11), "Alpha  (user)");
    EXPECT_EQ (combo.getItemId (11), 13);
    // Preset 0 is current, so id 1 is selected.
    EXPECT_EQ (combo.getSelectedId(), 1);

    // Picking id 13 loads index 12; the text updates only after the load's change message is
    // delivered.
    combo.setSelectedId (13, juce::sendNotificationSync);
    EXPECT_EQ (presets().currentIndex, 12);
    deliverPostedMessages(); // the change message the load sent
    EXPECT_EQ (combo.getText(), "Alpha  (user)");

    // A randomised look shows its name with no item selected; choosing any item then loads it,
    // the one the arrows count from as well.
    juce::Random random (7);
    // A fixed seed of 7 makes the randomised look the same on every run.
    presets().randomise (random);
    ASSERT_TRUE (presets().overrideName.isNotEmpty());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return combo.getText() == presets().overrideName; })) << combo.getText();
    // The override name is shown as text with no item selected (id 0). This is why choosing the
    // already current id 13 below still counts as a choice and loads it.
    EXPECT_EQ (combo.getSelectedId(), 0);

    combo.setSelectedId (13, juce::sendNotificationSync);
    EXPECT_EQ (presets().currentIndex, 12);
    EXPECT_TRUE (presets().overrideName.isEmpty());
    deliverPostedMessages();

    presets().randomise (random);
    deliverPostedMessages();
    // After another randomise, id 3 loads index 2 and clears the override name, so the arrows
    // count on from 2.
    combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (presets().currentIndex, 2);
    EXPECT_TRUE (presets().overrideName.isEmpty());
    deliverPostedMessages();

    // A preset file deleted behind our back fails to load: the box goes back to what is current
    // and one message says which file could not be read.
    ASSERT_TRUE (folder.getChildFile ("Alpha.zovpreset").deleteFile());
    // Alpha's file is gone, so its load fails. The current index stays 2, and the box returns to
    // id 3 and its name.
    combo.setSelectedId (13, juce::sendNotificationSync);
    EXPECT_EQ (presets().currentIndex, 2);
    EXPECT_EQ (combo.getSelectedId(), 3);
    EXPECT_EQ (combo.getText(), presets().items[2].name);

    ASSERT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::AlertWindow>() != nullptr; }));
    deliverPostedMessages(); // a second message would have come by now
    // Waiting for all posted messages first makes sure a second message would have shown by now;
    // only one is expected.
    EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 1);
    auto* told = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (told, nullptr);
    EXPECT_EQ (told->getName(), "Load failed");
    EXPECT_TRUE (told->getDescription().contains (folder.getChildFile ("Alpha.zovpreset").getFullPathName()));
    EXPECT_TRUE (told->getDescription().contains ("could not be read"));
    // Closing the box with result 0 and waiting for it to go leaves no modal window to the next
    // test.
    const juce::Component::SafePointer<juce::Component> answered { told };
    told->exitModalState (0);
    EXPECT_TRUE (untilAnswered (answered));
}

// The arrows step through the list with wraparound: back from 0 goes to n - 1, forward from n - 1
// goes to 0.
TEST_F (EditorTest, PreviousAndNextWrapAround)
{
    auto& ed = openEditor();
    const int n = presets().items.size();
    ASSERT_GT (n, 1);

    button (ed, "<").triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return presets().currentIndex == n - 1; })) << presets().currentIndex;

    button (ed, ">").triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return presets().currentIndex == 0; })) << presets().currentIndex;

    button (ed, ">").triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return presets().currentIndex == 1; })) << presets().currentIndex;
    // Index 1 is shown as id 2, one more than the index.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ed.getPresetCombo().getSelectedId() == 2; })) << ed.getPresetCombo().getSelectedId();
}

TEST_F (EditorTest, FrameRateSettingRestartsTheTimer)
{
    // The timer interval follows cv_fps: 16 ms at item 1 and 33 ms at item 0, changed as soon as
    // the setting is written.
    auto& ed = openEditor();
    EXPECT_TRUE (ed.isTimerRunning());
    EXPECT_EQ (ed.getTimerInterval(), 16);

    processor->settings.setValue (P::cv_fps, 0); // "30 fps"
    EXPECT_EQ (ed.getTimerInterval(), 33);

    processor->settings.setValue (P::cv_fps, 1); // "60 fps"
    EXPECT_EQ (ed.getTimerInterval(), 16);
}

// The fps estimate counts painted canvas frames per elapsed time, not ticks; it reads 0 before any
// paint.
TEST_F (EditorTest, FrameRateReadingIsThePaintedRateWhateverTheTicks)
{
    auto& ed = openEditor();
    ed.stopTimer();
    EXPECT_EQ (ed.getFpsEstimate(), 0.0f) << "no reading before anything was painted";

    auto image = makeImage (ed.getCanvas().getWidth(), ed.getCanvas().getHeight());
    auto paintCanvas = [&]
    {
        juce::Graphics g (image);
        ed.getCanvas().paintEntireComponent (g, true);
    };

    // Two seconds of a busy message thread: the four ticks of each 40 ms arrive together, the
    // repaints they ask for merge into one paint. 25 frames a second are painted, 100 ticks
    // arrive, and the tick steps alone (1 ms) would read 1000.
    float highest = 0.0f;

    // Each bunch is one tick of 0.037 s and three of 0.001 s, 0.040 s in all, followed by one
    // paint. 50 bunches take 2 s with 50 paints, so the estimate should settle near 25.
    for (int bunch = 0; bunch < 50; ++bunch)
    {
        for (int i = 0; i < 4; ++i)
        {
            ed.tickFrame (i == 0 ? 0.037 : 0.001);
            // The peak is taken after every tick, so a passing overshoot would also be caught.
            highest = juce::jmax (highest, ed.getFpsEstimate());
        }

        paintCanvas();
    }

    EXPECT_NEAR (ed.getFpsEstimate(), 25.0f, 1.5f);
    // The estimate never rose above about 25 at any point, so the one-millisecond ticks did not
    // push it up.
    EXPECT_LE (highest, 26.5f);

    ed.tickFrame (0.0); // two ticks within the counter's resolution change nothing
    EXPECT_NEAR (ed.getFpsEstimate(), 25.0f, 1.5f);
}

// The meter strip copies the fps estimate on every second tick and not while clean mode hides it.
TEST_F (EditorTest, MeterStripReadsTheFrameRateEverySecondTick)
{
    auto& ed = openEditor();
    ed.stopTimer();
    auto& meters = *findChildOfType<MeterStrip> (ed);
    auto image = makeImage (ed.getCanvas().getWidth(), ed.getCanvas().getHeight());

    // Ticks a third of a second apart, each followed by a paint: every tick ends a window, so
    // every tick changes the reading.
    auto paint = [&]
    {
        juce::Graphics g (image);
        ed.getCanvas().paintEntireComponent (g, true);
    };

    auto tickAndPaint = [&]
    {
        ed.tickFrame (0.3);
        paint();
    };

    paint();
    // With one tick so far the meters still show 0; the estimate's first reading is copied on the
    // second tick.
    tickAndPaint();
    EXPECT_EQ (meters.fps, 0.0f);
    tickAndPaint();
    ASSERT_GT (ed.getFpsEstimate(), 0.0f);
    EXPECT_FLOAT_EQ (meters.fps, ed.getFpsEstimate());
    const float shown = meters.fps;
    paint();
    // The third tick is one the strip does not read, so it keeps the value shown, even though the
    // extra paint changed the estimate.
    tickAndPaint();
    EXPECT_EQ (meters.fps, shown);

    // Hidden in clean mode: not refreshed.
    ed.setCleanMode (true);
    tickAndPaint();
    EXPECT_EQ (meters.fps, shown);
    // In clean mode the estimate moves on while the hidden strip keeps its last value.
    EXPECT_NE (ed.getFpsEstimate(), shown);
}

//==============================================================================
TEST_F (EditorTest, CleanModeShowsOnlyTheCanvasAndAnExitButtonForAWhile)
{
    // The hint clock is swapped for a shared counter the test moves by hand; the shared_ptr keeps
    // it alive for as long as the editor holds the lambda.
    auto& ed = openEditor();
    const auto nowMs = std::make_shared<double> (1000.0);
    ed.hintClockMs = [nowMs] { return *nowMs; };
    auto& canvas = ed.getCanvas();
    auto& exitButton = button (ed, "EXIT CLEAN MODE");
    const juce::StringArray controls { "<", ">", "SAVE", "RANDOM", "CLEAN", "POP-OUT", "9:16", "1:1", "4:5", "3:4", "16:9" };

    EXPECT_FALSE (exitButton.isVisible());
    EXPECT_TRUE (hasVisibleCornerResizer (ed));

    // Clean mode hides every top-bar control, the preset box, the meter strip and the corner
    // resizer. The canvas fills the editor, and an exit button appears 10 pixels from the
    // top-right corner.
    button (ed, "CLEAN").triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ed.isCleanMode(); }));
    for (const auto& name : controls)
        EXPECT_FALSE (button (ed, name).isVisible()) << name;
    EXPECT_FALSE (ed.getPresetCombo().isVisible());
    EXPECT_FALSE (findChildOfType<MeterStrip> (ed)->isVisible());
    EXPECT_FALSE (hasVisibleCornerResizer (ed));
    EXPECT_EQ (canvas.getBounds(), ed.getLocalBounds());
    EXPECT_TRUE (canvas.cleanMode);
    EXPECT_TRUE (exitButton.isVisible());
    EXPECT_EQ (exitButton.getBounds(), juce::Rectangle<int> (1280 - 170, 10, 160, 28));
    // While the exit hint shows, the GPU is held off and detached from the canvas.
    EXPECT_TRUE (canvas.gpuSuppressed);
    EXPECT_FALSE (canvas.gpuAttached);

    // A host resize in clean mode keeps the corner away and the canvas full size.
    ed.setSize (1300, 760);
    EXPECT_FALSE (hasVisibleCornerResizer (ed));
    EXPECT_EQ (canvas.getBounds(), ed.getLocalBounds());
    EXPECT_EQ (exitButton.getBounds(), juce::Rectangle<int> (1300 - 170, 10, 160, 28));

    // The hint stays for 2.5 s on the editor's clock, and the frame timer takes it away after.
    *nowMs += 2500.0;
    // At exactly 2500 ms the timer leaves the hint up; one more millisecond and the next timer
    // call removes it and lets the GPU back.
    ed.timerCallback();
    EXPECT_TRUE (exitButton.isVisible());
    *nowMs += 1.0;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! exitButton.isVisible(); }));
    EXPECT_FALSE (canvas.gpuSuppressed);
    EXPECT_TRUE (ed.isCleanMode());

    // Entering again re-arms the hint; leaving hides it at once.
    ed.setCleanMode (true);
    EXPECT_TRUE (exitButton.isVisible());
    ed.setCleanMode (false);
    EXPECT_FALSE (exitButton.isVisible());
    EXPECT_FALSE (canvas.gpuSuppressed);
    EXPECT_FALSE (canvas.cleanMode);
    for (const auto& name : controls)
        EXPECT_TRUE (button (ed, name).isVisible()) << name;
    EXPECT_TRUE (hasVisibleCornerResizer (ed));
    // The canvas returns to its column at the 1300 x 760 size set during clean mode, which is why
    // its bounds differ from the default layout.
    EXPECT_EQ (canvas.getBounds(), juce::Rectangle<int> (18, 106, 788, 582));
}

TEST_F (EditorTest, ControlPanelActionsReachTheEditor)
{
    auto& ed = openEditor();
    // The callbacks the editor gives its control panel call straight into it, with no message-loop
    // round trip.
    auto callbacks = ed.makeControlPanelCallbacks();

    callbacks.toggleCleanMode();
    EXPECT_TRUE (ed.isCleanMode());
    callbacks.toggleCleanMode();
    EXPECT_FALSE (ed.isCleanMode());

    callbacks.togglePopOut();
    EXPECT_NE (ed.getPopOutWindow(), nullptr);
    callbacks.togglePopOut();
    EXPECT_EQ (ed.getPopOutWindow(), nullptr);
}

// The editor handles f in any modifier state and toggles clean mode. Esc without modifiers is
// handled only in clean mode, where it leaves it. p opens and closes the pop-out. Any other key is
// passed on.
TEST_F (EditorTest, KeysToggleCleanModeAndPopOut)
{
    auto& ed = openEditor();
    using KP = juce::KeyPress;
    const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier),
        ctrl (juce::ModifierKeys::ctrlModifier), alt (juce::ModifierKeys::altModifier);

    struct Case { const char* what; KP key; bool cleanBefore, used, cleanAfter; };
    const Case cases[] = {
        { "f", KP ('f', none, 'f'), false, true, true },
        { "f again", KP ('f', none, 'f'), true, true, false },
        { "Shift+F", KP ('f', shift, 'F'), false, true, true },
        { "Ctrl+F", KP ('f', ctrl, 'f'), false, true, true },
        { "Esc in clean mode", KP (KP::escapeKey), true, true, false },
        { "Esc outside clean mode", KP (KP::escapeKey), false, false, false },
        { "Shift+Esc", KP (KP::escapeKey, shift, 0), true, false, true },
        { "Ctrl+Esc", KP (KP::escapeKey, ctrl, 0), true, false, true },
        { "Alt+Esc", KP (KP::escapeKey, alt, 0), true, false, true },
        { "other key", KP ('x', none, 'x'), false, false, false },
    };
    for (const auto& c : cases)
    {
        // Each case sets its own starting mode, so cases do not depend on one another.
        ed.setCleanMode (c.cleanBefore);
        EXPECT_EQ (ed.keyPressed (c.key), c.used) << c.what;
        EXPECT_EQ (ed.isCleanMode(), c.cleanAfter) << c.what;
    }

    ed.setCleanMode (false);
    EXPECT_TRUE (ed.keyPressed (KP ('p', none, 'p')));
    EXPECT_NE (ed.getPopOutWindow(), nullptr);
    EXPECT_TRUE (ed.keyPressed (KP ('p', shift, 'P')));
    EXPECT_EQ (ed.getPopOutWindow(), nullptr);
}

// With a text field focused, keys are typed into it and do not reach the editor's shortcuts; with
// the editor focused, the same key is a shortcut.
TEST_F (EditorTest, KeysTypedIntoAFocusedTextFieldDoNotReachTheEditor)
{
    auto& ed = openEditor();
    juce::TextEditor field;
    field.setBounds (20, 110, 200, 24);
    ed.addAndMakeVisible (field);
    // The editor must be on the desktop to have a peer that can take focus and deliver keys.
    ed.addToDesktop (0);
    ed.setVisible (true);
    ed.toFront (true);

    auto* peer = ed.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return peer->isFocused(); }));

    field.grabKeyboardFocus();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return field.hasKeyboardFocus (false); }));

    for (auto c : { 'f', 'p', 'F', 'P' })
        peer->handleKeyPress (juce::KeyPress (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c), {}, (juce::juce_wchar) c));

    EXPECT_EQ (field.getText(), "fpFP");
    EXPECT_FALSE (ed.isCleanMode());
    EXPECT_EQ (ed.getPopOutWindow(), nullptr);

    // The same key with the editor itself focused is the editor's.
    ed.grabKeyboardFocus();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ed.hasKeyboardFocus (false); }));
    peer->handleKeyPress (juce::KeyPress ('f', {}, 'f'));
    EXPECT_TRUE (ed.isCleanMode());

    ed.removeFromDesktop();
    // The field lives on the stack, so it is removed before the editor can outlive it.
    ed.removeChildComponent (&field);
}

// The editor in a window with a title bar, as the standalone program shows it. Keys go where the
// keyboard focus is, which the pop-out takes while it is open; when its window is active again
// (the window manager's doing, here toFront), the editor's keys must work without a click.
TEST_F (EditorTest, KeysWorkAgainWhenTheEditorsWindowIsActiveAfterThePopOut)
{
    // Hosted the way a standalone program would show it; setContentNonOwned leaves the editor
    // owned by the fixture.
    auto& ed = openEditor();
    juce::DocumentWindow window ("KADO", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setContentNonOwned (&ed, true);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto activate = [&]
    {
        window.toFront (true);
        return runMessageLoopUntil ([&] { return peer->isFocused(); });
    };
    // A key pressed as the window system delivers it, once the editor has the focus (a user
    // presses keys some time after a window is active; a late focus event may pass meanwhile).
    const auto press = [&] (juce::KeyPress key)
    {
        // Waits for the editor to hold focus before each key, since a key sent earlier would go
        // elsewhere.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ed.hasKeyboardFocus (true); })) << key.getTextDescription();
        peer->handleKeyPress (key);
        deliverPostedMessages();
    };
    const juce::KeyPress f ('f', {}, 'f'), p ('p', {}, 'p'), escape (juce::KeyPress::escapeKey);
    const auto closePopOut = [&]
    {
        auto* popOut = ed.getPopOutWindow();
        ASSERT_NE (popOut, nullptr);
        // The pop-out takes focus when it opens and closes on Esc; its closing completes on a
        // later message-loop turn.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return popOut->hasKeyboardFocus (true); }));
        popOut->getPeer()->handleKeyPress (escape);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ed.getPopOutWindow() == nullptr; }));
    };

    // The window made active: the framework focuses the window itself, the editor takes it.
    ASSERT_TRUE (activate());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ed.hasKeyboardFocus (true); }));

    // The pop-out opened and closed.
    press (p);
    closePopOut();
    ASSERT_TRUE (activate());
    press (f);
    EXPECT_TRUE (ed.isCleanMode());
    press (escape);
    EXPECT_FALSE (ed.isCleanMode());

    // Clean mode entered with the pop-out open.
    press (p);
    ASSERT_NE (ed.getPopOutWindow(), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ed.getPopOutWindow()->hasKeyboardFocus (true); }));
    // A click while the pop-out has focus still puts the editor into clean mode; activating the
    // editor's window afterwards must return its keys.
    button (ed, "CLEAN").triggerClick(); // as a click delivered while the pop-out is active
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ed.isCleanMode(); }));
    ASSERT_TRUE (activate());
    press (escape);
    EXPECT_FALSE (ed.isCleanMode());
    press (p);
    // P with the pop-out open closes it.
    EXPECT_EQ (ed.getPopOutWindow(), nullptr) << "P closes the open pop-out";

    window.clearContentComponent();
}

//==============================================================================
TEST_F (EditorTest, PopOutShowsTheMessageAndClosesOnTheNextTurn)
{
    // Each way of closing the pop-out (Esc, its close button, its size menu) defers the close to
    // the next message-loop turn. Once closed, the canvas message is cleared and no window is
    // left.
    auto& ed = openEditor();
    auto& canvas = ed.getCanvas();

    const std::pair<const char*, std::function<void (CanvasWindow&)>> closers[] = {
        { "Esc", [] (CanvasWindow& w) { EXPECT_TRUE (w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "close button", [] (CanvasWindow& w) { w.closeButtonPressed(); } },
        { "menu", [] (CanvasWindow& w) { w.createSizeMenuHandler() (4); } }, // "Close (Esc)"
    };

    for (const auto& [how, close] : closers)
    {
        button (ed, "POP-OUT").triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ed.getPopOutWindow() != nullptr; })) << how;
        auto* window = ed.getPopOutWindow();
        EXPECT_TRUE (window->isOnDesktop());
        // While the pop-out is open, the editor's canvas shows popOutMessage instead of drawing.
        EXPECT_EQ (canvas.statusMessage, juce::String (VisualizerEditor::popOutMessage));
        EXPECT_EQ (canvas.statusMessage.upToFirstOccurrenceOf ("\n", false, false),
                   "The canvas is open in the pop-out record window.");

        close (*window);
        // Right after the close request the window still exists, so code running in its own call
        // stack never outlives it.
        EXPECT_EQ (ed.getPopOutWindow(), window) << how << ": must not close inside its own call";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ed.getPopOutWindow() == nullptr; })) << how;
        EXPECT_TRUE (canvas.statusMessage.isEmpty()) << how;
        EXPECT_EQ (countOnDesktop<CanvasWindow>(), 0) << how;
    }
}

TEST_F (EditorTest, ClosingTheEditorClosesThePopOut)
{
    // Opening the pop-out directly, without a click or the message loop, puts one window on the
    // desktop.
    openEditor().togglePopOut();
    ASSERT_EQ (countOnDesktop<CanvasWindow>(), 1);

    // A close request still queued when the editor goes must do nothing.
    editor->getPopOutWindow()->closeButtonPressed();
    editor.reset();
    EXPECT_EQ (countOnDesktop<CanvasWindow>(), 0);
    // Delivering the queued close after the editor is gone must not touch the destroyed window or
    // create anything.
    deliverPostedMessages();
    EXPECT_EQ (countOnDesktop<CanvasWindow>(), 0);
}

TEST_F (EditorTest, StaleCloseRequestLeavesANewWindowOpen)
{
    auto& ed = openEditor();
    ed.togglePopOut();
    // A close is queued for this window, and the next two toggles replace it with a new one before
    // the queue runs.
    ed.getPopOutWindow()->closeButtonPressed(); // queued
    ed.togglePopOut();                          // closed by the button meanwhile...
    ed.togglePopOut();                          // ...and opened again
    deliverPostedMessages();
    // The queued request belongs to the first window, so the new one stays open.
    EXPECT_NE (ed.getPopOutWindow(), nullptr);
}

TEST_F (EditorTest, GpuSwitchReachesThePopOutView)
{
    auto& ed = openEditor();
    // The cv_gpu setting is applied to the pop-out's view and the editor's canvas together, on
    // both switching off and switching on.
    processor->settings.setValue (P::cv_gpu, true);
    ed.togglePopOut();
    auto* view = ed.getPopOutWindow()->view.get();
    ASSERT_NE (view, nullptr);
    EXPECT_TRUE (view->gpuEnabled);

    processor->settings.setValue (P::cv_gpu, false);
    EXPECT_FALSE (view->gpuEnabled);
    EXPECT_FALSE (view->gpuAttached);
    EXPECT_FALSE (ed.getCanvas().gpuEnabled);

    processor->settings.setValue (P::cv_gpu, true);
    EXPECT_TRUE (view->gpuEnabled);
    EXPECT_TRUE (ed.getCanvas().gpuEnabled);
}

//==============================================================================
juce::AlertWindow* modalAlert()
{
    // The box on top, when it is an AlertWindow; null otherwise.
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** Records the boxes that the framework builds for a component using it. */
struct RecordingLookAndFeel : juce::LookAndFeel_V4
{
    // Records the title, message and first two button texts, joined by "|", of each box built
    // through createAlertWindow. It then builds the box as the base class would.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& b1, const juce::String& b2, const juce::String& b3,
                                          juce::MessageBoxIconType icon, int numButtons, juce::Component* c) override
    {
        titles.add (title);
        messages.add (message);
        buttons.add (b1 + "|" + b2);
        return LookAndFeel_V4::createAlertWindow (title, message, b1, b2, b3, icon, numButtons, c);
    }

    juce::StringArray titles, messages, buttons;
};

TEST_F (EditorTest, SaveButtonOpensTheDialogAndSaves)
{
    auto& ed = openEditor();
    // SAVE opens the "Save preset" dialog asynchronously, its name field filled with the current
    // preset name and " (mine)".
    button (ed, "SAVE").triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return modalAlert() != nullptr; }));

    auto* dialog = modalAlert();
    EXPECT_EQ (dialog->getName(), "Save preset");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), presets().items[0].name + " (mine)");

    dialog->getTextEditor ("name")->setText ("My Look");
    const juce::Component::SafePointer<juce::Component> answered { dialog };
    dialog->triggerButtonClick ("SAVE");
    ASSERT_TRUE (untilAnswered (answered));

    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_TRUE (getUserPresetFolder().getChildFile ("My Look.zovpreset").existsAsFile());
    // Saving makes the new user preset current, and the box shows it with the user suffix.
    EXPECT_EQ (presets().getCurrentName(), "My Look");
    EXPECT_EQ (ed.getPresetCombo().getText(), "My Look  (user)");
}

TEST_F (EditorTest, SavingOverAnotherPresetAsksFirst)
{
    RecordingLookAndFeel recorder;
    juce::Component parent;
    // Boxes shown over this parent are built through the recorder.
    parent.setLookAndFeel (&recorder);

    ASSERT_TRUE (presets().saveUserPreset ("Look"));
    const auto file = getUserPresetFolder().getChildFile ("Look.zovpreset");
    ASSERT_TRUE (presets().loadPreset (0));
    // The file's content is replaced, so a later overwrite can be detected.
    file.replaceWithText ("keep me");

    // "Look?" becomes the file name "Look": another preset, so the box asks. Cancel keeps it.
    for (const auto& [answer, replaced] : { std::pair { "CANCEL", false }, std::pair { "REPLACE", true } })
    {
        PresetPanel::showSaveDialog (presets(), &parent);
        auto* dialog = modalAlert();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText ("Look?");
        juce::Component::SafePointer<juce::Component> answered { dialog };
        dialog->triggerButtonClick ("SAVE");
        ASSERT_TRUE (untilAnswered (answered)) << answer;
        ASSERT_TRUE (runMessageLoopUntil ([] { return modalAlert() != nullptr; })) << answer;

        auto* box = modalAlert();
        EXPECT_EQ (box->getName(), "Replace preset");
        EXPECT_EQ (recorder.titles.strings.getLast(), "Replace preset");
        EXPECT_TRUE (recorder.messages.strings.getLast().contains ("\"Look\"")) << recorder.messages.strings.getLast();
        // The buttons are ordered REPLACE, CANCEL.
        EXPECT_EQ (recorder.buttons.strings.getLast(), "REPLACE|CANCEL"); // the action, as the other boxes say it

        answered = box;
        box->triggerButtonClick (answer);
        ASSERT_TRUE (untilAnswered (answered)) << answer;
        EXPECT_EQ (modalAlert(), nullptr);
        // CANCEL leaves "keep me" in the file, and REPLACE overwrites it.
        EXPECT_EQ (file.loadFileAsString() != "keep me", replaced) << answer;
    }
    EXPECT_EQ (presets().getCurrentName(), "Look");

    // Saving the current user preset again replaces its own file without asking.
    file.replaceWithText ("keep me");
    // Now "Look" is current, and saving it under its own name overwrites its file without asking.
    PresetPanel::showSaveDialog (presets(), &parent);
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getTextEditorContents ("name"), "Look");
    const juce::Component::SafePointer<juce::Component> answered { modalAlert() };
    modalAlert()->triggerButtonClick ("SAVE");
    ASSERT_TRUE (untilAnswered (answered));
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_NE (file.loadFileAsString(), "keep me");
    // Only the two replace questions were built through createAlertWindow; the save dialogs and
    // the final save added none.
    EXPECT_EQ (recorder.titles.size(), 2);

    parent.setLookAndFeel (nullptr);
}

TEST_F (EditorTest, SaveDialogAnswerAfterItsParentIsGoneDoesNothing)
{
    auto parent = std::make_unique<juce::Component>();
    PresetPanel::showSaveDialog (presets(), parent.get());
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Orphan");

    // The parent is destroyed while the dialog is still open.
    parent.reset();
    const juce::Component::SafePointer<juce::Component> answered { dialog };
    dialog->triggerButtonClick ("SAVE");
    ASSERT_TRUE (untilAnswered (answered));

    EXPECT_EQ (modalAlert(), nullptr);
    // The answer arrives after the parent has gone, and nothing is saved.
    EXPECT_FALSE (getUserPresetFolder().getChildFile ("Orphan.zovpreset").exists());
}

TEST_F (EditorTest, CancelledOrBlankSaveChangesNothing)
{
    juce::Component parent;
    struct Case { const char* name; const char* button; const char* boxAfter; };
    // Cancelling saves nothing. A name of only spaces is refused with a "Save failed" box.
    for (const auto& c : { Case { "Kept", "CANCEL", nullptr }, Case { "   ", "SAVE", "Save failed" } })
    {
        PresetPanel::showSaveDialog (presets(), &parent);
        ASSERT_NE (modalAlert(), nullptr);
        modalAlert()->getTextEditor ("name")->setText (c.name);
        juce::Component::SafePointer<juce::Component> answered { modalAlert() };
        modalAlert()->triggerButtonClick (c.button);
        ASSERT_TRUE (untilAnswered (answered)) << c.name;

        // A blank name is refused, and the user is told so, once.
        if (c.boxAfter != nullptr)
        {
            ASSERT_TRUE (runMessageLoopUntil ([] { return modalAlert() != nullptr; }));
            EXPECT_EQ (modalAlert()->getName(), c.boxAfter);
            answered = modalAlert();
            modalAlert()->exitModalState (0);
            ASSERT_TRUE (untilAnswered (answered));
        }
        EXPECT_EQ (modalAlert(), nullptr);
    }
    // Still the 11 items this test started with, so neither case added a preset.
    EXPECT_EQ (presets().items.size(), 11);
    EXPECT_FALSE (getUserPresetFolder().getChildFile ("Kept.zovpreset").exists());
}
} // namespace

// While an editor is open, text drawn through the framework's default look-and-feel uses the Inter
// typeface; once it closes, the previous default returns.
TEST_F (EditorTest, DefaultFontTextUsesInterWhileTheEditorIsOpen)
{
    // A message box or dialog draws with the framework's default font, which the framework
    // resolves through the default look-and-feel.
    auto defaultFontFamily = []
    {
        auto typeface = juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font (14.0f));
        return typeface != nullptr ? typeface->getName() : juce::String();
    };

    const auto before = defaultFontFamily();
    openEditor();
    EXPECT_EQ (defaultFontFamily(), "Inter");

    editor.reset();
    EXPECT_EQ (defaultFontFamily(), before);
}

// The default look-and-feel is process-wide. The editor opened last installs its own, as shown
// with the second editor, and closing either one leaves the other's in place. Closing both
// restores the framework's.
TEST_F (EditorTest, DefaultLookAndFeelStaysThemedWhileAnyEditorIsOpen)
{
    // One default look-and-feel serves the whole process, and with it every instance's dialogs:
    // whichever of two open editors closes first, the other's look-and-feel stays the default.
    const auto& frameworkDefault = juce::LookAndFeel::getDefaultLookAndFeel();

    for (const bool latestClosesFirst : { true, false })
    {
        SCOPED_TRACE (latestClosesFirst ? "the editor opened last closes first" : "the editor opened first closes first");
        VisualizerProcessor otherProcessor;
        auto& first = openEditor();
        std::unique_ptr<juce::AudioProcessorEditor> second (otherProcessor.createEditorIfNeeded());
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->getLookAndFeel());

        juce::Component* left = nullptr;

        if (latestClosesFirst)
        {
            second.reset();
            left = &first;
        }
        else
        {
            editor.reset();
            left = second.get();
        }

        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &left->getLookAndFeel());

        second.reset();
        editor.reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &frameworkDefault);
    }
}

namespace
{
/** The bounds of the pixels of image drawn in colour (the solid parts of glyphs of that colour,
    not their blended edges); empty when there are none. */
juce::Rectangle<int> inkOf (const juce::Image& image, juce::Colour colour)
{
    // A pixel counts as ink when it is mostly opaque (alpha over 96) and its summed red, green and
    // blue difference from colour is under 60. This leaves out glyph edges blended with the
    // background.
    juce::Rectangle<int> ink;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            const auto distance = std::abs (pixel.getRed() - colour.getRed()) + std::abs (pixel.getGreen() - colour.getGreen())
                                + std::abs (pixel.getBlue() - colour.getBlue());

            if (pixel.getAlpha() > 96 && distance < 60)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        }

    return ink;
}

/** A preset name drawn with its user mark: the name in textColour on one line, cut just before
    the whole mark "(user)" in the user tag's colour, all inside the first width pixels. */
void expectOneLineEndingInTheMark (const juce::Image& image, juce::Colour textColour, const juce::Font& font, int width)
{
    // The mark is found by the user tag's colour, kThemeAccentLight; the name by the plain text
    // colour.
    const auto name = inkOf (image, textColour);
    const auto mark = inkOf (image, kThemeAccentLight);
    ASSERT_FALSE (name.isEmpty());
    // A name wrapped onto two lines would be about twice the font height, so 1.1 times the font
    // height allows one line only.
    EXPECT_LE ((float) name.getHeight(), font.getHeight() * 1.1f) << "one line, not two: " << name.toString();
    ASSERT_FALSE (mark.isEmpty()) << "the mark is drawn";

    const auto all = name.getUnion (mark);
    EXPECT_LE ((float) all.getHeight(), font.getHeight() * 1.1f) << "one line, not two: " << all.toString();
    EXPECT_LT (name.getRight(), mark.getX()) << "the name never runs into the mark";
    // The name must end within 24 pixels of the mark, so it is shortened, not dropped.
    EXPECT_GT (name.getRight(), mark.getX() - 24) << "it is cut just before the mark, not dropped";
    EXPECT_NEAR ((float) mark.getWidth(), font.getStringWidthFloat ("(user)"), 4.0f) << "the whole mark";
    EXPECT_LE (mark.getRight(), width) << "inside its box";
}
} // namespace

// A user preset name far wider than the editor is drawn on one line in both the preset box and its
// menu. It is cut before its user mark, which is drawn whole inside the box or menu item.
TEST_F (EditorTest, ALongUserPresetNameKeepsToOneLineWithItsMarkInTheBoxAndTheMenu)
{
    // Wider than the editor at either size when drawn whole (a name keeps 128 characters at most).
    const auto longName = juce::String::repeatedString ("WWWWWWWWWWWWWWW ", 8).trim();
    ASSERT_TRUE (presets().saveUserPreset (longName));
    const auto longItem = presets().indexOfUserFile (presets().getUserFileFor (longName));
    // User presets follow the 11 factory presets, so the index is at least 11.
    ASSERT_GE (longItem, 11);
    ASSERT_EQ (presets().items[longItem].name, longName);

    auto& ed = openEditor();
    ed.stopTimer();
    ed.addToDesktop (0);
    ed.setVisible (true);
    auto& lookAndFeel = dynamic_cast<VexaLookAndFeel&> (ed.getLookAndFeel());
    auto& combo = ed.getPresetCombo();
    // Checks that the name really is wider than the largest size tested.
    ASSERT_GT (lookAndFeel.getPopupMenuFont().getStringWidthFloat (longName), 1280.0f);

    for (const auto& size : { juce::Point<int> (960, 540), juce::Point<int> (1280, 720) })
    {
        SCOPED_TRACE (size.toString());
        ed.setSize (size.x, size.y);

        // The top bar's box, with the long preset current.
        ASSERT_TRUE (presets().loadPreset (longItem));
        deliverPostedMessages();
        ASSERT_EQ (combo.getText(), longName + "  (user)");
        // The mark must end at least 20 pixels before the box's right edge.
        expectOneLineEndingInTheMark (combo.createComponentSnapshot (combo.getLocalBounds()), kThemeText,
                                      lookAndFeel.getComboBoxFont (combo), combo.getWidth() - 20);

        // Its menu, opened while another preset is current (so the long item is not highlighted).
        ASSERT_TRUE (presets().loadPreset (0));
        deliverPostedMessages();
        combo.showPopup();
        ASSERT_TRUE (runMessageLoopUntil ([] { return findOpenMenu() != nullptr; }));
        auto* menu = findOpenMenu();
        // The menu is kept no wider than the editor and within its right edge, so the long item's
        // text has to be shortened there too.
        EXPECT_LE (menu->getWidth(), ed.getWidth()) << "no wider than the editor";
        EXPECT_LE (menu->getScreenBounds().getRight(), ed.getScreenBounds().getRight()) << "nor past its right edge";

        juce::Component* item = nullptr;
        for (const auto& shown : itemsOf (*menu))
            if (shown.text == longName + "  (user)")
                item = shown.component;

        ASSERT_NE (item, nullptr);
        EXPECT_LE (item->getWidth(), ed.getWidth());
        expectOneLineEndingInTheMark (item->createComponentSnapshot (item->getLocalBounds()), kThemeText,
                                      lookAndFeel.getPopupMenuFont(), item->getWidth());

        // Closing the menu and waiting for it to go keeps it from carrying over into the next size
        // or the next test.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (runMessageLoopUntil ([] { return findOpenMenu() == nullptr; }));
    }

    ed.removeFromDesktop();
}
