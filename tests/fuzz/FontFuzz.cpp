// An imported font file of arbitrary bytes, through the font library's path entry, then used the
// way the text layers use a font: measured, laid out, turned into outlines and drawn.

#include "core/FontLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <unistd.h>

namespace
{
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
juce::String fontPath;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never shut down: the framework's shutdown at exit would run after the statics it uses are gone.
    framework = new juce::ScopedJuceInitialiser_GUI();
    fontPath = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("kado-font-fuzz-" + juce::String ((int) getpid()) + ".ttf")
                   .getFullPathName();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (auto* file = std::fopen (fontPath.toRawUTF8(), "wb"))
    {
        const auto written = std::fwrite (data, 1, size, file);
        std::fclose (file);

        if (written != size)
            return 0;
    }
    else
    {
        return 0;
    }

    zov::FontLibrary library; // a fresh cache, so every input is loaded afresh
    const auto typeface = library.getTypeface (fontPath);

    if (typeface == nullptr)
        return 0;

    const auto font = library.getFont (fontPath, 31.0f);
    const juce::String text (juce::CharPointer_UTF8 ("Kado 0123 fi AVAT \xc3\x85\xc3\xa9\xe2\x82\xac \xe2\x80\x94 \xef\xac\x81"));

    // What the text layers rely on: a face's sizes are finite and the right way up.
    const auto ascent = typeface->getAscent();
    const auto width = font.getStringWidthFloat (text);

    if (! (ascent > 0.0f && ascent <= 1.0f) || ! std::isfinite (width) || width < 0.0f)
        std::abort();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 24.0f);
    juce::Path outline;
    glyphs.createPath (outline);

    const auto bounds = outline.getBounds();

    if (! std::isfinite (bounds.getX()) || ! std::isfinite (bounds.getRight())
        || ! std::isfinite (bounds.getY()) || ! std::isfinite (bounds.getBottom()))
        std::abort();

    // Drawn as the text layers draw an imported face: its glyph outlines filled as one path
    // (the framework's cached-glyph drawing, which clips glyph edge tables by rectangle lists,
    // is used for the program's embedded faces only).
    juce::Image canvas (juce::Image::ARGB, 96, 40, true, juce::SoftwareImageType());
    juce::Graphics g (canvas);
    g.setColour (juce::Colours::white);
    g.fillPath (outline, juce::AffineTransform::translation (-bounds.getX(), 0.0f));
    return 0;
}
