// The layers drawn before the camera: background (with its image, bass pulse and gloss) and grid.

#include "engine/raster/LayeredFill.h"
#include "engine/raster/ScaledImageDraw.h"
#include "engine/RenderContext.h"
#include "engine/VisualEngine.h"

#include <cmath>

namespace zov
{
namespace
{
// Builds a radial gradient. The second point lies `radius` to the right of the centre, and JUCE
// takes the distance between the two points as the gradient's radius.
juce::ColourGradient radial (juce::Colour inner, juce::Point<float> centre, juce::Colour outer, float radius)
{
    return juce::ColourGradient (inner, centre, outer, centre.translated (radius, 0.0f), true);
}

juce::ColourGradient radialGradient (const RenderContext& ctx, juce::Colour a, juce::Colour b)
{
    const auto& area = ctx.area;
    // Colour B sits at the middle of the area, 42% of the way down, and fades to A at three
    // quarters of the larger side. For example, in an 800x600 area the centre lies 252 down and
    // the radius is 600.
    return radial (b, { area.getCentreX(), area.getY() + 0.42f * ctx.height }, a, 0.75f * juce::jmax (ctx.width, ctx.height));
}

juce::ColourGradient linearGradient (const RenderContext& ctx, juce::Colour a, juce::Colour b)
{
    // The angle runs clockwise from straight up: 0 puts A at the bottom, 90 on the left.
    const auto phi = juce::degreesToRadians (ctx.engine->getFloat (P::bg_angle));
    // Both ends lie half a diagonal from the centre, so at any angle the gradient spans the whole
    // area. For 800x600, r is 500, and at 0 degrees A lands 500 below the centre and B 500 above
    // it.
    const auto r = std::hypot (ctx.width, ctx.height) * 0.5f;
    const auto c = ctx.area.getCentre();
    const auto dx = r * std::sin (phi);
    const auto dy = r * std::cos (phi);

    return juce::ColourGradient (a, c.x - dx, c.y + dy, b, c.x + dx, c.y - dy, false);
}

void addDrift (LayeredFill& fill, const RenderContext& ctx, juce::Colour b)
{
    const auto& area = ctx.area;
    const auto w = ctx.width, h = ctx.height;
    // The phase grows with time at the rate set by bg_drift. A drift of 0 freezes both blobs.
    const auto d = ctx.engine->getFloat (P::bg_drift) * (float) ctx.engine->time;
    const auto radius = 0.7f * juce::jmax (w, h);

    // The first blob follows a sine/cosine path at unrelated rates, so the motion never repeats
    // quickly. At d = 0 it sits at 50% across and 73% down.
    const juce::Point<float> p1 (area.getX() + (0.5f + 0.32f * std::sin (0.7f * d)) * w,
                                 area.getY() + (0.45f + 0.28f * std::cos (0.53f * d)) * h);
    // It fades to the same colour at zero alpha, not to transparent black, so its edge does not
    // darken the base colour A beneath it.
    fill.addGradient (radial (b, p1, b.withAlpha ((juce::uint8) 0), radius));

    // The second blob is a hue-shifted, 80%-brightness copy of B at alpha 178. Its radius is 80%
    // of the first blob's, and it moves on a different path.
    const auto b2 = b.withRotatedHue (0.08f).withMultipliedBrightness (0.8f).withAlpha ((juce::uint8) 178);
    const juce::Point<float> p2 (area.getX() + (0.5f + 0.35f * std::cos (0.41f * d + 1.3f)) * w,
                                 area.getY() + (0.55f + 0.3f * std::sin (0.61f * d + 0.4f)) * h);
    fill.addGradient (radial (b2, p2, b2.withAlpha ((juce::uint8) 0), 0.8f * radius));
}

void addBassPulse (LayeredFill& fill, const RenderContext& ctx)
{
    const auto& engine = *ctx.engine;
    // Kick and bass drive the strength, scaled by bg_react. For example, kick 1, bass 1 and react
    // 1 give f = 1.2.
    const auto f = (engine.kickEnv * 0.4f + engine.bass * 0.8f) * engine.getFloat (P::bg_react);

    // Near-zero strength adds no layer at all, instead of an invisible one.
    if (f <= 0.002f)
        return;

    const auto primary = engine.palette[0];
    // Alpha is 0.22·f, capped at 0.4, so f = 1.2 gives 0.264 and the cap is reached at about f =
    // 1.82. The glow is centred 45% down and spreads over 0.9 of the shorter side.
    fill.addGradient (radial (primary.withAlpha (juce::jlimit (0.0f, 0.4f, 0.22f * f)),
                              { ctx.area.getCentreX(), ctx.area.getY() + 0.45f * ctx.height },
                              primary.withAlpha ((juce::uint8) 0), 0.9f * ctx.minSide));
}

// A lacquered-piano sheen: a soft corner triangle, a thin diagonal streak and a top-edge highlight.
void addGloss (LayeredFill& fill, const RenderContext& ctx)
{
    const auto k = ctx.engine->getFloat (P::bg_gloss);

    // A gloss of zero skips all three layers.
    if (k <= 0.001f)
        return;

    const auto x = ctx.area.getX(), y = ctx.area.getY();
    const auto w = ctx.width, h = ctx.height;
    const auto white = juce::Colours::white;

    juce::Path corner;
    // The triangle covers the top-left corner out to 75% of the width and 55% of the height. The
    // gradient inside it fades out by (32%, 26%).
    corner.addTriangle (x, y, x + 0.75f * w, y, x, y + 0.55f * h);
    fill.addGradient (juce::ColourGradient (withAlphaClamped (white, 0.085f * k), x, y,
                                            white.withAlpha ((juce::uint8) 0), x + 0.32f * w, y + 0.26f * h, false),
                      corner);

    juce::Path streak;
    // The streak is a four-sided band. It runs from the top edge between 52% and 60% of the width
    // down to the left edge between 40% and 47% of the height.
    streak.startNewSubPath (x + 0.52f * w, y);
    streak.lineTo (x + 0.6f * w, y);
    streak.lineTo (x, y + 0.47f * h);
    streak.lineTo (x, y + 0.4f * h);
    streak.closeSubPath();
    fill.addColour (withAlphaClamped (white, 0.025f * k), streak);

    // The top highlight band is 6% of the shorter side tall, kept non-negative so the rectangle is
    // valid. Its white fades to nothing at the band's lower edge.
    const auto band = juce::jmax (0.06f * ctx.minSide, 0.0f);
    fill.addGradient (juce::ColourGradient (withAlphaClamped (white, 0.06f * k), x, y,
                                            white.withAlpha ((juce::uint8) 0), x, y + band, false),
                      juce::Rectangle<float> (x, y, w, band));
}
} // namespace

//==============================================================================
juce::Colour VisualEngine::getBackgroundBaseColour() const
{
    // Uses palette slot 3 when bg_usepal is on, otherwise the fixed colour bg_col1.
    return isOn (P::bg_usepal) ? palette[3] : getColour (P::bg_col1);
}

void VisualEngine::paintBackground (const RenderContext& ctx)
{
    auto& engine = *ctx.engine;
    // Uses the context's own fill scratch when it has one, otherwise the engine's shared scratch.
    auto& scratch = ctx.fillScratch != nullptr ? *ctx.fillScratch : engine.backgroundScratch;
    const LayeredFill::Target target { ctx.pixels, ctx.pixelOffset, ctx.pixelRows };
    const auto a = engine.getBackgroundBaseColour();
    const auto b = engine.getColour (P::bg_col2);

    // Colour A, the gradient, the bass pulse and the gloss go down as one stack of fills; only a
    // background image breaks it, lying between A and the pulse.
    LayeredFill fill;
    fill.addColour (a);

    // Type 0, and any unknown type, leaves the flat colour A alone.
    switch (engine.getChoice (P::bg_type))
    {
        case 1: fill.addGradient (linearGradient (ctx, a, b)); break;
        case 2: fill.addGradient (radialGradient (ctx, a, b)); break;
        case 3: addDrift (fill, ctx, b); break;
        case 4:
            if (engine.bgImage.isValid())
            {
                // Flushes A now, draws the picture over it, then empties the stack. Without the
                // reset, the final fill would paint A again and hide the image.
                fill.fill (*ctx.g, ctx.area, scratch, target);
                paintBackgroundImage (ctx);
                fill = {};
            }
            else
            {
                // Type 4 with no loaded image falls back to the radial gradient.
                fill.addGradient (radialGradient (ctx, a, b));
            }
            break;
        default: break;
    }

    addBassPulse (fill, ctx);
    addGloss (fill, ctx);
    // Draws whatever is stacked. After an image this is only the pulse and gloss, if either was
    // added.
    fill.fill (*ctx.g, ctx.area, scratch, target);
}

bool VisualEngine::paintBackgroundImage (const RenderContext& ctx)
{
    const auto& engine = *ctx.engine;
    const auto& image = engine.bgImage;

    // Returns false when there is nothing to draw and true after drawing.
    if (! image.isValid())
        return false;

    auto& g = *ctx.g;
    const auto iw = (float) image.getWidth(), ih = (float) image.getHeight();
    // Starts from per-axis scales that would stretch the image to fill the area exactly.
    auto sx = ctx.width / iw, sy = ctx.height / ih;

    switch (engine.getChoice (P::bg_fit))
    {
        // Example: a 1920x1080 image in an 800x800 area gives sx 0.417 and sy 0.741. Cover picks
        // 0.741 (1422 wide, sides cropped); Contain picks 0.417 (450 tall, bands above and below).
        case 0:  sx = sy = juce::jmax (sx, sy); break; // Cover
        case 1:  sx = sy = juce::jmin (sx, sy); break; // Contain
        default: break;                                // Stretch
    }

    // Zoom is the base plus a bass/kick kick-up scaled by bg_imgzreact. For example, zoom 1, react
    // 1, bass 1 and kick 1 give 1.31.
    const auto zoom = engine.getFloat (P::bg_imgzoom)
                      + engine.getFloat (P::bg_imgzreact) * (0.25f * engine.bass + 0.06f * engine.kickEnv);
    sx *= zoom;
    sy *= zoom;

    const auto k = engine.getFloat (P::bg_imgshake) * ctx.minSide * 0.04f;
    // The shake offset is 3·k times the engine's shake vector, with k being 4% of the shorter side
    // times bg_imgshake.
    const auto centre = ctx.area.getCentre() + juce::Point<float> (3.0f * k * engine.shakeX, 3.0f * k * engine.shakeY);
    const auto shownW = iw * sx, shownH = ih * sy;

    // Maps any image, the sharp one or its small blurred copy, onto the same shownW x shownH
    // rectangle around the centre, so the two line up although their pixel sizes differ.
    auto placed = [&] (const juce::Image& img)
    {
        const auto scaleX = shownW / (float) img.getWidth();
        const auto scaleY = shownH / (float) img.getHeight();
        return juce::AffineTransform::scale (scaleX, scaleY)
                   .translated (centre.x - shownW * 0.5f, centre.y - shownH * 0.5f);
    };

    const LayeredFill::Target target { ctx.pixels, ctx.pixelOffset, ctx.pixelRows };

    // The blurred copy is made once per image at 64 pixels and stretched over the sharp one.
    const auto blur = juce::jlimit (0.0f, 1.0f, engine.getFloat (P::bg_imgblur)
                                                    + engine.getFloat (P::bg_imgbreact) * engine.bass);
    const auto withBlur = blur > 0.01f && engine.bgImageBlurred.isValid();

    {
        // An opaque blurred copy at full strength replaces every whole pixel it covers (the same
        // ones the sharp picture covers): the sharp one is then drawn only where its edges fall.
        juce::Graphics::ScopedSaveState state (g);

        // Full strength here means the blur rounds to alpha byte 255. Ceil on the left/top and
        // floor on the right/bottom keep only pixels the image covers completely, so partly
        // covered edge pixels still get the sharp picture.
        if (withBlur && engine.bgImageBlurredOpaque && juce::Colours::black.withAlpha (blur).getAlpha() == 255)
        {
            const auto shown = image.getBounds().toFloat().transformedBy (placed (image));
            g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (shown.getX()), (int) std::ceil (shown.getY()),
                                                                           (int) std::floor (shown.getRight()), (int) std::floor (shown.getBottom())));
        }

        // Skips the sharp draw when the exclusion leaves nothing, for example a band wholly inside
        // the picture. The saved state then restores the clip for the layers that follow.
        if (! g.isClipEmpty())
            drawScaledImage (g, image, placed (image), 1.0f, target);
    }

    if (withBlur)
    {
        // The blurred copy is drawn with the blur amount as its opacity, blending over the sharp
        // image.
        drawScaledImage (g, engine.bgImageBlurred, placed (engine.bgImageBlurred), blur, target);
        // Returns to full opacity before the pulse and dim fills.
        g.setOpacity (1.0f);
    }

    // The white flash is mostly kick-driven. Kick 1, bass 1 and pulse 1 give 0.9, which becomes
    // alpha 0.315, within the 0.35 cap.
    const auto pulse = (engine.kickEnv * 0.6f + engine.bass * 0.3f) * engine.getFloat (P::bg_imgpulse);

    if (pulse > 0.001f)
    {
        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 0.35f, 0.35f * pulse)));
        g.fillRect (ctx.area);
    }

    // Black at alpha bg_imgdim goes over everything drawn so far, including the flash.
    const auto dim = engine.getFloat (P::bg_imgdim);

    if (dim > 0.001f)
    {
        g.setColour (withAlphaClamped (juce::Colours::black, dim));
        g.fillRect (ctx.area);
    }

    return true;
}

//==============================================================================
void VisualEngine::paintGrid (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;
    const auto& area = ctx.area;
    const auto t = (float) engine.time;

    // Never fainter than 0.6 of the opacity, so the grid stays visible in silence.
    const auto d = juce::jlimit (0.0f, 1.0f, ((engine.kickEnv * 0.6f + engine.bass * 0.8f) * engine.getFloat (P::grid_react) + 0.6f)
                                                 * engine.getFloat (P::grid_opacity));
    const auto base = engine.colourFrom (P::grid_colsrc, P::grid_col);
    const auto colour = base.withAlpha (d);

    // The cell is a fraction of the shorter side. The scroll stays below one cell, so the pattern
    // wraps seamlessly; for example, cell 60, speed 1, t 1 on a 600 side gives 150 mod 60 = 30.
    const auto cell = engine.getFloat (P::grid_size) * ctx.minSide;
    const auto scroll = std::fmod (engine.getFloat (P::grid_speed) * t * 0.25f * ctx.minSide, cell);
    // Line width never drops below one pixel, however small the unit.
    const auto lw = juce::jmax (1.6f * ctx.unit, 1.0f);

    switch (engine.getChoice (P::grid_style))
    {
        case 0: // Lines: horizontals drift down twice as fast as verticals drift right
        {
            g.setColour (colour);

            // Verticals use half the scroll, again wrapped to a cell. Each loop stops once the
            // next line would start past the far edge.
            const auto startX = area.getX() + std::fmod (0.5f * scroll, cell);

            for (int k = 0; startX + (float) k * cell < area.getRight(); ++k)
                g.fillRect (juce::Rectangle<float> (startX + (float) k * cell, area.getY(), lw, ctx.height));

            for (int k = 0; area.getY() + scroll + (float) k * cell < area.getBottom(); ++k)
                g.fillRect (juce::Rectangle<float> (area.getX(), area.getY() + scroll + (float) k * cell, ctx.width, lw));

            break;
        }

        case 1: // Dots
        {
            // Dots swell with bass. At rest the radius is 1.2 line widths.
            const auto r = (1.2f + 2.5f * engine.getFloat (P::grid_react) * engine.bass) * lw;
            g.setColour (colour);

            // A fine grid has thousands of dots: only those that can reach the clip (a band of a
            // frame drawn in bands) are filled, each a path of its own to the renderer.
            const auto clip = g.getClipBounds().toFloat().expanded (r + 2.0f);
            // Rows start at the first one whose dots could reach the expanded clip. For example,
            // clip top 300, scroll 30 and cell 60 give floor(4.5) = 4. It is clamped at 0 so no
            // rows above the grid are tried.
            const auto firstRow = juce::jmax (0, (int) std::floor ((clip.getY() - area.getY() - scroll) / cell));
            // Columns are centred half a cell in, hence the −0.5 when finding the first one that
            // reaches the clip.
            const auto firstCol = juce::jmax (0, (int) std::floor ((clip.getX() - area.getX()) / cell - 0.5f));

            for (int row = firstRow; area.getY() + scroll + (float) row * cell < area.getBottom(); ++row)
            {
                const auto y = area.getY() + scroll + (float) row * cell;

                // Rows only move down, so once one lies wholly below the clip every later row does
                // too.
                if (y - r > clip.getBottom())
                    break;

                for (int col = firstCol; area.getX() + (0.5f + (float) col) * cell < area.getRight(); ++col)
                {
                    const auto x = area.getX() + (0.5f + (float) col) * cell;

                    // Likewise, columns only move right, so the rest of the row is skipped.
                    if (x - r > clip.getRight())
                        break;

                    g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
                }
            }

            break;
        }

        default: // Perspective floor
        {
            const auto horizon = area.getY() + 0.58f * ctx.height;
            const auto bottom = area.getBottom();
            const auto cx = area.getCentreX();
            // The phase is in 0..1 and shifts every floor line by part of a slot, so lines flow
            // from the horizon toward the viewer.
            const auto phase = std::fmod (engine.getFloat (P::grid_speed) * t * 0.6f, 1.0f);

            for (int i = 0; i < 14; ++i)
            {
                const auto q = ((float) i + phase) / 14.0f;
                // Squaring q bunches lines near the horizon. For example, q 0.5 lands a quarter of
                // the way down the floor, at alpha 0.75·d and thickness 1.0·lw.
                const auto y = horizon + (bottom - horizon) * q * q;
                g.setColour (base.withAlpha (juce::jlimit (0.0f, 1.0f, 1.5f * q) * d));
                g.fillRect (juce::Rectangle<float> (area.getX(), y, ctx.width, (q + 0.5f) * lw));
            }

            // The outer rays leave the canvas through its sides; the renderer would still scan
            // every row of them, so each is drawn only to just past the side it leaves by (the
            // end lies outside, and the gradient keeps the whole ray's ends).
            const auto margin = lw + 2.0f;

            // Draws 37 rays from the horizon centre, ending 1.6 cells apart along the bottom edge.
            for (int i = -18; i <= 18; ++i)
            {
                const auto endX = cx + (float) i * cell * 1.6f;
                const auto sideX = endX < cx ? area.getX() - margin : area.getRight() + margin;
                // A ray ending inside the canvas keeps its full length. Otherwise reach is the
                // fraction that gets to the side line: with cx 400, sideX 804 and endX 1200 it is
                // 0.505. The centre ray, where endX equals cx, takes the first branch, so there is
                // no division by zero.
                const auto reach = (endX < sideX) == (cx < sideX) ? 1.0f : (sideX - cx) / (endX - cx);

                g.setGradientFill (juce::ColourGradient (base.withAlpha ((juce::uint8) 0), cx, horizon,
                                                         colour, endX, bottom, false));
                g.drawLine (cx, horizon, cx + reach * (endX - cx), horizon + reach * (bottom - horizon), lw);
            }

            const auto glow = 0.12f * ctx.minSide;
            // A glow band 12% of the shorter side tall rises from the horizon and fades to nothing
            // at its top.
            g.setGradientFill (juce::ColourGradient (base.withAlpha (0.9f * d), cx, horizon,
                                                     base.withAlpha ((juce::uint8) 0), cx, horizon - glow, false));
            g.fillRect (juce::Rectangle<float> (area.getX(), horizon - glow, ctx.width, glow));
            break;
        }
    }
}
} // namespace zov
