/*
 * Draws a labelled rotary dial. The constructor sets up a drag-only rotary slider with no text
 * box; resized fits the slider in a square between the caption row and the read-out row; paint
 * draws the caption and the formatted value. getReadoutTextFor picks the format from the slider's
 * range and suffix, and ReadoutSlider uses the same function for its hover bubble.
 */
#include "editor/Knob.h"

#include "core/FontLibrary.h"
#include "editor/VexaLookAndFeel.h"

namespace zov
{
namespace
{
juce::Font readoutFont()
{
    // Outside an editor nobody holds the font library; fall back rather than fail.
    if (auto* library = FontLibrary::getInstance())
        return library->getFont ("Inter Bold", 12.5f);

    return juce::Font (12.5f, juce::Font::bold);
}
} // namespace

Knob::Knob (const juce::String& labelText)
    : label (labelText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The dial sweeps from 1.25π to 2.75π, a 1.5π arc with the gap at the bottom, and stops at
    // both ends instead of wrapping.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                                juce::MathConstants<float>::pi * 2.75f, true);
    slider.setVelocityBasedMode (false);
    slider.setMouseDragSensitivity (220);
    // The value bubble appears both while dragging and on hover, and closes after 2000 ms; its
    // text comes from getTextFromValue.
    slider.setPopupDisplayEnabled (true, true, nullptr, 2000);

    // The read-out is painted here, so it must follow every change, including those that arrive
    // through the slider's binding.
    slider.onValueChange = [this] { repaint(); };

    addAndMakeVisible (slider);
}

void Knob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // 18 px go to the caption and up to 20 px to the read-out; the dial is the largest square that
    // fits in what remains. E.g. 94 x 98 gives rest 60, so a 60 px dial at (17, 18).
    const auto top = juce::jmin (h, 18);
    const auto rest = h - top - juce::jmin (h - top, 20);
    const auto side = juce::jmin (rest, w);

    slider.setBounds ((w - side) / 2, top + (rest - side) / 2, side, side);
}

juce::String Knob::getReadoutText() const
{
    return getReadoutTextFor (slider.getValue());
}

juce::String Knob::getReadoutTextFor (double v) const
{
    const auto lo = slider.getMinimum();
    const auto hi = slider.getMaximum();

    // Ranges inside [-1, 2] with no suffix are read as fractions, e.g. 0.8 reads "80 %".
    if (hi <= 2.0 && lo >= -1.0 && suffix.isEmpty())
        return juce::String (juce::roundToInt (v * 100.0)) + " %";

    // Spans of 20 or more show one decimal below 10 and the default number text above, e.g. 7.46
    // reads "7.5"; every other range shows two decimals, e.g. "0.80 s".
    if (hi - lo >= 20.0)
        return (v < 10.0 ? juce::String (v, 1) : juce::String (v)) + suffix;

    return juce::String (v, 2) + suffix;
}

void Knob::setSwitchedOff (bool shouldBeSwitchedOff)
{
    // Repaints only on an actual change.
    if (switchedOff != shouldBeSwitchedOff)
    {
        switchedOff = shouldBeSwitchedOff;
        repaint();
    }
}

juce::String Knob::suffixForLabel (const juce::String& text)
{
    // "Angle" is checked first, so a caption containing both "Angle" and "Time" gets the angle
    // suffix; "Delay" must match exactly.
    if (text.contains ("Angle"))
        return juce::String::fromUTF8 ("\xc2\xb0");

    if (text.endsWith (" s") || text.contains ("Time") || text == "Delay")
        return " s";

    return {};
}

void Knob::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    drawLabelText (g, { 0, 0, w, juce::jmin (h, 16) }, label, juce::Justification::centred);

    // The read-out uses the muted colour when the knob is disabled or its layer is switched off.
    g.setColour (isEnabled() && ! switchedOff ? kThemeAccent : kThemeTextMuted);
    g.setFont (readoutFont());

    // The read-out fills the bottom 18 px, or the whole height if the knob is shorter than that.
    const auto row = juce::jmin (h, 18);
    g.drawText (getReadoutText(), juce::Rectangle<int> (0, h - row, w, row).toFloat(),
                juce::Justification::centred, true);
}
} // namespace zov
