#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
/** A folder under the temporary folder that nothing else uses, deleted with everything in it when
    this goes, even after a failed assertion. It is not made here, so a test can make it itself and
    check that, or check that the code under test makes it. */
class ScratchFolder
{
public:
    explicit ScratchFolder (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, {}, false))
    {
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& getFile() const noexcept { return folder; }

private:
    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
} // namespace zov
