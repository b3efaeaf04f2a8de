#pragma once

#include "tests/support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace zov
{
/** Left button down and up at a point of c (its middle by default), as the window system of c's
    window reports them; what the click posted is delivered. False when c has no window. */
inline bool clickOn (juce::Component& c, std::optional<juce::Point<int>> point = {})
{
    auto* peer = c.getPeer();

    if (peer == nullptr)
        return false;

    auto& top = peer->getComponent();
    const auto at = top.getLocalPoint (&c, point.value_or (c.getLocalBounds().getCentre())).toFloat();
    auto time = juce::Time::currentTimeMillis();

    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
    deliverPostedMessages();
    return true;
}

/** One key as the window system delivers it to the window of c (to whatever has the focus
    there); what it posted is delivered. */
inline void pressKey (juce::Component& window, const juce::KeyPress& key)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (key);

    deliverPostedMessages();
}

/** Each character of text as a key press. */
inline void typeText (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        pressKey (window, juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (c), {}, c));
}
} // namespace zov
