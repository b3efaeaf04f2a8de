/*
 * Remembers, per chooser kind, the folder last answered with in this run, in one function-local
 * static array shared by all three functions. startFor uses that folder only while it still
 * exists, else the desktop, home, the working directory, then the root. forgetAll resets every
 * entry to an empty File.
 */
#include "editor/ChooserFolder.h"

#include <array>

namespace zov
{
namespace
{
std::array<juce::File, ChooserFolder::numKinds>& lastUsed()
{
    static std::array<juce::File, ChooserFolder::numKinds> folders;
    return folders;
}

bool isUsableFolder (const juce::File& folder)
{
    // A cleared entry, an empty File, is refused by its empty path before the disk is asked.
    return folder.getFullPathName().isNotEmpty() && folder.isDirectory();
}
} // namespace

juce::File ChooserFolder::startFor (Kind kind)
{
    // A kind out of range, such as numKinds, skips the remembered folder and goes straight to the
    // fallbacks.
    if (juce::isPositiveAndBelow ((int) kind, (int) numKinds))
        if (const auto& last = lastUsed()[(size_t) kind]; isUsableFolder (last))
            return last;

    if (const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory); isUsableFolder (desktop))
        return desktop;

    if (const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory); isUsableFolder (home))
        return home;

    // Nothing of the user's exists: the root at least does.
    return juce::File::getCurrentWorkingDirectory().isDirectory() ? juce::File::getCurrentWorkingDirectory()
                                                                   : juce::File ("/");
}

void ChooserFolder::remember (Kind kind, const juce::File& chosen)
{
    if (! juce::isPositiveAndBelow ((int) kind, (int) numKinds) || chosen.getFullPathName().isEmpty())
        return;

    // A chosen file that is not a directory, such as a save target not yet written, stores its
    // parent instead.
    lastUsed()[(size_t) kind] = chosen.isDirectory() ? chosen : chosen.getParentDirectory();
}

void ChooserFolder::forgetAll()
{
    for (auto& folder : lastUsed())
        folder = juce::File();
}
} // namespace zov
