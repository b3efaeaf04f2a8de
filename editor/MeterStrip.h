#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
class VisualEngine;

/**
    The passive read-out under the canvas: peak, band and loudness meters, the kick lamp, stereo
    width, frame rate and transport state. It has no timer: the editor's frame clock writes
    `fps` and repaints it. Clicks pass through to whatever lies behind it.
*/
class MeterStrip : public juce::Component
{
public:
    explicit MeterStrip (VisualEngine&);

    void paint (juce::Graphics&) override;

    /** One captioned bar; the fill never shrinks below a 3-pixel stub. */
    void drawBar (juce::Graphics&, juce::Rectangle<int> row, const juce::String& caption,
                  float fraction, juce::Colour colour, int captionWidth = 44);

    /** Widths of the four columns (peaks, bands, loudness, kick with width and frame rate). A
        strip wide enough gives each a quarter; a narrower one gives the two text columns what
        their captions and values need whole, and the bars the rest. */
    struct Columns
    {
        int peaks = 0, bands = 0, loudness = 0, kick = 0;
        bool narrow = false;
    };

    static Columns getColumns (int contentWidth, int topRowHeight);

    /** Linear peak to bar fraction over a 60 dB scale (0 dBFS gives 1). */
    static float peakToFraction (float peak);

    /** "-14.2 LUFS", or "-inf" at -69 and below. */
    static juce::String loudnessText (float lufs);

    /** Rounded frame rate and the transport word, e.g. "60   STOPPED". */
    static juce::String fpsText (float framesPerSecond, bool playing);

    float fps = 0.0f;
    VisualEngine* engine = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterStrip)
};
} // namespace zov
