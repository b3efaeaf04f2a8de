#include "engine/raster/LayeredFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if JUCE_INTEL
 #include <emmintrin.h>
#endif

namespace zov
{
namespace
{
using juce::PixelARGB;

//==============================================================================
// Blending exactly as PixelARGB::blend does it (per channel: source + destination * (256 - source
// alpha) / 256, capped at 255), four pixels at a time where the processor allows.

#if JUCE_INTEL
inline __m128i blendTwo (__m128i dest, __m128i src) noexcept // two pixels in 16-bit lanes
{
    const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (src, 0xff), 0xff);
    const auto keep = _mm_sub_epi16 (_mm_set1_epi16 (256), alpha);
    return _mm_add_epi16 (src, _mm_srli_epi16 (_mm_mullo_epi16 (dest, keep), 8));
}

inline void blendFour (PixelARGB* dest, __m128i src) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest));
    const auto lo = blendTwo (_mm_unpacklo_epi8 (d, zero), _mm_unpacklo_epi8 (src, zero));
    const auto hi = blendTwo (_mm_unpackhi_epi8 (d, zero), _mm_unpackhi_epi8 (src, zero));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest), _mm_packus_epi16 (lo, hi));
}
#endif

void blendRow (PixelARGB* dest, const PixelARGB* src, int n) noexcept
{
    int i = 0;

   #if JUCE_INTEL
    for (; i + 4 <= n; i += 4)
        blendFour (dest + i, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i)));
   #endif

    for (; i < n; ++i)
        dest[i].blend (src[i]);
}

/** A colour table made ready for blending: per entry its four channels and the share of the
    destination it keeps (256 - alpha), each widened to 16 bits. */
struct BlendTable
{
    void prepare (const PixelARGB* table, int numEntries)
    {
        entries.malloc ((size_t) numEntries * 8);

        for (int i = 0; i < numEntries; ++i)
        {
            auto* e = entries + 8 * i;
            const auto p = table[i];
            e[0] = p.getBlue(); e[1] = p.getGreen(); e[2] = p.getRed(); e[3] = p.getAlpha();
            e[4] = e[5] = e[6] = e[7] = (juce::uint16) (256 - p.getAlpha());
        }
    }

    juce::HeapBlock<juce::uint16> entries;
};

/** As blendRow, the source pixels looked up in a colour table. */
void blendRowFromTable (PixelARGB* dest, const PixelARGB* table, const BlendTable& wide, const int* indices, int n) noexcept
{
    int i = 0;

   #if JUCE_INTEL && JUCE_LITTLE_ENDIAN && ! JUCE_ANDROID
    const auto zero = _mm_setzero_si128();
    const auto entry = [&wide] (int index) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (wide.entries + 8 * index)); };

    for (; i + 4 <= n; i += 4)
    {
        const auto e0 = entry (indices[i]), e1 = entry (indices[i + 1]);
        const auto e2 = entry (indices[i + 2]), e3 = entry (indices[i + 3]);
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + i));
        const auto lo = _mm_add_epi16 (_mm_unpacklo_epi64 (e0, e1),
                                       _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (d, zero), _mm_unpackhi_epi64 (e0, e1)), 8));
        const auto hi = _mm_add_epi16 (_mm_unpacklo_epi64 (e2, e3),
                                       _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (d, zero), _mm_unpackhi_epi64 (e2, e3)), 8));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), _mm_packus_epi16 (lo, hi));
    }
   #else
    juce::ignoreUnused (wide);
   #endif

    for (; i < n; ++i)
        dest[i].blend (table[indices[i]]);
}

/** As blendRow, with the source scaled by the partial coverage of an edge, as the renderer's
    edge-table fill does. */
void blendRowPartly (PixelARGB* dest, const PixelARGB* src, int level, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        dest[i].blend (src[i], (juce::uint32) level);
}

/** Opaque premultiplied pixels into a row of an RGB image. */
void toRGB (juce::uint8* line, int stride, const PixelARGB* src, int n) noexcept
{
    int i = 0;

   #if JUCE_LITTLE_ENDIAN && ! JUCE_ANDROID
    // Both formats keep blue, green, red in their first three bytes: pack four pixels into twelve.
    if (stride == 3)
    {
        for (; i + 4 <= n; i += 4)
        {
            const auto p0 = (juce::uint64) (src[i].getNativeARGB() & 0xffffff);
            const auto p1 = (juce::uint64) (src[i + 1].getNativeARGB() & 0xffffff);
            const auto p2 = (juce::uint64) (src[i + 2].getNativeARGB() & 0xffffff);
            const auto p3 = (juce::uint32) (src[i + 3].getNativeARGB() & 0xffffff);
            const auto low = p0 | (p1 << 24) | (p2 << 48);
            const auto high = (juce::uint32) (p2 >> 16) | (p3 << 8);
            std::memcpy (line + 3 * i, &low, 8);
            std::memcpy (line + 3 * i + 8, &high, 4);
        }
    }
   #endif

    for (; i < n; ++i)
        reinterpret_cast<juce::PixelRGB*> (line + i * stride)->set (src[i]);
}

//==============================================================================
/** Where a shape covers the pixels of the composited region, as runs of pixels of one coverage
    level in the order the renderer's edge table reports them (level 255: fully covered). */
struct Coverage
{
    struct Run
    {
        int y, x, width;
        int level;
    };

    juce::Rectangle<int> bounds;
    std::vector<Run> runs;
    std::vector<size_t> rowStarts; // per row of bounds, its first run; one more entry at the end

    explicit Coverage (const juce::EdgeTable& table)
        : bounds (table.getMaximumBounds())
    {
        table.iterate (*this);

        rowStarts.resize ((size_t) bounds.getHeight() + 1);
        size_t next = 0;

        for (int row = 0; row <= bounds.getHeight(); ++row)
        {
            while (next < runs.size() && runs[next].y < bounds.getY() + row)
                ++next;

            rowStarts[(size_t) row] = next;
        }
    }

    /** The runs of row y, as [first, end) indices into runs. */
    std::pair<size_t, size_t> runsOf (int y) const noexcept
    {
        if (y < bounds.getY() || y >= bounds.getBottom())
            return { 0, 0 };

        const auto row = (size_t) (y - bounds.getY());
        return { rowStarts[row], rowStarts[row + 1] };
    }

    // The edge table's iteration callback.
    void setEdgeTableYPos (int y) noexcept                          { currentY = y; }
    void handleEdgeTablePixel (int x, int level) noexcept           { runs.push_back ({ currentY, x, 1, level }); }
    void handleEdgeTablePixelFull (int x) noexcept                  { runs.push_back ({ currentY, x, 1, 255 }); }
    void handleEdgeTableLine (int x, int width, int level) noexcept { runs.push_back ({ currentY, x, width, juce::jmin (level, 255) }); }
    void handleEdgeTableLineFull (int x, int width) noexcept        { runs.push_back ({ currentY, x, width, 255 }); }

private:
    int currentY = 0;
};

//==============================================================================
/** One layer made ready for compositing: where a pixel finds its colour, as the software renderer
    finds it (gradient points moved to pixel centres, the same colour table, the same index
    arithmetic), in the context's coordinates. */
struct PreparedLayer
{
    enum class Kind { solid, linear, radial };

    Kind kind = Kind::solid;
    PixelARGB colour;                         // solid
    juce::HeapBlock<PixelARGB> table;         // gradients
    BlendTable wideTable;
    int last = 0;                             // the table's last index
    std::unique_ptr<Coverage> coverage;       // null: the whole region

    // Radial: the centre, table entries per pixel of radius, and the radius squared beyond which
    // the last entry holds.
    float centreX = 0.0f, centreY = 0.0f, invScale = 0.0f, maxDist = 0.0f;
    bool fadesOut = false; // the last entry is fully transparent, so beyond the radius nothing shows

    // Linear: the renderer's fixed-point walk along the gradient's axis.
    static constexpr int scaleBits = 12;
    bool vertical = false, horizontal = false;
    int scale = 0, start = 0;
    double grad = 0.0, yTerm = 0.0;

    bool prepare (const juce::ColourGradient& gradient)
    {
        auto p1 = gradient.point1.translated (-0.5f, -0.5f);
        auto p2 = gradient.point2.translated (-0.5f, -0.5f);

        if (p1.getDistanceFrom (p2) < 0.5f)
            return false; // degenerate: left to the framework

        last = gradient.createLookupTable ({}, table) - 1;
        wideTable.prepare (table, last + 1);

        if (gradient.isRadial)
        {
            kind = Kind::radial;
            const auto diff = p1 - p2;
            centreX = p1.x;
            centreY = p1.y;
            maxDist = diff.x * diff.x + diff.y * diff.y;
            invScale = (float) (last / std::sqrt ((double) maxDist));
            fadesOut = table[last].getNativeARGB() == 0;
            return true;
        }

        kind = Kind::linear;
        vertical = std::abs (p1.x - p2.x) < 0.001f;
        horizontal = std::abs (p1.y - p2.y) < 0.001f;
        const auto entries = (double) ((juce::int64) last << scaleBits);

        if (vertical)
        {
            scale = juce::roundToInt (entries / (double) (p2.y - p1.y));
            start = juce::roundToInt (p1.y * (float) scale);
        }
        else if (horizontal)
        {
            scale = juce::roundToInt (entries / (double) (p2.x - p1.x));
            start = juce::roundToInt (p1.x * (float) scale);
        }
        else
        {
            grad = (p2.y - p1.y) / (double) (p1.x - p2.x);
            yTerm = p1.y - p1.x / grad;
            scale = juce::roundToInt (entries / (yTerm * grad - (p2.y * grad - p2.x)));
            grad *= scale;
        }

        return true;
    }

    /** Makes the table that of this gradient drawn over an opaque colour. */
    void putOver (PixelARGB background) noexcept
    {
        for (int i = 0; i <= last; ++i)
        {
            auto p = background;
            p.blend (table[i]);
            table[i] = p;
        }

        wideTable.prepare (table, last + 1);
        fadesOut = false;
    }

    /** The part [first, end) of the n pixels of row y from column x0 where this layer can show. */
    std::pair<int, int> visibleSpan (int x0, int y, int n) const noexcept
    {
        if (kind != Kind::radial || ! fadesOut)
            return { 0, n };

        const auto rest = maxDist - juce::square ((float) y - centreY);

        if (rest <= 0.0f)
            return { 0, 0 };

        // A pixel to spare on each side: pixels there take the transparent last entry anyway.
        const auto halfWidth = std::sqrt (rest) + 2.0f;
        const auto first = juce::jlimit (0, n, (int) std::floor (centreX - halfWidth) - x0);
        const auto end = juce::jlimit (first, n, (int) std::ceil (centreX + halfWidth) - x0 + 1);
        return { first, end };
    }

    /** The table indices of n pixels of row y from column x0; false when the whole row has one
        colour, which is then given in single. */
    bool indexRow (int* indices, int x0, int y, int n, PixelARGB& single) const noexcept
    {
        switch (kind)
        {
            case Kind::solid:
                single = colour;
                return false;

            case Kind::radial:
                radialIndices (indices, (float) x0 - centreX, juce::square ((float) y - centreY), n);
                return true;

            case Kind::linear:
                if (vertical)
                {
                    single = table[juce::jlimit (0, last, (y * scale - start) >> scaleBits)];
                    return false;
                }

                linearIndices (indices, x0 * scale - (horizontal ? start : juce::roundToInt ((y - yTerm) * grad)), n);
                return true;
        }

        return false;
    }

    /** The colours of n pixels of row y from column x0. */
    void fillRow (PixelARGB* out, int* indices, int x0, int y, int n) const noexcept
    {
        PixelARGB single;

        if (indexRow (indices, x0, y, n, single))
        {
            for (int i = 0; i < n; ++i)
                out[i] = table[indices[i]];
        }
        else
        {
            std::fill (out, out + n, single);
        }
    }

    /** Blends the colours of n pixels of row y from column x0 over dest. */
    void blendRowOnto (PixelARGB* dest, PixelARGB* scratchRow, int* indices, int x0, int y, int n) const noexcept
    {
        PixelARGB single;

        if (indexRow (indices, x0, y, n, single))
        {
            blendRowFromTable (dest, table, wideTable, indices, n);
        }
        else
        {
            std::fill (scratchRow, scratchRow + n, single);
            blendRow (dest, scratchRow, n);
        }
    }

    /** Table indices from the fixed-point position of the first pixel, stepping by scale. */
    void linearIndices (int* out, int position, int n) const noexcept
    {
        int i = 0;

       #if JUCE_INTEL
        const auto step = _mm_set1_epi32 (4 * scale);
        const auto lastIndex = _mm_set1_epi32 (last);
        auto p = _mm_add_epi32 (_mm_set1_epi32 (position), _mm_setr_epi32 (0, scale, 2 * scale, 3 * scale));

        for (; i + 4 <= n; i += 4)
        {
            auto index = _mm_srai_epi32 (p, scaleBits);
            index = _mm_andnot_si128 (_mm_cmplt_epi32 (index, _mm_setzero_si128()), index);
            const auto over = _mm_cmpgt_epi32 (index, lastIndex);
            index = _mm_or_si128 (_mm_and_si128 (over, lastIndex), _mm_andnot_si128 (over, index));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), index);
            p = _mm_add_epi32 (p, step);
        }
       #endif

        for (; i < n; ++i)
            out[i] = juce::jlimit (0, last, (position + i * scale) >> scaleBits);
    }

    void radialIndices (int* out, float dx, float dy2, int n) const noexcept
    {
        int i = 0;

       #if JUCE_INTEL
        // Four radii at a time, the table index rounded to nearest like the renderer's.
        const auto inv = _mm_set1_ps (invScale);
        const auto lastIndex = _mm_set1_ps ((float) last);
        const auto rowTerm = _mm_set1_ps (dy2);
        const auto step = _mm_set1_ps (4.0f);
        auto x = _mm_setr_ps (dx, dx + 1.0f, dx + 2.0f, dx + 3.0f);

        for (; i + 4 <= n; i += 4)
        {
            const auto radius = _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (x, x), rowTerm));
            const auto index = _mm_min_ps (_mm_mul_ps (radius, inv), lastIndex);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm_cvtps_epi32 (index));
            x = _mm_add_ps (x, step);
        }
       #endif

        for (; i < n; ++i)
        {
            const auto px = dx + (float) i;
            out[i] = juce::roundToInt (juce::jmin (std::sqrt (px * px + dy2) * invScale, (float) last));
        }
    }
};
/** One row of the stack: the first layer's colours, then every other layer blended over them. */
void compositeRow (const std::vector<PreparedLayer>& prepared, PixelARGB* row, PixelARGB* layerRow, int* indices,
                   int x0, int py, int w, bool overExisting = false) noexcept
{
    // Over the row's own pixels every layer is blended; otherwise the first, opaque, sets them.
    if (! overExisting)
        prepared.front().fillRow (row, indices, x0, py, w);

    for (size_t i = overExisting ? 0 : 1; i < prepared.size(); ++i)
    {
        const auto& layer = prepared[i];

        if (layer.coverage == nullptr)
        {
            const auto span = layer.visibleSpan (x0, py, w);
            const auto n = span.second - span.first;

            if (n > 0)
                layer.blendRowOnto (row + span.first, layerRow, indices, x0 + span.first, py, n);

            continue;
        }

        const auto& coverage = *layer.coverage;
        const auto rowRuns = coverage.runsOf (py);

        if (rowRuns.first == rowRuns.second)
            continue;

        // The row's colours from its first covered pixel to its last, then run by run.
        const auto spanX = coverage.runs[rowRuns.first].x;
        const auto& lastRun = coverage.runs[rowRuns.second - 1];
        layer.fillRow (layerRow, indices, spanX, py, lastRun.x + lastRun.width - spanX);

        for (auto r = rowRuns.first; r < rowRuns.second; ++r)
        {
            const auto& run = coverage.runs[r];
            auto* dest = row + (run.x - x0);
            const auto* src = layerRow + (run.x - spanX);

            if (run.level >= 255)
                blendRow (dest, src, run.width);
            else
                blendRowPartly (dest, src, run.level, run.width);
        }
    }
}

constexpr int kBandRows = 32;
} // namespace

//==============================================================================
bool LayeredFill::Layer::coversAllOpaquely() const
{
    return shape == Shape::whole && (isGradient ? gradient.isOpaque() : colour.isOpaque());
}

void LayeredFill::addColour (juce::Colour colour)
{
    Layer layer;
    layer.colour = colour;
    layers.push_back (std::move (layer));
}

void LayeredFill::addGradient (const juce::ColourGradient& gradient)
{
    Layer layer;
    layer.gradient = gradient;
    layer.isGradient = true;
    layers.push_back (std::move (layer));
}

void LayeredFill::addColour (juce::Colour colour, const juce::Path& path)
{
    addColour (colour);
    layers.back().shape = Shape::path;
    layers.back().path = path;
}

void LayeredFill::addGradient (const juce::ColourGradient& gradient, const juce::Path& path)
{
    addGradient (gradient);
    layers.back().shape = Shape::path;
    layers.back().path = path;
}

void LayeredFill::addGradient (const juce::ColourGradient& gradient, juce::Rectangle<float> rectangle)
{
    addGradient (gradient);
    layers.back().shape = Shape::rectangle;
    layers.back().rectangle = rectangle;
}

bool LayeredFill::canComposite (juce::Graphics& g)
{
    auto& context = g.getInternalContext();

    if (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) == nullptr
        || context.getPhysicalPixelScaleFactor() != 1.0f)
        return false;

    // Only a whole-pixel translation keeps a one-pixel clip one pixel: a fraction, a turn or a
    // shear spreads it over its neighbours.
    const auto bounds = context.getClipBounds();

    if (bounds.isEmpty())
        return false;

    const juce::Rectangle<int> probe (bounds.getX(), bounds.getY(), 1, 1);
    context.saveState();
    context.clipToRectangle (probe);
    const auto probed = context.getClipBounds();
    context.restoreState();
    return probed == probe;
}

bool LayeredFill::fill (juce::Graphics& g, juce::Rectangle<float> area, juce::Image& scratch) const
{
    return fill (g, area, scratch, Target());
}

bool LayeredFill::fill (juce::Graphics& g, juce::Rectangle<float> area, juce::Image& scratch, const Target& target) const
{
    if (layers.empty() || area.isEmpty())
        return false;

    // Pixels wholly inside area are composited; those its edges only cross keep the framework's
    // own partial coverage.
    const auto left = (int) std::ceil (area.getX()), top = (int) std::ceil (area.getY());
    const auto right = juce::jmax (left, (int) std::floor (area.getRight()));
    const auto bottom = juce::jmax (top, (int) std::floor (area.getBottom()));
    const auto inner = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    const auto region = inner.getIntersection (g.getClipBounds());

    if (region.isEmpty() || ! canComposite (g) || ! composite (g, region, scratch, target))
    {
        fillWithFramework (g, area);
        return false;
    }

    if (inner != area.getSmallestIntegerContainer())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (inner);
        fillWithFramework (g, area);
    }

    return true;
}

void LayeredFill::fillWithFramework (juce::Graphics& g, juce::Rectangle<float> area) const
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());

    for (const auto& layer : layers)
    {
        if (layer.isGradient)
            g.setGradientFill (layer.gradient);
        else
            g.setColour (layer.colour);

        switch (layer.shape)
        {
            case Shape::whole:     g.fillRect (area); break;
            case Shape::path:      g.fillPath (layer.path); break;
            case Shape::rectangle: g.fillRect (layer.rectangle); break;
        }
    }
}

bool LayeredFill::composite (juce::Graphics& g, juce::Rectangle<int> region, juce::Image& scratch, const Target& target) const
{
    const auto w = region.getWidth(), h = region.getHeight();
    const auto pixelArea = region + target.offset;
    const auto intoTarget = target.image != nullptr && target.image->getFormat() == juce::Image::ARGB
                            && target.rows.contains (region) && target.image->getBounds().contains (pixelArea);

    // Whatever lies under the topmost opaque layer never shows. Without one, the stack is blended
    // layer by layer onto the pixels already there, as the fills would be; that needs the target
    // image (through the scratch buffer it would be blended as a whole, which rounds differently),
    // so without it such stacks are left to the framework.
    auto first = layers.size();

    while (first > 0 && ! layers[first - 1].coversAllOpaquely())
        --first;

    const auto opaque = first > 0;

    if (opaque)
        --first;
    else if (! intoTarget)
        return false;

    // Solid colours alone the renderer fills faster than any copy.
    if (std::none_of (layers.begin() + (std::ptrdiff_t) first, layers.end(), [] (const Layer& l) { return l.isGradient; }))
        return false;

    std::vector<PreparedLayer> prepared (layers.size() - first);

    for (size_t i = first; i < layers.size(); ++i)
    {
        const auto& layer = layers[i];
        auto& p = prepared[i - first];

        if (! layer.isGradient)
            p.colour = layer.colour.getPixelARGB();
        else if (! p.prepare (layer.gradient))
            return false;

        // An edge table spans every row of its limits: keep them to the shape.
        if (layer.shape == Shape::path)
            p.coverage = std::make_unique<Coverage> (juce::EdgeTable (region.getIntersection (layer.path.getBounds().getSmallestIntegerContainer().expanded (1)),
                                                                      layer.path, {}));
        else if (layer.shape == Shape::rectangle)
            p.coverage = std::make_unique<Coverage> (juce::EdgeTable (layer.rectangle.getIntersection (region.toFloat())));
    }

    // A gradient straight over a solid colour: blend it onto that colour once per table entry
    // rather than once per pixel.
    if (opaque && prepared.size() > 1 && prepared[0].kind == PreparedLayer::Kind::solid && prepared[1].kind != PreparedLayer::Kind::solid
        && prepared[1].coverage == nullptr)
    {
        prepared[1].putOver (prepared[0].colour);
        prepared.erase (prepared.begin());
    }

    // Straight into the target's rows: an opaque stack replaces its pixels, a see-through one is
    // blended over them.
    if (intoTarget)
    {
        juce::Image::BitmapData pixels (*target.image, pixelArea.getX(), pixelArea.getY(), w, h, juce::Image::BitmapData::readWrite);
        juce::HeapBlock<PixelARGB> layerRow ((size_t) w);
        juce::HeapBlock<int> indices ((size_t) w);

        for (int y = 0; y < h; ++y)
            compositeRow (prepared, reinterpret_cast<PixelARGB*> (pixels.getLinePointer (y)), layerRow, indices,
                          region.getX(), region.getY() + y, w, ! opaque);

        return true;
    }

    // Composited and drawn a band of rows at a time, so that the band is still in the processor's
    // cache when the renderer copies it.
    const auto bandRows = juce::jmin (h, kBandRows);

    if (! scratch.isValid() || scratch.getFormat() != juce::Image::RGB || scratch.getWidth() < w || scratch.getHeight() < bandRows)
        scratch = juce::Image (juce::Image::RGB, juce::jmax (w, scratch.getWidth()), juce::jmax (bandRows, scratch.getHeight()),
                               false, juce::SoftwareImageType());

    juce::HeapBlock<PixelARGB> row ((size_t) w), layerRow ((size_t) w);
    juce::HeapBlock<int> indices ((size_t) w);
    g.setOpacity (1.0f);

    for (int bandTop = 0; bandTop < h; bandTop += bandRows)
    {
        const auto rows = juce::jmin (bandRows, h - bandTop);

        {
            juce::Image::BitmapData pixels (scratch, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < rows; ++y)
            {
                const auto py = region.getY() + bandTop + y;
                compositeRow (prepared, row, layerRow, indices, region.getX(), py, w);
                toRGB (pixels.getLinePointer (y), pixels.pixelStride, row, w);
            }
        }

        g.drawImageAt (scratch.getClippedImage ({ w, rows }), region.getX(), region.getY() + bandTop);
    }

    return true;
}
} // namespace zov
