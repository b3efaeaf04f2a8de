// Counts heap allocations made on the audio path. This program replaces the global allocation
// functions with versions that count while a thread-local flag is up; under the sanitisers,
// which bring their own malloc, only operator new is counted.

#include <gtest/gtest.h>

#include "core/VisualizerProcessor.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // Under AddressSanitizer or ThreadSanitizer the C allocation functions are left alone and only
 // operator new counts. The HeapBlock check and the scratch-growth test below are then compiled
 // out.
 #define KADO_COUNT_MALLOC 0
#else
 #define KADO_COUNT_MALLOC 1
#endif

namespace
{
// thread_local keeps allocations made by other threads at the same moment out of the count for the
// thread under test.
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

inline void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}

// A zero size is raised to one byte because operator new must return a distinct non-null pointer,
// and malloc (0) may return null, which would throw here.
void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// posix_memalign needs an alignment that is a multiple of sizeof (void*), so smaller ones are
// raised: with 8-byte pointers, an alignment of 4 becomes 8. On failure it returns a non-zero
// code.
void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* p = nullptr;
    if (posix_memalign (&p, juce::jmax (sizeof (void*), (std::size_t) alignment), size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

/** Counts the allocations of the current thread while it lives. */
struct AllocationCounter
{
    // The constructor resets the count before raising the flag, so count() gives only what
    // happened since. The destructor lowers the flag but keeps the count.
    AllocationCounter() { allocationCount = 0; countingAllocations = true; }
    ~AllocationCounter() { countingAllocations = false; }
    long count() const { return allocationCount; }
};
} // namespace

// operator new, every form; the matching deletes go straight to free.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
// The nothrow forms reuse the throwing path and turn its bad_alloc into a null result.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocateOrThrow (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocateOrThrow (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
// Every block above comes from malloc or posix_memalign, and free releases both, so the sized and
// aligned deletes need no separate path.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#if KADO_COUNT_MALLOC
// The framework's heap blocks (audio buffers among them) use malloc directly: count those too.
extern "C"
{
// These are glibc's own entry points. The replacements below forward to them, so counting a malloc
// never calls the replaced malloc again.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

// free is not replaced, so only allocations count; a realloc counts once whether it grows, shrinks
// or moves the block.
void* malloc (std::size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size) { noteAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size) { noteAllocation(); return __libc_realloc (p, size); }
}
#endif

namespace
{
// Reports a playing transport at three seconds and 128 bpm, so the processor's play-head path
// runs; rows without a head pass nullptr instead.
class PlayingHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSeconds (3.0);
        info.setBpm (128.0);
        return info;
    }
};

// A low thump every 200 ms over noise, so hops find kicks and the whole analysis runs.
template <typename SampleType>
void fillMusic (juce::AudioBuffer<SampleType>& buffer, int numSamples, juce::int64& position, double sampleRate)
{
    // position carries on across calls, so consecutive blocks form one continuous signal. In the
    // allocation test, the double block continues from where the float block ended.
    for (int i = 0; i < numSamples; ++i, ++position)
    {
        // t is the time since the last 200 ms boundary: at 48 kHz, position 9600 gives t = 0 and
        // the thump restarts. Its 55 Hz sine decays as exp (-25 t), to about 0.37 of its start
        // after 40 ms.
        const auto t = std::fmod ((double) position / sampleRate, 0.2);
        const auto x = 0.8 * std::exp (-t * 25.0) * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t)
                     + 0.05 * std::sin ((double) position * 0.37);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, (SampleType) (c == 0 ? x : -0.7 * x));
    }
}
} // namespace

// Checks the counter itself. The new int and the vector's storage give at least two counts, and a
// HeapBlock counts only when malloc is replaced.
TEST (ProcessorAllocation, TheCounterSeesAllocations)
{
    long seen = 0;
    {
        AllocationCounter counter;
        std::unique_ptr<int> p (new int (3));
        std::vector<float> v (100);
        seen = counter.count();
    }
    EXPECT_GE (seen, 2);

   #if KADO_COUNT_MALLOC
    {
        AllocationCounter counter;
        juce::HeapBlock<float> block (100);
        seen = counter.count();
    }
    EXPECT_GE (seen, 1);
   #endif
}

TEST (ProcessorAllocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    struct Case { double sampleRate; int preparedSize; bool mono; bool playHead; };
    // The rows cover four rates, prepared sizes from 256 to 4096, a mono layout and a missing play
    // head.
    const Case cases[] = {
        { 48000.0, 512, false, true },
        { 44100.0, 1024, false, false },
        { 96000.0, 256, true, true },
        { 192000.0, 4096, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, prepared for " << c.preparedSize
                                         << (c.mono ? ", mono" : ", stereo"));
        zov::VisualizerProcessor processor;
        PlayingHead head;
        processor.setPlayHead (c.playHead ? &head : nullptr);
        // The mono layout is set before prepareToPlay, so the processor prepares for one channel.
        if (c.mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (processor.setBusesLayout (layout));
        }
        processor.prepareToPlay (c.sampleRate, c.preparedSize);

        const auto channels = c.mono ? 1 : 2;
        juce::AudioBuffer<float> floats (channels, c.preparedSize);
        juce::AudioBuffer<double> doubles (channels, c.preparedSize);
        juce::MidiBuffer midi;
        juce::int64 position = 0;
        juce::Random random (42);

        // Two seconds of blocks of every size up to the prepared one, both precisions.
        for (auto done = 0.0; done < 2.0 * c.sampleRate;)
        {
            // nextInt (n) returns 0 to n - 1, so sizes run from 1 up to and including the prepared
            // size.
            const auto size = 1 + random.nextInt (c.preparedSize);
            // These wrappers refer to the channels of floats and doubles, and they are built
            // outside the counted scope.
            juce::AudioBuffer<float> floatBlock (floats.getArrayOfWritePointers(), channels, size);
            juce::AudioBuffer<double> doubleBlock (doubles.getArrayOfWritePointers(), channels, size);
            fillMusic (floatBlock, size, position, c.sampleRate);
            fillMusic (doubleBlock, size, position, c.sampleRate);

            long allocations = 0;
            {
                // Only the two processBlock calls run inside the counter; filling, wrapping and
                // draining all stay outside it.
                AllocationCounter counter;
                processor.processBlock (floatBlock, midi);
                processor.processBlock (doubleBlock, midi);
                allocations = counter.count();
            }
            ASSERT_EQ (allocations, 0) << "block of " << size;
            // The samples of both calls count, so at 48 kHz the loop runs until 96000 samples of
            // both precisions together have been processed.
            done += 2 * size;

            zov::AnalysisSnapshot latest; // drained as the editor would, so the ring never fills
            float strongest = 0.0f;
            processor.analyser.drainSnapshots (latest, strongest);
        }
        // A kick count above zero shows that the analysis really ran, so the zero allocations did
        // not come from a skipped path.
        EXPECT_GT (processor.analyser.getKickCount(), 0) << "the kick path ran";
    }
}

#if KADO_COUNT_MALLOC
TEST (ProcessorAllocation, OnlyADoubleBlockLongerThanAnyBeforeGrowsTheScratchBuffer)
{
    zov::VisualizerProcessor processor;
    processor.prepareToPlay (44100.0, 0); // scratch of one sample per channel
    juce::MidiBuffer midi;

    // The block is made and cleared before the counter starts, so only processBlock's own
    // allocations count.
    auto allocationsFor = [&] (int size)
    {
        juce::AudioBuffer<double> block (2, size);
        block.clear();
        AllocationCounter counter;
        processor.processBlock (block, midi);
        return counter.count();
    };

    // One sample fits the scratch buffer from prepare, while 3000 samples need it grown. The
    // second 3000 and then 100 fit what is already there, so neither allocates.
    EXPECT_EQ (allocationsFor (1), 0);
    EXPECT_GT (allocationsFor (3000), 0);
    EXPECT_EQ (allocationsFor (3000), 0);
    EXPECT_EQ (allocationsFor (100), 0);
}
#endif
