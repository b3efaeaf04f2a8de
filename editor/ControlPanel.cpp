/*
 * Builds the tabbed settings column. For each tab name it makes a radio toggle button; every tab
 * except Presets also gets a TabContent inside a vertically scrolling Viewport, and Presets gets
 * the PresetPanel instead. setTab shows one body and calls resized, which splits the width into
 * equal tab cells and gives each body the area below them. Each TabContent gathers its sections
 * from the settings schema by tab name, adds that tab's extras, and stacks everything top to
 * bottom, setting its own height so the viewport can scroll. As a settings listener,
 * settingChanged refreshes matching controls in every tab, hidden ones included.
 */
#include "editor/ControlPanel.h"

#include "core/PresetManager.h"

namespace zov
{
// Each row gives a name, then primary, accent, background and text as ARGB, in QuickPalette's
// field order; buildPaletteExtras writes them to pal_primary, pal_accent, pal_bg and pal_text
// respectively.
const QuickPalette kQuickPalettes[10] = {
    { "Vexa Green", 0xff4dfd7e, 0xffa2ffbf, 0xff050608, 0xfff2fff5 },
    { "Neon",       0xffff2fd6, 0xff2ff3ff, 0xff07020c, 0xffffffff },
    { "Sunset",     0xffffb36b, 0xffff6f91, 0xff2b1038, 0xfffff4e8 },
    { "Ocean",      0xff3fd0ff, 0xff7affd4, 0xff020a17, 0xffe6f8ff },
    { "Gold",       0xffffc75a, 0xffffeab0, 0xff070502, 0xfffff6df },
    { "Purple",     0xffb14dff, 0xffff4d9d, 0xff0a0414, 0xffffffff },
    { "Fire",       0xffff4d1a, 0xffffc21a, 0xff0d0302, 0xffffffff },
    { "Mono",       0xffffffff, 0xff9a9a9a, 0xff000000, 0xffffffff },
    { "Paper",      0xff111111, 0xff3a3a3a, 0xfff4f4f2, 0xff111111 },
    { "Mint",       0xff00f5c4, 0xfff5ff7a, 0xff04110d, 0xffeafff9 },
};

juce::StringArray getControlPanelTabNames()
{
    // Positions in this list are the tab indices used by setTab, tabButtons and onTabChanged, and
    // the constructor and setTab match the literal "Presets", so that entry's spelling decides
    // which tab holds the preset panel.
    return { "Canvas", "Background", "Visualizer", "Text", "Colors", "Presets" };
}

namespace
{
int aspectIndex (const VisualSettings& settings)
{
    // The aspect slot holds the format as a number; the cast truncates it to a position among the
    // Canvas tab's five format buttons, e.g. 4.0 selects the fifth.
    return (int) settings.slots[cv_aspect].number;
}

/** A quick palette: its background with three stripes of primary, accent and text. */
class PalButton : public juce::Button
{
public:
    explicit PalButton (const QuickPalette& row)
        : juce::Button (row.name), palette (row)
    {
        setButtonText (row.name);
        setTooltip (row.name);
    }

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool) override
    {
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        const juce::Rectangle<float> body (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f));

        g.setColour (juce::Colour (palette.background));
        g.fillRoundedRectangle (body, 4.0f);

        // The stripes sit 5 px inside the body (7 px from the button edge) and share the inner
        // width in thirds, the last taking whatever the first two leave; e.g. a 64 px wide button
        // has a 60 px body, 50 px inner width and three stripes of about 16.7 px.
        const auto iw = juce::jmax (0.0f, body.getWidth() - 10.0f);
        const auto ih = juce::jmax (0.0f, body.getHeight() - 10.0f);
        const auto t = iw / 3.0f;
        const auto first = juce::jmin (iw, t);
        const auto second = juce::jmin (iw - first, t);

        g.setColour (juce::Colour (palette.primary));
        g.fillRect (7.0f, 7.0f, first, ih);
        g.setColour (juce::Colour (palette.accent));
        g.fillRect (7.0f + first, 7.0f, second, ih);
        g.setColour (juce::Colour (palette.text));
        g.fillRect (7.0f + first + second, 7.0f, iw - first - second, ih);

        // The outline switches to the accent colour while the button is highlighted, e.g. under
        // the mouse.
        g.setColour (shouldDrawButtonAsHighlighted ? kThemeAccent : kThemeOutline);
        g.drawRoundedRectangle (body, 4.0f, 1.0f);
    }

    QuickPalette palette;
};
} // namespace

//==============================================================================
ControlPanel::ControlPanel (VisualSettings& settingsToUse, juce::AudioProcessorValueTreeState& parameterState,
                            PresetManager& manager, ControlPanelCallbacks actions)
    : settings (&settingsToUse), parameters (&parameterState), presetManager (&manager),
      callbacks (std::move (actions))
{
    const auto names = getControlPanelTabNames();

    for (int i = 0; i < names.size(); ++i)
    {
        auto* button = tabButtons.add (new juce::TextButton (names[i].toUpperCase()));
        // Tab buttons toggle and share one radio group, so turning one on turns the previously
        // selected one off.
        button->setClickingTogglesState (true);
        button->setRadioGroupId (1234);
        // Switching a radio group also "clicks" the button that goes off: only the one going on acts.
        button->onClick = [this, i, button] { if (button->getToggleState()) setTab (i); };
        addAndMakeVisible (button);

        if (names[i] != "Presets")
        {
            auto* content = tabContents.add (new TabContent (*this, names[i]));
            auto* viewport = viewports.add (new juce::Viewport());
            // The false leaves ownership with tabContents; the viewport only shows the content.
            viewport->setViewedComponent (content, false);
            // Only a vertical scrollbar, because resized narrows each content to fit inside the
            // viewport.
            viewport->setScrollBarsShown (true, false);
            viewport->setScrollBarThickness (8);
            addAndMakeVisible (viewport);
        }
        else
        {
            presetPanel = std::make_unique<PresetPanel> (manager);
            addAndMakeVisible (*presetPanel);
            // Null placeholders keep viewports and tabContents index-aligned with tabButtons, so
            // index i means the same tab in all three arrays.
            viewports.add (nullptr);
            tabContents.add (nullptr);
        }
    }

    // Listener registration is undone in the destructor, so the settings object must outlive this
    // panel.
    settings->addListener (this);
    // Selects the first tab and runs the first layout; onTabChanged is still empty here, so nobody
    // is notified.
    setTab (0);
}

ControlPanel::~ControlPanel()
{
    settings->removeListener (this);

    // tabContents is declared after viewports and is therefore destroyed first, so each viewport
    // is detached from its content here; otherwise it would hold a pointer to an already deleted
    // component.
    for (auto* viewport : viewports)
        if (viewport != nullptr)
            viewport->setViewedComponent (nullptr, false);
}

void ControlPanel::setTab (int index)
{
    // Clamps to a valid tab, e.g. index 9 with six buttons gives 5; with no buttons, jmax keeps
    // the upper bound at 0.
    currentTab = juce::jlimit (0, juce::jmax (0, tabButtons.size() - 1), index);

    for (int i = 0; i < tabButtons.size(); ++i)
    {
        // Without notification, so setting toggle states here does not fire onClick and re-enter
        // setTab.
        tabButtons[i]->setToggleState (i == currentTab, juce::dontSendNotification);

        // Indexing an OwnedArray yields null for the Presets placeholder, which is skipped.
        if (auto* viewport = viewports[i])
            viewport->setVisible (i == currentTab);
    }

    if (presetPanel != nullptr)
        presetPanel->setVisible (getControlPanelTabNames()[currentTab] == "Presets");

    if (onTabChanged)
        onTabChanged (currentTab);

    // Re-lays out everything so that the newly shown body has current bounds and layout.
    resized();
}

void ControlPanel::lookAndFeelChanged()
{
    resized(); // the tab labels' size comes from the look-and-feel's fonts
}

void ControlPanel::paint (juce::Graphics& g)
{
    VexaLookAndFeel::drawPanelBackground (g, getLocalBounds().toFloat(), 6.0f);
}

void ControlPanel::resized()
{
    // An 8 px margin on every side. The tab row takes up to 30 px, the gap up to 8 px and the body
    // the rest, so a short panel loses its body first, then the gap, then tab height. E.g. a
    // height of 400 gives H 384, T 30, G 8, B 346; a height of 30 gives H 14, T 14, G 0, B 0.
    const auto W = juce::jmax (getWidth() - 16, 0);
    const auto H = juce::jmax (getHeight() - 16, 0);
    const auto n = tabButtons.size();
    const auto T = juce::jmin (H, 30);
    const auto G = juce::jmin (H - T, 8);
    const auto B = H - T - G;

    for (int i = 0; i < n; ++i)
    {
        // Cell edges come from i * W / n, so the cells cover W exactly without accumulated
        // rounding; each button starts 1 px into its cell and is 2 px narrower. E.g. W 600 and n 6
        // put button 1 at x 109, 98 wide.
        const auto x0 = i * W / n;
        const auto x1 = (i + 1) * W / n;
        tabButtons[i]->setBounds (x0 + 9, 8, x1 - x0 - 2, T);
    }

    // All six labels at one size, the largest at which the longest fits its tab uncut.
    if (auto* lf = dynamic_cast<VexaLookAndFeel*> (&getLookAndFeel()))
        lf->shareTextButtonFont ({ tabButtons.begin(), tabButtons.size() });

    for (int i = 0; i < viewports.size(); ++i)
    {
        auto* viewport = viewports[i];
        auto* content = tabContents[i];

        if (viewport == nullptr)
            continue;

        viewport->setBounds (8, 8 + T + G, W, B);

        if (content != nullptr)
        {
            // Leaves room for the 8 px scrollbar plus 2 px, e.g. W 600 gives content width 590;
            // the height is kept here because layoutContent sets it.
            content->setSize (juce::jmax (0, W - viewport->getScrollBarThickness() - 2), content->getHeight());
            content->layoutContent();
        }
    }

    if (presetPanel != nullptr)
        presetPanel->setBounds (8, 8 + T + G, W, B);
}

void ControlPanel::settingChanged (int index)
{
    // An index equal to kNumSettings means every setting changed, e.g. after loading a whole look,
    // so everything is refreshed.
    const auto all = index == kNumSettings;

    for (auto* content : tabContents)
    {
        if (content == nullptr)
            continue;

        for (auto* section : content->sections)
        {
            for (auto& control : section->controls)
                if (all || control.index == index)
                    control.refresh();

            // A section re-evaluates its enabled state only when its header toggle's own setting
            // changes, or on a full refresh.
            if (all || (section->hasHeaderToggle && index == section->headerIndex))
                section->updateEnabledState();
        }

        if (index == cv_aspect || all)
            for (int j = 0; j < content->aspectButtons.size(); ++j)
                content->aspectButtons[j]->setToggleState (j == aspectIndex (*settings), juce::dontSendNotification);
    }
}

//==============================================================================
ControlPanel::TabContent::TabContent (ControlPanel& ownerPanel, const juce::String& name)
    : owner (&ownerPanel), tabName (name)
{
    juce::StringArray sectionNames;

    // Sections appear in the order their first row appears in the schema; addIfNotAlreadyThere
    // drops the repeats.
    for (int row = 0; row < kNumSettings; ++row)
        if (tabName == kSettingSpecs[row].tab)
            sectionNames.addIfNotAlreadyThere (kSettingSpecs[row].section);

    if (tabName == "Canvas")
        buildCanvasExtras();

    if (tabName == "Text")
    {
        // On the Text tab each section is one text line, and these radio buttons choose which
        // single section layoutContent shows.
        for (int j = 0; j < sectionNames.size(); ++j)
        {
            auto* button = textLineButtons.add (new juce::TextButton (sectionNames[j].toUpperCase()));
            button->setClickingTogglesState (true);
            button->setRadioGroupId (4711);
            button->onClick = [this, j, button]
            {
                if (! button->getToggleState()) // the line that was shown, switched off by the group
                    return;

                selectedTextLine = j;
                // Re-layout hides the other lines' sections and recomputes this content's height.
                layoutContent();
            };
            addAndMakeVisible (button);
        }

        // The first button starts on without notification, matching selectedTextLine's initial 0.
        if (auto* first = textLineButtons.getFirst())
            first->setToggleState (true, juce::dontSendNotification);
    }

    if (tabName == "Colors")
        buildPaletteExtras();

    for (const auto& sectionName : sectionNames)
        addAndMakeVisible (sections.add (new Section (*owner->settings, tabName, sectionName)));
}

void ControlPanel::TabContent::buildCanvasExtras()
{
    auto& settings = *owner->settings;

    clipFormatPanel = std::make_unique<VexaPanel> (juce::String::fromUTF8 ("Clip Format  \xc2\xb7  Actions"));
    addAndMakeVisible (*clipFormatPanel);

    const char* const formats[] = { "9:16", "1:1", "4:5", "3:4", "16:9" };

    // A button's position j is the number written to cv_aspect, the same value aspectIndex reads
    // back.
    for (int j = 0; j < 5; ++j)
    {
        auto* button = aspectButtons.add (new juce::TextButton (formats[j]));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (9016);
        button->setToggleState (j == aspectIndex (settings), juce::dontSendNotification);
        // The lambda holds the settings by reference, so the settings must outlive the button;
        // only the button being switched on writes the value.
        button->onClick = [&settings, j, button] { if (button->getToggleState()) settings.setValue (cv_aspect, j); };
        button->setTooltip (j == 0 ? "Vertical Reels / Shorts / TikTok (1080x1920)"
                                   : j == 4 ? "Landscape YouTube (1920x1080)" : "Feed post format");
        addAndMakeVisible (button);
    }

    cleanButton.setButtonText ("CLEAN / RECORD (F)");
    popOutButton.setButtonText ("POP-OUT CANVAS (P)");
    replayIntroButton.setButtonText ("REPLAY TEXT INTRO");

    auto& actions = owner->callbacks;
    // Each action checks that its callback was provided, so an empty callback makes the button do
    // nothing.
    cleanButton.onClick = [&actions] { if (actions.toggleCleanMode) actions.toggleCleanMode(); };
    popOutButton.onClick = [&actions] { if (actions.togglePopOut) actions.togglePopOut(); };
    replayIntroButton.onClick = [&actions] { if (actions.replayIntro) actions.replayIntro(); };

    addAndMakeVisible (cleanButton);
    addAndMakeVisible (popOutButton);
    addAndMakeVisible (replayIntroButton);

    reactivityPanel = std::make_unique<VexaPanel> ("Audio Reactivity  (automatable)");
    addAndMakeVisible (*reactivityPanel);

    const std::pair<const char*, const char*> knobs[] = {
        { "react", "Reactivity" }, { "react_bass", "Bass" }, { "react_mid", "Mid" },
        { "react_high", "High" }, { "smoothing", "Smoothing" }, { "kick_sens", "Kick Sens" },
    };

    for (const auto& [parameterId, label] : knobs)
    {
        // reactivityAttachments is declared after reactivityKnobs, so the attachments are
        // destroyed before the sliders they are bound to.
        auto* knob = reactivityKnobs.add (new Knob (label));
        addAndMakeVisible (knob);

        // Without such a parameter the attachment stays inert and the knob unbound.
        reactivityAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (
            *owner->parameters, parameterId, knob->slider));
    }
}

void ControlPanel::TabContent::buildPaletteExtras()
{
    auto& settings = *owner->settings;

    palettePanel = std::make_unique<VexaPanel> ("Quick Palettes");
    addAndMakeVisible (*palettePanel);

    for (const auto& row : kQuickPalettes)
    {
        auto* button = paletteButtons.add (new PalButton (row));
        // The row is copied into the lambda. Each of the four setColour calls is a separate
        // change, so listeners hear four notifications per click.
        button->onClick = [&settings, palette = row]
        {
            settings.setColour (pal_primary, palette.primary);
            settings.setColour (pal_accent, palette.accent);
            settings.setColour (pal_bg, palette.background);
            settings.setColour (pal_text, palette.text);
        };
        addAndMakeVisible (button);
    }
}

void ControlPanel::TabContent::layoutContent()
{
    // Falls back to 400 px before the content has been given a width, so the first layout still
    // produces sensible sizes.
    const auto w = getWidth() < 1 ? 400 : getWidth();
    auto y = 0;

    if (clipFormatPanel != nullptr)
    {
        clipFormatPanel->setBounds (0, 0, w, 128);
        layoutCanvasExtras();
        // The clip-format panel is 128 px tall, and the next block starts 8 px below it.
        y = 136;
    }

    if (reactivityPanel != nullptr)
    {
        // Knobs per row are one per 92 px of inner width, with at least one. E.g. w 400 gives c 4,
        // cell width k 94 and r (6 + 3) / 4 = 2 rows; the panel is then 2 * 102 + 44 = 248 px tall
        // and y advances by 256, which includes an 8 px gap.
        auto c = (w - 24) / 92;
        if (c < 2)
            c = 1;

        const auto k = (w - 24) / c;
        const auto r = (reactivityKnobs.size() + c - 1) / c;
        reactivityPanel->setBounds (0, y, w, r * 102 + 44);

        for (int i = 0; i < reactivityKnobs.size(); ++i)
            reactivityKnobs[i]->setBounds (12 + (i % c) * k, y + 38 + (i / c) * 102, k, 98);

        y += 52 + r * 102;
    }

    if (palettePanel != nullptr)
    {
        palettePanel->setBounds (0, y, w, 112);
        // Five palette buttons per row, so the ten palettes make two rows 34 px apart; the second
        // row ends at 36 + 34 + 30 = 100, inside the 112 px panel.
        const auto b = juce::jmax (palettePanel->getWidth() - 24, 0) / 5;

        for (int i = 0; i < paletteButtons.size(); ++i)
            paletteButtons[i]->setBounds (palettePanel->getX() + 12 + (i % 5) * b,
                                          palettePanel->getY() + 36 + (i / 5) * 34, b - 4, 30);

        y += 120;
    }

    if (const auto n = textLineButtons.size(); n > 0)
    {
        // Text-line buttons split the width equally, each inset 2 px on both sides.
        const auto cell = w / n;

        for (int i = 0; i < n; ++i)
            textLineButtons[i]->setBounds (i * cell + 2, y, cell - 4, 30);

        y += 38;
    }

    for (int i = 0; i < sections.size(); ++i)
    {
        auto* section = sections[i];

        // Only the Text tab has line buttons; there, every section except the selected one is
        // hidden and given empty bounds so it takes no space, while other tabs show all their
        // sections.
        if (! textLineButtons.isEmpty() && i != selectedTextLine)
        {
            section->setVisible (false);
            section->setBounds ({});
            continue;
        }

        section->setVisible (true);
        section->setTopLeftPosition (0, y);
        // Section::layout returns the height it used for this width; 8 px separate consecutive
        // sections.
        y += section->layout (w) + 8;
    }

    // Position is kept, and the height ends 8 px below the last block, giving the viewport its
    // scroll range.
    setBounds (getX(), getY(), w, y + 8);
}

void ControlPanel::TabContent::layoutCanvasExtras()
{
    const auto panel = clipFormatPanel->getBounds();
    const auto px = panel.getX();
    const auto py = panel.getY();
    // Aspect buttons split the inner width, inset 12 px on each side, into m equal cells 4 px
    // apart. E.g. a 400 px panel gives iw 376, cells of 75 px and buttons 71 px wide.
    const auto iw = juce::jmax (panel.getWidth() - 24, 0);
    const auto m = aspectButtons.size();

    for (int i = 0; i < m; ++i)
        aspectButtons[i]->setBounds (px + 14 + i * (iw / m), py + 36, iw / m - 4, 34);

    // Below the 36 px header come the 34 px aspect row, an 8 px gap and an action row of at most
    // 30 px; each is clamped so that a short panel shrinks the action row to zero rather than
    // going negative. At 128 px that gives R 92 and an action row 30 px tall at py + 78.
    const auto R = juce::jmax (panel.getHeight() - 36, 0);
    const auto a = juce::jmin (R, 34);
    const auto s = juce::jmin (R - a, 8);
    const auto y = py + 36 + a + s;
    const auto h = juce::jmax (juce::jmin (R - a - s, 30), 0);
    const auto g = iw / 3;

    cleanButton.setBounds (px + 14, y, juce::jmax (g - 4, 0), h);
    popOutButton.setBounds (px + 14 + g, y, juce::jmax (g - 4, 0), h);
    // The third action button takes the remainder of the inner width, e.g. 376 - 250 - 4 = 122 px
    // when iw is 376.
    replayIntroButton.setBounds (px + 14 + 2 * g, y, juce::jmax (iw - 2 * g - 4, 0), h);
}
} // namespace zov
