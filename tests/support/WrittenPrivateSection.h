#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zov
{
// The host state's private section exactly as the framework's wrapper writes it, through the
// framework's own writer.
inline juce::MemoryBlock writtenPrivateSection (bool bypassed)
{
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", juce::var (bypassed), nullptr);
    juce::MemoryOutputStream out;
    privateData.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace zov
