#include "engine/raster/GlowMask.h"

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#if JUCE_INTEL && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define ZOV_GLOW_WIDE 1
#elif JUCE_INTEL
 #include <emmintrin.h>
#endif

namespace zov
{
namespace
{
using Level = juce::uint16;

/** One pass of the framework's blur over n values held at src[1..n], src[0] and src[n + 1]
    being 0 (what lies past either end counts as empty): each value becomes
    (left + itself + right + 1) / 3, rounded down, as the framework computes it. */
#if ZOV_GLOW_WIDE
/** Whether the processor takes sixteen 16-bit lanes at a time: the same sums, twice as many per
    instruction. */
bool hasWideLanes() noexcept
{
    static const bool wide = __builtin_cpu_supports ("avx2");
    return wide;
}

/** The average of three runs of n values, out[x] = (a[x] + b[x] + c[x] + 1) / 3 rounded down,
    sixteen at a time; returns how many it did (a multiple of sixteen). */
__attribute__ ((target ("avx2")))
int averageThreeWide (const Level* a, const Level* b, const Level* c, Level* out, int n) noexcept
{
    const auto one = _mm256_set1_epi16 (1);
    const auto third = _mm256_set1_epi16 ((short) 0xaaab);
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        const auto sum = _mm256_add_epi16 (_mm256_add_epi16 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (a + i)),
                                                             _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (b + i))),
                                           _mm256_add_epi16 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (c + i)), one));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + i), _mm256_srli_epi16 (_mm256_mulhi_epu16 (sum, third), 1));
    }

    return i;
}
#endif

void averagePass (const Level* src, Level* dst, int n) noexcept
{
    int i = 0;

   #if ZOV_GLOW_WIDE
    if (hasWideLanes())
        i = averageThreeWide (src, src + 1, src + 2, dst + 1, n);
   #endif

   #if JUCE_INTEL
    // s / 3 for s up to 3 * 255 + 1 is (s * 0xaaab) >> 17, the high half of the product
    // shifted once more.
    const auto one = _mm_set1_epi16 (1);
    const auto third = _mm_set1_epi16 ((short) 0xaaab);

    for (; i + 8 <= n; i += 8)
    {
        const auto left = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
        const auto centre = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i + 1));
        const auto right = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i + 2));
        const auto sum = _mm_add_epi16 (_mm_add_epi16 (left, centre), _mm_add_epi16 (right, one));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst + i + 1), _mm_srli_epi16 (_mm_mulhi_epu16 (sum, third), 1));
    }
   #endif

    for (; i < n; ++i)
        dst[i + 1] = (Level) ((src[i] + src[i + 1] + src[i + 2] + 1) / 3);
}

/** The passes along rows [firstRow, endRow): each row runs through all of its passes while it
    sits in the first-level cache. */
void blurRows (const juce::Image::BitmapData& pixels, int passes, int firstRow, int endRow)
{
    const auto n = pixels.width;
    std::vector<Level> a ((size_t) n + 2, 0), b ((size_t) n + 2, 0);

    for (int y = firstRow; y < endRow; ++y)
    {
        auto* line = pixels.getLinePointer (y);
        bool empty = true;

        for (int x = 0; x < n; ++x)
        {
            a[(size_t) x + 1] = line[x * pixels.pixelStride];
            empty = empty && line[x * pixels.pixelStride] == 0;
        }

        if (empty)
            continue; // an empty row stays empty

        auto* src = a.data();
        auto* dst = b.data();

        for (int p = 0; p < passes; ++p)
        {
            averagePass (src, dst, n);
            std::swap (src, dst);
        }

        for (int x = 0; x < n; ++x)
            line[x * pixels.pixelStride] = (juce::uint8) src[x + 1];
    }
}

constexpr int kStripWidth = 64;

/** The passes along every column of strips [firstStrip, endStrip), a strip being kStripWidth
    columns: a pass over a strip is the same three-value average row by row, the rows of the
    strip being the lanes. */
void blurColumns (const juce::Image::BitmapData& pixels, int passes, int firstStrip, int endStrip)
{
    constexpr int stripWidth = kStripWidth;
    const auto h = pixels.height;
    std::vector<Level> a ((size_t) (h + 2) * stripWidth, 0), b ((size_t) (h + 2) * stripWidth, 0);

    for (int x0 = firstStrip * stripWidth; x0 < juce::jmin (pixels.width, endStrip * stripWidth); x0 += stripWidth)
    {
        const auto w = juce::jmin (stripWidth, pixels.width - x0);

        // Row y of the strip lives at row y + 1 of the buffers; rows 0 and h + 1 stay empty.
        for (int y = 0; y < h; ++y)
        {
            const auto* line = pixels.getPixelPointer (x0, y);
            auto* row = a.data() + (size_t) (y + 1) * stripWidth;

            for (int x = 0; x < w; ++x)
                row[x] = line[x * pixels.pixelStride];

            std::fill (row + w, row + stripWidth, (Level) 0);
        }

        auto* src = a.data();
        auto* dst = b.data();

        for (int p = 0; p < passes; ++p)
        {
            for (int y = 1; y <= h; ++y)
            {
                const auto* above = src + (size_t) (y - 1) * stripWidth;
                const auto* here = above + stripWidth;
                const auto* below = here + stripWidth;
                auto* out = dst + (size_t) y * stripWidth;
                int x = 0;

               #if ZOV_GLOW_WIDE
                if (hasWideLanes())
                    x = averageThreeWide (above, here, below, out, stripWidth);
               #endif

               #if JUCE_INTEL
                const auto one = _mm_set1_epi16 (1);
                const auto third = _mm_set1_epi16 ((short) 0xaaab);

                for (; x < stripWidth; x += 8)
                {
                    const auto sum = _mm_add_epi16 (_mm_add_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (above + x)),
                                                                   _mm_loadu_si128 (reinterpret_cast<const __m128i*> (here + x))),
                                                    _mm_add_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (below + x)), one));
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm_srli_epi16 (_mm_mulhi_epu16 (sum, third), 1));
                }
               #endif

                for (; x < stripWidth; ++x)
                    out[x] = (Level) ((above[x] + here[x] + below[x] + 1) / 3);
            }

            std::swap (src, dst);
        }

        for (int y = 0; y < h; ++y)
        {
            auto* line = pixels.getPixelPointer (x0, y);
            const auto* row = src + (size_t) (y + 1) * stripWidth;

            for (int x = 0; x < w; ++x)
                line[x * pixels.pixelStride] = (juce::uint8) row[x];
        }
    }
}
/** Runs work (begin, end) over [0, count) split among the processor's cores when there is
    enough of it: a large halo (a title a third of the canvas high) takes hundreds of millions of
    averages, and its rows, then its column strips, do not depend on each other. */
template <typename Work>
void splitAmongCores (int count, double cost, Work&& work)
{
    constexpr double worthAThread = 4.0e6; // averages: about a millisecond

    const auto threads = juce::jlimit (1, juce::jmax (1, juce::SystemStats::getNumCpus()),
                                       juce::jmin (count, (int) (cost / worthAThread)));

    if (threads <= 1)
    {
        work (0, count);
        return;
    }

    std::vector<std::thread> helpers;
    const auto share = (count + threads - 1) / threads;

    for (int begin = share; begin < count; begin += share)
    {
        const auto end = juce::jmin (count, begin + share);

        try
        {
            helpers.emplace_back ([&work, begin, end] { work (begin, end); });
        }
        catch (...)
        {
            work (begin, end); // no thread to be had: this one does the share
        }
    }

    work (0, juce::jmin (count, share));

    for (auto& helper : helpers)
        helper.join();
}

/** Blends colour into line[first, end) at the given levels, as PixelARGB::blend (colour, level)
    does, four pixels at a time where the processor has the lanes. */
void blendLevels (juce::PixelARGB* line, const juce::uint8* levels, int first, int end, juce::PixelARGB colour) noexcept
{
    int x = first;

   #if JUCE_INTEL
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (256);
    const auto paint = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour.getNativeARGB()), zero); // two pixels, 16 bits a channel

    for (; x + 4 <= end; x += 4)
    {
        juce::uint32 four;
        std::memcpy (&four, levels + x, 4);

        if (four == 0)
            continue;

        // Each level in all four channels of its pixel.
        const auto spread = _mm_unpacklo_epi8 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) four), zero), zero); // 32 bits a level
        const auto perChannel = _mm_or_si128 (spread, _mm_slli_epi32 (spread, 16));                               // 16 bits, twice
        const auto lowLevels = _mm_unpacklo_epi32 (perChannel, perChannel);
        const auto highLevels = _mm_unpackhi_epi32 (perChannel, perChannel);

        auto* target = reinterpret_cast<__m128i*> (line + x);
        const auto pixelsNow = _mm_loadu_si128 (target);

        const auto blendTwo = [&] (__m128i dst, __m128i level)
        {
            const auto src = _mm_srli_epi16 (_mm_mullo_epi16 (paint, level), 8);
            auto alpha = _mm_shufflelo_epi16 (src, _MM_SHUFFLE (3, 3, 3, 3));
            alpha = _mm_shufflehi_epi16 (alpha, _MM_SHUFFLE (3, 3, 3, 3));
            return _mm_add_epi16 (src, _mm_srli_epi16 (_mm_mullo_epi16 (dst, _mm_sub_epi16 (full, alpha)), 8));
        };

        const auto low = blendTwo (_mm_unpacklo_epi8 (pixelsNow, zero), lowLevels);
        const auto high = blendTwo (_mm_unpackhi_epi8 (pixelsNow, zero), highLevels);
        _mm_storeu_si128 (target, _mm_packus_epi16 (low, high));
    }
   #endif

    for (; x < end; ++x)
        if (levels[x] != 0)
            line[x].blend (colour, (juce::uint32) levels[x]);
}
} // namespace

//==============================================================================
GlowMask::GlowMask (const juce::Path& path, int radius, juce::Rectangle<int> limit)
{
    if (path.isEmpty())
        return;

    radius = juce::jmax (1, radius);
    reach = path.getBounds().getSmallestIntegerContainer().expanded (radius + 1);
    made = area = reach.getIntersection (limit);

    // As the framework: too small a mask to blur is no halo at all.
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
    {
        area = {};
        made = {};
        return;
    }

    mask = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());

    {
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        g.fillPath (path, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
    }

    blur (mask, radius);
}

bool GlowMask::covers (juce::Rectangle<int> region) const noexcept
{
    return made.contains (region.getIntersection (reach));
}

void GlowMask::draw (juce::Graphics& g, juce::Colour colour) const
{
    draw (g, colour, {});
}

void GlowMask::draw (juce::Graphics& g, juce::Colour colour, const juce::AffineTransform& placement) const
{
    if (! mask.isValid())
        return;

    const auto isWholeMove = placement.mat00 == 1.0f && placement.mat01 == 0.0f
                             && placement.mat10 == 0.0f && placement.mat11 == 1.0f
                             && placement.mat02 == std::floor (placement.mat02) && placement.mat12 == std::floor (placement.mat12);

    // The renderer lays a turned or scaled image over every row and column of the clip, not
    // only over the image: keep the clip to the mask (and a little more, so no edge of the clip
    // falls on it).
    juce::Graphics::ScopedSaveState state (g);
    g.setColour (colour);

    if (isWholeMove)
    {
        const auto at = area.translated ((int) placement.mat02, (int) placement.mat12);
        g.reduceClipRegion (at.expanded (2));
        g.drawImageAt (mask, at.getX(), at.getY(), true);
        return;
    }

    const auto toCanvas = juce::AffineTransform::translation ((float) area.getX(), (float) area.getY())
                              .followedBy (placement);
    g.reduceClipRegion (mask.getBounds().toFloat().transformedBy (toCanvas).getSmallestIntegerContainer().expanded (2));
    g.drawImageTransformed (mask, toCanvas, true);
}

void GlowMask::drawOntoPixels (juce::Image& target, juce::Rectangle<int> writable, const juce::AffineTransform& pathToPixels,
                               juce::Colour colour) const
{
    if (! mask.isValid() || target.getFormat() != juce::Image::ARGB || colour.getAlpha() == 0)
        return;

    const auto toPixels = juce::AffineTransform::translation ((float) area.getX(), (float) area.getY())
                              .followedBy (pathToPixels);

    if (toPixels.getDeterminant() == 0.0f)
        return;

    const auto bounds = mask.getBounds().toFloat().transformedBy (toPixels).getSmallestIntegerContainer().expanded (1)
                            .getIntersection (writable).getIntersection (target.getBounds());

    if (bounds.isEmpty())
        return;

    const auto inverse = toPixels.inverted();
    const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixels (target, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                          juce::Image::BitmapData::readWrite);
    const auto w = source.width, h = source.height;
    const auto paint = colour.getPixelARGB();

    // As the framework resamples: a pixel's centre mapped back into the mask (cut to 1/256ths
    // of a texel), less half a texel, weighing its four neighbours by the 1/256ths. Positions
    // step along a row in 1/65536ths so that they do not drift from the framework's, which
    // spreads a row's whole change over its pixels.
    using Fixed = juce::int64;
    const auto stepX = (Fixed) std::llround (65536.0 * (double) inverse.mat00);
    const auto stepY = (Fixed) std::llround (65536.0 * (double) inverse.mat10);
    const auto upright = inverse.mat10 == 0.0f && inverse.mat01 == 0.0f && stepX > 0;

    const auto startOfRow = [&] (int row)
    {
        auto x = (float) bounds.getX() + 0.5f, y = (float) (bounds.getY() + row) + 0.5f;
        inverse.transformPoint (x, y);
        return std::make_pair (((Fixed) (int) (x * 256.0f) - 128) * 256, ((Fixed) (int) (y * 256.0f) - 128) * 256);
    };

    if (upright)
    {
        // Not turned (the usual case): a row of pixels samples two rows of the mask at one
        // height, so those are first weighed into one row of columns, (256 - fy) * top + fy *
        // bottom, with an empty column at each end; each pixel then weighs two neighbouring
        // columns. The sums are the framework's, only grouped differently.
        std::vector<juce::uint16> columns ((size_t) w + 2, 0);
        std::vector<juce::uint8> levels ((size_t) bounds.getWidth() + 4, 0);

        for (int row = 0; row < bounds.getHeight(); ++row)
        {
            const auto start = startOfRow (row);
            const auto iy = (int) (start.second >> 16), fy = (int) (start.second >> 8) & 255;

            if (iy < -1 || iy >= h)
                continue;

            const auto* top = iy >= 0 ? source.getLinePointer (iy) : nullptr;
            const auto* bottom = iy + 1 < h ? source.getLinePointer (iy + 1) : nullptr;

            // The pixels whose four neighbours are not all outside the mask.
            const auto firstX = (int) juce::jlimit ((Fixed) 0, (Fixed) bounds.getWidth(), (-65536 - start.first + stepX - 1) / stepX);
            const auto endX = (int) juce::jlimit ((Fixed) 0, (Fixed) bounds.getWidth(), ((Fixed) w * 65536 - start.first + stepX - 1) / stepX);

            if (endX <= firstX)
                continue;

            const auto firstColumn = juce::jmax (0, (int) ((start.first + firstX * stepX) >> 16));
            const auto endColumn = juce::jmin (w, (int) ((start.first + (endX - 1) * stepX) >> 16) + 2);
            auto* col = columns.data() + 1;
            bool any = false;

            for (int i = firstColumn; i < endColumn; ++i)
            {
                const auto t = top != nullptr ? (int) top[i * source.pixelStride] : 0;
                const auto b = bottom != nullptr ? (int) bottom[i * source.pixelStride] : 0;
                col[i] = (juce::uint16) (t * (256 - fy) + b * fy);
                any = any || col[i] != 0;
            }

            if (! any)
                continue;

            col[firstColumn - 1] = 0;
            col[endColumn] = 0;

            auto sx = start.first + firstX * stepX;

            for (int x = firstX; x < endX; ++x, sx += stepX)
            {
                const auto ix = juce::jlimit (firstColumn - 1, endColumn - 1, (int) (sx >> 16));
                const auto fx = (int) (sx >> 8) & 255;
                levels[(size_t) x] = (juce::uint8) (((int) col[ix] * (256 - fx) + (int) col[ix + 1] * fx + 0x8000) >> 16);
            }

            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (row));
            blendLevels (line, levels.data(), firstX, endX, paint);
        }

        return;
    }

    const auto texel = [&source, w, h] (int x, int y) -> int
    {
        return (unsigned) x < (unsigned) w && (unsigned) y < (unsigned) h ? *source.getPixelPointer (x, y) : 0;
    };

    for (int row = 0; row < bounds.getHeight(); ++row)
    {
        auto [sx, sy] = startOfRow (row);
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (row));

        for (int x = 0; x < bounds.getWidth(); ++x, sx += stepX, sy += stepY)
        {
            const auto ix = (int) (sx >> 16), iy = (int) (sy >> 16);

            if (ix < -1 || iy < -1 || ix >= w || iy >= h)
                continue;

            const auto fx = (int) (sx >> 8) & 255, fy = (int) (sy >> 8) & 255;
            const auto top = texel (ix, iy) * (256 - fx) + texel (ix + 1, iy) * fx;
            const auto bottom = texel (ix, iy + 1) * (256 - fx) + texel (ix + 1, iy + 1) * fx;
            const auto level = (top * (256 - fy) + bottom * fy + 0x8000) >> 16;

            if (level > 0)
                line[x].blend (paint, (juce::uint32) level);
        }
    }
}

void GlowMask::blur (juce::Image& image, int radius)
{
    if (image.getFormat() != juce::Image::SingleChannel || image.getWidth() <= 2 || image.getHeight() <= 2)
        return;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto passes = 2 * radius;
    const auto cost = (double) pixels.width * (double) pixels.height * (double) passes;

    splitAmongCores (pixels.height, cost, [&] (int begin, int end) { blurRows (pixels, passes, begin, end); });

    const auto strips = (pixels.width + kStripWidth - 1) / kStripWidth;
    splitAmongCores (strips, cost, [&] (int begin, int end) { blurColumns (pixels, passes, begin, end); });
}
} // namespace zov
