#pragma once

#include "engine/raster/LayeredFill.h"

#include <juce_graphics/juce_graphics.h>

namespace zov
{
/**
    Draws an image scaled and moved (no turn, no shear) with bilinear resampling, as
    Graphics::drawImageTransformed does at medium quality, but writing the pixels wholly inside the
    image straight into the target image.

    The framework's software renderer finds every pixel's source position with a stepping
    interpolator and edge tests per pixel, which made a photo background over a tall canvas the
    dearest layer of its frame. Here the source columns and their weights are worked out once per
    call and the source rows once per row, with the renderer's own position arithmetic,
    fixed-point weights and blending, so the picture is the one the framework draws. The pixels that
    the image's edges only cross are left to the framework.

    Needs the software renderer drawing one to one (LayeredFill::canComposite) and an ARGB target
    whose rows the context's clip covers whole; otherwise, or for any other transform, the whole
    image goes to the framework. Returns true when some pixels were written here.
*/
bool drawScaledImage (juce::Graphics&, const juce::Image&, const juce::AffineTransform&, float opacity,
                      const LayeredFill::Target&);

/** What drawScaledImage would write, drawn by the framework alone (for comparison). */
void drawScaledImageWithFramework (juce::Graphics&, const juce::Image&, const juce::AffineTransform&, float opacity);
} // namespace zov
