#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
/** The characters a component's paint draws, in order, as its glyphs reach the renderer (the
    program's faces number their glyphs by character). A text cut short ends in "...". */
inline juce::String drawnTextOf (juce::Component& c)
{
    struct Recorder : juce::LowLevelGraphicsSoftwareRenderer
    {
        using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

        void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
        {
            text += juce::String::charToString ((juce::juce_wchar) glyphNumber);
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
        }

        juce::String text;
    };

    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    Recorder recorder (image);
    {
        juce::Graphics g (recorder);
        c.paintEntireComponent (g, true);
    }
    return recorder.text;
}
} // namespace zov
