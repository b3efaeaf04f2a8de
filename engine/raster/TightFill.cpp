#include "engine/raster/TightFill.h"

#include "engine/RenderContext.h"
#include "engine/raster/FramePathCache.h"
#include "engine/raster/SolidSpanFill.h"

namespace zov
{
namespace
{
// User-space pixels kept around the path: more than the one device pixel an edge can blend
// into, also under the camera's zoom and the display's scale.
constexpr int kMargin = 3;

void fillPath (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform)
{
    if (! fillPathWithSolidSpans (g, path, transform))
        g.fillPath (path, transform);
}
} // namespace

void fillPathTightly (const RenderContext& ctx, const juce::Path& path, const juce::AffineTransform& transform)
{
    auto& g = *ctx.g;

    if (path.isEmpty())
        return;

    const auto bounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (kMargin);
    const auto clip = g.getClipBounds();

    if (! clip.intersects (bounds))
        return;

    // A path that every band of the frame fills alike is flattened once for them all; each band
    // then builds the edges of its own rows only, so no clip of its own is needed.
    if (ctx.sharedPaths != nullptr && ctx.sharedPaths->fill (g, path, transform))
        return;

    // Worth a clip of its own only when the path leaves out a good part of the clip's rows, and
    // the cut stays a rectangle.
    const auto camera = getCameraTransform (ctx);
    const auto turned = camera.mat01 != 0.0f || camera.mat10 != 0.0f;

    if (turned || bounds.getHeight() * 4 > clip.getHeight() * 3)
    {
        fillPath (g, path, transform);
        return;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (bounds);
    fillPath (g, path, transform);
}

void strokePathTightly (const RenderContext& ctx, const juce::Path& path, const juce::PathStrokeType& type,
                        const juce::AffineTransform& transform)
{
    auto& g = *ctx.g;

    if (path.isEmpty())
        return;

    // A stroke reaches at most three thicknesses past a joint (longer mitres are blunted), half
    // a thickness past an end: nothing of it can show when that much room around the path misses
    // the clip, and a frame drawn in bands skips the stroker in every band the path is not in.
    const auto reach = 4.0f * type.getStrokeThickness() + (float) kMargin;

    if (! g.getClipBounds().toFloat().intersects (path.getBoundsTransformed (transform).expanded (reach)))
        return;

    if (ctx.sharedPaths != nullptr && ctx.sharedPaths->stroke (g, path, type, transform))
        return;

    juce::Path outline;
    type.createStrokedPath (outline, path, transform, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillPathTightly (ctx, outline);
}
} // namespace zov
