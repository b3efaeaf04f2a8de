#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
struct RenderContext;

/**
    Blends radial gradients that fade to nothing at their rim (bokeh discs, glows) straight into
    the pixels of a banded frame, instead of a gradient fill per disc through the framework.

    The framework fills such a disc pixel by pixel through a general gradient iterator, after
    building an edge table for the circle; a frame with hundreds of large discs spent most of its
    time there. Here each disc gets the framework's own colour table (same transform, same number
    of entries) and every pixel inside the circle takes the entry its distance from the centre
    gives, four pixels at a time, blended as the framework blends. The camera is a similarity, so
    a disc stays a disc in pixels. Outside a banded frame nothing is drawn and the caller fills.
*/
class RadialGlowPainter
{
public:
    /** userToCanvas: the transform the painter's context applies on top of the frame's own
        (the camera, for layers drawn inside it). The context must not be clipped beyond what the
        frame renderer set: discs are drawn over the whole canvas part of the band. */
    RadialGlowPainter (const RenderContext&, const juce::AffineTransform& userToCanvas);

    /** Whether draw can be used on this context. */
    bool isReady() const noexcept { return ready; }

    /** Blends a radial gradient centred on its first point whose last colour is fully
        transparent, over the circle it spans. False (nothing drawn) when it cannot. */
    bool draw (const juce::ColourGradient&) const;

private:
    const RenderContext& ctx;
    juce::AffineTransform toPixels; // user point to the framework's pixel-centred gradient space
    juce::Rectangle<int> writable;  // in image pixels
    bool ready = false;
};
} // namespace zov
