#include "engine/raster/RadialGlowPainter.h"

#include "engine/RenderContext.h"

#include <cmath>

#if JUCE_INTEL && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define ZOV_DISC_WIDE 1
#elif JUCE_INTEL
 #include <emmintrin.h>
#endif

namespace zov
{
namespace
{
constexpr float kSmallestRadius = 12.0f;

#if ZOV_DISC_WIDE
bool hasWideLanes() noexcept
{
    static const bool wide = __builtin_cpu_supports ("avx2");
    return wide;
}

/** The pixels [x, end) of a row wholly inside the disc, eight at a time: the same entries and
    the same blend as four at a time, the table read by one gather. Returns where it stopped. */
__attribute__ ((target ("avx2")))
int blendInsideWide (juce::PixelARGB* line, int x, int end, float startX, float dy2, float invScale, int last,
                     const void* table) noexcept
{
    const auto inv = _mm256_set1_ps (invScale);
    const auto limit = _mm256_set1_ps ((float) last);
    const auto rowTerm = _mm256_set1_ps (dy2);
    const auto zero = _mm256_setzero_si256();
    const auto full = _mm256_set1_epi16 (256);
    const auto alphaOnly = _mm256_setr_epi8 (6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                             6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    auto fx = _mm256_add_ps (_mm256_set1_ps (startX), _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    const auto eight = _mm256_set1_ps (8.0f);

    for (; x + 8 <= end; x += 8)
    {
        const auto d2 = _mm256_add_ps (_mm256_mul_ps (fx, fx), rowTerm);
        const auto index = _mm256_cvtps_epi32 (_mm256_min_ps (_mm256_mul_ps (_mm256_sqrt_ps (d2), inv), limit));
        fx = _mm256_add_ps (fx, eight);

        const auto src = _mm256_i32gather_epi32 (static_cast<const int*> (table), index, 4);
        auto* dest = reinterpret_cast<__m256i*> (line + x);
        const auto dst = _mm256_loadu_si256 (dest);

        // Two pixels of each half at a time in 16-bit channels: src + dst * (256 - alpha) / 256.
        const auto srcLo = _mm256_unpacklo_epi8 (src, zero), srcHi = _mm256_unpackhi_epi8 (src, zero);
        const auto keepLo = _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (srcLo, alphaOnly));
        const auto keepHi = _mm256_sub_epi16 (full, _mm256_shuffle_epi8 (srcHi, alphaOnly));
        const auto lo = _mm256_add_epi16 (srcLo, _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (dst, zero), keepLo), 8));
        const auto hi = _mm256_add_epi16 (srcHi, _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (dst, zero), keepHi), 8));
        _mm256_storeu_si256 (dest, _mm256_packus_epi16 (lo, hi));
    }

    return x;
}
#endif
} // namespace

RadialGlowPainter::RadialGlowPainter (const RenderContext& context, const juce::AffineTransform& userToCanvas)
    : ctx (context)
{
    if (ctx.pixels == nullptr || ctx.pixels->getFormat() != juce::Image::ARGB)
        return;

    // As the software renderer composes it: the context's transform, then its whole-pixel
    // origin, then half a pixel so that pixels are sampled at their centres.
    toPixels = userToCanvas.translated ((float) ctx.pixelOffset.x, (float) ctx.pixelOffset.y).translated (-0.5f, -0.5f);
    writable = (ctx.area.getSmallestIntegerContainer().getIntersection (ctx.pixelRows) + ctx.pixelOffset)
                   .getIntersection (ctx.pixels->getBounds());

    // A disc must stay a disc: a uniform scale and a turn, no shear.
    const auto& m = toPixels;
    const auto sx = std::hypot (m.mat00, m.mat10), sy = std::hypot (m.mat01, m.mat11);
    ready = sx > 0.0f && std::abs (sx - sy) < 1.0e-4f * sx && std::abs (m.mat00 * m.mat01 + m.mat10 * m.mat11) < 1.0e-4f * sx * sx;
}

bool RadialGlowPainter::draw (const juce::ColourGradient& gradient) const
{
    if (! ready || ! gradient.isRadial || gradient.getNumColours() < 2
        || gradient.getColour (gradient.getNumColours() - 1).getAlpha() != 0)
        return false;

    // Pixel space: the centre, the radius, and per pixel the distance in the gradient's own units.
    const auto centre = gradient.point1.transformedBy (toPixels);
    const auto scale = std::hypot (toPixels.mat00, toPixels.mat10);
    const auto userRadius = gradient.point1.getDistanceFrom (gradient.point2);
    const auto radius = userRadius * scale;
    const auto maxDist = radius * radius;

    // A small disc's table is coarse, and its rim pixels, which the framework covers partly,
    // would differ visibly: those are left to the framework.
    if (radius < kSmallestRadius)
        return false;

    const auto bounds = juce::Rectangle<float> (centre.x - radius - 1.0f, centre.y - radius - 1.0f, 2.0f * radius + 3.0f, 2.0f * radius + 3.0f)
                            .getSmallestIntegerContainer().getIntersection (writable);

    if (bounds.isEmpty())
        return true;

    // The table only for discs that reach this band.
    juce::HeapBlock<juce::PixelARGB> table;
    const auto last = gradient.createLookupTable (toPixels, table) - 1;

    if (last < 1)
        return false;

    const auto invScale = (float) last / userRadius / scale; // table entries per pixel of distance

    juce::Image::BitmapData pixels (*ctx.pixels, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                    juce::Image::BitmapData::readWrite);

    for (int row = 0; row < bounds.getHeight(); ++row)
    {
        const auto py = (float) (bounds.getY() + row);
        const auto dy = py - centre.y;
        const auto rest = maxDist - dy * dy;

        if (rest <= 0.0f)
            continue;

        // Only the pixels the circle reaches, with one to spare on each side.
        const auto half = std::sqrt (rest) + 1.0f;
        const auto x0 = juce::jmax (bounds.getX(), (int) std::floor (centre.x - half));
        const auto x1 = juce::jmin (bounds.getRight(), (int) std::ceil (centre.x + half) + 1);
        const auto n = x1 - x0;

        if (n <= 0)
            continue;

        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (row)) - bounds.getX();
        const auto dy2 = dy * dy;

        const auto indexAt = [&] (int x)
        {
            const auto px = (float) x - centre.x;
            const auto d2 = px * px + dy2;
            return d2 >= maxDist ? last : juce::roundToInt (juce::jmin (std::sqrt (d2) * invScale, (float) last));
        };

        // Pixels on the rim are covered by the circle only partly: as the framework's edge table
        // would, their colour is scaled by the share inside (from the distance to the rim).
        const auto blendRim = [&] (int x)
        {
            const auto& p = table[indexAt (x)];

            if (p.getNativeARGB() == 0)
                return;

            const auto px = (float) x - centre.x;
            const auto d2 = px * px + dy2;
            const auto share = juce::jlimit (0, 255, juce::roundToInt (255.0f * (radius + 0.5f - std::sqrt (d2))));

            if (share >= 255)
                line[x].blend (p);
            else
                line[x].blend (p, (juce::uint32) share);
        };

        // Within this span every pixel lies wholly inside the circle.
        const auto innerRest = juce::square (juce::jmax (0.0f, radius - 1.5f)) - dy2;
        auto a = x1, b = x1;

        if (innerRest > 0.0f)
        {
            const auto innerHalf = std::sqrt (innerRest);
            a = juce::jlimit (x0, x1, (int) std::ceil (centre.x - innerHalf));
            b = juce::jlimit (a, x1, (int) std::floor (centre.x + innerHalf) + 1);
        }

        for (int x = x0; x < a; ++x)
            blendRim (x);

        int x = a;

       #if ZOV_DISC_WIDE
        if (hasWideLanes())
            x = blendInsideWide (line, x, b, (float) a - centre.x, dy2, invScale, last, table.get());
       #endif

       #if JUCE_INTEL
        const auto inv = _mm_set1_ps (invScale);
        const auto limit = _mm_set1_ps ((float) last);
        const auto rowTerm = _mm_set1_ps (dy2);
        const auto zero = _mm_setzero_si128();
        const auto full = _mm_set1_epi16 (256);
        const auto startX = (float) x - centre.x;
        auto fx = _mm_setr_ps (startX, startX + 1.0f, startX + 2.0f, startX + 3.0f);

        const auto blendTwo = [&] (__m128i d, __m128i src)
        {
            const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (src, 0xff), 0xff);
            return _mm_add_epi16 (src, _mm_srli_epi16 (_mm_mullo_epi16 (d, _mm_sub_epi16 (full, alpha)), 8));
        };

        for (; x + 4 <= b; x += 4)
        {
            const auto d2 = _mm_add_ps (_mm_mul_ps (fx, fx), rowTerm);
            alignas (16) int index[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), _mm_cvtps_epi32 (_mm_min_ps (_mm_mul_ps (_mm_sqrt_ps (d2), inv), limit)));
            fx = _mm_add_ps (fx, _mm_set1_ps (4.0f));

            const auto src = _mm_setr_epi32 ((int) table[index[0]].getNativeARGB(), (int) table[index[1]].getNativeARGB(),
                                             (int) table[index[2]].getNativeARGB(), (int) table[index[3]].getNativeARGB());
            auto* dest = reinterpret_cast<__m128i*> (line + x);
            const auto dst = _mm_loadu_si128 (dest);
            const auto lo = blendTwo (_mm_unpacklo_epi8 (dst, zero), _mm_unpacklo_epi8 (src, zero));
            const auto hi = blendTwo (_mm_unpackhi_epi8 (dst, zero), _mm_unpackhi_epi8 (src, zero));
            _mm_storeu_si128 (dest, _mm_packus_epi16 (lo, hi));
        }
       #endif

        for (; x < b; ++x)
            line[x].blend (table[indexAt (x)]);

        for (x = b; x < x1; ++x)
            blendRim (x);
    }

    return true;
}
} // namespace zov
