#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
/** A labelled rotary dial with its value read out underneath. The owner sets the slider's
    range and binding (a look property or a parameter attachment) and the read-out suffix. */
class Knob : public juce::Component
{
public:
    explicit Knob (const juce::String& label);
    ~Knob() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The text under the dial: a percentage for plain unit ranges, else the value with the
        suffix ("90°", "0.80 s"). */
    juce::String getReadoutText() const;

    /** The read-out suffix a look setting's knob gets from its caption ("°", " s" or none). */
    static juce::String suffixForLabel (const juce::String& label);

    juce::Slider slider;
    juce::String label;
    juce::String suffix;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace zov
