#include "core/VisualizerProcessor.h"

#include <cmath>

namespace zov
{
namespace
{
std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const char* id, const char* name,
                                                                 float maximum, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name,
        juce::NormalisableRange<float> (0.0f, maximum, 0.01f), defaultValue,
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
      apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    kickSensitivity = apvts.getRawParameterValue ("kick_sens");
}

VisualizerProcessor::~VisualizerProcessor() = default;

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
            transport.isPlaying = position->getIsPlaying();
            transport.timeSeconds = position->getTimeInSeconds().orFallback (0.0);
            transport.bpm = position->getBpm().orFallback (120.0);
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
    return new juce::GenericAudioProcessorEditor (*this);
}

void VisualizerProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void VisualizerProcessor::setStateInformation (const void*, int)
{
}
} // namespace zov

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new zov::VisualizerProcessor();
}
