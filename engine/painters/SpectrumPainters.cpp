// The straight and circular spectrum layers, and the sampling and glow stroke they share with the
// waveform and the pulse rings. render calls each painter only while its layer is enabled.

#include "engine/painters/SpectrumPainters.h"

#include "engine/RenderContext.h"
#include "engine/raster/DotFill.h"
#include "engine/raster/TightFill.h"
#include "engine/VisualEngine.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace zov
{
namespace
{
constexpr int kFirstShownBin = 2;
constexpr float kShownBinSpan = 116.0f; // bins 2 to 118

// sp_style choices
enum SpectrumStyle
{
    styleBars,
    styleMirrorBars,
    styleLine,
    styleFilledCurve,
    styleDots,
    styleBlocks
};

// ci_style choices
enum CircleStyle
{
    circleBars,
    circleLine,
    circleDots
};

// The kick RGB split's two copies.
constexpr juce::uint32 kSplitRed = 0xffff2040;
constexpr juce::uint32 kSplitCyan = 0xff20e0ff;

/** What stroking circles of one diameter at width w covers, made directly as filled circles: a
    ring from (diameter - w) / 2 to (diameter + w) / 2 about each centre, or the whole disc when
    the stroke is wider than the circle. The stroker would outline every small circle with a
    rounded joint per flattened segment, and a dense column of dots then costs the renderer
    thousands of edges a row; circles give it a handful. The rings of one column overlap, never
    into each other's holes (dots lie further apart than their diameter), and the fill's non-zero
    winding joins them as one stroke of all the dots does. */
juce::Path strokeOfDots (const std::vector<juce::Point<float>>& centres, float diameter, float w)
{
    const auto outer = 0.5f * (diameter + w);
    const auto inner = 0.5f * (diameter - w);
    juce::Path circle, hole, result;
    circle.addEllipse (-outer, -outer, 2.0f * outer, 2.0f * outer);

    // The hole runs the other way round, so that it winds back to empty.
    if (inner > 0.0f)
    {
        hole.addEllipse (-inner, -inner, 2.0f * inner, 2.0f * inner);
        hole.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f));
    }

    for (const auto& c : centres)
    {
        result.addPath (circle, juce::AffineTransform::translation (c));

        if (! hole.isEmpty())
            result.addPath (hole, juce::AffineTransform::translation (c));
    }

    return result;
}
} // namespace

//==============================================================================
float sampleBins (const float* bins, float position)
{
    if (position < 0.0f)
        return bins[kFirstShownBin];

    const auto p = (float) kFirstShownBin + kShownBinSpan * juce::jmin (position, 1.0f);
    const auto i = juce::jlimit (0, VisualEngine::kNumBins - 1, (int) p);
    const auto j = juce::jlimit (0, VisualEngine::kNumBins - 1, i + 1);
    return bins[i] + (bins[j] - bins[i]) * (p - (float) i);
}

float sampleBar (const float* bins, int bar, int numBars)
{
    const auto c = (float) bar / (float) numBars;
    const auto d = (float) (bar + 1) / (float) numBars - c;
    auto result = 0.0f;

    // The centres of the span's four quarters.
    for (auto quarter : { 0.125f, 0.375f, 0.625f, 0.875f })
        result = juce::jmax (result, sampleBins (bins, c + d * quarter));

    return result;
}

void strokeWithGlow (const RenderContext& ctx, const juce::Path& path, juce::Colour colour, float thickness, float glow)
{
    auto& g = *ctx.g;
    const auto stroke = [&] (float w)
    {
        strokePathTightly (ctx, path, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    if (glow > 0.01f)
    {
        g.setColour (colour.withMultipliedAlpha (glow * 0.12f));
        stroke (thickness * 5.0f);
        g.setColour (colour.withMultipliedAlpha (glow * 0.25f));
        stroke (thickness * 2.6f);
    }

    g.setColour (colour);
    stroke (thickness);
}

//==============================================================================
void VisualEngine::paintSpectrum (const RenderContext& ctx)
{
    const auto& engine = *ctx.engine;
    auto& g = *ctx.g;
    const auto style = engine.getChoice (P::sp_style);
    const auto opacity = engine.getFloat (P::sp_opacity);
    const auto unit = ctx.unit;

    // Layout of the layer box and its bars.
    const auto numBars = juce::jlimit (4, 256, juce::roundToInt (engine.getFloat (P::sp_bars)));
    const auto boxW = engine.getFloat (P::sp_w) * ctx.width;
    const auto boxH = engine.getFloat (P::sp_h) * ctx.minSide;
    const auto left = ctx.area.getX() + engine.getFloat (P::sp_x) * ctx.width - boxW * 0.5f;
    const auto top = ctx.area.getY() + engine.getFloat (P::sp_y) * ctx.height - boxH * 0.5f;
    const auto bottom = top + boxH;
    const auto slot = boxW / (float) numBars;
    const auto barW = juce::jmax ((1.0f - engine.getFloat (P::sp_gap)) * slot, 1.0f);
    const auto barOffset = (slot - barW) * 0.5f;

    const auto value = [&] (int bar) { return sampleBar (engine.spectrumBars.data(), bar, numBars); };
    const auto barX = [&] (int bar) { return left + (float) bar * slot + barOffset; };

    const auto base = engine.colourFrom (P::sp_colsrc, P::sp_col);
    const auto end = engine.isOn (P::sp_grad) ? engine.palette[1] : base;
    const auto gradientY = style == styleMirrorBars ? top + boxH * 0.5f : bottom;
    const auto stroked = style == styleLine;

    juce::Path path;
    juce::Path reflected;                 // the Dots whose mirror can show, when not all of path

    // The Dots style's shapes and centres, a group of adjacent bars apiece. Thin bars make tens
    // of thousands of dots; the renderer sorts every row's edges of a path, so a path of all of
    // them made rows of hundreds of edges to sort for every fill. Where the bars lie apart (the
    // widest shape of a bar, its glow, leaves a few pixels to the next one, zoomed or not),
    // groups filled one after another cover each pixel exactly as one path of all of them does;
    // otherwise all the bars are one group.
    const auto widestDot = barW + juce::jmax (0.9f * barW, 2.0f);
    const auto barsPerDotGroup = slot - widestDot >= 4.0f ? 4 : numBars;
    std::vector<juce::Path> dotGroups;
    std::vector<std::vector<juce::Point<float>>> dotGroupCentres;

    // On a banded frame the Dots skip the paths: each shape is stamped at the dots' places (their
    // boxes' top-left corners, the reflection's already mirrored) straight into the pixels.
    std::optional<DotFill> dotFill;

    if (style == styleDots)
        dotFill.emplace (ctx, getCameraTransform (ctx));

    const auto stampDots = dotFill.has_value() && dotFill->isReady();
    std::vector<juce::Point<float>> dotCorners, reflectedCorners;

    switch (style)
    {
        case styleBars:
        case styleMirrorBars:
        {
            const auto minHeight = juce::jmax (0.3f * barW, 3.0f * unit);
            const auto corner = engine.getFloat (P::sp_round) * barW * 0.5f;

            for (int i = 0; i < numBars; ++i)
            {
                const auto h = juce::jmax (value (i) * boxH, minHeight);
                const auto y = style == styleBars ? bottom - h : top + boxH * 0.5f - h * 0.5f;
                path.addRoundedRectangle (barX (i), y, barW, h, corner);
            }

            break;
        }

        case styleLine:
        case styleFilledCurve:
        {
            const auto point = [&] (int j)
            {
                // The last point repeats the last bar at the box's right edge.
                return juce::Point<float> (left + (float) j * boxW / (float) numBars,
                                           bottom - juce::jmax (value (juce::jmin (j, numBars - 1)) * boxH, unit));
            };

            auto previous = point (0);
            path.startNewSubPath (previous);

            for (int j = 1; j <= numBars; ++j)
            {
                const auto next = point (j);
                path.quadraticTo (previous, (previous + next) * 0.5f);
                previous = next;
            }

            path.lineTo (previous);

            if (style == styleFilledCurve)
            {
                path.lineTo (left + boxW, bottom);
                path.lineTo (left, bottom);
                path.closeSubPath();
            }

            break;
        }

        case styleDots:
        {
            // Thin bars make tens of thousands of dots: only those that can reach the clip are
            // drawn (with room for the glow and the RGB split), and for the reflection only those
            // whose mirror can, so a frame drawn in bands pays for each dot about once.
            const auto pitch = 1.35f * barW;
            const auto reach = 0.5f * juce::jmax (0.9f * barW, 2.0f) + ctx.minSide * 0.012f + 2.0f;
            const auto clip = g.getClipBounds().toFloat().expanded (reach);
            const juce::Range<float> rows (clip.getY(), clip.getBottom());
            const auto mirroredRows = engine.isOn (P::sp_reflect)
                                          ? juce::Range<float> (2.0f * bottom - clip.getBottom(), 2.0f * bottom - clip.getY())
                                                .getIntersectionWith ({ bottom - 0.6f * boxH - reach, bottom + reach })
                                          : juce::Range<float>();

            // Dot k spans bottom - k * pitch to that plus barW.
            const auto forDots = [&] (float x, int count, juce::Range<float> span, auto&& use)
            {
                if (span.isEmpty())
                    return;

                const auto first = juce::jmax (1, (int) std::floor ((bottom - span.getEnd()) / pitch));
                const auto last = juce::jmin (count, (int) std::ceil ((bottom - span.getStart() + barW) / pitch));

                for (int k = first; k <= last; ++k)
                    use (juce::Point<float> (x, bottom - (float) k * pitch));
            };

            const auto addDots = [&] (juce::Path& target, std::vector<juce::Point<float>>* centres, float x, int count, juce::Range<float> span)
            {
                forDots (x, count, span, [&] (juce::Point<float> corner)
                {
                    target.addEllipse (corner.x, corner.y, barW, barW);

                    if (centres != nullptr)
                        centres->push_back (corner + juce::Point<float> (0.5f * barW, 0.5f * barW));
                });
            };

            for (int i = 0; i < numBars; ++i)
            {
                const auto x = barX (i);

                if (x + barW < clip.getX() || x > clip.getRight())
                    continue;

                const auto count = juce::jmax ((int) (value (i) * boxH / pitch), 1);

                if (stampDots)
                {
                    forDots (x, count, rows, [&] (juce::Point<float> corner) { dotCorners.push_back (corner); });
                    forDots (x, count, mirroredRows, [&] (juce::Point<float> corner)
                    {
                        reflectedCorners.push_back ({ corner.x, 2.0f * bottom - corner.y });
                    });
                    continue;
                }

                const auto group = (size_t) (i / barsPerDotGroup);

                if (dotGroups.size() <= group)
                {
                    dotGroups.resize (group + 1);
                    dotGroupCentres.resize (group + 1);
                }

                addDots (dotGroups[group], &dotGroupCentres[group], x, count, rows);
                addDots (reflected, nullptr, x, count, mirroredRows);
            }

            break;
        }

        case styleBlocks:
        default:
        {
            const auto pitch = juce::jmax (boxH * 0.0625f, 2.0f);

            for (int i = 0; i < numBars; ++i)
            {
                const auto count = juce::jmax ((int) (value (i) * 16.0f), 1);

                for (int k = 1; k <= count; ++k)
                    path.addRectangle (barX (i), bottom - (float) k * pitch, barW, 0.72f * pitch);
            }

            break;
        }
    }

    // The stamped Dots: one shape at every dot, moved by dx.
    const auto stampAtDots = [&] (const juce::Path& shape, const std::vector<juce::Point<float>>& corners, float dx)
    {
        auto stamp = dotFill->makeStamp (shape);

        for (const auto& corner : corners)
            dotFill->add (stamp, corner.translated (dx, 0.0f));
    };

    juce::Path dot, mirroredDot; // a dot's box at the origin, and upside down

    if (stampDots)
    {
        dot.addEllipse (0.0f, 0.0f, barW, barW);
        mirroredDot = dot;
        mirroredDot.applyTransform (juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f));
    }

    // The layer's shape, filled (the Dots a group at a time).
    const auto fillShape = [&] (const juce::AffineTransform& shift)
    {
        if (style != styleDots)
        {
            fillPathTightly (ctx, path, shift);
            return;
        }

        for (const auto& group : dotGroups)
            fillPathTightly (ctx, group, shift);
    };

    // Kick RGB split: offset red and cyan copies under the layer.
    const auto split = engine.getFloat (P::chroma_amt) * engine.kickEnv;

    if (split > 0.03f)
    {
        const auto offset = split * ctx.minSide * 0.012f;
        const auto alpha = split * 0.45f * opacity;

        for (const auto& [colour, dx] : { std::pair (juce::Colour (kSplitRed), -offset), std::pair (juce::Colour (kSplitCyan), offset) })
        {
            g.setColour (withAlphaClamped (colour, alpha));
            const auto shift = juce::AffineTransform::translation (dx, 0.0f);

            if (stampDots)
            {
                stampAtDots (dot, dotCorners, dx);
                dotFill->fill (withAlphaClamped (colour, alpha));
            }
            else if (stroked)
                strokePathTightly (ctx, path, juce::PathStrokeType (4.0f * unit, juce::PathStrokeType::mitered,
                                                                  juce::PathStrokeType::butt), shift);
            else
                fillShape (shift);
        }
    }

    // Glow: a soft outline whatever the style.
    const auto glow = engine.getFloat (P::sp_glow);

    if (glow > 0.01f)
    {
        const auto glowStroke = [&] (float alpha, float w)
        {
            g.setColour (base.withMultipliedAlpha (alpha));

            if (stampDots)
            {
                stampAtDots (strokeOfDots ({ { 0.5f * barW, 0.5f * barW } }, barW, w), dotCorners, 0.0f);
                dotFill->fill (base.withMultipliedAlpha (alpha));
            }
            else if (style == styleDots)
            {
                for (const auto& centres : dotGroupCentres)
                    if (! centres.empty())
                        fillPathTightly (ctx, strokeOfDots (centres, barW, w));
            }
            else
                strokePathTightly (ctx, path, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };

        glowStroke (glow * 0.1f * opacity, juce::jmax (0.9f * barW, 2.0f));
        glowStroke (glow * 0.18f * opacity, juce::jmax (0.4f * barW, 1.5f));
    }

    // The final fill (or stroke for Line), once for the layer and once, fainter, for its reflection.
    const auto fillSpectrumShape = [&] (const juce::Path* shape, float alphaFactor)
    {
        const auto f = alphaFactor * opacity;
        const auto from = base.withMultipliedAlpha (f);
        const auto to = end.withMultipliedAlpha (f);

        if (style == styleMirrorBars)
        {
            // Accent at both ends, the layer colour in the middle.
            juce::ColourGradient gradient (to, left, top, to, left, top + boxH, false);
            gradient.addColour (0.5, from);
            g.setGradientFill (gradient);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (from, left, gradientY, to, left, top, false));
        }

        if (stampDots)
        {
            const auto mirrored = shape != nullptr;
            stampAtDots (mirrored ? mirroredDot : dot, mirrored ? reflectedCorners : dotCorners, 0.0f);
            dotFill->fill (juce::ColourGradient (from, left, gradientY, to, left, top, false));
        }
        else if (stroked)
            strokePathTightly (ctx, shape != nullptr ? *shape : path, juce::PathStrokeType (juce::jmax (4.0f * unit, 1.5f), juce::PathStrokeType::curved,
                                                               juce::PathStrokeType::rounded));
        else if (shape == nullptr)
            fillShape ({});
        else
            fillPathTightly (ctx, *shape);
    };

    fillSpectrumShape (nullptr, 1.0f);

    if (engine.isOn (P::sp_reflect) && style != styleMirrorBars)
    {
        // Mirrored about the bottom line; it lies beyond the gradient's start, so it shows in the
        // layer colour alone.
        auto mirrored = style == styleDots ? reflected : path;

        if (! stampDots)
            mirrored.applyTransform (juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 2.0f * bottom));

        const juce::Rectangle<int> below (juce::roundToInt (left), juce::roundToInt (bottom),
                                          juce::roundToInt (boxW), juce::roundToInt (0.6f * boxH));
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (below);

        if (stampDots)
            dotFill->clipTo (below);

        fillSpectrumShape (&mirrored, 0.22f);
    }
}

//==============================================================================
void VisualEngine::paintCircularSpectrum (const RenderContext& ctx)
{
    const auto& engine = *ctx.engine;
    auto& g = *ctx.g;
    const auto style = engine.getChoice (P::ci_style);
    const auto colour = engine.colourFrom (P::ci_colsrc, P::ci_col).withMultipliedAlpha (engine.getFloat (P::ci_opacity));
    const auto centre = ctx.toCanvas (engine.getFloat (P::ci_x), engine.getFloat (P::ci_y));

    const auto r0 = (1.0f + 0.08f * engine.bass + 0.05f * engine.kickEnv)
                    * engine.getFloat (P::ci_radius) * ctx.minSide * 0.5f;
    const auto numBars = juce::jlimit (8, 360, juce::roundToInt (engine.getFloat (P::ci_bars)));
    const auto thickness = r0 * juce::MathConstants<float>::twoPi / (float) numBars * engine.getFloat (P::ci_thick);
    const auto longest = engine.getFloat (P::ci_len) * ctx.minSide;

    // Index 0 points straight up at zero spin (the canvas y axis points down).
    const auto rotation = (float) std::fmod ((double) engine.getFloat (P::ci_spin) * engine.time * juce::MathConstants<double>::pi,
                                             juce::MathConstants<double>::twoPi)
                          - juce::MathConstants<float>::halfPi;

    juce::Path barPath, outline, bar;

    for (int i = 0; i <= numBars; ++i)
    {
        const auto f = (float) (i % numBars) / (float) numBars;

        // Mirrored: the lowest bins at the top, rising to 0.9 of the range at the bottom on both sides.
        const auto q = 1.8f * juce::jmin (f, 1.0f - f);
        const auto radius = r0 + juce::jmax (sampleBins (engine.circularBars.data(), q) * longest, 2.0f * ctx.unit);
        const auto angle = juce::MathConstants<float>::twoPi * f + rotation;
        const auto cosA = std::cos (angle), sinA = std::sin (angle);
        const juce::Point<float> tip (centre.x + radius * cosA, centre.y + radius * sinA);

        if (i < numBars)
        {
            if (style == circleBars)
            {
                bar.clear();
                bar.addRoundedRectangle (-0.5f * thickness, 0.0f, thickness, radius - r0, 0.5f * thickness);
                barPath.addPath (bar, juce::AffineTransform::rotation (angle - juce::MathConstants<float>::halfPi)
                                          .translated (centre.x + r0 * cosA, centre.y + r0 * sinA));
            }
            else if (style == circleDots)
            {
                barPath.addEllipse (tip.x - 0.5f * thickness, tip.y - 0.5f * thickness, thickness, thickness);
            }
        }

        if (i == 0)
            outline.startNewSubPath (tip);
        else
            outline.lineTo (tip);
    }

    if (style == circleLine)
    {
        outline.closeSubPath();
        strokeWithGlow (ctx, outline, colour, juce::jmax (0.6f * thickness, 1.5f), 0.6f);
    }
    else
    {
        g.setColour (colour.withMultipliedAlpha (0.18f));
        strokePathTightly (ctx, barPath, juce::PathStrokeType (0.9f * thickness, juce::PathStrokeType::mitered,
                                                             juce::PathStrokeType::butt));
        g.setColour (colour);
        fillPathTightly (ctx, barPath);
    }

    juce::Path inner;
    inner.addEllipse (centre.x - r0, centre.y - r0, 2.0f * r0, 2.0f * r0);
    g.setColour (colour.withMultipliedAlpha (0.6f));
    strokePathTightly (ctx, inner, juce::PathStrokeType (juce::jmax (2.0f * ctx.unit, 1.0f), juce::PathStrokeType::mitered,
                                                       juce::PathStrokeType::butt));
}
} // namespace zov
