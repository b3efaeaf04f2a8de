#include "engine/TightFill.h"

namespace zov
{
namespace
{
// User-space pixels kept around the path: more than the one device pixel an edge can blend
// into, also under the camera's zoom and the display's scale.
constexpr int kMargin = 3;
} // namespace

void fillPathTightly (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform)
{
    if (path.isEmpty())
        return;

    const auto bounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (kMargin);
    const auto clip = g.getClipBounds();

    if (! clip.intersects (bounds))
        return;

    // Worth a clip of its own only when the path leaves out a good part of the clip's rows.
    if (bounds.getHeight() * 4 > clip.getHeight() * 3)
    {
        g.fillPath (path, transform);
        return;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (bounds);
    g.fillPath (path, transform);
}

void strokePathTightly (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                        const juce::AffineTransform& transform)
{
    juce::Path outline;
    type.createStrokedPath (outline, path, transform, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillPathTightly (g, outline);
}
} // namespace zov
