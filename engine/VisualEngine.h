#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>
#include <atomic>
#include <functional>

#include <juce_graphics/juce_graphics.h>

#include "core/AudioAnalyser.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"
#include "engine/painters/TextLineCache.h"

namespace zov
{
struct RenderOptions;
struct RenderContext;
class BandedFrame;
class FramePathCache;
class EdgeShadeMaps;
class PictureLoader;
struct LoadedPicture;
class VisualizerProcessor;

/** The five reactivity parameters the editor reads every frame (raw values). */
struct ReactParams
{
    float react = 0.0f;     // 0..2
    float reactBass = 0.0f; // 0..2
    float reactMid = 0.0f;  // 0..2
    float reactHigh = 0.0f; // 0..2
    float smoothing = 0.0f; // 0..1

    /** The processor's current raw values, as the frame clock hands them to the engine. */
    static ReactParams fromProcessor (const VisualizerProcessor&);
};

/** One entry of the particle pool. Positions are in units of the canvas's shorter side. */
struct Particle
{
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    float age = 0.0f, life = 1.0f;
    float size = 1.0f;
    float spin = 0.0f;
    float seed = 0.0f;
    bool alive = false;
};

/** Clip formats, indexed by the cv_aspect choice. */
inline constexpr int kNumAspects = 5;
extern const char* const kAspectNames[kNumAspects];

/** Width / height of a clip format; anything outside the table is 9:16. */
float getAspectRatioFor (int index);
/** Name of a clip format ("9:16", ...); the index is clamped to the table. */
juce::String getAspectName (int index);

/**
    The animation state of one editor: turns the analyser's snapshots and the look into smoothed,
    frame-rate independent values once per frame, and draws them onto the canvas.
    Message thread only (or the OpenGL thread while it holds the message-thread lock); only the
    decoding of its pictures runs on a thread of its own, which hands them over on the message
    thread.
*/
class VisualEngine : public VisualSettings::Listener
{
public:
    static constexpr int kNumBins = 128;
    static constexpr int kWaveformSize = 1024;
    static constexpr int kMaxParticles = 1200;
    static constexpr int kNumShockwaves = 8;
    static constexpr int kGrainTileSize = 192;
    static constexpr int kNumGrainTiles = 4;
    static constexpr int kBackgroundImageMaxSide = 2560;
    static constexpr int kLogoImageMaxSide = 1400;
    static constexpr juce::int64 kMaxImageFileBytes = 64 * 1024 * 1024;

    VisualEngine (AudioAnalyser&, VisualSettings&);
    ~VisualEngine() override;

    void settingChanged (int index) override;

    /** One frame step; the step is clamped to 0..0.1 s. */
    void update (double dtSeconds, const ReactParams&);

    /** One frame step while no view of the engine can be seen; the step is clamped as in
        update. Only what keeps time moves on: the clock (a finished intro stays finished, one
        under way or looping, drift and spin carry on as if drawn), the transport (so a start
        still starts the intro), the meters' readings, the hue cycle, and kick envelopes and
        shockwaves running out. The newest snapshot is kept, so the first frame shown again
        starts from the music as it is; kicks in between are dropped. The picture's own work
        waits: the particles stay as they are (a field that looks the same as one that kept
        moving, where ageing them would show it empty and refilling), and the next update sets
        the smoothed levels and bars to the music of that moment in one step. */
    void keepTime (double dtSeconds);

    /** Paints one frame into canvasArea (static so every view of the engine shares it). */
    static void render (juce::Graphics&, juce::Rectangle<float> canvasArea, VisualEngine&, const RenderOptions&);

    /** Starts loading whichever of the two pictures has a changed path. The pictures are decoded
        on a thread of the engine's own: until a new one is ready the canvas keeps the one it
        had (or none), and a newer choice supersedes an older one still loading. */
    void reloadImages();

    /** Whether a chosen picture is still being loaded. */
    bool isLoadingPictures() const;

    /** Waits for every chosen picture and puts it in place, for renderers whose next frame must
        show them (the editor never waits). */
    void finishLoadingPictures();

    /** Restarts the random draws (grain tiles, particles, shake) from a seed: with a fixed signal
        and fixed frame steps every run then draws the same frames, which reference frames need. */
    void reseed (juce::int64 seed);

    /** A picture file through ImageDecoder, scaled down to maxSide; null for a missing, unreadable,
        damaged or oversized picture. */
    static juce::Image loadImageFile (const juce::String& path, int maxSide);

    /** The same, saying in whyNot why a path gives no image, as the user reads it after the
        file's name: "could not be found", "is larger than 64.0 MB, ...". */
    static juce::Image loadImageFile (const juce::String& path, int maxSide, juce::String& whyNot);

    /** Why the picture of a picture row (bg_image, lg_image) is not shown: empty while it is
        shown, still loading, or none is asked for. */
    juce::String getPictureRefusal (int row) const;

    /** Message thread: called with the row, the path and the reason whenever a picture that was
        asked for turns out to give no image. */
    std::function<void (int row, const juce::String& path, const juce::String& whyNot)> onPictureRefused;

    /** Loads the picture of that row again although its path has not changed (the same file
        chosen again, perhaps mended meanwhile). */
    void reloadPicture (int row);

    void updatePalette();
    void updateParticles (float dt, float kick);
    void spawnParticle (bool burst);
    void smoothSpectrum (float* bars, float smoothing, float react);

    float getAspectRatio() const;
    double getIntroTime() const;

    /** The "Colour From" rule: Primary, Accent, Text or the custom colour row. */
    juce::Colour colourFrom (int choiceRow, int customRow) const;

    // Slot readers for the painters (settings are read afresh every frame).
    const SettingSlot& slot (int row) const          { return settings->slots[(size_t) row]; }
    float getFloat (int row) const                   { return (float) slot (row).number; }
    bool isOn (int row) const                        { return slot (row).number > 0.5; }
    int getChoice (int row) const                    { return (int) slot (row).number; }
    juce::Colour getColour (int row) const           { return juce::Colour ((juce::uint32) slot (row).colour); }

    /** The colour the background lays over the whole canvas first (colour A). */
    juce::Colour getBackgroundBaseColour() const;

    // Layer painters (each reads the context and changes nothing but the graphics state).
    static void paintBackground (const RenderContext&);
    static bool paintBackgroundImage (const RenderContext&);
    static void paintGrid (const RenderContext&);
    static void paintRings (const RenderContext&);
    static void paintCircularSpectrum (const RenderContext&);
    static void paintSpectrum (const RenderContext&);
    static void paintWaveform (const RenderContext&);
    static void paintParticles (const RenderContext&);
    static void paintOverlays (const RenderContext&);
    static void paintSafeAreaGuides (const RenderContext&);
    static void paintCoverArt (const RenderContext&);
    static void paintMeter (const RenderContext&);
    static void paintTextLine (const RenderContext&, const int* keyRows, int line);

    /** Jobs that make the halos the text lines will ask the text cache for when drawn in this
        context (a frame about to be drawn in bands) and that it does not hold: one for each such
        line, and one for each line whose text an intro changes this frame (which lays that line
        out first). None when every halo is kept. The jobs run side by side with each other (and
        with other work) before the lines are drawn, and keep what they need of the context but
        not its graphics context. */
    static std::vector<std::function<void()>> textHaloJobs (const RenderContext&);

    //==============================================================================
    double time = 0.0;
    double introStartTime = 0.0;

    float bass = 0.0f, mid = 0.0f, high = 0.0f;
    float level = 0.0f;
    float loudness = 0.0f;
    float width = 0.0f;
    float flux = 0.0f;
    float kickEnv = 0.0f;
    float kickEnvFast = 0.0f;
    juce::int32 kickCount = 0;
    float shakeX = 0.0f, shakeY = 0.0f;
    float huePhase = 0.0f;
    float lufsMomentary = -70.0f, lufsShortTerm = -70.0f;
    float peakHoldLeft = 0.0f, peakHoldRight = 0.0f;
    float rmsLeft = 0.0f, rmsRight = 0.0f;
    bool isPlaying = false;
    double hostTime = 0.0;

    std::array<float, kNumBins> spectrum {};
    std::array<float, kNumBins> spectrumBars {};
    std::array<float, kNumBins> circularBars {};
    std::array<float, kWaveformSize> waveform {};

    std::array<Particle, kMaxParticles> particles {};
    std::array<float, kNumShockwaves> shockwaves {};

    AudioAnalyser* analyser = nullptr;
    VisualSettings* settings = nullptr;

    AnalysisSnapshot lastSnapshot {};
    bool wasPlaying = false;

    std::array<juce::Colour, 4> palette;

    juce::Image bgImage, bgImageBlurred, logoImage;
    juce::String bgImagePath, logoImagePath;
    juce::String bgImageRefusal, logoImageRefusal; // why the picture of that path gives no image

    /** No pixel of the blurred copy lets what lies under it show: at full blur it then hides
        the sharp picture wherever it covers whole pixels. */
    bool bgImageBlurredOpaque = false;

    std::array<juce::Image, kNumGrainTiles> grainTiles;

    /** Where the background's fills are composited on the software renderer; a buffer that
        every frame overwrites, kept only so that it is not allocated per frame. */
    juce::Image backgroundScratch;
    /** The text lines' layouts and halos, kept while they stay the same; safe to use from
        every thread that draws a frame. */
    TextLineCache textLineCache;

    /** Whether frames on the software renderer are drawn in bands on several threads. */
    bool drawInBands = true;
    /** The threads and band images for that, made on the first such frame. */
    std::unique_ptr<BandedFrame> bandedFrame;
    /** The strokes and flattened paths the bands of one frame share, made with bandedFrame. */
    std::unique_ptr<FramePathCache> framePaths;
    /** The overlays' edge darkening per pixel, kept while canvas and strengths stay the same. */
    std::unique_ptr<EdgeShadeMaps> edgeShadeMaps;

    juce::Random random;
    float spawnAccumulator = 0.0f;

    /** Called on the message thread each time a picture is put in place or taken away (slot 0
        the background, 1 the cover art), with the engine's fields already changed. */
    std::function<void (int pictureSlot)> onPictureTaken;

    /** Frames painted so far by every view of this engine (the canvas views count them; the
        frame clock's rate reading is taken from it). It wraps. */
    std::atomic<juce::uint32> framesPainted { 0 };

private:
    void makeGrainTiles();
    void followTransport();
    void followMeterReadings (float dt);
    void decayKicks (float dt);
    void ageShockwaves (float dt);
    void cycleHue (float dt);
    void takePicture (int slot, LoadedPicture&&);
    static LoadedPicture loadBackgroundPicture (const juce::String& path);

    /** Step of the frame being updated, for smoothSpectrum. */
    float frameDt = 0.0f;
    /** Set by keepTime: the next update takes the smoothed values straight to their targets. */
    bool settling = false;

    /** Declared last so it goes first: no load hands over a picture to a half-destroyed engine. */
    std::unique_ptr<PictureLoader> pictureLoader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualEngine)
};
} // namespace zov
