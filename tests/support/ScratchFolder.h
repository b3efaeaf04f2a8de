#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

namespace zov
{
/** A name for a file or folder under the temporary folder that no other running program picks:
    copies of one test program run side by side, and a name that merely does not exist yet may be
    taken by another copy before this one makes it. */
inline juce::String nameOfThisProcess (const juce::String& prefix)
{
    return prefix + "-" + juce::String ((int) getpid());
}

/** A folder under the temporary folder that nothing else uses, deleted with everything in it when
    this goes, even after a failed assertion. It is not made here, so a test can make it itself and
    check that, or check that the code under test makes it. */
class ScratchFolder
{
public:
    explicit ScratchFolder (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile (nameOfThisProcess (prefix), {}, false))
    {
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& getFile() const noexcept { return folder; }

private:
    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

/** Points HOME at a scratch folder of this test program's own for the rest of the run, so that
    whatever the code under test keeps in the user's folders (the user preset folder among them)
    never touches the real ones. The folder goes when the program ends. */
inline void usePrivateHomeFolder()
{
    static const ScratchFolder home ("kado-" + juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                   .getFileNameWithoutExtension() + "-home");
    home.getFile().createDirectory();
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
}
} // namespace zov
