#include "core/VisualizerProcessor.h"

#include "core/FactoryPresets.h"
#include "core/SafeXml.h"
#include "editor/VisualizerEditor.h"

#include <cmath>

namespace zov
{
namespace
{
std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const char* id, const char* name,
                                                                 float maximum, float defaultValue)
{
    // The framework's range lets a value that is not a number through (from a host, or "nan" in a
    // saved project), and it would then reach the smoothing, the knobs and the saved state. Such a
    // value snaps to the default; every other value snaps to the 0.01 step as usual.
    constexpr auto step = 0.01f;
    juce::NormalisableRange<float> range (
        0.0f, maximum,
        [] (float start, float end, float proportion) { return start + (end - start) * proportion; },
        [] (float start, float end, float value) { return (value - start) / (end - start); },
        [defaultValue] (float start, float end, float value)
        {
            if (std::isnan (value))
                return defaultValue;

            return juce::jlimit (start, end, start + step * std::floor ((value - start) / step + 0.5f));
        });
    range.interval = step;

    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel ("%")
            .withStringFromValueFunction (&VisualizerProcessor::percentText)
            .withValueFromStringFunction (&VisualizerProcessor::valueFromPercentText));
}

// Outputs without a matching input would otherwise carry whatever the host left in them.
template <typename SampleType>
void clearUnusedOutputs (const juce::AudioProcessor& processor, juce::AudioBuffer<SampleType>& buffer)
{
    for (auto channel = processor.getTotalNumInputChannels(); channel < processor.getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}
} // namespace

//==============================================================================
VisualizerProcessor::VisualizerProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout()),
      presetManager (settings)
{
    kickSensitivity = apvts.getRawParameterValue ("kick_sens");

    settings.addListener (this);
    presetManager.addChangeListener (this);
    refreshStateCache();
}

VisualizerProcessor::~VisualizerProcessor()
{
    cancelPendingUpdate();
    presetManager.removeChangeListener (this);
    settings.removeListener (this);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout VisualizerProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makePercentParameter ("react", "Reactivity", 2.0f, 1.0f),
                makePercentParameter ("react_bass", "Bass React", 2.0f, 1.0f),
                makePercentParameter ("react_mid", "Mid React", 2.0f, 1.0f),
                makePercentParameter ("react_high", "High React", 2.0f, 1.0f),
                makePercentParameter ("smoothing", "Smoothing", 1.0f, 0.5f),
                makePercentParameter ("kick_sens", "Kick Sensitivity", 1.0f, 0.5f));
    return layout;
}

juce::String VisualizerProcessor::percentText (float value, int /*maximumLength*/)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

float VisualizerProcessor::valueFromPercentText (const juce::String& text)
{
    return text.getFloatValue() / 100.0f;
}

float VisualizerProcessor::getParameterValue (const juce::String& parameterId) const
{
    if (const auto* value = apvts.getRawParameterValue (parameterId))
        return value->load();

    return 0.0f;
}

//==============================================================================
void VisualizerProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    analyser.prepare (sampleRate, samplesPerBlock);

    conversionBuffer.setSize (2, juce::jmax (1, samplesPerBlock), false, true, false);
    conversionBuffer.clear();

    setLatencySamples (0);
}

bool VisualizerProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();

    return input == layouts.getMainOutputChannelSet()
        && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

//==============================================================================
VisualizerProcessor::Transport VisualizerProcessor::readTransport() const
{
    Transport transport;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // A host that hands over a time or tempo that is not a finite number has given none.
            const auto finiteOr = [] (const juce::Optional<double>& value, double fallback)
            {
                return value.hasValue() && std::isfinite (*value) ? *value : fallback;
            };

            transport.isPlaying = position->getIsPlaying();
            transport.timeSeconds = finiteOr (position->getTimeInSeconds(), 0.0);
            transport.bpm = finiteOr (position->getBpm(), 120.0);
        }
    }

    return transport;
}

float VisualizerProcessor::readKickSensitivity() const noexcept
{
    // A host may hand over garbage (NaN); treat it like a missing parameter.
    const auto value = kickSensitivity != nullptr ? kickSensitivity->load() : 0.5f;
    return std::isfinite (value) ? value : 0.5f;
}

void VisualizerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    clearUnusedOutputs (*this, buffer);

    const auto transport = readTransport();
    analyser.processBlock (buffer, readKickSensitivity(), transport.isPlaying, transport.timeSeconds, transport.bpm);
}

void VisualizerProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    clearUnusedOutputs (*this, buffer);
    analyseDoubleBlock (buffer);
}

void VisualizerProcessor::analyseDoubleBlock (const juce::AudioBuffer<double>& buffer)
{
    const auto transport = readTransport();
    const auto sensitivity = readKickSensitivity();
    const auto numSamples = buffer.getNumSamples();

    // Grows only for a block longer than any since prepareToPlay: the one allocation the audio
    // path may make.
    if (conversionBuffer.getNumSamples() < numSamples || conversionBuffer.getNumChannels() < 2)
        conversionBuffer.setSize (2, numSamples, false, false, true);

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    juce::AudioBuffer<float> view (conversionBuffer.getArrayOfWritePointers(), numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* source = buffer.getReadPointer (channel);
        auto* destination = view.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            destination[i] = (float) source[i];
    }

    analyser.processBlock (view, sensitivity, transport.isPlaying, transport.timeSeconds, transport.bpm);
}

//==============================================================================
juce::AudioProcessorEditor* VisualizerProcessor::createEditor()
{
    return new VisualizerEditor (*this);
}

//==============================================================================
const juce::Identifier kStateId ("ZOVSTATE");
const juce::Identifier kUiId ("UI");

namespace
{
const juce::Identifier paramsId ("PARAMS");

// The parameter state reads a saved value with the framework's number reading, which overflows an
// int on an exponent of many digits. The values of a restored PARAMS tree are read here instead;
// an infinity is clamped into range like any number beyond it, and a value that is not a number
// is dropped, so its parameter takes the default.
juce::ValueTree readableParameters (const juce::ValueTree& params)
{
    const juce::Identifier valueId ("value");
    auto copy = params.createCopy();

    for (auto param : copy)
    {
        if (const auto* value = param.getPropertyPointer (valueId))
        {
            const auto number = value->isString() ? SafeXml::readNumber (value->toString()) : static_cast<double> (*value);

            if (! std::isnan (number))
                param.setProperty (valueId, number, nullptr);
            else
                param.removeProperty (valueId, nullptr);
        }
    }

    return copy;
}

bool onMessageThread()
{
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

juce::String defaultPresetName()
{
    return getFactoryPresets().front().name;
}

// Written beside the name only for a user file: a user file may carry a factory look's name, and
// only the file says which of the two was current. Older states and factory looks have none.
// Likewise "1" for an unsaved look (a random one, a deleted preset's), which may carry a listed
// preset's name too; older states have none, and their name selects as it always did.
const juce::Identifier presetId ("preset");
const juce::Identifier presetFileId ("presetFile");
const juce::Identifier presetUnsavedId ("presetUnsaved");

// The mark says the name is an unsaved look's; without a name the default selection holds.
bool isUnsavedIn (const juce::ValueTree& state)
{
    return state.hasProperty (presetId) && (bool) state.getProperty (presetUnsavedId, false);
}

juce::String presetNameOf (const juce::ValueTree& state)
{
    return state.getProperty (presetId, defaultPresetName()).toString();
}

struct EditorValues
{
    int width = 1280, height = 720, tab = 0;
    bool keepContent = true;
};

// The integer and truth conversions of the framework's variants read the texts that a saved
// state holds ("abc" is 0, "yes" is true).
EditorValues readEditorValues (const juce::ValueTree& ui)
{
    EditorValues values;
    values.width = juce::jlimit (900, 4096, (int) ui.getProperty ("w", values.width));
    values.height = juce::jlimit (520, 2400, (int) ui.getProperty ("h", values.height));
    values.tab = (int) ui.getProperty ("tab", values.tab);
    values.keepContent = (bool) ui.getProperty ("keepContent", values.keepContent);
    return values;
}

juce::ValueTree makeUiState (const EditorValues& values)
{
    juce::ValueTree ui (kUiId);
    ui.setProperty ("w", values.width, nullptr);
    ui.setProperty ("h", values.height, nullptr);
    ui.setProperty ("tab", values.tab, nullptr);
    ui.setProperty ("keepContent", values.keepContent, nullptr);
    return ui;
}
} // namespace

void VisualizerProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = createStateTree().createXml())
        copyXmlToBinary (*xml, destData);
}

void VisualizerProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = SafeXml::parseBinaryBlock (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kStateId.toString()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    if (onMessageThread())
    {
        // This restore is newer than any that is still waiting: the waiting one must not be
        // applied over it later.
        {
            const juce::ScopedLock sl (stateLock);
            pendingState = {};
        }

        applyState (state);
        refreshStateCache();
        return;
    }

    if (auto params = state.getChildWithName (paramsId); params.isValid())
    {
        apvts.replaceState (readableParameters (params));

        // Applied now: applying them again on the message thread would undo any automation
        // that reached the parameters in between. A second PARAMS child is no more ours than
        // on the message thread, where only the first is read: none may follow there.
        while (state.getChildWithName (paramsId).isValid())
            state.removeChild (state.getChildWithName (paramsId), nullptr);
    }

    // Until the message thread has applied it, the getter answers with everything this state
    // restores, not just its look.
    const auto look = state.getChildWithName (kVisualId);
    const auto ui = state.getChildWithName (kUiId);
    const auto presetName = presetNameOf (state);
    const auto presetFile = state.getProperty (presetFileId).toString();
    const auto presetUnsaved = isUnsavedIn (state);

    {
        const juce::ScopedLock sl (stateLock);
        pendingState = state;
        cachedPresetName = presetName;
        cachedPresetFile = presetFile;
        cachedPresetUnsaved = presetUnsaved;

        if (look.isValid())
            cachedVisualState = look.createCopy();

        if (ui.isValid())
            cachedUiState = makeUiState (readEditorValues (ui));
    }

    triggerAsyncUpdate();
}

juce::ValueTree VisualizerProcessor::createStateTree()
{
    juce::ValueTree root (kStateId);
    root.setProperty ("version", "1.0.0", nullptr);

    juce::String presetName, presetFile;
    bool presetUnsaved = false;
    juce::ValueTree look, ui;

    if (onMessageThread())
    {
        // A restore from another thread may still be waiting for this thread: take it in first,
        // or this save would write the look it replaces.
        handleUpdateNowIfNeeded();

        presetName = presetManager.getCurrentName();
        presetFile = presetManager.getCurrentUserFileName();
        presetUnsaved = presetManager.isUnsavedLook();
        look = settings.state;
        ui = createUiState();
    }
    else
    {
        const juce::ScopedLock sl (stateLock);
        presetName = cachedPresetName;
        presetFile = cachedPresetFile;
        presetUnsaved = cachedPresetUnsaved;
        look = cachedVisualState.createCopy();
        ui = cachedUiState.createCopy();
    }

    root.setProperty (presetId, presetName, nullptr);

    if (presetFile.isNotEmpty())
        root.setProperty (presetFileId, presetFile, nullptr);

    if (presetUnsaved)
        root.setProperty (presetUnsavedId, true, nullptr);

    look = VisualSettings::createWritableCopy (look);

    // Outside stateLock: copyState takes the parameter state's own lock.
    root.appendChild (apvts.copyState(), nullptr);
    root.appendChild (look, nullptr);
    root.appendChild (ui, nullptr);
    return root;
}

juce::ValueTree VisualizerProcessor::createUiState() const
{
    return makeUiState ({ lastEditorWidth, lastEditorHeight, lastTab, presetManager.keepTextAndImages });
}

void VisualizerProcessor::refreshStateCache()
{
    auto look = settings.state.createCopy();
    auto presetName = presetManager.getCurrentName();
    auto presetFile = presetManager.getCurrentUserFileName();
    const auto presetUnsaved = presetManager.isUnsavedLook();
    auto ui = createUiState();

    const juce::ScopedLock sl (stateLock);
    cachedVisualState = std::move (look);
    cachedPresetName = std::move (presetName);
    cachedPresetFile = std::move (presetFile);
    cachedPresetUnsaved = presetUnsaved;
    cachedUiState = std::move (ui);
}

void VisualizerProcessor::applyState (const juce::ValueTree& state)
{
    if (const auto params = state.getChildWithName (paramsId); params.isValid())
        apvts.replaceState (readableParameters (params));

    if (const auto look = state.getChildWithName (kVisualId); look.isValid())
        settings.replaceState (look);

    if (const auto ui = state.getChildWithName (kUiId); ui.isValid())
    {
        const auto values = readEditorValues (ui);
        lastEditorWidth = values.width;
        lastEditorHeight = values.height;
        lastTab = values.tab;
        presetManager.keepTextAndImages = values.keepContent;
    }

    // Selects without loading: the look came from the state itself.
    presetManager.selectSavedCurrent (presetNameOf (state), state.getProperty (presetFileId).toString(),
                                      isUnsavedIn (state));

    refreshOpenEditor();
}

void VisualizerProcessor::handleAsyncUpdate()
{
    juce::ValueTree state;

    {
        const juce::ScopedLock sl (stateLock);
        std::swap (state, pendingState);
    }

    if (state.isValid())
        applyState (state);

    refreshStateCache();
}

void VisualizerProcessor::settingChanged (int)
{
    triggerAsyncUpdate();
}

void VisualizerProcessor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A saved, loaded or renamed preset changes the name the getter must report.
    refreshStateCache();
}

void VisualizerProcessor::refreshOpenEditor()
{
    // The open editor keeps its size and tab; only its preset box and format buttons follow.
    if (auto* editor = dynamic_cast<VisualizerEditor*> (getActiveEditor()))
        editor->refreshAll();
}
} // namespace zov

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new zov::VisualizerProcessor();
}
