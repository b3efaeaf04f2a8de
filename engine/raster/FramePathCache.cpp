#include "engine/raster/FramePathCache.h"

#include "engine/raster/SolidSpanFill.h"

#include <cmath>
#include <cstring>

namespace zov
{
namespace
{
struct Hasher
{
    std::uint64_t value = 14695981039346656037ull;

    void add (std::uint32_t word) noexcept
    {
        value = (value ^ word) * 1099511628211ull;
    }

    void add (float f) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        add (bits);
    }

    void add (const juce::AffineTransform& t) noexcept
    {
        for (auto f : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
            add (f);
    }

    /** What tells paths apart cheaply: their bounds and winding rule; equal hashes are told
        apart by comparing the paths themselves. */
    void add (const juce::Path& path)
    {
        add ((std::uint32_t) (path.isUsingNonZeroWinding() ? 1 : 0));
        const auto bounds = path.getBounds();

        for (auto f : { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() })
            add (f);
    }
};

bool same (const juce::AffineTransform& a, const juce::AffineTransform& b) noexcept
{
    // Compared bit for bit: -0 and 0 or two NaNs count as what they are, never as near.
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}
} // namespace

bool FramePathCache::Key::operator== (const Key& other) const noexcept
{
    return same (transform, other.transform) && same (device, other.device) && stroked == other.stroked
        && thickness == other.thickness && pixelScale == other.pixelScale && joint == other.joint && end == other.end;
}

FramePathCache::FramePathCache() = default;
FramePathCache::~FramePathCache() = default;

void FramePathCache::reset()
{
    const std::lock_guard<std::mutex> hold (lock);
    entries.clear();
    seenOnce.clear();
    numShared = 0;
}

int FramePathCache::getNumShared() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return numShared;
}

const FramePathCache::Entry* FramePathCache::find (const juce::Path& path, const Key& key, bool evenIfNew)
{
    Hasher hasher;
    hasher.add (path);
    hasher.add (key.transform);
    hasher.add (key.device);
    hasher.add ((std::uint32_t) (key.stroked ? 1 : 0));
    hasher.add (key.thickness);
    hasher.add (key.pixelScale);
    hasher.add ((std::uint32_t) key.joint);
    hasher.add ((std::uint32_t) key.end);
    const auto hash = hasher.value;

    Entry* entry = nullptr;

    {
        const std::lock_guard<std::mutex> hold (lock);
        auto found = entries.find (hash);

        if (found != entries.end())
            for (auto& candidate : found->second)
                if (candidate->key == key && candidate->path == path)
                    entry = candidate.get();

        if (entry != nullptr)
        {
            // Made by another band, or still being made: then this band does without, rather
            // than leave its thread idle meanwhile.
            return entry->ready.load (std::memory_order_acquire) ? entry : nullptr;
        }

        if (! evenIfNew && seenOnce.insert (hash).second)
            return nullptr;

        auto made = std::make_unique<Entry>();
        made->path = path;
        made->key = key;
        entry = made.get();
        entries[hash].push_back (std::move (made));
        ++numShared;
    }

    // Until it is ready other bands only compare its path and key, which stay as they are.
    make (*entry);
    entry->ready.store (true, std::memory_order_release);
    return entry;
}

void FramePathCache::make (Entry& entry)
{
    const auto& key = entry.key;
    juce::Path stroked;

    if (key.stroked)
        juce::PathStrokeType (key.thickness, (juce::PathStrokeType::JointStyle) key.joint, (juce::PathStrokeType::EndCapStyle) key.end)
            .createStrokedPath (stroked, entry.path, key.transform, key.pixelScale);

    const auto& shape = key.stroked ? stroked : entry.path;

    entry.nonZeroWinding = shape.isUsingNonZeroWinding();
    entry.deviceBounds = shape.getBoundsTransformed (key.device).getSmallestIntegerContainer();

    // Flattened as the renderer's edge table flattens a path (same transform, same tolerance).
    for (juce::PathFlatteningIterator i (shape, key.device); i.next();)
        entry.segments.push_back ({ i.x1, i.y1, i.x2, i.y2 });
}

void FramePathCache::fillFrom (const Entry& entry, juce::Graphics& g)
{
    auto* state = findSoftwareState (g);

    if (state == nullptr || state->clip == nullptr)
        return;

    const auto clipRect = state->clip->getClipBounds();

    if (! entry.deviceBounds.intersects (clipRect))
        return;

    // Only the lines that reach the clip's rows, in their order: the edge table keeps nothing of
    // the others, and adds the rest row by row as it would from the whole outline.
    const auto top = (float) clipRect.getY() - 1.0f, bottom = (float) clipRect.getBottom() + 1.0f;
    juce::Path part;
    part.setUsingNonZeroWinding (entry.nonZeroWinding);
    const Segment* previous = nullptr;
    auto lowest = bottom, highest = top;

    for (const auto& s : entry.segments)
    {
        const auto low = juce::jmin (s.y1, s.y2), high = juce::jmax (s.y1, s.y2);

        if (high < top || low > bottom)
        {
            previous = nullptr;
            continue;
        }

        if (previous == nullptr || previous->x2 != s.x1 || previous->y2 != s.y1)
            part.startNewSubPath (s.x1, s.y1);

        part.lineTo (s.x2, s.y2);
        previous = &s;
        lowest = juce::jmin (lowest, low);
        highest = juce::jmax (highest, high);
    }

    if (part.isEmpty())
        return;

    // The table over the rows the lines reach only, as a clip cut to the path would make it:
    // the other rows would stay empty, and the columns (where edges off the clip are pinned)
    // stay the clip's.
    const auto firstRow = juce::jmax (clipRect.getY(), (int) std::floor (juce::jmax (lowest, top)) - 1);
    const auto endRow = juce::jmin (clipRect.getBottom(), (int) std::ceil (juce::jmin (highest, bottom)) + 2);

    if (firstRow >= endRow)
        return;

    juce::EdgeTable edges (clipRect.withTop (firstRow).withBottom (endRow), part, juce::AffineTransform());

    if (fillEdgeTableWithSolidSpans (g, edges))
        return;

    using Region = juce::RenderingHelpers::SoftwareRendererSavedState::EdgeTableRegionType;
    state->fillShape (*new Region (edges), false);
}

bool FramePathCache::fill (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform)
{
    return fillShared (g, path, transform, nullptr);
}

bool FramePathCache::stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                             const juce::AffineTransform& transform)
{
    return fillShared (g, path, transform, &type);
}

bool FramePathCache::fillShared (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform,
                                 const juce::PathStrokeType* stroke)
{
    auto* state = findSoftwareState (g);

    if (state == nullptr)
        return false;

    if (state->clip == nullptr || path.isEmpty())
        return true;

    Key key;
    key.transform = transform;

    // A stroke is made from the user's path and transform and then placed by the context's own
    // transform; a fill flattens the path under both at once.
    key.device = state->transform.getTransformWith (stroke != nullptr ? juce::AffineTransform() : transform);

    if (stroke != nullptr)
    {
        key.stroked = true;
        key.thickness = stroke->getStrokeThickness();
        key.pixelScale = state->transform.getPhysicalPixelScaleFactor();
        key.joint = (int) stroke->getJointStyle();
        key.end = (int) stroke->getEndStyle();
    }

    // A stroke is shared from its first use: stroking is the costly part, and every band whose
    // rows it reaches makes the same one.
    const auto* entry = find (path, key, stroke != nullptr);

    if (entry == nullptr)
        return false;

    fillFrom (*entry, g);
    return true;
}
} // namespace zov
