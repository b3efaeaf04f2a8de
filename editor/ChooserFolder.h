#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
/**
    Where the program's file choosers open: the folder last used in this run for that kind of
    file while it still exists, else the desktop folder where there is one, else the home folder.
    A chooser never opens in a folder that does not exist (a save there could only fail).
    Message thread only.
*/
struct ChooserFolder
{
    enum Kind
    {
        presets, // import and export
        pictures,
        fonts,
        numKinds
    };

    /** The folder a chooser of that kind opens in; it exists. */
    static juce::File startFor (Kind);

    /** Keeps the folder of a file (or the folder itself) that a chooser of that kind answered with. */
    static void remember (Kind, const juce::File& chosen);

    /** Forgets every folder used so far, as at the start of a run. */
    static void forgetAll();
};
} // namespace zov
