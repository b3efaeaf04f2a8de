#include "engine/raster/ScaledImageDraw.h"

#include <cmath>
#include <vector>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define KADO_SCALED_IMAGE_WIDE 1
#endif

namespace zov
{
namespace
{
using juce::PixelARGB;

/** The renderer's stepping of a source position along a span of pixels, in 1/256 pixel: from n1
    to n2 over `steps` pixels, every step the same to within one unit. */
struct PositionStepper
{
    PositionStepper (int n1, int n2, int steps, int offsetInt) noexcept
        : numSteps (steps), step ((n2 - n1) / steps), modulo ((n2 - n1) % steps), remainder (modulo), n (n1 + offsetInt)
    {
        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }

        modulo -= numSteps;
    }

    int next() noexcept
    {
        const auto current = n;
        modulo += remainder;
        n += step;

        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }

        return current;
    }

    int numSteps, step, modulo, remainder, n;
};

/** Where one destination column or row reads: two neighbouring source lines and the weight of
    the second (0..255). Beyond the image's last line both are the nearest line, as the renderer
    clamps there. */
struct Tap
{
    int first = 0, second = 0;
    juce::uint32 weight = 0;
};

Tap tapFor (int hiRes, int maxIndex) noexcept
{
    const auto lo = hiRes >> 8;

    if (juce::isPositiveAndBelow (lo, maxIndex))
        return { lo, lo + 1, (juce::uint32) (hiRes & 255) };

    const auto clamped = juce::jlimit (0, maxIndex, lo);
    return { clamped, clamped, 0 };
}

/** A pixel's channels spread into two words with 32 bits per channel, so that the weighted sums
    of both channels of a word are made with one multiplication each and never spill into each
    other (every sum stays under 2^24): blue and red in `even`, green and alpha in `odd`. */
struct SpreadPixel
{
    juce::uint64 even = 0, odd = 0;
};

template <int stride>
inline SpreadPixel spread (const juce::uint8* p) noexcept
{
    juce::uint32 argb;

    if constexpr (stride == 4)
        argb = reinterpret_cast<const PixelARGB*> (p)->getNativeARGB();
    else
        argb = 0xff000000u | reinterpret_cast<const juce::PixelRGB*> (p)->getNativeARGB();

    return { (argb & 0xffu) | ((juce::uint64) (argb & 0xff0000u) << 16),
             ((argb >> 8) & 0xffu) | ((juce::uint64) (argb & 0xff000000u) << 8) };
}

/** A source column's two rows weighted together (each channel then at most 255 * 256). */
template <int stride>
inline SpreadPixel blendRows (const juce::uint8* upper, const juce::uint8* lower, juce::uint64 wyUpper, juce::uint64 wy) noexcept
{
    const auto u = spread<stride> (upper), l = spread<stride> (lower);
    return { u.even * wyUpper + l.even * wy, u.odd * wyUpper + l.odd * wy };
}

/** A source column weighted across its two rows, a 32-bit lane per channel in the order of the
    pixel's bytes in memory (as `spread` weighs them, each at most 255 * 256). */
struct alignas (16) WeightedColumn
{
    juce::uint32 channel[4];
};

inline WeightedColumn toLanes (SpreadPixel p) noexcept
{
    // even: blue | red << 32, odd: green | alpha << 32; a PixelARGB lies in memory as its native
    // word, blue in the lowest byte.
    return { { (juce::uint32) p.even, (juce::uint32) p.odd, (juce::uint32) (p.even >> 32), (juce::uint32) (p.odd >> 32) } };
}

#if KADO_SCALED_IMAGE_WIDE
/** Two destination pixels' channels weighted across their two columns, exactly as the scalar
    loop does: (left * (256 - wx) + right * wx + 32768) >> 16, a pixel to each 128-bit lane. */
__attribute__ ((target ("avx2")))
inline __m256i twoColumns (const WeightedColumn* weighted, int columnA, int columnB) noexcept
{
    return _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_load_si128 (reinterpret_cast<const __m128i*> (weighted + columnA))),
                                    _mm_load_si128 (reinterpret_cast<const __m128i*> (weighted + columnB)), 1);
}

__attribute__ ((target ("avx2")))
inline __m256i weighTwoWide (const WeightedColumn* weighted, const Tap& a, const Tap& b, int firstColumn) noexcept
{
    const auto left = twoColumns (weighted, a.first - firstColumn, b.first - firstColumn);
    const auto right = twoColumns (weighted, a.second - firstColumn, b.second - firstColumn);
    const auto wx = _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_set1_epi32 ((int) a.weight)), _mm_set1_epi32 ((int) b.weight), 1);
    const auto wxLeft = _mm256_sub_epi32 (_mm256_set1_epi32 (256), wx);
    const auto sum = _mm256_add_epi32 (_mm256_add_epi32 (_mm256_mullo_epi32 (left, wxLeft), _mm256_mullo_epi32 (right, wx)),
                                       _mm256_set1_epi32 (32768));
    return _mm256_srli_epi32 (sum, 16);
}

/** The row's pixels four at a time; returns how many it drew (a multiple of four). Pixels that
    need blending take the same steps as the scalar loop; an opaque run at full strength is stored
    as it is. */
__attribute__ ((target ("avx2")))
int drawRowWide (PixelARGB* out, int w, const WeightedColumn* weighted, const Tap* columns, int firstColumn,
                 juce::uint32 alphaLevel) noexcept
{
    auto i = 0;

    for (; i + 4 <= w; i += 4)
    {
        const auto* taps = columns + i;

        // After the two packs lane 0 holds pixels 0 and 2, lane 1 pixels 1 and 3.
        const auto words = _mm256_packus_epi32 (weighTwoWide (weighted, taps[0], taps[1], firstColumn),
                                                weighTwoWide (weighted, taps[2], taps[3], firstColumn));
        const auto bytes = _mm256_packus_epi16 (words, words);
        const auto four = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (bytes, _mm256_setr_epi32 (0, 4, 1, 5, 0, 0, 0, 0)));
        const auto opaque = _mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_or_si128 (four, _mm_set1_epi32 (0x00ffffff)), _mm_set1_epi32 (-1))) == 0xffff;

        if (alphaLevel >= 0xfe && opaque)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (static_cast<void*> (out + i)), four);
            continue;
        }

        PixelARGB pixels[4];
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (static_cast<void*> (pixels)), four);

        for (int k = 0; k < 4; ++k)
        {
            const auto& pixel = pixels[k];

            if (alphaLevel < 0xfe)
                out[i + k].blend (pixel, alphaLevel);
            else if (pixel.getAlpha() == 255)
                out[i + k] = pixel;
            else
                out[i + k].blend (pixel);
        }
    }

    return i;
}

const bool scaledRowsWide = __builtin_cpu_supports ("avx2");
#endif

template <int stride>
void drawRows (const juce::Image::BitmapData& src, juce::Image::BitmapData& dest, juce::Rectangle<int> devicePixels,
               juce::Point<int> destOrigin, const juce::AffineTransform& inverse, int extraAlpha)
{
    const auto maxX = src.width - 1, maxY = src.height - 1;
    const auto w = devicePixels.getWidth();

    // The renderer offsets a bilinear lookup by half a pixel, in float and then in 1/256 units.
    constexpr float pixelOffset = 0.5f;
    constexpr int pixelOffsetInt = -128;

    // The columns are read alike on every row, as a scale without a turn keeps x apart from y.
    // The renderer steps its first pixel of a row on its own and the rest as one run (the way
    // it walks a row of its clip), so the positions are stepped here the same way.
    std::vector<Tap> columns ((size_t) w);

    auto stepColumns = [&] (int first, int count)
    {
        auto x1 = (float) (devicePixels.getX() + first) + pixelOffset, y1 = (float) devicePixels.getY() + pixelOffset;
        auto x2 = x1 + (float) count, y2 = y1;
        inverse.transformPoints (x1, y1, x2, y2);
        PositionStepper xs ((int) (x1 * 256.0f), (int) (x2 * 256.0f), count, pixelOffsetInt);

        for (int i = first; i < first + count; ++i)
            columns[(size_t) i] = tapFor (xs.next(), maxX);
    };

    stepColumns (0, 1);

    if (w > 1)
        stepColumns (1, w - 1);

    // Each source column a row reads is weighted across its two rows once, however many
    // destination pixels read it; a steep shrink reads too few of them for that to pay.
    const auto firstColumn = columns.front().first, lastColumn = columns.back().second;
    const auto span = lastColumn - firstColumn + 1;
    const auto byColumn = span <= 3 * w;
    std::vector<SpreadPixel> weighted (byColumn ? (size_t) span : 0);

   #if KADO_SCALED_IMAGE_WIDE
    const auto wide = byColumn && scaledRowsWide;
   #else
    constexpr bool wide = false;
   #endif
    std::vector<WeightedColumn> weightedLanes (wide ? (size_t) span : 0);

    const auto alphaLevel = (juce::uint32) ((255 * extraAlpha) >> 8);
    constexpr juce::uint64 half = (juce::uint64) 32768 | ((juce::uint64) 32768 << 32);

    for (int y = devicePixels.getY(); y < devicePixels.getBottom(); ++y)
    {
        auto x1 = (float) devicePixels.getX() + pixelOffset, y1 = (float) y + pixelOffset;
        auto x2 = x1 + (float) w, y2 = y1;
        inverse.transformPoints (x1, y1, x2, y2);
        const auto row = tapFor (PositionStepper ((int) (y1 * 256.0f), (int) (y2 * 256.0f), w, pixelOffsetInt).next(), maxY);

        const auto* upper = src.getLinePointer (row.first);
        const auto* lower = src.getLinePointer (row.second);
        const juce::uint64 wy = row.weight, wyUpper = 256 - wy;
        auto* out = reinterpret_cast<PixelARGB*> (dest.getLinePointer (y - destOrigin.y)) + (devicePixels.getX() - destOrigin.x);

        if (byColumn)
            for (int c = 0; c < span; ++c)
                weighted[(size_t) c] = blendRows<stride> (upper + (firstColumn + c) * stride, lower + (firstColumn + c) * stride, wyUpper, wy);

        auto i = 0;

       #if KADO_SCALED_IMAGE_WIDE
        if (wide)
        {
            for (int c = 0; c < span; ++c)
                weightedLanes[(size_t) c] = toLanes (weighted[(size_t) c]);

            i = drawRowWide (out, w, weightedLanes.data(), columns.data(), firstColumn, alphaLevel);
        }
       #endif

        for (; i < w; ++i)
        {
            const auto& column = columns[(size_t) i];
            const auto left = byColumn ? weighted[(size_t) (column.first - firstColumn)]
                                       : blendRows<stride> (upper + column.first * stride, lower + column.first * stride, wyUpper, wy);
            const auto right = byColumn ? weighted[(size_t) (column.second - firstColumn)]
                                        : blendRows<stride> (upper + column.second * stride, lower + column.second * stride, wyUpper, wy);
            const juce::uint64 wx = column.weight, wxLeft = 256 - wx;

            // The renderer's four-pixel average: weights in 1/256 each way, rounded once.
            const auto even = (left.even * wxLeft + right.even * wx + half) >> 16;
            const auto odd = (left.odd * wxLeft + right.odd * wx + half) >> 16;

            PixelARGB pixel;
            pixel.setARGB ((juce::uint8) (odd >> 32), (juce::uint8) (even >> 32), (juce::uint8) odd, (juce::uint8) even);

            if (alphaLevel < 0xfe)
                out[i].blend (pixel, alphaLevel);
            else if (pixel.getAlpha() == 255)
                out[i] = pixel; // what the blend gives: nothing of the destination is left
            else
                out[i].blend (pixel);
        }
    }
}

bool isScaleAndMove (const juce::AffineTransform& t) noexcept
{
    return t.mat01 == 0.0f && t.mat10 == 0.0f && t.mat00 > 0.0f && t.mat11 > 0.0f;
}
} // namespace

void drawScaledImageWithFramework (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform, float opacity)
{
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.setOpacity (opacity);
    g.drawImageTransformed (image, transform, false);
}

bool drawScaledImage (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform, float opacity,
                      const LayeredFill::Target& target)
{
    const auto format = image.getFormat();

    if (! image.isValid() || target.image == nullptr || target.image->getFormat() != juce::Image::ARGB
        || (format != juce::Image::ARGB && format != juce::Image::RGB) || ! isScaleAndMove (transform)
        || ! LayeredFill::canComposite (g))
    {
        drawScaledImageWithFramework (g, image, transform, opacity);
        return false;
    }

    // The whole pixels the image covers: only there does the renderer fill without edge coverage.
    const auto shown = image.getBounds().toFloat().transformedBy (transform);
    const auto covered = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (shown.getX()), (int) std::ceil (shown.getY()),
                                                                   (int) std::floor (shown.getRight()), (int) std::floor (shown.getBottom()));
    const auto region = covered.getIntersection (target.rows).getIntersection (g.getClipBounds());
    const auto pixels = region + target.offset;

    if (region.isEmpty() || ! target.image->getBounds().contains (pixels))
    {
        drawScaledImageWithFramework (g, image, transform, opacity);
        return false;
    }

    {
        // The renderer works in the target's pixels, where the user's origin sits at the offset.
        const auto deviceTransform = transform.translated ((float) target.offset.x, (float) target.offset.y);
        const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dest (*target.image, pixels.getX(), pixels.getY(), pixels.getWidth(), pixels.getHeight(),
                                      juce::Image::BitmapData::readWrite);
        const auto extraAlpha = (int) juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, opacity)).getAlpha() + 1;

        if (format == juce::Image::ARGB)
            drawRows<4> (src, dest, pixels, pixels.getPosition(), deviceTransform.inverted(), extraAlpha);
        else
            drawRows<3> (src, dest, pixels, pixels.getPosition(), deviceTransform.inverted(), extraAlpha);
    }

    // The rest of the clip (the pixels the image's edges cross, and beyond) to the framework.
    if (! region.contains (g.getClipBounds().getIntersection (shown.getSmallestIntegerContainer())))
    {
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (region);
        drawScaledImageWithFramework (g, image, transform, opacity);
    }

    return true;
}
} // namespace zov
