/*
 * Builds each settings Section on a live VisualSettings store and checks that it gets one control
 * of the right kind per schema row, lays those controls out at exact positions, dims itself
 * through its header switch and keeps controls and store in step in both directions. The fixture
 * attaches a counting listener to the store, so a test can prove that a write happened exactly
 * once or that a refresh wrote nothing. Knob and choice writes land in the store at once.
 * Store-to-control updates are only seen after deliverPostedMessages pumps the message loop, which
 * is why most steps are followed by it. File chooser steps are answered through answerFileChooser,
 * and TearDown closes any dialog a test leaves open.
 */
#include <gtest/gtest.h>

#include "core/FontLibrary.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"
#include "editor/ColourSwatch.h"
#include "editor/Knob.h"
#include "editor/Section.h"
#include "editor/VexaLookAndFeel.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/SectionControls.h"

#include <map>
#include <set>

using namespace zov;

namespace
{
// Counts settingChanged calls per setting index. Tests clear the map before a step, then read one
// index to show a single write, or check that the map is empty to show the step wrote nothing.
struct Listener : VisualSettings::Listener
{
    std::map<int, int> calls;
    void settingChanged (int index) override { ++calls[index]; }
};

class SectionTest : public ::testing::Test
{
protected:
    std::shared_ptr<FontLibrary> fonts = FontLibrary::getSharedInstance();
    VexaLookAndFeel lookAndFeel;
    VisualSettings settings;
    Listener heard;

    // Registered before every test body, so every store write a test makes is counted in heard.
    void SetUp() override { settings.addListener (&heard); }

    void TearDown() override
    {
        // heard is declared after settings and so is destroyed first; removing it here keeps the
        // store from holding a pointer to a dead listener while the fixture is torn down.
        settings.removeListener (&heard);
        // Closes any file chooser a test opened but did not answer, so a dialog cannot stay on the
        // desktop into the next test.
        cancelOpenDialogs<juce::FileChooserDialogBox>();
    }

    // Returns the widget of type T inside the Labelled wrapper of a row. That is the wrapper's
    // child itself when the child is a T, otherwise the first T that findDeep finds below it, as
    // for font rows whose combo box sits deeper. It throws instead of returning null, so a wrong
    // row or type fails the test with a message rather than crashing.
    template <typename T>
    static T& wrapped (Section& section, int row)
    {
        auto* labelled = dynamic_cast<Section::Labelled*> (controlFor (section, row).component.get());
        if (labelled == nullptr)
            throw std::runtime_error ("not a labelled control");
        if (auto* t = dynamic_cast<T*> (labelled->child.get()))
            return *t;
        if (auto* t = findDeep<T> (*labelled->child))
            return *t;
        throw std::runtime_error ("no such wrapped control");
    }

    // Looks only at the direct children of parent and returns the first TextButton whose text
    // matches exactly; the image row's load and remove buttons are found this way.
    static juce::TextButton& buttonWithText (juce::Component& parent, const juce::String& text)
    {
        for (auto* c : parent.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
                return *b;
        throw std::runtime_error (("no button " + text).toStdString());
    }

    // Reads the raw value stored in the settings tree under the row's identifier, that is, what
    // was written to the store, whatever a control shows.
    juce::var property (int row) const { return settings.state[getSettingIdentifier (row)]; }
};

// Collects each distinct tab and section pair in the order of its first row in the schema, so
// sections are built in schema order; the linear find keeps that order where a set would sort it.
std::vector<std::pair<juce::String, juce::String>> allSections()
{
    std::vector<std::pair<juce::String, juce::String>> result;
    for (int row = 0; row < kNumSettings; ++row)
    {
        const std::pair<juce::String, juce::String> key { kSettingSpecs[row].tab, kSettingSpecs[row].section };
        if (std::find (result.begin(), result.end(), key) == result.end())
            result.push_back (key);
    }
    return result;
}

//==============================================================================
TEST_F (SectionTest, EveryRowGetsTheControlOfItsKind)
{
    // Every row index reached through a header switch or a control. At the end its size must equal
    // kNumSettings, meaning each row is shown by at least one section.
    std::set<int> covered;
    juce::StringArray switched;

    for (const auto& [tab, name] : allSections())
    {
        Section section (settings, tab, name);
        EXPECT_EQ (section.title, name);

        // A section with a header switch shows its "Enabled" row as the ON button in its header,
        // and that row counts as covered through headerIndex.
        if (section.hasHeaderToggle)
        {
            switched.add (name);
            covered.insert (section.headerIndex);
            EXPECT_EQ (juce::String (kSettingSpecs[section.headerIndex].label), "Enabled");
            ASSERT_NE (section.headerToggle, nullptr);
            EXPECT_EQ (section.headerToggle->getButtonText(), "ON");
            EXPECT_EQ (section.headerToggle->getParentComponent(), &section);
        }
        else
        {
            EXPECT_EQ (section.headerToggle, nullptr);
        }

        int previous = -1;
        for (auto& control : section.controls)
        {
            const auto& spec = kSettingSpecs[control.index];
            SCOPED_TRACE (spec.id);
            // Controls must appear in increasing schema index; previous starts at -1 so that row 0
            // passes.
            EXPECT_GT (control.index, previous); // schema order
            previous = control.index;
            EXPECT_EQ (control.kind, spec.kind);
            // refresh must be set, since later tests call it to pull a store value into the
            // control.
            EXPECT_TRUE (static_cast<bool> (control.refresh));
            EXPECT_EQ (control.component->getParentComponent(), &section);
            EXPECT_TRUE (control.component->isVisible());
            covered.insert (control.index);

            auto* component = control.component.get();
            auto* labelled = dynamic_cast<Section::Labelled*> (component);

            switch (spec.kind)
            {
                case SettingKind::Float:
                {
                    auto* knob = dynamic_cast<Knob*> (component);
                    ASSERT_NE (knob, nullptr);
                    EXPECT_EQ (knob->label, spec.label);
                    EXPECT_DOUBLE_EQ (knob->slider.getMinimum(), spec.minValue);
                    EXPECT_DOUBLE_EQ (knob->slider.getMaximum(), spec.maxValue);
                    EXPECT_DOUBLE_EQ (knob->slider.getDoubleClickReturnValue(), spec.defaultValue);
                    EXPECT_NEAR (knob->slider.getValue(), spec.defaultValue, 1e-6);
                    break;
                }
                case SettingKind::Bool:
                {
                    auto* toggle = dynamic_cast<juce::TextButton*> (component);
                    ASSERT_NE (toggle, nullptr);
                    EXPECT_EQ (toggle->getButtonText(), juce::String (spec.label).toUpperCase());
                    EXPECT_TRUE (toggle->getClickingTogglesState());
                    // Bool defaults are stored as floats, so anything above 0.5 counts as on.
                    EXPECT_EQ (toggle->getToggleState(), spec.defaultValue > 0.5f);
                    break;
                }
                case SettingKind::Choice:
                {
                    ASSERT_NE (labelled, nullptr);
                    auto* box = dynamic_cast<juce::ComboBox*> (labelled->child.get());
                    ASSERT_NE (box, nullptr);
                    const auto choices = getSettingChoices (control.index);
                    ASSERT_EQ (box->getNumItems(), choices.size());
                    for (int i = 0; i < choices.size(); ++i)
                    {
                        EXPECT_EQ (box->getItemText (i), choices[i]);
                        // Item ids run from 1, one above the index, because a ComboBox id of 0
                        // means no item; the stored value is the index, as the default check below
                        // shows.
                        EXPECT_EQ (box->getItemId (i), i + 1);
                    }
                    EXPECT_EQ (box->getSelectedItemIndex(), (int) spec.defaultValue);
                    break;
                }
                case SettingKind::Colour:
                {
                    auto* swatch = dynamic_cast<ColourSwatch*> (component);
                    ASSERT_NE (swatch, nullptr);
                    EXPECT_EQ (swatch->index, control.index);
                    EXPECT_EQ (swatch->label, spec.label);
                    break;
                }
                case SettingKind::Text:
                {
                    ASSERT_NE (labelled, nullptr);
                    auto* editor = dynamic_cast<juce::TextEditor*> (labelled->child.get());
                    ASSERT_NE (editor, nullptr);
                    EXPECT_FALSE (editor->isMultiLine());
                    EXPECT_EQ (editor->getText(), spec.extra);
                    break;
                }
                case SettingKind::ImageFile:
                    ASSERT_NE (labelled, nullptr);
                    // Both buttons must be direct children of the row's child, which is where
                    // buttonWithText looks.
                    EXPECT_NO_THROW (buttonWithText (*labelled->child, "LOAD IMAGE..."));
                    EXPECT_NO_THROW (buttonWithText (*labelled->child, "X"));
                    break;
                case SettingKind::Font:
                {
                    ASSERT_NE (labelled, nullptr);
                    // The font combo box sits below the row's child, so it is found by a deep
                    // search rather than by a direct cast.
                    auto* box = findDeep<juce::ComboBox> (*labelled->child);
                    ASSERT_NE (box, nullptr);
                    EXPECT_EQ (box->getText(), spec.extra);
                    break;
                }
            }

            if (labelled != nullptr)
            {
                EXPECT_EQ (labelled->label, spec.label);
            }
        }
    }

    EXPECT_EQ ((int) covered.size(), kNumSettings);
    // The order follows allSections, which is schema order, and exactly these twelve sections
    // carry a header switch.
    EXPECT_EQ (switched, juce::StringArray ({ "Grid / Dots", "Spectrum", "Circular Spectrum", "Waveform",
                                              "Pulse / Rings", "Particles", "Cover Art / Logo",
                                              "Meter / Progress", "Title", "Artist", "Caption",
                                              "Call To Action" }));
}

TEST_F (SectionTest, TitleSectionLayoutAt400)
{
    Section section (settings, "Text", "Title");
    section.setTopLeftPosition (5, 70);
    // At width 400 the layout keeps 12 px side margins, so the content is 376 wide. Half-width
    // rows are 182 wide at x 12 and 200, and knobs are 94 wide at x 12 and 294 (400 - 12 - 94).
    // Full rows step 52 px down (46 tall plus a 6 px gap) and knob rows step 102. The height 628
    // is the last row's bottom, 586 + 30, plus a 12 px margin.
    EXPECT_EQ (section.layout (400), 628);
    EXPECT_EQ (section.getBounds(), juce::Rectangle<int> (5, 70, 400, 628));
    // The header switch is 52 wide and right-aligned inside the same 12 px margin: 400 - 12 - 52 =
    // 336.
    EXPECT_EQ (section.headerToggle->getBounds(), juce::Rectangle<int> (336, 8, 52, 22));

    // Only a subset of the Title rows is pinned here, and each rectangle is relative to the
    // section.
    const std::map<int, juce::Rectangle<int>> expected {
        { t1_text,    { 12, 38, 376, 46 } },
        { t1_font,    { 12, 90, 376, 46 } },
        { t1_align,   { 12, 142, 182, 46 } },
        { t1_colsrc,  { 200, 142, 182, 46 } },
        { t1_anim,    { 12, 194, 182, 46 } },
        { t1_boxsrc,  { 200, 194, 182, 46 } },
        { t1_size,    { 12, 246, 94, 98 } },
        { t1_spacing, { 294, 246, 94, 98 } },
        { t1_opacity, { 12, 348, 94, 98 } },
        { t1_outline, { 294, 450, 94, 98 } },
        { t1_upper,   { 12, 552, 182, 28 } },
        { t1_box,     { 200, 552, 182, 28 } },
        { t1_col,     { 12, 586, 182, 30 } },
    };

    for (const auto& [row, bounds] : expected)
        EXPECT_EQ (controlFor (section, row).component->getBounds(), bounds) << kSettingSpecs[row].id;

    // A labelled control keeps its caption row and caps its control's height.
    auto& labelled = dynamic_cast<Section::Labelled&> (*controlFor (section, t1_text).component);
    // The caption takes the top 16 px, and the child's 26 px height leaves 4 px below it inside
    // the 46 px row.
    EXPECT_EQ (labelled.child->getBounds(), juce::Rectangle<int> (0, 16, 376, 26));
}

TEST_F (SectionTest, SectionWithoutSwitchIsNeverDimmed)
{
    Section section (settings, "Canvas", "Camera");
    EXPECT_FALSE (section.hasHeaderToggle);
    EXPECT_EQ (section.layout (300), 38 + 102 * 2 + 6); // four knobs, three per row
    // The first knob row starts right under the 38 px header, although this section has no header
    // switch.
    EXPECT_EQ (controlFor (section, cv_shake).component->getY(), 38);

    // With no header row, updateEnabledState has nothing to dim, so every control stays fully
    // opaque.
    section.updateEnabledState();
    for (auto& c : section.controls)
        EXPECT_EQ (c.component->getAlpha(), 1.0f);
}

TEST_F (SectionTest, SwitchDimsItsSectionButLeavesControlsWorking)
{
    Section section (settings, "Visualizer", "Spectrum");
    ASSERT_TRUE (section.hasHeaderToggle);
    EXPECT_EQ (section.headerIndex, (int) sp_on);
    // The switch is turned on in the store and the posted update is delivered, so the bound header
    // toggle shows on before the test clicks it off.
    settings.setValue (sp_on, true);
    deliverPostedMessages();
    section.updateEnabledState();
    EXPECT_TRUE (section.headerToggle->getToggleState());

    // The click writes the tree at once and dims through its own action.
    section.headerToggle->triggerClick();
    deliverPostedMessages();
    EXPECT_FALSE ((bool) property (sp_on));
    for (auto& c : section.controls)
    {
        // Component alpha is kept as an 8-bit value, so 0.45 comes back only to within one step of
        // 1/255.
        EXPECT_NEAR (c.component->getAlpha(), 0.45f, 1.0f / 255.0f);
        // Dimmed controls stay enabled, so they can still be edited while the layer is off.
        EXPECT_TRUE (c.component->isEnabled());
    }
    // The switch itself stays fully opaque while the controls below it are dimmed.
    EXPECT_EQ (section.headerToggle->getAlpha(), 1.0f);

    // Dimmed controls still write.
    auto& knob = dynamic_cast<Knob&> (*controlFor (section, sp_x).component);
    knob.slider.setValue (0.25, juce::sendNotificationSync);
    // The slider's synchronous notification has written the slot before setValue returns.
    EXPECT_DOUBLE_EQ (settings.slots[sp_x].number, 0.25);

    // A whole new look re-dims from its values.
    juce::ValueTree look ("VISUAL");
    look.setProperty (getSettingIdentifier (sp_on), true, nullptr);
    // The new tree holds only sp_on, set to true; after replaceState, updateEnabledState reads the
    // dimming from the store again.
    settings.replaceState (look);
    section.updateEnabledState();
    for (auto& c : section.controls)
        EXPECT_EQ (c.component->getAlpha(), 1.0f);
    deliverPostedMessages();
    // Unlike the alpha, the toggle catches up only after the posted message is delivered.
    EXPECT_TRUE (section.headerToggle->getToggleState()); // bound switch followed the tree
}

TEST_F (SectionTest, SwitchedOffSectionReadsItsKnobsOutMuted)
{
    // The knob stays enabled (it still edits), yet its read-out says the layer is off.
    juce::Component window;
    // Set before the section is added, so the section and its knobs are painted through this
    // look-and-feel as the window's children.
    window.setLookAndFeel (&lookAndFeel);
    Section section (settings, "Visualizer", "Spectrum");
    window.addAndMakeVisible (section);
    settings.setValue (sp_on, true);
    section.updateEnabledState();
    // Laying out gives the knob the size that its paint and the read-out rectangle depend on.
    section.layout (400);

    auto& knob = dynamic_cast<Knob&> (*controlFor (section, sp_x).component);
    // The read-out is taken as the knob's bottom 18 px across its full width.
    const juce::Rectangle<int> readout (0, knob.getHeight() - 18, knob.getWidth(), 18);

    auto readoutColours = [&]
    {
        auto image = makeImage (knob.getWidth(), knob.getHeight());
        juce::Graphics g (image);
        knob.paint (g);
        // Counts read-out pixels in the accent colour and in the muted text colour; switched on,
        // the knob should show some accent and no muted pixels, and switched off the reverse.
        return std::pair { countPixels (image, readout, kThemeAccent), countPixels (image, readout, kThemeTextMuted) };
    };

    struct Step { bool on; bool accent; };
    // On, off, then on again, so the test also shows that the read-out gets its accent back after
    // the layer is switched on again.
    for (const auto& step : { Step { true, true }, Step { false, false }, Step { true, true } })
    {
        SCOPED_TRACE (step.on ? "switched on" : "switched off");
        // A click toggles, so it is sent only when the current state differs from the step's.
        if (section.headerToggle->getToggleState() != step.on)
            section.headerToggle->triggerClick(); // as the user switches the layer
        deliverPostedMessages();
        ASSERT_EQ ((bool) property (sp_on), step.on);

        const auto [accent, muted] = readoutColours();
        EXPECT_EQ (accent > 0, step.accent);
        EXPECT_EQ (muted > 0, ! step.accent);
        EXPECT_TRUE (knob.isEnabled());
    }

    window.setLookAndFeel (nullptr);
}

TEST_F (SectionTest, BoundControlsFollowTheTreeWithoutEcho)
{
    Section camera (settings, "Canvas", "Camera");
    Section clip (settings, "Canvas", "Clip Format");
    auto& knob = dynamic_cast<Knob&> (*controlFor (camera, cv_shake).component);
    auto& toggle = dynamic_cast<juce::TextButton&> (*controlFor (clip, cv_guides).component);

    // Control to tree: synchronous, one notification.
    knob.slider.setValue (0.7, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (settings.slots[cv_shake].number, 0.7);
    toggle.triggerClick();
    deliverPostedMessages();
    EXPECT_FALSE ((bool) property (cv_guides));
    // Exactly one notification per control shows that each write reached the store once.
    EXPECT_EQ (heard.calls[cv_shake], 1);
    EXPECT_EQ (heard.calls[cv_guides], 1);

    // Tree to control: one message-loop turn later, and nothing written back.
    heard.calls.clear();
    // The store is written directly, and the bound controls catch up when the posted updates are
    // delivered.
    settings.setValue (cv_shake, 0.3);
    settings.setValue (cv_guides, true);
    deliverPostedMessages();
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.3);
    EXPECT_TRUE (toggle.getToggleState());
    // Still one each: these are the store writes just made, so the controls that followed them
    // wrote nothing back.
    EXPECT_EQ (heard.calls[cv_shake], 1);
    EXPECT_EQ (heard.calls[cv_guides], 1);
}

TEST_F (SectionTest, ChoiceAndTextWriteThroughTheStoreAndRefreshQuietly)
{
    Section clip (settings, "Canvas", "Clip Format");
    Section title (settings, "Text", "Title");
    auto& aspect = wrapped<juce::ComboBox> (clip, cv_aspect);
    auto& text = wrapped<juce::TextEditor> (title, t1_text);

    aspect.setSelectedItemIndex (4, juce::sendNotificationSync);
    // Selecting index 4 writes 4, the item index rather than its 1-based id, and stores it as an
    // int.
    EXPECT_EQ ((int) property (cv_aspect), 4);
    EXPECT_TRUE (property (cv_aspect).isInt());

    settings.setValue (cv_aspect, 2);
    // Cleared after the store write, so only what refresh itself does is counted.
    heard.calls.clear();
    // Called directly, refresh updates the combo box at once, without the message loop.
    controlFor (clip, cv_aspect).refresh();
    EXPECT_EQ (aspect.getSelectedItemIndex(), 2);
    deliverPostedMessages();
    EXPECT_TRUE (heard.calls.empty()); // a refresh never writes

    // Typing writes after every edit; the echo leaves the caret alone.
    text.setText ("HELLO", true);
    deliverPostedMessages();
    EXPECT_EQ (property (t1_text).toString(), "HELLO");
    // Refreshing with the text the field already holds must leave the caret at index 2.
    text.setCaretPosition (2);
    controlFor (title, t1_text).refresh();
    EXPECT_EQ (text.getCaretPosition(), 2);

    heard.calls.clear();
    // The store write is followed by a direct refresh; the single notification counted is that
    // store write, so the field took "WORLD" without writing back.
    settings.setValue (t1_text, "WORLD");
    controlFor (title, t1_text).refresh();
    deliverPostedMessages();
    EXPECT_EQ (text.getText(), "WORLD");
    EXPECT_EQ (heard.calls[t1_text], 1);
}

TEST_F (SectionTest, TextFieldsTakeNoMoreThanATextRowHolds)
{
    Section title (settings, "Text", "Title");
    auto& text = wrapped<juce::TextEditor> (title, t1_text);

    // Typed or pasted over the whole text: the field stops at the cap, and so does what it writes.
    text.selectAll();
    // repeatedString with maxTextLength repeats of "AB" is twice the cap long, so the text must be
    // cut to exactly maxTextLength characters.
    text.insertTextAtCaret (juce::String::repeatedString ("AB", VisualSettings::maxTextLength));
    // Waits until the store has caught up with the field, since the write reaches it through the
    // message loop.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return property (t1_text).toString() == text.getText(); }));
    EXPECT_EQ (text.getText().length(), VisualSettings::maxTextLength);
    EXPECT_EQ (property (t1_text).toString(), text.getText());
}

TEST_F (SectionTest, ChoiceOutsideTheListShowsNoSelection)
{
    Section clip (settings, "Canvas", "Clip Format");
    auto& aspect = wrapped<juce::ComboBox> (clip, cv_aspect);
    // Writing the slot directly skips the store's setValue path, so refresh meets a value that has
    // no list entry.
    settings.slots[cv_aspect].number = 9; // beyond the list, as a slot could only be by hand
    controlFor (clip, cv_aspect).refresh();
    // Rather than clamping to the last item, the box shows no selection, which ComboBox reports as
    // index -1.
    EXPECT_EQ (aspect.getSelectedItemIndex(), -1);
}

TEST_F (SectionTest, KnobRangesStepsSkewsAndSuffixes)
{
    Section spectrum (settings, "Visualizer", "Spectrum");
    Section particles (settings, "Visualizer", "Particles");
    Section background (settings, "Background", "Background");
    Section timing (settings, "Canvas", "Text Timing");

    auto& bars = dynamic_cast<Knob&> (*controlFor (spectrum, sp_bars).component);
    auto& count = dynamic_cast<Knob&> (*controlFor (particles, pt_count).component);
    auto& angle = dynamic_cast<Knob&> (*controlFor (background, bg_angle).component);
    auto& loop = dynamic_cast<Knob&> (*controlFor (timing, cv_loop).component);
    auto& x = dynamic_cast<Knob&> (*controlFor (spectrum, sp_x).component);

    // Count rows step by whole numbers, while sp_x is continuous, with interval 0.
    EXPECT_DOUBLE_EQ (bars.slider.getInterval(), 1.0);
    EXPECT_DOUBLE_EQ (count.slider.getInterval(), 1.0);
    EXPECT_DOUBLE_EQ (x.slider.getInterval(), 0.0);
    EXPECT_DOUBLE_EQ (count.slider.getSkewFactor(), 1.0); // a count row is never skewed
    EXPECT_NEAR (angle.slider.proportionOfLengthToValue (0.5), 72.0, 1e-6);
    // Half the knob's travel lands at a fifth of the way along its range, not at the middle: for
    // cv_loop, with its range starting at 2 and spanning 58, that is 2 + 0.2 × 58 = 13.6.
    EXPECT_NEAR (loop.slider.proportionOfLengthToValue (0.5), 2.0 + 0.2 * 58.0, 1e-6);
    EXPECT_DOUBLE_EQ (x.slider.getSkewFactor(), 1.0);

    EXPECT_EQ (angle.suffix, juce::String::fromUTF8 ("\xc2\xb0"));
    EXPECT_EQ (loop.suffix, " s");
    // A row without a unit has an empty suffix.
    EXPECT_EQ (bars.suffix, "");

    // The knob keeps its property on its steps and inside its range.
    settings.setValue (sp_bars, 48.5);
    // The knob sees each new value only once the posted update is delivered, and the correction
    // shows in the store after that: 48.5 goes to the nearest step, 49, and 500 is pulled down to
    // 128.
    deliverPostedMessages();
    EXPECT_DOUBLE_EQ ((double) property (sp_bars), 49.0);
    settings.setValue (sp_bars, 500.0);
    deliverPostedMessages();
    EXPECT_DOUBLE_EQ ((double) property (sp_bars), 128.0);
}

TEST_F (SectionTest, ImageRowShowsTheFileNameAndRemoves)
{
    Section image (settings, "Background", "Image");
    auto& row = *dynamic_cast<Section::Labelled&> (*controlFor (image, bg_image).component).child;
    row.setSize (200, 26);
    auto& load = buttonWithText (row, "LOAD IMAGE...");
    auto& remove = buttonWithText (row, "X");
    // At width 200 the remove button takes the right 30 px (200 - 30 = 170) and the load button
    // the left 164, leaving a 6 px gap.
    EXPECT_EQ (remove.getBounds(), juce::Rectangle<int> (170, 0, 30, 26));
    EXPECT_EQ (load.getBounds(), juce::Rectangle<int> (0, 0, 164, 26));
    // With no file set, the load button is off and remove is disabled.
    EXPECT_FALSE (load.getToggleState());
    EXPECT_FALSE (remove.isEnabled());

    struct Case { const char* path; const char* shown; };
    // Each path shows only its last component, split at either slash or backslash, so Windows,
    // POSIX and mixed separators all give the bare file name, spaces kept.
    const Case cases[] = {
        { "C:\\Users\\me\\Pictures\\cover.png", "cover.png" },
        { "/home/me/Pictures/my art.jpg", "my art.jpg" },
        { "D:/mixed\\dir/logo.webp", "logo.webp" },
        { "plain.png", "plain.png" },
    };

    for (const auto& c : cases)
    {
        settings.setValue (bg_image, juce::String (c.path));
        controlFor (image, bg_image).refresh();
        // For every path the load button shows the file name and turns on, and remove is enabled.
        EXPECT_EQ (load.getButtonText(), c.shown);
        EXPECT_TRUE (load.getToggleState());
        EXPECT_TRUE (remove.isEnabled());
    }

    remove.triggerClick();
    deliverPostedMessages();
    // Remove writes an empty string to the store; the refresh then restores the load label and
    // disables remove.
    EXPECT_EQ (property (bg_image).toString(), "");
    controlFor (image, bg_image).refresh();
    EXPECT_EQ (load.getButtonText(), "LOAD IMAGE...");
    EXPECT_FALSE (remove.isEnabled());
}

TEST_F (SectionTest, ImageChooserWritesAnExistingFileOnly)
{
    const juce::TemporaryFile temp (".png");
    const auto file = temp.getFile();
    // The file holds text, not image data, and is still accepted below: the chooser checks only
    // that the file exists.
    ASSERT_TRUE (file.replaceWithText ("not really a picture"));

    Section image (settings, "Background", "Image");
    auto& row = *dynamic_cast<Section::Labelled&> (*controlFor (image, bg_image).component).child;
    auto& load = buttonWithText (row, "LOAD IMAGE...");

    load.triggerClick();
    deliverPostedMessages();
    // Answering with no file cancels the chooser, and the store stays empty.
    ASSERT_TRUE (answerFileChooser ({})); // cancelled
    EXPECT_EQ (property (bg_image).toString(), "");

    load.triggerClick();
    deliverPostedMessages();
    // A file that does not exist is refused, and the store stays empty.
    ASSERT_TRUE (answerFileChooser (file.getSiblingFile ("missing-" + file.getFileName())));
    EXPECT_EQ (property (bg_image).toString(), "");

    load.triggerClick();
    deliverPostedMessages();
    ASSERT_TRUE (answerFileChooser (file));
    // Only an existing file is written, as its full path.
    EXPECT_EQ (property (bg_image).toString(), file.getFullPathName());
}

TEST_F (SectionTest, ChooserAnswerAfterTheRowIsGoneDoesNothing)
{
    const juce::TemporaryFile temp (".png");
    ASSERT_TRUE (temp.getFile().replaceWithText ("x"));

    auto image = std::make_unique<Section> (settings, "Background", "Image");
    auto& row = *dynamic_cast<Section::Labelled&> (*controlFor (*image, bg_image).component).child;
    buttonWithText (row, "LOAD IMAGE...").triggerClick();
    deliverPostedMessages();
    // The chooser opens as its own window on the desktop, not as a child of the section.
    ASSERT_NE (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);

    image.reset(); // the row takes its dialog with it
    // After the section is destroyed the dialog is gone, and nothing was written to the store.
    deliverPostedMessages();
    EXPECT_EQ (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);
    EXPECT_EQ (property (bg_image).toString(), "");
}

TEST_F (SectionTest, FontRowListsFamiliesImportsAndFallsBack)
{
    Section title (settings, "Text", "Title");
    auto& box = wrapped<juce::ComboBox> (title, t1_font);
    const auto families = FontLibrary::getFamilyNames();

    // Families, a separator, then the import entry.
    ASSERT_EQ (box.getNumItems(), families.size() + 1);
    // Families keep getFamilyNames order with ids one above each index. The separator is not an
    // item, so the import entry sits at index families.size() with its own kImportFontItemId.
    for (int i = 0; i < families.size(); ++i)
    {
        EXPECT_EQ (box.getItemText (i), families[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    EXPECT_EQ (box.getItemId (families.size()), kImportFontItemId);
    EXPECT_EQ (box.getItemText (families.size()), "Import font file (TTF/OTF)...");

    // Choosing an item writes its value.
    box.setSelectedId (families.indexOf ("System Mono") + 1, juce::sendNotificationSync);
    // The value written is the family name, not the item id.
    EXPECT_EQ (property (t1_font).toString(), "System Mono");

    // An imported file is listed last before the separator, and selected.
    settings.setValue (t1_font, "C:\\Fonts\\My Face.otf");
    // An imported path shows as its file name without extension plus " (imported)". It is inserted
    // at index families.size() with id families.size() + 1, one item more than before.
    controlFor (title, t1_font).refresh();
    EXPECT_EQ (box.getNumItems(), families.size() + 2);
    EXPECT_EQ (box.getItemText (families.size()), "My Face (imported)");
    EXPECT_EQ (box.getSelectedId(), families.size() + 1);

    // An unknown name shows the first face without touching the setting.
    settings.setValue (t1_font, "No Such Face");
    heard.calls.clear();
    controlFor (title, t1_font).refresh();
    // An unknown name selects id 1, the first family, and the imported entry is dropped again,
    // back to families.size() + 1 items.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getNumItems(), families.size() + 1);
    deliverPostedMessages();
    EXPECT_EQ (property (t1_font).toString(), "No Such Face");
    // Nothing was written, so the store keeps the unknown name.
    EXPECT_TRUE (heard.calls.empty());
}

TEST_F (SectionTest, FontImportCancelledOrChosen)
{
    Section title (settings, "Text", "Title");
    auto& box = wrapped<juce::ComboBox> (title, t1_font);
    const auto before = property (t1_font).toString();
    const auto selectedBefore = box.getSelectedId();

    box.setSelectedId (kImportFontItemId, juce::sendNotificationSync);
    // Choosing the import entry opens the chooser once posted messages run; it is answered on the
    // next line.
    deliverPostedMessages();
    ASSERT_TRUE (answerFileChooser ({}));
    EXPECT_EQ (property (t1_font).toString(), before);
    // Cancelling leaves the value alone and puts the selection back on the item it had, not on the
    // import entry.
    EXPECT_EQ (box.getSelectedId(), selectedBefore);

    const ScratchFolder scratch { "kado-section-fonts" };
    const auto& folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto fontFile = folder.getChildFile ("Display Face.ttf");
    // The file is not a real font; only its path is written below, and it is shown by its name
    // without extension.
    ASSERT_TRUE (fontFile.replaceWithText ("not a real font"));

    box.setSelectedId (kImportFontItemId, juce::sendNotificationSync);
    deliverPostedMessages();
    ASSERT_TRUE (answerFileChooser (fontFile));
    EXPECT_EQ (property (t1_font).toString(), fontFile.getFullPathName());
    EXPECT_EQ (box.getText(), "Display Face (imported)");
}
} // namespace
