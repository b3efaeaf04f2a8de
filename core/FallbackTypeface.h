#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
/**
    A typeface that draws what its own face has and takes every other character from a face of
    the system that has it, found through fontconfig (CJK, emoji outlines, other scripts). A
    character that no installed face has is drawn by the own face, as its missing-glyph box.

    Text whose characters the own face all has is measured and drawn by that face alone, exactly
    as without the wrapper. Glyph numbers are characters, as the framework's own faces number
    them, so every glyph goes back to the face that measured it. Outlines of other faces keep
    their own proportions of the line height.

    The own face's kerning table is read here, one pair of neighbours at a time, when the own
    face was made without it (FontFaceCheck::withKerningHidden): the framework would otherwise
    store a pair for every kerned character of the face for each glyph it draws.
*/
class FallbackTypeface : public juce::Typeface
{
public:
    /** Wraps own, made from the font data given (kept when it has a kerning table, only read
        here otherwise); null stays null, and data that gives no character map leaves own
        unwrapped. */
    static juce::Typeface::Ptr wrap (juce::Typeface::Ptr own, const void* data, size_t size);

    ~FallbackTypeface() override;

    /** The face that draws character c: the own face, another one, or null for a character that
        shows nothing where the own face lacks it (variation selectors, joiners). */
    juce::Typeface* getFaceFor (juce::juce_wchar c) const;

    /** Whether the own face has c. */
    bool hasOwnGlyph (juce::juce_wchar c) const;

    juce::Typeface::Ptr getOwnFace() const { return own; }

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    bool isSuitableForFont (const juce::Font&) const override;
    bool isHinted() const override;
    float getStringWidth (const juce::String&) override;
    void getGlyphPositions (const juce::String&, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path&) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform&, float fontHeight) override;

    /** The characters of one face (kept by fontconfig). */
    struct CharacterSet;

    /** The own face's kerning pairs, read from its font data. */
    struct Kerning;

private:
    FallbackTypeface (juce::Typeface::Ptr own, std::unique_ptr<CharacterSet>, std::unique_ptr<Kerning>);

    bool ownFaceHasAll (const juce::String&) const;

    // The own face's positions with its kerning applied.
    void getOwnGlyphPositions (const juce::String&, juce::Array<int>& glyphs, juce::Array<float>& xOffsets);

    juce::Typeface::Ptr own;
    std::unique_ptr<CharacterSet> ownCharacters;
    std::unique_ptr<Kerning> kerning;

    JUCE_DECLARE_NON_COPYABLE (FallbackTypeface)
};
} // namespace zov
