/*
 * Turns the analyser's snapshots and the settings into smoothed animation values once per frame,
 * and loads the background and cover pictures. update runs the full step: it follows the
 * envelopes, kicks, shockwaves, hue, spectrum bars, waveform and particles. keepTime advances only
 * the clock, transport, meters, kick decay, shockwaves and hue, and sets settling, so the next
 * update jumps the smoothed values straight to their targets. Pictures are requested from a
 * two-slot PictureLoader, and the results come back through takePicture. A path is stored as soon
 * as it is requested, which keeps a failing file from being loaded again and again.
 */
#include "engine/VisualEngine.h"

#include "core/BoundedFile.h"
#include "core/VisualizerProcessor.h"
#include "engine/raster/BandedFrame.h"
#include "engine/raster/FramePathCache.h"
#include "engine/painters/OverlayPainters.h"
#include "engine/ImageDecoder.h"
#include "engine/PictureLoader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace zov
{
ReactParams ReactParams::fromProcessor (const VisualizerProcessor& processor)
{
    ReactParams params;
    params.react = processor.getParameterValue ("react");
    params.reactBass = processor.getParameterValue ("react_bass");
    params.reactMid = processor.getParameterValue ("react_mid");
    params.reactHigh = processor.getParameterValue ("react_high");
    params.smoothing = processor.getParameterValue ("smoothing");
    return params;
}

namespace
{
// Per-frame attack/release follower.
inline void followEnvelope (float& value, float target, float attack, float release) noexcept
{
    // A rising target uses attack and a falling one uses release: value 0.2, target 1 and attack
    // 0.5 give 0.6.
    value += (target - value) * (target > value ? attack : release);
}

// Maps a snapshot band level onto the visual range: a floor of 0.18 and full scale at 0.8.
inline float shapeBand (float x) noexcept
{
    // Levels at or below 0.18 give 0 and levels at or above 0.8 give 1; 0.49 gives 0.5^1.25, about
    // 0.42.
    return std::pow (juce::jlimit (0.0f, 1.0f, (x - 0.18f) / 0.62f), 1.25f);
}

inline float binFrequency (int bin) noexcept
{
    // Bins are spaced logarithmically from 30 Hz: bin 0 is 30 Hz, bin 64 is about 693 Hz, and a
    // bin of kNumBins would be 16 kHz.
    return 30.0f * std::pow (533.3333f, (float) bin / (float) VisualEngine::kNumBins);
}

// Per-frame retention of a smoothing setting, independent of the frame rate.
inline float frameSmoothing (float s, float dt) noexcept
{
    // At 60 fps the exponent is 1 and s is kept as it is; at 30 fps it is s squared, so the amount
    // kept per second stays the same. The clamp below 1 makes sure values always decay.
    return std::pow (juce::jlimit (0.0f, 0.9999f, s), 60.0f * dt);
}
} // namespace

// The order follows the cases of getAspectRatioFor: index 0 is 9:16 (0.5625) and index 4 is 16:9.
const char* const kAspectNames[kNumAspects] = { "9:16", "1:1", "4:5", "3:4", "16:9" };

float getAspectRatioFor (int index)
{
    switch (index)
    {
        case 1:  return 1.0f;
        case 2:  return 0.8f;
        case 3:  return 0.75f;
        case 4:  return 1.7777778f;
        default: return 0.5625f;
    }
}

juce::String getAspectName (int index)
{
    // The index is clamped, so 9 gives "16:9" and -1 gives "9:16".
    return kAspectNames[juce::jlimit (0, kNumAspects - 1, index)];
}

//==============================================================================
VisualEngine::VisualEngine (AudioAnalyser& analyserToUse, VisualSettings& settingsToUse)
    : analyser (&analyserToUse), settings (&settingsToUse)
{
    // Once registered, changes to the picture rows reach settingChanged; the destructor
    // unregisters the engine.
    settings->addListener (this);
    edgeShadeMaps = std::make_unique<EdgeShadeMaps>();
    // Finished loads come back through takePicture with their slot number, 0 or 1.
    pictureLoader = std::make_unique<PictureLoader> (2, [this] (int slot, LoadedPicture&& picture) { takePicture (slot, std::move (picture)); });

    // A negative age marks an idle shockwave.
    shockwaves.fill (-1.0f);

    makeGrainTiles();

    updatePalette();
    reloadImages();
}

VisualEngine::~VisualEngine()
{
    settings->removeListener (this);
    pictureLoader.reset();
}

void VisualEngine::reseed (juce::int64 seed)
{
    random.setSeed (seed);
    makeGrainTiles();
}

void VisualEngine::makeGrainTiles()
{
    for (auto& tile : grainTiles)
    {
        // Each pixel gets a random grey from 0 to 255 and an alpha from 40 to 189, because nextInt
        // (150) gives 0 to 149.
        tile = juce::Image (juce::Image::ARGB, kGrainTileSize, kGrainTileSize, true, juce::NativeImageType());
        juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < kGrainTileSize; ++y)
        {
            for (int x = 0; x < kGrainTileSize; ++x)
            {
                auto grey = (juce::uint8) random.nextInt (256);
                auto alpha = (juce::uint8) (40 + random.nextInt (150));
                pixels.setPixelColour (x, y, juce::Colour (grey, grey, grey, alpha));
            }
        }
    }
}

void VisualEngine::settingChanged (int index)
{
    // An index of kNumSettings also reloads, as the two picture rows do; reloadImages itself skips
    // any path that has not changed.
    if (index == P::bg_image || index == P::lg_image || index == kNumSettings)
        reloadImages();
}

float VisualEngine::getAspectRatio() const
{
    return getAspectRatioFor (getChoice (P::cv_aspect));
}

double VisualEngine::getIntroTime() const
{
    auto elapsed = time - introStartTime;

    // In trigger mode 1 the intro loops: an elapsed time of 7.5 s with a 3 s loop gives 1.5 s. A
    // negative elapsed time is first raised to 0.
    if (getChoice (P::cv_trigger) == 1)
        return std::fmod (juce::jmax (elapsed, 0.0), (double) getFloat (P::cv_loop));

    return elapsed;
}

juce::Colour VisualEngine::colourFrom (int choiceRow, int customRow) const
{
    // Choices 0 to 2 pick from the palette; any other value uses the custom colour row.
    switch (getChoice (choiceRow))
    {
        case 0:  return palette[0];
        case 1:  return palette[1];
        case 2:  return palette[2];
        default: return getColour (customRow);
    }
}

//==============================================================================
void VisualEngine::update (double dtSeconds, const ReactParams& params)
{
    // The clock sums the clamped step in double precision, so it does not drift from the steps.
    const auto step = juce::jlimit (0.0, 0.1, dtSeconds);
    time += step;
    const auto dt = (float) step;
    frameDt = dt;

    float frameKick = 0.0f;
    // frameKick starts at 0 each frame and is filled in by drainSnapshots along with lastSnapshot.
    analyser->drainSnapshots (lastSnapshot, frameKick);
    const auto& snap = lastSnapshot;

    followTransport();

    // The first frame after a hidden stretch starts from the music as it is, not from where the
    // smoothing stood when the picture stopped.
    const auto attack = settling ? 1.0f : 1.0f - std::exp (-dt / (params.smoothing * 0.05f + 0.008f));
    const auto release = settling ? 1.0f : 1.0f - std::exp (-dt / (params.smoothing * 0.45f + 0.04f));
    const auto react = params.react;

    auto bandTarget = [react] (float band, float bandReact)
    {
        // The result is capped at 1.5: a shaped level of 1 with both band and overall reactivity
        // at 2 would give 4.
        return juce::jlimit (0.0f, 1.5f, shapeBand (band) * bandReact * react);
    };

    followEnvelope (bass, bandTarget (snap.bass, params.reactBass), attack, release);
    followEnvelope (mid,  bandTarget (snap.mid,  params.reactMid),  attack, release);
    followEnvelope (high, bandTarget (snap.high, params.reactHigh), attack, release);

    const auto meanRms = (snap.rmsLeft + snap.rmsRight) * 0.5f;
    // Silence and anything quieter than -60 dB give -60 dB, which keeps log10 away from 0.
    const auto db = meanRms > 0.0f ? juce::jmax (20.0f * std::log10 (meanRms), -60.0f) : -60.0f;
    // -48 dB maps to 0 and 0 dB maps to react; -12 dB with react 1 gives 0.75.
    followEnvelope (level, juce::jlimit (0.0f, 1.5f, (db + 48.0f) / 48.0f * react), attack, release);

    // -40 LUFS maps to 0 and -4 LUFS maps to 1; -22 LUFS gives 0.5.
    followEnvelope (loudness, juce::jlimit (0.0f, 1.0f, (snap.lufsMomentary + 40.0f) / 36.0f), attack, release);
    followEnvelope (width, snap.width, attack, release);
    followEnvelope (flux, react * snap.flux, attack, release);

    followMeterReadings (dt);
    decayKicks (dt);

    if (frameKick > 0.0f)
    {
        // Kicks still show with the overall reactivity turned right down.
        const auto k = juce::jlimit (0.0f, 1.0f, juce::jmax (react, 0.25f) * frameKick);
        ++kickCount;
        // Taking the maximum lets a second kick refresh the envelopes without stacking them past
        // k.
        kickEnv = juce::jmax (k, kickEnv);
        kickEnvFast = juce::jmax (k, kickEnvFast);
        huePhase += getFloat (P::pal_kickhue) * 0.25f * k;

        // The kick starts the first idle shockwave; when all kNumShockwaves are running it adds
        // none.
        for (auto& age : shockwaves)
        {
            if (age < 0.0f)
            {
                age = 0.0f;
                break;
            }
        }
    }

    ageShockwaves (dt);
    cycleHue (dt);

    updatePalette();

    const auto shake = getFloat (P::cv_shake);
    // Both draws happen every frame, even with shake at 0, so the particle draws that follow see
    // the same random sequence whatever the shake setting.
    const auto r1 = random.nextFloat();
    const auto r2 = random.nextFloat();
    shakeX = (2.0f * r1 - 1.0f) * shake * kickEnv;
    shakeY = (2.0f * r2 - 1.0f) * shake * kickEnv;

    for (int i = 0; i < kNumBins; ++i)
    {
        const auto hz = binFrequency (i);
        // Bins below 160 Hz take the bass weight, those below 2500 Hz the mid weight, and the rest
        // the high weight.
        const auto w = hz < 160.0f ? params.reactBass : (hz < 2500.0f ? params.reactMid : params.reactHigh);
        // Levels at or below 0.12 give 0 and full scale is reached at 0.92.
        const auto shaped = std::pow (juce::jlimit (0.0f, 1.0f, (snap.spectrum[(size_t) i] - 0.12f) / 0.8f), 1.2f);
        spectrum[(size_t) i] = juce::jlimit (0.0f, 1.2f, shaped * w * react);
    }

    // The linear and circular bars are smoothed separately, each with its own smoothing and
    // reactivity settings, from the same spectrum.
    smoothSpectrum (spectrumBars.data(), getFloat (P::sp_smooth), getFloat (P::sp_react));
    smoothSpectrum (circularBars.data(), getFloat (P::ci_smooth), getFloat (P::ci_react));

    for (int i = 0; i < kWaveformSize; ++i)
        waveform[(size_t) i] = snap.waveform[(size_t) i];

    updateParticles (dt, frameKick);
    // settling is cleared only after every step above has used it.
    settling = false;
}

void VisualEngine::keepTime (double dtSeconds)
{
    // frameDt is not updated here, because smoothSpectrum runs only in update.
    const auto step = juce::jlimit (0.0, 0.1, dtSeconds);
    time += step;
    const auto dt = (float) step;

    float droppedKick = 0.0f;
    // Any kick found while hidden is drained and thrown away.
    analyser->drainSnapshots (lastSnapshot, droppedKick);

    followTransport();
    followMeterReadings (dt);
    decayKicks (dt);
    ageShockwaves (dt);
    cycleHue (dt);
    settling = true;
}

void VisualEngine::followTransport()
{
    isPlaying = lastSnapshot.isPlaying;
    hostTime = lastSnapshot.timeSeconds;

    // In trigger mode 0 the intro restarts at every change from stopped to playing.
    if (getChoice (P::cv_trigger) == 0 && isPlaying && ! wasPlaying)
        introStartTime = time;

    wasPlaying = isPlaying;
}

void VisualEngine::followMeterReadings (float dt)
{
    const auto& snap = lastSnapshot;
    lufsMomentary = snap.lufsMomentary;
    lufsShortTerm = snap.lufsShortTerm;

    // The hold shrinks by 0.92 per 60 fps frame, which is about 0.0067 per second, unless a new
    // peak is higher.
    const auto peakRetention = std::pow (0.92f, 60.0f * dt);
    peakHoldLeft = juce::jmax (peakHoldLeft * peakRetention, snap.peakLeft);
    peakHoldRight = juce::jmax (peakHoldRight * peakRetention, snap.peakRight);
    rmsLeft = snap.rmsLeft;
    rmsRight = snap.rmsRight;
}

void VisualEngine::decayKicks (float dt)
{
    // The time constants are 180 ms for kickEnv and 70 ms for kickEnvFast.
    kickEnv *= std::exp (-dt / 0.18f);
    kickEnvFast *= std::exp (-dt / 0.07f);
}

void VisualEngine::ageShockwaves (float dt)
{
    for (auto& age : shockwaves)
    {
        if (age >= 0.0f)
        {
            age += dt;

            // A shockwave lives for 1.2 s and then goes back to idle.
            if (age > 1.2f)
                age = -1.0f;
        }
    }
}

void VisualEngine::cycleHue (float dt)
{
    const auto phase = huePhase + getFloat (P::pal_cycle) * dt * 0.15f;
    // The phase wraps into [0, 1): 1.3 becomes 0.3 and -0.2 becomes 0.8.
    huePhase = phase - std::floor (phase);
}

void VisualEngine::smoothSpectrum (float* bars, float smoothing, float react)
{
    // Rising bars use half the smoothing: with smoothing 0.8 at 60 fps, falling bars keep 0.8 of
    // their height and rising ones close 0.6 of the gap. A falling bar never drops below its
    // target. While settling, both snap to the target.
    const auto keep = settling ? 0.0f : frameSmoothing (smoothing, frameDt);
    const auto rise = settling ? 1.0f : 1.0f - frameSmoothing (0.5f * smoothing, frameDt);

    for (int i = 0; i < kNumBins; ++i)
    {
        const auto target = react * spectrum[(size_t) i];

        if (target > bars[i])
            bars[i] += (target - bars[i]) * rise;
        else
            bars[i] = juce::jmax (bars[i] * keep, target);
    }
}

void VisualEngine::updatePalette()
{
    const auto hueShift = getFloat (P::pal_hue) + huePhase;
    const auto saturation = getFloat (P::pal_sat);

    auto transform = [&] (juce::Colour c)
    {
        // A hue shift or saturation change too small to matter is skipped, and the colour is used
        // as set.
        if (std::abs (hueShift) > 0.0001f)
            c = c.withRotatedHue (hueShift);

        if (std::abs (saturation - 1.0f) > 0.001f)
            c = c.withSaturation (juce::jlimit (0.0f, 1.0f, c.getSaturation() * saturation));

        return c;
    };

    palette[0] = transform (getColour (P::pal_primary));
    palette[1] = transform (getColour (P::pal_accent));
    // The text and background colours are neither hue-shifted nor resaturated.
    palette[2] = getColour (P::pal_text);
    palette[3] = getColour (P::pal_bg);
}

//==============================================================================
void VisualEngine::updateParticles (float dt, float kick)
{
    // Turning particles off kills the whole pool at once.
    if (! isOn (P::pt_on))
    {
        for (auto& p : particles)
            p.alive = false;

        return;
    }

    const auto motion = getChoice (P::pt_motion);
    const auto count = getFloat (P::pt_count);
    // Spawns per second are count / 3 in motion 0 and count / 5 otherwise: a count of 300 gives
    // 100 per second in motion 0.
    spawnAccumulator += count * dt / (motion == 0 ? 3.0f : 5.0f);

    auto alive = (int) std::count_if (particles.begin(), particles.end(), [] (const Particle& p) { return p.alive; });
    const auto cap = (int) count;

    // The accumulator always drains, so no spawn debt builds up while the pool is at its cap.
    while (spawnAccumulator >= 1.0f)
    {
        spawnAccumulator -= 1.0f;

        if (alive < cap)
        {
            spawnParticle (false);
            ++alive;
        }
    }

    if (kick > 0.0f)
    {
        // Bursts ignore the amount cap; only the pool size limits them.
        const auto burstCount = juce::roundToInt (getFloat (P::pt_burst) * count * 0.5f * kick);

        for (int i = 0; i < burstCount; ++i)
            spawnParticle (true);
    }

    const auto speedFactor = 1.0f + 0.8f * level + 2.0f * getFloat (P::pt_burst) * kickEnv;
    const auto drag = std::exp (-1.2f * dt);
    const auto aspect = getAspectRatio();
    // Particles are removed 0.2 units past the canvas. At 9:16 (aspect 0.5625) the limits are 1.2
    // wide and about 1.98 high.
    const auto limitW = juce::jmax (aspect, 1.0f) + 0.2f;
    const auto limitH = (aspect >= 1.0f ? 1.0f : 1.0f / aspect) + 0.2f;

    for (auto& p : particles)
    {
        if (! p.alive)
            continue;

        p.age += dt;
        p.x += p.vx * dt * speedFactor;
        p.y += p.vy * dt * speedFactor;

        if (motion == 0)
        {
            p.vx *= drag;
            p.vy *= drag;
        }
        else if (motion == 1 || motion == 2)
        {
            // Rising and falling particles sway sideways by a small sine wave offset by their
            // seed; motion 0 slows by drag, and other motions just drift.
            p.x += std::sin (1.3f * (float) time + 20.0f * p.seed) * 0.01f * dt;
        }

        if (p.age > p.life || p.x < -0.2f || p.x > limitW || p.y < -0.2f || p.y > limitH)
            p.alive = false;
    }
}

void VisualEngine::spawnParticle (bool burst)
{
    // A new particle takes the first dead slot; with no dead slot it is not spawned.
    auto it = std::find_if (particles.begin(), particles.end(), [] (const Particle& p) { return ! p.alive; });

    if (it == particles.end())
        return;

    const auto aspect = getAspectRatio();
    // The canvas measured in units of its shorter side: w is across and h is down.
    const auto w = juce::jmax (aspect, 1.0f);
    const auto h = aspect >= 1.0f ? 1.0f : 1.0f / aspect;
    const auto speed = getFloat (P::pt_speed);
    auto r = [this] { return random.nextFloat(); };

    auto& p = *it;
    p = Particle();
    p.alive = true;
    p.seed = r();
    p.size = r() + 0.5f;
    p.spin = (r() - 0.5f) * 6.0f;

    switch (getChoice (P::pt_motion))
    {
        case 0: // Explode from the ring's rim
        {
            const auto angle = r() * juce::MathConstants<float>::twoPi;
            const auto v = r();
            const auto radius = getFloat (P::rg_size) * 0.5f;
            p.x = getFloat (P::rg_x) * w + std::cos (angle) * radius;
            p.y = getFloat (P::rg_y) * h + std::sin (angle) * radius;
            // Burst particles start at 0.35 to 0.95 times pt_speed and others at 0.04 to 0.16;
            // they leave the ring's rim along its radius.
            const auto spd = (burst ? v * 0.6f + 0.35f : v * 0.12f + 0.04f) * speed;
            p.vx = std::cos (angle) * spd;
            p.vy = std::sin (angle) * spd;
            // Burst particles live 0.7 to 1.6 s and others 2 to 4.5 s.
            p.life = burst ? r() * 0.9f + 0.7f : r() * 2.5f + 2.0f;
            break;
        }

        case 1: // Rise from just below the bottom
        case 2: // Fall from just above the top
        {
            const auto rising = getChoice (P::pt_motion) == 1;
            p.x = r() * w;
            // Particles start 0.02 units outside the bottom or top edge.
            p.y = rising ? h + 0.02f : -0.02f;
            p.vx = (r() - 0.5f) * 0.02f;
            const auto vy = (r() * 0.12f + 0.05f) * speed * (burst ? 2.5f : 1.0f);
            p.vy = rising ? -vy : vy;
            p.life = r() * 5.0f + 3.0f;
            break;
        }

        default: // Drift
        {
            const auto f = burst ? 4.0f : 1.0f;
            p.x = r() * w;
            p.y = r() * h;
            p.vx = (r() - 0.5f) * 0.05f * speed * f;
            p.vy = (r() - 0.5f) * 0.05f * speed * f;
            p.life = r() * 4.0f + 2.0f;
            break;
        }
    }
}

//==============================================================================
namespace
{
// The slot numbers are the values passed to onPictureTaken: 0 for the background, 1 for the cover
// art.
enum PictureSlot
{
    backgroundSlot,
    coverSlot
};
} // namespace

void VisualEngine::reloadImages()
{
    // A path is remembered as soon as it is asked for, even when loading then fails, so a bad
    // path is not retried every time.
    const auto& bgPath = slot (P::bg_image).text;

    if (bgPath != bgImagePath)
    {
        bgImagePath = bgPath;
        // The reason for an earlier path is cleared, so none is shown while the new path loads.
        bgImageRefusal = {};

        if (bgPath.isEmpty())
        {
            pictureLoader->cancel (backgroundSlot);
            // An empty path cancels any pending load and puts an empty picture in place, so the
            // image goes away and onPictureTaken is called.
            takePicture (backgroundSlot, {});
        }
        else
        {
            // The load runs on the loader's thread and sees only the path, captured by value, and
            // a static function.
            pictureLoader->request (backgroundSlot, [path = bgPath] { return loadBackgroundPicture (path); });
        }
    }

    const auto& logoPath = slot (P::lg_image).text;

    if (logoPath != logoImagePath)
    {
        logoImagePath = logoPath;
        logoImageRefusal = {};

        if (logoPath.isEmpty())
        {
            pictureLoader->cancel (coverSlot);
            takePicture (coverSlot, {});
        }
        else
        {
            pictureLoader->request (coverSlot, [path = logoPath]
            {
                LoadedPicture picture;
                // The cover gets no blurred copy, only the image scaled to kLogoImageMaxSide.
                picture.image = loadImageFile (path, kLogoImageMaxSide, picture.refusal);
                return picture;
            });
        }
    }
}

bool VisualEngine::isLoadingPictures() const
{
    return pictureLoader->isLoading();
}

void VisualEngine::finishLoadingPictures()
{
    pictureLoader->finishLoading();
}

juce::String VisualEngine::getPictureRefusal (int row) const
{
    return row == P::bg_image ? bgImageRefusal : row == P::lg_image ? logoImageRefusal : juce::String();
}

void VisualEngine::reloadPicture (int row)
{
    // Forgetting the path that was asked for makes the next look at the setting ask again.
    if (row == P::bg_image)
        bgImagePath = {};
    else if (row == P::lg_image)
        logoImagePath = {};
    else
        return;

    reloadImages();
}

void VisualEngine::takePicture (int pictureSlot, LoadedPicture&& picture)
{
    // The row and path are read before the fields change, for the refusal callback.
    const auto row = pictureSlot == backgroundSlot ? (int) P::bg_image : (int) P::lg_image;
    const auto path = pictureSlot == backgroundSlot ? bgImagePath : logoImagePath;

    if (pictureSlot == backgroundSlot)
    {
        bgImage = std::move (picture.image);
        bgImageBlurred = std::move (picture.blurred);
        bgImageBlurredOpaque = picture.blurredOpaque;
        bgImageRefusal = picture.refusal;
    }
    else
    {
        logoImage = std::move (picture.image);
        logoImageRefusal = picture.refusal;
    }

    // A picture that gives no image still replaces the old one; the callback only reports why.
    if (picture.refusal.isNotEmpty() && onPictureRefused != nullptr)
        onPictureRefused (row, path, picture.refusal);

    if (onPictureTaken != nullptr)
        onPictureTaken (pictureSlot);
}

// Runs on the loader's thread: the picture and its blurred copy, made once per picture.
LoadedPicture VisualEngine::loadBackgroundPicture (const juce::String& path)
{
    LoadedPicture picture;
    picture.image = loadImageFile (path, kBackgroundImageMaxSide, picture.refusal);
    const auto& image = picture.image;

    if (! image.isValid())
        return picture;

    // The blur is made from a copy whose long side is 64: 2560 x 1440 becomes 64 x 36.
    const auto scale = 64.0f / (float) juce::jmax (image.getWidth(), image.getHeight());
    // Each side is at least 2, so a very thin picture still gives a blurrable image.
    const auto w = juce::jmax (2, juce::roundToInt ((float) image.getWidth() * scale));
    const auto h = juce::jmax (2, juce::roundToInt ((float) image.getHeight() * scale));
    const auto small = image.rescaled (w, h, juce::Graphics::highResamplingQuality);

    auto& blurred = picture.blurred;
    blurred = small.createCopy();
    // A 5-tap Gaussian kernel reads from small and writes into blurred, so its input is never the
    // half-blurred result.
    juce::ImageConvolutionKernel kernel (5);
    kernel.createGaussianBlur (2.0f);
    kernel.applyToImage (blurred, small, blurred.getBounds());

    picture.blurredOpaque = true;

    // The outer loop stops after the row holding the first pixel that is not fully opaque.
    for (int y = 0; y < blurred.getHeight() && picture.blurredOpaque; ++y)
        for (int x = 0; x < blurred.getWidth(); ++x)
            if (blurred.getPixelAt (x, y).getAlpha() != 255)
                picture.blurredOpaque = false;

    return picture;
}

juce::Image VisualEngine::loadImageFile (const juce::String& path, int maxSide)
{
    juce::String whyNot;
    // The reason is filled in and then thrown away.
    return loadImageFile (path, maxSide, whyNot);
}

namespace
{
juce::String sizeText (juce::int64 bytes)
{
    return juce::File::descriptionOfSizeInBytes (bytes);
}

/** Why a picture file could not be read whole: looked at again once reading has failed. */
juce::String whyFileNotRead (const juce::File& file, juce::int64 maxBytes)
{
   #if JUCE_WINDOWS
    // The checks go from missing, to not a regular file, to too large; if none applies, the
    // generic reason below is given.
    if (! file.exists())
        return "could not be found";

    if (file.isDirectory())
        return "is not a regular file";

    if (file.getSize() > maxBytes)
        return "is larger than " + sizeText (maxBytes) + ", the most an image file may have (it has "
             + sizeText (file.getSize()) + ")";
   #else
    struct stat info;

    // A missing file or a missing folder on the path counts as "could not be found"; any other
    // stat failure counts as "could not be opened".
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "could not be found" : "could not be opened";

    if (! S_ISREG (info.st_mode))
        return "is not a regular file (a folder, a device or a pipe)";

    if ((juce::int64) info.st_size > maxBytes)
        return "is larger than " + sizeText (maxBytes) + ", the most an image file may have (it has "
             + sizeText ((juce::int64) info.st_size) + ")";
   #endif

    // Reading failed although every check passed.
    return "could not be read";
}

/** Why bytes that were read whole give no picture. */
juce::String whyNotDecoded (const juce::MemoryBlock& data)
{
    const auto header = ImageDecoder::readHeader (data.getData(), data.getSize());

    // The first bytes did not match any known format.
    if (header.format == ImageFormat::unknown)
        return "is not a PNG, JPEG, GIF or WebP picture";

    // The size limits are named only when the header gave a real size above them.
    if (header.width > 0 && header.height > 0 && ! ImageDecoder::isWithinLimits (header.width, header.height))
        return "is " + juce::String (header.width) + " x " + juce::String (header.height)
             + " pixels, more than a picture may have (" + juce::String (ImageDecoder::kMaxSide) + " on a side, "
             + juce::String (ImageDecoder::kMaxPixelCount / 1000000) + " megapixels in all)";

    // The format is known and the size is within limits, so decoding itself failed.
    return "is damaged or cut short, or too costly to decode";
}
} // namespace

juce::Image VisualEngine::loadImageFile (const juce::String& path, int maxSide, juce::String& whyNot)
{
    // An empty path gives no image and an empty reason, which is how "none asked for" looks to
    // getPictureRefusal.
    whyNot = {};

    if (path.isEmpty())
        return {};

    // A relative path is not resolved and counts as not found.
    if (! juce::File::isAbsolutePath (path))
    {
        whyNot = "could not be found";
        return {};
    }

    juce::MemoryBlock data;

    // Reading stops above kMaxImageFileBytes; why it failed is worked out only afterwards.
    if (! BoundedFile::read (juce::File (path), kMaxImageFileBytes, data))
    {
        whyNot = whyFileNotRead (juce::File (path), kMaxImageFileBytes);
        return {};
    }

    // Decoded no larger than the scaling below needs: a camera photo at full size is several
    // times the memory of everything else the program holds.
    auto image = ImageDecoder::decode (data.getData(), data.getSize(), maxSide);

    if (! image.isValid())
    {
        whyNot = whyNotDecoded (data);
        return {};
    }

    const auto longSide = juce::jmax (image.getWidth(), image.getHeight());

    // The scaling keeps the proportions: 4000 x 3000 with maxSide 2560 gives f = 0.64, so 2560 x
    // 1920.
    if (longSide > maxSide)
    {
        const auto f = (float) maxSide / (float) longSide;
        image = image.rescaled (juce::jmax (1, juce::roundToInt ((float) image.getWidth() * f)),
                                juce::jmax (1, juce::roundToInt ((float) image.getHeight() * f)),
                                juce::Graphics::highResamplingQuality);
    }

    return image;
}
} // namespace zov
