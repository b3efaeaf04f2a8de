#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/AudioAnalyser.h"
#include "core/PresetManager.h"
#include "core/VisualSettings.h"

namespace zov
{
/** Root of the saved state, and the child holding the editor's values. */
extern const juce::Identifier kStateId;
extern const juce::Identifier kUiId;

/** The plug-in's audio processor: passes the music through unchanged, feeds the analyser and
    owns the automatable reactivity parameters. */
class VisualizerProcessor : public juce::AudioProcessor,
                            public VisualSettings::Listener,
                            public juce::AsyncUpdater,
                            private juce::ChangeListener
{
public:
    VisualizerProcessor();
    ~VisualizerProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "KADO"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Saved state. Hosts may save and restore from any thread, while the look, the preset
    // manager and the editor live on the message thread: the getter reads a cache refreshed
    // there, and a state restored elsewhere is handed over through an async update.

    /** The ZOVSTATE tree; any thread. */
    juce::ValueTree createStateTree();

    /** A UI tree of the editor's size and tab and the keep switch; message thread. */
    juce::ValueTree createUiState() const;

    /** Copies what the getter needs from the message-thread side into the cache; message thread. */
    void refreshStateCache();

    /** Applies a ZOVSTATE tree, each part only when present; message thread. */
    void applyState (const juce::ValueTree& state);

    void handleAsyncUpdate() override;
    void settingChanged (int index) override;

    //==============================================================================
    /** The raw (unnormalised) value of a parameter, or 0 for an unknown id. */
    float getParameterValue (const juce::String& parameterId) const;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** A parameter value shown as a whole percentage, e.g. 0.5 -> "50 %". */
    static juce::String percentText (float value, int maximumLength);

    /** The inverse of percentText: the leading number of the text divided by 100. */
    static float valueFromPercentText (const juce::String& text);

    //==============================================================================
    int lastEditorWidth = 1280;
    int lastEditorHeight = 720;
    int lastTab = 0;

    /** The editors' notes about pictures they could not show (message thread only; kept here so
        that they outlive an editor): reports that wait for an editor to be opened or looked at
        (a picture refused while a host restored a session), and what has been said already, so
        that each refusal is said once. */
    juce::StringArray pictureReportsWaiting, pictureReportsMade;

    juce::AudioProcessorValueTreeState apvts;
    AudioAnalyser analyser;
    VisualSettings settings;
    PresetManager presetManager;

private:
    struct Transport
    {
        bool isPlaying = false;
        double timeSeconds = 0.0;
        double bpm = 120.0;
    };

    Transport readTransport() const;
    float readKickSensitivity() const noexcept;
    void analyseDoubleBlock (const juce::AudioBuffer<double>& buffer);

    std::atomic<float>* kickSensitivity = nullptr;
    juce::AudioBuffer<float> conversionBuffer;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Brings an open editor in line with a restored state without resizing it or switching its
        tab. */
    void refreshOpenEditor();

    juce::CriticalSection stateLock;   // guards the six members below, nothing else
    juce::ValueTree cachedVisualState; // the look as of the last refresh or off-thread restore
    juce::ValueTree pendingState;      // an off-thread restore waiting for the message thread
    juce::String cachedPresetName;
    juce::String cachedPresetFile;     // the current user file's name; empty for other items
    bool cachedPresetUnsaved = false;  // the look on screen is no listed preset's
    juce::ValueTree cachedUiState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualizerProcessor)
};
} // namespace zov
