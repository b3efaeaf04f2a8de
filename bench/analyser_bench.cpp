// Measures the audio analyser at 48 kHz stereo in 512-sample blocks, and an independent
// loudness meter (momentary and short-term, read after every block) on the same audio for scale.
//
//   analyser_bench [number of 10-second passes, default 12]

#include "core/AudioAnalyser.h"

#include <ebur128.h>

#include <algorithm>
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

// Runs `pass` over the material `passes` times and returns the fastest and the median pass in
// seconds: the fastest pass is the figure least disturbed by other work on the machine.
template <typename Pass>
std::pair<double, double> timePasses (int passes, Pass&& pass)
{
    std::vector<double> times;
    for (int i = 0; i < passes; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        pass();
        times.push_back (secondsSince (start));
    }
    std::sort (times.begin(), times.end());
    return { times.front(), times[times.size() / 2] };
}
} // namespace

int main (int argc, char** argv)
{
    const auto passes = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 12;
    const auto material = makeMaterial();
    const auto framesPerPass = material.getNumSamples() / blockSize * blockSize;
    const auto passSeconds = framesPerPass / sampleRate;

    // The analyser, drained once per block as the editor would.
    auto analyser = std::make_unique<zov::AudioAnalyser>();
    analyser->prepare (sampleRate, blockSize);
    zov::AnalysisSnapshot latest;
    float strongestKick = 0.0f;
    int kicks = 0;

    const auto analyserTimes = timePasses (passes, [&]
    {
        for (int offset = 0; offset < framesPerPass; offset += blockSize)
        {
            const juce::AudioBuffer<float> block (const_cast<float* const*> (material.getArrayOfReadPointers()), 2, offset, blockSize);
            analyser->processBlock (block, 0.5f, true, offset / sampleRate, 120.0);
            kicks += analyser->drainSnapshots (latest, strongestKick);
        }
    });

    // The reference meter on the same blocks, reading both loudness values once per block.
    auto* meter = ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_M | EBUR128_MODE_S);
    std::vector<float> interleaved ((size_t) material.getNumSamples() * 2);
    for (int i = 0; i < material.getNumSamples(); ++i)
    {
        interleaved[(size_t) (2 * i)] = material.getSample (0, i);
        interleaved[(size_t) (2 * i + 1)] = material.getSample (1, i);
    }
    double momentary = 0.0, shortTerm = 0.0, checksum = 0.0;

    const auto meterTimes = timePasses (passes, [&]
    {
        for (int offset = 0; offset < framesPerPass; offset += blockSize)
        {
            ebur128_add_frames_float (meter, interleaved.data() + 2 * (size_t) offset, (size_t) blockSize);
            ebur128_loudness_momentary (meter, &momentary);
            ebur128_loudness_shortterm (meter, &shortTerm);
            checksum += momentary + shortTerm;
        }
    });
    ebur128_destroy (&meter);

    // The same meter fed without reading: its filtering alone (each reading sums whole windows).
    meter = ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_M | EBUR128_MODE_S);
    const auto feedOnlyTimes = timePasses (passes, [&]
    {
        for (int offset = 0; offset < framesPerPass; offset += blockSize)
            ebur128_add_frames_float (meter, interleaved.data() + 2 * (size_t) offset, (size_t) blockSize);
    });
    ebur128_destroy (&meter);

    auto nsPerFrame = [&] (double seconds) { return seconds * 1e9 / framesPerPass; };
    const auto realTimeFactor = passSeconds / analyserTimes.first;

    std::printf ("audio: %d passes of %.1f s at 48 kHz stereo, %d-sample blocks; fastest pass (median)\n",
                 passes, passSeconds, blockSize);
    std::printf ("analyser:           %6.2f ns per frame (%6.2f), %5.0fx real time (%5.0fx)\n",
                 nsPerFrame (analyserTimes.first), nsPerFrame (analyserTimes.second),
                 realTimeFactor, passSeconds / analyserTimes.second);
    std::printf ("loudness meter M|S: %6.2f ns per frame (%6.2f), %5.0fx real time (%5.0fx)\n",
                 nsPerFrame (meterTimes.first), nsPerFrame (meterTimes.second),
                 passSeconds / meterTimes.first, passSeconds / meterTimes.second);
    std::printf ("  frames only:      %6.2f ns per frame (%6.2f), %5.0fx real time (%5.0fx)\n",
                 nsPerFrame (feedOnlyTimes.first), nsPerFrame (feedOnlyTimes.second),
                 passSeconds / feedOnlyTimes.first, passSeconds / feedOnlyTimes.second);
    std::printf ("meter time / analyser time: %.2f (frames only: %.2f)\n",
                 meterTimes.first / analyserTimes.first, feedOnlyTimes.first / analyserTimes.first);
    std::printf ("last readings: analyser M %.1f / S %.1f LUFS, meter M %.1f / S %.1f LUFS; %d kicks (checksum %.0f)\n",
                 latest.lufsMomentary, latest.lufsShortTerm, momentary, shortTerm, kicks, checksum);
    std::printf ("target >= 500x real time on one core: %s\n", realTimeFactor >= 500.0 ? "met" : "MISSED");

    return realTimeFactor >= 500.0 ? 0 : 1;
}
