#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
class PresetManager;

/** The preset actions of the control panel. For now only the save dialog, which the editor's
    SAVE button opens as well. */
class PresetPanel
{
public:
    /** Opens the asynchronous "Save preset" dialog next to parent. The answer is acted on only
        while parent still exists (parent outlives nothing of the manager), and saving over
        another preset's file asks first. */
    static void showSaveDialog (PresetManager& manager, juce::Component* parent);
};
} // namespace zov
