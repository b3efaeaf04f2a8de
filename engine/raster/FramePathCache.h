#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zov
{
/**
    The paths of one frame made once and shared by every band that draws them.

    A frame drawn in bands runs every painter once per band, and the software renderer builds a
    path's edges for the rows of the band only, yet strokes and flattens the whole path every
    time to find them. Here the first band to ask strokes the path and flattens the outline under
    the context's transform, as the renderer's fill would; every later band fills the rows it
    holds from those straight lines, which the renderer turns into the same edges, so the
    pixels are those of Graphics::fillPath. A band that asks while another is still making them
    draws the path itself, as the renderer would, rather than wait.

    Entries are found by what they are made of (the path itself, the stroke, both transforms),
    never by who asks, so a band cannot be handed another path's or another transform's edges;
    reset() forgets them all before each frame. Safe to call from every band at once; reset()
    only while no band draws.
*/
class FramePathCache
{
public:
    FramePathCache();
    ~FramePathCache();

    /** Forgets every path of the last frame. */
    void reset();

    /** Fills path as g.fillPath (path, transform) does. A path is shared from the second time
        a frame asks for it (a path that one band alone draws is not worth keeping): false
        means g is not a software context, the path is new or another band is still making it,
        and the caller fills it itself. */
    bool fill (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform);

    /** Strokes path as g.strokePath (path, type, transform) does; false when g is not a
        software context or another band is still making this stroke, and the caller strokes
        it itself. */
    bool stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                 const juce::AffineTransform& transform);

    /** How many different paths this frame has shared so far. */
    int getNumShared() const;

private:
    struct Segment { float x1, y1, x2, y2; };

    /** All that an entry is made of besides the path. */
    struct Key
    {
        juce::AffineTransform transform, device;
        bool stroked = false;
        float thickness = 0.0f, pixelScale = 1.0f;
        int joint = 0, end = 0;

        bool operator== (const Key&) const noexcept;
    };

    struct Entry
    {
        juce::Path path;
        Key key;
        std::atomic<bool> ready { false };  // set once the band that made it is done
        std::vector<Segment> segments;     // the outline flattened in device pixels, in path order
        juce::Rectangle<int> deviceBounds; // what the renderer tests against the clip
        bool nonZeroWinding = true;
    };

    /** Fills path, or its stroke when stroke is given, from the shared entry; false as for fill. */
    bool fillShared (juce::Graphics&, const juce::Path&, const juce::AffineTransform&, const juce::PathStrokeType* stroke);
    const Entry* find (const juce::Path&, const Key&, bool evenIfNew);
    static void make (Entry&);
    static void fillFrom (const Entry&, juce::Graphics&);

    mutable std::mutex lock;
    std::unordered_map<std::uint64_t, std::vector<std::unique_ptr<Entry>>> entries;
    std::unordered_set<std::uint64_t> seenOnce;
    int numShared = 0;

    JUCE_DECLARE_NON_COPYABLE (FramePathCache)
};
} // namespace zov
