/*
 * Builds the built-in looks as tables of typed writes and supplies the typed row writers they use.
 * makeLook turns each table into an apply function: it resolves choice item names to indices once,
 * and the captured table is then replayed in order onto a tree, with write sending each entry to a
 * setPreset function. Every setPreset function funnels into setProperty, which maps the row to its
 * identifier and skips an invalid tree or an out-of-range row. getFactoryPresets builds the list
 * on its first call and hands out the same vector afterwards.
 */
#include "core/FactoryPresets.h"

#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"

#include <array>

namespace zov
{
namespace
{
// One write of a look, kept as data so the looks read as tables.
struct Assignment
{
    // Chooses which setter write calls and which fields of the entry carry the value; the other
    // fields stay zero or null.
    enum class Type { number, choice, flag, colour, font, palette };

    Type type;
    // Index of a settings row as given by a P constant; for a palette entry it is pal_primary, but
    // write does not use it.
    int row;
    double number;                        // number, or 0/1 for a flag
    const char* text;                     // choice item or font name
    std::array<juce::uint32, 4> colours;  // colour (first entry) or the whole palette
};

Assignment num (P row, double value)             { return { Assignment::Type::number, row, value, nullptr, {} }; }
// Flags share the number field: on stores 1.0 and off stores 0.0, and write turns that back into a
// bool by comparing it with 0.5.
Assignment on (P row)                            { return { Assignment::Type::flag, row, 1.0, nullptr, {} }; }
Assignment off (P row)                           { return { Assignment::Type::flag, row, 0.0, nullptr, {} }; }
// Only the item name is kept here; makeLook turns it into the row's choice index.
Assignment choice (P row, const char* item)      { return { Assignment::Type::choice, row, 0.0, item, {} }; }
Assignment colour (P row, juce::uint32 argb)     { return { Assignment::Type::colour, row, 0.0, nullptr, { argb, 0, 0, 0 } }; }
Assignment font (P row, const char* name)        { return { Assignment::Type::font, row, 0.0, name, {} }; }

// All four palette colours travel in one entry, in the order setPresetPalette takes them.
Assignment palette (juce::uint32 primary, juce::uint32 accent, juce::uint32 background, juce::uint32 text)
{
    return { Assignment::Type::palette, pal_primary, 0.0, nullptr, { primary, accent, background, text } };
}

// choiceIndex matters only for a choice entry; makeLook passes 0 for every other type.
void write (juce::ValueTree& tree, const Assignment& a, int choiceIndex)
{
    switch (a.type)
    {
        case Assignment::Type::number:  setPresetNumber (tree, a.row, a.number); break;
        case Assignment::Type::choice:  setPresetChoice (tree, a.row, choiceIndex); break;
        case Assignment::Type::flag:    setPresetBool (tree, a.row, a.number > 0.5); break;
        case Assignment::Type::colour:  setPresetColour (tree, a.row, a.colours[0]); break;
        case Assignment::Type::font:    setPresetText (tree, a.row, a.text); break;
        case Assignment::Type::palette: setPresetPalette (tree, a.colours[0], a.colours[1], a.colours[2], a.colours[3]); break;
    }
}

// The table is replayed in its own order, so if one row appears twice the later write wins.
FactoryPreset makeLook (const char* name, const char* description, std::vector<Assignment> assignments)
{
    // Choices are written by item name above; resolve them to indices once, here.
    std::vector<int> choiceIndices;

    for (const auto& a : assignments)
    {
        // Non-choice entries get a 0 so that choiceIndices stays aligned with assignments, one
        // element each.
        const auto index = a.type == Assignment::Type::choice ? getSettingChoices (a.row).indexOf (a.text) : 0;
        jassert (index >= 0); // an item name that is not in the row's list
        choiceIndices.push_back (index);
    }

    // The table is moved into the lambda and the indices are copied; neither is changed when apply
    // runs, so a look can be applied any number of times with the same result.
    return { name, description, [assignments = std::move (assignments), choiceIndices] (juce::ValueTree& tree)
             {
                 // Both vectors hold one element per assignment, so i indexes them together.
                 for (size_t i = 0; i < assignments.size(); ++i)
                     write (tree, assignments[i], choiceIndices[i]);
             } };
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    std::vector<FactoryPreset> looks;

    // An empty table: applying this look writes no property at all, not even the palette rows.
    looks.push_back (makeLook ("Vexa theme",
        "TALMOR signature: piano-black gloss, neon green mirror bars, pulse rings.",
        {}));

    // Has no palette entry, so the palette rows are not written; the bar spectrum is switched off
    // and the circular one on.
    looks.push_back (makeLook ("Vexa Orb",
        "Vexa colours around a glowing circular spectrum.",
        {
            off (sp_on),
            on (ci_on), choice (ci_style, "Bars"), num (ci_y, 0.45), num (ci_radius, 0.2), num (ci_len, 0.12),
            num (rg_y, 0.45), num (rg_size, 0.17), on (rg_fill), num (rg_opacity, 0.5),
            choice (pt_motion, "Explode"), num (pt_count, 220),
            on (br_on), num (br_y, 0.9),
            num (t1_y, 0.12), num (t2_y, 0.19), num (t4_y, 0.82), on (t4_box),
        }));

    // Choice items such as "Animated Drift" must match an entry of that row's choice list exactly,
    // because indexOf compares the whole name with case.
    looks.push_back (makeLook ("Neon Club",
        "Magenta and cyan, circular spectrum, CRT scanlines, kick RGB split.",
        {
            palette (0xffff2fd6, 0xff2ff3ff, 0xff07020c, 0xffffffff),
            num (cv_flash, 0.12),
            choice (bg_type, "Animated Drift"), colour (bg_col2, 0xff2a0638), num (bg_drift, 0.5), num (bg_gloss, 0.2),
            on (scan_on), num (scan_amt, 0.3), num (chroma_amt, 0.6),
            off (sp_on),
            on (ci_on), choice (ci_style, "Bars"), num (ci_spin, 0.12), choice (ci_colsrc, "Primary"),
            on (rg_on), num (rg_count, 4), num (rg_thick, 2), choice (rg_colsrc, "Accent"),
            choice (pt_style, "Sparks"), choice (pt_colsrc, "Accent"),
            font (t1_font, "Bebas Neue"), num (t1_size, 0.11), choice (t1_anim, "Glitch In"), num (t1_glitch, 0.5), num (t1_glow, 0.7),
            font (t2_font, "Space Grotesk Bold"), choice (t2_colsrc, "Accent"),
            on (t4_box), choice (t4_boxsrc, "Primary"),
        }));

    // Zero values such as cv_shake and t1_spacing are written outright and replace whatever the
    // tree held for those rows.
    looks.push_back (makeLook ("Lo-Fi Sunset",
        "Warm gradient, filled waveform, vinyl cover art, heavy grain.",
        {
            palette (0xffffb36b, 0xffff6f91, 0xff2b1038, 0xfffff4e8),
            num (cv_shake, 0), num (cv_zoom, 0.05), num (cv_rotate, 0.15),
            choice (bg_type, "Linear Gradient"), colour (bg_col2, 0xffff7e5f), num (bg_angle, 160), num (bg_gloss, 0),
            num (vig_amt, 0.45), on (grain_on), num (grain_amt, 0.25),
            off (sp_on),
            on (wv_on), choice (wv_style, "Filled"), num (wv_y, 0.72), num (wv_h, 0.12), num (wv_opacity, 0.7), choice (wv_colsrc, "Text"),
            off (rg_on),
            choice (pt_style, "Bokeh"), choice (pt_motion, "Rise"), num (pt_count, 60), num (pt_size, 6), num (pt_speed, 0.3),
            num (pt_opacity, 0.35), choice (pt_colsrc, "Accent"),
            on (lg_on), choice (lg_shape, "Spinning Vinyl"), num (lg_y, 0.44), num (lg_size, 0.36), num (lg_bounce, 0.2), num (lg_spin, 0.15),
            font (t1_font, "Playfair Display Bold"), num (t1_size, 0.075), num (t1_spacing, 0), off (t1_upper),
            font (t2_font, "Inter Regular"), off (t2_upper),
            font (t4_font, "Inter Bold"), choice (t4_anim, "Fade"),
        }));

    // sp_on is not written here, so the spectrum's on state is whatever the tree already holds;
    // only its style and geometry are set.
    looks.push_back (makeLook ("Cyber Grid",
        "Synthwave floor grid, block spectrum, Orbitron, scanlines.",
        {
            palette (0xff00e5ff, 0xffff3df2, 0xff04030f, 0xffe8fbff),
            choice (bg_type, "Linear Gradient"), colour (bg_col2, 0xff1d0631), num (bg_angle, 90),
            on (grid_on), choice (grid_style, "Perspective Floor"), num (grid_speed, 0.6), num (grid_opacity, 0.45), choice (grid_colsrc, "Accent"),
            on (scan_on), num (scan_amt, 0.4), num (chroma_amt, 0.3),
            choice (sp_style, "Blocks"), num (sp_bars, 32), num (sp_y, 0.58), num (sp_h, 0.2), num (sp_gap, 0.25), on (sp_reflect),
            off (rg_on), off (pt_on),
            font (t1_font, "Orbitron Black"), choice (t1_anim, "Typewriter"), num (t1_glow, 0.8),
            font (t2_font, "Orbitron Bold"), num (t2_spacing, 0.3), choice (t2_colsrc, "Accent"),
            font (t4_font, "Orbitron Bold"),
        }));

    // A negative t1_spacing goes in as written, since nothing on the way to the tree checks a
    // number's range.
    looks.push_back (makeLook ("Minimal White",
        "Clean white canvas, thin line spectrum, black type.",
        {
            palette (0xff111111, 0xff3a3a3a, 0xfff4f4f2, 0xff111111),
            num (cv_shake, 0), num (cv_zoom, 0.03),
            choice (bg_type, "Solid"), num (bg_react, 0.05), num (bg_gloss, 0),
            off (vig_on), on (grain_on), num (grain_amt, 0.06),
            choice (sp_style, "Line"), num (sp_y, 0.6), num (sp_h, 0.14), num (sp_glow, 0), off (sp_grad),
            off (rg_on), off (pt_on),
            on (br_on), num (br_y, 0.9), choice (br_colsrc, "Primary"),
            font (t1_font, "Inter Bold"), num (t1_size, 0.07), num (t1_spacing, -0.02), num (t1_shadow, 0),
            font (t2_font, "Inter Regular"), num (t2_spacing, 0.2), num (t2_shadow, 0),
            font (t4_font, "Inter Bold"), num (t4_shadow, 0), on (t4_box), choice (t4_boxsrc, "Primary"),
        }));

    // pt_style and pt_motion are separate choice rows, and each name is resolved against its own
    // row's list.
    looks.push_back (makeLook ("Trap Purple",
        "Purple drift, circular bars, hard kick shake, bokeh.",
        {
            palette (0xffb14dff, 0xffff4d9d, 0xff0a0414, 0xffffffff),
            num (cv_shake, 0.45), num (cv_zoom, 0.35), num (cv_flash, 0.08),
            choice (bg_type, "Animated Drift"), colour (bg_col2, 0xff3b0a5c), num (bg_drift, 0.4), num (bg_react, 0.5),
            off (sp_on),
            on (ci_on), choice (ci_style, "Bars"), num (ci_len, 0.18), num (ci_bars, 128),
            on (rg_on), num (rg_count, 2), on (rg_fill), choice (rg_colsrc, "Accent"),
            choice (pt_style, "Bokeh"), choice (pt_motion, "Drift"), num (pt_count, 90), num (pt_size, 7), num (pt_opacity, 0.4),
            font (t1_font, "Anton"), num (t1_size, 0.1), choice (t1_anim, "Zoom In"), num (t1_bounce, 0.4),
            font (t2_font, "Inter Bold"), choice (t2_colsrc, "Accent"),
            font (t4_font, "Anton"),
        }));

    // Font names are stored as text; nothing here checks that the named face exists.
    looks.push_back (makeLook ("Golden Hour",
        "Gold on black, serif title, sparks and a filled pulse.",
        {
            palette (0xffffc75a, 0xffffeab0, 0xff070502, 0xfffff6df),
            choice (bg_type, "Radial Gradient"), colour (bg_col2, 0xff241705), num (bg_gloss, 0.5),
            choice (sp_style, "Filled Curve"), num (sp_y, 0.66), num (sp_h, 0.16), num (sp_glow, 0.4),
            on (rg_on), num (rg_count, 1), on (rg_fill), num (rg_opacity, 0.35),
            choice (pt_style, "Sparks"), choice (pt_motion, "Explode"), num (pt_burst, 0.8),
            font (t1_font, "Playfair Display Bold"), num (t1_spacing, 0.01), off (t1_upper), num (t1_glow, 0.4),
            font (t2_font, "Inter Regular"), num (t2_spacing, 0.35),
            font (t4_font, "Inter Bold"), choice (t4_colsrc, "Primary"),
        }));

    // rg_y is given the same value as wv_y, but the two rows are independent, so changing one
    // leaves the other where it is.
    looks.push_back (makeLook ("Ocean Deep",
        "Deep blue drift, mirrored waveform, rising bubbles.",
        {
            palette (0xff3fd0ff, 0xff7affd4, 0xff020a17, 0xffe6f8ff),
            choice (bg_type, "Animated Drift"), colour (bg_col2, 0xff06305a), num (bg_drift, 0.25),
            off (sp_on),
            on (wv_on), choice (wv_style, "Mirror"), num (wv_y, 0.55), num (wv_h, 0.16), num (wv_glow, 0.7), choice (wv_colsrc, "Primary"),
            on (rg_on), num (rg_y, 0.55), num (rg_count, 5), num (rg_thick, 1.5), num (rg_opacity, 0.4), choice (rg_colsrc, "Accent"),
            choice (pt_style, "Bokeh"), choice (pt_motion, "Rise"), num (pt_count, 140), num (pt_size, 4), num (pt_speed, 0.6),
            choice (pt_colsrc, "Accent"),
            font (t1_font, "Space Grotesk Bold"), num (t1_spacing, 0.12),
            font (t2_font, "Space Grotesk Regular"),
            font (t4_font, "Space Grotesk Bold"),
        }));

    // vig_amt is set without vig_on, so the vignette's on state stays as the tree has it.
    looks.push_back (makeLook ("Mono Noir",
        "Black and white, film grain, condensed type, line spectrum.",
        {
            palette (0xffffffff, 0xff9a9a9a, 0xff000000, 0xffffffff),
            num (cv_flash, 0.1),
            choice (bg_type, "Radial Gradient"), colour (bg_col2, 0xff1a1a1a), num (bg_gloss, 0.3),
            num (vig_amt, 0.85), on (grain_on), num (grain_amt, 0.3),
            choice (sp_style, "Line"), num (sp_glow, 0.3), off (sp_grad),
            off (rg_on),
            choice (pt_style, "Dots"), num (pt_count, 80), num (pt_opacity, 0.5),
            font (t1_font, "Bebas Neue"), num (t1_size, 0.13), num (t1_spacing, 0.08), choice (t1_anim, "Typewriter"),
            font (t2_font, "Inter Regular"), num (t2_spacing, 0.4),
            font (t4_font, "Bebas Neue"), num (t4_size, 0.05),
        }));

    // The last look pushed, so it has the highest factory index.
    looks.push_back (makeLook ("Fire Drill",
        "Red-orange heat, bars, exploding sparks, kick flash.",
        {
            palette (0xffff4d1a, 0xffffc21a, 0xff0d0302, 0xffffffff),
            num (cv_shake, 0.35), num (cv_flash, 0.2),
            choice (bg_type, "Radial Gradient"), colour (bg_col2, 0xff3a0a02), num (bg_react, 0.6),
            num (chroma_amt, 0.3),
            choice (sp_style, "Bars"), num (sp_bars, 40), num (sp_y, 0.66), num (sp_h, 0.2), num (sp_round, 0.2),
            on (rg_on), on (rg_shock), choice (rg_colsrc, "Accent"),
            choice (pt_style, "Sparks"), choice (pt_motion, "Explode"), num (pt_count, 300), num (pt_burst, 1), choice (pt_colsrc, "Accent"),
            font (t1_font, "Anton"), num (t1_size, 0.11), num (t1_bounce, 0.3), num (t1_glitch, 0.3),
            font (t2_font, "Inter Bold"), choice (t2_colsrc, "Accent"),
            font (t4_font, "Anton"), on (t4_box),
        }));

    // A look's position here is its factory index, so inserting or reordering looks shifts the
    // index of every look after it.
    return looks;
}

// The shared end of every setPreset function: it writes without an undo manager and returns the
// same tree so that calls can chain.
juce::ValueTree& setProperty (juce::ValueTree& tree, int row, juce::var value)
{
    // The assertion flags a bad row in debug builds; the check below keeps such a row from
    // indexing the identifier list in every build.
    jassert (row >= 0 && row < kNumSettings);

    if (tree.isValid() && row >= 0 && row < kNumSettings)
        tree.setProperty (getSettingIdentifiers()[(size_t) row], std::move (value), nullptr);

    return tree;
}
} // namespace

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // The function-local static is built once, on the first call, and C++ makes that
    // initialisation thread-safe; the returned reference stays valid for the rest of the program.
    static const std::vector<FactoryPreset> looks = makeFactoryPresets();
    return looks;
}

juce::ValueTree& setPresetNumber (juce::ValueTree& tree, int row, double value)
{
    // Stored as a double var.
    return setProperty (tree, row, value);
}

juce::ValueTree& setPresetChoice (juce::ValueTree& tree, int row, int index)
{
    // A choice is stored as its integer index, not as the item's text.
    return setProperty (tree, row, index);
}

juce::ValueTree& setPresetBool (juce::ValueTree& tree, int row, bool value)
{
    // Stored as a bool var.
    return setProperty (tree, row, value);
}

juce::ValueTree& setPresetColour (juce::ValueTree& tree, int row, juce::uint32 argb)
{
    // A colour is stored as the text colourToText makes of the ARGB value, not as a number.
    return setProperty (tree, row, VisualSettings::colourToText (argb));
}

juce::ValueTree& setPresetText (juce::ValueTree& tree, int row, const juce::String& text)
{
    // Stored as the string given.
    return setProperty (tree, row, text);
}

juce::ValueTree& setPresetPalette (juce::ValueTree& tree, juce::uint32 primary, juce::uint32 accent,
                                   juce::uint32 background, juce::uint32 text)
{
    // Four separate writes, each through setProperty, so an invalid tree leaves all four rows
    // untouched.
    setPresetColour (tree, pal_primary, primary);
    setPresetColour (tree, pal_accent, accent);
    setPresetColour (tree, pal_bg, background);
    // The last write returns the same tree, which lets the palette call chain like the others.
    return setPresetColour (tree, pal_text, text);
}

} // namespace zov
