#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zov
{
/** One hop of analysis, handed from the audio thread to the user interface. Plain data: it is
    copied whole into and out of the snapshot ring. */
struct AnalysisSnapshot
{
    static constexpr int numBands = 128;
    static constexpr int waveformLength = 512;

    float rmsLeft = 0.0f;
    float rmsRight = 0.0f;
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    float lufsMomentary = -70.0f;
    float lufsShortTerm = -70.0f;
    float bass = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float width = 0.0f;
    float flux = 0.0f;
    float kick = 0.0f;
    std::int32_t kickCount = 0;
    bool isPlaying = false;
    double timeSeconds = 0.0;
    double bpm = 120.0;
    float spectrum[numBands] = {};
    float waveform[2 * waveformLength] = {}; // left window, then right window
};

/** Lock-free single-producer single-consumer hand-over of snapshots. One slot always stays
    empty, so at most numSlots - 1 snapshots wait. Each side stores only its own index (release,
    after it has finished with the slot) and loads the other's with acquire ordering. */
struct SnapshotRing
{
    static constexpr int numSlots = 16;

    std::array<AnalysisSnapshot, numSlots> slots {};
    alignas (64) std::atomic<std::int32_t> writeIndex { 0 };
    alignas (64) std::atomic<std::int32_t> readIndex { 0 };

    /** Producer side. Returns false, copying nothing, when the ring is full. */
    bool push (const AnalysisSnapshot& snapshot) noexcept;

    /** Consumer side: pops every waiting snapshot. latest receives the newest one (untouched
        when none waits), strongestKick the largest kick among them (0 when none had one).
        Returns the number of popped snapshots that carried a kick. */
    int drain (AnalysisSnapshot& latest, float& strongestKick) noexcept;
};

/** One second-order section in transposed direct form II, coefficients normalised to a0 = 1. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        const auto out = b0 * x + z1;
        z1 = b1 * x - a1 * out + z2;
        z2 = b2 * x - a2 * out;
        return out;
    }

    void resetState() noexcept { z1 = z2 = 0.0; }
};

/** Loudness in LUFS of a K-weighted mean square summed over the channels; -70 for silence. */
float lufsFromMeanSquare (double meanSquare) noexcept;

/** Measures the music on the audio thread: levels, loudness, spectrum bands, flux, kicks and a
    waveform window, published as one AnalysisSnapshot per hop (a hundredth of a second). */
class AudioAnalyser
{
public:
    static constexpr int numBands = AnalysisSnapshot::numBands;

    /** The sample rates prepare accepts; others are clamped to them (see prepare). */
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;

    AudioAnalyser() = default;

    /** Sets everything up for a sample rate. Call only while no block is being processed.
        A rate that is not a positive finite number is taken as 48 kHz; other rates are clamped
        to minSampleRate..maxSampleRate. */
    void prepare (double newSampleRate, int blockSize);

    /** Audio thread: consumes one block. Reads channel 0 and, when present, channel 1. */
    void processBlock (const juce::AudioBuffer<float>& buffer, float newKickSensitivity,
                       bool newIsPlaying, double newTimeSeconds, double newBpm) noexcept;

    /** Message thread: pops every waiting snapshot (see SnapshotRing::drain). */
    int drainSnapshots (AnalysisSnapshot& latest, float& strongestKick) noexcept
    {
        return ring.drain (latest, strongestKick);
    }

    SnapshotRing& getRing() noexcept { return ring; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getFftOrder() const noexcept { return fftOrder; }
    int getFftSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hopSize; }
    int getMomentaryBlocks() const noexcept { return momentaryBlocks; }
    int getShortTermBlocks() const noexcept { return shortTermBlocks; }
    int getKickCount() const noexcept { return kickCount; }
    bool isPrepared() const noexcept { return fft != nullptr; }
    const Biquad& getPreFilter (int channel) const noexcept { return preFilter[channel & 1]; }
    const Biquad& getRlbFilter (int channel) const noexcept { return rlbFilter[channel & 1]; }

private:
    void accumulate (const float* left, const float* right, int count, bool isMono) noexcept;
    void analyseHop() noexcept;
    void performPowerTransform() noexcept;
    void updateKWeighting() noexcept;
    void reset() noexcept;

    static constexpr int kickHoldoffLimit = 1 << 20;
    static constexpr int samplesSinceKickCeiling = 1 << 28;

    double sampleRate = 48000.0;
    int fftOrder = 11;
    int fftSize = 2048;
    int hopSize = 512;
    std::unique_ptr<juce::dsp::FFT> fft; // half size: see performPowerTransform
    std::vector<juce::dsp::Complex<float>> splitTwiddles;
    std::vector<float> window, fftData, monoRing, leftRing, rightRing, prevBands;
    std::vector<int> bandLowBin, bandHighBin;
    std::vector<float> bandCentreHz, bandTiltDb;
    int ringPos = 0;
    int hopCounter = 0;
    double sumSqLeft = 0.0, sumSqRight = 0.0, kWeightedSum = 0.0, sumSqMid = 0.0, sumSqSide = 0.0;
    float peakLeft = 0.0f, peakRight = 0.0f;
    Biquad preFilter[2], rlbFilter[2];
    std::vector<double> loudnessHistory;
    int historyPos = 0;
    int momentaryBlocks = 40;
    int shortTermBlocks = 300;
    double kickEnergyAverage = 0.0;
    double prevKickEnergy = 0.0;
    int samplesSinceKick = kickHoldoffLimit;
    float fluxMax = 0.001f;
    int kickCount = 0;
    float kickSensitivity = 0.5f;
    bool isPlaying = false;
    double timeSeconds = 0.0;
    double bpm = 120.0;
    AnalysisSnapshot current;
    SnapshotRing ring;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioAnalyser)
};
} // namespace zov
