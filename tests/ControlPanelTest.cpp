/*
 * Tests the control panel that fills the editor's right column: its six tabs and their sections,
 * its layout at set widths, and how buttons, knobs and palettes write to the visual settings or to
 * the processor's parameters. It also checks that every tab follows changes made elsewhere. The
 * fixture builds a processor, a preset manager over a scratch folder and a panel whose editor
 * callbacks only count calls. Tests reach into the panel's tabs, sections and controls directly
 * and compare numbers. TearDown expects a live panel, detaches its look-and-feel and then deletes
 * it; the last test checks the panel as hosted by the processor's real editor.
 */
#include <gtest/gtest.h>

#include "core/FontLibrary.h"
#include "core/PresetManager.h"
#include "core/SettingsSchema.h"
#include "core/VisualizerProcessor.h"
#include "editor/ControlPanel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SectionControls.h"

#include <map>

using namespace zov;

namespace
{
// Records, in order, the index of every setting a listener is told about, so tests can check both
// which settings a change writes and that it writes none.
struct Recorder : VisualSettings::Listener
{
    std::vector<int> indices;
    void settingChanged (int index) override { indices.push_back (index); }
};

/** A processor whose parameter state has none of the reactivity parameters. */
struct BareProcessor : juce::AudioProcessor
{
    // The parameter state gets an empty layout and no undo manager, so it holds no parameters at
    // all.
    BareProcessor() : state (*this, nullptr, "PARAMS", {}) {}
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Handed to a ControlPanel in place of the real processor's parameter state.
    juce::AudioProcessorValueTreeState state;
};

class ControlPanelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The processor's own preset manager looks in the user folder: keep that private.
        usePrivateHomeFolder();
    }

    std::shared_ptr<FontLibrary> fonts = FontLibrary::getSharedInstance();
    // Set on the panel in SetUp; declared before panel, so it is destroyed after it.
    VexaLookAndFeel lookAndFeel;
    VisualizerProcessor processor;
    const ScratchFolder presetFolder { "kado-control-panel-presets" };
    // Built after processor and presetFolder, whose settings and folder it takes, because members
    // are constructed in declaration order.
    PresetManager manager { processor.settings, presetFolder.getFile() };
    // Count how often the panel asks the editor to toggle clean mode, toggle pop-out and replay
    // the intro.
    int cleanCalls = 0, popOutCalls = 0, replayCalls = 0;
    std::unique_ptr<ControlPanel> panel;

    void SetUp() override
    {
        ControlPanelCallbacks callbacks;
        callbacks.toggleCleanMode = [this] { ++cleanCalls; };
        callbacks.togglePopOut = [this] { ++popOutCalls; };
        callbacks.replayIntro = [this] { ++replayCalls; };
        panel = std::make_unique<ControlPanel> (processor.settings, processor.apvts, manager, std::move (callbacks));
        panel->setLookAndFeel (&lookAndFeel);
    }

    void TearDown() override
    {
        panel->setLookAndFeel (nullptr);
        panel.reset();
        // Runs the message loop briefly so messages posted during the test are handled before the
        // next test begins.
        runMessageLoop (10);
    }

    VisualSettings& settings() { return processor.settings; }
    // Index 5, the presets tab, has no content, so only 0 to 4 may be passed.
    ControlPanel::TabContent& tab (int i) { return *panel->tabContents[i]; }

    // Throws rather than returning, so a missing title fails the test instead of yielding a bad
    // reference.
    static Section& section (ControlPanel::TabContent& content, const juce::String& title)
    {
        for (auto* s : content.sections)
            if (s->title == title)
                return *s;
        throw std::runtime_error ("no such section");
    }
};

//==============================================================================
TEST_F (ControlPanelTest, TabsAndTheirSections)
{
    EXPECT_EQ (getControlPanelTabNames(),
               juce::StringArray ({ "Canvas", "Background", "Visualizer", "Text", "Colors", "Presets" }));
    ASSERT_EQ (panel->tabButtons.size(), 6);
    ASSERT_EQ (panel->viewports.size(), 6);
    ASSERT_EQ (panel->tabContents.size(), 6);
    EXPECT_EQ (panel->tabButtons[4]->getButtonText(), "COLORS");
    // The presets tab sits in radio group 1234, so clicking one tab button switches the others in
    // that group off.
    EXPECT_EQ (panel->tabButtons[5]->getRadioGroupId(), 1234);
    // The presets tab has a button but no viewport or content; its body is presetPanel.
    EXPECT_EQ (panel->viewports[5], nullptr);
    EXPECT_EQ (panel->tabContents[5], nullptr);
    ASSERT_NE (panel->presetPanel, nullptr);

    const std::vector<juce::StringArray> expected {
        { "Clip Format", "Camera", "Text Timing" },
        { "Background", "Image", "Grid / Dots", "Overlays" },
        { "Spectrum", "Circular Spectrum", "Waveform", "Pulse / Rings", "Particles", "Cover Art / Logo", "Meter / Progress" },
        { "Title", "Artist", "Caption", "Call To Action" },
        { "Palette", "Colour Motion" },
    };

    for (int i = 0; i < 5; ++i)
    {
        juce::StringArray titles;
        for (auto* s : tab (i).sections)
            titles.add (s->title);
        EXPECT_EQ (titles, expected[(size_t) i]) << i;
        // Each tab's viewport shows that tab's own content component.
        EXPECT_EQ (panel->viewports[i]->getViewedComponent(), panel->tabContents[i]);
    }

    auto& text = tab (3);
    ASSERT_EQ (text.textLineButtons.size(), 4);
    EXPECT_EQ (text.textLineButtons[3]->getButtonText(), "CALL TO ACTION");
    // Only the Text tab has line buttons, and its first line starts selected.
    EXPECT_TRUE (text.textLineButtons[0]->getToggleState());
    EXPECT_EQ (tab (0).reactivityKnobs.size(), 6);
    EXPECT_EQ (tab (4).paletteButtons.size(), 10);
    EXPECT_TRUE (tab (1).aspectButtons.isEmpty());
}

TEST_F (ControlPanelTest, SetTabClampsShowsOneBodyAndReports)
{
    std::vector<int> reported;
    panel->onTabChanged = [&] (int i) { reported.push_back (i); };

    // Counts visible tab bodies, the preset panel plus every visible viewport; exactly one should
    // show at a time.
    auto visibleBodies = [&]
    {
        int n = panel->presetPanel->isVisible() ? 1 : 0;
        for (auto* v : panel->viewports)
            if (v != nullptr && v->isVisible())
                ++n;
        return n;
    };

    // Out-of-range tabs clamp to the nearest end, so 9 becomes 5 and -1 becomes 0, and
    // onTabChanged reports the clamped value.
    panel->setTab (9);
    EXPECT_EQ (panel->currentTab, 5);
    EXPECT_TRUE (panel->presetPanel->isVisible());
    EXPECT_EQ (visibleBodies(), 1);
    EXPECT_TRUE (panel->tabButtons[5]->getToggleState());

    panel->setTab (-1);
    EXPECT_EQ (panel->currentTab, 0);
    EXPECT_FALSE (panel->presetPanel->isVisible());
    EXPECT_TRUE (panel->viewports[0]->isVisible());
    EXPECT_EQ (visibleBodies(), 1);

    // A click reports its own tab once: the framework also fires the click action of the radio
    // button it switches off, which must not report the old tab on the way.
    panel->tabButtons[2]->triggerClick();
    deliverPostedMessages();
    EXPECT_EQ (panel->currentTab, 2);
    EXPECT_TRUE (panel->viewports[2]->isVisible());
    EXPECT_EQ (visibleBodies(), 1);
    EXPECT_EQ (reported, (std::vector<int> { 5, 0, 2 }));

    // Clicking the tab that is already shown reports it again.
    panel->tabButtons[2]->triggerClick();
    deliverPostedMessages();
    EXPECT_EQ (reported, (std::vector<int> { 5, 0, 2, 2 }));
}

TEST_F (ControlPanelTest, UnsizedPanelLaysContentOutAt400)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tab (i).getWidth(), 400) << i;
    // With no size the content is laid out 400 wide: (400 - 24) / 92 gives 4 knob columns of 376 /
    // 4 = 94, and the first knob sits 38 below the reactivity panel's top at 136.
    EXPECT_EQ (tab (0).reactivityKnobs[0]->getBounds(), juce::Rectangle<int> (12, 136 + 38, 94, 98));
}

TEST_F (ControlPanelTest, LayoutAtTheDefaultColumn)
{
    panel->setSize (460, 638);
    // Six tab buttons 72 wide at a pitch of 74: the first at x 9, the last at 9 + 5 * 74 = 379,
    // ending at 451, 9 short of the right edge.
    EXPECT_EQ (panel->tabButtons[0]->getBounds(), juce::Rectangle<int> (9, 8, 72, 30));
    EXPECT_EQ (panel->tabButtons[5]->getBounds(), juce::Rectangle<int> (379, 8, 72, 30));
    // Tab bodies fill the panel less 8 on each side and 46 at the top: 460 - 16 = 444 wide and 638
    // - 46 - 8 = 584 high.
    EXPECT_EQ (panel->viewports[0]->getBounds(), juce::Rectangle<int> (8, 46, 444, 584));
    EXPECT_EQ (panel->presetPanel->getBounds(), juce::Rectangle<int> (8, 46, 444, 584));

    auto& canvas = tab (0);
    // The content is 10 narrower than its viewport, that is 460 - 26.
    EXPECT_EQ (canvas.getWidth(), 434);
    EXPECT_EQ (canvas.clipFormatPanel->getBounds(), juce::Rectangle<int> (0, 0, 434, 128));
    // Five aspect buttons 78 wide at a pitch of 82 from x 14, so the last starts at 14 + 4 * 82 =
    // 342.
    EXPECT_EQ (canvas.aspectButtons[0]->getBounds(), juce::Rectangle<int> (14, 36, 78, 34));
    EXPECT_EQ (canvas.aspectButtons[4]->getBounds(), juce::Rectangle<int> (342, 36, 78, 34));
    // The three action buttons and their two gaps of 4 fill the row from x 14 to 420, and the last
    // button takes the 2 left over.
    EXPECT_EQ (canvas.cleanButton.getBounds(), juce::Rectangle<int> (14, 78, 132, 30));
    EXPECT_EQ (canvas.popOutButton.getBounds(), juce::Rectangle<int> (150, 78, 132, 30));
    EXPECT_EQ (canvas.replayIntroButton.getBounds(), juce::Rectangle<int> (286, 78, 134, 30));

    // Four knob columns of 102: one row of four, one of two.
    EXPECT_EQ (canvas.reactivityPanel->getBounds(), juce::Rectangle<int> (0, 136, 434, 248));
    EXPECT_EQ (canvas.reactivityKnobs[5]->getBounds(), juce::Rectangle<int> (114, 276, 102, 98));
    // The reactivity panel is 44 plus two rows of 102, which is 248 high; the first section starts
    // 8 below it, at 136 + 248 + 8, written here as 136 + 52 + 204.
    EXPECT_EQ (canvas.sections[0]->getY(), 136 + 52 + 204);

    auto& colours = tab (4);
    EXPECT_EQ (colours.palettePanel->getBounds(), juce::Rectangle<int> (0, 0, 434, 112));
    // Palette buttons run five to a row at a pitch of 82, so button 6 is the second of the second
    // row.
    EXPECT_EQ (colours.paletteButtons[6]->getBounds(), juce::Rectangle<int> (12 + 82, 70, 78, 30));
    // The first section starts 8 below the 112-high palette panel.
    EXPECT_EQ (colours.sections[0]->getY(), 120);

    // The content's height is its last section's bottom plus 8 + 8.
    auto* last = colours.sections.getLast();
    EXPECT_EQ (colours.getHeight(), last->getBottom() + 16);
}

TEST_F (ControlPanelTest, ReactivityColumnsFollowTheWidth)
{
    struct Case { int panelWidth; int columns; int knobWidth; int panelHeight; };
    // Each case follows from content = panel width - 26 and room = content - 24: the room divided
    // by 92, taken as at least 1, gives the column count, and the room split among the columns
    // gives the knob width; one column needs six rows of 102 plus 44.
    const Case cases[] = {
        { 130, 1, 80, 6 * 102 + 44 },  // (130 - 26 - 24) / 92 = 0, taken as 1
        { 326, 3, 92, 248 },           // content 300
        { 230, 1, 180, 6 * 102 + 44 }, // two would fit only one: 1 is used below 2
    };

    for (const auto& c : cases)
    {
        panel->setSize (c.panelWidth, 600);
        auto& canvas = tab (0);
        SCOPED_TRACE (c.panelWidth);
        EXPECT_EQ (canvas.reactivityKnobs[0]->getWidth(), c.knobWidth);
        EXPECT_EQ (canvas.reactivityPanel->getHeight(), c.panelHeight);
        // The last knob of the first row shares the first knob's y, and the knob after it, when
        // there is one, starts a lower row.
        EXPECT_EQ (canvas.reactivityKnobs[c.columns - 1]->getY(), canvas.reactivityKnobs[0]->getY());
        if (c.columns < 6)
        {
            EXPECT_GT (canvas.reactivityKnobs[c.columns]->getY(), canvas.reactivityKnobs[0]->getY());
        }
    }
}

TEST_F (ControlPanelTest, ClipFormatButtonsWriteAndEveryViewFollows)
{
    auto& canvas = tab (0);
    // The Clip Format section also holds a combo box for the same setting, found inside the
    // control bound to cv_aspect.
    auto& box = *findDeep<juce::ComboBox> (*controlFor (section (canvas, "Clip Format"), cv_aspect).component);

    // Clicking the fifth aspect button writes 4 to cv_aspect, toggles the buttons as one radio set
    // and moves the combo box with them.
    canvas.aspectButtons[4]->triggerClick();
    deliverPostedMessages();
    EXPECT_EQ ((int) settings().slots[cv_aspect].number, 4);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ (canvas.aspectButtons[j]->getToggleState(), j == 4) << j;
    EXPECT_EQ (box.getSelectedItemIndex(), 4);
    EXPECT_EQ (canvas.aspectButtons[0]->getTooltip(), "Vertical Reels / Shorts / TikTok (1080x1920)");
    EXPECT_EQ (canvas.aspectButtons[2]->getTooltip(), "Feed post format");

    // A whole new look resynchronises them.
    juce::ValueTree look ("VISUAL");
    look.setProperty (getSettingIdentifier (cv_aspect), 1, nullptr);
    settings().replaceState (look);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ (canvas.aspectButtons[j]->getToggleState(), j == 1) << j;
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
}

TEST_F (ControlPanelTest, ActionButtonsCallTheEditor)
{
    auto& canvas = tab (0);
    EXPECT_EQ (canvas.cleanButton.getButtonText(), "CLEAN / RECORD (F)");
    canvas.cleanButton.triggerClick();
    canvas.popOutButton.triggerClick();
    canvas.popOutButton.triggerClick();
    canvas.replayIntroButton.triggerClick();
    deliverPostedMessages();
    // Each click calls its callback once, so the pop-out button, clicked twice, counts 2.
    EXPECT_EQ (cleanCalls, 1);
    EXPECT_EQ (popOutCalls, 2);
    EXPECT_EQ (replayCalls, 1);

    // Empty actions do nothing.
    ControlPanel bare (settings(), processor.apvts, manager, {});
    bare.tabContents[0]->cleanButton.triggerClick();
    deliverPostedMessages();
}

TEST_F (ControlPanelTest, ReactivityKnobsDriveParametersNotTheLook)
{
    auto& knob = *tab (0).reactivityKnobs[1];
    auto* bass = processor.apvts.getParameter ("react_bass");
    ASSERT_NE (bass, nullptr);
    EXPECT_EQ (knob.label, "Bass");
    // The knob's range comes from the parameter, so its maximum matches the parameter range's end.
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), bass->getNormalisableRange().end);

    Recorder recorder;
    settings().addListener (&recorder);
    // Moving the knob writes the raw parameter value 1.5, and no visual setting hears of any
    // change.
    knob.slider.setValue (1.5, juce::sendNotificationSync);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("react_bass")->load(), 1.5f, 1e-4f);
    EXPECT_TRUE (recorder.indices.empty());
    settings().removeListener (&recorder);

    // A parameter state without them leaves the knobs unbound.
    BareProcessor bare;
    ControlPanel unbound (settings(), bare.state, manager, {});
    auto& free = *unbound.tabContents[0]->reactivityKnobs[0];
    free.slider.setValue (0.7, juce::sendNotificationSync);
    // With no parameter to attach to, moving the knob leaves the real processor's react parameter
    // where it was, at 1.0.
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("react")->load(), 1.0f, 1e-6f);
}

TEST_F (ControlPanelTest, QuickPaletteWritesFourColoursInOrder)
{
    Recorder recorder;
    settings().addListener (&recorder);

    tab (4).paletteButtons[1]->triggerClick(); // Neon
    deliverPostedMessages();
    // One palette click writes four settings in this order, each heard as its own change.
    EXPECT_EQ (recorder.indices, (std::vector<int> { pal_primary, pal_accent, pal_bg, pal_text }));
    EXPECT_EQ (settings().slots[pal_primary].colour, 0xffff2fd6u);
    EXPECT_EQ (settings().slots[pal_text].colour, 0xffffffffu);
    EXPECT_EQ (tab (4).paletteButtons[1]->getTooltip(), "Neon");

    tab (4).paletteButtons[0]->triggerClick(); // Vexa Green: the schema defaults
    deliverPostedMessages();
    // The first palette button restores each of the four colours to the value parsed from its
    // schema entry's extra text.
    for (int row : { pal_primary, pal_accent, pal_bg, pal_text })
        EXPECT_EQ (settings().slots[(size_t) row].colour,
                   VisualSettings::parseColourText (kSettingSpecs[row].extra)) << kSettingSpecs[row].id;

    settings().removeListener (&recorder);
}

TEST_F (ControlPanelTest, PaletteButtonPaintsItsStripes)
{
    auto& button = *tab (4).paletteButtons[3]; // Ocean
    button.setSize (80, 30);
    auto image = makeImage (80, 30);
    {
        juce::Graphics g (image);
        // The braces end the Graphics context before the pixels are read.
        button.paintEntireComponent (g, true);
    }

    // Inner width 66: stripes of 22 from x 7.
    EXPECT_EQ (image.getPixelAt (4, 15).getARGB(), 0xff020a17u);   // background
    // Samples at 15, 40 and 65 fall in the stripes spanning 7 to 29, 29 to 51 and 51 to 73; x 4
    // lies left of them.
    EXPECT_EQ (image.getPixelAt (15, 15).getARGB(), 0xff3fd0ffu);  // primary
    EXPECT_EQ (image.getPixelAt (40, 15).getARGB(), 0xff7affd4u);  // accent
    EXPECT_EQ (image.getPixelAt (65, 15).getARGB(), 0xffe6f8ffu);  // text
}

TEST_F (ControlPanelTest, TextTabShowsOneLineAtATime)
{
    panel->setSize (460, 638);
    auto& text = tab (3);
    EXPECT_TRUE (text.sections[0]->isVisible());
    EXPECT_FALSE (text.sections[1]->isVisible());
    // The visible line's section sits at y 38, and the same holds below when another line is
    // chosen.
    EXPECT_EQ (text.sections[0]->getY(), 38);
    const auto titleHeight = text.getHeight();

    text.textLineButtons[3]->triggerClick();
    deliverPostedMessages();
    EXPECT_EQ (text.selectedTextLine, 3);
    EXPECT_FALSE (text.sections[0]->isVisible());
    EXPECT_TRUE (text.sections[3]->isVisible());
    EXPECT_EQ (text.sections[3]->getY(), 38);
    EXPECT_EQ (text.getHeight(), text.sections[3]->getBottom() + 16);
    EXPECT_EQ (text.getHeight(), titleHeight); // the four lines have the same controls

    // The choice survives tab changes.
    panel->setTab (0);
    panel->setTab (3);
    EXPECT_EQ (text.selectedTextLine, 3);
    EXPECT_TRUE (text.sections[3]->isVisible());
}

TEST_F (ControlPanelTest, HiddenTabsStayCurrentAndSwitchesDim)
{
    // With the preset tab showing, every other tab is hidden but must still follow setting
    // changes.
    panel->setTab (5);
    auto& title = section (tab (3), "Title");
    auto& editor = *findDeep<juce::TextEditor> (*controlFor (title, t1_text).component);

    // The title's text editor follows a setting written directly, with no posted messages
    // delivered in between.
    settings().setValue (t1_text, "FRESH");
    EXPECT_EQ (editor.getText(), "FRESH");

    auto& spectrum = section (tab (2), "Spectrum");
    // Turning the Spectrum switch off dims every control in its section to 0.45 alpha, compared
    // within one 1/255 step; turning it back on restores full alpha.
    settings().setValue (sp_on, false);
    for (auto& c : spectrum.controls)
        EXPECT_NEAR (c.component->getAlpha(), 0.45f, 1.0f / 255.0f);
    settings().setValue (sp_on, true);
    for (auto& c : spectrum.controls)
        EXPECT_EQ (c.component->getAlpha(), 1.0f);

    // A loaded look refreshes every control, on every tab.
    ASSERT_TRUE (manager.loadPreset (3));
    auto& type = *findDeep<juce::ComboBox> (*controlFor (section (tab (1), "Background"), bg_type).component);
    EXPECT_EQ (type.getSelectedItemIndex(), (int) settings().slots[bg_type].number);
    EXPECT_EQ (editor.getText(), settings().slots[t1_text].text);
}

TEST_F (ControlPanelTest, AWholeNewLookRedimsEverySwitchedSection)
{
    // Collects every section with a header toggle, on every tab that has content; at least four
    // must exist.
    std::vector<Section*> switched;
    for (auto* content : panel->tabContents)
        if (content != nullptr)
            for (auto* s : content->sections)
                if (s->hasHeaderToggle)
                    switched.push_back (s);
    ASSERT_GE (switched.size(), 4u);

    // Two looks that switch alternate layers on and off, each arriving as one whole-look change.
    for (const auto firstOn : { false, true, false })
    {
        SCOPED_TRACE (firstOn);
        auto look = settings().state.createCopy();
        for (size_t i = 0; i < switched.size(); ++i)
            look.setProperty (getSettingIdentifier (switched[i]->headerIndex), (i % 2 == 0) == firstOn, nullptr);
        settings().replaceState (look);

        for (size_t i = 0; i < switched.size(); ++i)
        {
            const auto on = (i % 2 == 0) == firstOn;
            for (auto& c : switched[i]->controls)
            {
                EXPECT_NEAR (c.component->getAlpha(), on ? 1.0f : 0.45f, 1.0f / 255.0f) << switched[i]->title;
                // Knobs also carry their own switched-off flag, checked alongside the alpha.
                if (auto* knob = dynamic_cast<Knob*> (c.component.get()))
                {
                    EXPECT_EQ (knob->isSwitchedOff(), ! on) << switched[i]->title;
                }
            }
        }
    }
}

TEST_F (ControlPanelTest, KnobBubblesReadLikeTheirKnobs)
{
    // The reactivity knobs get the parameter's own text through their attachment; the bubble
    // that hovering shows must still read as the knob does.
    for (auto* knob : tab (0).reactivityKnobs)
    {
        SCOPED_TRACE (knob->label);
        for (const auto value : { knob->slider.getMinimum(), knob->slider.getValue(), knob->slider.getMaximum() })
            EXPECT_EQ (knob->slider.getTextFromValue (value), knob->getReadoutTextFor (value));
    }
    // A value of 1.0 on the first reactivity knob reads as 100 %.
    EXPECT_EQ (tab (0).reactivityKnobs[0]->slider.getTextFromValue (1.0), "100 %");

    auto& angle = dynamic_cast<Knob&> (*controlFor (section (tab (1), "Background"), bg_angle).component);
    angle.slider.setValue (90.0, juce::sendNotificationSync);
    EXPECT_EQ (angle.slider.getTextFromValue (angle.slider.getValue()), angle.getReadoutText());
    EXPECT_EQ (angle.getReadoutText(), "90" + juce::String::fromUTF8 ("\xc2\xb0"));
}

TEST_F (ControlPanelTest, TabLabelsShareOneSizeAndAreNeverCut)
{
    // The editor's narrowest column (at its minimum width), its default one, and its widest.
    float previousWidth = 0.0f;
    for (const auto width : { 420, 460, 600 })
    {
        SCOPED_TRACE (width);
        panel->setSize (width, 600);

        // The font the look-and-feel picks for the first tab button is the reference that every
        // other tab must match in height and horizontal scale.
        const auto font = lookAndFeel.getTextButtonFont (*panel->tabButtons[0], panel->tabButtons[0]->getHeight());
        EXPECT_GE (font.getHeight(), 9.0f) << "still readable";
        EXPECT_GE (font.getHorizontalScale(), 0.85f) << "narrowed no more than a little";

        auto fullest = 0.0f; // how much of its room the longest label takes
        for (auto* button : panel->tabButtons)
        {
            SCOPED_TRACE (button->getButtonText());
            const auto own = lookAndFeel.getTextButtonFont (*button, button->getHeight());
            EXPECT_FLOAT_EQ (own.getHeight(), font.getHeight());
            EXPECT_FLOAT_EQ (own.getHorizontalScale(), font.getHorizontalScale());

            // Drawn fitted into the button less 4 on each side: it fits without squeezing or an ellipsis.
            const auto textWidth = own.withExtraKerningFactor (0.06f).getStringWidthFloat (button->getButtonText());
            const auto room = (float) (button->getWidth() - 8);
            EXPECT_LE (textWidth, room);
            // fullest keeps the largest share of its room that any label takes.
            fullest = juce::jmax (fullest, textWidth / room);
        }

        // No smaller than it must be: the longest label nearly fills its tab, unless all fit
        // at the usual size for the tab row's height.
        if (font.getHeight() < 13.8f)
        {
            EXPECT_GT (fullest, 0.95f);
        }

        // A wider column never makes the labels narrower or smaller.
        const auto labelWidth = font.getHeight() * font.getHorizontalScale();
        EXPECT_GE (labelWidth, previousWidth);
        previousWidth = labelWidth;
    }
}

TEST_F (ControlPanelTest, CountKnobSnapsAPresetValueWhileThePanelExists)
{
    // The fractional bar count 48.5 is stored as the whole number 49 once posted messages are
    // delivered while the panel is alive.
    settings().setValue (sp_bars, 48.5);
    deliverPostedMessages();
    EXPECT_DOUBLE_EQ ((double) settings().state[getSettingIdentifier (sp_bars)], 49.0);
}

TEST_F (ControlPanelTest, GoneControlPanelHearsNothing)
{
    const auto listenersWithPanel = settings().getNumListeners();
    panel->setLookAndFeel (nullptr);
    panel.reset();
    // Destroying the panel removes exactly one listener from the settings.
    EXPECT_EQ (settings().getNumListeners(), listenersWithPanel - 1);

    // A single write and a whole-look replacement after the panel is gone must not reach anything
    // left of it.
    settings().setValue (t1_text, "after");
    settings().replaceState ({});
    deliverPostedMessages();
    // TearDown detaches and resets panel, so a new one is made for it to work on.
    panel = std::make_unique<ControlPanel> (settings(), processor.apvts, manager, ControlPanelCallbacks {});
    panel->setLookAndFeel (&lookAndFeel);
}
} // namespace

namespace
{
TEST_F (ControlPanelTest, EditorHostsThePanelInItsRightColumn)
{
    // The stored tab is set before the editor exists, so the hosted panel opens on it.
    processor.lastTab = 4;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* visualiser = dynamic_cast<VisualizerEditor*> (editor.get());
    ASSERT_NE (visualiser, nullptr);

    auto* hosted = findChildOfType<ControlPanel> (*editor);
    ASSERT_NE (hosted, nullptr);
    EXPECT_EQ (hosted->getBounds(), visualiser->getPanelArea());
    // In the default editor the panel is 460 x 638 at (812, 74), the size the layout tests above
    // use.
    EXPECT_EQ (hosted->getBounds(), juce::Rectangle<int> (812, 74, 460, 638));
    EXPECT_EQ (hosted->currentTab, 4); // the stored tab, not written back by opening
    EXPECT_EQ (processor.lastTab, 4);

    hosted->setTab (2);
    // Changing tab stores the new tab in the processor.
    EXPECT_EQ (processor.lastTab, 2);

    // The Canvas tab's actions reach the editor.
    hosted->tabContents[0]->cleanButton.triggerClick();
    deliverPostedMessages();
    EXPECT_TRUE (visualiser->isCleanMode());
    EXPECT_FALSE (hosted->isVisible());
    visualiser->setCleanMode (false);
    EXPECT_TRUE (hosted->isVisible());

    // The editor goes and the loop runs briefly before the fixture's processor is destroyed.
    editor.reset();
    runMessageLoop (10);
}
} // namespace
