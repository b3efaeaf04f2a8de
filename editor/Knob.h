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

    /** The read-out text for any value of the slider's range; the hover bubble shows it too. */
    juce::String getReadoutTextFor (double value) const;

    /** Whether the layer this knob belongs to is switched off. The knob stays enabled (it still
        edits) but reads out in the muted text colour. */
    void setSwitchedOff (bool shouldBeSwitchedOff);
    bool isSwitchedOff() const noexcept { return switchedOff; }

    /** A slider whose value bubble reads like the knob's read-out, whatever binding (a look
        property, a parameter attachment with its own text function) the owner gives it. */
    class ReadoutSlider : public juce::Slider
    {
    public:
        explicit ReadoutSlider (Knob& ownerKnob) : owner (ownerKnob) {}
        juce::String getTextFromValue (double value) override { return owner.getReadoutTextFor (value); }

    private:
        Knob& owner;
    };

    /** The read-out suffix a look setting's knob gets from its caption ("°", " s" or none). */
    static juce::String suffixForLabel (const juce::String& label);

    ReadoutSlider slider { *this };
    juce::String label;
    juce::String suffix;

private:
    bool switchedOff = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace zov
