// Measures the audio analyser at 48 kHz stereo in 512-sample blocks, and an independent
// loudness meter (momentary and short-term) on the same audio for scale.
//
//   analyser_bench [seconds of audio, default 120]

#include "core/AudioAnalyser.h"

#include <ebur128.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Ten seconds of something music-like: a decaying low thump every half second, a chord, a hat.
juce::AudioBuffer<float> makeMaterial()
{
    const auto length = (int) (10 * sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (1);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto beat = std::fmod (t, 0.5);
        const auto kick = 0.8 * std::exp (-beat * 18.0) * std::sin (twoPi * (50.0 + 80.0 * std::exp (-beat * 30.0)) * beat);
        const auto chord = 0.1 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
        const auto hat = std::fmod (t, 0.25) < 0.02 ? 0.05 * (random.nextDouble() * 2 - 1) : 0.0;
        audio.setSample (0, i, (float) (kick + chord + hat));
        audio.setSample (1, i, (float) (kick + 0.8 * chord - hat));
    }

    return audio;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? juce::jmax (10.0, std::atof (argv[1])) : 120.0;
    const auto material = makeMaterial();
    const auto materialLength = material.getNumSamples();
    const auto totalFrames = (std::int64_t) (seconds * sampleRate) / blockSize * blockSize;

    // The analyser, drained once per block as the editor would.
    auto analyser = std::make_unique<zov::AudioAnalyser>();
    analyser->prepare (sampleRate, blockSize);
    zov::AnalysisSnapshot latest;
    float strongestKick = 0.0f;
    int kicks = 0;

    auto start = std::chrono::steady_clock::now();
    for (std::int64_t frame = 0; frame < totalFrames; frame += blockSize)
    {
        const auto offset = (int) (frame % (materialLength - blockSize));
        const juce::AudioBuffer<float> block (const_cast<float* const*> (material.getArrayOfReadPointers()), 2, offset, blockSize);
        analyser->processBlock (block, 0.5f, true, (double) frame / sampleRate, 120.0);
        kicks += analyser->drainSnapshots (latest, strongestKick);
    }
    const auto analyserSeconds = secondsSince (start);

    // The reference meter on the same blocks, reading both loudness values once per block.
    auto* meter = ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_M | EBUR128_MODE_S);
    std::vector<float> interleaved ((size_t) materialLength * 2);
    for (int i = 0; i < materialLength; ++i)
    {
        interleaved[(size_t) (2 * i)] = material.getSample (0, i);
        interleaved[(size_t) (2 * i + 1)] = material.getSample (1, i);
    }
    double momentary = 0.0, shortTerm = 0.0, checksum = 0.0;

    start = std::chrono::steady_clock::now();
    for (std::int64_t frame = 0; frame < totalFrames; frame += blockSize)
    {
        const auto offset = (size_t) (frame % (materialLength - blockSize));
        ebur128_add_frames_float (meter, interleaved.data() + 2 * offset, (size_t) blockSize);
        ebur128_loudness_momentary (meter, &momentary);
        ebur128_loudness_shortterm (meter, &shortTerm);
        checksum += momentary + shortTerm;
    }
    const auto referenceSeconds = secondsSince (start);
    ebur128_destroy (&meter);

    const auto audioSeconds = (double) totalFrames / sampleRate;
    const auto analyserNs = analyserSeconds * 1e9 / (double) totalFrames;
    const auto referenceNs = referenceSeconds * 1e9 / (double) totalFrames;
    const auto realTimeFactor = audioSeconds / analyserSeconds;

    std::printf ("audio: %.0f s at 48 kHz stereo, %d-sample blocks\n", audioSeconds, blockSize);
    std::printf ("analyser:          %7.2f ns per frame, %8.0fx real time (%d kicks, last M %.1f / S %.1f LUFS)\n",
                 analyserNs, realTimeFactor, kicks, latest.lufsMomentary, latest.lufsShortTerm);
    std::printf ("loudness meter M|S: %7.2f ns per frame, %8.0fx real time (last M %.1f / S %.1f LUFS, checksum %.0f)\n",
                 referenceNs, audioSeconds / referenceSeconds, momentary, shortTerm, checksum);
    std::printf ("analyser / meter time ratio: %.2f\n", analyserSeconds / referenceSeconds);
    std::printf ("target >= 500x real time on one core: %s\n", realTimeFactor >= 500.0 ? "met" : "MISSED");

    return realTimeFactor >= 500.0 ? 0 : 1;
}
