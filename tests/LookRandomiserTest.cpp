/*
 * Tests the preset manager's look randomiser. Each test builds a fresh Look, which pairs settings
 * with a manager whose preset folder does not exist, seeds a juce::Random and calls randomise. One
 * test replays the same seed on its own Random to predict the palette draws, so it fixes the exact
 * order and number of draws, not only the outcome. Other tests check rates over 400 seeds, each
 * schema row's range, which rows stay untouched, how imported font files are kept, and that a
 * whole look arrives as one listener notification under a "Random #" name.
 */
#include <gtest/gtest.h>

#include "core/PresetManager.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <set>

using namespace zov;

namespace
{
// A temp-directory path the tests never create, given to every manager as its preset folder.
juce::File missingFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kado-no-such-preset-folder");
}

// settings must be declared before manager: members are built in declaration order, and the
// manager is handed settings while it is built.
struct Look
{
    VisualSettings settings;
    PresetManager manager { settings, missingFolder() };

    // text and value read the row from the ValueTree state by its schema identifier, while colour
    // reads the packed ARGB from the slot array indexed by row.
    juce::String text (int row) const { return settings.state[getSettingIdentifier (row)].toString(); }
    const juce::var& value (int row) const { return settings.state[getSettingIdentifier (row)]; }
    juce::uint32 colour (int row) const { return settings.slots[(size_t) row].colour; }

    void set (int row, const juce::var& v) { settings.setValue (row, v); }

    // A new Random is built from the seed on each call, so the same seed replays the same draw
    // sequence in randomise.
    void randomise (juce::int64 seed)
    {
        juce::Random random (seed);
        manager.randomise (random);
    }
};

// Keeps every index passed to settingChanged in arrival order, so a test can check both how many
// calls came and which index each carried.
struct CallCounter : VisualSettings::Listener
{
    void settingChanged (int index) override { indices.push_back (index); }
    std::vector<int> indices;
};

// The schema ids the randomiser may change; RowsItDoesNotOwnKeepTheirLiveValues requires every
// other row to come out unchanged, so a newly randomised row must be added here.
const std::set<juce::String> kWrittenKeys {
    "pal_primary", "pal_accent", "pal_bg", "pal_text", "pal_cycle", "pal_kickhue",
    "bg_type", "bg_usepal", "bg_col2", "bg_angle", "bg_drift", "bg_react", "bg_gloss",
    "grid_on", "grid_style", "grid_size", "grid_opacity", "grid_speed",
    "vig_on", "vig_amt", "scan_on", "grain_on", "grain_amt", "chroma_amt", "cv_shake", "cv_zoom", "cv_flash",
    "sp_on", "ci_on", "wv_on", "rg_on", "pt_on",
    "sp_style", "sp_bars", "sp_y", "sp_w", "sp_h", "sp_gap", "sp_round", "sp_glow", "sp_grad", "sp_reflect", "sp_colsrc",
    "ci_style", "ci_radius", "ci_len", "ci_bars", "ci_spin", "ci_colsrc",
    "wv_style", "wv_thick", "wv_colsrc",
    "rg_size", "rg_count", "rg_thick", "rg_fill", "rg_colsrc",
    "pt_style", "pt_motion", "pt_count", "pt_size", "pt_speed", "pt_burst", "pt_colsrc",
    "t1_font", "t2_font", "t3_font", "t4_font", "t1_anim", "t2_anim", "t3_anim", "t4_anim",
    "t1_bounce", "t2_bounce", "t3_bounce", "t4_bounce", "t1_glow", "t2_glow", "t3_glow", "t4_glow",
    "t1_glitch", "t4_box",
};

// The row distance from one text line's settings to the next; t1_anim + 2 * kLineRows reaches
// t3_anim, which assumes the four lines' rows sit in equal, same-ordered blocks.
constexpr int kLineRows = P::t2_on - P::t1_on;
// With 400 seeds, a rate of 0.4 has a standard deviation of about 0.0245, so the 0.08 tolerances
// used below allow roughly three deviations.
constexpr int kSeeds = 400;
} // namespace

// Equal state and equal name for equal seeds, plus a different state for the next seed, fail if
// the look or its name depends on anything but the Random handed in.
TEST (LookRandomiser, OneSeedGivesOneLook)
{
    for (const juce::int64 seed : { 1, 42, 123456789 })
    {
        SCOPED_TRACE (seed);
        Look a, b;
        a.randomise (seed);
        b.randomise (seed);

        EXPECT_TRUE (a.settings.state.isEquivalentTo (b.settings.state));
        EXPECT_EQ (a.manager.getCurrentName(), b.manager.getCurrentName());

        Look other;
        other.randomise (seed + 1);
        EXPECT_FALSE (a.settings.state.isEquivalentTo (other.settings.state));
    }
}

// Replays the randomiser's first draws on a twin Random: hue, one of four hue offsets, a light or
// dark toss at 0.12, primary brightness and saturation, accent saturation, then, for dark looks
// only, background brightness, saturation and hue offset. Any extra or reordered draw makes the
// exact ARGB comparisons fail.
TEST (LookRandomiser, PaletteComesFromOneHueInTheGivenDrawOrder)
{
    int lightSeen = 0, darkSeen = 0;

    for (juce::int64 seed = 0; seed < 200; ++seed)
    {
        SCOPED_TRACE (seed);
        juce::Random draws (seed);
        // uniform maps nextFloat onto a to b, so 0.5 with (0.85, 1.0) gives 0.925; wrap keeps a
        // hue in 0..1, so 0.9 + 0.333 = 1.233 becomes 0.233.
        const auto uniform = [&draws] (float a, float b) { return a + (b - a) * draws.nextFloat(); };
        const auto wrap = [] (float x) { return x - std::floor (x); };

        const auto hue = draws.nextFloat();
        const float offsets[] = { 0.08f, 0.5f, 0.333f, 0.0f };
        const auto offset = offsets[draws.nextInt (4)];
        // About 12 percent of seeds give a light look; the two counters are checked at the end so
        // neither branch goes untested over the 200 seeds.
        const auto light = draws.nextFloat() < 0.12f;
        const auto primaryBrightness = uniform (0.85f, 1.0f);
        const auto primarySaturation = uniform (0.6f, 1.0f);
        const auto accentSaturation = uniform (0.3f, 0.9f);

        Look look;
        look.randomise (seed);

        // Compared as exact ARGB, so the randomiser must build its colours through the same
        // juce::Colour HSB constructor with alpha 255.
        EXPECT_EQ (look.colour (P::pal_primary), juce::Colour (wrap (hue), primarySaturation, primaryBrightness, (juce::uint8) 255).getARGB());
        EXPECT_EQ (look.colour (P::pal_accent), juce::Colour (wrap (hue + offset), accentSaturation, 1.0f, (juce::uint8) 255).getARGB());

        if (light)
        {
            ++lightSeen;
            EXPECT_EQ (look.colour (P::pal_text), 0xff101010u);
            EXPECT_EQ (look.colour (P::pal_bg), juce::Colour (wrap (hue), 0.08f, 0.94f, (juce::uint8) 255).getARGB());
        }
        else
        {
            ++darkSeen;
            // These draws come after the accent saturation and only in the dark branch, in this
            // order: brightness, saturation, hue offset.
            const auto brightness = uniform (0.02f, 0.12f);
            const auto saturation = uniform (0.2f, 0.8f);
            const auto hueOffset = uniform (-0.05f, 0.05f);
            EXPECT_EQ (look.colour (P::pal_bg), juce::Colour (wrap (hue + hueOffset), saturation, brightness, (juce::uint8) 255).getARGB());
            EXPECT_EQ (look.colour (P::pal_text), juce::Colour (wrap (hue), 0.05f, 1.0f, (juce::uint8) 255).getARGB());
        }
    }

    EXPECT_GT (lightSeen, 0);
    EXPECT_GT (darkSeen, 0);
}

// Over 400 seeds, background type 4 (the image type, as the next test shows) never appears without
// an image file, every line's animation lies in 1..6, and when the circular spectrum is off the
// spectrum or the waveform is on.
TEST (LookRandomiser, LayersFollowTheHeroRules)
{
    int circular = 0;

    for (juce::int64 seed = 0; seed < kSeeds; ++seed)
    {
        SCOPED_TRACE (seed);
        Look look;
        look.randomise (seed);

        EXPECT_NE ((int) look.value (P::bg_type), 4) << "no image without an image file";

        for (int line = 0; line < 4; ++line)
        {
            // kLineRows steps from t1_anim to t2_anim, t3_anim and t4_anim.
            const auto anim = (int) look.value (P::t1_anim + line * kLineRows);
            EXPECT_GE (anim, 1) << "never None";
            EXPECT_LE (anim, 6);
        }

        // Heroes 1 and 3 bring the circular spectrum; heroes 0, 2 and 4 the spectrum or the waveform.
        if ((bool) look.value (P::ci_on))
            ++circular;
        else
            EXPECT_TRUE ((bool) look.value (P::sp_on) || (bool) look.value (P::wv_on));
    }

    // Two heroes of five drawn evenly give 0.4.
    EXPECT_NEAR (circular / (double) kSeeds, 0.4, 0.08) << "two heroes of five, and no chance of its own";
}

// With an image path set, type 4 should come up about 60 percent of the time, and the path itself
// must stay as it was.
TEST (LookRandomiser, AnImageFileIsUsedAboutSixTimesInTen)
{
    int image = 0;

    for (juce::int64 seed = 0; seed < kSeeds; ++seed)
    {
        Look look;
        look.set (P::bg_image, "/pictures/back.png");
        look.randomise (seed);

        const auto type = (int) look.value (P::bg_type);
        // Type must be 0..4 inclusive.
        EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (type, 4));
        image += type == 4 ? 1 : 0;
        EXPECT_EQ (look.text (P::bg_image), "/pictures/back.png");
    }

    EXPECT_NEAR (image / (double) kSeeds, 0.6, 0.08);
}

// Walks every schema row, not only those written: floats within their min and max, choices below
// their choice count, and colour text already in the exact form colourToText produces.
TEST (LookRandomiser, EveryWrittenValueLiesInItsRowsRange)
{
    for (juce::int64 seed = 0; seed < kSeeds; ++seed)
    {
        Look look;
        look.randomise (seed);

        for (int row = 0; row < kNumSettings; ++row)
        {
            const auto& spec = kSettingSpecs[row];
            const auto& v = look.value (row);
            SCOPED_TRACE (juce::String (spec.id) + " seed " + juce::String (seed));

            switch (spec.kind)
            {
                case SettingKind::Float:
                    EXPECT_GE ((double) v, spec.minValue);
                    EXPECT_LE ((double) v, spec.maxValue);
                    break;
                case SettingKind::Choice:
                    EXPECT_TRUE (juce::isPositiveAndBelow ((int) v, getSettingChoices (row).size()));
                    break;
                case SettingKind::Colour:
                    // Parsing and reformatting must give back the same string, so any other
                    // spelling of the same colour fails.
                    EXPECT_EQ (v.toString(), VisualSettings::colourToText (VisualSettings::parseColourText (v.toString())))
                        << "lower-case hex without leading zeros";
                    break;
                // These kinds have no range to check here.
                case SettingKind::Bool:
                case SettingKind::Text:
                case SettingKind::ImageFile:
                case SettingKind::Font:
                    break;
            }
        }
    }
}

// Loads a built-in preset, sets several rows by hand, snapshots the state, and after randomise
// compares every row outside kWrittenKeys with the snapshot as text, for 50 seeds.
TEST (LookRandomiser, RowsItDoesNotOwnKeepTheirLiveValues)
{
    for (juce::int64 seed = 0; seed < 50; ++seed)
    {
        Look look;
        // ASSERT ends this test if the built-in name cannot be loaded.
        ASSERT_TRUE (look.manager.loadByName ("Lo-Fi Sunset"));
        look.set (P::cv_aspect, 4);
        look.set (P::t1_text, "MY SONG");
        look.set (P::t3_text, "a lyric line");
        look.set (P::bg_image, "/pictures/back.png");
        look.set (P::lg_image, "C:\\covers\\art.jpg");
        look.set (P::pal_sat, 1.7);
        look.set (P::ci_x, 0.31);
        // ValueTree::createCopy makes a deep copy, so writes made by randomise cannot reach
        // before.
        const auto before = look.settings.state.createCopy();

        look.randomise (seed);

        for (int row = 0; row < kNumSettings; ++row)
        {
            const auto id = getSettingIdentifier (row);

            if (kWrittenKeys.count (id.toString()) == 0)
            {
                EXPECT_EQ (look.value (row).toString(), before[id].toString()) << id.toString() << " seed " << seed;
            }
        }
    }
}

TEST (LookRandomiser, ImportedFontsSurviveAndOtherLinesOftenGetInterBold)
{
    // The font table as a set, for count lookups.
    const std::set<juce::String> randomFonts (std::begin (kRandomFonts), std::end (kRandomFonts));
    int interBold = 0;

    for (juce::int64 seed = 0; seed < kSeeds; ++seed)
    {
        SCOPED_TRACE (seed);
        Look look;
        look.set (P::t1_font, "/fonts/Mine.ttf");
        look.set (P::t3_font, "C:\\fonts\\Mine.otf");
        look.randomise (seed);

        EXPECT_EQ (look.text (P::t1_font), "/fonts/Mine.ttf");
        EXPECT_EQ (look.text (P::t3_font), "C:\\fonts\\Mine.otf");

        for (const int row : { (int) P::t2_font, (int) P::t4_font })
        {
            const auto font = look.text (row);
            EXPECT_TRUE (font == "Inter Bold" || randomFonts.count (font) > 0) << font;
        }

        interBold += look.text (P::t2_font) == "Inter Bold" ? 1 : 0;

        Look plain;
        plain.randomise (seed);
        EXPECT_EQ (randomFonts.count (plain.text (P::t1_font)), 1u) << "line 1 draws from the table only";
    }

    // A coin toss, then one face in seven of the table: 1/2 + 1/14.
    EXPECT_NEAR (interBold / (double) kSeeds, 0.5 + 0.5 / 7.0, 0.08);
}

TEST (LookRandomiser, TextLinesAreDrawnOneLineAtATime)
{
    // Each line draws its font (when it is not an imported file), then its animation, bounce and
    // glow. So skipping the font draws of lines 3 and 4 cannot change lines 1 and 2, but does
    // shift what comes after.
    int laterLooksDiffer = 0;

    for (juce::int64 seed = 0; seed < 200; ++seed)
    {
        SCOPED_TRACE (seed);
        Look named, imported;
        imported.set (P::t3_font, "/fonts/Three.ttf");
        imported.set (P::t4_font, "/fonts/Four.ttf");
        named.randomise (seed);
        imported.randomise (seed);

        for (const int row : { (int) P::t1_font, (int) P::t1_anim, (int) P::t1_bounce, (int) P::t1_glow,
                               (int) P::t2_font, (int) P::t2_anim, (int) P::t2_bounce, (int) P::t2_glow })
            EXPECT_EQ (named.text (row), imported.text (row)) << kSettingSpecs[row].id;

        laterLooksDiffer += named.text (P::t3_anim) != imported.text (P::t3_anim) ? 1 : 0;
    }

    EXPECT_GT (laterLooksDiffer, 0);
}

// randomise must name the look "Random #" plus four digits, leave currentIndex and
// keepTextAndImages as they were, and notify listeners once with index kNumSettings.
TEST (LookRandomiser, ShowsARandomNameAndLeavesTheSelectionAlone)
{
    std::set<int> numbers;

    for (juce::int64 seed = 0; seed < kSeeds; ++seed)
    {
        Look look;
        look.manager.setCurrentByName ("Ocean Deep");
        // Set to false before the call and checked after it, so randomise must not switch it back.
        look.manager.keepTextAndImages = false;
        CallCounter calls;
        // Added after setCurrentByName so only randomise's notifications are recorded; removed
        // before calls leaves scope.
        look.settings.addListener (&calls);

        look.randomise (seed);
        look.settings.removeListener (&calls);

        const auto name = look.manager.getCurrentName();
        ASSERT_TRUE (name.startsWith ("Random #")) << name;
        const auto digits = name.fromFirstOccurrenceOf ("#", false, false);
        ASSERT_TRUE (digits.containsOnly ("0123456789") && digits.length() == 4) << name;
        numbers.insert (digits.getIntValue());

        // randomise must leave currentIndex where setCurrentByName put it.
        EXPECT_EQ (look.manager.currentIndex, 8);
        EXPECT_FALSE (look.manager.keepTextAndImages);
        // kNumSettings is one past the last row index and stands for the whole look, not a single
        // row.
        EXPECT_EQ (calls.indices, std::vector<int> { kNumSettings }) << "one whole-look notification";
    }

    // The smallest and largest numbers seen must lie within 1000..9998, and 400 seeds must give
    // more than 200 different numbers.
    EXPECT_GE (*numbers.begin(), 1000);
    EXPECT_LE (*numbers.rbegin(), 9998);
    EXPECT_GT (numbers.size(), (size_t) kSeeds / 2);
}
