#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
/** The first direct child of parent of type T; nullptr when there is none. */
template <typename T>
T* findChildOfType (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            return t;

    return nullptr;
}

/** The first direct child of parent named name that is of type T; nullptr when there is none. */
template <typename T = juce::Component>
T* findChild (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            if (auto* t = dynamic_cast<T*> (c))
                return t;

    return nullptr;
}

/** The first component of type T below parent, searched depth first; nullptr when there is none. */
template <typename T>
T* findDeep (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (c))
            return t;

        if (auto* t = findDeep<T> (*c))
            return t;
    }

    return nullptr;
}

/** The first window of type T on the desktop (a dialog, menu or call-out box that a click opened);
    nullptr when none is open. */
template <typename T>
T* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* t = dynamic_cast<T*> (desktop.getComponent (i)))
            return t;

    return nullptr;
}

/** How many windows of type T are on the desktop. */
template <typename T>
int countOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    int n = 0;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<T*> (desktop.getComponent (i)) != nullptr)
            ++n;

    return n;
}
} // namespace zov
