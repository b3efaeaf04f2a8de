#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
struct RenderContext;

/** The value of a 128-bin array at a position 0..1. Only bins 2 to 118 are ever shown: the
    lowest two and the top nine carry too little music to be worth the room. */
float sampleBins (const float* bins, float position);

/** The value of one of numBars equal bars over a 128-bin array: the largest of four samples
    across the bar's span, never negative, so narrow peaks still show. */
float sampleBar (const float* bins, int bar, int numBars);

/** Strokes a path with curved joints and rounded caps; above a glow of 0.01 two wider,
    translucent passes go underneath. */
void strokeWithGlow (const RenderContext&, const juce::Path&, juce::Colour colour, float thickness, float glow);
} // namespace zov
