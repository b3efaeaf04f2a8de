// The four text lines: intro animation, layout, and the box, shadow, glow, outline and kick
// glitch drawn around each line's glyph path.

#include "engine/painters/TextLinePainter.h"

#include "engine/painters/PainterFont.h"
#include "engine/RenderContext.h"
#include "engine/raster/TightFill.h"
#include "engine/VisualEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace zov
{
namespace
{
// Offsets of a line's rows from its first one.
enum TextRow
{
    rowOn,
    rowText,
    rowFont,
    rowSize,
    rowX,
    rowY,
    rowAlign,
    rowSpacing,
    rowUpper,
    rowColourSource,
    rowColour,
    rowOpacity,
    rowAnimation,
    rowDuration,
    rowDelay,
    rowBounce,
    rowGlitch,
    rowGlow,
    rowShadow,
    rowOutline,
    rowBox,
    rowBoxSource
};

static_assert (rowBoxSource == kTextLineRowCount - 1, "one offset per row of a line");

enum TextAnimation
{
    animNone,
    animFade,
    animTypewriter,
    animSlideUp,
    animSlideLeft,
    animZoomIn,
    animGlitchIn
};

constexpr int kCustomColourSource = 3;

// What filling a line's glyphs costs each time they are drawn: every outline point is turned
// into edges, and every edge adds a point to each scan line it crosses (the control points bound
// the curves' crossings). A font's glyphs are bounded one by one when it is loaded, but a
// thousand of them at the limits, all drawn over one another (zero advances, or kerning that
// takes the advance back), would still cost a second a frame; a line takes its glyphs in order
// while their sum stays within what the longest line of a complex legitimate face costs (a
// thousand ideographs of ten to twenty font heights of edges and a few hundred points each).
// Glyphs of one row drawn over one another also widen every scan line: a row's glyphs may
// together cross one scan line no more often than a row of the widest legitimate text does.
constexpr int kLinePointBudget = 1000 * 256;
constexpr float kLineEdgeBudget = 1000.0f * 16.0f; // in font heights of edges
constexpr int kRowCrossingBudget = 4096;

struct GlyphWork
{
    int points = 0;
    float edgeHeights = 0.0f; // the edges' vertical extents summed, in pixels
    int crossings = 0;        // the most edges one horizontal line crosses
};

GlyphWork workOf (const juce::Path& outline)
{
    GlyphWork work;
    float lastY = 0.0f, startY = 0.0f;
    std::vector<std::pair<float, int>> spans; // edges' tops (+1) and bottoms (-1)

    for (juce::Path::Iterator i (outline); i.next();)
    {
        const auto step = [&] (float y)
        {
            if (y != lastY)
            {
                spans.emplace_back (std::min (y, lastY), 1);
                spans.emplace_back (std::max (y, lastY), -1);
            }

            work.edgeHeights += std::abs (y - lastY);
            lastY = y;
            ++work.points;
        };

        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: lastY = startY = i.y1; ++work.points; break;
            case juce::Path::Iterator::lineTo:          step (i.y1); break;
            case juce::Path::Iterator::quadraticTo:     step (i.y1); step (i.y2); break;
            case juce::Path::Iterator::cubicTo:         step (i.y1); step (i.y2); step (i.y3); break;
            case juce::Path::Iterator::closePath:       step (startY); --work.points; break;
            default: break;
        }
    }

    std::sort (spans.begin(), spans.end()); // at one height, edges that end go before those that start

    int crossing = 0;

    for (const auto& span : spans)
        work.crossings = std::max (work.crossings, crossing += span.second);

    return work;
}

// The scramble glyphs; only the first nine are ever picked.
constexpr const char* kGlitchGlyphs = "#%&@*+=/<>";

juce::String scramble (const juce::String& text, float u, float seed)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    int i = 0;

    for (auto c : text)
    {
        const auto index = (float) i++;

        if (c != ' ' && hashNoise (seed + index) > u)
            c = (juce::juce_wchar) kGlitchGlyphs[(int) (9.0f * hashNoise (3.0f * seed + index))];

        result += c;
    }

    return result;
}

// Perceived brightness of a colour, 0..1, alpha ignored.
float brightnessOf (juce::Colour c)
{
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Justification justificationFor (int align)
{
    switch (align)
    {
        case 0:  return juce::Justification::left;
        case 2:  return juce::Justification::right;
        default: return juce::Justification::horizontallyCentred;
    }
}
} // namespace

TextIntro applyTextIntro (const juce::String& text, int animation, float opacity, double introTime, float delay,
                          float duration, double time, int line, float fontHeight, float canvasWidth)
{
    TextIntro intro;
    intro.text = text;
    intro.alpha = opacity;

    if (animation == animNone)
        return intro;

    const auto t = introTime - (double) delay;

    if (t < 0.0)
    {
        intro.started = false;
        return intro;
    }

    const auto u = juce::jlimit (0.0f, 1.0f, (float) (t / (double) juce::jmax (duration, 0.05f)));

    switch (animation)
    {
        case animFade:
            intro.alpha = opacity * easeOutCubic (u);
            break;

        case animTypewriter:
            intro.text = text.substring (0, juce::roundToInt ((float) text.length() * u));

            // The cursor blinks twice a second on the engine clock until the line is complete.
            if (u < 1.0f && std::fmod (2.0 * time, 1.0) < 0.5)
                intro.text << "|";

            break;

        case animSlideUp:
        {
            const auto c = (1.0f - u) * (1.0f - u) * (1.0f - u);
            intro.alpha = opacity * (1.0f - c);
            intro.dy = c * 1.4f * fontHeight;
            break;
        }

        case animSlideLeft:
        {
            const auto e = easeOutCubic (u);
            intro.alpha = opacity * e;
            intro.dx = (1.0f - e) * 0.35f * canvasWidth;
            break;
        }

        case animZoomIn:
            intro.alpha = opacity * easeOutCubic (1.5f * u);
            intro.scale = 0.4f + 0.6f * easeOutBack (u);
            break;

        case animGlitchIn:
        {
            if (u >= 1.0f)
                break;

            // A new frame 30 times a second, different for every line.
            const auto q = (float) std::floor (30.0 * time) + 7.0f * (float) line;
            intro.alpha = opacity * (hashNoise (q) > 0.25f ? 1.0f : 0.2f);
            intro.dx = (hashNoise (q + 1.0f) - 0.5f) * fontHeight * 0.6f * (1.0f - u);
            intro.text = scramble (text, u, q);
            break;
        }

        default:
            break;
    }

    return intro;
}

//==============================================================================
namespace
{
/** A line as this frame shows it, before anything is drawn: its intro, its layout, and where
    it is placed on the canvas. */
struct PlacedLine
{
    float fs = 0.0f;
    TextIntro intro;
    int align = 0;
    std::shared_ptr<const TextLayout> layout;
    bool settled = true; // false while an intro types or scrambles the text
    bool typing = false;
    juce::Rectangle<float> typedRows; // while typing, the rows of the whole text and of the typed part
    juce::Point<float> anchor;
    float tx = 0.0f, ty = 0.0f;
    float v = 1.0f; // the beat's swell times the intro's zoom
    juce::AffineTransform placement;
};

/** A line's text, its font height, and what its intro makes of it this frame; nothing for a
    line that is off or blank. */
struct LineIntro
{
    juce::String text;
    float fs = 0.0f;
    TextIntro intro;
};

std::optional<LineIntro> introOf (const RenderContext& ctx, const int* keyRows, int line)
{
    const auto& engine = *ctx.engine;
    const auto row = [keyRows] (TextRow r) { return keyRows[r]; };

    if (! engine.isOn (row (rowOn)))
        return {};

    LineIntro result;
    auto& text = result.text = engine.slot (row (rowText)).text;

    if (engine.isOn (row (rowUpper)))
        text = text.toUpperCase();

    if (text.trim().isEmpty())
        return {};

    const auto fs = result.fs = engine.getFloat (row (rowSize)) * ctx.minSide;
    result.intro = applyTextIntro (text, engine.getChoice (row (rowAnimation)), engine.getFloat (row (rowOpacity)),
                                   engine.getIntroTime(), engine.getFloat (row (rowDelay)),
                                   engine.getFloat (row (rowDuration)), engine.time, line, fs, ctx.width);
    return result;
}

std::optional<PlacedLine> placeLine (const RenderContext& ctx, const int* keyRows, int line)
{
    const auto& engine = *ctx.engine;
    const auto row = [keyRows] (TextRow r) { return keyRows[r]; };
    const auto lineIntro = introOf (ctx, keyRows, line);

    if (! lineIntro.has_value() || ! lineIntro->intro.isVisible())
        return {};

    PlacedLine placed;
    const auto& text = lineIntro->text;
    const auto fs = placed.fs = lineIntro->fs;
    const auto intro = placed.intro = lineIntro->intro;

    //==============================================================================
    const auto align = placed.align = engine.getChoice (row (rowAlign));
    auto& cache = ctx.engine->textLineCache;

    TextLayoutKey layoutKey;
    layoutKey.text = intro.text;
    layoutKey.fontName = engine.slot (row (rowFont)).text;
    layoutKey.fontHeight = fs;
    layoutKey.spacing = engine.getFloat (row (rowSpacing));
    layoutKey.maxWidth = 0.9f * ctx.width;
    layoutKey.align = align;
    layoutKey.fontSource = FontLibrary::getInstance();

    // Laid out only when the text, its font or the room for it changes. The font library and
    // the glyph outlines serve one thread at a time, shared with the other painters that draw
    // text; past this point the line is plain paths and a kept halo, which bands of a frame draw
    // side by side.
    std::unique_lock<std::mutex> textTurn;

    if (ctx.textLock != nullptr)
        textTurn = std::unique_lock<std::mutex> (*ctx.textLock);

    // Text that an intro types or scrambles changes from frame to frame; the settled text is
    // what the line comes back to.
    const auto settled = placed.settled = intro.text == text;

    const auto layOut = [fs] (const TextLayoutKey& key)
    {
        const auto font = getPainterFont (key.fontName, fs).withExtraKerningFactor (key.spacing);
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (font, key.text, 0.0f, 0.0f, key.maxWidth, justificationFor (key.align), 0.05f * fs);

        TextLayout result;
        result.bounds = glyphs.getBoundingBox (0, -1, true);
        GlyphWork lineWork;
        std::map<float, int> rowCrossings; // by baseline

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            if (glyphs.getGlyph (i).isWhitespace())
                continue;

            TextLayout::Glyph glyph;
            glyphs.getGlyph (i).createPath (glyph.outline);

            const auto work = workOf (glyph.outline);
            lineWork.points += work.points;
            lineWork.edgeHeights += work.edgeHeights;

            auto& rowWork = rowCrossings[glyphs.getGlyph (i).getBaselineY()];
            rowWork += work.crossings;

            if (lineWork.points > kLinePointBudget || lineWork.edgeHeights > kLineEdgeBudget * fs || rowWork > kRowCrossingBudget)
                break; // the rest of the line is not drawn

            glyph.bounds = glyph.outline.getBounds();
            result.allGlyphs.addPath (glyph.outline);
            result.glyphs.push_back (std::move (glyph));
        }

        return result;
    };

    const auto layout = placed.layout = cache.getLayout (line, layoutKey, [&] { return layOut (layoutKey); }, ! settled);

    // Text being typed will fill the rows of the whole text: where they lie bounds the room its
    // halos are made in.
    placed.typing = ! settled && engine.getChoice (row (rowAnimation)) == animTypewriter;

    if (placed.typing)
    {
        auto wholeKey = layoutKey;
        wholeKey.text = text;
        const auto whole = cache.getLayout (line, wholeKey, [&] { return layOut (wholeKey); });

        for (const auto* l : { whole.get(), layout.get() })
            placed.typedRows = placed.typedRows.getUnion (l->bounds).getUnion (l->allGlyphs.getBounds());
    }

    if (textTurn.owns_lock())
        textTurn.unlock();

    const auto bounds = layout->bounds;

    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return {};

    const auto anchor = placed.anchor = ctx.toCanvas (engine.getFloat (row (rowX)), engine.getFloat (row (rowY)));
    const auto tx = placed.tx = anchor.x - (align == 0 ? bounds.getX()
                                            : align == 2 ? bounds.getRight()
                                                         : bounds.getCentreX());
    const auto ty = placed.ty = anchor.y - bounds.getCentreY();

    const auto bounce = engine.getFloat (row (rowBounce));
    const auto v = placed.v = (1.0f + 0.18f * bounce * engine.kickEnv + 0.04f * bounce * engine.bass) * intro.scale;
    placed.placement = juce::AffineTransform::translation (tx + intro.dx, ty + intro.dy).scaled (v, v, anchor.x, anchor.y);
    return placed;
}

/** A line's halo as the text cache is asked for it (see TextLineCache::getHalo). */
struct HaloRequest
{
    int radius = 0;
    juce::Rectangle<int> needed, roomier;
    juce::Point<float> shift;
    bool passing = false;
};

int glowRadiusFor (float fs)
{
    return juce::jmax (juce::roundToInt (0.28f * fs), 2);
}

/** The line's glow, which swells on kicks. */
float glowOf (const VisualEngine& engine, const int* keyRows)
{
    return engine.getFloat (keyRows[rowGlow]) * (1.0f + 0.5f * engine.kickEnv);
}

/** Whether a line's halo reaches into area. */
bool haloReaches (const PlacedLine& line, juce::Rectangle<int> area)
{
    return area.intersects (line.layout->bounds.transformedBy (line.placement).getSmallestIntegerContainer()
                                .expanded (glowRadiusFor (line.fs) + 3));
}

HaloRequest haloRequestFor (const RenderContext& ctx, const PlacedLine& line)
{
    // A blurred halo in the text's colour. It is blurred in the line's own frame, once for its
    // text, font and size, and placed as a picture, so a line that bounces, slides or zooms
    // does not blur it again. Text that changes every frame (typed or scrambled in) is blurred
    // anew, over the part of it that can show.
    const auto& placement = line.placement;
    const auto& intro = line.intro;
    const auto fs = line.fs;
    const auto glowRadius = glowRadiusFor (fs);

    const auto inLineFrame = [&placement] (juce::Rectangle<int> area)
    {
        return area.toFloat().transformedBy (placement.inverted()).getSmallestIntegerContainer().expanded (1);
    };

    // The part of the line whose halo can show: the canvas and the halo's reach past it.
    const auto needed = inLineFrame (ctx.area.getSmallestIntegerContainer().expanded (glowRadius + 1));
    const auto isMove = placement.mat00 == 1.0f && placement.mat11 == 1.0f && placement.mat01 == 0.0f && placement.mat10 == 0.0f;

    // A halo scaled up with its line would spread past the blur it should have, and the
    // beat swells a line by up to a quarter: the swell, in steps of 5 %, picks a halo blurred
    // that much less in the line's frame, so that it spreads as far as one blurred where the
    // line is drawn. An intro's zoom only scales the halo with the line.
    const auto swellStep = juce::roundToInt (std::log (juce::jmax (1.0f, line.v / intro.scale)) / std::log (1.05f));
    const auto radius = juce::jmax (1, juce::roundToInt ((float) glowRadius / std::pow (1.05f, (float) swellStep)));

    // Changing text's halo is made over all the line can show in before the beat swells
    // it, so that it serves every frame of that text as the swell falls back. Typed text is
    // blurred again from the halo before it, for as long as that one's area holds that
    // room: with a step of spare room below, since the typed rows rise as new ones are
    // centred under them, the area stays put while the line bounces and a few rows are
    // typed. Scrambled text changes all over: its halo is blurred whole, over no more than
    // the scramble's own reach.
    const auto unswollenRoom = [&]
    {
        const auto unswollen = juce::AffineTransform::translation (line.tx + intro.dx, line.ty + intro.dy)
                                   .scaled (intro.scale, intro.scale, line.anchor.x, line.anchor.y);
        return ctx.area.getSmallestIntegerContainer().expanded (glowRadius + 1).toFloat()
                   .transformedBy (unswollen.inverted()).getSmallestIntegerContainer().getUnion (needed);
    };

    if (line.settled)
    {
        // Room for an intro's slide (or, swollen, for the rest of its step), so a long line
        // that runs off the canvas keeps its halo as it moves. Made while the line stands
        // still, the halo takes its place's fraction of a pixel and is later drawn as made.
        return { radius, needed,
                 swellStep == 0 ? needed.expanded (juce::roundToInt (0.35f * ctx.width + 0.5f * fs), juce::roundToInt (1.5f * fs + 0.1f * ctx.height))
                                : needed.expanded (needed.getWidth() / 8, needed.getHeight() / 8),
                 isMove ? juce::Point<float> (placement.mat02 - std::floor (placement.mat02), placement.mat12 - std::floor (placement.mat12))
                        : juce::Point<float>(),
                 false };
    }

    if (line.typing)
    {
        const auto typedReach = line.typedRows.getSmallestIntegerContainer().expanded (glowRadius + 1);
        const auto room = unswollenRoom().getIntersection (typedReach);
        const auto spareRoom = room.withTrimmedTop (-64).withTrimmedLeft (-64).withTrimmedRight (-64)
                                   .withTrimmedBottom (-juce::roundToInt (2.0f * fs)).getIntersection (typedReach);
        return { glowRadius, room, spareRoom, {}, true };
    }

    return { glowRadius,
             unswollenRoom().getIntersection (line.layout->allGlyphs.getBounds().getSmallestIntegerContainer().expanded (glowRadius + 1)),
             {}, {}, true };
}

TextHalo haloOf (const RenderContext& ctx, const PlacedLine& line, int lineIndex, const HaloRequest& request)
{
    return ctx.engine->textLineCache.getHalo (lineIndex, line.layout, request.radius, request.needed, request.roomier,
                                              request.shift, request.passing);
}
} // namespace

std::vector<std::function<void()>> VisualEngine::textHaloJobs (const RenderContext& ctx)
{
    // Lines whose text changes every frame blur a canvas-sized halo each: made one after another
    // while the bands of the frame wait, they keep most threads idle at each pass's end. Made
    // first, side by side (and beside the layers under the text), they share every thread, and
    // the bands find them made. A line whose text an intro changes is laid out in its job (taking
    // the text lock for that), so that one line's halo is made while the next is laid out; any
    // other line is laid out here, at no cost once its layout is kept, and needs a job only when
    // its halo is not kept (a still line's is, every frame).
    std::vector<std::function<void()>> jobs;
    auto jobContext = ctx;
    jobContext.g = nullptr;
    const auto clip = ctx.g->getClipBounds();

    const auto wantsHalo = [clip] (const RenderContext& context, const std::optional<PlacedLine>& placed, int line,
                                   HaloRequest& request)
    {
        if (! placed.has_value() || ! haloReaches (*placed, clip))
            return false;

        request = haloRequestFor (context, *placed);
        return ! context.engine->textLineCache.holdsHalo (line, placed->layout, request.radius, request.needed, request.passing);
    };

    for (int line = 0; line < kNumTextLines; ++line)
    {
        const auto* keyRows = kTextLineRows[(size_t) line].data();

        if (glowOf (*ctx.engine, keyRows) <= 0.01f)
            continue;

        const auto lineIntro = introOf (ctx, keyRows, line);

        if (! lineIntro.has_value() || ! lineIntro->intro.isVisible())
            continue;

        if (lineIntro->intro.text != lineIntro->text)
        {
            jobs.push_back ([jobContext, keyRows, line, wantsHalo]
                            {
                                const auto placed = placeLine (jobContext, keyRows, line);
                                HaloRequest request;

                                if (wantsHalo (jobContext, placed, line, request))
                                    haloOf (jobContext, *placed, line, request);
                            });
            continue;
        }

        auto placed = placeLine (ctx, keyRows, line);
        HaloRequest request;

        if (wantsHalo (ctx, placed, line, request))
            jobs.push_back ([jobContext, line, placedLine = std::move (*placed), request]
                            {
                                haloOf (jobContext, placedLine, line, request);
                            });
    }

    return jobs;
}

void VisualEngine::paintTextLine (const RenderContext& ctx, const int* keyRows, int line)
{
    const auto& engine = *ctx.engine;
    const auto row = [keyRows] (TextRow r) { return keyRows[r]; };
    const auto placedLine = placeLine (ctx, keyRows, line);

    if (! placedLine.has_value())
        return;

    const auto fs = placedLine->fs;
    const auto& placement = placedLine->placement;
    const auto bounds = placedLine->layout->bounds;

    // Only the glyphs that can show in the clip, placed: a band of a frame drawn in bands
    // flattens no more of a large line than can reach it.
    auto& g = *ctx.g;

    const auto glyphsReaching = [&] (float reach)
    {
        auto glyphs = placedLine->layout->glyphsMeeting (g.getClipBounds().toFloat().expanded (reach).transformedBy (placement.inverted()));
        glyphs.applyTransform (placement);
        return glyphs;
    };

    // The shadow and the outline stay within a tenth of a font height of their glyph.
    const auto path = glyphsReaching (0.1f * fs + 2.0f);
    const auto placed = bounds.transformedBy (placement);

    //==============================================================================
    const auto alpha = placedLine->intro.alpha;
    const auto colourSource = engine.getChoice (row (rowColourSource));
    auto textColour = engine.colourFrom (row (rowColourSource), row (rowColour));

    if (engine.isOn (row (rowBox)))
    {
        const auto boxColour = engine.colourFrom (row (rowBoxSource), row (rowColour)).withMultipliedAlpha (alpha);
        const juce::Rectangle<float> box (placed.getX() - 0.55f * fs, placed.getY() - 0.28f * fs,
                                          juce::jmax (placed.getWidth() + 1.1f * fs, 0.0f),
                                          juce::jmax (placed.getHeight() + 0.56f * fs, 0.0f));
        juce::Path boxPath;
        boxPath.addRoundedRectangle (box, 0.5f * box.getHeight());
        g.setColour (boxColour);
        fillPathTightly (ctx, boxPath);

        // Keep the text readable on a box of similar brightness, unless its colour was picked by hand.
        if (colourSource != kCustomColourSource)
        {
            const auto boxBrightness = brightnessOf (boxColour);

            if (std::abs (boxBrightness - brightnessOf (textColour)) < 0.35f)
                textColour = boxBrightness > 0.5f ? engine.palette[3] : juce::Colours::white;
        }
    }

    const auto shadow = engine.getFloat (row (rowShadow));

    if (shadow > 0.01f)
    {
        g.setColour (withAlphaClamped (juce::Colours::black, alpha * shadow * 0.55f));
        fillPathTightly (ctx, path, juce::AffineTransform::translation (0.03f * fs, 0.05f * fs));
    }

    const auto glow = glowOf (engine, keyRows);

    // A part of the canvas the halo does not reach (a band of a frame drawn in bands) neither
    // makes it nor waits for another thread making it.
    if (glow > 0.01f && haloReaches (*placedLine, g.getClipBounds()))
    {
        const auto halo = haloOf (ctx, *placedLine, line, haloRequestFor (ctx, *placedLine));
        const auto haloColour = withAlphaClamped (textColour, glow * 0.85f * alpha);

        // Straight into the frame's pixels where they can be reached (a frame drawn in bands),
        // else through the framework.
        if (ctx.pixels != nullptr && ctx.pixels->getFormat() == juce::Image::ARGB)
        {
            const auto writable = (ctx.area.getSmallestIntegerContainer().getIntersection (ctx.pixelRows) + ctx.pixelOffset);
            const auto toPixels = juce::AffineTransform::translation (-halo.shift.x, -halo.shift.y)
                                      .followedBy (placement)
                                      .followedBy (getCameraTransform (ctx))
                                      .translated ((float) ctx.pixelOffset.x, (float) ctx.pixelOffset.y);
            halo.mask.drawOntoPixels (*ctx.pixels, writable, toPixels, haloColour);
        }
        else
        {
            halo.draw (g, haloColour, placement);
        }
    }

    const auto outline = engine.getFloat (row (rowOutline));

    if (outline > 0.01f)
    {
        // Drawn under the fill, so only its outer half shows.
        g.setColour (withAlphaClamped (engine.palette[3], alpha));
        strokePathTightly (ctx, path, juce::PathStrokeType (outline * fs * 0.09f, juce::PathStrokeType::curved,
                                                          juce::PathStrokeType::rounded));
    }

    const auto glitch = engine.getFloat (row (rowGlitch)) * engine.kickEnv;

    if (glitch > 0.08f)
    {
        // The copies and slices are shifted by up to a font height.
        const auto shifted = glyphsReaching ((1.0f + 0.6f * glitch) * fs + 4.0f);
        const auto o = glitch * fs * 0.12f;
        const auto a = glitch * alpha * 0.7f;

        g.setColour (withAlphaClamped (juce::Colour ((juce::uint8) 255, 32, 80), a));
        fillPathTightly (ctx, shifted, juce::AffineTransform::translation (-o, 0.0f));
        g.setColour (withAlphaClamped (juce::Colour ((juce::uint8) 32, 240, 255), a));
        fillPathTightly (ctx, shifted, juce::AffineTransform::translation (o, 0.3f * o));

        // Three thin slices of the text, shifted sideways, new 24 times a second.
        const auto b = (float) std::floor (24.0 * engine.time) + (float) line;
        g.setColour (withAlphaClamped (textColour, alpha));

        for (int i = 0; i < 3; ++i)
        {
            const auto fi = (float) i;
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (juce::roundToInt (placed.getX() - fs),
                                juce::roundToInt (placed.getY() + hashNoise (b + fi) * placed.getHeight()),
                                juce::roundToInt (placed.getWidth() + 2.0f * fs),
                                juce::roundToInt ((0.08f + 0.12f * hashNoise (1.7f * b + fi)) * placed.getHeight()));
            fillPathTightly (ctx, shifted, juce::AffineTransform::translation ((hashNoise (b + 9.0f + fi) - 0.5f) * fs * glitch, 0.0f));
        }
    }

    g.setColour (withAlphaClamped (textColour, alpha));
    fillPathTightly (ctx, path);
}
} // namespace zov
