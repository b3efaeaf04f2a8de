#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zov
{
/** The open popup menu's window (the framework names it "menu"); nullptr when none is open. */
inline juce::Component* findOpenMenu()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible())
            return c;

    return nullptr;
}

/** One item of an open menu as assistive technology sees it: its text and whether it is ticked. */
struct OpenMenuItem
{
    juce::Component* component = nullptr;
    juce::String text;
    bool ticked = false;
};

inline std::vector<OpenMenuItem> itemsOf (juce::Component& menu)
{
    std::vector<OpenMenuItem> items;

    for (auto* c : menu.getChildren())
        if (auto* handler = c->getAccessibilityHandler())
            items.push_back ({ c, handler->getTitle(), handler->getCurrentState().isChecked() });

    return items;
}

/** Chooses the open menu's item of that text as a screen reader's user does (the menu's own
    press action, which triggers it as a click does); whether there was one. */
inline bool chooseOpenMenuItem (const juce::String& text)
{
    if (auto* menu = findOpenMenu())
        for (const auto& item : itemsOf (*menu))
            if (item.text == text)
                if (auto* handler = item.component->getAccessibilityHandler())
                    return handler->getActions().invoke (juce::AccessibilityActionType::press);

    return false;
}
} // namespace zov
