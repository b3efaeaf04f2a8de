#pragma once

#include <juce_graphics/juce_graphics.h>

#include <mutex>
#include <vector>

namespace zov
{
struct RenderContext;

/** A 4-pixel-wide tile for scanlines `spacing` pixels apart (at least 2): its top half, at least
    one row, is opaque black and the rest transparent. Tiles are made once per spacing and kept
    for the life of the program; safe to call from any thread. */
juce::Image scanlineTile (int spacing);

/**
    The darkening of the canvas edges (the scanlines' soft edge and the vignette) as one alpha per
    pixel, worked out by the framework's own gradient fill once per canvas area and strength and
    then kept: the overlays blend those alphas straight into the pixels instead of evaluating a
    radial gradient over the whole canvas every frame. Shared by the threads drawing a frame.
*/
class EdgeShadeMaps
{
public:
    struct Map
    {
        float from = 0.0f, outerAlpha = 0.0f;
        juce::Rectangle<float> area;
        juce::Rectangle<int> pixels;        // the whole pixels of area, in its coordinates
        std::vector<juce::uint8> alphas;    // one per pixel of `pixels`, row by row
        std::vector<std::pair<int, int>> spans; // per row, the columns [first, end) that darken

        bool matches (juce::Rectangle<float> a, float f, float outer) const noexcept
        {
            return area == a && from == f && outerAlpha == outer && ! alphas.empty();
        }
    };

    /** The map of a gradient transparent out to `from` of the half-diagonal, then darkening to
        outerAlpha; made on the first call for those values. */
    const Map& get (int slot, juce::Rectangle<float> area, float from, float outerAlpha);

    static constexpr int scanEdge = 0, vignette = 1;

private:
    std::mutex lock;
    Map maps[2];
};
} // namespace zov
