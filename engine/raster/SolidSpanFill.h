#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
/**
    Fills a path with a software context's current solid colour exactly as the context's own
    fillPath does (the same edge table, the same clip, the same blending arithmetic to the last
    bit), with the long runs of a row blended eight pixels at a time. Large glyphs, strokes and
    rings are mostly such runs, which the framework blends one pixel at a time.

    Returns false, having drawn nothing, when the context is not the software renderer drawing a
    solid colour into an ARGB picture: the caller then fills through the framework.
*/
bool fillPathWithSolidSpans (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform);

/** The same for an edge table already made in the context's device pixels (its clip is applied
    here, as the framework applies it to a shape it fills). */
bool fillEdgeTableWithSolidSpans (juce::Graphics& g, juce::EdgeTable& deviceEdges);

/** The renderer's current state, for code that hands the renderer shapes in device pixels;
    nullptr for any other context. */
juce::RenderingHelpers::SoftwareRendererSavedState* findSoftwareState (juce::Graphics& g);
} // namespace zov
