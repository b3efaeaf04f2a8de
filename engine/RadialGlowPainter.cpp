#include "engine/RadialGlowPainter.h"

#include "engine/RenderContext.h"

#include <cmath>

#if JUCE_INTEL
 #include <emmintrin.h>
#endif

namespace zov
{
namespace
{
constexpr float kSmallestRadius = 12.0f;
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

       #if JUCE_INTEL
        const auto inv = _mm_set1_ps (invScale);
        const auto limit = _mm_set1_ps ((float) last);
        const auto rowTerm = _mm_set1_ps (dy2);
        const auto zero = _mm_setzero_si128();
        const auto full = _mm_set1_epi16 (256);
        const auto startX = (float) a - centre.x;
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
