#pragma once

#include "tests/support/ComponentSearch.h"
#include "tests/support/MessageLoop.h"

namespace zov
{
/** Answers the open file chooser dialog: with file, or cancelled when file is empty. False when no
    chooser is open, or its file browser cannot be found. */
inline bool answerFileChooser (const juce::File& file)
{
    runMessageLoopUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; });
    auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();

    if (dialog == nullptr)
        return false;

    if (file != juce::File())
    {
        auto* browser = findDeep<juce::FileBrowserComponent> (*dialog);

        if (browser == nullptr)
            return false;

        browser->setRoot (file.getParentDirectory());
        browser->setFileName (file.getFileName());
    }

    // The chooser goes asynchronously; a busy machine can still show it when the next step of a
    // test looks for a new one, so wait until it has really left the desktop.
    juce::Component::SafePointer<juce::Component> gone { dialog };
    dialog->exitModalState (file != juce::File() ? 1 : 0);
    runMessageLoopUntil ([&gone] { return gone == nullptr || ! gone->isOnDesktop(); });
    deliverPostedMessages();
    return true;
}

/** Cancels every modal window of type T still open on the desktop (alert boxes, file choosers), so
    that a test that stopped early leaves none behind for the next. */
template <typename T>
void cancelOpenDialogs()
{
    while (auto* window = findOnDesktop<T>())
    {
        window->exitModalState (0);
        runMessageLoop (20);
    }
}
} // namespace zov
