// The cover-art / logo layer (an image in a shape, or a spinning vinyl with the image as its
// label) and the meter / progress layer.

#include "engine/painters/CoverArtMeterPainters.h"

#include "engine/painters/PainterFont.h"
#include "engine/raster/RadialGlowPainter.h"
#include "engine/RenderContext.h"
#include "engine/VisualEngine.h"

#include <cmath>

namespace zov
{
float levelToMeter (float level)
{
    // Zero or negative levels read as empty, which also keeps the log finite.
    if (level <= 0.0f)
        return 0.0f;

    // Maps −60..0 dB onto 0..1. For example, 0.1 is −20 dB and gives 0.667. Levels above 1 exceed
    // 1, so 2.0 gives about 1.1.
    return (juce::jmax (20.0f * std::log10 (level), -60.0f) + 60.0f) / 60.0f;
}

juce::String formatClock (double seconds)
{
    // Negative times show as 0:00, and minutes are not wrapped into hours. For example, 125.7
    // gives "2:05".
    const auto s = juce::jmax (0, (int) seconds);
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}

namespace
{
// The order must match the choice indices of P::lg_shape, which are compared against it directly.
enum CoverShape
{
    original,
    circle,
    roundedSquare,
    spinningVinyl
};

// The image scaled to cover a width x height box, turned by angle about the centre.
juce::AffineTransform coverTransform (const juce::Image& image, float width, float height, float angle,
                                      juce::Point<float> centre)
{
    // The image is centred on the origin first, so the scale and rotation pivot on its middle. For
    // example, 1000x500 into 200x200 gives scale 0.4, a 400x200 picture whose sides the caller's
    // clip cuts off.
    const auto iw = (float) image.getWidth(), ih = (float) image.getHeight();
    const auto scale = juce::jmax (width / iw, height / ih);

    return juce::AffineTransform::translation (-0.5f * iw, -0.5f * ih)
               .scaled (scale)
               .rotated (angle)
               .translated (centre);
}

void paintVinyl (const RenderContext& ctx, const juce::Path& disc, juce::Rectangle<float> box, float size,
                 float angle, float opacity)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;
    const auto& image = engine.logoImage;
    const auto centre = box.getCentre();

    // The near-black disc is filled first; the grooves, highlight and label all go on top of it.
    g.setColour (juce::Colour (0xff0b0b0cu).withAlpha (opacity));
    g.fillPath (disc);

    // Disc, grooves and highlight stand still; only the label turns.
    g.setColour (withAlphaClamped (juce::Colours::white, 0.06f * opacity));
    const auto grooveThickness = juce::jmax (ctx.unit, 0.6f);

    // There are 13 grooves, with diameters stepping from 0.46 to 0.94 of the size.
    for (int i = 1; i <= 13; ++i)
    {
        const auto diameter = (0.42f + 0.04f * (float) i) * size;
        g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre), grooveThickness);
    }

    juce::Path highlight;
    // A sheen wedge from 0.6 to 1.2 radians, hollow inside 40% of the radius.
    highlight.addPieSegment (box, 0.6f, 1.2f, 0.4f);
    g.setColour (withAlphaClamped (juce::Colours::white, 0.05f * opacity));
    g.fillPath (highlight);

    const auto labelSize = 0.4f * size;
    const auto label = juce::Rectangle<float> (labelSize, labelSize).withCentre (centre);
    juce::Path labelClip;
    labelClip.addEllipse (label);
    // From here on everything is confined to the circular label. The caller's saved state undoes
    // this clip.
    g.reduceClipRegion (labelClip);

    // An image label turns with the angle and returns early, so no spindle hole is drawn over it.
    if (image.isValid())
    {
        g.setOpacity (opacity);
        g.drawImageTransformed (image, coverTransform (image, labelSize, labelSize, angle, centre), false);
        return;
    }

    // Without an image the label is the primary palette colour with a black hole 3% of the size.
    g.setColour (engine.palette[0]);
    g.fillEllipse (label);

    const auto hole = 0.03f * size;
    g.setColour (juce::Colours::black);
    g.fillEllipse (juce::Rectangle<float> (hole, hole).withCentre (centre));
}
} // namespace

//==============================================================================
void VisualEngine::paintCoverArt (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;
    const auto& image = engine.logoImage;
    const auto shape = engine.getChoice (P::lg_shape);
    // The vinyl draws its own disc and label even with no image loaded.
    const auto vinyl = shape == spinningVinyl;

    // The vinyl stands on its own; other shapes without an image only show a placeholder outside
    // clean mode.
    if (! image.isValid() && ! ctx.options.showPlaceholders && ! vinyl)
        return;

    const auto opacity = engine.getFloat (P::lg_opacity);
    const auto bounce = engine.getFloat (P::lg_bounce);
    // Kick and bass swell the size in proportion to lg_bounce. For example, bounce 1 and kick 1
    // make it 14% larger.
    const auto size = (1.0f + 0.14f * bounce * engine.kickEnv + 0.05f * bounce * engine.bass)
                      * engine.getFloat (P::lg_size) * ctx.minSide;
    const auto centre = ctx.toCanvas (engine.getFloat (P::lg_x), engine.getFloat (P::lg_y));

    auto boxWidth = size, boxHeight = size;

    // Original keeps the image's proportions inside a size x size square. A ratio of 2 halves the
    // height; a ratio of 0.5 halves the width.
    if (shape == original && image.isValid())
    {
        const auto ratio = (float) image.getWidth() / (float) image.getHeight();

        if (ratio >= 1.0f)
            boxHeight = size / ratio;
        else
            boxWidth = ratio * size;
    }

    const auto box = juce::Rectangle<float> (boxWidth, boxHeight).withCentre (centre);

    juce::Path outline;

    switch (shape)
    {
        case circle:
        case spinningVinyl: outline.addEllipse (box); break;
        case roundedSquare: outline.addRoundedRectangle (box, 0.08f * size); break;
        default:            outline.addRectangle (box); break;
    }

    // lg_spin is in half-turns per second, since 1 gives π radians per second. The vinyl adds a
    // quarter of that, so it keeps turning even at zero spin.
    const auto angle = (engine.getFloat (P::lg_spin) + (vinyl ? 0.25f : 0.0f))
                       * (float) engine.time * juce::MathConstants<float>::pi;
    const auto rotation = juce::AffineTransform::rotation (angle, centre.x, centre.y);
    const auto primary = engine.palette[0];

    const auto glow = (0.6f + 0.6f * engine.kickEnv) * engine.getFloat (P::lg_glow);

    if (glow > 0.01f)
    {
        // The halo reaches 0.8625 of the size from the centre, and its alpha rises with the kick.
        const auto radius = 0.75f * size * 1.15f;
        const juce::ColourGradient halo (withAlphaClamped (primary, glow * 0.45f * opacity), centre,
                                         primary.withAlpha ((juce::uint8) 0), centre.translated (radius, 0.0f), true);

        // Straight into a banded frame's pixels where it can; else a gradient fill.
        if (! RadialGlowPainter (ctx, getCameraTransform (ctx)).draw (halo))
        {
            g.setGradientFill (halo);
            g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
        }
    }

    {
        // Keeps the opacity and the clips set below from reaching the border stroke.
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (opacity);

        if (vinyl)
        {
            paintVinyl (ctx, outline, box, size, angle, opacity);
        }
        else if (image.isValid())
        {
            // The clip outline turns with the image, so square shapes rotate as a whole.
            g.reduceClipRegion (outline, rotation);
            g.drawImageTransformed (image, coverTransform (image, box.getWidth(), box.getHeight(), angle, centre), false);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
            g.fillPath (outline, rotation);

            const auto text = box.reduced (0.1f * size);
            // Negative sizes are clamped to zero before rounding, so a tiny box cannot have a
            // negative size.
            const juce::Rectangle<int> textBox (juce::roundToInt (text.getX()), juce::roundToInt (text.getY()),
                                                juce::roundToInt (juce::jmax (text.getWidth(), 0.0f)),
                                                juce::roundToInt (juce::jmax (text.getHeight(), 0.0f)));
            // Locks the context's text mutex only when one is given. An empty lock does nothing
            // and is released at the end of the block.
            std::unique_lock<std::mutex> textTurn;

            if (ctx.textLock != nullptr)
                textTurn = std::unique_lock<std::mutex> (*ctx.textLock);

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 89));
            g.setFont (getPainterFont ("Inter Bold", juce::jmax (0.07f * size, 9.0f)));
            g.drawFittedText ("COVER ART\nVisualizer > Cover Art", textBox, juce::Justification::centred, 2);
        }
    }

    const auto border = engine.getFloat (P::lg_border);

    if (border > 0.01f)
    {
        // Round shapes look the same at every angle, so only the square ones turn their border.
        const auto turns = shape == original || shape == roundedSquare;
        g.setColour (primary.withMultipliedAlpha (opacity));
        // The stroke width is lg_border times 1.5% of the shorter side.
        g.strokePath (outline,
                      juce::PathStrokeType (border * ctx.minSide * 0.015f, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt),
                      turns ? rotation : juce::AffineTransform());
    }
}

//==============================================================================
void VisualEngine::paintMeter (const RenderContext& ctx)
{
    auto& g = *ctx.g;
    const auto& engine = *ctx.engine;
    const auto opacity = engine.getFloat (P::br_opacity);

    const auto fill = engine.colourFrom (P::br_colsrc, P::br_col).withMultipliedAlpha (opacity);
    const auto track = withAlphaClamped (engine.palette[2], 0.16f * opacity);
    const auto textColour = withAlphaClamped (engine.palette[2], 0.85f * opacity);
    const auto fontHeight = juce::jmax (0.026f * ctx.minSide, 8.0f);
    g.setFont (getPainterFont ("Inter Bold", fontHeight));

    // br_x and br_y place the bar's centre. For example, an 800-wide canvas with br_w 0.5 and br_x
    // 0.5 gives a 400-wide bar starting 200 in.
    const auto barWidth = engine.getFloat (P::br_w) * ctx.width;
    const auto barHeight = juce::jmax (engine.getFloat (P::br_h) * ctx.minSide, 2.0f);
    const auto left = ctx.area.getX() + engine.getFloat (P::br_x) * ctx.width - 0.5f * barWidth;
    const auto top = ctx.area.getY() + engine.getFloat (P::br_y) * ctx.height - 0.5f * barHeight;
    const juce::Rectangle<float> bar (left, top, barWidth, barHeight);

    // The fill is never narrower than its height, so even silence shows a dot at the left end.
    const auto drawMeterBar = [&] (juce::Rectangle<float> r, float fraction)
    {
        const auto corner = 0.5f * r.getHeight();
        g.setColour (track);
        g.fillRoundedRectangle (r, corner);

        // Example: fraction 0 on a 400x10 bar still fills 10 pixels, a round dot.
        const auto filled = juce::jmax (juce::jlimit (0.0f, 1.0f, fraction) * r.getWidth(), r.getHeight(), 0.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (r.withWidth (filled), corner);
    };

    // The text row starts 2.6 bar heights below the bar's top, clear of the knob.
    const juce::Rectangle<int> textBox (juce::roundToInt (left), juce::roundToInt (top + 2.6f * barHeight),
                                        juce::roundToInt (barWidth), juce::roundToInt (1.2f * fontHeight));
    const auto showText = engine.isOn (P::br_time);

    switch (engine.getChoice (P::br_type))
    {
        case 0: // Progress through the clip, from the host's playhead or, without one, the intro clock
        {
            const auto length = (double) engine.getFloat (P::br_length);
            const auto position = engine.hostTime > 0.0 ? engine.hostTime : engine.getIntroTime();
            // The position wraps at the set length. With length 180 and position 200 it shows 0:20
            // of 3:00, at fraction 0.111.
            const auto pos = std::fmod (juce::jmax (position, 0.0), length);
            const auto fraction = (float) (pos / length);

            drawMeterBar (bar, fraction);

            // The knob is 2.6 bar heights wide, centred on the bar at the current fraction.
            const auto knob = 2.6f * barHeight;
            g.setColour (fill);
            g.fillEllipse (juce::Rectangle<float> (knob, knob).withCentre ({ left + barWidth * fraction, top + 0.5f * barHeight }));

            if (showText)
            {
                g.setColour (textColour);
                g.drawText (formatClock (pos), textBox, juce::Justification::centredLeft, true);
                g.drawText (formatClock (length), textBox, juce::Justification::centredRight, true);
            }

            break;
        }

        case 1: // Level
            drawMeterBar (bar, engine.level);
            break;

        case 2: // Stereo: two bars a half bar apart, centred on the bar position
        {
            // With channels centred 0.75 bar heights above and below the bar position, their
            // centres are 1.5 heights apart, leaving a gap of half a bar between them.
            const auto height = juce::jmax (barHeight, 0.0f);
            const auto markerWidth = juce::jmax (3.0f * ctx.unit, 2.0f);

            const auto drawChannel = [&] (float channelTop, float rms, float peakHold)
            {
                // RMS is raised by 1.4 before the dB mapping. For example, RMS 0.5 becomes 0.7,
                // about −3.1 dB, for a fill of 0.948.
                drawMeterBar ({ left, channelTop, barWidth, height }, levelToMeter (1.4f * rms));

                // The marker may pass the bar's end: a peak above full scale shows beyond it.
                g.setColour (engine.palette[1]);
                g.fillRect (juce::Rectangle<float> (left + levelToMeter (peakHold) * barWidth - 1.0f, channelTop,
                                                    markerWidth, height));
            };

            drawChannel (top - 0.75f * barHeight, engine.rmsLeft, engine.peakHoldLeft);
            drawChannel (top + 0.75f * barHeight, engine.rmsRight, engine.peakHoldRight);
            break;
        }

        default: // Loudness
        {
            drawMeterBar (bar, engine.loudness);

            if (showText)
            {
                const auto lufs = engine.lufsShortTerm;
                g.setColour (textColour);
                // Readings at or below −69 LUFS show as "-inf LUFS"; others show one decimal
                // place.
                g.drawText (lufs <= -69.0f ? juce::String ("-inf LUFS") : juce::String (lufs, 1) + " LUFS",
                            textBox, juce::Justification::centred, true);
            }

            break;
        }
    }
}
} // namespace zov
