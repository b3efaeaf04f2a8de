// The finishing layers drawn over the whole canvas outside the camera (kick flash, scanlines,
// vignette, film grain) and the safe-area guides that only the user sees.

#include "engine/painters/OverlayPainters.h"
#include "engine/raster/LayeredFill.h"

#include "engine/painters/PainterFont.h"
#include "engine/RenderContext.h"
#include "engine/VisualEngine.h"

#include <cmath>
#include <map>

#if JUCE_INTEL
 #include <emmintrin.h>
#endif

namespace zov
{
juce::Image scanlineTile (int spacing)
{
    // A handful of spacings are ever used, so the tiles are simply kept.
    static std::map<int, juce::Image> tiles;
    static std::mutex tilesLock;
    const std::lock_guard<std::mutex> hold (tilesLock);

    spacing = juce::jmax (2, spacing);
    auto& tile = tiles[spacing];

    if (! tile.isValid())
    {
        tile = juce::Image (juce::Image::ARGB, 4, spacing, true);
        tile.clear ({ 0, 0, 4, juce::jmax (1, spacing / 2) }, juce::Colours::black);
    }

    return tile;
}

namespace
{
// Transparent black out to `from` of the radius, then darkening to `outerAlpha` at the half-diagonal.
void fillEdgeDarkening (juce::Graphics& g, juce::Rectangle<float> area, float from, float outerAlpha)
{
    const auto centre = area.getCentre();
    const auto radius = std::hypot (area.getWidth(), area.getHeight()) * 0.5f;
    const auto clear = juce::Colours::transparentBlack;

    juce::ColourGradient gradient (clear, centre, withAlphaClamped (juce::Colours::black, outerAlpha),
                                   centre.translated (radius, 0.0f), true);
    gradient.addColour (from, clear);

    // The gradient leaves the clear disc untouched, so bands of whole pixels inside it (with a
    // margin for the gradient table's steps) are kept out of the fill: the same picture for far
    // less per-pixel gradient work, most of all on tall canvases.
    juce::Graphics::ScopedSaveState state (g);
    const auto clearRadius = from * radius - radius / 128.0f - 2.0f;
    constexpr int bands = 8;
    const auto bandHeight = clearRadius / (float) bands;

    for (int i = -bands; clearRadius > 0.0f && i < bands; ++i)
    {
        const auto farY = (float) juce::jmax (std::abs (i), std::abs (i + 1)) * bandHeight;
        const auto halfWidth = std::sqrt (juce::jmax (0.0f, clearRadius * clearRadius - farY * farY));
        const auto top = centre.y + (float) i * bandHeight;
        const auto x0 = (int) std::ceil (centre.x - halfWidth), x1 = (int) std::floor (centre.x + halfWidth);
        const auto y0 = (int) std::ceil (top), y1 = (int) std::floor (top + bandHeight);

        if (x1 > x0 && y1 > y0)
            g.excludeClipRegion ({ x0, y0, x1 - x0, y1 - y0 });
    }

    g.setGradientFill (gradient);
    g.fillRect (area);
}

void fillEdgeDarkening (const RenderContext& ctx, float from, float outerAlpha)
{
    fillEdgeDarkening (*ctx.g, ctx.area, from, outerAlpha);
}

void paintScanlines (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;
    const auto amount = engine.getFloat (P::scan_amt);
    const auto spacing = juce::jmax (2, juce::roundToInt ((9.0f - 7.0f * engine.getFloat (P::scan_density)) * ctx.unit * 2.0f));
    const auto opacity = amount * 0.55f * (0.92f + 0.08f * (float) std::sin (50.0 * engine.time));
    const auto anchorX = (int) ctx.area.getX(), anchorY = (int) ctx.area.getY();

    {
        juce::Graphics::ScopedSaveState state (g);

        // The transparent rows of the tile change nothing, so when they land on whole pixel rows
        // they are left out of the fill: half the blending for the same picture.
        if (LayeredFill::canComposite (g))
        {
            const auto dark = juce::jmax (1, spacing / 2);
            const auto columns = ctx.area.getSmallestIntegerContainer();

            for (auto y = anchorY + dark; y < columns.getBottom(); y += spacing)
                g.excludeClipRegion ({ columns.getX(), y, columns.getWidth(), spacing - dark });
        }

        g.setTiledImageFill (scanlineTile (spacing), anchorX, anchorY, opacity);
        g.fillRect (ctx.area);
    }

    fillEdgeDarkening (ctx, 0.7f, 0.35f * amount);
}

void paintGrain (const RenderContext& ctx)
{
    static_assert (VisualEngine::kNumGrainTiles == 4, "the grain step picks one of four tiles");

    const auto& engine = *ctx.engine;
    const auto opacity = juce::jlimit (0.0f, 1.0f, (1.0f + 1.5f * engine.getFloat (P::grain_react) * engine.level)
                                                       * engine.getFloat (P::grain_amt));

    // The grain moves 24 times a second whatever the frame rate: a tile and an offset per step.
    const auto frame = (int) (engine.time * 24.0);
    const auto& tile = engine.grainTiles[(size_t) (frame & 3)];
    const auto size = (float) VisualEngine::kGrainTileSize;
    const auto anchorX = (int) ctx.area.getX() + (int) std::floor (size * hashNoise ((float) frame));
    const auto anchorY = (int) ctx.area.getY() + (int) std::floor (size * hashNoise ((float) frame + 3.0f));

    ctx.g->setTiledImageFill (tile, anchorX, anchorY, opacity);
    ctx.g->fillRect (ctx.area);
}

//==============================================================================
// The four overlays in one pass over the pixels, when the frame renderer hands the painters the
// image they draw into one to one. Every step is the blend the framework's fill would make at that
// pixel, in the same order and with the same arithmetic (per channel: source + destination *
// (256 - source alpha) / 256, capped at 255), so the picture is the one the fills draw, with one
// read and one write of each pixel instead of one per fill.

/** A pixel's source for one step: the premultiplied colour, and the share of the destination it
    keeps. */
struct BlendSource
{
    juce::uint16 channel[4] {}; // blue, green, red, alpha
    juce::uint16 keep = 256;
};

BlendSource sourceOf (juce::PixelARGB p) noexcept
{
    BlendSource s;
    s.channel[0] = p.getBlue(); s.channel[1] = p.getGreen(); s.channel[2] = p.getRed(); s.channel[3] = p.getAlpha();
    s.keep = (juce::uint16) (256 - p.getAlpha());
    return s;
}

/** The framework's tiled image fill at opacity byte `alpha` blends a tile pixel with an extra
    alpha: alpha + 1 for the first pixel of a span of the row, whose coverage it reports alone,
    and 255 * (alpha + 1) / 256 (that is, alpha) for the rest of the span, reported as a line. At
    0xfe and above the tile pixel is blended as it is. */
juce::uint32 tiledExtraAlpha (int alpha, bool firstOfSpan) noexcept
{
    return firstOfSpan ? (juce::uint32) alpha + 1 : (juce::uint32) ((255 * (alpha + 1)) >> 8);
}

void blendTilePixel (juce::PixelARGB& p, juce::PixelARGB tile, juce::uint32 extraAlpha) noexcept
{
    if (extraAlpha < 0xfe)
        p.blend (tile, extraAlpha);
    else
        p.blend (tile);
}

/** What an opaque black tile pixel becomes at that extra alpha. */
juce::PixelARGB tiledBlack (juce::uint32 extraAlpha) noexcept
{
    juce::PixelARGB out (0, 0, 0, 0);
    blendTilePixel (out, juce::PixelARGB (0xff, 0, 0, 0), extraAlpha);
    return out;
}

struct OverlayRowPass
{
    bool flash = false;
    BlendSource flashSource;

    // Scanlines: the dark rows of each period, and the black they blend in.
    bool scan = false;
    int scanSpacing = 2, scanDark = 1, scanAnchorY = 0;
    BlendSource scanSource, scanFirstSource;

    const EdgeShadeMaps::Map* edge = nullptr;
    const EdgeShadeMaps::Map* vignette = nullptr;

    // Grain: the tile, its anchor, and its extra alphas (see tiledExtraAlpha).
    bool grain = false;
    juce::Image::BitmapData* grainTile = nullptr;
    int grainAnchorX = 0, grainAnchorY = 0;
    juce::uint32 grainExtraAlpha = 256, grainFirstExtraAlpha = 256;

    // Whether the row's first pixel is the first of the tiled fills' span (the canvas's left
    // edge falls on a pixel boundary there).
    bool firstPixelStartsSpan = false;

    /** One row of user pixels [x0, x0 + n) at user row y; dest is its first pixel. */
    void runRow (juce::PixelARGB* dest, int x0, int y, int n) const noexcept
    {
        if (n <= 0)
            return;

        const auto firstPixel = dest[0];
        runRowAsLine (dest, x0, y, n);

        if (firstPixelStartsSpan && (scan || grain))
        {
            // The tiled fills blend their first pixel with an extra alpha of its own: redone.
            auto p = firstPixel;
            OverlayRowPass first (*this);
            first.scanSource = scanFirstSource;
            first.grainExtraAlpha = grainFirstExtraAlpha;
            first.runRowAsLine (&p, x0, y, 1);
            dest[0] = p;
        }
    }

private:
    void runRowAsLine (juce::PixelARGB* dest, int x0, int y, int n) const noexcept
    {
        const auto darkRow = scan && juce::negativeAwareModulo (y - scanAnchorY, scanSpacing) < scanDark;
        const auto* edgeRow = rowOf (edge, y);
        const auto* vignetteRow = rowOf (vignette, y);
        const auto edgeSpan = spanOf (edge, y, x0, n);
        const auto vignetteSpan = spanOf (vignette, y, x0, n);

        const juce::PixelARGB* tileRow = nullptr;
        int tileColumn = 0;

        if (grain)
        {
            const auto size = grainTile->width;
            tileRow = reinterpret_cast<const juce::PixelARGB*> (grainTile->getLinePointer (juce::negativeAwareModulo (y - grainAnchorY, grainTile->height)));
            tileColumn = juce::negativeAwareModulo (x0 - grainAnchorX, size);
        }

        int i = 0;

        while (i < n)
        {
            // Up to the next wrap of the grain tile, the tile's pixels lie side by side.
            const auto end = grain ? juce::jmin (n, i + grainTile->width - tileColumn) : n;
            runSegment (dest, x0, i, end, darkRow, edgeRow, edgeSpan, vignetteRow, vignetteSpan,
                        tileRow != nullptr ? tileRow + tileColumn - i : nullptr);
            i = end;
            tileColumn = 0;
        }
    }

    static const juce::uint8* rowOf (const EdgeShadeMaps::Map* map, int y) noexcept
    {
        if (map == nullptr || y < map->pixels.getY() || y >= map->pixels.getBottom())
            return nullptr;

        return map->alphas.data() + (size_t) (y - map->pixels.getY()) * (size_t) map->pixels.getWidth();
    }

    // The darkening span of row y as indices [first, end) of the n pixels from column x0.
    static std::pair<int, int> spanOf (const EdgeShadeMaps::Map* map, int y, int x0, int n) noexcept
    {
        if (rowOf (map, y) == nullptr)
            return { 0, 0 };

        const auto span = map->spans[(size_t) (y - map->pixels.getY())];
        const auto first = juce::jlimit (0, n, span.first + map->pixels.getX() - x0);
        return { first, juce::jlimit (first, n, span.second + map->pixels.getX() - x0) };
    }

    static void blendAlphaBlack (juce::PixelARGB& p, juce::uint8 alpha) noexcept
    {
        if (alpha != 0)
            p.blend (juce::PixelARGB (alpha, 0, 0, 0));
    }

    /** Pixels [from, end) of the row; tile[i] is the grain pixel of pixel i. */
    void runSegment (juce::PixelARGB* dest, int x0, int from, int end, bool darkRow,
                     const juce::uint8* edgeRow, std::pair<int, int> edgeSpan,
                     const juce::uint8* vignetteRow, std::pair<int, int> vignetteSpan,
                     const juce::PixelARGB* tile) const noexcept
    {
        int i = from;
        const auto edgeBase = edgeRow != nullptr ? edgeRow + (x0 - edge->pixels.getX()) : nullptr;
        const auto vignetteBase = vignetteRow != nullptr ? vignetteRow + (x0 - vignette->pixels.getX()) : nullptr;

       #if JUCE_INTEL && JUCE_LITTLE_ENDIAN
        const auto zero = _mm_setzero_si128();
        const auto limit = _mm_set1_epi16 (255);
        const auto wide = [] (const BlendSource& s)
        {
            return _mm_setr_epi16 ((short) s.channel[0], (short) s.channel[1], (short) s.channel[2], (short) s.channel[3],
                                   (short) s.channel[0], (short) s.channel[1], (short) s.channel[2], (short) s.channel[3]);
        };
        const auto flashAdd = wide (flashSource), flashKeep = _mm_set1_epi16 ((short) flashSource.keep);
        const auto scanAdd = wide (scanSource), scanKeep = _mm_set1_epi16 ((short) scanSource.keep);
        const auto step = [&] (__m128i d, __m128i add, __m128i keep)
        {
            return _mm_min_epi16 (_mm_add_epi16 (add, _mm_srli_epi16 (_mm_mullo_epi16 (d, keep), 8)), limit);
        };
        // Two pixels' black-at-alpha sources from two alpha bytes: only the alpha lane is added.
        const auto alphaMask = _mm_setr_epi16 (0, 0, 0, -1, 0, 0, 0, -1);
        const auto shade = [&] (__m128i d, const juce::uint8* a)
        {
            const auto a0 = _mm_set1_epi16 ((short) a[0]), a1 = _mm_set1_epi16 ((short) a[1]);
            const auto alpha = _mm_unpacklo_epi64 (a0, a1);
            const auto keep = _mm_sub_epi16 (_mm_set1_epi16 (256), alpha);
            return step (d, _mm_and_si128 (alpha, alphaMask), keep);
        };
        const auto grainExtra = _mm_set1_epi16 ((short) juce::jmin (grainExtraAlpha, 255u));
        const auto grainStep = [&] (__m128i d, __m128i t)
        {
            if (grainExtraAlpha < 0xfe)
                t = _mm_srli_epi16 (_mm_mullo_epi16 (t, grainExtra), 8);

            const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (t, 0xff), 0xff);
            return step (d, t, _mm_sub_epi16 (_mm_set1_epi16 (256), alpha));
        };

        for (; i + 4 <= end; i += 4)
        {
            const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dest + i));
            auto lo = _mm_unpacklo_epi8 (d, zero), hi = _mm_unpackhi_epi8 (d, zero);

            if (flash)   { lo = step (lo, flashAdd, flashKeep); hi = step (hi, flashAdd, flashKeep); }
            if (darkRow) { lo = step (lo, scanAdd, scanKeep);   hi = step (hi, scanAdd, scanKeep); }

            if (i + 4 > edgeSpan.first && i < edgeSpan.second)
            {
                lo = shade (lo, edgeBase + i);
                hi = shade (hi, edgeBase + i + 2);
            }

            if (i + 4 > vignetteSpan.first && i < vignetteSpan.second)
            {
                lo = shade (lo, vignetteBase + i);
                hi = shade (hi, vignetteBase + i + 2);
            }

            if (tile != nullptr)
            {
                const auto t = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (tile + i));
                lo = grainStep (lo, _mm_unpacklo_epi8 (t, zero));
                hi = grainStep (hi, _mm_unpackhi_epi8 (t, zero));
            }

            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), _mm_packus_epi16 (lo, hi));
        }
       #endif

        for (; i < end; ++i)
        {
            auto& p = dest[i];

            if (flash)   p.blend (pixelOf (flashSource));
            if (darkRow) p.blend (pixelOf (scanSource));
            if (edgeBase != nullptr)     blendAlphaBlack (p, edgeBase[i]);
            if (vignetteBase != nullptr) blendAlphaBlack (p, vignetteBase[i]);

            if (tile != nullptr)
                blendTilePixel (p, tile[i], grainExtraAlpha);
        }
    }

    static juce::PixelARGB pixelOf (const BlendSource& s) noexcept
    {
        return juce::PixelARGB ((juce::uint8) s.channel[3], (juce::uint8) s.channel[2], (juce::uint8) s.channel[1], (juce::uint8) s.channel[0]);
    }
};

// Guides are drawn in pixels, not units, so they look the same at every canvas size.
void drawGuideFrame (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> r)
{
    static constexpr float dashes[] = { 6.0f, 5.0f };

    juce::Path outline;
    outline.addRectangle (r);

    juce::Path dashed;
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, outline, dashes, juce::numElementsInArray (dashes));

    g.setColour (colour);
    g.fillPath (dashed);
}

void drawGuideZone (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> r, const juce::String& label)
{
    g.setColour (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 0x2e));
    g.fillRect (r);

    drawGuideFrame (g, colour, r);

    const juce::Rectangle<int> textBox (juce::roundToInt (r.getX() + 4.0f), juce::roundToInt (r.getY() + 4.0f),
                                        juce::roundToInt (juce::jmax (r.getWidth() - 8.0f, 0.0f)),
                                        juce::roundToInt (juce::jmax (r.getHeight() - 8.0f, 0.0f)));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    g.drawText (label, textBox, juce::Justification::centred, true);
}
} // namespace

//==============================================================================
const EdgeShadeMaps::Map& EdgeShadeMaps::get (int slot, juce::Rectangle<float> area, float from, float outerAlpha)
{
    const std::lock_guard<std::mutex> hold (lock);
    auto& map = maps[juce::jlimit (0, 1, slot)];

    if (map.matches (area, from, outerAlpha))
        return map;

    map.area = area;
    map.from = from;
    map.outerAlpha = outerAlpha;
    map.pixels = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()), (int) std::ceil (area.getY()),
                                                           (int) std::floor (area.getRight()), (int) std::floor (area.getBottom()));
    const auto w = juce::jmax (0, map.pixels.getWidth()), h = juce::jmax (0, map.pixels.getHeight());
    map.alphas.assign ((size_t) w * (size_t) h, 0);
    map.spans.assign ((size_t) h, { 0, 0 });

    // The framework fills the gradient onto transparent pixels a strip at a time: each pixel's
    // alpha is then the very alpha the fill blends there.
    constexpr int stripRows = 64;
    juce::Image strip (juce::Image::ARGB, juce::jmax (1, w), stripRows, false, juce::SoftwareImageType());

    for (int top = 0; top < h; top += stripRows)
    {
        const auto rows = juce::jmin (stripRows, h - top);
        strip.clear (strip.getBounds());

        {
            juce::Graphics g (strip);
            g.setOrigin ({ -map.pixels.getX(), -(map.pixels.getY() + top) });
            fillEdgeDarkening (g, area, from, outerAlpha);
        }

        const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < rows; ++y)
        {
            const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
            auto* out = map.alphas.data() + (size_t) (top + y) * (size_t) w;
            int first = w, end = 0;

            for (int x = 0; x < w; ++x)
            {
                out[x] = line[x].getAlpha();

                if (out[x] != 0)
                {
                    first = juce::jmin (first, x);
                    end = x + 1;
                }
            }

            map.spans[(size_t) (top + y)] = first < end ? std::make_pair (first, end) : std::make_pair (0, 0);
        }
    }

    return map;
}

namespace
{
/** The overlays in one pass straight into the frame's pixels; false when this context does not
    allow it (the framework's fills are used then). */
bool paintOverlaysInPlace (const RenderContext& ctx, float flash)
{
    if (ctx.pixels == nullptr || ctx.pixels->getFormat() != juce::Image::ARGB || ctx.engine->edgeShadeMaps == nullptr)
        return false;

    const auto& engine = *ctx.engine;
    const auto& area = ctx.area;
    const auto inner = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()), (int) std::ceil (area.getY()),
                                                                 (int) std::floor (area.getRight()), (int) std::floor (area.getBottom()));
    const auto region = inner.getIntersection (ctx.pixelRows).getIntersection (ctx.g->getClipBounds());

    OverlayRowPass pass;

    if (flash > 0.005f)
    {
        pass.flash = true;
        pass.flashSource = sourceOf (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 0.8f, 0.55f * flash)).getPixelARGB());
    }

    auto& maps = *engine.edgeShadeMaps;

    if (engine.isOn (P::scan_on))
    {
        const auto amount = engine.getFloat (P::scan_amt);
        const auto opacity = amount * 0.55f * (0.92f + 0.08f * (float) std::sin (50.0 * engine.time));
        pass.scanSpacing = juce::jmax (2, juce::roundToInt ((9.0f - 7.0f * engine.getFloat (P::scan_density)) * ctx.unit * 2.0f));
        pass.scanDark = juce::jmax (1, pass.scanSpacing / 2);
        pass.scanAnchorY = (int) area.getY();
        const auto alpha = (int) juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, opacity)).getAlpha();
        pass.scanSource = sourceOf (tiledBlack (tiledExtraAlpha (alpha, false)));
        pass.scanFirstSource = sourceOf (tiledBlack (tiledExtraAlpha (alpha, true)));
        pass.scan = true;
        pass.edge = &maps.get (EdgeShadeMaps::scanEdge, area, 0.7f, 0.35f * amount);
    }

    if (engine.isOn (P::vig_on))
        pass.vignette = &maps.get (EdgeShadeMaps::vignette, area, 0.45f, engine.getFloat (P::vig_amt));

    std::unique_ptr<juce::Image::BitmapData> tilePixels;

    if (engine.isOn (P::grain_on))
    {
        const auto opacity = juce::jlimit (0.0f, 1.0f, (1.0f + 1.5f * engine.getFloat (P::grain_react) * engine.level)
                                                           * engine.getFloat (P::grain_amt));
        const auto frame = (int) (engine.time * 24.0);
        const auto& tile = engine.grainTiles[(size_t) (frame & 3)];
        const auto size = (float) VisualEngine::kGrainTileSize;
        const auto alpha = (int) juce::Colours::black.withAlpha (opacity).getAlpha();

        if (tile.isValid() && tile.getFormat() == juce::Image::ARGB)
        {
            tilePixels = std::make_unique<juce::Image::BitmapData> (tile, juce::Image::BitmapData::readOnly);
            pass.grain = true;
            pass.grainTile = tilePixels.get();
            pass.grainAnchorX = (int) area.getX() + (int) std::floor (size * hashNoise ((float) frame));
            pass.grainAnchorY = (int) area.getY() + (int) std::floor (size * hashNoise ((float) frame + 3.0f));
            pass.grainExtraAlpha = tiledExtraAlpha (alpha, false);
            pass.grainFirstExtraAlpha = tiledExtraAlpha (alpha, true);
        }
    }

    // The tiled fills' spans start where the clip cuts the canvas, or at a canvas edge on a pixel
    // boundary; a fractional edge leaves its partly covered pixel to the framework.
    pass.firstPixelStartsSpan = region.getX() > inner.getX() || (float) inner.getX() == area.getX();

    if (! region.isEmpty())
    {
        const auto target = region.translated (ctx.pixelOffset.x, ctx.pixelOffset.y);
        juce::Image::BitmapData pixels (*ctx.pixels, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                                        juce::Image::BitmapData::readWrite);

        for (int y = 0; y < region.getHeight(); ++y)
            pass.runRow (reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y)), region.getX(), region.getY() + y,
                         region.getWidth());
    }

    return true;
}

void paintOverlaysWithFills (const RenderContext& ctx, float flash)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;

    if (flash > 0.005f)
    {
        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 0.8f, 0.55f * flash)));
        g.fillRect (ctx.area);
    }

    if (engine.isOn (P::scan_on))
        paintScanlines (ctx);

    if (engine.isOn (P::vig_on))
        fillEdgeDarkening (ctx, 0.45f, engine.getFloat (P::vig_amt));

    if (engine.isOn (P::grain_on))
        paintGrain (ctx);
}
} // namespace

void VisualEngine::paintOverlays (const RenderContext& ctx)
{
    const auto& engine = *ctx.engine;
    const auto flash = engine.getFloat (P::cv_flash) * engine.kickEnvFast;

    if (ctx.pixels == nullptr || ! paintOverlaysInPlace (ctx, flash))
    {
        paintOverlaysWithFills (ctx, flash);
        return;
    }

    // The canvas's partly covered edge pixels keep the framework's own coverage.
    const auto& area = ctx.area;
    const auto inner = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()), (int) std::ceil (area.getY()),
                                                                 (int) std::floor (area.getRight()), (int) std::floor (area.getBottom()));

    if (inner != area.getSmallestIntegerContainer())
    {
        juce::Graphics::ScopedSaveState state (*ctx.g);
        ctx.g->excludeClipRegion (inner);
        paintOverlaysWithFills (ctx, flash);
    }
}

void VisualEngine::paintSafeAreaGuides (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;
    const auto& area = ctx.area;
    const auto w = ctx.width, h = ctx.height;
    const auto colour = engine.palette[0].withAlpha ((juce::uint8) 140);

    g.setFont (getPainterFont ("Inter Bold", juce::jlimit (9.0f, 13.0f, 0.022f * ctx.minSide)));

    // Square and landscape clips only get a margin; the tall formats get the app's overlays.
    if (engine.getAspectRatio() >= 0.99f)
    {
        drawGuideFrame (g, colour, { area.getX() + 0.05f * w, area.getY() + 0.05f * h,
                                     juce::jmax (0.0f, w - 0.1f * w), juce::jmax (0.0f, h - 0.1f * h) });
        return;
    }

    drawGuideZone (g, colour, { area.getX(), area.getY(), w, 0.11f * h }, "TOP UI");
    drawGuideZone (g, colour, { area.getX(), area.getY() + h - 0.2f * h, 0.84f * w, 0.2f * h }, "CAPTION / CREDITS");
    drawGuideZone (g, colour, { area.getX() + w - 0.16f * w, area.getY() + 0.45f * h, 0.16f * w, 0.55f * h }, "BUTTONS");
}
} // namespace zov
