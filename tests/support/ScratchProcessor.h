#pragma once

#include "core/VisualizerProcessor.h"
#include "tests/support/ScratchFolder.h"

namespace zov
{
/** A user preset folder of this test program's own under the temporary folder, never the user's
    real one; named after the program and its process so programs running side by side, copies of
    one among them, keep apart. It is not made here: saving a preset makes it, and the test that
    saves deletes it. */
inline juce::File scratchPresetFolder()
{
    static const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension();
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile (nameOfThisProcess ("kado-" + program + "-presets"), "");
    return folder;
}

/** A processor whose preset manager keeps to the scratch preset folder. */
struct ScratchProcessor : VisualizerProcessor
{
    ScratchProcessor() { presetManager.setUserFolder (scratchPresetFolder()); }

    /** The state as a host saves it. */
    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        getStateInformation (block);
        return block;
    }
};
} // namespace zov
