#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace zov
{
/** The index of a visual setting: one row of kSettingSpecs, in table order. Unscoped on purpose,
    so an index converts to int wherever code passes rows as plain numbers. */
enum P : int
{
    cv_aspect,
    cv_guides,
    cv_fps,
    cv_gpu,
    cv_shake,
    cv_zoom,
    cv_flash,
    cv_rotate,
    cv_trigger,
    cv_loop,
    bg_type,
    bg_col1,
    bg_col2,
    bg_usepal,
    bg_angle,
    bg_drift,
    bg_react,
    bg_gloss,
    bg_image,
    bg_fit,
    bg_imgzoom,
    bg_imgzreact,
    bg_imgpulse,
    bg_imgshake,
    bg_imgblur,
    bg_imgbreact,
    bg_imgdim,
    grid_on,
    grid_style,
    grid_size,
    grid_speed,
    grid_react,
    grid_opacity,
    grid_colsrc,
    grid_col,
    vig_on,
    vig_amt,
    scan_on,
    scan_amt,
    scan_density,
    grain_on,
    grain_amt,
    grain_react,
    chroma_amt,
    sp_on,
    sp_style,
    sp_bars,
    sp_x,
    sp_y,
    sp_w,
    sp_h,
    sp_gap,
    sp_round,
    sp_react,
    sp_smooth,
    sp_glow,
    sp_grad,
    sp_reflect,
    sp_opacity,
    sp_colsrc,
    sp_col,
    ci_on,
    ci_style,
    ci_x,
    ci_y,
    ci_radius,
    ci_len,
    ci_bars,
    ci_thick,
    ci_spin,
    ci_react,
    ci_smooth,
    ci_opacity,
    ci_colsrc,
    ci_col,
    wv_on,
    wv_style,
    wv_x,
    wv_y,
    wv_w,
    wv_h,
    wv_thick,
    wv_gain,
    wv_glow,
    wv_opacity,
    wv_colsrc,
    wv_col,
    rg_on,
    rg_x,
    rg_y,
    rg_size,
    rg_react,
    rg_count,
    rg_thick,
    rg_fill,
    rg_shock,
    rg_glow,
    rg_opacity,
    rg_colsrc,
    rg_col,
    pt_on,
    pt_style,
    pt_motion,
    pt_count,
    pt_size,
    pt_speed,
    pt_burst,
    pt_opacity,
    pt_colsrc,
    pt_col,
    lg_on,
    lg_image,
    lg_shape,
    lg_x,
    lg_y,
    lg_size,
    lg_bounce,
    lg_spin,
    lg_border,
    lg_glow,
    lg_opacity,
    br_on,
    br_type,
    br_x,
    br_y,
    br_w,
    br_h,
    br_length,
    br_time,
    br_opacity,
    br_colsrc,
    br_col,
    t1_on,
    t1_text,
    t1_font,
    t1_size,
    t1_x,
    t1_y,
    t1_align,
    t1_spacing,
    t1_upper,
    t1_colsrc,
    t1_col,
    t1_opacity,
    t1_anim,
    t1_dur,
    t1_delay,
    t1_bounce,
    t1_glitch,
    t1_glow,
    t1_shadow,
    t1_outline,
    t1_box,
    t1_boxsrc,
    t2_on,
    t2_text,
    t2_font,
    t2_size,
    t2_x,
    t2_y,
    t2_align,
    t2_spacing,
    t2_upper,
    t2_colsrc,
    t2_col,
    t2_opacity,
    t2_anim,
    t2_dur,
    t2_delay,
    t2_bounce,
    t2_glitch,
    t2_glow,
    t2_shadow,
    t2_outline,
    t2_box,
    t2_boxsrc,
    t3_on,
    t3_text,
    t3_font,
    t3_size,
    t3_x,
    t3_y,
    t3_align,
    t3_spacing,
    t3_upper,
    t3_colsrc,
    t3_col,
    t3_opacity,
    t3_anim,
    t3_dur,
    t3_delay,
    t3_bounce,
    t3_glitch,
    t3_glow,
    t3_shadow,
    t3_outline,
    t3_box,
    t3_boxsrc,
    t4_on,
    t4_text,
    t4_font,
    t4_size,
    t4_x,
    t4_y,
    t4_align,
    t4_spacing,
    t4_upper,
    t4_colsrc,
    t4_col,
    t4_opacity,
    t4_anim,
    t4_dur,
    t4_delay,
    t4_bounce,
    t4_glitch,
    t4_glow,
    t4_shadow,
    t4_outline,
    t4_box,
    t4_boxsrc,
    pal_primary,
    pal_accent,
    pal_bg,
    pal_text,
    pal_hue,
    pal_cycle,
    pal_kickhue,
    pal_sat,
};

/** Number of rows; also "no such key" from findSettingIndex and "every setting" in change
    notifications. */
constexpr int kNumSettings = 228;
static_assert (P::pal_sat == kNumSettings - 1, "one enumerator per row");

enum class SettingKind : std::int32_t
{
    Float     = 0,
    Bool      = 1,
    Choice    = 2,
    Colour    = 3,
    Text      = 4,
    ImageFile = 5,
    Font      = 6
};

/** One row of the look: its key, where its control sits, its kind, range and default.
    extra holds the "|"-joined items of a Choice row, the AARRGGBB default of a Colour row, or
    the default text / font name; it is empty otherwise, never null. */
struct SettingSpec
{
    const char* id;
    const char* tab;
    const char* section;
    const char* label;
    SettingKind kind;
    float minValue;
    float maxValue;
    float defaultValue;
    const char* extra;
};

/** The constant table of every setting, index = P. */
extern const SettingSpec kSettingSpecs[];

/** The table (kNumSettings rows). */
const SettingSpec* getSettingSpecs() noexcept;

/** One pooled identifier per row, index = row; built on first use. */
const std::vector<juce::Identifier>& getSettingIdentifiers();

/** The identifier of a row (0 to kNumSettings - 1, unchecked). */
juce::Identifier getSettingIdentifier (int row);

/** The row whose key is exactly the given one (case-sensitive); kNumSettings and found = false
    when there is none. */
int findSettingIndex (const juce::Identifier& key, bool& found);

/** The row's extra text split at "|" (empty stretches give empty items, an empty text none). */
juce::StringArray getSettingChoices (int row);
} // namespace zov
