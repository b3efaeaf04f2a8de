#include "engine/raster/DotFill.h"

#include "engine/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zov
{
namespace
{
using juce::PixelARGB;

constexpr int kScale = 256; // sub-pixel steps a pixel, as the framework's edge table keeps them

/** The tallest shape, in pixels, whose flattened outline is moved from place to place. */
constexpr float kLargestStampedShape = 4.0f;

/** A row's edge point: its x in 1/256 pixels above, its winding step (biased) below. */
inline juce::uint64 packPoint (int x, int level) noexcept
{
    return ((juce::uint64) (juce::uint32) x << 16) | (juce::uint64) (juce::uint16) (level + 32768);
}

inline int pointX (juce::uint64 p) noexcept     { return (int) (p >> 16); }
inline int pointLevel (juce::uint64 p) noexcept { return (int) (p & 0xffff) - 32768; }

/** Points arrive nearly in order (copies left to right), so insertion sort costs about a pass. */
void sortNearlySorted (std::vector<juce::uint64>& points) noexcept
{
    auto* p = points.data();
    const auto n = points.size();

    for (size_t i = 1; i < n; ++i)
    {
        const auto v = p[i];
        auto j = i;

        while (j > 0 && p[j - 1] > v)
        {
            p[j] = p[j - 1];
            --j;
        }

        p[j] = v;
    }
}

struct Item
{
    int x, level;
};

/** A row's sorted points as the framework's edge table keeps them once its levels are
    sanitised: the level from each x on, the non-zero winding clamped to 255, the last 0. */
void toLevels (const std::vector<juce::uint64>& points, std::vector<Item>& items)
{
    const auto n = points.size();

    if (items.size() < n)
        items.resize (n);

    size_t count = 0;
    int level = 0;

    for (size_t i = 0; i < n;)
    {
        const auto x = pointX (points[i]);

        while (i < n && pointX (points[i]) == x)
            level += pointLevel (points[i++]);

        items[count++] = { x, juce::jmin (std::abs (level), 255) };
    }

    items.resize (count);

    if (count > 0)
        items.back().level = 0;
}

/** The levels of a row where it meets a clip's row, as the framework intersects two edge
    tables. */
void intersect (const std::vector<Item>& a, const std::vector<Item>& b, int right, std::vector<Item>& out)
{
    out.clear();

    if (a.empty() || b.empty())
        return;

    size_t i = 0, j = 0;
    int level1 = 0, level2 = 0, lastLevel = 0;
    int lastX = std::numeric_limits<int>::min();

    while (i < a.size() && j < b.size())
    {
        int nextX;

        if (a[i].x <= b[j].x)
        {
            if (a[i].x == b[j].x)
                level2 = b[j++].level;

            nextX = a[i].x;
            level1 = a[i++].level;
        }
        else
        {
            nextX = b[j].x;
            level2 = b[j++].level;
        }

        if (nextX > lastX)
        {
            if (nextX >= right)
                break;

            lastX = nextX;
            const auto nextLevel = (level1 * (level2 + 1)) / kScale;

            if (nextLevel != lastLevel)
            {
                out.push_back ({ nextX, nextLevel });
                lastLevel = nextLevel;
            }
        }
    }

    if (lastLevel > 0)
        out.push_back ({ right, 0 });
}

/** The framework's edge-table walk over one row, fed one level at a time: the coverage of every
    pixel the levels touch. */
template <class Blender>
struct RowWalk
{
    Blender& blender;
    int x = 0;
    int levelAccumulator = 0;

    /** The level from x up to endX. */
    void segment (int level, int endX) noexcept
    {
        const auto endOfRun = endX / kScale;

        if (endOfRun == x / kScale)
        {
            levelAccumulator += (endX - x) * level;
        }
        else
        {
            levelAccumulator += (0x100 - (x & 0xff)) * level;
            levelAccumulator /= kScale;
            x /= kScale;

            if (levelAccumulator > 0)
            {
                if (levelAccumulator >= 255)
                    blender.full (x);
                else
                    blender.partly (x, levelAccumulator);
            }

            if (level > 0)
            {
                const auto numPix = endOfRun - ++x;

                if (numPix > 0)
                {
                    if (level >= 255)
                        for (int k = 0; k < numPix; ++k)
                            blender.full (x + k);
                    else
                        for (int k = 0; k < numPix; ++k)
                            blender.partly (x + k, level);
                }
            }

            levelAccumulator = (endX & 0xff) * level;
        }

        x = endX;
    }

    void finish() noexcept
    {
        levelAccumulator /= kScale;

        if (levelAccumulator > 0)
        {
            x /= kScale;

            if (levelAccumulator >= 255)
                blender.full (x);
            else
                blender.partly (x, levelAccumulator);
        }
    }
};

template <class Blender>
void iterateRow (const std::vector<Item>& items, Blender& blender) noexcept
{
    if (items.size() < 2)
        return;

    RowWalk<Blender> walk { blender, items[0].x };

    for (size_t i = 0; i + 1 < items.size(); ++i)
        walk.segment (items[i].level, items[i + 1].x);

    walk.finish();
}

/** As toLevels and then iterateRow, in one pass over a row's sorted points. */
template <class Blender>
void iteratePoints (const std::vector<juce::uint64>& points, Blender& blender) noexcept
{
    const auto n = points.size();
    size_t i = 0;
    int sum = 0;

    const auto nextX = [&]
    {
        const auto x = pointX (points[i]);

        while (i < n && pointX (points[i]) == x)
            sum += pointLevel (points[i++]);

        return x;
    };

    if (n == 0)
        return;

    RowWalk<Blender> walk { blender, nextX() };

    if (i >= n)
        return; // one edge position: nothing between

    while (i < n)
    {
        const auto level = juce::jmin (std::abs (sum), 255);
        walk.segment (level, nextX());
    }

    walk.finish();
}

/** Blenders write ARGB or RGB pictures (an opaque window's), as the framework's fillers do. */
static_assert (sizeof (juce::PixelRGB) == 3, "RGB pictures are rows of packed three-byte pixels");

template <class PixelType>
struct SolidBlender
{
    PixelARGB colour;
    PixelType* line = nullptr;

    void setY (void* l, int) noexcept         { line = static_cast<PixelType*> (l); }
    void full (int x) noexcept                { line[x].blend (colour); }
    void partly (int x, int level) noexcept   { line[x].blend (colour, (juce::uint32) level); }
};

/** The framework's linear gradient iterator: the same table, the same fixed-point walk. */
template <class PixelType>
struct LinearBlender
{
    juce::HeapBlock<PixelARGB> table;
    int numEntries = 0; // the table's last index
    PixelType* line = nullptr;
    PixelARGB linePixel;
    int start = 0, scale = 0;
    double grad = 0.0, yTerm = 0.0;
    bool vertical = false, horizontal = false;
    static constexpr int numScaleBits = 12;

    LinearBlender (const juce::ColourGradient& gradient, const juce::AffineTransform& toPixels)
    {
        auto t = toPixels.translated (-0.5f, -0.5f);
        auto p1 = gradient.point1;
        auto p2 = gradient.point2;

        if (t.isOnlyTranslation())
        {
            p1.applyTransform (t);
            p2.applyTransform (t);
            t = {};
        }

        auto shifted = gradient;
        shifted.point1 = p1;
        shifted.point2 = p2;
        numEntries = shifted.createLookupTable (t, table) - 1;

        if (! t.isIdentity())
        {
            auto p3 = juce::Line<float> (p2, p1).getPointAlongLine (0.0f, 100.0f);
            p1.applyTransform (t);
            p2.applyTransform (t);
            p3.applyTransform (t);
            p2 = juce::Line<float> (p2, p3).findNearestPointTo (p1);
        }

        vertical = std::abs (p1.x - p2.x) < 0.001f;
        horizontal = std::abs (p1.y - p2.y) < 0.001f;

        if (vertical)
        {
            scale = juce::roundToInt ((double) ((juce::int64) numEntries << numScaleBits) / (double) (p2.y - p1.y));
            start = juce::roundToInt (p1.y * (float) scale);
        }
        else if (horizontal)
        {
            scale = juce::roundToInt ((double) ((juce::int64) numEntries << numScaleBits) / (double) (p2.x - p1.x));
            start = juce::roundToInt (p1.x * (float) scale);
        }
        else
        {
            grad = (p2.getY() - p1.y) / (double) (p1.x - p2.x);
            yTerm = p1.getY() - p1.x / grad;
            scale = juce::roundToInt ((double) ((juce::int64) numEntries << numScaleBits) / (yTerm * grad - (p2.y * grad - p2.x)));
            grad *= scale;
        }
    }

    void setY (void* l, int y) noexcept
    {
        line = static_cast<PixelType*> (l);

        if (vertical)
            linePixel = table[juce::jlimit (0, numEntries, (y * scale - start) >> numScaleBits)];
        else if (! horizontal)
            start = juce::roundToInt ((y - yTerm) * grad);
    }

    PixelARGB colourAt (int x) const noexcept
    {
        return vertical ? linePixel : table[juce::jlimit (0, numEntries, (x * scale - start) >> numScaleBits)];
    }

    void full (int x) noexcept                { line[x].blend (colourAt (x)); }
    void partly (int x, int level) noexcept   { line[x].blend (colourAt (x), (juce::uint32) level); }
};
} // namespace

//==============================================================================
/** Edge points by row, kept by each thread from fill to fill so that rows are not allocated
    every frame. */
struct DotFill::Rows
{
    int top = 0;
    int height = 0;
    std::vector<std::vector<juce::uint64>> lines;

    void reset (int newTop, int newHeight)
    {
        top = newTop;
        height = newHeight;

        if ((int) lines.size() < height)
            lines.resize ((size_t) height);

        for (int i = 0; i < height; ++i)
            lines[(size_t) i].clear();
    }
};

DotFill::DotFill (const RenderContext& ctx, const juce::AffineTransform& userToCanvas)
{
    static thread_local Rows shapeStore, clipStore;
    shapes = &shapeStore;
    clipRows = &clipStore;

    if (ctx.pixels == nullptr || ! ctx.pixels->isValid()
        || (ctx.pixels->getFormat() != juce::Image::ARGB && ctx.pixels->getFormat() != juce::Image::RGB))
        return;

    image = ctx.pixels;
    toPixels = userToCanvas.translated ((float) ctx.pixelOffset.x, (float) ctx.pixelOffset.y);
    bounds = (ctx.area.getSmallestIntegerContainer().getIntersection (ctx.pixelRows) + ctx.pixelOffset)
                 .getIntersection (image->getBounds());
    ready = ! bounds.isEmpty();

    if (ready)
        shapes->reset (bounds.getY(), bounds.getHeight());
}

void DotFill::flatten (const juce::Path& shape, const juce::AffineTransform& transform, Stamp& stamp)
{
    juce::PathFlatteningIterator it (shape, transform);

    stamp.top = std::numeric_limits<float>::max();
    stamp.bottom = std::numeric_limits<float>::lowest();

    while (it.next())
    {
        if (it.y1 == it.y2)
            continue; // no rows: the edge table takes only edges that rise or fall

        const double slope = (it.x2 - it.x1) / (it.y2 - it.y1);
        stamp.edges.push_back ({ it.x1, it.y1, it.x2, it.y2, slope, juce::jlimit (1, 256, 256 / (1 + (int) std::abs (slope))) });
        stamp.top = juce::jmin (stamp.top, it.y1, it.y2);
        stamp.bottom = juce::jmax (stamp.bottom, it.y1, it.y2);
    }
}

DotFill::Stamp DotFill::makeStamp (const juce::Path& shape) const
{
    Stamp stamp;
    const auto linear = toPixels.withAbsoluteTranslation (0.0f, 0.0f);
    flatten (shape, linear, stamp);
    stamp.phases.fill ({ 0, -1 });
    stamp.flattenEachCopy = shape.getBoundsTransformed (linear).getHeight() > kLargestStampedShape;

    if (stamp.flattenEachCopy)
        stamp.shape = shape;

    return stamp;
}

bool DotFill::misses (const Stamp& stamp, juce::Point<float> at) const noexcept
{
    const auto y = toPixels.mat10 * at.x + toPixels.mat11 * at.y + toPixels.mat12;
    return y + stamp.bottom < (float) bounds.getY() - 1.0f || y + stamp.top > (float) bounds.getBottom() + 1.0f;
}

std::pair<int, int> DotFill::phasePoints (Stamp& stamp, int phase)
{
    auto& known = stamp.phases[(size_t) phase];

    if (known.second >= 0)
        return known;

    // The edge table's steps along each edge, as addEdges takes them, from rows above the first
    // (a copy's rows are cut to the fill's later: the steps break at every row's top, so those
    // inside do not depend on where the cut is).
    const auto first = (int) stamp.points.size();

    for (const auto& edge : stamp.edges)
    {
        auto y1 = juce::roundToInt (edge.y1 * 256.0f) + phase;
        auto y2 = juce::roundToInt (edge.y2 * 256.0f) + phase;

        if (y1 == y2)
            continue;

        const auto startY = y1;
        int direction = -1;

        if (y1 > y2)
        {
            std::swap (y1, y2);
            direction = 1;
        }

        const double startX = 256.0f * edge.x1;

        do
        {
            const auto step = juce::jmin (edge.stepSize, y2 - y1, 256 - (y1 & 255));
            const auto x = juce::roundToInt (startX + edge.slope * ((y1 + (step >> 1)) - startY));
            stamp.points.push_back ({ y1 >> 8, x, direction * step });
            y1 += step;
        }
        while (y1 < y2);
    }

    // In order along each row, so that a row's points from copies placed left to right need
    // little sorting.
    std::sort (stamp.points.begin() + first, stamp.points.end(), [] (const Stamp::Point& a, const Stamp::Point& b)
    {
        return a.row != b.row ? a.row < b.row : a.x < b.x;
    });

    known = { first, (int) stamp.points.size() - first };
    return known;
}

void DotFill::add (Stamp& stamp, juce::Point<float> at)
{
    if (! ready || misses (stamp, at))
        return;

    if (stamp.flattenEachCopy)
    {
        auto placed = stamp.shape;
        placed.applyTransform (juce::AffineTransform::translation (at));
        Stamp copy;
        flatten (placed, toPixels, copy);
        addEdges (copy.edges, 0.0f, 0.0f, *shapes);
        return;
    }

    auto p = at;
    toPixels.transformPoint (p.x, p.y);
    const auto qx = juce::roundToInt (p.x * 256.0f), qy = juce::roundToInt (p.y * 256.0f);
    const auto [first, count] = phasePoints (stamp, qy & 255);
    const auto rowShift = (qy >> 8) - shapes->top;
    const auto leftLimit = kScale * bounds.getX();
    const auto rightLimit = kScale * bounds.getRight();

    for (int i = first; i < first + count; ++i)
    {
        const auto& point = stamp.points[(size_t) i];
        const auto row = point.row + rowShift;

        if (row >= 0 && row < shapes->height)
            shapes->lines[(size_t) row].push_back (packPoint (juce::jlimit (leftLimit, rightLimit - 1, point.x + qx), point.level));
    }
}

void DotFill::addEdges (const std::vector<Stamp::Edge>& edges, float dx, float dy, Rows& rows) const
{
    // The framework's edge table, built over bounds: the same steps, the same rounding.
    const auto leftLimit = kScale * bounds.getX();
    const auto rightLimit = kScale * bounds.getRight();
    const auto topLimit = kScale * rows.top;
    const auto heightLimit = kScale * rows.height;

    for (const auto& edge : edges)
    {
        // The slope and steps are the stamp's: the copy's own would differ only by rounding.
        const auto x1f = edge.x1 + dx;
        auto y1 = juce::roundToInt ((edge.y1 + dy) * 256.0f);
        auto y2 = juce::roundToInt ((edge.y2 + dy) * 256.0f);

        if (y1 == y2)
            continue;

        y1 -= topLimit;
        y2 -= topLimit;
        const auto startY = y1;
        int direction = -1;

        if (y1 > y2)
        {
            std::swap (y1, y2);
            direction = 1;
        }

        y1 = juce::jmax (y1, 0);
        y2 = juce::jmin (y2, heightLimit);

        if (y1 >= y2)
            continue;

        const double startX = 256.0f * x1f;
        const auto multiplier = edge.slope;
        const auto stepSize = edge.stepSize;

        do
        {
            const auto step = juce::jmin (stepSize, y2 - y1, 256 - (y1 & 255));
            auto x = juce::roundToInt (startX + multiplier * ((y1 + (step >> 1)) - startY));
            x = juce::jlimit (leftLimit, rightLimit - 1, x);
            rows.lines[(size_t) (y1 / kScale)].push_back (packPoint (x, direction * step));
            y1 += step;
        }
        while (y1 < y2);
    }
}

void DotFill::clipTo (juce::Rectangle<int> area)
{
    if (! ready)
        return;

    const auto turned = toPixels.mat01 != 0.0f || toPixels.mat10 != 0.0f || toPixels.mat00 < 0.0f || toPixels.mat11 < 0.0f;

    if (! turned)
    {
        // The framework clips to the rectangle's rounded image while the transform only
        // scales and moves.
        bounds = bounds.getIntersection (area.transformedBy (toPixels));
        ready = ! bounds.isEmpty();
        clipIsTurned = false;
    }
    else
    {
        // A turned rectangle becomes a clip of levels, intersected with each fill's.
        juce::Path outline;
        outline.addRectangle (area);
        const auto stamp = makeStamp (outline);
        juce::Point<float> origin;
        toPixels.transformPoint (origin.x, origin.y);
        clipRows->reset (bounds.getY(), bounds.getHeight());
        addEdges (stamp.edges, origin.x, origin.y, *clipRows);
        clipIsTurned = true;
    }

    if (ready)
        shapes->reset (bounds.getY(), bounds.getHeight());
}

template <class Blender>
void DotFill::render (Blender& blender)
{
    juce::Image::BitmapData data (*image, juce::Image::BitmapData::readWrite);
    static thread_local std::vector<Item> items, clipItems, clipped;

    for (int row = 0; row < shapes->height; ++row)
    {
        auto& points = shapes->lines[(size_t) row];

        if (points.empty())
            continue;

        sortNearlySorted (points);
        const auto y = shapes->top + row;
        blender.setY (data.getLinePointer (y), y);

        if (! clipIsTurned)
        {
            iteratePoints (points, blender);
            points.clear();
            continue;
        }

        auto& clipPoints = clipRows->lines[(size_t) row];
        sortNearlySorted (clipPoints);
        toLevels (clipPoints, clipItems);

        // The clip's own levels are those of the rectangle met with the band's rows.
        for (auto& item : clipItems)
            item.level = (255 * (item.level + 1)) / kScale;

        toLevels (points, items);
        intersect (items, clipItems, kScale * bounds.getRight(), clipped);
        iterateRow (clipped, blender);
        points.clear();
    }
}

void DotFill::fill (juce::Colour colour)
{
    if (! ready)
        return;

    if (image->getFormat() == juce::Image::RGB)
    {
        SolidBlender<juce::PixelRGB> blender { colour.getPixelARGB() };
        render (blender);
    }
    else
    {
        SolidBlender<PixelARGB> blender { colour.getPixelARGB() };
        render (blender);
    }
}

void DotFill::fill (const juce::ColourGradient& gradient)
{
    if (! ready)
        return;

    if (image->getFormat() == juce::Image::RGB)
    {
        LinearBlender<juce::PixelRGB> blender (gradient, toPixels);
        render (blender);
    }
    else
    {
        LinearBlender<PixelARGB> blender (gradient, toPixels);
        render (blender);
    }
}
} // namespace zov
