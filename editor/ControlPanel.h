#pragma once

#include "core/VisualSettings.h"
#include "editor/Knob.h"
#include "editor/PresetPanel.h"
#include "editor/Section.h"
#include "editor/VexaLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace zov
{
class PresetManager;

/** The editor actions that the control panel offers on its Canvas tab. */
struct ControlPanelCallbacks
{
    std::function<void()> toggleCleanMode;
    std::function<void()> togglePopOut;
    std::function<void()> replayIntro;
};

/** One quick palette: the four palette colours written at once. */
struct QuickPalette
{
    const char* name;
    juce::uint32 primary, accent, background, text;
};

extern const QuickPalette kQuickPalettes[10];

/** "Canvas", "Background", "Visualizer", "Text", "Colors", "Presets". */
juce::StringArray getControlPanelTabNames();

//==============================================================================
/** The tabbed settings column: five scrolling tabs of sections generated from the settings
    schema, with a few extras (clip formats and actions, the automatable reactivity knobs, the
    text-line selector, quick palettes), and the preset panel as the sixth tab. It keeps every
    control current with the look, hidden tabs included. */
class ControlPanel : public juce::Component,
                     public VisualSettings::Listener
{
public:
    ControlPanel (VisualSettings&, juce::AudioProcessorValueTreeState&, PresetManager&, ControlPanelCallbacks);
    ~ControlPanel() override;

    void setTab (int index);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void settingChanged (int index) override;

    //==============================================================================
    /** The scrolling body of one settings tab. */
    class TabContent : public juce::Component
    {
    public:
        TabContent (ControlPanel& owner, const juce::String& tabName);

        /** Places everything for the current width and sets the content's height. */
        void layoutContent();

        ControlPanel* owner = nullptr;
        juce::String tabName;
        juce::OwnedArray<Section> sections;
        juce::OwnedArray<juce::TextButton> textLineButtons;
        int selectedTextLine = 0;
        std::unique_ptr<VexaPanel> clipFormatPanel, reactivityPanel, palettePanel;
        juce::OwnedArray<juce::TextButton> aspectButtons;
        juce::TextButton cleanButton, popOutButton, replayIntroButton;
        juce::OwnedArray<Knob> reactivityKnobs;
        juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> reactivityAttachments;
        juce::OwnedArray<juce::Button> paletteButtons;

    private:
        void buildCanvasExtras();
        void layoutCanvasExtras();
        void buildPaletteExtras();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabContent)
    };

    std::function<void (int)> onTabChanged;
    VisualSettings* settings = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    PresetManager* presetManager = nullptr;
    ControlPanelCallbacks callbacks;
    juce::OwnedArray<juce::TextButton> tabButtons;
    juce::OwnedArray<juce::Viewport> viewports;
    juce::OwnedArray<TabContent> tabContents;
    std::unique_ptr<PresetPanel> presetPanel;
    int currentTab = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlPanel)
};
} // namespace zov
