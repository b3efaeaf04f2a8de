#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
/**
    Whether anybody can see a component: it is showing (visible, inside showing parents, its
    window not minimised) and, on X11, its native window is viewable. A host that hides the
    window it gave the editor, by unmapping it or one of its own windows above it, leaves the
    component "showing" as far as the framework knows; only the display server knows that the
    window cannot be seen. Message thread only; on X11 every call is a round trip to the server
    (two for a window inside a host's window: the framework first makes sure it still exists).
*/
bool isComponentViewable (const juce::Component&);

/**
    Asks isComponentViewable of one component at a rate that keeps the round trips down: while
    the last answer was yes only every kRecheckIntervalMs (so a window that goes out of sight is
    noticed within that time), while it was no on every call (so a window shown again is noticed
    on the next frame tick, and those ticks do nothing else).
*/
class ViewabilityWatch
{
public:
    static constexpr double kRecheckIntervalMs = 200.0;

    /** The answer for the component at nowMs (any steady millisecond clock). */
    bool isViewable (const juce::Component&, double nowMs);

    /** The next call asks again, whatever the time. */
    void forget() noexcept { asked = false; }

private:
    bool asked = false, lastAnswer = false;
    double nextCheckMs = 0.0;
};
} // namespace zov
