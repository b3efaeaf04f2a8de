#include "engine/raster/SolidSpanFill.h"

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define KADO_SOLID_SPANS_WIDE 1
#endif

namespace zov
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using Clips = juce::RenderingHelpers::ClipRegions<SavedState>;
using juce::PixelARGB;

/** The software renderer keeps its state stack to itself; this reads the current state. */
struct SoftwareState : private juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState* find (juce::Graphics& g)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        return renderer != nullptr ? &*(renderer->*(&SoftwareState::stack)) : nullptr;
    }
};

#if KADO_SOLID_SPANS_WIDE
const bool spansWide = __builtin_cpu_supports ("avx2");

/** Eight pixels at a time: each channel becomes min (255, colour + (pixel * (256 - alpha)) >> 8),
    the framework's blend of a premultiplied colour over a pixel. Returns how many it blended. */
__attribute__ ((target ("avx2")))
int blendRunWide (PixelARGB* dest, int width, PixelARGB colour) noexcept
{
    const auto zero = _mm256_setzero_si256();
    const auto source = _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) colour.getNativeARGB()), zero);
    const auto keep = _mm256_set1_epi16 ((short) (256 - colour.getAlpha()));
    auto i = 0;

    for (; i + 8 <= width; i += 8)
    {
        auto* p = reinterpret_cast<__m256i*> (static_cast<void*> (dest + i));
        const auto pixels = _mm256_loadu_si256 (p);
        const auto lo = _mm256_add_epi16 (source, _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (pixels, zero), keep), 8));
        const auto hi = _mm256_add_epi16 (source, _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (pixels, zero), keep), 8));
        _mm256_storeu_si256 (p, _mm256_packus_epi16 (lo, hi));
    }

    return i;
}
#endif

/** The framework's solid colour filler for ARGB pictures, but for the blending of long runs. */
struct SolidSpans
{
    SolidSpans (const juce::Image::BitmapData& pixels, PixelARGB c) noexcept : data (pixels), colour (c) {}

    void setEdgeTableYPos (int y) noexcept
    {
        line = reinterpret_cast<PixelARGB*> (data.getLinePointer (y));
    }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept      { line[x].blend (colour, (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept                  { line[x].blend (colour); }
    void handleEdgeTableLineFull (int x, int width) const noexcept        { run (line + x, colour, width); }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto faded = colour;
        faded.multiplyAlpha (alphaLevel);
        run (line + x, faded, width);
    }

    static void run (PixelARGB* dest, PixelARGB c, int width) noexcept
    {
        if (c.getAlpha() >= 0xff)
        {
            std::fill (dest, dest + width, c);
            return;
        }

        auto i = 0;

       #if KADO_SOLID_SPANS_WIDE
        if (width >= 8 && spansWide)
            i = blendRunWide (dest, width, c);
       #endif

        for (; i < width; ++i)
            dest[i].blend (c);
    }

    const juce::Image::BitmapData& data;
    PixelARGB colour;
    PixelARGB* line = nullptr;
};

/** Cuts the edges by the state's clip as the renderer cuts a shape it fills; false when nothing
    is left, or when the clip is of a kind not handled here. */
bool clipAsTheRendererDoes (const SavedState& state, juce::EdgeTable& edges)
{
    if (auto* rectangles = dynamic_cast<const Clips::RectangleListRegion*> (state.clip.get()))
    {
        juce::RectangleList<int> outside (edges.getMaximumBounds());

        if (outside.subtract (rectangles->clip))
            for (auto& r : outside)
                edges.excludeRectangle (r);
    }
    else if (auto* shape = dynamic_cast<const Clips::EdgeTableRegion*> (state.clip.get()))
    {
        edges.clipToEdgeTable (shape->edgeTable);
    }
    else
    {
        return false;
    }

    return ! edges.isEmpty();
}

/** A solid colour into an ARGB picture, through a clip of rectangles or of an edge table. */
bool canFill (const SavedState* state) noexcept
{
    return state != nullptr && state->clip != nullptr && state->fillType.isColour()
           && state->image.isValid() && state->image.getFormat() == juce::Image::ARGB
           && (dynamic_cast<const Clips::RectangleListRegion*> (state->clip.get()) != nullptr
               || dynamic_cast<const Clips::EdgeTableRegion*> (state->clip.get()) != nullptr);
}

void fill (const SavedState& state, juce::EdgeTable& edges)
{
    if (! clipAsTheRendererDoes (state, edges))
        return;

    const juce::Image::BitmapData pixels (state.image, juce::Image::BitmapData::readWrite);
    SolidSpans spans (pixels, state.fillType.colour.getPixelARGB());
    edges.iterate (spans);
}
} // namespace

juce::RenderingHelpers::SoftwareRendererSavedState* findSoftwareState (juce::Graphics& g)
{
    return SoftwareState::find (g);
}

bool fillPathWithSolidSpans (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform)
{
    auto* state = SoftwareState::find (g);

    if (state != nullptr && (state->clip == nullptr || path.isEmpty()))
        return true; // nothing to draw, as the framework would draw nothing

    if (! canFill (state))
        return false;

    const auto device = state->transform.getTransformWith (transform);
    const auto clipBounds = state->clip->getClipBounds();

    if (! path.getBoundsTransformed (device).getSmallestIntegerContainer().intersects (clipBounds))
        return true;

    juce::EdgeTable edges (clipBounds, path, device);
    fill (*state, edges);
    return true;
}

bool fillEdgeTableWithSolidSpans (juce::Graphics& g, juce::EdgeTable& deviceEdges)
{
    auto* state = SoftwareState::find (g);

    if (! canFill (state))
        return false;

    fill (*state, deviceEdges);
    return true;
}
} // namespace zov
