#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
/**
    Decides whether font bytes from outside may reach the framework's FreeType typeface.

    A face is used by loading its glyphs one at a time, whenever a character is first drawn, and
    the framework never gives up on a glyph that failed: it loads it again at every occurrence.
    So what any one glyph may cost is bounded here, before the face is used: the face is opened
    by a FreeType of its own whose memory is capped, WOFF and WOFF2 files are declined when their
    tables would inflate past the font size cap, the outline structure is checked in the tables
    (composite glyphs by depth and by the components they expand to, CFF charstrings by the
    operators they run, subroutines included), and then every glyph the character map reaches is
    loaded once as the framework loads it and held to the outline limits below. A face that
    exceeds any of them is refused whole, so none of its glyphs can fail or cost more later.
*/
struct FontFaceCheck
{
    /** Bytes FreeType may hold while it opens a face and loads one glyph: a legitimate font at
        the size cap, inflated from WOFF2, fits. */
    static constexpr size_t maxFreeTypeMemory = 96 * 1024 * 1024;

    /** Outline limits of one glyph as loaded (composites expanded). */
    static constexpr int maxPointsPerGlyph = 4096;

    /** Points of all the glyphs the character map reaches, as loaded: what checking a face may
        cost (a legitimate face of tens of thousands of ideographs holds a few million). */
    static constexpr juce::int64 maxPointsPerFace = 32 * 1000 * 1000;
    static constexpr int maxContoursPerGlyph = 512;

    /** How many outline edges one horizontal line may cross in one glyph: what a scan line of
        the glyph costs to fill and how wide the fill's edge table grows. */
    static constexpr int maxCrossingsPerLine = 256;

    /** Composite glyphs: how deep components nest, and how many components one glyph expands
        to in all (FreeType loads each one every time the glyph is loaded). */
    static constexpr int maxCompositeDepth = 8;
    static constexpr int maxComponentsPerGlyph = 256;

    /** CFF charstrings: operators run for one glyph, subroutines included, and for all glyphs
        of the face together (what checking the face may cost). */
    static constexpr int maxCharstringOperatorsPerGlyph = 20000;
    static constexpr juce::int64 maxCharstringOperatorsPerFace = 64 * 1000 * 1000;

    /** Whether the platform can make a usable face of these bytes at a bounded cost; a WOFF or
        WOFF2 file is declined unread by FreeType when its tables declare more than
        maxInflatedSize bytes in all. */
    static bool canLoadFace (const void* data, size_t size, juce::int64 maxInflatedSize);

    /** The font with its kerning table hidden from FreeType, for the framework's typeface: for
        each glyph it draws of a face with a kerning table, the framework walks the whole
        character map and keeps a pair for every character that kerns with it (a few hundred
        bytes of character map can make that gigabytes and minutes for one line). The kerning is
        applied pair by pair from the original bytes instead (FallbackTypeface). */
    static juce::MemoryBlock withKerningHidden (const void* data, size_t size);
};
} // namespace zov
