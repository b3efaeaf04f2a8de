/*
 * Runs the built-in signal through a processor on a thread of its own, one 512-sample block per
 * 512/48000 s. The constructor prepares the processor and starts the thread; the destructor sets
 * the shared stop flag, joins, then releases the processor.
 */
#pragma once

#include "bench/HeadlessRenderer.h"
#include "core/VisualizerProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace zov
{
/** Feeds the processor in real time until told to stop, as an audio device would. */
class MusicFeeder
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit MusicFeeder (VisualizerProcessor& p) : processor (p)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        // Started only after prepareToPlay, so the first block meets a prepared processor.
        thread = std::thread ([this] { run(); });
    }

    ~MusicFeeder()
    {
        stop = true;
        thread.join();
        // After the join, so no block is still running when resources go.
        processor.releaseResources();
    }

private:
    void run()
    {
        SyntheticSignal signal (sampleRate);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto blockTime = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();

        while (! stop)
        {
            block.clear();
            signal.render (block, blockSize);
            processor.processBlock (block, midi);

            // Steps from the last deadline, not from now, so time spent processing never adds
            // drift: each block is due 10.67 ms after the one before.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
            std::this_thread::sleep_until (next);
        }
    }

    VisualizerProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace zov
