// The framework's X11 declarations (its display and its run-time loaded Xlib functions) are only
// visible with this set before its headers come in.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "engine/view/DisplayProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
bool displayOffersHardwareOpenGL()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();

    for (const auto* extension : { "DRI3", "DRI2", "NV-GLX" })
    {
        int opcode = 0, firstEvent = 0, firstError = 0;

        if (x11->xQueryExtension (display, extension, &opcode, &firstEvent, &firstError))
            return true;
    }

    return false;
   #else
    return true;
   #endif
}
} // namespace zov
