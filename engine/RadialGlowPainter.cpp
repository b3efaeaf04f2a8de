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
    juce::HeapBlock<int> indices ((size_t) bounds.getWidth() + 4);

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

        auto* dest = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (row)) + (x0 - bounds.getX());
        const auto dy2 = dy * dy;
        const auto dx = (float) x0 - centre.x;
        int i = 0;

       #if JUCE_INTEL
        const auto inv = _mm_set1_ps (invScale);
        const auto limit = _mm_set1_ps ((float) last);
        const auto outside = _mm_set1_ps (maxDist);
        const auto rowTerm = _mm_set1_ps (dy2);
        const auto step = _mm_set1_ps (4.0f);
        auto x = _mm_setr_ps (dx, dx + 1.0f, dx + 2.0f, dx + 3.0f);

        for (; i + 4 <= n; i += 4)
        {
            const auto d2 = _mm_add_ps (_mm_mul_ps (x, x), rowTerm);
            auto index = _mm_min_ps (_mm_mul_ps (_mm_sqrt_ps (d2), inv), limit);
            index = _mm_or_ps (_mm_and_ps (_mm_cmpge_ps (d2, outside), limit), _mm_andnot_ps (_mm_cmpge_ps (d2, outside), index));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (indices.get() + i), _mm_cvtps_epi32 (index));
            x = _mm_add_ps (x, step);
        }
       #endif

        for (; i < n; ++i)
        {
            const auto px = dx + (float) i;
            const auto d2 = px * px + dy2;
            indices[i] = d2 >= maxDist ? last : juce::roundToInt (juce::jmin (std::sqrt (d2) * invScale, (float) last));
        }

        // Pixels on the rim are covered by the circle only partly: as the framework's edge table
        // would, their colour is scaled by the share inside (from the distance to the rim).
        const auto innerRim = juce::square (juce::jmax (0.0f, radius - 0.5f));

        for (i = 0; i < n; ++i)
        {
            const auto& p = table[indices[i]];

            if (p.getNativeARGB() == 0)
                continue;

            const auto px = dx + (float) i;
            const auto d2 = px * px + dy2;

            if (d2 <= innerRim)
                dest[i].blend (p);
            else
                dest[i].blend (p, (juce::uint32) juce::jlimit (0, 255, juce::roundToInt (255.0f * (radius + 0.5f - std::sqrt (d2)))));
        }
    }

    return true;
}
} // namespace zov
