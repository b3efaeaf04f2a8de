#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
struct RenderContext;

/** Fills a path into the frame's context as Graphics::fillPath does, with the same pixels, at a
    cost that follows the path's own size rather than the clip's.

    The software renderer builds a path's edge table over every row of the clip, sized for the
    path's busiest row and grown by copying: a short, busy path (a row of bars, a line of text)
    on a tall canvas paid for megabytes of rows it never touches. Here the clip is first cut to
    the path's bounds plus a margin the path cannot reach, so nothing inside changes. While the
    camera turns the canvas that cut would itself become a path clip as tall as the canvas, so
    then the path is filled as it is. A path wholly outside the clip is not filled at all.
    While a frame is drawn in bands, a path that several bands fill is flattened once for the
    frame (RenderContext::sharedPaths), with the same pixels. */
void fillPathTightly (const RenderContext&, const juce::Path&, const juce::AffineTransform& = {});

/** Strokes a path as Graphics::strokePath does (the same outline at the context's pixel
    scale), filled through fillPathTightly; a path whose stroke cannot reach the clip is not
    stroked at all. While a frame is drawn in bands the outline is made once for the frame. */
void strokePathTightly (const RenderContext&, const juce::Path&, const juce::PathStrokeType&,
                        const juce::AffineTransform& = {});
} // namespace zov
