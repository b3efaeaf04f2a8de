#include "engine/GlowMask.h"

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
} // namespace

//==============================================================================
GlowMask::GlowMask (const juce::Path& path, int radius, juce::Rectangle<int> limit)
{
    if (path.isEmpty())
        return;

    radius = juce::jmax (1, radius);
    area = path.getBounds().getSmallestIntegerContainer().expanded (radius + 1).getIntersection (limit);

    // As the framework: too small a mask to blur is no halo at all.
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
    {
        area = {};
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

void GlowMask::draw (juce::Graphics& g, juce::Colour colour) const
{
    if (! mask.isValid())
        return;

    // The renderer lays a turned or scaled image over every row and column of the clip, not
    // only over the image: keep the clip to the mask (and a little more, so no edge of the clip
    // falls on it).
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.expanded (2));
    g.setColour (colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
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
