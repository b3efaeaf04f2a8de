/*
 * Checks the analyser's momentary and short-term loudness against libebur128, fed the same stereo
 * audio one hop at a time, over several signals and sample rates. measure drives both meters side
 * by side and keeps one reading of each per hop. maxDifferenceFrom then compares the readings only
 * from a chosen hop on, once the windows are full. Two further tests pin an absolute -23 LUFS
 * reading and show the analyser's windows start out as silence.
 */
#include <gtest/gtest.h>

#include "core/AudioAnalyser.h"

#include <ebur128.h>

#include <cmath>
#include <functional>

using zov::AnalysisSnapshot;
using zov::AudioAnalyser;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Decibels to linear gain, so -20 dB gives 0.1 and -6 dB about 0.5.
float dbToGain (double dB) { return (float) std::pow (10.0, dB / 20.0); }

// One stereo test signal: sample index and sample rate in, left and right out.
using Generator = std::function<std::pair<float, float> (int, double)>;

// One entry per hop, in hop order, so an index is a hop number.
struct Readings
{
    std::vector<float> momentary, shortTerm;
};

/** Feeds the same audio, one hop at a time, to the analyser and to an independent BS.1770
    meter, and collects both meters' momentary and short-term readings at every hop end. */
void measure (const Generator& generator, double sampleRate, double seconds, Readings& ours, Readings& reference)
{
    auto analyser = std::make_unique<AudioAnalyser>();
    analyser->prepare (sampleRate, 512);
    const auto hop = analyser->getHopSize();
    // Integer division drops a partial last hop; 6 s at 48 kHz with 480-sample hops gives 600
    // hops.
    const auto hops = (int) (seconds * sampleRate) / hop;

    // The reference meter is built with only the momentary and short-term modes that are read
    // below; on failure ASSERT_NE returns from measure.
    auto* meter = ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_M | EBUR128_MODE_S);
    ASSERT_NE (meter, nullptr);

    juce::AudioBuffer<float> block (2, hop);
    // libebur128 takes interleaved frames, so each hop is written both to the planar buffer and as
    // L,R pairs here.
    std::vector<float> interleaved ((size_t) hop * 2);
    int sampleIndex = 0;

    for (int h = 0; h < hops; ++h)
    {
        for (int i = 0; i < hop; ++i, ++sampleIndex)
        {
            const auto [l, r] = generator (sampleIndex, sampleRate);
            block.setSample (0, i, l);
            block.setSample (1, i, r);
            interleaved[(size_t) (2 * i)] = l;
            interleaved[(size_t) (2 * i + 1)] = r;
        }

        // The hop number is passed as the transport time, so the snapshot drained next can be
        // traced to this hop.
        analyser->processBlock (block, 0.5f, false, (double) h, 120.0);
        AnalysisSnapshot snapshot;
        float strongest = 0.0f;
        // A hop number is never negative, so -1 left in place means the drain wrote no snapshot.
        snapshot.timeSeconds = -1.0;
        analyser->drainSnapshots (snapshot, strongest);
        ASSERT_EQ (snapshot.timeSeconds, (double) h) << "one snapshot per hop";
        ours.momentary.push_back (snapshot.lufsMomentary);
        ours.shortTerm.push_back (snapshot.lufsShortTerm);

        ebur128_add_frames_float (meter, interleaved.data(), (size_t) hop);
        double momentary = 0.0, shortTerm = 0.0;
        ebur128_loudness_momentary (meter, &momentary);
        ebur128_loudness_shortterm (meter, &shortTerm);
        reference.momentary.push_back ((float) momentary);
        reference.shortTerm.push_back ((float) shortTerm);
    }

    ebur128_destroy (&meter);
}

// Largest absolute gap from index first to the end of a; b must be at least as long as a.
float maxDifferenceFrom (const std::vector<float>& a, const std::vector<float>& b, size_t first)
{
    float worst = 0.0f;
    for (size_t i = first; i < a.size(); ++i)
        worst = juce::jmax (worst, std::abs (a[i] - b[i]));
    return worst;
}
} // namespace

TEST (AnalyserLoudness, AgreesWithAnIndependentMeterOnceTheWindowsAreFull)
{
    // Name labels the failure trace; the generator supplies both channels for each sample index.
    struct Case { const char* name; Generator generator; };

    const Case cases[] = {
        { "1 kHz sine -20 dBFS", [] (int i, double fs) { const auto x = dbToGain (-20) * (float) std::sin (twoPi * 1000 * i / fs); return std::pair { x, x }; } },
        { "100 Hz sine -6 dBFS", [] (int i, double fs) { const auto x = dbToGain (-6) * (float) std::sin (twoPi * 100 * i / fs); return std::pair { x, x }; } },
        { "40 Hz sine -12 dBFS", [] (int i, double fs) { const auto x = dbToGain (-12) * (float) std::sin (twoPi * 40 * i / fs); return std::pair { x, x }; } },
        { "10 kHz sine -35 dBFS", [] (int i, double fs) { const auto x = dbToGain (-35) * (float) std::sin (twoPi * 10000 * i / fs); return std::pair { x, x }; } },
        { "white noise",
          [random = std::make_shared<juce::Random> (11)] (int, double) { return std::pair { 0.3f * (random->nextFloat() * 2 - 1), 0.3f * (random->nextFloat() * 2 - 1) }; } },
        { "unequal channels: 440 Hz left, quiet noise right",
          [random = std::make_shared<juce::Random> (5)] (int i, double fs) { return std::pair { dbToGain (-10) * (float) std::sin (twoPi * 440 * i / fs), 0.02f * (random->nextFloat() * 2 - 1) }; } },
        { "level swelling at 0.7 Hz",
          [] (int i, double fs) { const auto env = 0.05 + 0.45 * (0.5 + 0.5 * std::sin (twoPi * 0.7 * i / fs));
                                  return std::pair { (float) (env * std::sin (twoPi * 2500 * i / fs)), (float) (0.5 * env * std::sin (twoPi * 700 * i / fs)) }; } },
    };

    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << sampleRate << " Hz");
            Readings ours, reference;
            measure (c.generator, sampleRate, 6.0, ours, reference);
            // More than 300 hops, so the short-term window fills before the signal ends.
            ASSERT_GT (ours.momentary.size(), 300u);

            // Momentary fills after 40 hops, short-term after 300 (0.4 s and 3 s).
            EXPECT_LT (maxDifferenceFrom (ours.momentary, reference.momentary, 39), 0.1f);
            EXPECT_LT (maxDifferenceFrom (ours.shortTerm, reference.shortTerm, 299), 0.1f);
            EXPECT_GT (ours.momentary.back(), -60.0f); // the comparison covered real levels
        }
    }
}

TEST (AnalyserLoudness, StereoSineAtMinus23dBFSReadsMinus23LUFS)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto amplitude = dbToGain (-23);
        Readings ours, reference;
        measure ([amplitude] (int i, double fs) { const auto x = amplitude * (float) std::sin (twoPi * 1000 * i / fs); return std::pair { x, x }; },
                 sampleRate, 4.0, ours, reference);

        // Each channel's mean square is a²/2, so the two channels sum to a², which is -23 dB. The
        // formula's -0.691 offset is cancelled by the K-weighting's gain of about that much at 1
        // kHz.
        EXPECT_NEAR (ours.momentary.back(), -23.0f, 0.05f);
        EXPECT_NEAR (ours.shortTerm.back(), -23.0f, 0.05f);
    }
}

TEST (AnalyserLoudness, WindowsStartFromSilence)
{
    // Entries not yet written count as silence, so a loud start reads low until the window fills.
    Readings ours, reference;
    measure ([] (int i, double fs) { const auto x = 0.5f * (float) std::sin (twoPi * 1000 * i / fs); return std::pair { x, x }; },
             48000.0, 3.5, ours, reference);

    const auto full = ours.momentary.back();
    // Hop 19 is the 20th of 40, so the window holds half the energy of a full one and reads
    // 10·log10 2 ≈ 3.01 dB below full.
    EXPECT_NEAR (ours.momentary[19], full - 10.0f * std::log10 (40.0f / 20.0f), 0.1f); // half the window
    // Likewise 150 of 300 hops is half the short-term window, 3.01 dB low.
    EXPECT_NEAR (ours.shortTerm[149], full - 10.0f * std::log10 (300.0f / 150.0f), 0.1f);
    // Hop 299 is the 300th, the first with the short-term window full.
    EXPECT_NEAR (ours.shortTerm[299], full, 0.05f);
}
