// The framework's X11 declarations (its display and its run-time loaded Xlib functions) are only
// visible with this set before its headers come in.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/ViewabilityWatch.h"

namespace zov
{
bool isComponentViewable (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

   #if JUCE_LINUX || JUCE_BSD
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    if (display == nullptr || window == 0)
        return true;

    // The question names only our own window, and never one the server has destroyed: a window
    // inside a host's window goes with it whenever the host likes, and a failed request would
    // reach the host's X error handler (GTK's ends the process). The framework (patched, see
    // patches/) answers isShowing() false for such a window once the server has destroyed it,
    // after a round trip that makes the answer current, so nothing is asked of it here.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes {};

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return true;

    // IsViewable needs the window and every one of its ancestors mapped.
    return attributes.map_state == IsViewable;
   #else
    return true;
   #endif
}

bool ViewabilityWatch::isViewable (const juce::Component& component, double nowMs)
{
    if (asked && lastAnswer && nowMs < nextCheckMs)
        return true;

    asked = true;
    lastAnswer = isComponentViewable (component);
    nextCheckMs = nowMs + kRecheckIntervalMs;
    return lastAnswer;
}
} // namespace zov
