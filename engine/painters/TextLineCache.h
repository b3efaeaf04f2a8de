#pragma once

#include "engine/raster/GlowMask.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zov
{
/** What decides how a text line lays out. */
struct TextLayoutKey
{
    juce::String text, fontName;
    float fontHeight = 0.0f, spacing = 0.0f, maxWidth = 0.0f;
    int align = 0;
    const void* fontSource = nullptr; // the font library the name was looked up in

    bool operator== (const TextLayoutKey& other) const noexcept
    {
        return text == other.text && fontName == other.fontName && fontHeight == other.fontHeight
            && spacing == other.spacing && maxWidth == other.maxWidth && align == other.align
            && fontSource == other.fontSource;
    }
};

/** A laid-out line: the outlines of its visible glyphs, one by one with their bounds and all
    together, and the box of all its glyphs (white space included), where the layout put them,
    before the line is placed. */
struct TextLayout
{
    struct Glyph
    {
        juce::Path outline;
        juce::Rectangle<float> bounds;
    };

    std::vector<Glyph> glyphs;
    juce::Path allGlyphs;
    juce::Rectangle<float> bounds;

    /** The outlines of the glyphs whose bounds meet area: a band of a frame drawn in bands fills
        only those, and pays for the rest of a large line no more. Glyphs that overlap inside
        area both meet it, so the fill joins them as it joins all of them. */
    juce::Path glyphsMeeting (juce::Rectangle<float> area) const;

    /** As glyphsMeeting, and with the glyphs that lie furthest out on each side, so that the
        path's bounds are those of all the glyphs: a halo is made over the same area from it as
        from all of them, and the glyphs it leaves out, lying outside area, put nothing inside
        it. A long line's halo is made over the canvas only, and need not flatten the rows of
        text that lie off it. */
    juce::Path glyphsMeetingWithBounds (juce::Rectangle<float> area) const;
};

/** A line's halo in the line's own frame, with the shift it was made at: drawn through
    (shift undone, then the line's placement). */
struct TextHalo
{
    GlowMask mask;
    juce::Point<float> shift;

    void draw (juce::Graphics& g, juce::Colour colour, const juce::AffineTransform& placement) const
    {
        mask.draw (g, colour, juce::AffineTransform::translation (-shift.x, -shift.y).followedBy (placement));
    }
};

/**
    What the text painter keeps between frames: each line's layout and its blurred halo, made
    again only when what they depend on changes. A line that stays put, as most do, is laid out
    and blurred once instead of every frame; a line that moves, bounces or zooms keeps its halo
    too, since the halo is made in the line's own frame and placed as a picture.

    Frames may be drawn by several threads at once, each over its own part of the canvas, and
    the lines' halos may be made side by side: every line has a lock of its own here. The
    caller keeps the font library and the glyph outlines (which are not safe across threads) to
    one thread at a time while a layout is made. Every line keeps its last two layouts, so two
    views of one engine at two sizes do not throw each other's out, and its last few halos (a
    line that bounces wears a halo for each step of its swell); and one more of each for text
    that changes from frame to frame (an intro that types or scrambles it), so that such text
    does not throw out the line's settled one.
*/
class TextLineCache
{
public:
    static constexpr int kLines = 4;

    /** Settled halos kept per line: the sizes a bounce swells the line to, in steps (see the
        text painter), for two views. */
    static constexpr size_t kHalosPerLine = 8;

    /** The line's layout for key; layOut makes it when it is not kept. A passing layout goes to
        the line's one passing entry. */
    std::shared_ptr<const TextLayout> getLayout (int line, const TextLayoutKey&, const std::function<TextLayout()>& layOut,
                                                 bool passing = false);

    /** The halo of layout (in its own frame) blurred by radius, holding at least the part of it
        within needed (also in the layout's frame). A kept halo serves as long as it was made from
        this very layout, so anything that makes the layout again (its text, font, or where its
        glyphs come from) makes the halo again too. When made, it holds needed and, where
        roomier is given, all of roomier, at the given shift. A passing halo is made from the
        line's passing halo before it (blurring again only what the change reaches), over that
        one's area for as long as the area holds needed, else over one of its size moved to hold
        needed (whose images it takes over), unless that is much larger than needed. */
    TextHalo getHalo (int line, const std::shared_ptr<const TextLayout>& layout, int radius, juce::Rectangle<int> needed,
                      juce::Rectangle<int> roomier, juce::Point<float> shift, bool passing = false);

    /** Whether getHalo, asked the same, would return a kept halo rather than make one. */
    bool holdsHalo (int line, const std::shared_ptr<const TextLayout>& layout, int radius, juce::Rectangle<int> needed,
                    bool passing);

private:
    struct LayoutEntry
    {
        TextLayoutKey key;
        std::shared_ptr<const TextLayout> layout;
        bool used = false;
    };

    struct HaloEntry
    {
        std::shared_ptr<const TextLayout> layout;
        int radius = 0;
        TextHalo halo;
        bool used = false;
    };

    static bool servesAs (const HaloEntry&, const std::shared_ptr<const TextLayout>& layout, int radius,
                          juce::Rectangle<int> needed);

    /** Room added on each side of a changing line's halo that outgrew the one before. */
    static constexpr int kOutgrownMargin = 16;

    std::array<std::mutex, kLines> locks; // one per line: lines are made side by side
    std::array<std::array<LayoutEntry, 3>, kLines> layouts;
    std::array<std::array<HaloEntry, kHalosPerLine + 1>, kLines> halos;
};
} // namespace zov
