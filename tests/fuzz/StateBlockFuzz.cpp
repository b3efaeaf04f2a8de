// Arbitrary bytes as a host's saved state block, restored on the message thread and from a host
// thread. Whatever the block holds, both restores must leave the same state behind, and every state
// the processor then writes must read back under the XML guard and hold only finite numbers.

#include "core/SafeXml.h"
#include "core/SettingsSchema.h"
#include "core/VisualizerProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
// Made once and never destroyed: the framework's shutdown at exit would run after the statics it
// uses are gone.
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
zov::VisualizerProcessor* processor = nullptr;
juce::MemoryBlock baseline;

juce::MemoryBlock stateOf (zov::VisualizerProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void expectFinite (const juce::String& text)
{
    const auto value = text.getDoubleValue();

    if (! std::isfinite (value))
        std::abort();
}

// What the processor writes must pass its own reader, and no number in it may be non-finite.
void checkWritten (const juce::MemoryBlock& block)
{
    const auto xml = zov::SafeXml::parseBinaryBlock (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        std::abort();

    if (const auto* look = xml->getChildByName ("VISUAL"))
    {
        for (int i = 0; i < look->getNumAttributes(); ++i)
        {
            bool found = false;
            const auto row = zov::findSettingIndex (juce::Identifier (look->getAttributeName (i)), found);

            if (found && zov::kSettingSpecs[row].kind == zov::SettingKind::Float)
                expectFinite (look->getAttributeValue (i));
        }
    }

    if (const auto* params = xml->getChildByName ("PARAMS"))
        for (const auto* param : params->getChildIterator())
            expectFinite (param->getStringAttribute ("value"));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    framework = new juce::ScopedJuceInitialiser_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // The user preset folder is read by the processor's preset manager: keep it out of the
    // user's real one.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kado-state-fuzz-home-" + juce::String ((int) getpid()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    processor = new zov::VisualizerProcessor();
    baseline = stateOf (*processor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const auto sizeInBytes = (int) size;

    // On the message thread.
    processor->setStateInformation (baseline.getData(), (int) baseline.getSize());
    processor->setStateInformation (data, sizeInBytes);
    const auto fromMessageThread = stateOf (*processor);
    checkWritten (fromMessageThread);

    // Refused or changing nothing: a host thread reads the block with the same reader.
    if (fromMessageThread == baseline)
        return 0;

    // From a host thread: parameters at once, the rest when the message thread takes it in; a
    // save on the host thread in between answers from the cache.
    processor->setStateInformation (baseline.getData(), (int) baseline.getSize());

    std::thread host ([&]
    {
        processor->setStateInformation (data, sizeInBytes);
        checkWritten (stateOf (*processor));
    });
    host.join();

    processor->handleUpdateNowIfNeeded();
    const auto fromHostThread = stateOf (*processor);
    checkWritten (fromHostThread);

    if (fromHostThread != fromMessageThread)
        std::abort();

    return 0;
}
