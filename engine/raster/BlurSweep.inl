// The passes of the halo blur over a strip, written once for every width of register. This
// body is included by GlowMask.cpp inside a namespace, under a processor target, that gives:
//   Vec                      a register of kVecLanes 16-bit levels
//   kVecLanes, kSweepPasses  the lanes of a register; the most passes one sweep makes
//   load, store              a register's levels at a Level*
//   add (a, b)               lane by lane
//   roundedThird (sum)       sum / 3 rounded to nearest (sums up to 765)
//   differs (a, b)           whether any lane differs
//   loadBytes, storeBytes    a register's levels from and to as many bytes
//   either (a, b)            the bits set in either
// and Level, kLanes from the file around it.

/** Step s of a sweep over blocks [first, end): pass k makes block first + s - k, once pass k - 1
    has made the block after it. before[k] and here[k] hold pass k's values at the block before
    the one it makes next and at that block itself. checked: some pass may not have started or
    may be done. (A function rather than a lambda: a lambda does not take on the processor
    target of the function it is written in.) */
template <int passes, bool checked>
inline void sweepStep (Level* values, int first, int end, int lane, int s, Vec* before, Vec* here, Vec outsideEnd,
                       juce::uint8* changed) noexcept
{
    Vec incoming {};

    #pragma GCC unroll 16
    for (int k = 0; k < passes; ++k)
    {
        const auto block = first + s - k;

        if constexpr (checked)
        {
            if (block < first)
            {
                // Pass k starts: it has its first block.
                if (block == first - 1)
                    here[k] = incoming;

                break;
            }

            if (block >= end)
            {
                // Pass k is done; the one after takes the block past the end as it is.
                incoming = outsideEnd;
                continue;
            }
        }

        const auto after = k > 0 ? incoming
                                 : (! checked || block + 1 < end ? load (levelsAt (values, block + 1, lane)) : outsideEnd);
        const auto made = roundedThird (add (add (before[k], here[k]), after));

        if (k == passes - 1)
        {
            if (differs (made, here[k]))
                changed[block] = 1;

            store (levelsAt (values, block, lane), made);
        }

        before[k] = here[k];
        here[k] = after;
        incoming = made;
    }
}

/** The passes a register's lanes at a time, each pass a block behind the one before it and
    working from the values that one has just made, kept in registers. */
template <int passes>
void sweepLanes (Level* values, int first, int end, juce::uint8* changed) noexcept
{
    const auto count = end - first;

    for (int lane = 0; lane < kLanes; lane += kVecLanes)
    {
        Vec before[(size_t) passes], here[(size_t) passes];
        const auto outsideFirst = load (levelsAt (values, first - 1, lane));
        const auto outsideEnd = load (levelsAt (values, end, lane));

        for (int k = 0; k < passes; ++k)
            before[k] = outsideFirst;

        here[0] = load (levelsAt (values, first, lane));

        // From step passes - 1 to step count - 2 every pass is at work inside the range and the
        // first one has the block after it to load.
        const auto steady = count - 1;
        int s = 0;

        for (; s < juce::jmin (passes - 1, steady); ++s)
            sweepStep<passes, true> (values, first, end, lane, s, before, here, outsideEnd, changed);

        for (; s < steady; ++s)
            sweepStep<passes, false> (values, first, end, lane, s, before, here, outsideEnd, changed);

        for (; s < count + passes - 1; ++s)
            sweepStep<passes, true> (values, first, end, lane, s, before, here, outsideEnd, changed);
    }
}

/** The sweep for passes, 1 to kSweepPasses, each count compiled with its registers. */
template <int... counts>
void sweepCounted (Level* values, int first, int end, int passes, juce::uint8* changed,
                   std::integer_sequence<int, counts...>) noexcept
{
    ((passes == counts + 1 ? sweepLanes<counts + 1> (values, first, end, changed) : void()), ...);
}

inline void sweepPasses (Level* values, int first, int end, int passes, juce::uint8* changed) noexcept
{
    sweepCounted (values, first, end, passes, changed, std::make_integer_sequence<int, kSweepPasses>());
}

/** A strip whose runs lie side by side in memory (a strip of the mask's columns): value i of
    every run from rows[i * stride], a full strip of kLanes runs, into blocks [0, length) of
    lanes. Returns whether any value is not zero. */
inline bool bytesIntoLanes (const juce::uint8* rows, size_t stride, int length, Level* lanes) noexcept
{
    Vec any {};

    for (int i = 0; i < length; ++i, rows += stride)
    {
        for (int lane = 0; lane < kLanes; lane += kVecLanes)
        {
            const auto v = loadBytes (rows + lane);
            store (levelsAt (lanes, i, lane), v);
            any = either (any, v);
        }
    }

    return differs (any, Vec {});
}

/** The other way: blocks [first, end) of a full strip's lanes out to rows[i * stride]. */
inline void lanesIntoBytes (const Level* lanes, juce::uint8* rows, size_t stride, int first, int end) noexcept
{
    rows += (size_t) first * stride;

    for (int i = first; i < end; ++i, rows += stride)
        for (int lane = 0; lane < kLanes; lane += kVecLanes)
            storeBytes (rows + lane, load (levelsAt (const_cast<Level*> (lanes), i, lane)));
}

/** steps[i] for i in [0, length]: whether block i differs from block i - 1 (the empty blocks
    either end of the strip taking part). */
inline void markSteps (const Level* lanes, int length, juce::uint8* steps) noexcept
{
    auto* values = const_cast<Level*> (lanes);

    for (int i = 0; i <= length; ++i)
    {
        bool step = false;

        for (int lane = 0; lane < kLanes && ! step; lane += kVecLanes)
            step = differs (load (levelsAt (values, i, lane)), load (levelsAt (values, i - 1, lane)));

        steps[i] = step ? 1 : 0;
    }
}
