/*
 * Builds a random look from the caller's generator and applies it in one step. Every setting is
 * written into a copy of the live settings tree: first a palette from one base hue, then
 * background, grid, overlays and camera, then the visual layers and the four text lines' fonts and
 * motion. The copy then replaces the live state once, and the look is named "Random #NNNN" and
 * announced to listeners. All draws go through Draws in statement order, so one generator state
 * always gives one look. A set background image and imported font paths stay as they are.
 */
#include "core/PresetManager.h"

#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace zov
{
// Seven names, picked by below (7): the size and those calls must change together, and each name
// must match an embedded face's name in FontLibrary.
const char* const kRandomFonts[7] = { "Orbitron Black", "Bebas Neue",  "Anton",        "Space Grotesk Bold",
                                      "Playfair Display Bold", "Inter Bold", "Orbitron Bold" };

namespace
{
// Every draw advances the caller's generator, and the order of draws is part of the contract:
// one seed must always give one look. Each value is drawn into a named local before use so the
// order is the order of the statements.
struct Draws
{
    juce::Random& random;

    float r() { return random.nextFloat(); }
    // Result lies in [a, b), since nextFloat is in [0, 1).
    float uniform (float a, float b) { return a + (b - a) * r(); }
    bool chance (float p) { return r() < p; }
    // Gives 0 to n - 1.
    int below (int n) { return random.nextInt (n); }

    /** chance (p) ? uniform (a, b) : 0, drawing the value only when the chance succeeded. */
    float sometimes (float p, float a, float b) { return chance (p) ? uniform (a, b) : 0.0f; }
};

// Folds a hue into [0, 1): 0.9 + 0.333 gives 0.233, and -0.03 gives 0.97.
float wrap (float x) { return x - std::floor (x); }

// Rows per text line: the same setting of line k sits at its line-1 row plus k times this.
constexpr int kTextLineRows = P::t2_on - P::t1_on;
} // namespace

void PresetManager::randomise (juce::Random& random)
{
    Draws draw { random };
    auto tree = settings->state.createCopy();

    const auto liveText = [&tree] (int row) { return tree[getSettingIdentifier (row)].toString(); };
    const auto setText = [&tree] (int row, const juce::String& text) { tree.setProperty (getSettingIdentifier (row), text, nullptr); };

    // Palette from one base hue.
    const auto hue = draw.r();
    // Offsets of the accent hue from the base: close, opposite, a third of the way round, or the
    // same hue.
    const auto scheme = draw.below (4);
    const float accentOffsets[] = { 0.08f, 0.5f, 0.333f, 0.0f };
    const auto accentOffset = accentOffsets[scheme];
    // About one look in eight is light.
    const auto light = draw.chance (0.12f);

    const auto primaryBrightness = draw.uniform (0.85f, 1.0f);
    const auto primarySaturation = draw.uniform (0.6f, 1.0f);
    const juce::Colour primary (wrap (hue), primarySaturation, primaryBrightness, (juce::uint8) 255);

    const auto accentSaturation = draw.uniform (0.3f, 0.9f);
    const juce::Colour accent (wrap (hue + accentOffset), accentSaturation, 1.0f, (juce::uint8) 255);

    juce::Colour background, text;

    // The light branch draws nothing while the dark one draws three values, so every later draw
    // shifts with this choice.
    if (light)
    {
        background = juce::Colour (wrap (hue), 0.08f, 0.94f, (juce::uint8) 255);
        // Near-black text on the light background.
        text = juce::Colour (0xff101010);
    }
    else
    {
        const auto brightness = draw.uniform (0.02f, 0.12f);
        const auto saturation = draw.uniform (0.2f, 0.8f);
        const auto hueOffset = draw.uniform (-0.05f, 0.05f);
        background = juce::Colour (wrap (hue + hueOffset), saturation, brightness, (juce::uint8) 255);
        text = juce::Colour (wrap (hue), 0.05f, 1.0f, (juce::uint8) 255);
    }

    setTreeColour (tree, P::pal_primary, primary.getARGB());
    setTreeColour (tree, P::pal_accent, accent.getARGB());
    setTreeColour (tree, P::pal_bg, background.getARGB());
    setTreeColour (tree, P::pal_text, text.getARGB());

    // Draws one value when the chance fails and two when it succeeds.
    setTreeFloat (tree, P::pal_cycle, draw.sometimes (0.2f, 0.02f, 0.2f));
    setTreeFloat (tree, P::pal_kickhue, draw.sometimes (0.2f, 0.05f, 0.3f));

    // Background.
    const auto useImage = liveText (P::bg_image).isNotEmpty() && draw.chance (0.6f);
    // Type 4 is only used when an image is set. With no image the 0.6 chance is never drawn, which
    // shifts all later draws.
    setTreeInt (tree, P::bg_type, useImage ? 4 : draw.below (4));
    setTreeBool (tree, P::bg_usepal, true);

    const auto brighten = draw.uniform (0.3f, 1.2f);
    const auto rotation = draw.uniform (-0.1f, 0.1f);
    // The second background colour is the background made brighter and turned slightly in hue.
    setTreeColour (tree, P::bg_col2, background.brighter (brighten).withRotatedHue (rotation).getARGB());

    setTreeFloat (tree, P::bg_angle, draw.uniform (0.0f, 360.0f));
    setTreeFloat (tree, P::bg_drift, draw.uniform (0.05f, 0.8f));
    setTreeFloat (tree, P::bg_react, draw.uniform (0.0f, 0.6f));
    setTreeFloat (tree, P::bg_gloss, draw.sometimes (0.5f, 0.2f, 0.8f));

    // Grid details below are drawn even when the grid is off, so their draws stay in the sequence
    // either way.
    setTreeBool (tree, P::grid_on, draw.chance (0.35f));
    setTreeInt (tree, P::grid_style, draw.below (3));
    setTreeFloat (tree, P::grid_size, draw.uniform (0.04f, 0.14f));
    setTreeFloat (tree, P::grid_opacity, draw.uniform (0.08f, 0.35f));
    setTreeFloat (tree, P::grid_speed, draw.uniform (0.0f, 0.6f));

    // Overlays and camera.
    setTreeBool (tree, P::vig_on, draw.chance (0.8f));
    setTreeFloat (tree, P::vig_amt, draw.uniform (0.3f, 0.8f));
    setTreeBool (tree, P::scan_on, draw.chance (0.25f));
    setTreeBool (tree, P::grain_on, draw.chance (0.6f));
    setTreeFloat (tree, P::grain_amt, draw.uniform (0.05f, 0.2f));
    setTreeFloat (tree, P::chroma_amt, draw.sometimes (0.3f, 0.2f, 0.7f));
    setTreeFloat (tree, P::cv_shake, draw.uniform (0.0f, 0.4f));
    setTreeFloat (tree, P::cv_zoom, draw.uniform (0.0f, 0.4f));
    setTreeFloat (tree, P::cv_flash, draw.sometimes (0.25f, 0.05f, 0.3f));

    // One hero number picks the main layers; the others may join by their own chances.
    const auto hero = draw.below (5);
    // When the hero number already turns a layer on, its own chance is not drawn. With hero 0, for
    // example, sp_on skips its draw but wv_on still draws its chance.
    setTreeBool (tree, P::sp_on, hero == 0 || hero == 4 || draw.chance (0.2f));
    // The circle layer joins only through the hero number, with no chance of its own.
    setTreeBool (tree, P::ci_on, hero == 1 || hero == 3);
    setTreeBool (tree, P::wv_on, hero == 2 || draw.chance (0.15f));
    setTreeBool (tree, P::rg_on, hero == 3 || hero == 4 || draw.chance (0.4f));
    setTreeBool (tree, P::pt_on, draw.chance (0.7f));

    setTreeInt (tree, P::sp_style, draw.below (6));
    // 16 to 72 bars in steps of 8.
    setTreeFloat (tree, P::sp_bars, (float) (16 + 8 * draw.below (8)));
    setTreeFloat (tree, P::sp_y, draw.uniform (0.5f, 0.75f));
    setTreeFloat (tree, P::sp_w, draw.uniform (0.6f, 0.95f));
    setTreeFloat (tree, P::sp_h, draw.uniform (0.1f, 0.3f));
    setTreeFloat (tree, P::sp_gap, draw.uniform (0.1f, 0.6f));
    setTreeFloat (tree, P::sp_round, draw.uniform (0.0f, 1.0f));
    setTreeFloat (tree, P::sp_glow, draw.uniform (0.2f, 0.9f));
    setTreeBool (tree, P::sp_grad, draw.chance (0.6f));
    setTreeBool (tree, P::sp_reflect, draw.chance (0.3f));
    setTreeInt (tree, P::sp_colsrc, draw.below (2));

    setTreeInt (tree, P::ci_style, draw.below (3));
    setTreeFloat (tree, P::ci_radius, draw.uniform (0.14f, 0.3f));
    setTreeFloat (tree, P::ci_len, draw.uniform (0.06f, 0.2f));
    // 48 to 128 bars in steps of 16.
    setTreeFloat (tree, P::ci_bars, (float) (48 + 16 * draw.below (6)));
    setTreeFloat (tree, P::ci_spin, draw.uniform (-0.2f, 0.2f));
    setTreeInt (tree, P::ci_colsrc, draw.below (2));

    setTreeInt (tree, P::wv_style, draw.below (4));
    setTreeFloat (tree, P::wv_thick, draw.uniform (1.0f, 5.0f));
    setTreeInt (tree, P::wv_colsrc, draw.below (3));

    setTreeFloat (tree, P::rg_size, draw.uniform (0.1f, 0.3f));
    // One to five rings.
    setTreeFloat (tree, P::rg_count, (float) (1 + draw.below (5)));
    setTreeFloat (tree, P::rg_thick, draw.uniform (1.0f, 6.0f));
    setTreeBool (tree, P::rg_fill, draw.chance (0.3f));
    setTreeInt (tree, P::rg_colsrc, draw.below (2));

    setTreeInt (tree, P::pt_style, draw.below (4));
    setTreeInt (tree, P::pt_motion, draw.below (4));
    setTreeFloat (tree, P::pt_count, draw.uniform (60.0f, 400.0f));
    setTreeFloat (tree, P::pt_size, draw.uniform (1.5f, 6.0f));
    setTreeFloat (tree, P::pt_speed, draw.uniform (0.4f, 1.6f));
    setTreeFloat (tree, P::pt_burst, draw.uniform (0.2f, 0.9f));
    setTreeInt (tree, P::pt_colsrc, draw.below (2));

    // Text lines: imported fonts (absolute paths) are the user's and are never replaced.
    if (! isAbsolutePathText (liveText (P::t1_font)))
        setText (P::t1_font, kRandomFonts[draw.below (7)]);

    for (int line = 0; line < 4; ++line)
    {
        const auto offset = line * kTextLineRows;

        // An imported font on a line consumes no draws at all.
        if (line > 0 && ! isAbsolutePathText (liveText (P::t1_font + offset)))
        {
            const auto interBold = draw.chance (0.5f);
            setText (P::t1_font + offset, interBold ? juce::String ("Inter Bold") : juce::String (kRandomFonts[draw.below (7)]));
        }

        // Animation 1 to 6, so a text line never gets 0.
        setTreeInt (tree, P::t1_anim + offset, 1 + draw.below (6));
        setTreeFloat (tree, P::t1_bounce + offset, draw.sometimes (0.4f, 0.1f, 0.6f));
        setTreeFloat (tree, P::t1_glow + offset, draw.sometimes (0.4f, 0.2f, 0.8f));
    }

    // Only the first line's glitch and the fourth line's box are drawn.
    setTreeFloat (tree, P::t1_glitch, draw.sometimes (0.25f, 0.2f, 0.8f));
    setTreeBool (tree, P::t4_box, draw.chance (0.4f));

    // Settings change only here, once, after every draw for the tree is done.
    settings->replaceState (tree);
    // The last draw: the number runs from 1000 to 9998.
    overrideName = "Random #" + juce::String (1000 + draw.below (8999));
    sendChangeMessage();
}
} // namespace zov
