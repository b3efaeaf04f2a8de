#include <gtest/gtest.h>

#include "bench/HeadlessRenderer.h"
#include "engine/raster/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <sched.h>

using namespace zov;

namespace
{
int threadsOfThisProcess()
{
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        juce::ignoreUnused (entry);
        ++count;
    }

    return count;
}

/** Four long glowing lines whose intros loop: every frame blurs halos anew, inside the bands
    and side by side before them. */
void glowingLinesThatChange (VisualSettings& s)
{
    s.setValue (P::cv_trigger, 1);
    s.setValue (P::cv_loop, 2.0);

    for (int line = 0; line < 4; ++line)
    {
        const auto offset = 22 * line;
        s.setValue (P::t1_on + offset, true);
        s.setValue (P::t1_size + offset, 0.2);
        s.setValue (P::t1_glow + offset, 1.0);
        s.setValue (P::t1_text + offset, juce::String ("SHARED THREADS FOR EVERY EDITOR IN THE HOST"));
        s.setValue (P::t1_bounce + offset, 1.0);
        s.setValue (P::t1_anim + offset, 2 + line % 5);
    }
}
} // namespace

// This file's program keeps itself to three cores before anything draws (as taskset would), so
// the machine's own count cannot pass for the process's. Three editors drawing at once in one
// host, then one alone: the drawing starts at most two threads (the caller of each job being
// the third worker), however many engines there are, and they stay for the next frames.
TEST (SharedWorkerThreads, ThreeEnginesDrawingAtOnceStartNoMoreThreadsThanTheCores)
{
    cpu_set_t allowed;
    ASSERT_EQ (sched_getaffinity (0, sizeof (allowed), &allowed), 0);

    if (CPU_COUNT (&allowed) < 3)
        GTEST_SKIP() << "fewer than three cores";

    cpu_set_t three;
    CPU_ZERO (&three);

    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 3; ++cpu)
        if (CPU_ISSET (cpu, &allowed) && ++taken > 0)
            CPU_SET (cpu, &three);

    ASSERT_EQ (sched_setaffinity (0, sizeof (three), &three), 0);
    ASSERT_EQ (WorkerPool::getNumUsableCores(), 3);

    RenderJob job;
    job.width = 540;
    job.height = 960;

    std::vector<std::unique_ptr<HeadlessRenderer>> renderers;
    std::vector<juce::Image> images;

    for (int i = 0; i < 3; ++i)
    {
        renderers.push_back (std::make_unique<HeadlessRenderer> (job));
        ASSERT_TRUE (renderers.back()->isReady()) << renderers.back()->getError();
        glowingLinesThatChange (renderers.back()->getProcessor().settings);
        renderers.back()->getEngine().finishLoadingPictures();
        images.push_back (renderers.back()->createFrameImage());
    }

    // A thread started and joined first, so that anything the runtime starts with the first
    // thread of a process (ThreadSanitizer's own) is counted in before.
    std::thread ([] {}).join();
    const auto before = threadsOfThisProcess();

    const auto drawFrames = [&] (size_t engine)
    {
        for (int frame = 0; frame < 20; ++frame)
        {
            renderers[engine]->advanceFrame();
            renderers[engine]->paintFrame (images[engine]);
        }
    };

    // The editors' own threads are counted as well while they draw: three of them, and at most
    // two workers beside them.
    auto most = before;

    {
        std::atomic<int> drawing { 3 };
        std::vector<std::thread> editors;

        for (size_t i = 0; i < renderers.size(); ++i)
            editors.emplace_back ([&, i] { drawFrames (i); --drawing; });

        while (drawing > 0)
        {
            most = juce::jmax (most, threadsOfThisProcess());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        for (auto& editor : editors)
            editor.join();
    }

    const auto afterThree = threadsOfThisProcess();
    drawFrames (0);
    const auto afterOne = threadsOfThisProcess();

    EXPECT_LE (most - before, 3 + 2) << "threads while three engines draw at once: their own three and the workers";
    EXPECT_LE (afterThree - before, 2) << "threads left by three engines drawing at once";
    EXPECT_EQ (afterOne, afterThree) << "one engine drawing after them starts no more";

    // The frames were drawn, not skipped: the glowing text lit a part of every canvas.
    for (const auto& image : images)
    {
        int lit = 0;

        for (int y = 0; y < image.getHeight(); y += 8)
            for (int x = 0; x < image.getWidth(); x += 8)
                lit += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;

        EXPECT_GT (lit, 50);
    }

    sched_setaffinity (0, sizeof (allowed), &allowed);
}
