#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/FontLibrary.h"
#include "core/VisualSettings.h"
#include "editor/ControlPanel.h"
#include "editor/MeterStrip.h"
#include "editor/PaintedFrameRate.h"
#include "editor/VexaLookAndFeel.h"
#include "editor/ViewabilityWatch.h"
#include "engine/view/CanvasView.h"
#include "engine/view/CanvasWindow.h"
#include "engine/VisualEngine.h"

#include <functional>
#include <memory>

namespace zov
{
class VisualizerProcessor;

//==============================================================================
/** The plug-in window: top bar with presets and clip formats, the canvas with its info line and
    meters, and the right-hand control column. It also drives the frame clock, clean/record
    mode and the pop-out record window. */
class VisualizerEditor : public juce::AudioProcessorEditor,
                         public juce::Timer,
                         public VisualSettings::Listener,
                         public juce::ChangeListener,
                         public PictureRowHost,
                         private juce::FocusChangeListener
{
public:
    explicit VisualizerEditor (VisualizerProcessor&);
    ~VisualizerEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;
    void settingChanged (int index) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void globalFocusChanged (juce::Component* focused) override;

    void refreshPresetCombo();

    // PictureRowHost: the image rows of the control panel ask what became of their pictures.
    juce::String getPictureRefusal (int row) const override;
    void pictureChosen (int row, const juce::String& path) override;

    /** Shows, in one box, the refused pictures not yet reported, once the editor can be seen. */
    void showPictureReports();

    /** "The background image "/a/b.png" is ...": one refused picture, as its box says it. */
    static juce::String describePictureRefusal (int row, const juce::String& path, const juce::String& whyNot);

    /** Loads the preset at that index of the list; when it fails, one box says which file and
        why, and the preset box goes back to what is current. */
    void loadPresetOrSayWhy (int index);

    /** The arrows: loads the next preset in that direction that loads; one box names a preset
        passed over because it did not. */
    void stepPresetOrSayWhy (int direction);
    void updateFormatButtons();

    /** Brings the preset box and the format buttons in line after a restored state; the
        window keeps its size. */
    void refreshAll();

    void tickFrame (double dtSeconds);
    void restartFrameTimer();
    void setCleanMode (bool on);
    void togglePopOut();

    /** The actions handed to the control panel; each refers to this editor. */
    ControlPanelCallbacks makeControlPanelCallbacks();

    /** "Canvas  ·  9:16  ·  1080 x 1920  ·  GPU": the info line above the canvas. */
    juce::String getInfoText() const;

    bool isCleanMode() const noexcept                        { return cleanMode; }
    CanvasWindow* getPopOutWindow() const noexcept           { return popOutWindow.get(); }
    CanvasView& getCanvas() noexcept                         { return canvas; }
    juce::ComboBox& getPresetCombo() noexcept                { return presetCombo; }
    juce::Rectangle<int> getTopBarArea() const noexcept      { return topBarArea; }
    juce::Rectangle<int> getCanvasColumnArea() const noexcept { return canvasColumnArea; }
    juce::Rectangle<int> getPanelArea() const noexcept       { return panelArea; }
    float getFpsEstimate() const noexcept                    { return fpsEstimate; }

    /** The clock the exit hint's deadline is kept on, in milliseconds; a test may set its own. */
    std::function<double()> hintClockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    /** Whether the last frame tick drew: false while neither the editor nor the open record
        window can be seen (see ViewabilityWatch), when ticks only keep the engine's time. */
    bool isDrawingFrames() const noexcept                    { return drawingFrames; }

    /** How often the standalone program gives freed memory back to the system while it draws. */
    static constexpr double kMemoryReleaseIntervalMs = 5000.0;

    static const char* const popOutMessage;
    static const char* const hintText;

private:
    void drawCaption (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text);
    void layOutTopBar (juce::Rectangle<int> bar);
    void paintTopBar (juce::Graphics&);
    void paintInfoLine (juce::Graphics&);
    void storeEditorSize();
    void updateCornerResizer();
    void pictureRefused (int row, const juce::String& path, const juce::String& whyNot);
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    VisualizerProcessor& processor;
    std::shared_ptr<FontLibrary> fontLibrary;
    VexaLookAndFeel lookAndFeel;
    VisualEngine engine;
    CanvasView canvas;
    MeterStrip meters;
    std::unique_ptr<ControlPanel> controlPanel;
    std::unique_ptr<CanvasWindow> popOutWindow;

    juce::TextButton prevButton { "<" }, nextButton { ">" }, saveButton { "SAVE" },
                     randomButton { "RANDOM" }, cleanButton { "CLEAN" }, popOutButton { "POP-OUT" },
                     exitCleanButton { "EXIT CLEAN MODE" };
    juce::OwnedArray<juce::TextButton> formatButtons;
    juce::ComboBox presetCombo;
    juce::uint32 comboListVersion = 0; // the preset list the combo was last filled from
    int comboListSize = -1;
    juce::TooltipWindow tooltipWindow { this, 600 };
    juce::Random random;

    bool cleanMode = false;
    double lastTickMs = 0.0;
    double exitHintDeadlineMs = 0.0;
    double nextMemoryReleaseMs = 0.0;
    float fpsEstimate = 0.0f;          // frames painted per second, as paintedFrameRate reads it
    double frameClockSeconds = 0.0;    // the sum of the measured steps
    PaintedFrameRate paintedFrameRate;
    int tickCount = 0;

    ViewabilityWatch editorWatch, popOutWatch;
    bool editorViewable = true;  // as the frame clock last found it
    bool drawingFrames = true;

    /** The picture paths a host's restore asked for (background, cover): a refusal of one of
        them waits until the editor is opened or looked at again. */
    juce::String restoredPicturePaths[2];
    /** Refused pictures to be shown in the next box. */
    juce::StringArray pictureReportsToShow;
    juce::Component::SafePointer<juce::Component> pictureReportBox;

    juce::Rectangle<int> topBarArea, canvasColumnArea, panelArea;
    juce::Rectangle<int> presetCaptionArea, formatCaptionArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualizerEditor)
};
} // namespace zov
