#include <gtest/gtest.h>

#include "core/AudioAnalyser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>

using zov::AnalysisSnapshot;
using zov::AudioAnalyser;
using zov::SnapshotRing;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Two channels (or one) of test signal, fed to an analyser in blocks.
struct Signal
{
    std::vector<float> left, right; // right empty: a one-channel buffer

    int length() const { return (int) left.size(); }
};

Signal sine (int numSamples, double frequency, double sampleRate, float amplitudeLeft, float amplitudeRight)
{
    Signal s;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = std::sin (twoPi * frequency * i / sampleRate);
        s.left.push_back ((float) (amplitudeLeft * x));
        s.right.push_back ((float) (amplitudeRight * x));
    }
    return s;
}

struct BlockInfo
{
    bool isPlaying = false;
    double timeSeconds = 0.0;
    double bpm = 120.0;
    float kickSensitivity = 0.5f;
};

// Feeds [start, start + count) of a signal as one block. Returns true when at least one
// snapshot was waiting afterwards; latest then holds the newest.
void process (AudioAnalyser& analyser, Signal& signal, int start, int count, const BlockInfo& info)
{
    float* channels[2] = { signal.left.data() + start, signal.right.empty() ? nullptr : signal.right.data() + start };
    const juce::AudioBuffer<float> block (channels, signal.right.empty() ? 1 : 2, count);
    analyser.processBlock (block, info.kickSensitivity, info.isPlaying, info.timeSeconds, info.bpm);
}

bool feedBlock (AudioAnalyser& analyser, Signal& signal, int start, int count, const BlockInfo& info,
                AnalysisSnapshot& latest, float& strongestKick, int& kicks)
{
    process (analyser, signal, start, count, info);

    latest.kickCount = -1; // marks whether the drain wrote anything
    kicks = analyser.drainSnapshots (latest, strongestKick);
    return latest.kickCount >= 0;
}

// Feeds the whole signal in blocks of at most blockSize and returns the newest snapshot.
AnalysisSnapshot feedAll (AudioAnalyser& analyser, Signal& signal, int blockSize, const BlockInfo& info = {})
{
    AnalysisSnapshot latest, newest;
    float strongest = 0.0f;
    int kicks = 0;

    for (int start = 0; start < signal.length(); start += blockSize)
        if (feedBlock (analyser, signal, start, juce::jmin (blockSize, signal.length() - start), info, latest, strongest, kicks))
            newest = latest;

    return newest;
}

bool allFinite (const AnalysisSnapshot& s)
{
    auto ok = [] (double v) { return std::isfinite (v); };
    bool result = ok (s.rmsLeft) && ok (s.rmsRight) && ok (s.peakLeft) && ok (s.peakRight)
               && ok (s.lufsMomentary) && ok (s.lufsShortTerm) && ok (s.bass) && ok (s.mid) && ok (s.high)
               && ok (s.width) && ok (s.flux) && ok (s.kick) && ok (s.timeSeconds) && ok (s.bpm);
    for (auto v : s.spectrum) result = result && ok (v);
    for (auto v : s.waveform) result = result && ok (v);
    return result;
}

void expectSameSnapshot (const AnalysisSnapshot& a, const AnalysisSnapshot& b)
{
    EXPECT_EQ (a.rmsLeft, b.rmsLeft);
    EXPECT_EQ (a.rmsRight, b.rmsRight);
    EXPECT_EQ (a.peakLeft, b.peakLeft);
    EXPECT_EQ (a.peakRight, b.peakRight);
    EXPECT_EQ (a.lufsMomentary, b.lufsMomentary);
    EXPECT_EQ (a.lufsShortTerm, b.lufsShortTerm);
    EXPECT_EQ (a.bass, b.bass);
    EXPECT_EQ (a.mid, b.mid);
    EXPECT_EQ (a.high, b.high);
    EXPECT_EQ (a.width, b.width);
    EXPECT_EQ (a.flux, b.flux);
    EXPECT_EQ (a.kick, b.kick);
    EXPECT_EQ (a.kickCount, b.kickCount);
    for (int i = 0; i < AnalysisSnapshot::numBands; ++i)
        ASSERT_EQ (a.spectrum[i], b.spectrum[i]) << "band " << i;
    for (int i = 0; i < 2 * AnalysisSnapshot::waveformLength; ++i)
        ASSERT_EQ (a.waveform[i], b.waveform[i]) << "waveform " << i;
}

// Reference band edges, straight from the definition: 128 log-spaced bands from 30 Hz to 16 kHz.
double bandEdgeHz (int i) { return 30.0 * std::pow (533.3333129882813, i / 128.0); }
} // namespace

//==============================================================================
TEST (AudioAnalyser, PrepareSetsFftSizeHopAndWindowsForEverySampleRate)
{
    struct Case { double rate; int order, fftSize, hop, momentary, shortTerm; double storedRate; };
    const Case cases[] = {
        { 8000.0, 11, 2048, 128, 25, 188, 8000.0 },
        { 22050.0, 11, 2048, 221, 40, 299, 22050.0 },
        { 44100.0, 11, 2048, 441, 40, 300, 44100.0 },
        { 48000.0, 11, 2048, 480, 40, 300, 48000.0 },
        { 50000.0, 11, 2048, 500, 40, 300, 50000.0 },
        { 88200.0, 12, 4096, 882, 40, 300, 88200.0 },
        { 96000.0, 12, 4096, 960, 40, 300, 96000.0 },
        { 100000.0, 12, 4096, 1000, 40, 300, 100000.0 },
        { 176400.0, 13, 8192, 1764, 40, 300, 176400.0 },
        { 192000.0, 13, 8192, 1920, 40, 300, 192000.0 },
        { 0.0, 11, 2048, 480, 40, 300, 48000.0 },
        { -44100.0, 11, 2048, 480, 40, 300, 48000.0 },
        { std::numeric_limits<double>::quiet_NaN(), 11, 2048, 480, 40, 300, 48000.0 },
        // Rates no device runs at: not finite, as 48 kHz; finite, clamped to what the tables fit.
        { std::numeric_limits<double>::infinity(), 11, 2048, 480, 40, 300, 48000.0 },
        { -std::numeric_limits<double>::infinity(), 11, 2048, 480, 40, 300, 48000.0 },
        { 768000.0, 13, 8192, 7680, 40, 300, 768000.0 },
        { 1.0e12, 13, 8192, 7680, 40, 300, 768000.0 },
        { std::numeric_limits<double>::max(), 13, 8192, 7680, 40, 300, 768000.0 },
        { 1000.0, 11, 2048, 128, 3, 23, 1000.0 },
        { 1.0e-300, 11, 2048, 128, 3, 23, 1000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto analyser = std::make_unique<AudioAnalyser>();
        analyser->prepare (c.rate, 512);

        EXPECT_EQ (analyser->getSampleRate(), c.storedRate);
        EXPECT_EQ (analyser->getFftOrder(), c.order);
        EXPECT_EQ (analyser->getFftSize(), c.fftSize);
        EXPECT_EQ (analyser->getHopSize(), c.hop);
        EXPECT_EQ (analyser->getMomentaryBlocks(), c.momentary);
        EXPECT_EQ (analyser->getShortTermBlocks(), c.shortTerm);

        // A snapshot comes exactly when a hop is complete.
        auto signal = sine (c.hop, 440.0, analyser->getSampleRate(), 0.5f, 0.5f);
        AnalysisSnapshot latest;
        float strongest = 0.0f;
        int kicks = 0;
        EXPECT_FALSE (feedBlock (*analyser, signal, 0, c.hop - 1, {}, latest, strongest, kicks));
        EXPECT_TRUE (feedBlock (*analyser, signal, c.hop - 1, 1, {}, latest, strongest, kicks));
    }
}

TEST (AudioAnalyser, UnpreparedAnalyserIgnoresBlocks)
{
    auto analyser = std::make_unique<AudioAnalyser>();
    auto signal = sine (48000, 440.0, 48000.0, 1.0f, 1.0f);
    AnalysisSnapshot latest;
    float strongest = 0.0f;
    int kicks = 0;
    EXPECT_FALSE (feedBlock (*analyser, signal, 0, signal.length(), {}, latest, strongest, kicks));
}

TEST (AudioAnalyser, KWeightingAt48kHzMatchesThePublishedCoefficients)
{
    auto analyser = std::make_unique<AudioAnalyser>();
    analyser->prepare (48000.0, 512);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& shelf = analyser->getPreFilter (channel);
        EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-9);
        EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-9);
        EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-9);
        EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-9);
        EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-9);

        const auto& highPass = analyser->getRlbFilter (channel);
        EXPECT_EQ (highPass.b0, 1.0);
        EXPECT_EQ (highPass.b1, -2.0);
        EXPECT_EQ (highPass.b2, 1.0);
        EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-9);
        EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-9);
    }
}

TEST (AudioAnalyser, LufsFromMeanSquare)
{
    EXPECT_FLOAT_EQ (zov::lufsFromMeanSquare (1.0), -0.691f);
    EXPECT_FLOAT_EQ (zov::lufsFromMeanSquare (0.01), -20.691f);
    EXPECT_FLOAT_EQ (zov::lufsFromMeanSquare (1.0e-10), -70.0f);
    EXPECT_FLOAT_EQ (zov::lufsFromMeanSquare (0.0), -70.0f);
    EXPECT_FLOAT_EQ (zov::lufsFromMeanSquare (-1.0), -70.0f);
}

TEST (AudioAnalyser, SilenceGivesFloorValues)
{
    auto analyser = std::make_unique<AudioAnalyser>();
    analyser->prepare (48000.0, 512);
    Signal silence { std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f) };
    const auto s = feedAll (*analyser, silence, 512);

    EXPECT_EQ (s.rmsLeft, 0.0f);
    EXPECT_EQ (s.rmsRight, 0.0f);
    EXPECT_EQ (s.peakLeft, 0.0f);
    EXPECT_EQ (s.peakRight, 0.0f);
    EXPECT_EQ (s.lufsMomentary, -70.0f);
    EXPECT_EQ (s.lufsShortTerm, -70.0f);
    EXPECT_EQ (s.bass, 0.0f);
    EXPECT_EQ (s.mid, 0.0f);
    EXPECT_EQ (s.high, 0.0f);
    EXPECT_EQ (s.width, 0.0f);
    EXPECT_EQ (s.flux, 0.0f);
    EXPECT_EQ (s.kick, 0.0f);
    EXPECT_EQ (s.kickCount, 0);
    for (auto level : s.spectrum)
        EXPECT_EQ (level, 0.0f);
}

TEST (AudioAnalyser, BinCentredSineReadsItsLevelPlusTiltInEveryBandHoldingTheBin)
{
    struct Case { double rate; int bin; float amplitude; };
    const Case cases[] = {
        { 48000.0, 43, 1.0f },     // ~1008 Hz, full scale: clamps to 1
        { 48000.0, 43, 0.01f },    // -40 dB near 1 kHz: tilt about 0
        { 48000.0, 344, 0.001f },  // -60 dB near 8 kHz: tilt about +13.5 dB
        { 48000.0, 9, 0.1f },      // -20 dB near 211 Hz: tilt about -10 dB
        { 96000.0, 100, 0.01f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, bin " << c.bin << ", amplitude " << c.amplitude);
        auto analyser = std::make_unique<AudioAnalyser>();
        analyser->prepare (c.rate, 512);
        const auto n = analyser->getFftSize();
        const auto binHz = c.rate / n;

        auto signal = sine (n * 4, c.bin * binHz, c.rate, c.amplitude, c.amplitude);
        const auto s = feedAll (*analyser, signal, 512);

        EXPECT_NEAR (s.peakLeft, c.amplitude, c.amplitude * 1e-3);
        EXPECT_NEAR (s.rmsLeft, c.amplitude / std::sqrt (2.0f), c.amplitude * 0.03f); // a hop holds no whole number of periods

        int holdingBands = 0;
        for (int b = 0; b < 128; ++b)
        {
            const auto lo = bandEdgeHz (b), hi = bandEdgeHz (b + 1);
            const auto lowBin = juce::jlimit (1, n / 2 - 1, (int) std::floor (lo / binHz));
            const auto highBin = juce::jlimit (lowBin + 1, n / 2, (int) std::ceil (hi / binHz));
            if (c.bin < lowBin || c.bin >= highBin)
                continue;

            ++holdingBands;
            const auto dB = 20.0 * std::log10 (c.amplitude);
            const auto tilt = 4.5 * std::log2 (std::sqrt (lo * hi) / 1000.0);
            const auto expected = juce::jlimit (0.0, 1.0, (dB + tilt + 66.0) / 60.0);
            EXPECT_NEAR (s.spectrum[b], expected, 2e-3) << "band " << b;
        }
        EXPECT_GE (holdingBands, 1);
    }
}

// Bass, mid and high are the mean levels of the bands centred below 160 Hz, from 160 Hz to
// 2.5 kHz, and above. A tone a bin or two either side of each split lights the bands next to it,
// so a split in the wrong place moves lit bands into the wrong mean.
TEST (AudioAnalyser, BandGroupsSplitAt160HzAnd2500Hz)
{
    struct Case { int bin; int group; };
    const Case cases[] = {
        { 6, 0 },   // 140.6 Hz
        { 8, 1 },   // 187.5 Hz
        { 98, 1 },  // 2296.9 Hz
        { 110, 2 }, // 2578.1 Hz
    };

    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        auto analyser = std::make_unique<AudioAnalyser>();
        analyser->prepare (rate, 512);
        const auto n = analyser->getFftSize();
        const auto frequency = c.bin * rate / n;
        SCOPED_TRACE (testing::Message() << frequency << " Hz");

        auto signal = sine (n * 4, frequency, rate, 0.1f, 0.1f);
        const auto s = feedAll (*analyser, signal, 512);

        float sum[3] = {};
        int count[3] = {};

        for (int b = 0; b < 128; ++b)
        {
            const auto centre = std::sqrt (bandEdgeHz (b) * bandEdgeHz (b + 1));
            const auto group = centre < 160.0 ? 0 : (centre < 2500.0 ? 1 : 2);
            sum[group] += s.spectrum[b];
            ++count[group];
        }

        const float groups[] = { s.bass, s.mid, s.high };

        for (int g = 0; g < 3; ++g)
        {
            ASSERT_GT (count[g], 0);
            EXPECT_NEAR (groups[g], sum[g] / (float) count[g], 1e-5f) << "group " << g;
        }

        EXPECT_GT (groups[c.group], 0.0f);
        for (int g = 0; g < 3; ++g)
            if (g != c.group)
                EXPECT_LT (groups[g], groups[c.group]) << "group " << g;
    }
}

TEST (AudioAnalyser, OneChannelIsAnalysedAsIdenticalLeftAndRight)
{
    auto mono = std::make_unique<AudioAnalyser>();
    auto stereo = std::make_unique<AudioAnalyser>();
    mono->prepare (44100.0, 512);
    stereo->prepare (44100.0, 512);

    auto twoChannels = sine (44100, 220.0, 44100.0, 0.3f, 0.3f);
    juce::Random random (7);
    for (size_t i = 0; i < twoChannels.left.size(); ++i)
        twoChannels.right[i] = twoChannels.left[i] += 0.1f * (random.nextFloat() - 0.5f);
    Signal oneChannel { twoChannels.left, {} };

    const auto m = feedAll (*mono, oneChannel, 300);
    const auto s = feedAll (*stereo, twoChannels, 300);

    EXPECT_GT (m.rmsLeft, 0.1f);
    EXPECT_EQ (m.rmsLeft, m.rmsRight);
    EXPECT_EQ (m.peakLeft, m.peakRight);
    EXPECT_EQ (m.width, 0.0f);
    EXPECT_EQ (m.lufsMomentary, s.lufsMomentary);
    EXPECT_EQ (m.lufsShortTerm, s.lufsShortTerm);
    for (int i = 0; i < AnalysisSnapshot::waveformLength; ++i)
        ASSERT_EQ (m.waveform[i], m.waveform[AnalysisSnapshot::waveformLength + i]);
}

TEST (AudioAnalyser, WidthFollowsTheSideShare)
{
    struct Case { float left, right, width; };
    const Case cases[] = {
        { 0.5f, -0.5f, 1.0f }, // opposite phase
        { 0.5f, 0.5f, 0.0f },  // identical
        { 0.5f, 0.25f, 0.2f }, // side/mid energy 1/9
        { 0.5f, 0.0f, 1.0f },  // one side only: side energy equals mid energy
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.left << " / " << c.right);
        auto analyser = std::make_unique<AudioAnalyser>();
        analyser->prepare (48000.0, 512);
        auto signal = sine (4800, 997.0, 48000.0, c.left, c.right);
        EXPECT_NEAR (feedAll (*analyser, signal, 512).width, c.width, 1e-5);
    }
}

TEST (AudioAnalyser, InfinitiesNaNsAndSamplesFarBeyondFullScaleCountAsZero)
{
    auto clean = sine (9600, 440.0, 48000.0, 0.5f, 0.4f);
    auto poisoned = clean;
    const float bad[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::signaling_NaN(),
                          std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0e30f, -1001.0f };
    constexpr int numBad = (int) std::size (bad);

    for (int i = 0; i < 40; ++i)
    {
        const auto pos = (size_t) (i * 233 + 17);
        poisoned.left[pos] = bad[i % numBad];
        poisoned.right[pos + 5] = bad[(i + 1) % numBad];
        clean.left[pos] = 0.0f;
        clean.right[pos + 5] = 0.0f;
    }

    auto a = std::make_unique<AudioAnalyser>();
    auto b = std::make_unique<AudioAnalyser>();
    a->prepare (48000.0, 512);
    b->prepare (48000.0, 512);
    const auto fromClean = feedAll (*a, clean, 480);
    const auto fromPoisoned = feedAll (*b, poisoned, 480);

    EXPECT_TRUE (allFinite (fromPoisoned));
    EXPECT_GT (fromPoisoned.lufsMomentary, -30.0f);
    expectSameSnapshot (fromClean, fromPoisoned);
}

TEST (AudioAnalyser, SamplesUpToSixtyDecibelsAboveFullScaleAreMeasured)
{
    // Hot but real: a mix far above full scale still reads as loud, not as silence.
    auto hot = sine (9600, 440.0, 48000.0, 999.0f, 999.0f);
    auto analyser = std::make_unique<AudioAnalyser>();
    analyser->prepare (48000.0, 512);
    const auto s = feedAll (*analyser, hot, 480);

    EXPECT_TRUE (allFinite (s));
    EXPECT_NEAR (s.peakLeft, 999.0f, 1.0f);
    EXPECT_GT (s.lufsMomentary, 50.0f);
}

TEST (AudioAnalyser, KicksAndLoudnessRecoverWithinASecondOfMusicAfterAnyInput)
{
    constexpr double rate = 48000.0;
    constexpr int hop = 480, second = 48000;

    // Music-like: a decaying low thump every half second over a chord.
    const auto music = [] (int length)
    {
        Signal s;
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            const auto beat = std::fmod (t, 0.5);
            const auto kick = 0.8 * std::exp (-beat * 18.0) * std::sin (twoPi * (50.0 + 80.0 * std::exp (-beat * 30.0)) * beat);
            const auto chord = 0.1 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t));
            s.left.push_back ((float) (kick + chord));
            s.right.push_back ((float) (kick + 0.8 * chord));
        }
        return s;
    };

    // One snapshot per hop-sized block.
    const auto run = [] (AudioAnalyser& analyser, Signal& signal)
    {
        std::vector<AnalysisSnapshot> snapshots;
        AnalysisSnapshot latest;
        float strongest = 0.0f;
        int kicks = 0;

        for (int start = 0; start + hop <= signal.length(); start += hop)
            if (feedBlock (analyser, signal, start, hop, {}, latest, strongest, kicks))
                snapshots.push_back (latest);

        return snapshots;
    };

    const auto flt = std::numeric_limits<float>::max();
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case { const char* what; std::function<float (float music)> sample; };
    const Case cases[] = {
        { "music times 1e30", [] (float x) { return x * 1.0e30f; } },
        { "the largest float, either sign", [flt] (float x) { return x < 0.0f ? -flt : flt; } },
        { "not a number", [] (float) { return std::numeric_limits<float>::quiet_NaN(); } },
        { "plus infinity", [inf] (float) { return inf; } },
        { "infinities of both signs", [inf] (float x) { return x < 0.0f ? -inf : inf; } },
    };

    auto fresh = std::make_unique<AudioAnalyser>();
    fresh->prepare (rate, hop);
    auto tune = music (2 * second);
    const auto expected = run (*fresh, tune);
    ASSERT_EQ ((int) expected.size(), 200);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto hostile = music (second);
        for (auto* channel : { &hostile.left, &hostile.right })
            for (auto& x : *channel)
                x = c.sample (x);

        auto analyser = std::make_unique<AudioAnalyser>();
        analyser->prepare (rate, hop);
        const auto duringHostile = run (*analyser, hostile);
        auto again = music (2 * second);
        const auto after = run (*analyser, again);
        ASSERT_EQ (after.size(), expected.size());

        for (const auto& s : duringHostile)
            ASSERT_TRUE (allFinite (s));

        int kicksExpected = 0, kicksAfter = 0;

        for (size_t i = 0; i < after.size(); ++i)
        {
            ASSERT_TRUE (allFinite (after[i])) << "hop " << i;

            if (i < 100)
                continue; // the first second of music may still differ

            EXPECT_EQ (after[i].kick, expected[i].kick) << "hop " << i;
            EXPECT_NEAR (after[i].lufsMomentary, expected[i].lufsMomentary, 0.01f) << "hop " << i;
            EXPECT_NEAR (after[i].lufsShortTerm, expected[i].lufsShortTerm, 0.01f) << "hop " << i;
            kicksExpected += expected[i].kick > 0.0f ? 1 : 0;
            kicksAfter += after[i].kick > 0.0f ? 1 : 0;
        }

        EXPECT_GE (kicksExpected, 2) << "the music itself kicks twice a second";
        EXPECT_EQ (kicksAfter, kicksExpected);
    }
}

TEST (AudioAnalyser, HopsRunAcrossBlockBoundariesAndCarryTheirBlocksTransport)
{
    auto analyser = std::make_unique<AudioAnalyser>();
    analyser->prepare (48000.0, 512);
    auto signal = sine (960, 440.0, 48000.0, 0.5f, 0.5f);
    AnalysisSnapshot latest;
    float strongest = 0.0f;
    int kicks = 0;

    ASSERT_TRUE (feedBlock (*analyser, signal, 0, 512, { true, 1.5, 90.0 }, latest, strongest, kicks));
    EXPECT_TRUE (latest.isPlaying);
    EXPECT_EQ (latest.timeSeconds, 1.5);
    EXPECT_EQ (latest.bpm, 90.0);

    ASSERT_TRUE (feedBlock (*analyser, signal, 512, 448, { false, 2.0, 140.0 }, latest, strongest, kicks));
    EXPECT_FALSE (latest.isPlaying);
    EXPECT_EQ (latest.timeSeconds, 2.0);
    EXPECT_EQ (latest.bpm, 140.0);

    // Irregular blocks: one snapshot per 480 samples, whatever the block sizes.
    juce::Random random (3);
    auto long_ = sine (48000 * 2, 300.0, 48000.0, 0.5f, 0.5f);
    int snapshots = 0;
    for (int start = 0; start < long_.length();)
    {
        const auto count = juce::jmin (1 + random.nextInt (480), long_.length() - start);
        snapshots += feedBlock (*analyser, long_, start, count, {}, latest, strongest, kicks) ? 1 : 0;
        start += count;
    }
    EXPECT_EQ (snapshots, 96000 / 480);
}

//==============================================================================
namespace
{
// A low tone whose level steps up by `ratio` after two seconds at `quietLevel`.
Signal lowToneStep (double sampleRate, float quietLevel, float ratio, int totalSamples, int stepAt)
{
    Signal s;
    for (int i = 0; i < totalSamples; ++i)
    {
        const auto level = i < stepAt ? quietLevel : quietLevel * ratio;
        const auto x = (float) (level * std::sin (twoPi * 60.0 * i / sampleRate));
        s.left.push_back (x);
        s.right.push_back (x);
    }
    return s;
}

// A 60 Hz tone whose amplitude grows by 10 % per 10 ms: the kick band rises fast enough at
// every hop to count as a kick whenever the refractory time allows.
Signal growingLowTone (double sampleRate, int totalSamples)
{
    Signal s;
    for (int i = 0; i < totalSamples; ++i)
    {
        const auto level = 0.003 * std::pow (1.1, i / (sampleRate / 100.0));
        const auto x = (float) (juce::jmin (1.0, level) * std::sin (twoPi * 60.0 * i / sampleRate));
        s.left.push_back (x);
        s.right.push_back (x);
    }
    return s;
}
} // namespace

TEST (AudioAnalyser, KickSensitivitySetsTheThreshold)
{
    struct Case { float ratio, sensitivity; bool kick; };
    const Case cases[] = {
        { 1.414f, 1.0f, true },   // energy x2 clears G = 1.3
        { 1.414f, 0.0f, false },  // but not G = 2.8
        { 2.5f, 0.0f, true },     // energy x6.25 clears G = 2.8
        { 1.0f, 1.0f, false },    // no rise, no kick
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << c.ratio << ", sensitivity " << c.sensitivity);
        auto analyser = std::make_unique<AudioAnalyser>();
        analyser->prepare (48000.0, 512);
        auto signal = lowToneStep (48000.0, 0.1f, c.ratio, 48000 * 3, 48000 * 2);

        BlockInfo info;
        info.kickSensitivity = c.sensitivity;
        AnalysisSnapshot latest;
        float strongest = 0.0f;
        int kicks = 0, kicksAfterStep = 0;
        float strongestAfterStep = 0.0f;
        for (int start = 0; start < signal.length(); start += 512)
        {
            feedBlock (*analyser, signal, start, 512, info, latest, strongest, kicks);
            if (start >= 48000 * 2)
            {
                kicksAfterStep += kicks;
                strongestAfterStep = juce::jmax (strongestAfterStep, strongest);
            }
        }

        EXPECT_EQ (kicksAfterStep > 0, c.kick);
        if (c.kick)
        {
            EXPECT_GE (strongestAfterStep, 0.2f);
            EXPECT_LE (strongestAfterStep, 1.0f);
        }
    }
}

//==============================================================================
namespace
{
constexpr int kickHop = 480, kickFftSize = 2048; // at 48 kHz

// The kick band's energy E at the end of every hop of a 48 kHz signal fed from its start, worked
// out from the samples: the last fftSize samples under a Hann window, the bins from 35 Hz up to
// 150 Hz, each magnitude scaled so that a full-scale sine on a bin reads 1.
std::vector<double> kickBandEnergies (const std::vector<float>& samples)
{
    const auto binHz = 48000.0 / kickFftSize;
    const auto lo = juce::jmax (1, (int) (35.0 / binHz)), hi = juce::jmax (lo + 1, (int) std::ceil (150.0 / binHz));

    std::vector<std::complex<double>> basis;
    for (int k = lo; k <= hi; ++k)
        for (int i = 0; i < kickFftSize; ++i)
            basis.push_back ((0.5 - 0.5 * std::cos (twoPi * i / (kickFftSize - 1))) * std::polar (1.0, -twoPi * k * i / kickFftSize));

    std::vector<double> energies;
    for (int end = kickHop; end <= (int) samples.size(); end += kickHop)
    {
        double energy = 0.0;
        for (int k = 0; k <= hi - lo; ++k)
        {
            std::complex<double> sum;
            for (int i = juce::jmax (0, kickFftSize - end); i < kickFftSize; ++i)
                sum += (double) samples[(size_t) (end - kickFftSize + i)] * basis[(size_t) (k * kickFftSize + i)];
            energy += std::norm (sum * (4.0 / kickFftSize));
        }
        energies.push_back (energy);
    }
    return energies;
}

// The kick rule applied to those energies, hop by hop, as the strength each hop must report (0
// for none): E must rise by more than 8 % on the hop before, lie above the floor of 1e-5 and above
// the slow average times G = 1.3 + 1.5 (1 - sensitivity), 0.11 s or more after the last kick.
// clearOfEdges is false when a decision lies within 1 % of a boundary, where rounding decides.
struct KickPrediction { std::vector<float> strengths; bool clearOfEdges = true; };

KickPrediction predictKicks (const std::vector<double>& energies, float sensitivity)
{
    const auto g = 1.3 + 1.5 * (1.0 - (double) sensitivity);
    const auto refractory = (int) (48000 * 0.11);
    KickPrediction prediction;
    double previous = 0.0, average = 0.0;
    int sinceKick = 1 << 20;

    for (const auto energy : energies)
    {
        // Each condition as a ratio that must exceed 1.
        const double ratios[] = { energy / (previous * 1.08), energy / 1.0e-5, energy / (average * g) };
        const auto kick = sinceKick > refractory && std::all_of (std::begin (ratios), std::end (ratios), [] (double r) { return r > 1.0; });

        if (sinceKick > refractory)
        {
            const auto clearlyFails = std::any_of (std::begin (ratios), std::end (ratios), [] (double r) { return r < 0.99; });
            const auto clearlyHolds = std::all_of (std::begin (ratios), std::end (ratios), [] (double r) { return r > 1.01; });
            prediction.clearOfEdges = prediction.clearOfEdges && (clearlyFails || clearlyHolds);
        }

        prediction.strengths.push_back (kick ? (float) juce::jlimit (0.2, 1.0, (energy / juce::jmax (average, 1.0e-12) - g) / (2.0 * g) + 0.35) : 0.0f);
        sinceKick = (kick ? 0 : sinceKick) + kickHop;
        previous = energy;
        average = 0.96 * average + 0.04 * energy;
    }

    return prediction;
}

// Feeds one channel at 48 kHz in blocks of one hop and holds every hop's kick to the rule. The
// hops that kicked.
std::vector<int> kicksHeldToTheRule (const std::vector<float>& samples, float sensitivity)
{
    const auto prediction = predictKicks (kickBandEnergies (samples), sensitivity);
    EXPECT_TRUE (prediction.clearOfEdges) << "a decision on the edge of the rule: choose another level or step";

    auto analyser = std::make_unique<AudioAnalyser>();
    analyser->prepare (48000.0, kickHop);
    Signal signal { samples, {} };
    BlockInfo info;
    info.kickSensitivity = sensitivity;
    std::vector<int> kickHops;
    int mismatches = 0;

    for (int hop = 0; hop < (int) prediction.strengths.size(); ++hop)
    {
        AnalysisSnapshot latest;
        float strongest = 0.0f;
        int kicks = 0;
        EXPECT_TRUE (feedBlock (*analyser, signal, hop * kickHop, kickHop, info, latest, strongest, kicks));

        if (std::abs (latest.kick - prediction.strengths[(size_t) hop]) > 1.0e-4f && ++mismatches <= 3)
            ADD_FAILURE() << "hop " << hop << ": kick " << latest.kick << ", the rule gives " << prediction.strengths[(size_t) hop];

        if (kicks > 0)
            kickHops.push_back (hop);
    }

    return kickHops;
}

float fromDecibels (float dbfs) { return juce::Decibels::decibelsToGain (dbfs); }
} // namespace

// Sixteen beats of 60 Hz, 100 ms each, twice a second, each from silence, so that no average
// holds them back: below the energy floor a beat is no kick however sensitive the detector, above
// it every beat is one. The floor lies near -51.8 dBFS for this tone.
TEST (AudioAnalyser, QuietLowBeatsFireNoKickBelowTheEnergyFloor)
{
    struct Case { float peakDbfs; int kicks; };
    const Case cases[] = {
        { -80.0f, 0 },
        { -53.0f, 0 },  // its loudest hop three quarters of the floor
        { -50.0f, 16 }, // half as much again
        { -20.0f, 16 },
    };

    for (const auto& c : cases)
    {
        for (const auto sensitivity : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << c.peakDbfs << " dBFS, sensitivity " << sensitivity);
            std::vector<float> samples;
            for (int i = 0; i < 16 * 24000; ++i)
            {
                const auto t = i % 24000;
                samples.push_back (t < 4800 ? (float) (fromDecibels (c.peakDbfs) * std::sin (twoPi * 60.0 * t / 48000.0)) : 0.0f);
            }

            EXPECT_EQ ((int) kicksHeldToTheRule (samples, sensitivity).size(), c.kicks);
        }
    }
}

// A steady 60 Hz tone, then from a hop's end on its energy times a step, and from there on times
// a growth each hop: the average has settled by then. A step's rise peaks near 0.94 of the step
// over the average, and each pair of steps lies just below and just above the threshold
// G = 1.3 + 1.5 (1 - sensitivity) of its sensitivity. A steady growth leaves the average far
// behind, so only the rise of 8 % a hop decides.
TEST (AudioAnalyser, KickThresholdFollowsTheSensitivityAcrossLevels)
{
    struct Case { float levelDbfs, energyStep, growthPerHop, sensitivity; int kicks; };
    const Case cases[] = {
        { -20.0f, 2.95f, 1.0f, 0.0f, 0 }, // G = 2.8
        { -20.0f, 3.15f, 1.0f, 0.0f, 1 },
        { -40.0f, 2.12f, 1.0f, 0.5f, 0 }, // G = 2.05
        { -40.0f, 2.24f, 1.0f, 0.5f, 1 },
        { -30.0f, 1.30f, 1.0f, 1.0f, 0 }, // G = 1.3
        { -30.0f, 1.36f, 1.0f, 1.0f, 1 },
        { -60.0f, 5.0f, 1.0f, 1.0f, 0 },  // well over G, but under the energy floor
        { -40.0f, 1.0f, 1.06f, 1.0f, 0 }, // twice the average and more, but 6 % a hop
        { -40.0f, 1.0f, 1.11f, 1.0f, 4 }, // 11 % a hop: a kick whenever the refractory time allows
    };

    constexpr int stepAt = 150 * kickHop;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.levelDbfs << " dBFS, energy x" << juce::String (c.energyStep, 2)
                                         << " then x" << juce::String (c.growthPerHop, 2) << " a hop, sensitivity " << c.sensitivity);
        std::vector<float> samples;
        for (int i = 0; i < 200 * kickHop; ++i)
        {
            const auto after = juce::jmax (0, i - stepAt);
            const auto energy = i < stepAt ? 1.0 : c.energyStep * std::pow ((double) c.growthPerHop, (double) after / kickHop);
            samples.push_back ((float) (fromDecibels (c.levelDbfs) * std::sqrt (energy) * std::sin (twoPi * 60.0 * i / 48000.0)));
        }

        const auto kickHops = kicksHeldToTheRule (samples, c.sensitivity);
        EXPECT_EQ (std::count_if (kickHops.begin(), kickHops.end(), [] (int hop) { return hop >= stepAt / kickHop; }), c.kicks);
    }
}

TEST (AudioAnalyser, KicksRespectTheRefractoryTime)
{
    auto analyser = std::make_unique<AudioAnalyser>();
    analyser->prepare (48000.0, 512);
    auto signal = growingLowTone (48000.0, 512 * 60);

    AnalysisSnapshot latest;
    float strongest = 0.0f;
    int kicks = 0;
    std::vector<int> kickBlocks;
    for (int block = 0; block < 60; ++block)
    {
        feedBlock (*analyser, signal, block * 512, 512, { false, 0.0, 120.0, 1.0f }, latest, strongest, kicks);
        EXPECT_LE (kicks, 1);
        if (kicks > 0)
        {
            kickBlocks.push_back (block);
            EXPECT_EQ (latest.kickCount, (int) kickBlocks.size());
        }
    }

    // 5280 samples of refractory time: with 512-sample blocks the next kick comes in the
    // eleventh block after the kick's block at the earliest, and with a steadily rising low
    // band exactly then.
    ASSERT_GE (kickBlocks.size(), 3u);
    for (size_t i = 1; i < kickBlocks.size(); ++i)
        EXPECT_EQ (kickBlocks[i] - kickBlocks[i - 1], 11);

    // Within one long block the refractory time only restarts at its end: one kick at most.
    auto longBlocks = std::make_unique<AudioAnalyser>();
    longBlocks->prepare (48000.0, 4800);
    for (int block = 0; block < 6; ++block)
    {
        feedBlock (*longBlocks, signal, block * 4800, 4800, { false, 0.0, 120.0, 1.0f }, latest, strongest, kicks);
        EXPECT_LE (kicks, 1);
    }
    EXPECT_GE (longBlocks->getKickCount(), 2);
}

TEST (AudioAnalyser, SecondPrepareKeepsKickCountAndWaitingSnapshots)
{
    auto analyser = std::make_unique<AudioAnalyser>();
    analyser->prepare (48000.0, 512);
    auto signal = growingLowTone (48000.0, 512 * 30);
    feedAll (*analyser, signal, 512, { false, 0.0, 120.0, 1.0f });
    const auto kicksBefore = analyser->getKickCount();
    ASSERT_GE (kicksBefore, 1);

    // One snapshot left waiting across the restart.
    auto marker = sine (480, 440.0, 48000.0, 0.25f, 0.25f);
    process (*analyser, marker, 0, 480, { true, 42.0, 100.0 });

    analyser->prepare (44100.0, 256);
    AnalysisSnapshot latest;
    float strongest = 0.0f;
    int kicks = 0;
    analyser->drainSnapshots (latest, strongest);
    EXPECT_EQ (latest.timeSeconds, 42.0);

    auto again = growingLowTone (44100.0, 441 * 60);
    int kicksAfter = 0;
    for (int start = 0; start < again.length() && kicksAfter == 0; start += 441)
    {
        feedBlock (*analyser, again, start, 441, { false, 0.0, 120.0, 1.0f }, latest, strongest, kicks);
        kicksAfter += kicks;
    }
    ASSERT_EQ (kicksAfter, 1);
    EXPECT_EQ (latest.kickCount, kicksBefore + 1);
}

TEST (AudioAnalyser, WaveformWindowStartsAtARisingZeroCrossing)
{
    auto check = [] (Signal signal, bool expectCrossing)
    {
        auto analyser = std::make_unique<AudioAnalyser>();
        analyser->prepare (48000.0, 512);
        const auto total = signal.length();
        ASSERT_EQ (total % 480, 0);
        const auto s = feedAll (*analyser, signal, 480);

        // Reference: search 512 samples from 1536 before the end for the last non-positive
        // mono sample before a rise above 0.
        auto start = total - 1536;
        bool found = false;
        for (int h = 0; h < 512 && ! found; ++h)
        {
            const auto j = total - 1536 + h;
            const auto here = (signal.left[(size_t) j] + signal.right[(size_t) j]) * 0.5f;
            const auto next = (signal.left[(size_t) j + 1] + signal.right[(size_t) j + 1]) * 0.5f;
            if (here <= 0.0f && next > 0.0f)
            {
                start = j;
                found = true;
            }
        }
        EXPECT_EQ (found, expectCrossing);

        for (int i = 0; i < AnalysisSnapshot::waveformLength; ++i)
        {
            ASSERT_EQ (s.waveform[i], signal.left[(size_t) (start + 2 * i)]) << i;
            ASSERT_EQ (s.waveform[AnalysisSnapshot::waveformLength + i], signal.right[(size_t) (start + 2 * i)]) << i;
        }
    };

    // Left and right differ so the two halves and the mono search are told apart.
    Signal tone;
    for (int i = 0; i < 4800; ++i)
    {
        tone.left.push_back ((float) std::sin (twoPi * 110.0 * (i + 37) / 48000.0));
        tone.right.push_back ((float) (0.5 * std::sin (twoPi * 110.0 * (i + 37) / 48000.0) + 0.1 * std::sin (i * 0.01)));
    }
    check (tone, true);

    // Never non-positive: no crossing, the window starts 1536 samples before the newest one.
    Signal ramp;
    for (int i = 0; i < 4800; ++i)
    {
        ramp.left.push_back (0.1f + (float) i * 1.0e-5f);
        ramp.right.push_back (0.2f + (float) i * 2.0e-5f);
    }
    check (ramp, false);
}

//==============================================================================
TEST (SnapshotRing, KeepsFifteenDropsTheSixteenthAndDrainsInOrder)
{
    auto ring = std::make_unique<SnapshotRing>();
    AnalysisSnapshot s, latest;
    float strongest = 5.0f;

    latest.timeSeconds = -7.0;
    EXPECT_EQ (ring->drain (latest, strongest), 0);
    EXPECT_EQ (strongest, 0.0f);
    EXPECT_EQ (latest.timeSeconds, -7.0);

    for (int i = 0; i < 15; ++i)
    {
        s.timeSeconds = i;
        EXPECT_TRUE (ring->push (s)) << i;
    }
    s.timeSeconds = 15;
    EXPECT_FALSE (ring->push (s));

    EXPECT_EQ (ring->drain (latest, strongest), 0);
    EXPECT_EQ (latest.timeSeconds, 14.0);

    s.timeSeconds = 99;
    EXPECT_TRUE (ring->push (s));
    EXPECT_EQ (ring->drain (latest, strongest), 0);
    EXPECT_EQ (latest.timeSeconds, 99.0);
}

TEST (SnapshotRing, DrainCountsKicksAndKeepsTheStrongest)
{
    auto ring = std::make_unique<SnapshotRing>();
    AnalysisSnapshot s, latest;
    const float kicks[] = { 0.0f, 0.4f, 0.3f };
    for (int i = 0; i < 3; ++i)
    {
        s.kick = kicks[i];
        s.kickCount = i;
        ring->push (s);
    }

    float strongest = 0.0f;
    EXPECT_EQ (ring->drain (latest, strongest), 2);
    EXPECT_EQ (strongest, 0.4f);
    EXPECT_EQ (latest.kickCount, 2);
    EXPECT_EQ (latest.kick, 0.3f);
}

TEST (SnapshotRing, AnalyserDropsSnapshotsWhileTheRingIsFull)
{
    auto analyser = std::make_unique<AudioAnalyser>();
    analyser->prepare (48000.0, 480);
    auto signal = sine (480, 440.0, 48000.0, 0.5f, 0.5f);

    for (int hop = 0; hop < 20; ++hop)
        process (*analyser, signal, 0, 480, { true, (double) hop, 120.0 });

    AnalysisSnapshot latest;
    float strongest = 0.0f;
    analyser->drainSnapshots (latest, strongest);
    EXPECT_EQ (latest.timeSeconds, 14.0);

    process (*analyser, signal, 0, 480, { true, 20.0, 120.0 });
    analyser->drainSnapshots (latest, strongest);
    EXPECT_EQ (latest.timeSeconds, 20.0);
}

TEST (SnapshotRing, ProducerAndConsumerThreadsNeverSeeATornOrReorderedSnapshot)
{
    auto ring = std::make_unique<SnapshotRing>();
    constexpr int total = 200000;
    std::atomic<bool> done { false };

    std::thread producer ([&]
    {
        AnalysisSnapshot s;
        for (int i = 1; i <= total;)
        {
            s.kickCount = i;
            std::fill (std::begin (s.spectrum), std::end (s.spectrum), (float) i);
            s.waveform[1023] = (float) i;
            if (ring->push (s))
                ++i;
            else
                std::this_thread::yield();
        }
        done = true;
    });

    AnalysisSnapshot latest;
    float strongest = 0.0f;
    int lastSeen = 0;
    bool consistent = true;
    while (lastSeen < total)
    {
        ring->drain (latest, strongest);
        if (latest.kickCount != lastSeen)
        {
            consistent = consistent && latest.kickCount > lastSeen
                      && latest.spectrum[0] == (float) latest.kickCount
                      && latest.spectrum[127] == (float) latest.kickCount
                      && latest.waveform[1023] == (float) latest.kickCount;
            lastSeen = latest.kickCount;
        }
        if (done && lastSeen != total && ring->readIndex == ring->writeIndex)
            break;
    }
    producer.join();
    EXPECT_TRUE (consistent);
    EXPECT_EQ (lastSeen, total);
}
