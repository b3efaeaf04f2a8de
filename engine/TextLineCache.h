#pragma once

#include "engine/GlowMask.h"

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
};

/**
    What the text painter keeps between frames: each line's layout and its blurred halo, made
    again only when what they depend on changes. A line that stays put, as most do, is laid out
    and blurred once instead of every frame.

    Frames may be drawn by several threads at once, each over its own part of the canvas; they
    all go through one lock here. The caller keeps the font library and the glyph outlines (which
    are not safe across threads) to one thread at a time while a layout is made. Every line keeps its last two entries
    of each kind, so two views of one engine at two sizes do not throw each other's out.
*/
class TextLineCache
{
public:
    static constexpr int kLines = 4;

    /** The line's layout for key; layOut makes it when it is not kept. */
    std::shared_ptr<const TextLayout> getLayout (int line, const TextLayoutKey&, const std::function<TextLayout()>& layOut);

    /** The halo of the line laid out as key, placed by placement, blurred by radius and bounded
        by limit; placedGlyphs (all the laid-out glyphs, placed) is asked for and rendered when it
        is not kept. */
    GlowMask getGlow (int line, const TextLayoutKey&, const juce::AffineTransform& placement, int radius,
                      juce::Rectangle<int> limit, const std::function<juce::Path()>& placedGlyphs);

private:
    struct LayoutEntry
    {
        TextLayoutKey key;
        std::shared_ptr<const TextLayout> layout;
        bool used = false;
    };

    struct GlowEntry
    {
        TextLayoutKey key;
        juce::AffineTransform placement;
        int radius = 0;
        juce::Rectangle<int> limit;
        GlowMask glow;
        bool used = false;
    };

    std::mutex lock;
    std::array<std::array<LayoutEntry, 2>, kLines> layouts;
    std::array<std::array<GlowEntry, 2>, kLines> glows;
};
} // namespace zov
