#include "engine/raster/GlowMask.h"
#include "engine/raster/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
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

constexpr int kLanes = 64;

/** A pass of the framework's blur makes each value (left + itself + right + 1) / 3, rounded
    down, what lies past either end counting as empty. The passes run over strips of kLanes
    parallel runs: step i of every run is one block of kLanes values, held at row i + 1 of a
    buffer whose rows 0 and length + 1 stay empty.

    Several passes are made in one sweep down the strip, each pass a step behind the one before
    it, so that a value is loaded and stored once for all of them and each pass costs two
    additions and a multiplication per register of values. A sweep over blocks [first, end)
    holds the blocks on either side as they are, and works in place. */

/** (a + b + c + 1) / 3 rounded down is a + b + c divided by 3 and rounded to nearest (a third
    never lies halfway), which the multiply-and-round of 16-bit lanes gives for sums up to 765. */
constexpr int kRoundedThird = 10923; // 2^15 / 3

constexpr bool averagesAsTheFrameworkDoes()
{
    for (int sum = 0; sum <= 3 * 255; ++sum)
        if (((sum * kRoundedThird + (1 << 14)) >> 15) != (sum + 1) / 3)
            return false;

    return true;
}

static_assert (averagesAsTheFrameworkDoes());

using SweepPasses = void (*) (Level* values, int first, int end, int passes, juce::uint8* changed);

/** A way to sweep, and the most passes it makes in one sweep. */
struct Sweeper
{
    SweepPasses sweep;
    int passesPerSweep;

    /** Marks the blocks of a strip that differ from the block before (see markSteps). */
    void (*markSteps) (const Level* lanes, int length, juce::uint8* steps) noexcept;

    /** A full strip of the mask's columns into lanes and back (see bytesIntoLanes), or nullptr
        to move the values one by one. */
    bool (*bytesIntoLanes) (const juce::uint8* rows, size_t stride, int length, Level* lanes) noexcept;
    void (*lanesIntoBytes) (const Level* lanes, juce::uint8* rows, size_t stride, int first, int end) noexcept;
};

/** passes passes (at most a sweeper's passesPerSweep) over blocks [first, end) of values, one after
    another, in place. Sets changed[b] for the blocks that the last pass moved (and leaves the
    rest as they were). */
void sweepPassesPlain (Level* values, int first, int end, int passes, juce::uint8* changed) noexcept
{
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int lane = 0; lane < kLanes; ++lane)
        {
            auto* value = values + (size_t) (first + 1) * kLanes + (size_t) lane;
            auto before = value[-kLanes];

            for (int block = first; block < end; ++block, value += kLanes)
            {
                const auto here = *value;
                *value = (Level) ((before + here + value[kLanes] + 1) / 3);

                if (pass == passes - 1 && *value != here)
                    changed[block] = 1;

                before = here;
            }
        }
    }
}

/** Where the lanes of block from lane on lie. */
inline Level* levelsAt (Level* values, int block, int lane) noexcept
{
    return values + (size_t) (block + 1) * kLanes + (size_t) lane;
}

void markStepsPlain (const Level* lanes, int length, juce::uint8* steps) noexcept
{
    auto* values = const_cast<Level*> (lanes);

    for (int i = 0; i <= length; ++i)
        steps[i] = std::memcmp (levelsAt (values, i - 1, 0), levelsAt (values, i, 0), sizeof (Level) * kLanes) != 0 ? 1 : 0;
}

#if ZOV_GLOW_WIDE

// Every function from ZOV_PUSH_TARGET to ZOV_POP_TARGET is compiled for the processor target given
// (the shared sweep's templates among them), under either compiler.
#define ZOV_PRAGMA_TEXT(...) #__VA_ARGS__
#if defined (__clang__)
 #define ZOV_PUSH_TARGET(isa) _Pragma (ZOV_PRAGMA_TEXT (clang attribute push (__attribute__ ((target (isa))), apply_to = function)))
 #define ZOV_POP_TARGET _Pragma ("clang attribute pop")
#else
 #define ZOV_PUSH_TARGET(isa) _Pragma ("GCC push_options") _Pragma (ZOV_PRAGMA_TEXT (GCC target (isa)))
 #define ZOV_POP_TARGET _Pragma ("GCC pop_options")
#endif

/** The sweep in registers of sixteen lanes. */
namespace sixteenLanes
{
ZOV_PUSH_TARGET ("avx2")

using Vec = __m256i;
constexpr int kVecLanes = 16;
constexpr int kSweepPasses = 6; // each pass holds two of the sixteen registers

inline Vec load (const Level* levels) noexcept          { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (levels)); }
inline void store (Level* levels, Vec v) noexcept       { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (levels), v); }
inline Vec add (Vec a, Vec b) noexcept                  { return _mm256_add_epi16 (a, b); }
inline Vec roundedThird (Vec sum) noexcept              { return _mm256_mulhrs_epi16 (sum, _mm256_set1_epi16 (kRoundedThird)); }
inline bool differs (Vec a, Vec b) noexcept             { const auto d = _mm256_xor_si256 (a, b); return ! _mm256_testz_si256 (d, d); }
inline Vec loadBytes (const juce::uint8* bytes) noexcept { return _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes))); }
inline Vec either (Vec a, Vec b) noexcept               { return _mm256_or_si256 (a, b); }

inline void storeBytes (juce::uint8* bytes, Vec v) noexcept
{
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (bytes), _mm_packus_epi16 (_mm256_castsi256_si128 (v), _mm256_extracti128_si256 (v, 1)));
}

#include "engine/raster/BlurSweep.inl"

ZOV_POP_TARGET
} // namespace sixteenLanes

/** The sweep in registers of thirty-two lanes: twice the levels an instruction, and room for
    more passes a sweep in twice the registers. */
namespace thirtyTwoLanes
{
ZOV_PUSH_TARGET ("avx512f,avx512bw")

using Vec = __m512i;
constexpr int kVecLanes = 32;
constexpr int kSweepPasses = 10; // of thirty-two registers; more spill

inline Vec load (const Level* levels) noexcept          { return _mm512_loadu_si512 (levels); }
inline void store (Level* levels, Vec v) noexcept       { _mm512_storeu_si512 (levels, v); }
inline Vec add (Vec a, Vec b) noexcept                  { return _mm512_add_epi16 (a, b); }
inline Vec roundedThird (Vec sum) noexcept              { return _mm512_mulhrs_epi16 (sum, _mm512_set1_epi16 (kRoundedThird)); }
inline bool differs (Vec a, Vec b) noexcept             { return _mm512_cmpneq_epi16_mask (a, b) != 0; }
inline Vec loadBytes (const juce::uint8* bytes) noexcept { return _mm512_cvtepu8_epi16 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (bytes))); }
inline void storeBytes (juce::uint8* bytes, Vec v) noexcept { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (bytes), _mm512_cvtepi16_epi8 (v)); }
inline Vec either (Vec a, Vec b) noexcept               { return _mm512_or_si512 (a, b); }

#include "engine/raster/BlurSweep.inl"

ZOV_POP_TARGET
} // namespace thirtyTwoLanes

/** Sixteen registers of sixteen bytes turned about their diagonal: byte c of register r
    becomes byte r of register c. Each round interleaves the first eight registers with the last
    eight, which rotates the four bits of the register's index and the four of the byte's by
    one place: four rounds swap them. */
__attribute__ ((target ("avx2")))
inline void transposeSixteen (__m128i* rows) noexcept
{
    __m128i turned[16];

    for (int round = 0; round < 4; ++round)
    {
        for (int i = 0; i < 8; ++i)
        {
            turned[2 * i] = _mm_unpacklo_epi8 (rows[i], rows[i + 8]);
            turned[2 * i + 1] = _mm_unpackhi_epi8 (rows[i], rows[i + 8]);
        }

        std::copy (turned, turned + 16, rows);
    }
}

/** Values [first, end) of runs [0, runs) into the lanes, from runs whose values lie side by side,
    in squares of sixteen; (end - first) and runs must be multiples of sixteen. Returns the
    values or'd together. */
__attribute__ ((target ("avx2")))
unsigned runsIntoLanesWide (const juce::uint8* runsStart, size_t runStride, int first, int end, int runs, Level* lanes) noexcept
{
    auto any = _mm_setzero_si128();

    for (int k = 0; k < runs; k += 16)
    {
        for (int i = first; i < end; i += 16)
        {
            __m128i square[16];

            for (int j = 0; j < 16; ++j)
            {
                square[j] = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (runsStart + (size_t) (k + j) * runStride + (size_t) i));
                any = _mm_or_si128 (any, square[j]);
            }

            transposeSixteen (square);

            for (int j = 0; j < 16; ++j)
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (lanes + (size_t) (i + j + 1) * kLanes + (size_t) k),
                                     _mm256_cvtepu8_epi16 (square[j]));
        }
    }

    return (unsigned) _mm_movemask_epi8 (_mm_cmpeq_epi8 (any, _mm_setzero_si128())) != 0xffffu ? 1u : 0u;
}

/** The other way: lane values [first, end) of runs [0, runs) out to runs whose values lie side
    by side, under the same conditions. */
__attribute__ ((target ("avx2")))
void lanesIntoRunsWide (const Level* lanes, juce::uint8* runsStart, size_t runStride, int first, int end, int runs) noexcept
{
    for (int k = 0; k < runs; k += 16)
    {
        for (int i = first; i < end; i += 16)
        {
            __m128i square[16];

            for (int j = 0; j < 16; ++j)
            {
                const auto values = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (lanes + (size_t) (i + j + 1) * kLanes + (size_t) k));
                square[j] = _mm_packus_epi16 (_mm256_castsi256_si128 (values), _mm256_extracti128_si256 (values, 1));
            }

            transposeSixteen (square);

            for (int j = 0; j < 16; ++j)
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (runsStart + (size_t) (k + j) * runStride + (size_t) i), square[j]);
        }
    }
}

#endif

bool processorHas (GlowMask::BlurRegisters registers) noexcept
{
   #if ZOV_GLOW_WIDE
    if (registers == GlowMask::BlurRegisters::thirtyTwoLanes)
        return __builtin_cpu_supports ("avx512bw");

    if (registers == GlowMask::BlurRegisters::sixteenLanes)
        return __builtin_cpu_supports ("avx2");
   #endif

    return registers == GlowMask::BlurRegisters::scalar;
}

Sweeper sweeperFor (GlowMask::BlurRegisters registers) noexcept
{
   #if ZOV_GLOW_WIDE
    if (registers == GlowMask::BlurRegisters::thirtyTwoLanes)
        return { thirtyTwoLanes::sweepPasses, thirtyTwoLanes::kSweepPasses, thirtyTwoLanes::markSteps,
                 thirtyTwoLanes::bytesIntoLanes, thirtyTwoLanes::lanesIntoBytes };

    if (registers == GlowMask::BlurRegisters::sixteenLanes)
        return { sixteenLanes::sweepPasses, sixteenLanes::kSweepPasses, sixteenLanes::markSteps,
                 sixteenLanes::bytesIntoLanes, sixteenLanes::lanesIntoBytes };
   #else
    juce::ignoreUnused (registers);
   #endif

    return { sweepPassesPlain, 6, markStepsPlain, nullptr, nullptr };
}

GlowMask::BlurRegisters widestRegisters() noexcept
{
    for (auto registers : { GlowMask::BlurRegisters::thirtyTwoLanes, GlowMask::BlurRegisters::sixteenLanes })
        if (processorHas (registers))
            return registers;

    return GlowMask::BlurRegisters::scalar;
}

std::atomic<GlowMask::BlurRegisters> blurRegisters { widestRegisters() };

#if ZOV_GLOW_WIDE
// The processor has the 256-bit lanes that the transposes, blends and weighing below use.
const bool hasWideLanes = __builtin_cpu_supports ("avx2");
#endif

using BlockRanges = std::vector<std::pair<int, int>>; // [first, end) of blocks, rising, apart

/** The ranges widened by reach blocks on either side, within [0, blocks), joined where they meet. */
void widen (const BlockRanges& ranges, int reach, int blocks, BlockRanges& widened)
{
    widened.clear();

    for (const auto& range : ranges)
    {
        const auto first = juce::jmax (0, range.first - reach), end = juce::jmin (blocks, range.second + reach);

        if (! widened.empty() && first <= widened.back().second)
            widened.back().second = juce::jmax (widened.back().second, end);
        else
            widened.emplace_back (first, end);
    }
}

/** Runs the passes in place over a strip of blocks, averaging only near the blocks that
    changed: a value whose neighbours stay as they were stays as it was, so a block that moves
    in a pass lies within one block of one that moved in the pass before, and within n blocks
    after n passes. The rounding stops a faint slope from spreading, so most of a large halo
    stops changing long before its last pass. active holds the blocks the first pass must
    average. */
void runPasses (const Sweeper& sweeper, Level* values, int passes, int blocks, BlockRanges& active, BlockRanges& next,
                std::vector<juce::uint8>& changed)
{
    changed.resize ((size_t) blocks);

    // The first sweep's first pass needs only the active blocks themselves.
    auto reach = -1;

    for (int done = 0; done < passes && ! active.empty();)
    {
        const auto sweepPasses = juce::jmin (sweeper.passesPerSweep, passes - done);
        widen (active, reach + sweepPasses, blocks, next);

        for (const auto& range : next)
        {
            std::fill (changed.begin() + range.first, changed.begin() + range.second, (juce::uint8) 0);
            sweeper.sweep (values, range.first, range.second, sweepPasses, changed.data());
        }

        done += sweepPasses;
        reach = 0;

        // The blocks its last pass moved.
        active.clear();

        for (const auto& range : next)
        {
            for (int b = range.first; b < range.second; ++b)
            {
                if (changed[(size_t) b] == 0)
                    continue;

                if (! active.empty() && active.back().second == b)
                    ++active.back().second;
                else
                    active.emplace_back (b, b + 1);
            }
        }
    }
}

/** Where a strip's values lie in an image: value i of run k at first[i * alongRun + k *
    acrossRuns]. */
struct StripPlace
{
    juce::uint8* first;
    size_t alongRun, acrossRuns;

    /** Of the strip of kLanes rows (horizontal) or columns of pixels starting at strip * kLanes. */
    StripPlace (const juce::Image::BitmapData& pixels, bool horizontal, int strip)
        : first (horizontal ? pixels.getLinePointer (strip * kLanes) : pixels.getPixelPointer (strip * kLanes, 0)),
          alongRun ((size_t) (horizontal ? pixels.pixelStride : pixels.lineStride)),
          acrossRuns ((size_t) (horizontal ? pixels.lineStride : pixels.pixelStride))
    {
    }
};

struct StripScratch
{
    std::vector<Level> a;
    BlockRanges active, next;
    std::vector<juce::uint8> changed, steps;
};

/** The passes along one strip of up to kLanes parallel runs of length values (the mask's
    columns, or its rows laid on their side), read from one place and written to another (or
    the same): only values [keepFirst, keepEnd) of each run are written. Lanes past the last run
    stay empty. */
void blurStrip (StripPlace from, StripPlace to, int length, int runs, int passes, int keepFirst, int keepEnd,
                StripScratch& scratch)
{
    auto& [a, active, next, changed, steps] = scratch;
    const auto sweeper = sweeperFor (blurRegisters.load (std::memory_order_relaxed));
    const auto size = (size_t) (length + 2) * kLanes;
    unsigned any = 0;

    // The rows either end stay empty, and so do the lanes past the last run; every other value
    // is written below.
    if (runs < kLanes)
    {
        a.assign (size, 0);
    }
    else
    {
        a.resize (size);
        std::fill_n (a.data(), kLanes, (Level) 0);
        std::fill_n (a.data() + size - kLanes, kLanes, (Level) 0);
    }

    // Through the mask in the order its bytes lie.
    if (from.alongRun <= from.acrossRuns)
    {
        // Runs whose values lie side by side are turned into lanes in squares of sixteen by
        // sixteen, where the processor can; the rest one by one.
        auto wideRuns = 0, wideEnd = 0;

       #if ZOV_GLOW_WIDE
        if (hasWideLanes && from.alongRun == 1)
        {
            wideRuns = runs & ~15;
            wideEnd = length & ~15;
            any |= runsIntoLanesWide (from.first, from.acrossRuns, 0, wideEnd, wideRuns, a.data());
        }
       #endif

        for (int k = 0; k < runs; ++k)
        {
            const auto start = k < wideRuns ? wideEnd : 0;
            const auto* value = from.first + (size_t) k * from.acrossRuns + (size_t) start * from.alongRun;
            auto* lane = a.data() + (size_t) (start + 1) * kLanes + k;

            for (int i = start; i < length; ++i, value += from.alongRun, lane += kLanes)
                any |= (*lane = *value);
        }
    }
    else if (runs == kLanes && from.acrossRuns == 1 && sweeper.bytesIntoLanes != nullptr)
    {
        any = sweeper.bytesIntoLanes (from.first, from.alongRun, length, a.data()) ? 1 : 0;
    }
    else
    {
        for (int i = 0; i < length; ++i)
        {
            const auto* value = from.first + (size_t) i * from.alongRun;
            auto* lane = a.data() + (size_t) (i + 1) * kLanes;

            for (int k = 0; k < runs; ++k, value += from.acrossRuns)
                any |= (lane[k] = *value);
        }
    }

    // Nothing to spread: the values go out as they came.
    if (any != 0)
    {
        // The first pass leaves alone a step equal to both of its neighbours: inside a glyph
        // and in the empty space around it, nothing moves until the halo's front gets there.
        active.clear();
        steps.resize ((size_t) length + 1);
        sweeper.markSteps (a.data(), length, steps.data());

        for (int i = 0; i < length; ++i)
        {
            if ((steps[(size_t) i] | steps[(size_t) i + 1]) != 0)
            {
                if (! active.empty() && active.back().second == i)
                    ++active.back().second;
                else
                    active.emplace_back (i, i + 1);
            }
        }

        runPasses (sweeper, a.data(), passes, length, active, next, changed);
    }

    if (to.alongRun <= to.acrossRuns)
    {
        auto wideRuns = 0, wideEnd = keepFirst;

       #if ZOV_GLOW_WIDE
        if (hasWideLanes && to.alongRun == 1)
        {
            wideRuns = runs & ~15;
            wideEnd = keepFirst + ((keepEnd - keepFirst) & ~15);
            lanesIntoRunsWide (a.data(), to.first, to.acrossRuns, keepFirst, wideEnd, wideRuns);
        }
       #endif

        for (int k = 0; k < runs; ++k)
        {
            const auto start = k < wideRuns ? wideEnd : keepFirst;
            auto* value = to.first + (size_t) k * to.acrossRuns + (size_t) start * to.alongRun;
            const auto* lane = a.data() + (size_t) (start + 1) * kLanes + k;

            for (int i = start; i < keepEnd; ++i, value += to.alongRun, lane += kLanes)
                *value = (juce::uint8) *lane;
        }
    }
    else if (runs == kLanes && to.acrossRuns == 1 && sweeper.lanesIntoBytes != nullptr)
    {
        sweeper.lanesIntoBytes (a.data(), to.first, to.alongRun, keepFirst, keepEnd);
    }
    else
    {
        for (int i = keepFirst; i < keepEnd; ++i)
        {
            auto* value = to.first + (size_t) i * to.alongRun;
            const auto* lane = a.data() + (size_t) (i + 1) * kLanes;

            for (int k = 0; k < runs; ++k, value += to.acrossRuns)
                *value = (juce::uint8) lane[k];
        }
    }
}

/** Runs work (item, scratch) for every item of [0, count), split among the process's cores
    (the shared worker pool's threads) when there is enough of it: a large halo (a title a third
    of the canvas high) takes hundreds of millions of averages, and its rows, then its column
    strips, do not depend on each other. The items are handed out one at a time, since text and
    empty room cost very different amounts; each thread brings strip buffers of its own. */
template <typename Work>
void splitAmongCores (int count, double cost, Work&& work)
{
    constexpr double worthAThread = 4.0e6; // averages: about a millisecond

    auto& pool = WorkerPool::shared();
    const auto threads = juce::jlimit (1, pool.getMaxThreads(), juce::jmin (count, (int) (cost / worthAThread)));

    pool.forEach (count, threads, [&work] (int item)
    {
        // Each thread keeps its strip buffers from one blur to the next, so that blurs of
        // different sizes do not leave the heap in pieces. Only a blur's strips use them, and
        // a strip starts no other work, so they serve one strip at a time.
        thread_local StripScratch scratch;
        work (item, scratch);
    });
}

#if ZOV_GLOW_WIDE
/** Eight 32-bit levels (each 0..255) stored as eight bytes at levels (packing works within each
    128-bit half, so the halves are stored apart). */
__attribute__ ((target ("avx2")))
inline void storeEightLevels (juce::uint8* levels, __m256i level) noexcept
{
    const auto words = _mm256_packus_epi32 (level, level);
    const auto bytes = _mm256_packus_epi16 (words, words);
    const auto lowFour = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (bytes));
    const auto highFour = _mm_cvtsi128_si32 (_mm256_extracti128_si256 (bytes, 1));
    std::memcpy (levels, &lowFour, 4);
    std::memcpy (levels + 4, &highFour, 4);
}
#endif

/** levels[x] for x in [first, end) from a row of weighed columns, the pixel at x sampling at
    sx + (x - first) * stepX (in 1/65536ths of a column): the two columns about it weighed by the
    fraction, (col[ix] * (256 - fx) + col[ix + 1] * fx + 0x8000) >> 16. Every ix must lie in
    [-1, columns - 1] with col[-1] to col[columns] readable. Returns the first x not done
    (eight at a time, where the processor has the lanes and positions fit in 32 bits). */
#if ZOV_GLOW_WIDE
__attribute__ ((target ("avx2")))
int resampleRowWide (const juce::uint16* col, int columns, juce::int64 sx, juce::int64 stepX, juce::uint8* levels, int first, int end) noexcept
{
    int x = first;
    const auto last = sx + (juce::int64) (end - first) * stepX;

    if (end - first < 8 || sx < -(1LL << 30) || last > (1LL << 30) || stepX > (1LL << 24))
        return x;

    const auto step = (int) stepX;
    auto position = _mm256_add_epi32 (_mm256_set1_epi32 ((int) sx),
                                      _mm256_mullo_epi32 (_mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32 (step)));
    const auto eightSteps = _mm256_set1_epi32 (8 * step);
    const auto low16 = _mm256_set1_epi32 (0xffff);
    const auto fraction = _mm256_set1_epi32 (255);
    const auto whole = _mm256_set1_epi32 (256);
    const auto half = _mm256_set1_epi32 (0x8000);

    // Samples at most one and a half columns apart (a line drawn near its own size): eight of
    // them lie within sixteen columns, picked out of two loads rather than gathered.
    const auto shortSteps = stepX > 0 && stepX <= 3 * 32768;

    for (; x + 8 <= end; x += 8)
    {
        const auto ix = _mm256_srai_epi32 (position, 16);
        const auto fx = _mm256_and_si256 (_mm256_srli_epi32 (position, 8), fraction);

        // Both neighbours at once: the 32 bits at col + ix hold col[ix] and col[ix + 1]. From
        // the first column on, the words of the columns from an even distance, and those of the
        // ones from an odd distance.
        __m256i pair;
        const auto firstColumn = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (ix));

        if (shortSteps && firstColumn + 16 <= columns)
        {
            const auto along = _mm256_sub_epi32 (ix, _mm256_set1_epi32 (firstColumn));
            const auto word = _mm256_srli_epi32 (along, 1);
            const auto even = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (col + firstColumn));
            const auto odd = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (col + firstColumn + 1));
            pair = _mm256_castps_si256 (_mm256_blendv_ps (_mm256_castsi256_ps (_mm256_permutevar8x32_epi32 (even, word)),
                                                          _mm256_castsi256_ps (_mm256_permutevar8x32_epi32 (odd, word)),
                                                          _mm256_castsi256_ps (_mm256_slli_epi32 (along, 31))));
        }
        else
        {
            pair = _mm256_i32gather_epi32 (reinterpret_cast<const int*> (col), ix, 2);
        }

        const auto left = _mm256_and_si256 (pair, low16);
        const auto right = _mm256_srli_epi32 (pair, 16);
        const auto sum = _mm256_add_epi32 (_mm256_add_epi32 (_mm256_mullo_epi32 (left, _mm256_sub_epi32 (whole, fx)),
                                                             _mm256_mullo_epi32 (right, fx)),
                                           half);
        storeEightLevels (levels + x, _mm256_srli_epi32 (sum, 16));

        position = _mm256_add_epi32 (position, eightSteps);
    }

    return x;
}
#endif

/** The x in [0, count) for which low <= start + x * step < high (all in the same units). */
juce::Range<int> stepsWithin (juce::int64 start, juce::int64 step, juce::int64 low, juce::int64 high, int count) noexcept
{
    const auto floorDiv = [] (juce::int64 a, juce::int64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); };
    juce::int64 first = 0, end = count;

    if (step == 0)
    {
        if (start < low || start >= high)
            return {};
    }
    else if (step > 0)
    {
        first = juce::jmax (first, -floorDiv (start - low, step));       // ceil ((low - start) / step)
        end = juce::jmin (end, floorDiv (high - 1 - start, step) + 1);
    }
    else
    {
        end = juce::jmin (end, floorDiv (start - low, -step) + 1);
        first = juce::jmax (first, floorDiv (start - high, -step) + 1);
    }

    return end > first ? juce::Range<int> ((int) first, (int) end) : juce::Range<int>();
}

#if ZOV_GLOW_WIDE
/** The low two bytes of each 32-bit lane, left and right, weighed (256 - f) * left + f * right
    (f in 0..255): the two bytes spread to 16-bit halves and multiplied and added in one step. */
__attribute__ ((target ("avx2")))
inline __m256i weighPairs (__m256i pairs, __m256i weights) noexcept
{
    const auto left = _mm256_and_si256 (pairs, _mm256_set1_epi32 (0xff));
    const auto right = _mm256_and_si256 (_mm256_slli_epi32 (pairs, 8), _mm256_set1_epi32 (0xff0000));
    return _mm256_madd_epi16 (_mm256_or_si256 (left, right), weights);
}

/** Each lane's two texels of sixteen in a row, as the lane's bytes in pick name them. */
__attribute__ ((target ("avx2")))
inline __m256i pickTexelPairs (__m128i sixteen, __m256i pick) noexcept
{
    return _mm256_shuffle_epi8 (_mm256_broadcastsi128_si256 (sixteen), pick);
}
#endif

/** levels[x] for x in [first, end) of a turned row: the pixel at x samples the mask at
    (sx, sy) + (x - first) * (stepX, stepY) (in 1/65536ths of a texel), its four texels weighed
    as the framework weighs them. Every sample must lie at least one texel inside the mask's
    top, left and bottom edges and three inside its right one (whole 32-bit words are read from
    a row), and positions must fit in 32 bits. Eight at a time; returns the first x not done. */
#if ZOV_GLOW_WIDE
__attribute__ ((target ("avx2")))
int resampleTurnedRowWide (const juce::uint8* texels, int width, int lineStride, juce::int64 sx, juce::int64 sy,
                           juce::int64 stepX, juce::int64 stepY, juce::uint8* levels, int first, int end) noexcept
{
    int x = first;
    const auto lane = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    auto positionX = _mm256_add_epi32 (_mm256_set1_epi32 ((int) sx), _mm256_mullo_epi32 (lane, _mm256_set1_epi32 ((int) stepX)));
    auto positionY = _mm256_add_epi32 (_mm256_set1_epi32 ((int) sy), _mm256_mullo_epi32 (lane, _mm256_set1_epi32 ((int) stepY)));
    const auto eightX = _mm256_set1_epi32 ((int) (8 * stepX)), eightY = _mm256_set1_epi32 ((int) (8 * stepY));
    const auto byte = _mm256_set1_epi32 (255);
    const auto whole = _mm256_set1_epi32 (256);
    const auto half = _mm256_set1_epi32 (0x8000);
    const auto* below = texels + lineStride;

    // Per lane: iy in the low 16 bits, ix in the high ones, against lineStride and 1.
    const auto strideAndOne = _mm256_set1_epi32 (lineStride | (1 << 16));
    const auto highHalves = _mm256_set1_epi32 ((int) 0xffff0000u);

    // Samples a step of at most one and a half texels apart: eight of them span at most
    // thirteen. A lane's bytes picked as a gather loads them: its texel, the next, and nothing.
    // Rising or falling less than a texel over the eight, they lie on two rows of the mask at
    // most, the first lane's or the last lane's the upper one.
    const auto shortSteps = stepX > 0 && stepX <= 3 * 32768 && 7 * std::abs (stepY) < 65536;
    const auto pickPair = _mm256_set1_epi32 ((int) 0x80800100u);
    const auto upperLane = _mm256_set1_epi32 (stepY >= 0 ? 0 : 7);

    for (; x + 8 <= end; x += 8)
    {
        const auto ix = _mm256_srai_epi32 (positionX, 16), iy = _mm256_srai_epi32 (positionY, 16);
        const auto fx = _mm256_and_si256 (_mm256_srli_epi32 (positionX, 8), byte);
        const auto fy = _mm256_and_si256 (_mm256_srli_epi32 (positionY, 8), byte);
        const auto offset = _mm256_madd_epi16 (_mm256_or_si256 (iy, _mm256_and_si256 (_mm256_slli_epi32 (ix, 16), highHalves)),
                                               strideAndOne);

        // Both texels of a row at once: the low two bytes of the word at the left one. A slight
        // turn keeps the eight samples on one or two rows of the mask, within sixteen texels of
        // each other: those rows are then loaded at once and the samples picked out, each
        // lane's from its own rows.
        __m256i upper, lower;
        const auto firstColumn = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (ix));

        if (shortSteps && firstColumn + 16 <= width)
        {
            const auto upperRow = _mm256_permutevar8x32_epi32 (iy, upperLane);
            const auto* rows = texels + (size_t) _mm_cvtsi128_si32 (_mm256_castsi256_si128 (upperRow)) * (size_t) lineStride
                               + (size_t) firstColumn;
            const auto onLowerRow = _mm256_cmpgt_epi32 (iy, upperRow);
            const auto straddles = ! _mm256_testz_si256 (onLowerRow, onLowerRow);

            // The rows a slant crosses into change every few dozen pixels, too often for the
            // processor to see them coming: what lies ahead on them is asked for early.
            for (int ahead = 0; ahead < 3; ++ahead)
                _mm_prefetch (reinterpret_cast<const char*> (rows + (size_t) ahead * (size_t) lineStride + 256), _MM_HINT_T0);

            // Only lanes on the lower row read the row below it (inside the mask for them).
            const auto row0 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (rows));
            const auto row1 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (rows + lineStride));
            const auto row2 = straddles ? _mm_loadu_si128 (reinterpret_cast<const __m128i*> (rows + 2 * lineStride)) : _mm_setzero_si128();
            const auto anyTexel = _mm_or_si128 (_mm_or_si128 (row0, row1), row2);

            // Past the halo's reach (between lines, around words) the mask is empty.
            if (_mm_testz_si128 (anyTexel, anyTexel))
            {
                std::memset (levels + x, 0, 8);
                positionX = _mm256_add_epi32 (positionX, eightX);
                positionY = _mm256_add_epi32 (positionY, eightY);
                continue;
            }

            const auto along = _mm256_sub_epi32 (ix, _mm256_set1_epi32 (firstColumn));
            const auto pick = _mm256_add_epi32 (_mm256_or_si256 (along, _mm256_slli_epi32 (along, 8)), pickPair);
            upper = pickTexelPairs (row0, pick);
            lower = pickTexelPairs (row1, pick);

            if (straddles)
            {
                upper = _mm256_blendv_epi8 (upper, lower, onLowerRow);
                lower = _mm256_blendv_epi8 (lower, pickTexelPairs (row2, pick), onLowerRow);
            }
        }
        else
        {
            upper = _mm256_i32gather_epi32 (reinterpret_cast<const int*> (texels), offset, 1);
            lower = _mm256_i32gather_epi32 (reinterpret_cast<const int*> (below), offset, 1);
        }

        const auto weightsX = _mm256_or_si256 (_mm256_sub_epi32 (whole, fx), _mm256_slli_epi32 (fx, 16));
        const auto top = weighPairs (upper, weightsX), bottom = weighPairs (lower, weightsX);

        // top * (256 - fy) + bottom * fy, as top * 256 + (bottom - top) * fy.
        const auto sum = _mm256_add_epi32 (_mm256_add_epi32 (_mm256_slli_epi32 (top, 8),
                                                             _mm256_mullo_epi32 (_mm256_sub_epi32 (bottom, top), fy)),
                                           half);
        storeEightLevels (levels + x, _mm256_srli_epi32 (sum, 16));

        positionX = _mm256_add_epi32 (positionX, eightX);
        positionY = _mm256_add_epi32 (positionY, eightY);
    }

    return x;
}
#endif

#if ZOV_GLOW_WIDE
/** Four pixels (16 bits a channel) with paint (the colour, likewise) blended in at the four
    levels of four, as PixelARGB::blend does. */
__attribute__ ((target ("avx2")))
inline __m256i blendFourLevels (__m256i dst, __m256i paint, juce::uint32 four) noexcept
{
    // Levels 0 and 1 into the four channels of the first two pixels, 2 and 3 into the last two.
    const auto spread = _mm256_setr_epi8 (0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,
                                          2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1);
    const auto level = _mm256_shuffle_epi8 (_mm256_set1_epi32 ((int) four), spread);
    const auto src = _mm256_srli_epi16 (_mm256_mullo_epi16 (paint, level), 8);
    const auto alpha = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (src, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
    return _mm256_add_epi16 (src, _mm256_srli_epi16 (_mm256_mullo_epi16 (dst, _mm256_sub_epi16 (_mm256_set1_epi16 (256), alpha)), 8));
}

/** As blendLevels, eight pixels at a time; returns the first x not done. */
__attribute__ ((target ("avx2")))
int blendLevelsWide (juce::PixelARGB* line, const juce::uint8* levels, int first, int end, juce::PixelARGB colour) noexcept
{
    int x = first;
    const auto paint = _mm256_cvtepu8_epi16 (_mm_set1_epi32 ((int) colour.getNativeARGB())); // four pixels, 16 bits a channel

    for (; x + 8 <= end; x += 8)
    {
        juce::uint64 eight;
        std::memcpy (&eight, levels + x, 8);

        if (eight == 0)
            continue;

        auto* target = reinterpret_cast<__m256i*> (line + x);
        const auto pixelsNow = _mm256_loadu_si256 (target);
        const auto low = blendFourLevels (_mm256_cvtepu8_epi16 (_mm256_castsi256_si128 (pixelsNow)), paint, (juce::uint32) eight);
        const auto high = blendFourLevels (_mm256_cvtepu8_epi16 (_mm256_extracti128_si256 (pixelsNow, 1)), paint, (juce::uint32) (eight >> 32));

        // Packing works within each half: the halves come out as low, high, low, high.
        _mm256_storeu_si256 (target, _mm256_permute4x64_epi64 (_mm256_packus_epi16 (low, high), _MM_SHUFFLE (3, 1, 2, 0)));
    }

    return x;
}

#endif

/** col[i] = top[i] * (256 - fy) + bottom[i] * fy for i in [first, end); whether any is not zero. */
inline unsigned weighTwoRowsPlain (const juce::uint8* top, const juce::uint8* bottom, int fy, juce::uint16* col,
                                   int first, int end) noexcept
{
    unsigned any = 0;

    for (int i = first; i < end; ++i)
    {
        col[i] = (juce::uint16) ((int) top[i] * (256 - fy) + (int) bottom[i] * fy);
        any |= col[i];
    }

    return any;
}

#if ZOV_GLOW_WIDE
/** The same loop, which the compiler runs in the wider registers here. */
__attribute__ ((target ("avx2")))
unsigned weighTwoRowsWide (const juce::uint8* top, const juce::uint8* bottom, int fy, juce::uint16* col, int first, int end) noexcept
{
    return weighTwoRowsPlain (top, bottom, fy, col, first, end);
}
#endif

/** Blends colour into line[first, end) at the given levels, as PixelARGB::blend (colour, level)
    does, several pixels at a time where the processor has the lanes. */
void blendLevels (juce::PixelARGB* line, const juce::uint8* levels, int first, int end, juce::PixelARGB colour) noexcept
{
    int x = first;

   #if ZOV_GLOW_WIDE
    if (hasWideLanes)
        x = blendLevelsWide (line, levels, first, end, colour);
   #endif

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

/** Fills path, through transform, in white into a cleared single-channel mask, as
    Graphics::fillPath draws it there: a large mask's rows in bands on several threads. An edge
    table's rows do not depend on each other, so a table over a band of rows holds those rows
    just as one over the whole mask does, and the framework's own filler writes them. Every
    band's table runs through the whole path, so there are no more bands than cores. */
void fillMask (juce::Image& mask, const juce::Path& path, const juce::AffineTransform& transform)
{
    const auto bounds = mask.getBounds();

    if (! path.getBoundsTransformed (transform).getSmallestIntegerContainer().intersects (bounds))
        return;

    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readWrite);
    const auto bands = juce::jlimit (1, WorkerPool::shared().getMaxThreads(), (bounds.getHeight() + 63) / 64);
    const auto rowsPerBand = (bounds.getHeight() + bands - 1) / bands;

    // About as long as a blur pass over the same pixels a few dozen times.
    const auto cost = 32.0 * (double) bounds.getWidth() * (double) bounds.getHeight();

    splitAmongCores (bands, cost, [&] (int band, StripScratch&)
    {
        const auto rows = bounds.withY (band * rowsPerBand).withHeight (rowsPerBand).getIntersection (bounds);

        if (rows.isEmpty())
            return;

        juce::EdgeTable table (rows, path, transform);
        juce::RenderingHelpers::EdgeTableFillers::renderSolidFill (table, pixels, juce::Colours::white.getPixelARGB(), false,
                                                                   (juce::PixelAlpha*) nullptr);
    });
}

/** The passes along the rows (horizontal) or the columns of from's pixels, split among the
    cores, written to the same places of to (from itself, or pixels of the same size): of each row
    or column only the values [keepFirst, keepEnd) along it. */
void blurAlong (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to, bool horizontal, int passes,
                int keepFirst, int keepEnd)
{
    const auto length = horizontal ? from.width : from.height;
    const auto across = horizontal ? from.height : from.width;
    const auto cost = (double) from.width * (double) from.height * (double) passes;

    splitAmongCores ((across + kLanes - 1) / kLanes, cost, [&] (int strip, StripScratch& scratch)
    {
        blurStrip (StripPlace (from, horizontal, strip), StripPlace (to, horizontal, strip), length,
                   juce::jmin (kLanes, across - strip * kLanes), passes, keepFirst, keepEnd, scratch);
    });
}

void blurAlong (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to, bool horizontal, int passes)
{
    blurAlong (from, to, horizontal, passes, 0, horizontal ? from.width : from.height);
}

/** A single-channel image's pixels, all of them or the w x h block at (x, y). */
juce::Image::BitmapData pixelsOf (juce::Image& image)
{
    return { image, juce::Image::BitmapData::readWrite };
}

juce::Image::BitmapData pixelsOf (juce::Image& image, int x, int y, int w, int h)
{
    return { image, x, y, w, h, juce::Image::BitmapData::readWrite };
}

} // namespace

//==============================================================================
GlowMask::GlowMask (const juce::Path& path, int radius, juce::Rectangle<int> limit)
{
    make (path, radius, limit, nullptr);
}

GlowMask::GlowMask (const juce::Path& path, int radius, juce::Rectangle<int> limit, GlowMask&& previous)
{
    make (path, radius, limit, &previous);
    previous = {};
}

void GlowMask::make (const juce::Path& path, int radius, juce::Rectangle<int> limit, GlowMask* previous)
{
    if (path.isEmpty())
        return;

    radius = juce::jmax (1, radius);
    blurRadius = radius;
    reach = path.getBounds().getSmallestIntegerContainer().expanded (radius + 1);
    made = area = reach.getIntersection (limit);

    // Changing text is made over the whole of the limit, so that one halo follows another over
    // the same area as the text grows: past a radius of a few pixels the halo fades out well
    // within its reach, and the empty room beyond changes no level inside it (at most one on a
    // few of its faintest pixels for the largest).
    if (previous != nullptr && radius >= kRadiusFreeOfItsReach)
        made = area = limit;

    // As the framework: too small a mask to blur is no halo at all.
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
    {
        area = {};
        made = {};
        return;
    }

    // A halo that follows one of the same size takes over that one's images where nothing else
    // holds them (they are written over in place), so that text changing every frame does not
    // ask the allocator for several images of the canvas's size every frame. One made over the
    // very same area may also be made from that one's blur.
    const auto sameSize = previous != nullptr && previous->workings != nullptr
                          && previous->area.getWidth() == area.getWidth() && previous->area.getHeight() == area.getHeight();
    const auto follows = sameSize && previous->blurRadius == radius && previous->area == area;
    const auto owned = sameSize && previous->workings.use_count() == 1;
    const auto takeOver = [owned] (const juce::Image& image) { return owned && image.getReferenceCount() == 1; };

    juce::Image source;

    if (sameSize && takeOver (previous->workings->spare))
    {
        source = previous->workings->spare;
        source.clear (source.getBounds());
    }
    else
    {
        source = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    }

    fillMask (source, path, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));

    if (previous == nullptr)
    {
        blur (source, radius);
        mask = source;
        return;
    }

    const auto passes = 2 * radius;
    auto kept = std::make_shared<Workings>();
    kept->source = source;

    if (! (follows && reblurChanges (*previous, *kept, passes, takeOver)))
    {
        kept->rows = sameSize && takeOver (previous->workings->rows) ? previous->workings->rows : juce::Image();
        auto finished = sameSize && takeOver (previous->mask) ? previous->mask : juce::Image();
        blurWhole (*kept, passes, finished);
    }

    // The source before becomes the spare one for the next halo (its pixels are no longer needed).
    if (sameSize && takeOver (previous->workings->source))
        kept->spare = previous->workings->source;

    workings = std::move (kept);
}

void GlowMask::blurWhole (Workings& kept, int passes, juce::Image reuse)
{
    // Each pass reads one image and writes the next, with nothing copied in between.
    const auto w = area.getWidth(), h = area.getHeight();

    if (! kept.rows.isValid())
        kept.rows = juce::Image (juce::Image::SingleChannel, w, h, false, juce::SoftwareImageType());

    blurAlong (pixelsOf (kept.source), pixelsOf (kept.rows), true, passes);

    mask = reuse.isValid() ? reuse : juce::Image (juce::Image::SingleChannel, w, h, false, juce::SoftwareImageType());
    blurAlong (pixelsOf (kept.rows), pixelsOf (mask), false, passes);
}

bool GlowMask::reblurChanges (const GlowMask& previous, Workings& kept, int passes,
                              const std::function<bool (const juce::Image&)>& mayWriteOver)
{
    // The images of the halo before, to be written over, or copies of them.
    const auto reused = [&mayWriteOver] (const juce::Image& image) { return mayWriteOver (image) ? image : image.createCopy(); };

    // Where the new mask differs from the one before: rows [top, bottom], columns [left, right].
    const auto w = area.getWidth(), h = area.getHeight();
    int top = h, bottom = -1, left = w, right = -1;

    {
        const juce::Image::BitmapData before (previous.workings->source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData now (kept.source, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < h; ++y)
        {
            const auto* a = before.getLinePointer (y);
            const auto* b = now.getLinePointer (y);

            if (std::memcmp (a, b, (size_t) w) == 0)
                continue;

            top = juce::jmin (top, y);
            bottom = y;

            int first = 0, last = w - 1;

            while (a[first] == b[first])
                ++first;

            while (a[last] == b[last])
                --last;

            left = juce::jmin (left, first);
            right = juce::jmax (right, last);
        }
    }

    if (bottom < 0)
    {
        kept.rows = previous.workings->rows;
        mask = previous.mask;
        return true;
    }

    // Changed nearly all over (scrambled text): blurring it whole is cheaper than in parts.
    if (2 * (bottom - top + 1 + 2 * passes) > 3 * h)
        return false;

    // A value moves at most one pixel a pass, so along the rows only the changed rows are
    // blurred again, and they change at most passes pixels left and right of the change.
    kept.rows = reused (previous.workings->rows);
    const auto changed = bottom - top + 1;
    blurAlong (pixelsOf (kept.source, 0, top, w, changed), pixelsOf (kept.rows, 0, top, w, changed), true, passes);

    // Along the columns, those columns change at most passes pixels above and below the
    // changed rows. They are blurred over twice that reach: what lies past the window (taken as
    // empty) cannot get into the part kept within the passes, the only part written.
    const auto x0 = juce::jmax (0, left - passes), x1 = juce::jmin (w, right + 1 + passes);
    const auto y0 = juce::jmax (0, top - 2 * passes), y1 = juce::jmin (h, bottom + 1 + 2 * passes);
    const auto keep0 = juce::jmax (0, top - passes), keep1 = juce::jmin (h, bottom + 1 + passes);

    mask = reused (previous.mask);
    blurAlong (pixelsOf (kept.rows, x0, y0, x1 - x0, y1 - y0), pixelsOf (mask, x0, y0, x1 - x0, y1 - y0), false, passes,
               keep0 - y0, keep1 - y0);
    return true;
}

bool GlowMask::useBlurRegisters (BlurRegisters registers) noexcept
{
    if (! processorHas (registers))
        return false;

    blurRegisters = registers;
    return true;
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
        const std::vector<juce::uint8> emptyRow ((size_t) w, 0); // what lies above or below the mask

        for (int row = 0; row < bounds.getHeight(); ++row)
        {
            const auto start = startOfRow (row);
            const auto iy = (int) (start.second >> 16), fy = (int) (start.second >> 8) & 255;

            if (iy < -1 || iy >= h)
                continue;

            const auto* top = iy >= 0 ? source.getLinePointer (iy) : emptyRow.data();
            const auto* bottom = iy + 1 < h ? source.getLinePointer (iy + 1) : emptyRow.data();

            // The pixels whose four neighbours are not all outside the mask.
            const auto firstX = (int) juce::jlimit ((Fixed) 0, (Fixed) bounds.getWidth(), (-65536 - start.first + stepX - 1) / stepX);
            const auto endX = (int) juce::jlimit ((Fixed) 0, (Fixed) bounds.getWidth(), ((Fixed) w * 65536 - start.first + stepX - 1) / stepX);

            if (endX <= firstX)
                continue;

            const auto firstColumn = juce::jmax (0, (int) ((start.first + firstX * stepX) >> 16));
            const auto endColumn = juce::jmin (w, (int) ((start.first + (endX - 1) * stepX) >> 16) + 2);
            auto* col = columns.data() + 1;
            unsigned any = 0;

            // A single-channel mask's pixels lie side by side: the sums then run many at a time.
            if (source.pixelStride == 1)
            {
               #if ZOV_GLOW_WIDE
                if (hasWideLanes)
                    any = weighTwoRowsWide (top, bottom, fy, col, firstColumn, endColumn);
                else
               #endif
                    any = weighTwoRowsPlain (top, bottom, fy, col, firstColumn, endColumn);
            }
            else
            {
                for (int i = firstColumn; i < endColumn; ++i)
                {
                    col[i] = (juce::uint16) ((int) top[i * source.pixelStride] * (256 - fy) + (int) bottom[i * source.pixelStride] * fy);
                    any |= col[i];
                }
            }

            if (any == 0)
                continue;

            col[firstColumn - 1] = 0;
            col[endColumn] = 0;

            // Positions only grow along the row, so every column looked at lies in
            // [firstColumn - 1, endColumn - 1]. Drawn at its own width, the fraction is the same
            // for every pixel of the row.
            auto sx = start.first + firstX * stepX;

            if (stepX == 65536)
            {
                const auto fx = (int) (sx >> 8) & 255;
                const auto offset = (int) (sx >> 16) - firstX;

                for (int x = firstX; x < endX; ++x)
                    levels[(size_t) x] = (juce::uint8) (((int) col[x + offset] * (256 - fx) + (int) col[x + offset + 1] * fx + 0x8000) >> 16);
            }
            else
            {
                int x = firstX;

               #if ZOV_GLOW_WIDE
                if (__builtin_cpu_supports ("avx2"))
                {
                    x = resampleRowWide (col, w, sx, stepX, levels.data(), firstX, endX);
                    sx += (Fixed) (x - firstX) * stepX;
                }
               #endif

                for (; x < endX; ++x, sx += stepX)
                {
                    const auto ix = (int) (sx >> 16);
                    const auto fx = (int) (sx >> 8) & 255;
                    levels[(size_t) x] = (juce::uint8) (((int) col[ix] * (256 - fx) + (int) col[ix + 1] * fx + 0x8000) >> 16);
                }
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

    // Turned (the camera's sway): each row's samples cross the mask at a slant. Where all four
    // texels of a sample lie inside the mask, they are read without checks, eight pixels at a
    // time where the processor can; the levels of the row are then blended in one pass.
    std::vector<juce::uint8> levels ((size_t) bounds.getWidth() + 8, 0);
    const auto wideTurned = source.pixelStride == 1 && w >= 4 && h >= 2 && w < 16384 && h < 16384 && source.lineStride < 32768
                            && std::abs (stepX) < (1 << 20) && std::abs (stepY) < (1 << 20);

    for (int row = 0; row < bounds.getHeight(); ++row)
    {
        const auto start = startOfRow (row);
        const auto sx = start.first, sy = start.second;
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (row));
        const auto count = bounds.getWidth();

        // The pixels whose samples touch the mask at all, and those wholly inside it.
        const auto touching = stepsWithin (sx, stepX, -65536, (Fixed) w * 65536, count)
                                  .getIntersectionWith (stepsWithin (sy, stepY, -65536, (Fixed) h * 65536, count));

        if (touching.isEmpty())
            continue;

        auto inside = juce::Range<int> (touching.getStart(), touching.getStart());

       #if ZOV_GLOW_WIDE
        if (wideTurned && __builtin_cpu_supports ("avx2"))
            inside = stepsWithin (sx, stepX, 0, (Fixed) (w - 3) * 65536, count)
                         .getIntersectionWith (stepsWithin (sy, stepY, 0, (Fixed) (h - 1) * 65536, count))
                         .getIntersectionWith (touching);

        if (inside.isEmpty())
            inside = juce::Range<int> (touching.getStart(), touching.getStart());
       #else
        juce::ignoreUnused (wideTurned);
       #endif

        const auto sampleChecked = [&] (int x)
        {
            const auto px = sx + (Fixed) x * stepX, py = sy + (Fixed) x * stepY;
            const auto ix = (int) (px >> 16), iy = (int) (py >> 16);
            const auto fx = (int) (px >> 8) & 255, fy = (int) (py >> 8) & 255;
            const auto top = texel (ix, iy) * (256 - fx) + texel (ix + 1, iy) * fx;
            const auto bottom = texel (ix, iy + 1) * (256 - fx) + texel (ix + 1, iy + 1) * fx;
            levels[(size_t) x] = (juce::uint8) ((top * (256 - fy) + bottom * fy + 0x8000) >> 16);
        };

        for (int x = touching.getStart(); x < inside.getStart(); ++x)
            sampleChecked (x);

        auto x = inside.getStart();

       #if ZOV_GLOW_WIDE
        if (! inside.isEmpty())
            x = resampleTurnedRowWide (source.data, w, source.lineStride, sx + (Fixed) x * stepX, sy + (Fixed) x * stepY,
                                       stepX, stepY, levels.data(), x, inside.getEnd());
       #endif

        for (; x < touching.getEnd(); ++x)
            sampleChecked (x);

        blendLevels (line, levels.data(), touching.getStart(), touching.getEnd(), paint);
    }
}

void GlowMask::blur (juce::Image& image, int radius)
{
    if (image.getFormat() != juce::Image::SingleChannel || image.getWidth() <= 2 || image.getHeight() <= 2)
        return;

    // Along the rows first, then the columns, in place.
    const auto pixels = pixelsOf (image);
    blurAlong (pixels, pixels, true, 2 * radius);
    blurAlong (pixels, pixels, false, 2 * radius);
}
} // namespace zov
