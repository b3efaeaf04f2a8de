#include "core/AudioAnalyser.h"

#include <cmath>
#include <complex>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KADO_ANALYSER_SSE2 1
#else
 #define KADO_ANALYSER_SSE2 0
#endif

namespace zov
{
namespace
{
// Infinities and NaNs would poison every running sum, and finite samples far beyond full scale
// (1e30, FLT_MAX) overflow the spectrum and the kick average to infinity: none of them is
// music, and all count as 0. A test of the magnitude's bits rather than std::isfinite, so no
// compiler option can fold it away; NaNs and infinities have the largest magnitude bits of all.
constexpr float largestSample = 1000.0f; // 60 dB above full scale

inline float sanitise (float sample) noexcept
{
    std::uint32_t bits, limitBits;
    std::memcpy (&bits, &sample, sizeof (bits));
    std::memcpy (&limitBits, &largestSample, sizeof (limitBits));
    return (bits & 0x7fffffffu) > limitBits ? 0.0f : sample;
}

inline int roundHalfAwayFromZero (double value) noexcept
{
    return (int) std::round (value);
}

constexpr double bandRatio = 533.3333129882813; // 16 kHz / 30 Hz in single precision
constexpr double lowestBandHz = 30.0;
} // namespace

//==============================================================================
bool SnapshotRing::push (const AnalysisSnapshot& snapshot) noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);
    const auto next = (w + 1) % numSlots;

    if (next == readIndex.load (std::memory_order_acquire))
        return false;

    slots[(size_t) w] = snapshot;
    writeIndex.store (next, std::memory_order_release);
    return true;
}

int SnapshotRing::drain (AnalysisSnapshot& latest, float& strongestKick) noexcept
{
    strongestKick = 0.0f;
    int kicks = 0;
    auto r = readIndex.load (std::memory_order_relaxed);

    while (r != writeIndex.load (std::memory_order_acquire))
    {
        // Copy out before releasing the slot: once readIndex moves on, the producer may reuse it.
        latest = slots[(size_t) r];
        r = (r + 1) % numSlots;
        readIndex.store (r, std::memory_order_release);

        if (latest.kick > 0.0f)
        {
            ++kicks;
            strongestKick = juce::jmax (strongestKick, latest.kick);
        }
    }

    return kicks;
}

//==============================================================================
float lufsFromMeanSquare (double meanSquare) noexcept
{
    return meanSquare > 1.0e-10 ? (float) (10.0 * std::log10 (meanSquare) - 0.691) : -70.0f;
}

//==============================================================================
void AudioAnalyser::prepare (double newSampleRate, int /*blockSize*/)
{
    // A rate that is not a positive finite number is taken as the usual one; a finite rate
    // beyond what any device runs at is clamped, so the hop, the band table and the loudness
    // windows stay within int and the tables within memory.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate)
               ? juce::jlimit (minSampleRate, maxSampleRate, newSampleRate)
               : 48000.0;

    fftOrder = sampleRate <= 50000.0 ? 11 : (sampleRate <= 100000.0 ? 12 : 13);
    fftSize = 1 << fftOrder;
    hopSize = juce::jmax (128, roundHalfAwayFromZero (sampleRate / 100.0));

    // The real transform of N points runs as a complex transform of N/2 points on the
    // even/odd sample pairs, then one split pass: half the work of a full complex transform.
    const auto halfSize = (size_t) fftSize / 2;
    fft = std::make_unique<juce::dsp::FFT> (fftOrder - 1);
    splitTwiddles.resize (halfSize + 1);
    for (size_t k = 0; k <= halfSize; ++k)
        splitTwiddles[k] = juce::dsp::Complex<float> (std::polar (1.0, -juce::MathConstants<double>::twoPi * (double) k / fftSize));

    const auto n = (size_t) fftSize;
    window.resize (n);
    for (size_t i = 0; i < n; ++i)
        window[i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (fftSize - 1));

    fftData.assign (2 * n, 0.0f);
    monoRing.assign (n, 0.0f);
    leftRing.assign (n, 0.0f);
    rightRing.assign (n, 0.0f);
    prevBands.assign (numBands, 0.0f);
    bandLowBin.assign (numBands, 0);
    bandHighBin.assign (numBands, 0);
    bandCentreHz.assign (numBands, 0.0f);
    bandTiltDb.assign (numBands, 0.0f);

    const auto binHz = sampleRate / fftSize;
    const auto nyquistBin = fftSize / 2;

    for (int i = 0; i < numBands; ++i)
    {
        const auto lo = lowestBandHz * std::pow (bandRatio, (double) i / numBands);
        const auto hi = lowestBandHz * std::pow (bandRatio, (double) (i + 1) / numBands);
        const auto low = juce::jlimit (1, nyquistBin - 1, (int) std::floor (lo / binHz));
        bandLowBin[(size_t) i] = low;
        bandHighBin[(size_t) i] = juce::jlimit (low + 1, nyquistBin, (int) std::ceil (hi / binHz));
        bandCentreHz[(size_t) i] = (float) std::sqrt (lo * hi);
        bandTiltDb[(size_t) i] = 4.5f * std::log2 (bandCentreHz[(size_t) i] / 1000.0f); // 4.5 dB per octave
    }

    const auto hopSeconds = hopSize / sampleRate;
    momentaryBlocks = juce::jmax (1, roundHalfAwayFromZero (0.4 / hopSeconds));
    shortTermBlocks = juce::jmax (momentaryBlocks, roundHalfAwayFromZero (3.0 / hopSeconds));
    loudnessHistory.assign ((size_t) shortTermBlocks, 0.0);

    updateKWeighting();
    reset();
}

void AudioAnalyser::reset() noexcept
{
    std::fill (monoRing.begin(), monoRing.end(), 0.0f);
    std::fill (leftRing.begin(), leftRing.end(), 0.0f);
    std::fill (rightRing.begin(), rightRing.end(), 0.0f);
    std::fill (loudnessHistory.begin(), loudnessHistory.end(), 0.0);
    std::fill (prevBands.begin(), prevBands.end(), 0.0f);
    historyPos = ringPos = hopCounter = 0;
    sumSqLeft = sumSqRight = kWeightedSum = sumSqMid = sumSqSide = 0.0;
    peakLeft = peakRight = 0.0f;
    kickEnergyAverage = prevKickEnergy = 0.0;
    samplesSinceKick = kickHoldoffLimit;

    for (auto* section : { &preFilter[0], &preFilter[1], &rlbFilter[0], &rlbFilter[1] })
        section->resetState();
}

void AudioAnalyser::updateKWeighting() noexcept
{
    // Both stages derived the way the loudness standard derives its filter (bilinear transform
    // with prewarping), which reproduces its published 48 kHz coefficients.
    {
        constexpr double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const auto k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
        const auto vh = std::pow (10.0, gainDb / 20.0);
        const auto vb = std::pow (vh, 0.4996667741545416);
        const auto a0 = 1.0 + k / q + k * k;

        for (auto& s : preFilter)
        {
            s.b0 = (vh + vb * k / q + k * k) / a0;
            s.b1 = 2.0 * (k * k - vh) / a0;
            s.b2 = (vh - vb * k / q + k * k) / a0;
            s.a1 = 2.0 * (k * k - 1.0) / a0;
            s.a2 = (1.0 - k / q + k * k) / a0;
        }
    }

    {
        constexpr double f0 = 38.13547087602444, q = 0.5003270373238773;
        const auto k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
        const auto a0 = 1.0 + k / q + k * k;

        for (auto& s : rlbFilter)
        {
            s.b0 = 1.0;
            s.b1 = -2.0;
            s.b2 = 1.0;
            s.a1 = 2.0 * (k * k - 1.0) / a0;
            s.a2 = (1.0 - k / q + k * k) / a0;
        }
    }
}

//==============================================================================
void AudioAnalyser::processBlock (const juce::AudioBuffer<float>& buffer, float newKickSensitivity,
                                  bool newIsPlaying, double newTimeSeconds, double newBpm) noexcept
{
    if (fft == nullptr)
        return;

    kickSensitivity = newKickSensitivity;
    isPlaying = newIsPlaying;
    timeSeconds = newTimeSeconds;
    bpm = newBpm;

    const auto numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || numSamples < 1)
        return;

    const bool isMono = buffer.getNumChannels() < 2;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (isMono ? 0 : 1);

    // Accumulate up to each hop end, then analyse: the hot state stays in registers meanwhile.
    for (int done = 0; done < numSamples;)
    {
        const auto count = juce::jmin (numSamples - done, hopSize - hopCounter);
        accumulate (left + done, right + done, count, isMono);
        done += count;
        hopCounter += count;

        if (hopCounter >= hopSize)
        {
            hopCounter = 0;
            analyseHop();
        }
    }

    samplesSinceKick = (int) juce::jmin ((std::int64_t) samplesSinceKick + numSamples,
                                         (std::int64_t) samplesSinceKickCeiling);
}

#if KADO_ANALYSER_SSE2
namespace
{
// The left and right sections of one K-weighting stage side by side in one register pair:
// the same arithmetic in the same order as Biquad::process, on both channels at once.
struct StereoSection
{
    __m128d b0, b1, b2, a1, a2, z1, z2;

    StereoSection (const Biquad& l, const Biquad& r) noexcept
        : b0 (_mm_set_pd (r.b0, l.b0)), b1 (_mm_set_pd (r.b1, l.b1)), b2 (_mm_set_pd (r.b2, l.b2)),
          a1 (_mm_set_pd (r.a1, l.a1)), a2 (_mm_set_pd (r.a2, l.a2)),
          z1 (_mm_set_pd (r.z1, l.z1)), z2 (_mm_set_pd (r.z2, l.z2))
    {
    }

    void storeState (Biquad& l, Biquad& r) const noexcept
    {
        l.z1 = _mm_cvtsd_f64 (z1);
        r.z1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (z1, z1));
        l.z2 = _mm_cvtsd_f64 (z2);
        r.z2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (z2, z2));
    }

    __m128d process (__m128d x) noexcept
    {
        const auto out = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, out)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, out));
        return out;
    }
};

inline __m128d roundToSingle (__m128d x) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (x)); }
inline double lowLane (__m128d x) noexcept { return _mm_cvtsd_f64 (x); }
inline double highLane (__m128d x) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (x, x)); }
} // namespace

void AudioAnalyser::accumulate (const float* left, const float* right, int count, bool isMono) noexcept
{
    auto sumLeftRight = _mm_set_pd (sumSqRight, sumSqLeft);
    auto sumMidSide = _mm_set_pd (sumSqSide, sumSqMid);
    auto sumK = kWeightedSum;
    auto peakL = peakLeft, peakR = peakRight;
    StereoSection pre (preFilter[0], preFilter[1]), rlb (rlbFilter[0], rlbFilter[1]);
    auto pos = ringPos;

    for (int i = 0; i < count; ++i)
    {
        const auto l = sanitise (left[i]);
        const auto r = sanitise (right[i]);
        const auto mono = (l + r) * 0.5f;
        const auto side = (l - r) * 0.5f;

        leftRing[(size_t) pos] = l;
        rightRing[(size_t) pos] = r;
        monoRing[(size_t) pos] = mono;
        if (++pos == fftSize)
            pos = 0;

        const auto x = _mm_set_pd ((double) r, (double) l);
        const auto midSide = _mm_set_pd ((double) side, (double) mono);
        sumLeftRight = _mm_add_pd (sumLeftRight, _mm_mul_pd (x, x));
        sumMidSide = _mm_add_pd (sumMidSide, _mm_mul_pd (midSide, midSide));
        peakL = juce::jmax (peakL, std::abs (l));
        peakR = juce::jmax (peakR, std::abs (r));

        // K-weighting, rounded to single precision after each stage.
        const auto k = roundToSingle (rlb.process (roundToSingle (pre.process (x))));
        const auto squares = _mm_mul_pd (k, k);
        const auto kl2 = lowLane (squares);
        sumK += kl2 + (isMono ? kl2 : highLane (squares));
    }

    sumSqLeft = lowLane (sumLeftRight);
    sumSqRight = highLane (sumLeftRight);
    sumSqMid = lowLane (sumMidSide);
    sumSqSide = highLane (sumMidSide);
    kWeightedSum = sumK;
    peakLeft = peakL;
    peakRight = peakR;
    pre.storeState (preFilter[0], preFilter[1]);
    rlb.storeState (rlbFilter[0], rlbFilter[1]);
    ringPos = pos;
}
#else
void AudioAnalyser::accumulate (const float* left, const float* right, int count, bool isMono) noexcept
{
    auto sumL = sumSqLeft, sumR = sumSqRight, sumMid = sumSqMid, sumSide = sumSqSide, sumK = kWeightedSum;
    auto peakL = peakLeft, peakR = peakRight;
    auto preL = preFilter[0], preR = preFilter[1], rlbL = rlbFilter[0], rlbR = rlbFilter[1];
    auto pos = ringPos;

    for (int i = 0; i < count; ++i)
    {
        const auto l = sanitise (left[i]);
        const auto r = sanitise (right[i]);
        const auto mono = (l + r) * 0.5f;
        const auto side = (l - r) * 0.5f;

        leftRing[(size_t) pos] = l;
        rightRing[(size_t) pos] = r;
        monoRing[(size_t) pos] = mono;
        if (++pos == fftSize)
            pos = 0;

        sumL += (double) l * l;
        sumR += (double) r * r;
        sumMid += (double) mono * mono;
        sumSide += (double) side * side;
        peakL = juce::jmax (peakL, std::abs (l));
        peakR = juce::jmax (peakR, std::abs (r));

        // K-weighting, rounded to single precision after each stage.
        const auto kl = (float) rlbL.process ((float) preL.process (l));
        auto kr = (float) rlbR.process ((float) preR.process (r));
        if (isMono)
            kr = kl;
        sumK += (double) kl * kl + (double) kr * kr;
    }

    sumSqLeft = sumL;
    sumSqRight = sumR;
    sumSqMid = sumMid;
    sumSqSide = sumSide;
    kWeightedSum = sumK;
    peakLeft = peakL;
    peakRight = peakR;
    preFilter[0] = preL;
    preFilter[1] = preR;
    rlbFilter[0] = rlbL;
    rlbFilter[1] = rlbR;
    ringPos = pos;
}
#endif

void AudioAnalyser::performPowerTransform() noexcept
{
    // fftData[0..N-1] holds the real input, which read as N/2 complex values is the even/odd
    // packing the half-size transform wants; its result goes to the upper half.
    using Complex = juce::dsp::Complex<float>;
    const auto halfSize = fftSize / 2;
    const auto* packed = reinterpret_cast<const Complex*> (fftData.data());
    const auto* z = reinterpret_cast<const Complex*> (fftData.data() + fftSize);
    fft->perform (packed, const_cast<Complex*> (z), false);

    // Split into the spectrum of the real signal and keep |X_k|^2 for k = 0..N/2 only; the
    // square roots are left to the few values that need them. Written out in real arithmetic
    // (complex multiplication carries inf/NaN recovery code that stops vectorisation).
    // The lower half of fftData and the transform output in its upper half never overlap.
    auto* __restrict power = fftData.data();
    const auto* __restrict zf = fftData.data() + fftSize; // z as re, im pairs
    const auto* __restrict twiddles = reinterpret_cast<const float*> (splitTwiddles.data());
    const auto dc = z[0];

    for (int k = 1; k < halfSize; ++k)
    {
        const auto aRe = zf[2 * k], aIm = zf[2 * k + 1];
        const auto bRe = zf[2 * (halfSize - k)], bIm = zf[2 * (halfSize - k) + 1]; // used conjugated
        const auto evenRe = 0.5f * (aRe + bRe), evenIm = 0.5f * (aIm - bIm);
        const auto oddRe = 0.5f * (aIm + bIm), oddIm = -0.5f * (aRe - bRe);
        const auto wRe = twiddles[2 * k], wIm = twiddles[2 * k + 1];
        const auto re = evenRe + wRe * oddRe - wIm * oddIm;
        const auto im = evenIm + wRe * oddIm + wIm * oddRe;
        power[k] = re * re + im * im;
    }

    power[0] = juce::square (dc.real() + dc.imag());
    power[halfSize] = juce::square (dc.real() - dc.imag());
    std::fill (fftData.begin() + halfSize + 1, fftData.end(), 0.0f);
}

void AudioAnalyser::analyseHop() noexcept
{
    const auto n = (double) hopSize;

    // Levels and width
    current.rmsLeft = (float) std::sqrt (sumSqLeft / n);
    current.rmsRight = (float) std::sqrt (sumSqRight / n);
    current.peakLeft = peakLeft;
    current.peakRight = peakRight;

    const auto sideMid = sumSqSide + sumSqMid;
    current.width = sideMid > 1.0e-12 ? (float) juce::jlimit (0.0, 1.0, 2.0 * sumSqSide / sideMid) : 0.0f;

    // Loudness: the newest entries of the per-hop history make up the two windows.
    loudnessHistory[(size_t) historyPos] = kWeightedSum / n;
    historyPos = (historyPos + 1) % shortTermBlocks;

    double momentarySum = 0.0, shortTermSum = 0.0;
    for (int i = 0, pos = historyPos; i < shortTermBlocks; ++i)
    {
        pos = (pos == 0 ? shortTermBlocks : pos) - 1;
        const auto value = loudnessHistory[(size_t) pos];
        shortTermSum += value;
        if (i < momentaryBlocks)
            momentarySum += value;
    }

    current.lufsMomentary = juce::jmax (lufsFromMeanSquare (momentarySum / momentaryBlocks), -70.0f);
    current.lufsShortTerm = juce::jmax (lufsFromMeanSquare (shortTermSum / shortTermBlocks), -70.0f);

    sumSqLeft = sumSqRight = kWeightedSum = sumSqMid = sumSqSide = 0.0;
    peakLeft = peakRight = 0.0f;

    // Spectrum of the last fftSize mono samples, oldest first.
    const auto olderPart = fftSize - ringPos;
    juce::FloatVectorOperations::multiply (fftData.data(), monoRing.data() + ringPos, window.data(), olderPart);
    juce::FloatVectorOperations::multiply (fftData.data() + olderPart, monoRing.data(), window.data() + olderPart, ringPos);
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    performPowerTransform();

    const auto scale = 4.0f / (float) fftSize; // a full-scale sine on a bin reads 1
    const auto binHz = sampleRate / fftSize;
    const auto nyquistBin = fftSize / 2;

    const auto kickLo = juce::jmax (1, (int) (35.0 / binHz));
    const auto kickHi = juce::jmax (kickLo + 1, (int) std::ceil (150.0 / binHz));
    double kickEnergy = 0.0;
    for (int k = kickLo; k <= kickHi && k < nyquistBin; ++k)
    {
        kickEnergy += (double) (scale * scale) * fftData[(size_t) k];
    }

    float fluxSum = 0.0f;
    float groupSum[3] = {};
    int groupCount[3] = {};

    for (int b = 0; b < numBands; ++b)
    {
        float maxPower = 0.0f;
        for (int k = bandLowBin[(size_t) b]; k < bandHighBin[(size_t) b]; ++k)
            maxPower = juce::jmax (maxPower, fftData[(size_t) k]);
        const auto m = std::sqrt (maxPower) * scale;

        const auto centre = bandCentreHz[(size_t) b];
        const auto dB = m > 0.0f ? juce::jmax (20.0f * std::log10 (m), -100.0f) : -100.0f;
        const auto level = juce::jlimit (0.0f, 1.0f, (dB + bandTiltDb[(size_t) b] + 66.0f) / 60.0f);

        fluxSum += juce::jmax (level - prevBands[(size_t) b], 0.0f);
        prevBands[(size_t) b] = level;
        current.spectrum[b] = level;

        const auto group = centre < 160.0f ? 0 : (centre < 2500.0f ? 1 : 2);
        groupSum[group] += level;
        ++groupCount[group];
    }

    current.bass = groupCount[0] > 0 ? groupSum[0] / (float) groupCount[0] : 0.0f;
    current.mid = groupCount[1] > 0 ? groupSum[1] / (float) groupCount[1] : 0.0f;
    current.high = groupCount[2] > 0 ? groupSum[2] / (float) groupCount[2] : 0.0f;

    fluxMax = juce::jmax (0.001f, fluxSum, fluxMax * 0.995f);
    current.flux = juce::jlimit (0.0f, 1.0f, fluxSum / fluxMax);

    // Kick: a rise of the low band well above its slow average, outside the refractory time.
    current.kick = 0.0f;
    const auto threshold = (1.0 - (double) kickSensitivity) * 1.5 + 1.3;
    const auto refractory = (int) (sampleRate * 0.11);

    if (kickEnergy > prevKickEnergy * 1.08
        && samplesSinceKick > refractory
        && kickEnergy > 1.0e-5
        && kickEnergy > kickEnergyAverage * threshold)
    {
        const auto ratio = kickEnergy / juce::jmax (kickEnergyAverage, 1.0e-12);
        current.kick = (float) juce::jlimit (0.2, 1.0, (ratio - threshold) / (2.0 * threshold) + 0.35);
        ++kickCount;
        samplesSinceKick = 0;
    }

    current.kickCount = kickCount;
    prevKickEnergy = kickEnergy;
    kickEnergyAverage = 0.96 * kickEnergyAverage + 0.04 * kickEnergy;

    // Waveform: start at a rising zero crossing so the drawn wave stands still.
    const auto span = juce::jmin (fftSize - 2 * AnalysisSnapshot::waveformLength, AnalysisSnapshot::waveformLength);
    auto start = fftSize - span - 2 * AnalysisSnapshot::waveformLength;

    const auto wrap = [this] (int index) { return index >= fftSize ? index - fftSize : index; };

    for (int h = 0, j = wrap (ringPos + start); h < span; ++h)
    {
        const auto next = wrap (j + 1);
        if (monoRing[(size_t) j] <= 0.0f && monoRing[(size_t) next] > 0.0f)
        {
            start += h;
            break;
        }
        j = next;
    }

    for (int i = 0, k = wrap (ringPos + start); i < AnalysisSnapshot::waveformLength; ++i, k = wrap (k + 2))
    {
        current.waveform[i] = leftRing[(size_t) k];
        current.waveform[AnalysisSnapshot::waveformLength + i] = rightRing[(size_t) k];
    }

    current.isPlaying = isPlaying;
    current.timeSeconds = timeSeconds;
    current.bpm = bpm;

    ring.push (current);
}
} // namespace zov
