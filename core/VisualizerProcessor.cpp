#include "core/VisualizerProcessor.h"

namespace zov
{
VisualizerProcessor::VisualizerProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

VisualizerProcessor::~VisualizerProcessor() = default;

juce::AudioProcessorEditor* VisualizerProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
} // namespace zov

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new zov::VisualizerProcessor();
}
