#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zov::host
{
// State as the plug-in writes it. The framework's host wraps the component state (the plug-in's
// block plus the wrapper's private trailer) in its own XML, base64-encoded.

inline juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (const auto* component = xml->getChildByName ("IComponent"))
        {
            juce::MemoryBlock block;

            if (block.fromBase64Encoding (component->getAllSubText()))
                return block;
        }
    }

    return {};
}

/** The plug-in's own state block as XML (the wrapper's trailer lies past the framework's block). */
inline std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& plugin)
{
    const auto block = componentStateOf (plugin);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace zov::host
