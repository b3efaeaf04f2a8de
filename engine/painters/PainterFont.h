#pragma once

#include "core/FontLibrary.h"

namespace zov
{
/** A canvas font by face name from the shared font library. The library is held by the editor
    while the canvas is drawn; a frame drawn without one (a headless render) gets the platform's
    bold sans-serif, which is also what the library gives for names it does not hold. */
inline juce::Font getPainterFont (const juce::String& name, float height)
{
    if (auto* library = FontLibrary::getInstance())
        return library->getFont (name, height);

    return juce::Font (height, juce::Font::bold);
}
} // namespace zov
