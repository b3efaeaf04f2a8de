#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
class VisualSettings;

/** The cell of a colour setting: its caption and a rounded chip of the current colour. A click
    opens a colour picker beside it that writes every change straight into the look. */
class ColourSwatch : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    ColourSwatch (VisualSettings&, int index, const juce::String& label);
    ~ColourSwatch() override = default;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Writes the colour into the setting and shows it. */
    void setColour (juce::uint32 argb);

    /** Where the chip sits for a swatch of the given size. */
    static juce::Rectangle<float> getChipArea (int width, int height);

    VisualSettings* settings = nullptr;
    int index = 0;
    juce::String label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourSwatch)
};
} // namespace zov
