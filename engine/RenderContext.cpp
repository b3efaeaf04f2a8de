#include "engine/RenderContext.h"

#include "engine/raster/BandedFrame.h"
#include "engine/raster/FramePathCache.h"
#include "engine/raster/LayeredFill.h"
#include "engine/raster/WorkerPool.h"
#include "engine/painters/TextLinePainter.h"
#include "engine/VisualEngine.h"

#include <cmath>
#include <mutex>

namespace zov
{
juce::Rectangle<float> fitAspect (juce::Rectangle<float> area, float aspect)
{
    const auto fitted = aspect < area.getWidth() / juce::jmax (area.getHeight(), 1.0f)
                          ? juce::Rectangle<float> (area.getHeight() * aspect, area.getHeight())
                          : juce::Rectangle<float> (area.getWidth(), area.getWidth() / aspect);

    return fitted.withCentre (area.getCentre());
}

float hashNoise (float x)
{
    const auto v = std::sin (x * 12.9898f) * 43758.547f;
    return v - std::floor (v);
}

float easeOutBack (float x)
{
    const auto u = juce::jlimit (0.0f, 1.0f, x) - 1.0f;
    return 1.0f + 2.70158f * u * u * u + 1.70158f * u * u;
}

float easeOutCubic (float x)
{
    const auto u = 1.0f - juce::jlimit (0.0f, 1.0f, x);
    return 1.0f - u * u * u;
}

juce::AffineTransform getCameraTransform (const RenderContext& ctx)
{
    const auto& engine = *ctx.engine;
    const auto centre = ctx.area.getCentre();
    const auto scale = 1.0f + engine.getFloat (P::cv_zoom) * engine.kickEnv * 0.07f;
    const auto angle = (float) std::sin (0.6 * engine.time) * engine.getFloat (P::cv_rotate) * 0.035f;
    const auto offsetX = ctx.minSide * 0.03f * engine.shakeX;
    const auto offsetY = ctx.minSide * 0.03f * engine.shakeY;

    return juce::AffineTransform::translation (-centre.x, -centre.y)
               .scaled (scale)
               .rotated (angle)
               .translated (centre.x + offsetX, centre.y + offsetY);
}

//==============================================================================
namespace
{
/** The framework's glyph and font caches are shared by every thread and not safe for drawing
    from several at once, so painters that draw text take turns when a frame is drawn in bands. */
std::mutex textLock;

/** Calls paint holding the context's text lock, if it has one. */
template <typename Paint>
void withText (const RenderContext& ctx, Paint&& paint)
{
    if (ctx.textLock == nullptr)
    {
        paint();
        return;
    }

    const std::lock_guard<std::mutex> hold (*ctx.textLock);
    paint();
}

/** The layers under the text lines: everything the text lines' halos are not needed for. */
void paintLayersUnderText (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    auto& engine = *ctx.engine;

    VisualEngine::paintBackground (ctx);

    // The grid sits under the camera, so it neither shakes nor zooms.
    if (engine.isOn (P::grid_on))
        VisualEngine::paintGrid (ctx);

    {
        juce::Graphics::ScopedSaveState cameraState (g);
        g.addTransform (getCameraTransform (ctx));

        // The visualiser layers (rings, circular spectrum, spectrum, waveform, particles,
        // cover art, meter) and the four text lines are drawn here, in that order, inside
        // the camera.

        if (engine.isOn (P::rg_on))
            VisualEngine::paintRings (ctx);

        if (engine.isOn (P::ci_on))
            VisualEngine::paintCircularSpectrum (ctx);

        if (engine.isOn (P::sp_on))
            VisualEngine::paintSpectrum (ctx);

        if (engine.isOn (P::wv_on))
            VisualEngine::paintWaveform (ctx);

        if (engine.isOn (P::pt_on))
            VisualEngine::paintParticles (ctx);

        // The cover art takes the text lock itself, for its placeholder only; the meter's figures
        // and the text lines are text throughout.
        if (engine.isOn (P::lg_on))
            VisualEngine::paintCoverArt (ctx);

        if (engine.isOn (P::br_on))
            withText (ctx, [&] { VisualEngine::paintMeter (ctx); });
    }
}

/** The text lines and what lies over them. */
void paintTextAndOverlays (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    auto& engine = *ctx.engine;

    {
        // The text lines are the last layers inside the camera.
        juce::Graphics::ScopedSaveState cameraState (g);
        g.addTransform (getCameraTransform (ctx));

        // Every line is handed its own rows and checks its own enable; a line takes the text
        // lock itself, for its layout only.
        for (int line = 0; line < kNumTextLines; ++line)
            VisualEngine::paintTextLine (ctx, kTextLineRows[(size_t) line].data(), line);
    }

    // Outside the camera, so the overlays never shake or zoom.
    VisualEngine::paintOverlays (ctx);

    // The guides are for the user's eyes only: never in clean mode, so never in a recording.
    if (ctx.options.showGuides && engine.isOn (P::cv_guides))
        withText (ctx, [&] { VisualEngine::paintSafeAreaGuides (ctx); });
}

void paintLayers (const RenderContext& ctx)
{
    paintLayersUnderText (ctx);
    paintTextAndOverlays (ctx);
}

/** Canvases with fewer pixels than this are drawn on the calling thread alone: waking the
    workers would cost more than it saves. */
constexpr int kMinimumBandedPixels = 160 * 160;

/** Four bands per thread, cut where they cost the same to paint and taken in turn by whichever
    thread is free. The painters' set-up work repeated in every band is small now that strokes
    and flattening are made once a frame (see FramePathCache), so the finer split pays: where the
    costly rows move from frame to frame (particles falling or drifting) the cuts of the last
    frame are a little off, and smaller bands even that out. */
constexpr int kBandsPerThread = 4;
constexpr int kMinimumBandRows = 32;
} // namespace

void VisualEngine::render (juce::Graphics& g, juce::Rectangle<float> canvasArea, VisualEngine& engine,
                           const RenderOptions& options)
{
    if (canvasArea.getWidth() <= 0.0f || canvasArea.getHeight() <= 0.0f)
        return;

    RenderContext ctx;
    ctx.g = &g;
    ctx.area = canvasArea;
    ctx.engine = &engine;
    ctx.settings = engine.settings;
    ctx.options = options;
    ctx.width = canvasArea.getWidth();
    ctx.height = canvasArea.getHeight();
    ctx.minSide = juce::jmin (ctx.width, ctx.height);
    ctx.unit = ctx.minSide / kNativeCanvasSide;
    ctx.fillScratch = &engine.backgroundScratch;

    // Nothing may land on the letterbox bars around the canvas.
    juce::Graphics::ScopedSaveState clipState (g);
    g.reduceClipRegion (canvasArea.getSmallestIntegerContainer());

    const auto region = canvasArea.getSmallestIntegerContainer().getIntersection (g.getClipBounds());

    // On the software renderer drawing one to one, the frame is drawn in bands on several
    // threads, each band into pixels of its own; any other context is drawn here, in one go.
    if (engine.drawInBands && region.getWidth() * region.getHeight() >= kMinimumBandedPixels
        && LayeredFill::canComposite (g))
    {
        if (engine.bandedFrame == nullptr)
            engine.bandedFrame = std::make_unique<BandedFrame> (WorkerPool::shared().getMaxThreads(), kBandsPerThread, kMinimumBandRows);

        if (engine.framePaths == nullptr)
            engine.framePaths = std::make_unique<FramePathCache>();

        // What the last frame made is of no use to this one: the layers have moved.
        engine.framePaths->reset();

        // Every band draws the text lines' halos. They are made side by side with each other
        // and with the bands' layers under the text, on the same threads, and the text is drawn
        // once they are all made: halos made before the bands start leave threads idle at the
        // end of each, which the layers under the text fill. The jobs lay their lines out with
        // the text lock held as the bands hold it (another engine's frame may be drawing text
        // meanwhile).
        auto preparing = ctx;
        preparing.textLock = &textLock;
        const auto haloJobs = VisualEngine::textHaloJobs (preparing);

        const auto inBand = [&ctx] (juce::Graphics& bandGraphics, BandedFrame::Band& band)
        {
            auto bandContext = ctx;
            bandContext.g = &bandGraphics;
            bandContext.pixels = &band.image;
            bandContext.pixelOffset = band.pixelOffset;
            bandContext.pixelRows = band.rows;
            bandContext.fillScratch = &band.fillScratch;
            bandContext.textLock = &textLock;
            bandContext.sharedPaths = bandContext.engine->framePaths.get();
            return bandContext;
        };

        // With no halo to make, every band paints all its layers in one go.
        if (haloJobs.empty())
        {
            engine.bandedFrame->draw (g, region, [&inBand] (juce::Graphics& bandGraphics, BandedFrame::Band& band)
            {
                paintLayers (inBand (bandGraphics, band));
            });

            return;
        }

        engine.bandedFrame->draw (g, region,
                                  { [&inBand] (juce::Graphics& bandGraphics, BandedFrame::Band& band)
                                    {
                                        paintLayersUnderText (inBand (bandGraphics, band));
                                    },
                                    [&inBand] (juce::Graphics& bandGraphics, BandedFrame::Band& band)
                                    {
                                        paintTextAndOverlays (inBand (bandGraphics, band));
                                    } },
                                  (int) haloJobs.size(), [&haloJobs] (int i) { haloJobs[(size_t) i](); });

        return;
    }

    paintLayers (ctx);
}
} // namespace zov
