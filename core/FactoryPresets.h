#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace zov
{

/** A built-in look: the schema defaults plus the assignments its apply operation writes. */
struct FactoryPreset
{
    juce::String name;
    juce::String description;
    std::function<void (juce::ValueTree&)> apply;
};

/** The eleven built-in looks; a look's position is its factory index. Built on first use. */
const std::vector<FactoryPreset>& getFactoryPresets();

// Typed writes of one row's property into a VISUAL tree, without undo, in the form the store
// keeps it. An invalid tree is left alone. They return the tree so that writes can chain.
juce::ValueTree& setPresetNumber (juce::ValueTree& tree, int row, double value);
juce::ValueTree& setPresetChoice (juce::ValueTree& tree, int row, int index);
juce::ValueTree& setPresetBool (juce::ValueTree& tree, int row, bool value);
juce::ValueTree& setPresetColour (juce::ValueTree& tree, int row, juce::uint32 argb);
juce::ValueTree& setPresetText (juce::ValueTree& tree, int row, const juce::String& text);

/** Primary, accent, background and text colours of the palette rows, in that order. */
juce::ValueTree& setPresetPalette (juce::ValueTree& tree, juce::uint32 primary, juce::uint32 accent,
                                   juce::uint32 background, juce::uint32 text);

} // namespace zov
