#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
/** A 4-pixel-wide tile for scanlines `spacing` pixels apart (at least 2): its top half, at least
    one row, is opaque black and the rest transparent. Tiles are made once per spacing and kept
    for the life of the program; message thread only. */
juce::Image scanlineTile (int spacing);
} // namespace zov
