#include <gtest/gtest.h>

#include "engine/raster/GlowMask.h"
#include "engine/painters/TextLinePainter.h"
#include "tests/support/CraftedFont.h"
#include "tests/support/RenderFixture.h"
#include "tests/support/ScratchFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <set>
#include <thread>

using namespace zov;

namespace
{
enum Animation { none, fade, typewriter, slideUp, slideLeft, zoomIn, glitchIn };

// Defaults for the pure intro function: opacity 1, no delay, 1 s long, font 50, canvas 1000 wide.
TextIntro introAt (int animation, const juce::String& text, double introTime, double time = 0.3, float delay = 0.0f,
                   float duration = 1.0f, int line = 0)
{
    return applyTextIntro (text, animation, 1.0f, introTime, delay, duration, time, line, 50.0f, 1000.0f);
}

TEST (TextIntroTest, LinesAreHandedTheirOwnRows)
{
    for (int line = 0; line < kNumTextLines; ++line)
        for (int j = 0; j < kTextLineRowCount; ++j)
            EXPECT_EQ (kTextLineRows[(size_t) line][(size_t) j], 132 + 22 * line + j);

    EXPECT_EQ (kTextLineRows[1][1], P::t2_text);
    EXPECT_EQ (kTextLineRows[3][0], 198);
    EXPECT_EQ (kTextLineRows[3][21], 219);
}

TEST (TextIntroTest, DelayHoldsTheLineBackThenItFadesIn)
{
    struct Case { double introTime; bool started; float alpha; };

    for (auto c : { Case { 0.0, false, 0.0f }, Case { 0.99, false, 0.0f }, Case { 1.0, true, 0.0f },
                    Case { 1.5, true, easeOutCubic (0.5f) }, Case { 2.0, true, 1.0f }, Case { 9.0, true, 1.0f } })
    {
        const auto intro = introAt (fade, "TITLE", c.introTime, 0.3, 1.0f);
        EXPECT_EQ (intro.started, c.started) << c.introTime;

        if (c.started)
        {
            EXPECT_NEAR (intro.alpha, c.alpha, 1.0e-5f) << c.introTime;
        }

        EXPECT_FALSE (! c.started && intro.isVisible());
    }

    // No animation ignores the delay and the clock.
    const auto plain = introAt (none, "TITLE", -3.0, 0.3, 1.0f);
    EXPECT_TRUE (plain.isVisible());
    EXPECT_EQ (plain.alpha, 1.0f);
}

TEST (TextIntroTest, AnimationTimeIsNeverBelowFiftyMilliseconds)
{
    EXPECT_NEAR (introAt (fade, "A", 0.025, 0.3, 0.0f, 0.0f).alpha, easeOutCubic (0.5f), 1.0e-5f);
    EXPECT_NEAR (introAt (fade, "A", 0.025, 0.3, 0.0f, 0.01f).alpha, easeOutCubic (0.5f), 1.0e-5f);
}

TEST (TextIntroTest, TypewriterTypesWholeCharactersWithABlinkingCursor)
{
    struct Case { double introTime; double time; const char* text; };

    for (auto c : { Case { 0.0, 0.3, "" },          // cursor off (fmod (0.6, 1) >= 0.5)
                    Case { 0.0, 0.2, "|" },         // cursor on
                    Case { 0.5, 0.3, "OUT " },      // round (3.5) = 4 characters
                    Case { 0.5, 1.1, "OUT |" },
                    Case { 1.0, 0.2, "OUT NOW" },   // complete: no cursor
                    Case { 5.0, 0.2, "OUT NOW" } })
    {
        const auto intro = introAt (typewriter, "OUT NOW", c.introTime, c.time);
        EXPECT_EQ (intro.text, juce::String (c.text)) << c.introTime << " at " << c.time;
        EXPECT_EQ (intro.alpha, 1.0f) << "no fade";
    }

    EXPECT_FALSE (introAt (typewriter, "OUT NOW", 0.0, 0.3).isVisible());

    // Characters, not bytes: an accented letter counts once.
    EXPECT_EQ (introAt (typewriter, juce::String (juce::CharPointer_UTF8 ("\xc3\x89T\xc3\x89")), 0.34, 0.3).text,
               juce::String (juce::CharPointer_UTF8 ("\xc3\x89")));
}

TEST (TextIntroTest, SlidesAndZoomStartAwayAndSettleExactly)
{
    struct Case { int animation; double introTime; float alpha; float dx; float dy; float scale; };

    for (auto c : { Case { slideUp, 0.0, 0.0f, 0.0f, 1.4f * 50.0f, 1.0f },
                    Case { slideUp, 0.5, 1.0f - 0.125f, 0.0f, 0.125f * 1.4f * 50.0f, 1.0f },
                    Case { slideUp, 1.0, 1.0f, 0.0f, 0.0f, 1.0f },
                    Case { slideLeft, 0.0, 0.0f, 0.35f * 1000.0f, 0.0f, 1.0f },
                    Case { slideLeft, 0.5, 0.875f, 0.125f * 0.35f * 1000.0f, 0.0f, 1.0f },
                    Case { slideLeft, 1.0, 1.0f, 0.0f, 0.0f, 1.0f },
                    Case { zoomIn, 0.0, 0.0f, 0.0f, 0.0f, 0.4f },
                    Case { zoomIn, 2.0 / 3.0, 1.0f, 0.0f, 0.0f, 0.4f + 0.6f * easeOutBack (2.0f / 3.0f) },
                    Case { zoomIn, 1.0, 1.0f, 0.0f, 0.0f, 1.0f } })
    {
        const auto intro = introAt (c.animation, "HELLO", c.introTime);
        EXPECT_NEAR (intro.alpha, c.alpha, 1.0e-4f) << c.animation << " at " << c.introTime;
        EXPECT_NEAR (intro.dx, c.dx, 1.0e-3f) << c.animation << " at " << c.introTime;
        EXPECT_NEAR (intro.dy, c.dy, 1.0e-3f) << c.animation << " at " << c.introTime;
        EXPECT_NEAR (intro.scale, c.scale, 1.0e-5f) << c.animation << " at " << c.introTime;
    }

    EXPECT_GT (introAt (zoomIn, "HELLO", 0.75).scale, 1.0f) << "the zoom overshoots before it settles";
}

TEST (TextIntroTest, GlitchScramblesWithNineGlyphsAndKeepsSpaces)
{
    const juce::String text ("OUT NOW ON ALL STORES");
    const juce::String glyphs ("#%&@*+=/<");
    int scrambled = 0, kept = 0;
    std::set<float> alphas;

    for (int frame = 0; frame < 300; ++frame)
    {
        const auto time = frame / 30.0 + 0.001;
        const auto intro = introAt (glitchIn, text, 0.3, time, 0.0f, 1.0f, frame % 4);
        ASSERT_EQ (intro.text.length(), text.length());
        alphas.insert (intro.alpha);

        for (int i = 0; i < text.length(); ++i)
        {
            const auto c = intro.text[i];

            if (text[i] == ' ')
            {
                EXPECT_EQ (c, ' ');
            }
            else if (c == text[i])
            {
                ++kept;
            }
            else
            {
                EXPECT_TRUE (glyphs.containsChar (c)) << juce::String::charToString (c);
                ++scrambled;
            }
        }
    }

    EXPECT_GT (kept, 0);
    EXPECT_GT (scrambled, kept) << "at u = 0.3 most characters are scrambled";
    EXPECT_EQ (alphas, (std::set<float> { 0.2f, 1.0f })) << "flicker between full and 0.2";

    const auto done = introAt (glitchIn, text, 1.0, 7.77);
    EXPECT_EQ (done.text, text);
    EXPECT_EQ (done.alpha, 1.0f);
    EXPECT_EQ (done.dx, 0.0f);
}

TEST (TextIntroTest, GlitchFramesChangeThirtyTimesASecondAndDifferPerLine)
{
    const juce::String text ("ABCDEFGHIJKLMNOP");
    const auto at = [&] (double time, int line) { return introAt (glitchIn, text, 0.2, time, 0.0f, 1.0f, line); };

    EXPECT_EQ (at (2.001, 0).text, at (2.03, 0).text);
    EXPECT_NE (at (2.001, 0).text, at (2.04, 0).text);
    EXPECT_NE (at (2.001, 0).text, at (2.001, 1).text);
}

//==============================================================================
class TextLinePainterTest : public RenderFixtureWithFonts
{
protected:
    static constexpr int size = 400;

    void SetUp() override
    {
        // Line 0 in plain white at the centre, no intro, no shadow.
        set (P::t1_text, "HELLO");
        set (P::t1_font, "Inter Bold");
        set (P::t1_size, 0.1);
        set (P::t1_x, 0.5);
        set (P::t1_y, 0.5);
        set (P::t1_anim, none);
        set (P::t1_shadow, 0.0);
        set (P::t1_colsrc, 3);
        settings.setColour (P::t1_col, 0xffffffff);
        settings.setColour (P::pal_bg, 0xff0000ff);
        engine.updatePalette();
    }

    void set (int row, const juce::var& value) { settings.setValue (row, value); }

    juce::Image paintLine (juce::Colour background = juce::Colours::black, int line = 0, int w = size, int h = size)
    {
        auto image = makeImage (w, h, background);
        juce::Graphics g (image);
        VisualEngine::paintTextLine (contextFor ({ 0.0f, 0.0f, (float) w, (float) h }, &g),
                                     kTextLineRows[(size_t) line].data(), line);
        return image;
    }

    // The bounds of every pixel that is not the background.
    static juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background = juce::Colours::black)
    {
        int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (image.getPixelAt (x, y) != background)
                {
                    x0 = juce::jmin (x0, x);
                    y0 = juce::jmin (y0, y);
                    x1 = juce::jmax (x1, x);
                    y1 = juce::jmax (y1, y);
                }
            }
        }

        return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }

    static int brightest (const juce::Image& image)
    {
        int best = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());

        return best;
    }

    template <typename Predicate>
    static int countWhere (const juce::Image& image, Predicate&& predicate)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += predicate (image.getPixelAt (x, y)) ? 1 : 0;

        return n;
    }

    static int countPixels (const juce::Image& image, juce::uint32 argb)
    {
        return countWhere (image, [argb] (juce::Colour c) { return c.getARGB() == argb; });
    }
};

TEST_F (TextLinePainterTest, EmptyBlankOrDisabledLinesDrawNothing)
{
    EXPECT_FALSE (inkBounds (paintLine()).isEmpty());

    for (auto text : { "", " ", "   \t  ", "\n" })
    {
        set (P::t1_text, text);
        EXPECT_TRUE (inkBounds (paintLine()).isEmpty()) << "\"" << text << "\"";
    }

    set (P::t1_text, "HELLO");
    set (P::t1_on, false);
    EXPECT_TRUE (inkBounds (paintLine()).isEmpty());

    set (P::t1_on, true);
    set (P::t1_opacity, 0.002);
    EXPECT_TRUE (inkBounds (paintLine()).isEmpty()) << "alpha of 0.002 or less";
}

TEST_F (TextLinePainterTest, TheIntroProgressesWithTheClock)
{
    set (P::t1_anim, fade);
    set (P::t1_dur, 1.0);
    set (P::t1_delay, 1.0);
    set (P::cv_trigger, 2);
    engine.time = 10.0;

    const auto brightnessAt = [this] (double secondsSinceIntro)
    {
        engine.introStartTime = engine.time - secondsSinceIntro;
        return brightest (paintLine());
    };

    EXPECT_EQ (brightnessAt (0.5), 0) << "waiting for its delay";
    EXPECT_EQ (brightnessAt (1.0), 0) << "alpha 0 at the start of the fade";
    const auto early = brightnessAt (1.1), middle = brightnessAt (1.4), late = brightnessAt (2.5);
    EXPECT_GT (early, 0);
    EXPECT_LT (early, middle);
    EXPECT_LT (middle, late);
    EXPECT_EQ (late, 255);
}

TEST_F (TextLinePainterTest, EveryIntroEndsOnThePlainLine)
{
    const auto plain = paintLine();
    engine.time = 20.0;
    engine.introStartTime = 10.0;
    set (P::cv_trigger, 2);

    for (auto animation : { fade, typewriter, slideUp, slideLeft, zoomIn, glitchIn })
    {
        set (P::t1_anim, animation);
        EXPECT_TRUE (sameImages (paintLine(), plain)) << "animation " << animation;
    }
}

TEST_F (TextLinePainterTest, AlignmentPutsTheMatchingEdgeOnTheAnchor)
{
    set (P::t1_x, 0.5);
    set (P::t1_y, 0.4);
    set (P::t1_spacing, 0.0);
    const auto anchorX = 0.5f * size, anchorY = 0.4f * size;
    const auto tolerance = 0.12f * 0.1f * size; // side bearings of the glyphs

    set (P::t1_align, 0);
    const auto left = inkBounds (paintLine());
    EXPECT_NEAR ((float) left.getX(), anchorX, tolerance);

    set (P::t1_align, 2);
    const auto right = inkBounds (paintLine());
    EXPECT_NEAR ((float) right.getRight(), anchorX, tolerance);

    set (P::t1_align, 1);
    const auto centre = inkBounds (paintLine());
    EXPECT_NEAR ((float) centre.getCentreX(), anchorX, tolerance);

    for (auto r : { left, right, centre })
    {
        EXPECT_NEAR ((float) r.getCentreY(), anchorY, 0.25f * 0.1f * size) << "block centred vertically";
        EXPECT_EQ (r.getWidth(), centre.getWidth());
    }
}

TEST_F (TextLinePainterTest, LongTextWrapsAtNinetyPercentOfTheWidth)
{
    set (P::t1_size, 0.06);
    set (P::t1_text, "A MUCH LONGER LINE OF TEXT THAT CANNOT FIT ON ONE LINE");
    const auto ink = inkBounds (paintLine());

    EXPECT_LE ((float) ink.getWidth(), 0.9f * size + 1.0f);
    EXPECT_GT ((float) ink.getWidth(), 0.7f * size);
    EXPECT_GT ((float) ink.getHeight(), 1.2f * 0.06f * size) << "more than one line of capitals";
}

TEST_F (TextLinePainterTest, BeatBounceAndZoomScaleAboutTheAnchor)
{
    const auto plain = inkBounds (paintLine());

    set (P::t1_bounce, 1.0);
    engine.kickEnv = 1.0f;
    engine.bass = 1.0f;
    const auto bounced = inkBounds (paintLine());

    EXPECT_NEAR ((float) bounced.getWidth(), 1.22f * (float) plain.getWidth(), 3.0f);
    EXPECT_NEAR ((float) bounced.getCentreX(), (float) plain.getCentreX(), 2.0f);
    EXPECT_NEAR ((float) bounced.getCentreY(), (float) plain.getCentreY(), 2.0f);
}

TEST_F (TextLinePainterTest, PillBoxKeepsTheTextReadable)
{
    // Text from the palette's text colour (near white) on the light accent box: too close, so the
    // text takes the palette background (blue).
    set (P::t1_colsrc, 2);
    set (P::t1_box, true);
    set (P::t1_boxsrc, 1);
    settings.setColour (P::pal_accent, 0xffe0e0e0);
    settings.setColour (P::pal_text, 0xffffffff);
    engine.updatePalette();
    EXPECT_GT (countPixels (paintLine(), 0xff0000ff), 50);

    // On a dark box the text turns white.
    settings.setColour (P::pal_accent, 0xff202020);
    settings.setColour (P::pal_text, 0xff101010);
    engine.updatePalette();
    EXPECT_GT (countPixels (paintLine(), 0xffffffff), 50);
    EXPECT_EQ (countPixels (paintLine(), 0xff101010), 0);

    // Far enough apart: the text keeps its colour.
    settings.setColour (P::pal_text, 0xffffff00);
    engine.updatePalette();
    EXPECT_GT (countPixels (paintLine(), 0xffffff00), 50);

    // A custom text colour is never replaced, and a custom box takes the line's own colour.
    set (P::t1_colsrc, 3);
    set (P::t1_boxsrc, 3);
    settings.setColour (P::t1_col, 0xff00ff00);
    const auto custom = paintLine();
    EXPECT_EQ (countPixels (custom, 0xff0000ff), 0);
    EXPECT_EQ (countPixels (custom, 0xffffffff), 0);
    EXPECT_GT (countPixels (custom, 0xff00ff00), 1000) << "box and text both green";
    EXPECT_GT ((float) inkBounds (custom).getHeight(), 0.1f * size) << "the box reaches past the glyphs";
}

TEST_F (TextLinePainterTest, TheCustomColoursOwnAlphaNeverShows)
{
    settings.setColour (P::t1_col, 0x00ffffff);
    EXPECT_GT (countPixels (paintLine(), 0xffffffff), 50);
}

TEST_F (TextLinePainterTest, KickGlitchNeedsMoreThanATinyStrength)
{
    set (P::t1_glitch, 0.0);
    engine.kickEnv = 1.0f;
    const auto clean = paintLine();

    // 0.1 x 0.7 = 0.07: below the 0.08 threshold.
    set (P::t1_glitch, 0.1);
    engine.kickEnv = 0.7f;
    EXPECT_TRUE (sameImages (paintLine(), clean));

    set (P::t1_glitch, 0.08);
    engine.kickEnv = 1.0f;
    EXPECT_TRUE (sameImages (paintLine(), clean));

    set (P::t1_glitch, 0.1);
    EXPECT_FALSE (sameImages (paintLine(), clean));

    // Red and cyan copies on either side of the text.
    set (P::t1_glitch, 1.0);
    const auto glitched = paintLine();
    bool reddish = false, cyanish = false;

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto p = glitched.getPixelAt (x, y);
            reddish = reddish || (p.getRed() > 20 && p.getGreen() < p.getRed() / 2);
            cyanish = cyanish || (p.getBlue() > 20 && p.getRed() < p.getBlue() / 2);
        }
    }

    EXPECT_TRUE (reddish);
    EXPECT_TRUE (cyanish);
}

TEST_F (TextLinePainterTest, ShadowGlowAndOutlineDrawAroundTheGlyphs)
{
    const auto grey = juce::Colour (0xff808080);
    const auto plain = inkBounds (paintLine());
    EXPECT_EQ (inkBounds (paintLine (grey), grey), plain);

    set (P::t1_shadow, 1.0);
    const auto shadowed = inkBounds (paintLine (grey), grey);
    EXPECT_GT (shadowed.getRight(), plain.getRight()) << "shadow falls right and down";
    EXPECT_GT (shadowed.getBottom(), plain.getBottom());
    EXPECT_EQ (shadowed.getX(), plain.getX());

    set (P::t1_shadow, 0.0);
    set (P::t1_glow, 1.0);
    const auto glowing = inkBounds (paintLine());
    EXPECT_LT (glowing.getX(), plain.getX() - 2);
    EXPECT_LT (glowing.getY(), plain.getY() - 2);

    set (P::t1_glow, 0.0);
    set (P::t1_outline, 1.0);
    const auto outlined = paintLine();
    EXPECT_LT (inkBounds (outlined).getX(), plain.getX());
    EXPECT_GT (countWhere (outlined, [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 60; }), 20)
        << "outline in the palette background";
}

// The embedded faces have no CJK (Korean among them) or emoji glyphs: the line draws them from an installed face that
// has them. Alone, a face draws every missing character as the same box, so a line of one such
// character would look exactly like a line of a character that no face has.
TEST_F (TextLinePainterTest, CharactersTheFaceLacksDrawFromAnInstalledFace)
{
    set (P::t1_text, juce::String::charToString ((juce::juce_wchar) 0x10fffd));
    const auto box = paintLine();
    EXPECT_FALSE (inkBounds (box).isEmpty()) << "the box stays where no face has the character";

    for (const auto* utf8 : { "\xe5\xa4\x9c", "\xf0\x9f\x8e\xa7", "\xed\x95\x9c" }) // U+591C, U+1F3A7, U+D55C
    {
        const juce::String text { juce::CharPointer_UTF8 (utf8) };
        SCOPED_TRACE (juce::String::toHexString ((int) text[0]));
        set (P::t1_text, text);
        const auto line = paintLine();
        EXPECT_GT (countPixels (line, 0xffffffff), 50);
        EXPECT_FALSE (sameImages (line, box));
    }
}

TEST_F (TextLinePainterTest, RenderDrawsEachLineWithItsOwnRows)
{
    for (auto row : { P::sp_on, P::ci_on, P::wv_on, P::rg_on, P::pt_on, P::lg_on, P::br_on, P::grid_on,
                      P::vig_on, P::grain_on, P::cv_guides, P::t1_on, P::t2_on, P::t3_on, P::t4_on })
        set (row, false);

    set (P::bg_react, 0.0);
    set (P::bg_gloss, 0.0);
    set (P::bg_type, 0);

    const auto frame = [this] { return renderFrame (size, size); };

    const auto empty = frame();

    // The last line at the bottom, with no intro: only it shows.
    set (P::t4_on, true);
    set (P::t4_anim, none);
    set (P::t4_y, 0.84);
    const auto last = frame();
    EXPECT_FALSE (sameImages (last, empty));

    bool changedAbove = false, changedBelow = false;

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (last.getPixelAt (x, y) != empty.getPixelAt (x, y))
                (y < size / 2 ? changedAbove : changedBelow) = true;

    EXPECT_FALSE (changedAbove);
    EXPECT_TRUE (changedBelow);
}
} // namespace

// The layout and the halo are kept between frames: after any change that moves or reshapes the
// glyphs, the line must draw exactly as an engine that never drew it before does.
TEST_F (TextLinePainterTest, KeptLayoutAndHaloFollowEveryChange)
{
    set (P::t1_glow, 1.0);
    set (P::t1_shadow, 0.5);

    struct Case { const char* name; int row; juce::var value; int canvas; };

    const Case cases[] = {
        { "text", P::t1_text, "WORLD", size },
        { "font", P::t1_font, "Anton", size },
        { "size", P::t1_size, 0.14, size },
        { "spacing", P::t1_spacing, 0.3, size },
        { "alignment", P::t1_align, 0, size },
        { "position", P::t1_x, 0.3, size },
        { "canvas", P::t1_on, true, 300 }, // nothing changed but the canvas
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        paintLine(); // fills the kept layout and halo with the line as it was
        set (c.row, c.value);

        VisualEngine fresh (analyser, settings);
        fresh.updatePalette();
        auto expected = makeImage (c.canvas, c.canvas, juce::Colours::black);

        {
            juce::Graphics g (expected);
            auto ctx = contextFor ({ 0.0f, 0.0f, (float) c.canvas, (float) c.canvas }, &g);
            ctx.engine = &fresh;
            VisualEngine::paintTextLine (ctx, kTextLineRows[0].data(), 0);
        }

        const auto drawn = paintLine (juce::Colours::black, 0, c.canvas, c.canvas);
        EXPECT_TRUE (sameImages (drawn, expected));
        EXPECT_GT (countPixels (drawn, 0xffffffff), 50); // drew something
    }
}

// Frames may be drawn by several threads at once, each over its own band of rows, all asking
// for the same lines' layouts and halos while none is made yet: together they must draw what
// one thread draws.
TEST_F (TextLinePainterTest, BandsDrawnOnSeveralThreadsMatchTheWholeLine)
{
    for (int line = 0; line < kNumTextLines; ++line)
    {
        const auto rows = kTextLineRows[(size_t) line];
        set (rows[0], true);
        set (rows[1], "LINE " + juce::String (line));
        set (rows[2], line % 2 == 0 ? "Inter Bold" : "Anton");
        set (rows[3], 0.08);
        set (rows[5], 0.15 + 0.22 * line);
        set (rows[6], 1);
        set (rows[12], none);
        set (rows[17], 0.8);
        set (rows[18], 0.4);
    }

    const auto drawLines = [this] (VisualEngine& target, juce::Graphics& g)
    {
        auto ctx = contextFor ({ 0.0f, 0.0f, (float) size, (float) size }, &g);
        ctx.engine = &target;

        for (int line = 0; line < kNumTextLines; ++line)
            VisualEngine::paintTextLine (ctx, kTextLineRows[(size_t) line].data(), line);
    };

    VisualEngine whole (analyser, settings);
    auto expected = makeImage (size, size, juce::Colours::black);

    {
        juce::Graphics g (expected);
        drawLines (whole, g);
    }

    // Each band has a picture of its own: the framework's images tell their listeners of every
    // drawing, which is not safe from several threads on one image.
    VisualEngine banded (analyser, settings);
    constexpr int bands = 6;
    std::vector<juce::Image> bandImages;
    std::vector<std::thread> threads;

    for (int band = 0; band < bands; ++band)
        bandImages.push_back (makeImage (size, size * (band + 1) / bands - size * band / bands, juce::Colours::black));

    for (int band = 0; band < bands; ++band)
    {
        threads.emplace_back ([&, band]
        {
            juce::Graphics g (bandImages[(size_t) band]);
            g.setOrigin (0, -(size * band / bands));
            drawLines (banded, g);
        });
    }

    for (auto& t : threads)
        t.join();

    auto drawn = makeImage (size, size, juce::Colours::black);

    {
        juce::Graphics g (drawn);

        for (int band = 0; band < bands; ++band)
            g.drawImageAt (bandImages[(size_t) band], 0, size * band / bands);
    }

    EXPECT_TRUE (sameImages (drawn, expected));
    EXPECT_GT (countPixels (drawn, 0xffffffff), 200); // the lines are there
}

// A frame drawn in bands has the halos of its glowing lines made first, side by side on the
// blur threads, and the bands then find them made. Lines that scramble or type in blur a new
// halo every frame: frame after frame, four at once must draw what one thread draws alone.
TEST_F (TextLinePainterTest, HalosMadeSideBySideForAFrameInBandsMatchOneThread)
{
    showBackgroundOnly (settings);
    holdCameraStill (settings);
    usePlainBackground (settings, 0xff000000);

    for (int line = 0; line < kNumTextLines; ++line)
    {
        const auto rows = kTextLineRows[(size_t) line];
        set (rows[0], true);
        set (rows[1], "LINE " + juce::String (line) + " COMES IN");
        set (rows[3], 0.09);
        set (rows[5], 0.14 + 0.24 * line);
        set (rows[12], line % 2 == 0 ? glitchIn : typewriter);
        set (rows[13], 2.0);
        set (rows[15], 1.0);
        set (rows[17], 0.9);
    }

    VisualEngine alone (analyser, settings);
    alone.drawInBands = false;
    alone.updatePalette();
    engine.drawInBands = true;
    engine.updatePalette();

    for (int frame = 0; frame < 6; ++frame)
    {
        SCOPED_TRACE (frame);

        for (auto* e : { &engine, &alone })
        {
            e->time = 10.0 + frame / 60.0;
            e->introStartTime = 9.3;
        }

        const auto banded = renderFrame (size, size);
        auto expected = makeImage (size, size, juce::Colours::black);

        {
            juce::Graphics g (expected);
            VisualEngine::render (g, juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size), alone, {});
        }

        const auto d = compareImages (banded, expected);
        EXPECT_LE (d.maxChannel, 4) << "at " << d.worst.toString();
        EXPECT_LT (d.meanChannel, 0.25);
        EXPECT_GT (countWhere (banded, [] (juce::Colour c) { return c.getBrightness() > 0.2f; }), 500); // the lines are there
    }
}

// A glowing line that moves keeps the halo it was given where it stood and has it moved, scaled
// and faded as a picture. Against a halo blurred afresh from the glyphs where they are drawn
// this frame, a moved one may differ by a few levels on a few pixels at the halo's edges, a
// scaled one by a few more near the glyphs; both through the framework and blended straight
// into the frame's pixels. Text that an intro types or scrambles is blurred again from the
// halo of the frame before, and holds to the same bounds.
TEST_F (TextLinePainterTest, AMovingLinesKeptHaloMatchesOneBlurredWhereTheLineIsNow)
{
    set (P::t1_text, "GLOW ON");
    set (P::t1_size, 0.12);
    set (P::t1_x, 0.5013);
    set (P::t1_glow, 0.6);
    set (P::cv_trigger, 2);
    engine.time = 10.0;

    struct Case
    {
        const char* name;
        int animation;
        double sinceIntro;
        float bounce, kick, bass;
        bool scaled;
        bool changesText = false;
    };

    const Case cases[] = {
        { "standing, a fraction of a pixel off", none, 5.0, 0.0f, 0.0f, 0.0f, false },
        { "sliding up", slideUp, 0.3, 0.0f, 0.0f, 0.0f, false },
        { "sliding left", slideLeft, 0.3, 0.0f, 0.0f, 0.0f, false },
        { "bouncing on a kick", none, 5.0, 1.0f, 0.8f, 0.5f, true },
        { "bouncing a little", none, 5.0, 1.0f, 0.1f, 0.2f, true },
        { "zooming in", zoomIn, 0.25, 0.0f, 0.0f, 0.0f, true },
        { "typing in", typewriter, 0.5, 0.0f, 0.0f, 0.0f, false, true },
        { "typing in, bouncing", typewriter, 0.45, 1.0f, 0.5f, 0.3f, true, true },
        { "glitching in", glitchIn, 0.3, 0.0f, 0.0f, 0.0f, false, true },
    };

    const auto fs = 0.12f * (float) size;
    const auto radius = juce::jmax (juce::roundToInt (0.28f * fs), 2);

    for (const auto straightIntoPixels : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (straightIntoPixels ? ", into the pixels" : ", through the framework"));

            VisualEngine fresh (analyser, settings);
            fresh.updatePalette();
            fresh.time = engine.time;

            const auto draw = [&] (juce::Image& image)
            {
                juce::Graphics g (image);
                auto ctx = contextFor ({ 0.0f, 0.0f, (float) size, (float) size }, &g);
                ctx.engine = &fresh;

                if (straightIntoPixels)
                {
                    ctx.pixels = &image;
                    ctx.pixelRows = image.getBounds();
                }

                VisualEngine::paintTextLine (ctx, kTextLineRows[0].data(), 0);
            };

            // The halo is made while the line stands still at its place.
            set (P::t1_anim, none);
            set (P::t1_bounce, 0.0);
            set (P::t1_glow, 0.6);
            auto standing = makeImage (size, size, juce::Colours::black);
            draw (standing);

            set (P::t1_anim, c.animation);
            set (P::t1_bounce, c.bounce);

            if (c.changesText)
            {
                // A frame of the intro a little earlier, with other text.
                const auto now = fresh.time;
                fresh.time = now - 0.04;
                fresh.introStartTime = fresh.time - (c.sinceIntro - 0.04);
                auto earlier = makeImage (size, size, juce::Colours::black);
                draw (earlier);
                fresh.time = now;
            }

            fresh.introStartTime = fresh.time - c.sinceIntro;
            fresh.kickEnv = c.kick;
            fresh.bass = c.bass;
            auto drawn = makeImage (size, size, juce::Colours::black);
            draw (drawn);

            // The expected frame: the glyphs alone where they are now, white on black, give the
            // mask; blurred, it is drawn as the halo, and the glyphs over it.
            set (P::t1_glow, 0.0);
            auto glyphs = makeImage (size, size, juce::Colours::black);
            draw (glyphs);
            ASSERT_GT (countWhere (glyphs, [] (juce::Colour p) { return p.getRed() > 128; }), 50);

            // The glyphs drawn faded by the intro give their coverage divided by its opacity.
            const auto intro = applyTextIntro ("GLOW ON", c.animation, 1.0f, c.sinceIntro, 0.0f, 0.8f, fresh.time, 0, fs, (float) size);
            juce::Image mask (juce::Image::SingleChannel, size, size, true, juce::SoftwareImageType());

            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    mask.setPixelAt (x, y, juce::Colours::white.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (glyphs.getPixelAt (x, y).getRed() / intro.alpha))));

            GlowMask::blur (mask, radius);

            auto expected = makeImage (size, size, juce::Colours::black);

            {
                juce::Graphics g (expected);
                g.setColour (withAlphaClamped (juce::Colours::white, 0.6f * (1.0f + 0.5f * c.kick) * 0.85f * intro.alpha));
                g.drawImageAt (mask, 0, 0, true);
            }

            draw (expected);

            const auto d = compareImages (drawn, expected);
            const auto offByMore = countWhere (d.map, [] (juce::Colour p) { return p.getRed() > 8 * 3; });
            std::printf ("%s: largest %d levels, %d pixels off by more than 3, mean %.3f\n", c.name, d.maxChannel, offByMore, d.meanChannel);

            if (c.scaled)
            {
                // A scaled halo is blurred in steps of the swell: it spreads as far, with its
                // rim a little softer or harder by turns.
                EXPECT_LE (d.maxChannel, 12) << "at " << d.worst.x << ", " << d.worst.y;
                EXPECT_LT (d.meanChannel, 0.2);
            }
            else
            {
                EXPECT_LE (d.maxChannel, 4) << "at " << d.worst.x << ", " << d.worst.y;
                EXPECT_LE (offByMore, 40) << "pixels off by more than three levels";
                EXPECT_LT (d.meanChannel, 0.05);
            }
            EXPECT_EQ (sameImages (drawn, standing), c.sinceIntro > 1.0 && c.bounce == 0.0f) << "the line moved";
        }
    }
}

// A face's glyphs are each bounded when it loads, but the longest line of glyphs at those
// bounds would still cost a second a frame: a line takes its glyphs while their work stays
// within that of a long line of a complex face (256,000 points, 16,000 font heights of edges,
// 4,096 edges on one scan line of a row), and leaves the rest out. Each face below runs into
// one of the three; a line of simple glyphs is drawn whole.
TEST_F (TextLinePainterTest, ALineOfCostlyGlyphsStopsWhereItsWorkRunsOut)
{
    ScratchFolder scratch ("kado-text-work");
    ASSERT_TRUE (scratch.getFile().createDirectory().wasOk());

    const auto rowHeight = 0.02f * size;
    struct Case { const char* what; juce::MemoryBlock font; float mostRows, fewestRows; };
    const Case cases[] = {
        // About 75 glyphs a row, 14 rows.
        { "squares",                                     crafted::squareFont ('A', 'B', false), 16.0f, 12.0f },
        // 256,000 points in 62 glyphs.
        { "round outlines of 4,096 points",              crafted::manyPointFont (4096, false), 2.0f, 0.0f },
        // 4,096 crossings of a row's scan line in 16 glyphs, few edges and points.
        { "low zigzags crossing a line 256 times",      crafted::manyPointFont (256, true, 0, 40), 2.0f, 0.0f },
        // 16,000 font heights of edges in 142 glyphs (two rows) that reach 7 rows down.
        { "tall zigzags of 16 edges",                   crafted::manyPointFont (16, true, -6300, 700), 11.0f, 0.0f },
    };

    set (P::t1_size, 0.02);
    set (P::t1_text, juce::String::repeatedString ("A", VisualSettings::maxTextLength));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.getFile().getChildFile (juce::String (c.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz") + ".ttf");
        ASSERT_TRUE (file.replaceWithData (c.font.getData(), c.font.getSize()));
        ASSERT_NE (FontLibrary::getInstance()->getTypeface (file.getFullPathName()), nullptr);

        set (P::t1_font, file.getFullPathName());
        const auto rows = (float) inkBounds (paintLine()).getHeight() / rowHeight;
        EXPECT_LE (rows, c.mostRows);
        EXPECT_GE (rows, c.fewestRows);
    }
}
