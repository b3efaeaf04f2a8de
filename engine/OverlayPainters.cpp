// The finishing layers drawn over the whole canvas outside the camera (kick flash, scanlines,
// vignette, film grain) and the safe-area guides that only the user sees.

#include "engine/OverlayPainters.h"
#include "engine/LayeredFill.h"

#include "engine/PainterFont.h"
#include "engine/RenderContext.h"
#include "engine/VisualEngine.h"

#include <cmath>
#include <map>

namespace zov
{
juce::Image scanlineTile (int spacing)
{
    // A handful of spacings are ever used, so the tiles are simply kept.
    static std::map<int, juce::Image> tiles;

    spacing = juce::jmax (2, spacing);
    auto& tile = tiles[spacing];

    if (! tile.isValid())
    {
        tile = juce::Image (juce::Image::ARGB, 4, spacing, true);
        tile.clear ({ 0, 0, 4, juce::jmax (1, spacing / 2) }, juce::Colours::black);
    }

    return tile;
}

namespace
{
// Transparent black out to `from` of the radius, then darkening to `outerAlpha` at the half-diagonal.
void fillEdgeDarkening (const RenderContext& ctx, float from, float outerAlpha)
{
    auto& g = *ctx.g;
    const auto centre = ctx.area.getCentre();
    const auto radius = std::hypot (ctx.width, ctx.height) * 0.5f;
    const auto clear = juce::Colours::transparentBlack;

    juce::ColourGradient gradient (clear, centre, withAlphaClamped (juce::Colours::black, outerAlpha),
                                   centre.translated (radius, 0.0f), true);
    gradient.addColour (from, clear);

    // The gradient leaves the clear disc untouched, so bands of whole pixels inside it (with a
    // margin for the gradient table's steps) are kept out of the fill: the same picture for far
    // less per-pixel gradient work, most of all on tall canvases.
    juce::Graphics::ScopedSaveState state (g);
    const auto clearRadius = from * radius - radius / 128.0f - 2.0f;
    constexpr int bands = 8;
    const auto bandHeight = clearRadius / (float) bands;

    for (int i = -bands; clearRadius > 0.0f && i < bands; ++i)
    {
        const auto farY = (float) juce::jmax (std::abs (i), std::abs (i + 1)) * bandHeight;
        const auto halfWidth = std::sqrt (juce::jmax (0.0f, clearRadius * clearRadius - farY * farY));
        const auto top = centre.y + (float) i * bandHeight;
        const auto x0 = (int) std::ceil (centre.x - halfWidth), x1 = (int) std::floor (centre.x + halfWidth);
        const auto y0 = (int) std::ceil (top), y1 = (int) std::floor (top + bandHeight);

        if (x1 > x0 && y1 > y0)
            g.excludeClipRegion ({ x0, y0, x1 - x0, y1 - y0 });
    }

    g.setGradientFill (gradient);
    g.fillRect (ctx.area);
}

void paintScanlines (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;
    const auto amount = engine.getFloat (P::scan_amt);
    const auto spacing = juce::jmax (2, juce::roundToInt ((9.0f - 7.0f * engine.getFloat (P::scan_density)) * ctx.unit * 2.0f));
    const auto opacity = amount * 0.55f * (0.92f + 0.08f * (float) std::sin (50.0 * engine.time));
    const auto anchorX = (int) ctx.area.getX(), anchorY = (int) ctx.area.getY();

    {
        juce::Graphics::ScopedSaveState state (g);

        // The transparent rows of the tile change nothing, so when they land on whole pixel rows
        // they are left out of the fill: half the blending for the same picture.
        if (LayeredFill::canComposite (g))
        {
            const auto dark = juce::jmax (1, spacing / 2);
            const auto columns = ctx.area.getSmallestIntegerContainer();

            for (auto y = anchorY + dark; y < columns.getBottom(); y += spacing)
                g.excludeClipRegion ({ columns.getX(), y, columns.getWidth(), spacing - dark });
        }

        g.setTiledImageFill (scanlineTile (spacing), anchorX, anchorY, opacity);
        g.fillRect (ctx.area);
    }

    fillEdgeDarkening (ctx, 0.7f, 0.35f * amount);
}

void paintGrain (const RenderContext& ctx)
{
    static_assert (VisualEngine::kNumGrainTiles == 4, "the grain step picks one of four tiles");

    const auto& engine = *ctx.engine;
    const auto opacity = juce::jlimit (0.0f, 1.0f, (1.0f + 1.5f * engine.getFloat (P::grain_react) * engine.level)
                                                       * engine.getFloat (P::grain_amt));

    // The grain moves 24 times a second whatever the frame rate: a tile and an offset per step.
    const auto frame = (int) (engine.time * 24.0);
    const auto& tile = engine.grainTiles[(size_t) (frame & 3)];
    const auto size = (float) VisualEngine::kGrainTileSize;
    const auto anchorX = (int) ctx.area.getX() + (int) std::floor (size * hashNoise ((float) frame));
    const auto anchorY = (int) ctx.area.getY() + (int) std::floor (size * hashNoise ((float) frame + 3.0f));

    ctx.g->setTiledImageFill (tile, anchorX, anchorY, opacity);
    ctx.g->fillRect (ctx.area);
}

// Guides are drawn in pixels, not units, so they look the same at every canvas size.
void drawGuideFrame (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> r)
{
    static constexpr float dashes[] = { 6.0f, 5.0f };

    juce::Path outline;
    outline.addRectangle (r);

    juce::Path dashed;
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, outline, dashes, juce::numElementsInArray (dashes));

    g.setColour (colour);
    g.fillPath (dashed);
}

void drawGuideZone (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> r, const juce::String& label)
{
    g.setColour (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 0x2e));
    g.fillRect (r);

    drawGuideFrame (g, colour, r);

    const juce::Rectangle<int> textBox (juce::roundToInt (r.getX() + 4.0f), juce::roundToInt (r.getY() + 4.0f),
                                        juce::roundToInt (juce::jmax (r.getWidth() - 8.0f, 0.0f)),
                                        juce::roundToInt (juce::jmax (r.getHeight() - 8.0f, 0.0f)));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    g.drawText (label, textBox, juce::Justification::centred, true);
}
} // namespace

//==============================================================================
void VisualEngine::paintOverlays (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;

    const auto flash = engine.getFloat (P::cv_flash) * engine.kickEnvFast;

    if (flash > 0.005f)
    {
        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 0.8f, 0.55f * flash)));
        g.fillRect (ctx.area);
    }

    if (engine.isOn (P::scan_on))
        paintScanlines (ctx);

    if (engine.isOn (P::vig_on))
        fillEdgeDarkening (ctx, 0.45f, engine.getFloat (P::vig_amt));

    if (engine.isOn (P::grain_on))
        paintGrain (ctx);
}

void VisualEngine::paintSafeAreaGuides (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;
    const auto& area = ctx.area;
    const auto w = ctx.width, h = ctx.height;
    const auto colour = engine.palette[0].withAlpha ((juce::uint8) 140);

    g.setFont (getPainterFont ("Inter Bold", juce::jlimit (9.0f, 13.0f, 0.022f * ctx.minSide)));

    // Square and landscape clips only get a margin; the tall formats get the app's overlays.
    if (engine.getAspectRatio() >= 0.99f)
    {
        drawGuideFrame (g, colour, { area.getX() + 0.05f * w, area.getY() + 0.05f * h,
                                     juce::jmax (0.0f, w - 0.1f * w), juce::jmax (0.0f, h - 0.1f * h) });
        return;
    }

    drawGuideZone (g, colour, { area.getX(), area.getY(), w, 0.11f * h }, "TOP UI");
    drawGuideZone (g, colour, { area.getX(), area.getY() + h - 0.2f * h, 0.84f * w, 0.2f * h }, "CAPTION / CREDITS");
    drawGuideZone (g, colour, { area.getX() + w - 0.16f * w, area.getY() + 0.45f * h, 0.16f * w, 0.55f * h }, "BUTTONS");
}
} // namespace zov
