/*
 * Checks the static settings table kSettingSpecs: its counts per kind, the row ranges of tabs and
 * sections, key spelling, the P enumerators, exact key lookup, choice lists, header rows, per-kind
 * defaults and the sameness of the four text blocks. The tests pin exact row indices, so adding,
 * removing or moving a row means updating the counts, ranges, section starts and anchors here
 * together.
 */
#include <gtest/gtest.h>

#include "core/SettingsSchema.h"

#include <map>
#include <set>

using namespace zov;

namespace
{
juce::String keyOf (int row)      { return kSettingSpecs[row].id; }
// Text after the first underscore, so "t1_boxsrc" gives "boxsrc"; a key with no underscore gives
// an empty string.
juce::String suffixOf (int row)   { return keyOf (row).fromFirstOccurrenceOf ("_", false, false); }

bool isLowerHex8 (const juce::String& text)
{
    // Exactly eight lowercase hex digits; uppercase letters fail.
    return text.length() == 8 && text.containsOnly ("0123456789abcdef");
}
} // namespace

TEST (SettingsSchema, RowCountsPerKind)
{
    // These sum to 228, which must be kNumSettings, one past pal_sat at row 227.
    const std::map<SettingKind, int> expected {
        { SettingKind::Float, 134 }, { SettingKind::Bool, 31 },  { SettingKind::Choice, 36 },
        { SettingKind::Colour, 17 }, { SettingKind::Text, 4 },   { SettingKind::Font, 4 },
        { SettingKind::ImageFile, 2 },
    };

    std::map<SettingKind, int> counted;

    for (int row = 0; row < kNumSettings; ++row)
        ++counted[kSettingSpecs[row].kind];

    EXPECT_EQ (counted, expected);
    // The accessor must return the table itself, not a copy.
    EXPECT_EQ (getSettingSpecs(), &kSettingSpecs[0]);
}

TEST (SettingsSchema, TabsAndSectionsAreContiguousInTheirRanges)
{
    struct TabRange { const char* tab; int first, last; };
    // The five ranges run back to back from 0 to 227 with no gaps.
    const TabRange tabs[] = {
        { "Canvas", 0, 9 }, { "Background", 10, 43 }, { "Visualizer", 44, 131 },
        { "Text", 132, 219 }, { "Colors", 220, 227 },
    };

    for (const auto& t : tabs)
        for (int row = t.first; row <= t.last; ++row)
            EXPECT_STREQ (kSettingSpecs[row].tab, t.tab) << "row " << row;

    // A section, once left, never comes back.
    std::set<juce::String> finished;

    // previous and current join tab and section, so a section name reused under another tab, such
    // as Background, counts as a different section; finished holds every section already left, and
    // meeting one of them again means it was split.
    for (int row = 1; row < kNumSettings; ++row)
    {
        const auto previous = juce::String (kSettingSpecs[row - 1].tab) + "/" + kSettingSpecs[row - 1].section;
        const auto current  = juce::String (kSettingSpecs[row].tab) + "/" + kSettingSpecs[row].section;

        if (current != previous)
        {
            finished.insert (previous);
            EXPECT_EQ (finished.count (current), 0u) << "section split at row " << row;
        }
    }

    struct SectionStart { int row; const char* section; };
    // Each start must begin its section, so the row before it has to belong to another one; row 0
    // has no row before it.
    const SectionStart starts[] = {
        { 0, "Clip Format" }, { 4, "Camera" }, { 8, "Text Timing" }, { 10, "Background" },
        { 18, "Image" }, { 27, "Grid / Dots" }, { 35, "Overlays" }, { 44, "Spectrum" },
        { 61, "Circular Spectrum" }, { 75, "Waveform" }, { 87, "Pulse / Rings" }, { 100, "Particles" },
        { 110, "Cover Art / Logo" }, { 121, "Meter / Progress" }, { 132, "Title" }, { 154, "Artist" },
        { 176, "Caption" }, { 198, "Call To Action" }, { 220, "Palette" }, { 224, "Colour Motion" },
    };

    for (const auto& s : starts)
    {
        EXPECT_STREQ (kSettingSpecs[s.row].section, s.section);

        if (s.row > 0)
        {
            EXPECT_STRNE (kSettingSpecs[s.row - 1].section, s.section);
        }
    }
}

TEST (SettingsSchema, KeysAreUniqueLowerSnakeCaseWithALayerPrefix)
{
    const juce::StringArray prefixes { "cv_", "bg_", "grid_", "vig_", "scan_", "grain_", "chroma_", "sp_", "ci_",
                                       "wv_", "rg_", "pt_", "lg_", "br_", "t1_", "t2_", "t3_", "t4_", "pal_" };
    std::set<juce::String> keys;

    for (int row = 0; row < kNumSettings; ++row)
    {
        const auto key = keyOf (row);
        // insert reports false for a key already seen.
        EXPECT_TRUE (keys.insert (key).second) << "duplicate " << key;
        // Digits and underscores are allowed; capitals and spaces are not.
        EXPECT_TRUE (key.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_")) << key;

        bool hasPrefix = false;
        // Each key needs one of the listed layer prefixes; the loop only ORs the matches.
        for (const auto& prefix : prefixes)
            hasPrefix = hasPrefix || key.startsWith (prefix);

        EXPECT_TRUE (hasPrefix) << key;
    }
}

TEST (SettingsSchema, EnumeratorsNameTheirRows)
{
    struct Anchor { int index; const char* key; };
    const Anchor anchors[] = {
        { P::cv_aspect, "cv_aspect" }, { P::cv_loop, "cv_loop" },       { P::bg_type, "bg_type" },
        { P::bg_image, "bg_image" },   { P::grid_on, "grid_on" },       { P::chroma_amt, "chroma_amt" },
        { P::sp_on, "sp_on" },         { P::sp_bars, "sp_bars" },       { P::ci_on, "ci_on" },
        { P::wv_on, "wv_on" },         { P::rg_on, "rg_on" },           { P::pt_count, "pt_count" },
        { P::lg_image, "lg_image" },   { P::br_col, "br_col" },         { P::t1_on, "t1_on" },
        { P::t2_text, "t2_text" },     { P::t3_font, "t3_font" },       { P::t4_boxsrc, "t4_boxsrc" },
        { P::pal_primary, "pal_primary" }, { P::pal_sat, "pal_sat" },
    };

    for (const auto& a : anchors)
        EXPECT_STREQ (kSettingSpecs[a.index].id, a.key);

    // The enumerators run from 0 to kNumSettings - 1, lined up with the table rows.
    EXPECT_EQ (P::cv_aspect, 0);
    EXPECT_EQ (P::pal_sat, kNumSettings - 1);
}

TEST (SettingsSchema, KeyLookupIsExact)
{
    // Keys that are not found return kNumSettings; a different case, a trailing space or an empty
    // identifier all fail to match.
    struct Case { juce::Identifier key; int row; bool found; };
    const Case cases[] = {
        { "cv_aspect", 0, true },
        { "pal_sat", 227, true },
        { "t3_boxsrc", 197, true },
        { "CV_ASPECT", kNumSettings, false },
        { "Cv_aspect", kNumSettings, false },
        { juce::Identifier(), kNumSettings, false },
        { "react", kNumSettings, false },      // a key of the parameter tree
        { "keepContent", kNumSettings, false }, // a key of the editor's tree
        { "cv_aspect ", kNumSettings, false },
    };

    for (const auto& c : cases)
    {
        // found starts opposite to the expected value, so a lookup that never writes found fails.
        bool found = ! c.found;
        EXPECT_EQ (findSettingIndex (c.key, found), c.row) << c.key.toString();
        EXPECT_EQ (found, c.found) << c.key.toString();
    }
}

TEST (SettingsSchema, IdentifiersMatchKeysAndMapBackToTheirRows)
{
    const auto& ids = getSettingIdentifiers();
    ASSERT_EQ (ids.size(), static_cast<size_t> (kNumSettings));
    // Two calls return the same vector object.
    EXPECT_EQ (&ids, &getSettingIdentifiers());

    for (int row = 0; row < kNumSettings; ++row)
    {
        EXPECT_EQ (ids[static_cast<size_t> (row)].toString(), keyOf (row));
        EXPECT_EQ (getSettingIdentifier (row), ids[static_cast<size_t> (row)]);

        bool found = false;
        // Looking up each row's own identifier must return that row.
        EXPECT_EQ (findSettingIndex (getSettingIdentifier (row), found), row);
        EXPECT_TRUE (found);
    }
}

TEST (SettingsSchema, ChoiceLists)
{
    const juce::StringArray aspect { "9:16 Reels/Shorts", "1:1 Square", "4:5 Portrait", "3:4 Portrait", "16:9 Landscape" };
    EXPECT_EQ (getSettingChoices (P::cv_aspect), aspect);
    EXPECT_EQ (getSettingChoices (P::cv_fps), juce::StringArray ("30 fps", "60 fps"));
    EXPECT_EQ (getSettingChoices (P::br_type)[0], "Progress (DAW playhead)");
    EXPECT_EQ (getSettingChoices (P::t2_anim).size(), 7);
    // Rows that are not Choice rows have no list.
    EXPECT_TRUE (getSettingChoices (P::sp_bars).isEmpty());
    EXPECT_TRUE (getSettingChoices (P::sp_on).isEmpty());

    const juce::StringArray colourSources { "Primary", "Accent", "Text", "Custom" };
    int colourSourceRows = 0;

    for (int row = 0; row < kNumSettings; ++row)
    {
        if (kSettingSpecs[row].kind != SettingKind::Choice)
            continue;

        const auto items = getSettingChoices (row);
        // Each list has at least two items, none empty and none padded with spaces.
        EXPECT_GE (items.size(), 2) << keyOf (row);

        for (const auto& item : items)
            EXPECT_TRUE (item.isNotEmpty() && item == item.trim()) << keyOf (row);

        // Colour source rows are found by key suffix, and all share the same four-item list; 15
        // rows match.
        if (keyOf (row).endsWith ("colsrc") || keyOf (row).endsWith ("boxsrc"))
        {
            EXPECT_EQ (items, colourSources) << keyOf (row);
            ++colourSourceRows;
        }
    }

    EXPECT_EQ (colourSourceRows, 15);
}

TEST (SettingsSchema, TwelveEnabledRowsOpenTheirSections)
{
    // Exactly twelve rows are labelled "Enabled", one opening each switched section.
    const std::set<juce::String> expected { "grid_on", "sp_on", "ci_on", "wv_on", "rg_on", "pt_on",
                                            "lg_on", "br_on", "t1_on", "t2_on", "t3_on", "t4_on" };
    std::set<juce::String> enabledRows;

    for (int row = 0; row < kNumSettings; ++row)
    {
        if (juce::String (kSettingSpecs[row].label) != "Enabled")
            continue;

        enabledRows.insert (keyOf (row));
        EXPECT_EQ (kSettingSpecs[row].kind, SettingKind::Bool) << keyOf (row);
        // No Enabled row may be row 0, which also keeps row - 1 valid for the check below.
        ASSERT_GT (row, 0);
        EXPECT_STRNE (kSettingSpecs[row - 1].section, kSettingSpecs[row].section) << keyOf (row);
    }

    EXPECT_EQ (enabledRows, expected);
}

TEST (SettingsSchema, EveryDefaultIsValidForItsKind)
{
    for (int row = 0; row < kNumSettings; ++row)
    {
        const auto& spec = kSettingSpecs[row];
        const juce::String extra (spec.extra);
        SCOPED_TRACE (keyOf (row).toStdString());

        switch (spec.kind)
        {
            case SettingKind::Float:
                EXPECT_LT (spec.minValue, spec.maxValue);
                EXPECT_GE (spec.defaultValue, spec.minValue);
                EXPECT_LE (spec.defaultValue, spec.maxValue);
                EXPECT_TRUE (extra.isEmpty());
                break;

            case SettingKind::Bool:
                EXPECT_EQ (spec.minValue, 0.0f);
                EXPECT_EQ (spec.maxValue, 1.0f);
                EXPECT_TRUE (spec.defaultValue == 0.0f || spec.defaultValue == 1.0f);
                EXPECT_TRUE (extra.isEmpty());
                break;

            case SettingKind::Choice:
                EXPECT_EQ (spec.minValue, 0.0f);
                EXPECT_EQ (spec.maxValue, 0.0f);
                // A Choice default must be a whole number, shown by surviving a round trip through
                // int, and must index an item of its list.
                EXPECT_EQ (spec.defaultValue, static_cast<float> (static_cast<int> (spec.defaultValue)));
                EXPECT_GE (spec.defaultValue, 0.0f);
                EXPECT_LT (static_cast<int> (spec.defaultValue), getSettingChoices (row).size());
                break;

            case SettingKind::Colour:
                EXPECT_TRUE (isLowerHex8 (extra)) << extra;
                break;

            case SettingKind::Text:
            case SettingKind::Font:
                EXPECT_TRUE (extra.isNotEmpty());
                break;

            case SettingKind::ImageFile:
                EXPECT_TRUE (extra.isEmpty());
                break;
        }

        // Kinds without a numeric range keep all three numeric fields at zero.
        if (spec.kind != SettingKind::Float && spec.kind != SettingKind::Bool && spec.kind != SettingKind::Choice)
        {
            EXPECT_EQ (spec.minValue, 0.0f);
            EXPECT_EQ (spec.maxValue, 0.0f);
            EXPECT_EQ (spec.defaultValue, 0.0f);
        }
    }
}

TEST (SettingsSchema, TextBlocksAreAlikeButForTheirListedDefaults)
{
    // The four text blocks are 22 rows each, starting at t1_on on row 132, so they begin at 132,
    // 154, 176 and 198, matching the section starts above.
    constexpr int first = P::t1_on, blockSize = 22;
    const std::set<juce::String> ownDefaults { "on", "text", "font", "size", "y", "anim" };

    for (int k = 1; k < 4; ++k)
    {
        for (int j = 0; j < blockSize; ++j)
        {
            const auto& line0 = kSettingSpecs[first + j];
            const auto& line  = kSettingSpecs[first + blockSize * k + j];
            // Rows are paired by position, and the expected key in block k is rebuilt from the t1
            // suffix.
            const auto suffix = suffixOf (first + j);
            SCOPED_TRACE (juce::String (line.id).toStdString());

            EXPECT_EQ (juce::String (line.id), "t" + juce::String (k + 1) + "_" + suffix);
            EXPECT_STREQ (line.label, line0.label);
            EXPECT_EQ (line.kind, line0.kind);
            EXPECT_EQ (line.minValue, line0.minValue);
            EXPECT_EQ (line.maxValue, line0.maxValue);

            if (line.kind == SettingKind::Choice)
            {
                // For Choice rows extra must match even where the suffix is allowed its own
                // default.
                EXPECT_STREQ (line.extra, line0.extra);
            }

            // Suffixes outside ownDefaults must share both the default number and the default text
            // with t1.
            if (ownDefaults.count (suffix) == 0)
            {
                EXPECT_EQ (line.defaultValue, line0.defaultValue);
                EXPECT_STREQ (line.extra, line0.extra);
            }
        }
    }

    struct LineDefaults { const char* section; float on; const char* text; const char* font; float size, y, anim; };
    const LineDefaults lines[] = {
        { "Title",          1, "TRACK TITLE",                "Orbitron Black",     0.085f, 0.16f, 1 },
        { "Artist",         1, "ARTIST NAME",                "Inter Bold",         0.038f, 0.24f, 1 },
        { "Caption",        0, "your caption or lyric line", "Inter Regular",      0.032f, 0.78f, 2 },
        { "Call To Action", 1, "OUT NOW",                    "Space Grotesk Bold", 0.04f,  0.84f, 3 },
    };

    for (int k = 0; k < 4; ++k)
    {
        // Within each block, offset 0 is on, 1 text, 2 font, 3 size, 5 y and 12 anim, as the
        // fields compared below show.
        const auto* block = kSettingSpecs + first + blockSize * k;
        const auto& d = lines[k];

        for (int j = 0; j < blockSize; ++j)
            EXPECT_STREQ (block[j].section, d.section);

        EXPECT_EQ (block[0].defaultValue, d.on);
        EXPECT_STREQ (block[1].extra, d.text);
        EXPECT_STREQ (block[2].extra, d.font);
        EXPECT_EQ (block[3].defaultValue, d.size);
        EXPECT_EQ (block[5].defaultValue, d.y);
        EXPECT_EQ (block[12].defaultValue, d.anim);
    }
}
