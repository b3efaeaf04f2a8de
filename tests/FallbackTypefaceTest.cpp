#include <gtest/gtest.h>

#include "core/FallbackTypeface.h"
#include "core/FontLibrary.h"
#include "tests/support/ImageChecks.h"

using namespace zov;

namespace
{
// The set-up script installs a CJK face, a Korean face and an emoji face with outlines; no face
// has U+10FFFD.
const juce::String night (juce::CharPointer_UTF8 ("\xe5\xa4\x9c"));          // U+591C
const juce::String headphones (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xa7")); // U+1F3A7
const juce::String han (juce::CharPointer_UTF8 ("\xed\x95\x9c"));               // U+D55C, a Hangul syllable
const juce::String noFaceHasIt = juce::String::charToString ((juce::juce_wchar) 0x10fffd);
const juce::String variationSelector = juce::String::charToString ((juce::juce_wchar) 0xfe0f);

class FallbackTypefaceTest : public ::testing::Test
{
protected:
    std::shared_ptr<FontLibrary> library = FontLibrary::getSharedInstance();

    FallbackTypeface& inter()
    {
        auto* wrapped = dynamic_cast<FallbackTypeface*> (library->getTypeface ("Inter Bold").get());

        if (wrapped == nullptr)
            throw std::runtime_error ("the library's faces are not wrapped");

        return *wrapped;
    }

    juce::Font interFont (float height = 40.0f) { return library->getFont ("Inter Bold", height); }

    juce::Font ownFaceOnly (float height = 40.0f) { return juce::Font (inter().getOwnFace()).withHeight (height); }

    // Text as the interface draws it, through the renderer's glyph cache. The cache knows fonts by
    // name, so the own face alone (of the same name) is drawn by its outlines instead.
    static juce::Image draw (const juce::Font& font, const juce::String& text)
    {
        auto image = makeImage (240, 60, juce::Colours::black);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 10, 45);
        return image;
    }

    static juce::Image drawOutlines (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 10.0f, 45.0f);
        juce::Path outlines;
        glyphs.createPath (outlines);

        auto image = makeImage (240, 60, juce::Colours::black);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (outlines);
        return image;
    }

    static float widthOf (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }
};

TEST_F (FallbackTypefaceTest, MissingCharactersComeFromAnInstalledFaceThatHasThem)
{
    auto& face = inter();

    for (const auto& text : { night, headphones, han })
    {
        const auto c = text[0];
        SCOPED_TRACE (juce::String::toHexString ((int) c));
        ASSERT_FALSE (face.hasOwnGlyph (c));

        auto* other = face.getFaceFor (c);
        ASSERT_NE (other, nullptr);
        EXPECT_NE (other, face.getOwnFace().get()) << "no installed face has it: run scripts/setup.sh";

        // Drawn as that face draws it, where the own face alone draws its missing-glyph box.
        const auto outlines = drawOutlines (interFont(), text);
        EXPECT_TRUE (sameImages (outlines, drawOutlines (juce::Font (juce::Typeface::Ptr (other)).withHeight (40.0f), text)));
        EXPECT_FALSE (sameImages (outlines, drawOutlines (ownFaceOnly(), text)));
        EXPECT_GT (240 * 60 - countPixels (outlines, { 0, 0, 240, 60 }, juce::Colours::black), 100);

        // The interface's way, through the glyph cache, finds the same glyph: its edges are
        // smoothed a little differently (under a level on average), a box is far off.
        const auto viaCache = draw (interFont(), text);
        EXPECT_LT (compareImages (viaCache, outlines).meanChannel, 1.0);
        EXPECT_GT (compareImages (viaCache, drawOutlines (ownFaceOnly(), text)).meanChannel, 4.0);
    }

    // What no face has stays with the own face: its box.
    EXPECT_EQ (face.getFaceFor (noFaceHasIt[0]), face.getOwnFace().get());
    EXPECT_TRUE (sameImages (drawOutlines (interFont(), noFaceHasIt), drawOutlines (ownFaceOnly(), noFaceHasIt)));
}

TEST_F (FallbackTypefaceTest, TextTheOwnFaceHasIsLaidOutAndDrawnAsByItAlone)
{
    const juce::String text (juce::CharPointer_UTF8 ("Neon Club 42 \xc3\x84\xc3\xb6 AVAWAY \xe2\x80\x94 fi"));

    EXPECT_TRUE (sameImages (drawOutlines (interFont(), text), drawOutlines (ownFaceOnly(), text)));

    juce::Array<int> glyphs, ownGlyphs;
    juce::Array<float> offsets, ownOffsets;
    inter().getGlyphPositions (text, glyphs, offsets);
    inter().getOwnFace()->getGlyphPositions (text, ownGlyphs, ownOffsets);
    EXPECT_EQ (glyphs, ownGlyphs);
    EXPECT_EQ (offsets, ownOffsets);
}

TEST_F (FallbackTypefaceTest, MixedTextPlacesEachRunAfterThePreviousOne)
{
    const auto font = interFont();
    const juce::Typeface::Ptr other (inter().getFaceFor (night[0]));
    const auto otherFont = juce::Font (other).withHeight (40.0f);

    // Kerning stays inside a run of one face: "AV" keeps its pair, the break after it has none.
    const auto expected = widthOf (font, "AV") + widthOf (otherFont, night) + widthOf (font, "AV");
    EXPECT_NEAR (widthOf (font, "AV" + night + "AV"), expected, 1.0e-3f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "AV" + night + "AV", 0.0f, 0.0f);
    ASSERT_EQ (glyphs.getNumGlyphs(), 5);
    EXPECT_NEAR (glyphs.getGlyph (2).getLeft(), widthOf (font, "AV"), 1.0e-3f);
    EXPECT_NEAR (glyphs.getGlyph (3).getLeft(), widthOf (font, "AV") + widthOf (otherFont, night), 1.0e-3f);

    // A variation selector after a character takes no room and draws nothing.
    EXPECT_NEAR (widthOf (font, "A" + variationSelector + "V"), widthOf (font, "A") + widthOf (font, "V"), 1.0e-3f);
    EXPECT_TRUE (sameImages (draw (font, variationSelector), makeImage (240, 60, juce::Colours::black)));
}
} // namespace
