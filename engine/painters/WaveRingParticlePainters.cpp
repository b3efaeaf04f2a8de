// The waveform, pulse-ring and particle layers. Motion, spawning and shockwave ages belong to the
// engine's update; these painters only draw what it left, and render calls each only while its
// layer is enabled.

#include "engine/raster/RadialGlowPainter.h"
#include "engine/RenderContext.h"
#include "engine/painters/SpectrumPainters.h"
#include "engine/raster/TightFill.h"
#include "engine/VisualEngine.h"

#include <cmath>

namespace zov
{
namespace
{
// The waveform buffer holds the left channel in its first half and the right channel in its
// second, so each channel has this many samples.
constexpr int kWaveSamples = VisualEngine::kWaveformSize / 2; // per channel

// wv_style choices
enum WaveStyle
{
    // The enumerators follow the choice indices that getChoice returns, so their order must match
    // the wv_style choice list.
    waveLine,
    waveFilled,
    waveMirror,
    waveLissajous
};

// pt_style choices
enum ParticleStyle
{
    // The enumerators follow the choice indices of pt_style and must keep its order.
    particleDots,
    particleSparks,
    particleBokeh,
    particleSquares
};

// The age at which a shockwave has reached its full radius and zero alpha. It is in the same units
// as the ages in engine.shockwaves.
constexpr float kShockwaveLife = 1.2f;

// Takes alpha on a 0..255 scale, rounds it and clamps it. For example, 300 gives 255 and -5 gives
// 0, so callers may pass values that have faded past zero.
juce::Colour withAlphaByte (juce::Colour c, float alpha)
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha)));
}
} // namespace

//==============================================================================
void VisualEngine::paintWaveform (const RenderContext& ctx)
{
    const auto& engine = *ctx.engine;
    auto& g = *ctx.g;
    const auto colour = engine.colourFrom (P::wv_colsrc, P::wv_col).withMultipliedAlpha (engine.getFloat (P::wv_opacity));
    const auto centre = ctx.toCanvas (engine.getFloat (P::wv_x), engine.getFloat (P::wv_y));
    const auto cx = centre.x, cy = centre.y;
    // The width is a fraction of the canvas width. The height below is a fraction of the shorter
    // side, so a full-scale wave spans heightScale from peak to trough.
    const auto waveW = engine.getFloat (P::wv_w) * ctx.width;
    const auto left = cx - waveW * 0.5f;
    const auto heightScale = engine.getFloat (P::wv_h) * ctx.minSide;
    const auto thickness = engine.getFloat (P::wv_thick) * ctx.unit * 1.5f;
    const auto gain = engine.getFloat (P::wv_gain);
    const auto glow = engine.getFloat (P::wv_glow);

    const auto* leftSamples = engine.waveform.data();
    const auto* rightSamples = leftSamples + kWaveSamples;

    // Averages the two channels, applies the gain and clamps the result to -1..1. For example,
    // L=0.8, R=0.4 and gain 2 give 1.2, which is clamped to 1.0.
    const auto waveformSample = [&] (int i)
    {
        return juce::jlimit (-1.0f, 1.0f, (leftSamples[i] + rightSamples[i]) * 0.5f * gain);
    };

    juce::Path path;

    switch (engine.getChoice (P::wv_style))
    {
        case waveMirror:
        {
            // 96 columns of five samples each: the last 32 samples of the window are left out.
            constexpr int columns = 96, perColumn = 5;
            // Zero-initialised so that the jmax below can build each column's peak absolute value.
            std::array<float, columns> amplitude {};

            for (int k = 0; k < columns; ++k)
                for (int j = perColumn * k; j < perColumn * (k + 1); ++j)
                    amplitude[(size_t) k] = juce::jmax (amplitude[(size_t) k], std::abs (waveformSample (j)));

            // Spreads column 0 to the left edge and column 95 to the right edge.
            const auto columnX = [&] (int k) { return left + (float) k * waveW / (float) (columns - 1); };

            // Traces the upper edge left to right, then the lower edge right to left, which gives
            // one closed band mirrored about cy. A peak of 1 reaches heightScale/2 on each side.
            path.startNewSubPath (left, cy);

            for (int k = 0; k < columns; ++k)
                path.lineTo (columnX (k), cy - heightScale * amplitude[(size_t) k] * 0.5f);

            for (int k = columns - 1; k >= 0; --k)
                path.lineTo (columnX (k), cy + heightScale * amplitude[(size_t) k] * 0.5f);

            path.closeSubPath();

            // Bright in the middle, faint at the edges.
            const auto faint = colour.withMultipliedAlpha (0.25f);
            // A vertical gradient from faint at the top to faint at the bottom. The stop at 0.5
            // makes the centre line full strength.
            juce::ColourGradient gradient (faint, cx, cy - heightScale * 0.5f, faint, cx, cy + heightScale * 0.5f, false);
            gradient.addColour (0.5, colour);
            g.setGradientFill (gradient);
            fillPathTightly (ctx, path);

            // The outline is stroked at 0.8 alpha and is never thinner than one pixel.
            strokeWithGlow (ctx, path, colour.withMultipliedAlpha (0.8f), juce::jmax (0.5f * thickness, 1.0f), glow);
            break;
        }

        case waveLissajous:
        {
            // Mono content moves vertically, side content horizontally.
            for (int i = 0; i < kWaveSamples; ++i)
            {
                // Both axes use heightScale, so the plot is square. The difference and the sum are
                // scaled by 1/√2, which rotates the L/R plane by 45 degrees. For example, l=r=0.5
                // gives no horizontal offset and a rise of 0.707·heightScale. The clamp at ±1.2
                // lets the trace leave the unit square a little.
                const auto l = gain * leftSamples[i];
                const auto r = gain * rightSamples[i];
                const juce::Point<float> p (cx + juce::jlimit (-1.2f, 1.2f, (l - r) * 0.7071f) * heightScale,
                                            cy - juce::jlimit (-1.2f, 1.2f, (l + r) * 0.7071f) * heightScale);

                if (i == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }

            strokeWithGlow (ctx, path, colour, juce::jmax (0.6f * thickness, 1.0f), glow);
            break;
        }

        case waveLine:
        case waveFilled:
        default:
        {
            // Takes every second sample, which halves the number of points in the path.
            for (int i = 0; i < kWaveSamples; i += 2)
            {
                const juce::Point<float> p (left + (float) i * waveW / (float) (kWaveSamples - 1),
                                            cy - waveformSample (i) * heightScale * 0.5f);

                if (i == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }

            if (engine.getChoice (P::wv_style) == waveFilled)
            {
                // The fill works on a copy, closed back along the centre line from the right end
                // to the left. The stroke below still uses the open wave path.
                auto area = path;
                area.lineTo (cx + waveW * 0.5f, cy);
                area.lineTo (left, cy);
                area.closeSubPath();
                g.setColour (colour.withMultipliedAlpha (0.35f));
                fillPathTightly (ctx, area);
            }

            strokeWithGlow (ctx, path, colour, thickness, glow);
            break;
        }
    }
}

//==============================================================================
void VisualEngine::paintRings (const RenderContext& ctx)
{
    const auto& engine = *ctx.engine;
    auto& g = *ctx.g;
    const auto centre = ctx.toCanvas (engine.getFloat (P::rg_x), engine.getFloat (P::rg_y));
    const auto react = engine.getFloat (P::rg_react);
    // The base radius swells with bass and kick. For example, react 1, bass 1 and kick 0 give 1.35
    // times half of rg_size·minSide.
    const auto e = (1.0f + 0.35f * react * engine.bass + 0.18f * react * engine.kickEnv)
                   * engine.getFloat (P::rg_size) * ctx.minSide * 0.5f;
    // The count is a float parameter, rounded and held to 1..8 rings.
    const auto numRings = juce::jlimit (1, 8, juce::roundToInt (engine.getFloat (P::rg_count)));
    const auto thickness = engine.getFloat (P::rg_thick) * ctx.unit;
    const auto glow = engine.getFloat (P::rg_glow);

    const auto colour = engine.colourFrom (P::rg_colsrc, P::rg_col);
    // The opacity-scaled alpha as a float on 0..255, for the per-ring scaling done through
    // withAlphaByte.
    const auto a = (float) colour.withMultipliedAlpha (engine.getFloat (P::rg_opacity)).getAlpha();

    const auto circle = [&] (float radius)
    {
        juce::Path p;
        p.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
        return p;
    };

    if (engine.isOn (P::rg_fill))
    {
        // A radial gradient (the final true) from the centre out to 1.25·e. Its alpha is 0.85a at
        // the centre, 0.5a at 60% and 0 at the rim.
        const auto rim = 1.25f * e;
        juce::ColourGradient core (withAlphaByte (colour, 0.85f * a), centre,
                                   colour.withAlpha ((juce::uint8) 0), centre.translated (rim, 0.0f), true);
        core.addColour (0.6, withAlphaByte (colour, 0.5f * a));

        // A canvas-sized glow: blended straight into the frame's pixels where it can be, as the
        // particles' discs are, rather than through the framework's per-pixel gradient walk.
        if (! RadialGlowPainter (ctx, getCameraTransform (ctx)).draw (core))
        {
            // Used only when the direct glow draw returns false: the same gradient through the
            // framework onto a circle of the rim radius.
            g.setGradientFill (core);
            fillPathTightly (ctx, circle (rim));
        }
    }

    // The inner ring is the brightest; further rings fade and, with the mids, spread out.
    for (int i = 0; i < numRings; ++i)
    {
        // Rings step outward by 22% of e, widened by the mids. For example, i=2 with mid=0.5 gives
        // e·(1+0.44·1.3) ≈ 1.57e.
        const auto radius = e * (1.0f + 0.22f * (float) i * (1.0f + 0.6f * engine.mid));
        // For example, with three rings the alphas are a, 0.75a and 0.5a. Dividing by numRings+1
        // keeps the last ring above zero.
        const auto alpha = a * (1.0f - (float) i / (float) (numRings + 1));
        strokeWithGlow (ctx, circle (radius), withAlphaByte (colour, alpha), thickness, glow);
    }

    if (engine.isOn (P::rg_shock))
    {
        // Each shockwave races out and slows, thinning and fading as it goes.
        for (auto age : engine.shockwaves)
        {
            // Entries with a negative age are not drawn.
            if (age < 0.0f)
                continue;

            // The unclamped o drives alpha and width, so past its life a wave's alpha goes
            // negative and withAlphaByte clamps it to 0. The clamped p drives the radius, an
            // ease-out cubic from e to 3.8e. For example, o=0.5 gives e·(1+2.8·0.875) = 3.45e.
            const auto o = age / kShockwaveLife;
            const auto p = juce::jlimit (0.0f, 1.0f, o);
            const auto radius = e * (1.0f + 2.8f * (1.0f - std::pow (1.0f - p, 3.0f)));
            strokeWithGlow (ctx, circle (radius), withAlphaByte (colour, 0.7f * (1.0f - o) * a),
                            (1.0f + 1.5f * (1.0f - o)) * thickness, 0.6f * glow);
        }
    }
}

//==============================================================================
void VisualEngine::paintParticles (const RenderContext& ctx)
{
    const auto& engine = *ctx.engine;
    auto& g = *ctx.g;
    const auto style = engine.getChoice (P::pt_style);
    const auto colour = engine.colourFrom (P::pt_colsrc, P::pt_col);
    const auto opacity = engine.getFloat (P::pt_opacity);
    // The particle size parameter is doubled and scaled to canvas units.
    const auto baseSize = 2.0f * engine.getFloat (P::pt_size) * ctx.unit;
    const auto swell = 1.0f + 0.6f * engine.high; // the highs make every particle swell

    juce::Path square;
    // A unit square centred on the origin. Scaling by size gives a side of size, and the rotation
    // turns it about its own centre before it is moved to the particle.
    square.addRectangle (-0.5f, -0.5f, 1.0f, 1.0f);

    // Bokeh discs go straight into a banded frame's pixels where they can.
    const RadialGlowPainter discs (ctx, style == particleBokeh ? getCameraTransform (ctx) : juce::AffineTransform());

    // What can show: a band of a frame drawn in bands skips the many discs that lie elsewhere
    // before making their gradients.
    const auto clip = g.getClipBounds().toFloat().expanded (2.0f);

    for (const auto& particle : engine.particles)
    {
        if (! particle.alive)
            continue;

        // Fade in over the first eighth of the life, out over the last third.
        const auto m = particle.age / particle.life;
        // The result is 8m early, 3(1-m) late and 1 in between, clamped and then scaled by the
        // opacity. For example, m=0.05 gives 0.4, m=0.5 gives 1 and m=0.9 gives 0.3.
        const auto fade = juce::jlimit (0.0f, 1.0f, juce::jmin (3.0f * (1.0f - m), 8.0f * m)) * opacity;

        // Particles that would be almost invisible are skipped entirely.
        if (fade <= 0.005f)
            continue;

        const auto q = colour.withMultipliedAlpha (fade);
        const auto size = swell * baseSize * particle.size;
        // Positions are in units of the shorter side, measured from the area's top-left corner.
        const juce::Point<float> p (ctx.area.getX() + ctx.minSide * particle.x,
                                    ctx.area.getY() + ctx.minSide * particle.y);

        switch (style)
        {
            case particleSparks:
            {
                // A streak back against the motion that grows with the speed; at rest it points down.
                const auto speed = std::hypot (particle.vx, particle.vy);
                const auto direction = speed > 0.00001f ? juce::Point<float> (particle.vx, particle.vy) / speed
                                                        : juce::Point<float> (0.0f, -1.0f);
                // The tail length is (30·speed+2)·size. For example, a speed of 0.1 gives a streak
                // 5·size long.
                const auto tail = p - direction * ((30.0f * speed + 2.0f) * size);
                g.setColour (q);
                // The line is never thinner than one pixel.
                g.drawLine ({ p, tail }, juce::jmax (0.45f * size, 1.0f));
                break;
            }

            case particleBokeh:
            {
                const auto radius = 3.0f * size;

                // Discs wholly outside the expanded clip are skipped before any gradient is built.
                if (! clip.intersects (juce::Rectangle<float> (p.x - radius, p.y - radius, 2.0f * radius, 2.0f * radius)))
                    break;

                // Radial from the centre to 3·size. Alpha is 0.55 at the centre, 0.35 at 70% and
                // transparent at the edge.
                juce::ColourGradient bokeh (q.withMultipliedAlpha (0.55f), p, q.withAlpha ((juce::uint8) 0),
                                            p.translated (radius, 0.0f), true);
                bokeh.addColour (0.7, q.withMultipliedAlpha (0.35f));

                // The framework fill below runs only when the direct draw returns false.
                if (discs.draw (bokeh))
                    break;

                g.setGradientFill (bokeh);
                g.fillEllipse (p.x - radius, p.y - radius, 2.0f * radius, 2.0f * radius);
                break;
            }

            case particleSquares:
                g.setColour (q);
                // The transform applies scale, then rotation by spin·age radians, then the move to
                // p.
                g.fillPath (square, juce::AffineTransform::scale (size)
                                        .rotated (particle.spin * particle.age)
                                        .translated (p));
                break;

            case particleDots:
            default:
                g.setColour (q);
                // Each dot is a circle of diameter size, centred on the particle.
                g.fillEllipse (p.x - 0.5f * size, p.y - 0.5f * size, size, size);
                break;
        }
    }
}
} // namespace zov
