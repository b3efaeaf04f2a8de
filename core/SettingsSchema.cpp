/*
 * Defines one table row per setting (identifier, tab, section, label, kind, range, default and an
 * extra text whose meaning depends on the kind) and the lookups built on it. A row's position in
 * the table is the key that every function here shares. getSettingSpecs hands out the raw table,
 * getSettingIdentifiers and getSettingIdentifier map a row to its identifier, findSettingIndex
 * maps an identifier back to its row, and getSettingChoices splits a row's extra text into its
 * options. The identifier list and the reverse map are function-local statics built from the table
 * on first use and kept for the program's life, so they follow the table's order; a static_assert
 * ties the table's length to kNumSettings.
 */
#include "core/SettingsSchema.h"

#include <iterator>
#include <unordered_map>

namespace zov
{
// clang-format off
const SettingSpec kSettingSpecs[] =
{
    // id, tab, section, label, kind, min, max, default, extra
    { "cv_aspect", "Canvas", "Clip Format", "Aspect Ratio", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "9:16 Reels/Shorts|1:1 Square|4:5 Portrait|3:4 Portrait|16:9 Landscape" },
    { "cv_guides", "Canvas", "Clip Format", "Safe-Area Guides", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "cv_fps", "Canvas", "Clip Format", "Frame Rate", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "30 fps|60 fps" },
    { "cv_gpu", "Canvas", "Clip Format", "GPU (OpenGL)", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "cv_shake", "Canvas", "Camera", "Kick Shake", SettingKind::Float, 0.0f, 1.0f, 0.15f, "" },
    { "cv_zoom", "Canvas", "Camera", "Kick Zoom", SettingKind::Float, 0.0f, 1.0f, 0.1f, "" },
    { "cv_flash", "Canvas", "Camera", "Kick Flash", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "cv_rotate", "Canvas", "Camera", "Sway", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "cv_trigger", "Canvas", "Text Timing", "Intro Trigger", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "On DAW Play|Loop|Manual Only" },
    { "cv_loop", "Canvas", "Text Timing", "Loop Length s", SettingKind::Float, 2.0f, 60.0f, 15.0f, "" },
    { "bg_type", "Background", "Background", "Type", SettingKind::Choice, 0.0f, 0.0f, 2.0f, "Solid|Linear Gradient|Radial Gradient|Animated Drift|Image" },
    { "bg_col1", "Background", "Background", "Colour 1", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ff050608" },
    { "bg_col2", "Background", "Background", "Colour 2", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ff0c1a10" },
    { "bg_usepal", "Background", "Background", "Use Palette BG", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "bg_angle", "Background", "Background", "Angle", SettingKind::Float, 0.0f, 360.0f, 90.0f, "" },
    { "bg_drift", "Background", "Background", "Drift Speed", SettingKind::Float, 0.0f, 2.0f, 0.3f, "" },
    { "bg_react", "Background", "Background", "Bass Pulse", SettingKind::Float, 0.0f, 1.0f, 0.25f, "" },
    { "bg_gloss", "Background", "Background", "Piano Gloss", SettingKind::Float, 0.0f, 1.0f, 0.6f, "" },
    { "bg_image", "Background", "Image", "Image File", SettingKind::ImageFile, 0.0f, 0.0f, 0.0f, "" },
    { "bg_fit", "Background", "Image", "Fit", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Cover|Contain|Stretch" },
    { "bg_imgzoom", "Background", "Image", "Zoom", SettingKind::Float, 1.0f, 2.0f, 1.05f, "" },
    { "bg_imgzreact", "Background", "Image", "Zoom React", SettingKind::Float, 0.0f, 1.0f, 0.3f, "" },
    { "bg_imgpulse", "Background", "Image", "Bright Pulse", SettingKind::Float, 0.0f, 1.0f, 0.2f, "" },
    { "bg_imgshake", "Background", "Image", "Shake", SettingKind::Float, 0.0f, 1.0f, 0.1f, "" },
    { "bg_imgblur", "Background", "Image", "Blur", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "bg_imgbreact", "Background", "Image", "Blur React", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "bg_imgdim", "Background", "Image", "Darken", SettingKind::Float, 0.0f, 1.0f, 0.35f, "" },
    { "grid_on", "Background", "Grid / Dots", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "grid_style", "Background", "Grid / Dots", "Style", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Lines|Dots|Perspective Floor" },
    { "grid_size", "Background", "Grid / Dots", "Cell Size", SettingKind::Float, 0.02f, 0.3f, 0.08f, "" },
    { "grid_speed", "Background", "Grid / Dots", "Scroll", SettingKind::Float, 0.0f, 2.0f, 0.2f, "" },
    { "grid_react", "Background", "Grid / Dots", "Reactivity", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "grid_opacity", "Background", "Grid / Dots", "Opacity", SettingKind::Float, 0.0f, 1.0f, 0.25f, "" },
    { "grid_colsrc", "Background", "Grid / Dots", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Primary|Accent|Text|Custom" },
    { "grid_col", "Background", "Grid / Dots", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ff4dfd7e" },
    { "vig_on", "Background", "Overlays", "Vignette", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "vig_amt", "Background", "Overlays", "Vignette Amt", SettingKind::Float, 0.0f, 1.0f, 0.55f, "" },
    { "scan_on", "Background", "Overlays", "Scanlines/CRT", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "scan_amt", "Background", "Overlays", "Scan Amount", SettingKind::Float, 0.0f, 1.0f, 0.35f, "" },
    { "scan_density", "Background", "Overlays", "Scan Density", SettingKind::Float, 0.2f, 1.0f, 0.5f, "" },
    { "grain_on", "Background", "Overlays", "Film Grain", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "grain_amt", "Background", "Overlays", "Grain Amount", SettingKind::Float, 0.0f, 1.0f, 0.12f, "" },
    { "grain_react", "Background", "Overlays", "Grain React", SettingKind::Float, 0.0f, 1.0f, 0.3f, "" },
    { "chroma_amt", "Background", "Overlays", "Kick RGB Split", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "sp_on", "Visualizer", "Spectrum", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "sp_style", "Visualizer", "Spectrum", "Style", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Bars|Mirror Bars|Line|Filled Curve|Dots|Blocks" },
    { "sp_bars", "Visualizer", "Spectrum", "Bands", SettingKind::Float, 8.0f, 128.0f, 48.0f, "" },
    { "sp_x", "Visualizer", "Spectrum", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "sp_y", "Visualizer", "Spectrum", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.62f, "" },
    { "sp_w", "Visualizer", "Spectrum", "Width", SettingKind::Float, 0.1f, 1.0f, 0.86f, "" },
    { "sp_h", "Visualizer", "Spectrum", "Height", SettingKind::Float, 0.02f, 0.8f, 0.22f, "" },
    { "sp_gap", "Visualizer", "Spectrum", "Gap", SettingKind::Float, 0.0f, 0.9f, 0.35f, "" },
    { "sp_round", "Visualizer", "Spectrum", "Rounding", SettingKind::Float, 0.0f, 1.0f, 1.0f, "" },
    { "sp_react", "Visualizer", "Spectrum", "Reactivity", SettingKind::Float, 0.0f, 2.0f, 1.0f, "" },
    { "sp_smooth", "Visualizer", "Spectrum", "Smoothing", SettingKind::Float, 0.0f, 0.98f, 0.6f, "" },
    { "sp_glow", "Visualizer", "Spectrum", "Glow", SettingKind::Float, 0.0f, 1.0f, 0.6f, "" },
    { "sp_grad", "Visualizer", "Spectrum", "Gradient to Accent", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "sp_reflect", "Visualizer", "Spectrum", "Reflection", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "sp_opacity", "Visualizer", "Spectrum", "Opacity", SettingKind::Float, 0.0f, 1.0f, 1.0f, "" },
    { "sp_colsrc", "Visualizer", "Spectrum", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Primary|Accent|Text|Custom" },
    { "sp_col", "Visualizer", "Spectrum", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ff4dfd7e" },
    { "ci_on", "Visualizer", "Circular Spectrum", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "ci_style", "Visualizer", "Circular Spectrum", "Style", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Bars|Line|Dots" },
    { "ci_x", "Visualizer", "Circular Spectrum", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "ci_y", "Visualizer", "Circular Spectrum", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.42f, "" },
    { "ci_radius", "Visualizer", "Circular Spectrum", "Radius", SettingKind::Float, 0.05f, 0.6f, 0.22f, "" },
    { "ci_len", "Visualizer", "Circular Spectrum", "Bar Length", SettingKind::Float, 0.01f, 0.5f, 0.14f, "" },
    { "ci_bars", "Visualizer", "Circular Spectrum", "Bands", SettingKind::Float, 16.0f, 180.0f, 96.0f, "" },
    { "ci_thick", "Visualizer", "Circular Spectrum", "Thickness", SettingKind::Float, 0.1f, 1.0f, 0.5f, "" },
    { "ci_spin", "Visualizer", "Circular Spectrum", "Spin", SettingKind::Float, -1.0f, 1.0f, 0.05f, "" },
    { "ci_react", "Visualizer", "Circular Spectrum", "Reactivity", SettingKind::Float, 0.0f, 2.0f, 1.0f, "" },
    { "ci_smooth", "Visualizer", "Circular Spectrum", "Smoothing", SettingKind::Float, 0.0f, 0.98f, 0.6f, "" },
    { "ci_opacity", "Visualizer", "Circular Spectrum", "Opacity", SettingKind::Float, 0.0f, 1.0f, 1.0f, "" },
    { "ci_colsrc", "Visualizer", "Circular Spectrum", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Primary|Accent|Text|Custom" },
    { "ci_col", "Visualizer", "Circular Spectrum", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ff4dfd7e" },
    { "wv_on", "Visualizer", "Waveform", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "wv_style", "Visualizer", "Waveform", "Style", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Line|Filled|Mirror|Lissajous (Stereo)" },
    { "wv_x", "Visualizer", "Waveform", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "wv_y", "Visualizer", "Waveform", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "wv_w", "Visualizer", "Waveform", "Width", SettingKind::Float, 0.1f, 1.0f, 0.9f, "" },
    { "wv_h", "Visualizer", "Waveform", "Height", SettingKind::Float, 0.02f, 0.8f, 0.18f, "" },
    { "wv_thick", "Visualizer", "Waveform", "Thickness", SettingKind::Float, 0.5f, 12.0f, 2.5f, "" },
    { "wv_gain", "Visualizer", "Waveform", "Gain", SettingKind::Float, 0.2f, 4.0f, 1.2f, "" },
    { "wv_glow", "Visualizer", "Waveform", "Glow", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "wv_opacity", "Visualizer", "Waveform", "Opacity", SettingKind::Float, 0.0f, 1.0f, 1.0f, "" },
    { "wv_colsrc", "Visualizer", "Waveform", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Primary|Accent|Text|Custom" },
    { "wv_col", "Visualizer", "Waveform", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ffffffff" },
    { "rg_on", "Visualizer", "Pulse / Rings", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "rg_x", "Visualizer", "Pulse / Rings", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "rg_y", "Visualizer", "Pulse / Rings", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.42f, "" },
    { "rg_size", "Visualizer", "Pulse / Rings", "Size", SettingKind::Float, 0.02f, 0.8f, 0.2f, "" },
    { "rg_react", "Visualizer", "Pulse / Rings", "Reactivity", SettingKind::Float, 0.0f, 2.0f, 1.0f, "" },
    { "rg_count", "Visualizer", "Pulse / Rings", "Rings", SettingKind::Float, 1.0f, 8.0f, 3.0f, "" },
    { "rg_thick", "Visualizer", "Pulse / Rings", "Thickness", SettingKind::Float, 0.5f, 20.0f, 3.0f, "" },
    { "rg_fill", "Visualizer", "Pulse / Rings", "Filled Core", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "rg_shock", "Visualizer", "Pulse / Rings", "Kick Shockwave", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "rg_glow", "Visualizer", "Pulse / Rings", "Glow", SettingKind::Float, 0.0f, 1.0f, 0.7f, "" },
    { "rg_opacity", "Visualizer", "Pulse / Rings", "Opacity", SettingKind::Float, 0.0f, 1.0f, 0.8f, "" },
    { "rg_colsrc", "Visualizer", "Pulse / Rings", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Primary|Accent|Text|Custom" },
    { "rg_col", "Visualizer", "Pulse / Rings", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ff4dfd7e" },
    { "pt_on", "Visualizer", "Particles", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "pt_style", "Visualizer", "Particles", "Style", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Dots|Sparks|Bokeh|Squares" },
    { "pt_motion", "Visualizer", "Particles", "Motion", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Explode|Rise|Fall|Drift" },
    { "pt_count", "Visualizer", "Particles", "Amount", SettingKind::Float, 10.0f, 800.0f, 160.0f, "" },
    { "pt_size", "Visualizer", "Particles", "Size", SettingKind::Float, 0.5f, 20.0f, 3.0f, "" },
    { "pt_speed", "Visualizer", "Particles", "Speed", SettingKind::Float, 0.0f, 3.0f, 1.0f, "" },
    { "pt_burst", "Visualizer", "Particles", "Kick Burst", SettingKind::Float, 0.0f, 1.0f, 0.6f, "" },
    { "pt_opacity", "Visualizer", "Particles", "Opacity", SettingKind::Float, 0.0f, 1.0f, 0.8f, "" },
    { "pt_colsrc", "Visualizer", "Particles", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Primary|Accent|Text|Custom" },
    { "pt_col", "Visualizer", "Particles", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ffa2ffbf" },
    { "lg_on", "Visualizer", "Cover Art / Logo", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "lg_image", "Visualizer", "Cover Art / Logo", "Image File", SettingKind::ImageFile, 0.0f, 0.0f, 0.0f, "" },
    { "lg_shape", "Visualizer", "Cover Art / Logo", "Shape", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Original|Circle|Rounded Square|Spinning Vinyl" },
    { "lg_x", "Visualizer", "Cover Art / Logo", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "lg_y", "Visualizer", "Cover Art / Logo", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.42f, "" },
    { "lg_size", "Visualizer", "Cover Art / Logo", "Size", SettingKind::Float, 0.05f, 0.9f, 0.3f, "" },
    { "lg_bounce", "Visualizer", "Cover Art / Logo", "Bounce", SettingKind::Float, 0.0f, 1.0f, 0.4f, "" },
    { "lg_spin", "Visualizer", "Cover Art / Logo", "Spin", SettingKind::Float, -1.0f, 1.0f, 0.0f, "" },
    { "lg_border", "Visualizer", "Cover Art / Logo", "Border", SettingKind::Float, 0.0f, 1.0f, 0.2f, "" },
    { "lg_glow", "Visualizer", "Cover Art / Logo", "Glow", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "lg_opacity", "Visualizer", "Cover Art / Logo", "Opacity", SettingKind::Float, 0.0f, 1.0f, 1.0f, "" },
    { "br_on", "Visualizer", "Meter / Progress", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "br_type", "Visualizer", "Meter / Progress", "Type", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Progress (DAW playhead)|Level Meter|Stereo Meters|Loudness (LUFS)" },
    { "br_x", "Visualizer", "Meter / Progress", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "br_y", "Visualizer", "Meter / Progress", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.9f, "" },
    { "br_w", "Visualizer", "Meter / Progress", "Width", SettingKind::Float, 0.05f, 1.0f, 0.8f, "" },
    { "br_h", "Visualizer", "Meter / Progress", "Height", SettingKind::Float, 0.002f, 0.1f, 0.012f, "" },
    { "br_length", "Visualizer", "Meter / Progress", "Clip Length s", SettingKind::Float, 3.0f, 600.0f, 30.0f, "" },
    { "br_time", "Visualizer", "Meter / Progress", "Show Time", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "br_opacity", "Visualizer", "Meter / Progress", "Opacity", SettingKind::Float, 0.0f, 1.0f, 0.9f, "" },
    { "br_colsrc", "Visualizer", "Meter / Progress", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 0.0f, "Primary|Accent|Text|Custom" },
    { "br_col", "Visualizer", "Meter / Progress", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ff4dfd7e" },
    { "t1_on", "Text", "Title", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "t1_text", "Text", "Title", "Text", SettingKind::Text, 0.0f, 0.0f, 0.0f, "TRACK TITLE" },
    { "t1_font", "Text", "Title", "Font", SettingKind::Font, 0.0f, 0.0f, 0.0f, "Orbitron Black" },
    { "t1_size", "Text", "Title", "Size", SettingKind::Float, 0.01f, 0.3f, 0.085f, "" },
    { "t1_x", "Text", "Title", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "t1_y", "Text", "Title", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.16f, "" },
    { "t1_align", "Text", "Title", "Align", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Left|Center|Right" },
    { "t1_spacing", "Text", "Title", "Spacing", SettingKind::Float, -0.1f, 0.6f, 0.04f, "" },
    { "t1_upper", "Text", "Title", "Uppercase", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "t1_colsrc", "Text", "Title", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 2.0f, "Primary|Accent|Text|Custom" },
    { "t1_col", "Text", "Title", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ffffffff" },
    { "t1_opacity", "Text", "Title", "Opacity", SettingKind::Float, 0.0f, 1.0f, 1.0f, "" },
    { "t1_anim", "Text", "Title", "Intro Anim", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "None|Fade|Typewriter|Slide Up|Slide Left|Zoom In|Glitch In" },
    { "t1_dur", "Text", "Title", "Anim Time", SettingKind::Float, 0.05f, 4.0f, 0.8f, "" },
    { "t1_delay", "Text", "Title", "Delay", SettingKind::Float, 0.0f, 8.0f, 0.0f, "" },
    { "t1_bounce", "Text", "Title", "Beat Bounce", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t1_glitch", "Text", "Title", "Kick Glitch", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t1_glow", "Text", "Title", "Glow", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t1_shadow", "Text", "Title", "Shadow", SettingKind::Float, 0.0f, 1.0f, 0.35f, "" },
    { "t1_outline", "Text", "Title", "Outline", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t1_box", "Text", "Title", "Pill Box", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "t1_boxsrc", "Text", "Title", "Box Colour", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Primary|Accent|Text|Custom" },
    { "t2_on", "Text", "Artist", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "t2_text", "Text", "Artist", "Text", SettingKind::Text, 0.0f, 0.0f, 0.0f, "ARTIST NAME" },
    { "t2_font", "Text", "Artist", "Font", SettingKind::Font, 0.0f, 0.0f, 0.0f, "Inter Bold" },
    { "t2_size", "Text", "Artist", "Size", SettingKind::Float, 0.01f, 0.3f, 0.038f, "" },
    { "t2_x", "Text", "Artist", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "t2_y", "Text", "Artist", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.24f, "" },
    { "t2_align", "Text", "Artist", "Align", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Left|Center|Right" },
    { "t2_spacing", "Text", "Artist", "Spacing", SettingKind::Float, -0.1f, 0.6f, 0.04f, "" },
    { "t2_upper", "Text", "Artist", "Uppercase", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "t2_colsrc", "Text", "Artist", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 2.0f, "Primary|Accent|Text|Custom" },
    { "t2_col", "Text", "Artist", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ffffffff" },
    { "t2_opacity", "Text", "Artist", "Opacity", SettingKind::Float, 0.0f, 1.0f, 1.0f, "" },
    { "t2_anim", "Text", "Artist", "Intro Anim", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "None|Fade|Typewriter|Slide Up|Slide Left|Zoom In|Glitch In" },
    { "t2_dur", "Text", "Artist", "Anim Time", SettingKind::Float, 0.05f, 4.0f, 0.8f, "" },
    { "t2_delay", "Text", "Artist", "Delay", SettingKind::Float, 0.0f, 8.0f, 0.0f, "" },
    { "t2_bounce", "Text", "Artist", "Beat Bounce", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t2_glitch", "Text", "Artist", "Kick Glitch", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t2_glow", "Text", "Artist", "Glow", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t2_shadow", "Text", "Artist", "Shadow", SettingKind::Float, 0.0f, 1.0f, 0.35f, "" },
    { "t2_outline", "Text", "Artist", "Outline", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t2_box", "Text", "Artist", "Pill Box", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "t2_boxsrc", "Text", "Artist", "Box Colour", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Primary|Accent|Text|Custom" },
    { "t3_on", "Text", "Caption", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "t3_text", "Text", "Caption", "Text", SettingKind::Text, 0.0f, 0.0f, 0.0f, "your caption or lyric line" },
    { "t3_font", "Text", "Caption", "Font", SettingKind::Font, 0.0f, 0.0f, 0.0f, "Inter Regular" },
    { "t3_size", "Text", "Caption", "Size", SettingKind::Float, 0.01f, 0.3f, 0.032f, "" },
    { "t3_x", "Text", "Caption", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "t3_y", "Text", "Caption", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.78f, "" },
    { "t3_align", "Text", "Caption", "Align", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Left|Center|Right" },
    { "t3_spacing", "Text", "Caption", "Spacing", SettingKind::Float, -0.1f, 0.6f, 0.04f, "" },
    { "t3_upper", "Text", "Caption", "Uppercase", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "t3_colsrc", "Text", "Caption", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 2.0f, "Primary|Accent|Text|Custom" },
    { "t3_col", "Text", "Caption", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ffffffff" },
    { "t3_opacity", "Text", "Caption", "Opacity", SettingKind::Float, 0.0f, 1.0f, 1.0f, "" },
    { "t3_anim", "Text", "Caption", "Intro Anim", SettingKind::Choice, 0.0f, 0.0f, 2.0f, "None|Fade|Typewriter|Slide Up|Slide Left|Zoom In|Glitch In" },
    { "t3_dur", "Text", "Caption", "Anim Time", SettingKind::Float, 0.05f, 4.0f, 0.8f, "" },
    { "t3_delay", "Text", "Caption", "Delay", SettingKind::Float, 0.0f, 8.0f, 0.0f, "" },
    { "t3_bounce", "Text", "Caption", "Beat Bounce", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t3_glitch", "Text", "Caption", "Kick Glitch", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t3_glow", "Text", "Caption", "Glow", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t3_shadow", "Text", "Caption", "Shadow", SettingKind::Float, 0.0f, 1.0f, 0.35f, "" },
    { "t3_outline", "Text", "Caption", "Outline", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t3_box", "Text", "Caption", "Pill Box", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "t3_boxsrc", "Text", "Caption", "Box Colour", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Primary|Accent|Text|Custom" },
    { "t4_on", "Text", "Call To Action", "Enabled", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "t4_text", "Text", "Call To Action", "Text", SettingKind::Text, 0.0f, 0.0f, 0.0f, "OUT NOW" },
    { "t4_font", "Text", "Call To Action", "Font", SettingKind::Font, 0.0f, 0.0f, 0.0f, "Space Grotesk Bold" },
    { "t4_size", "Text", "Call To Action", "Size", SettingKind::Float, 0.01f, 0.3f, 0.04f, "" },
    { "t4_x", "Text", "Call To Action", "Pos X", SettingKind::Float, 0.0f, 1.0f, 0.5f, "" },
    { "t4_y", "Text", "Call To Action", "Pos Y", SettingKind::Float, 0.0f, 1.0f, 0.84f, "" },
    { "t4_align", "Text", "Call To Action", "Align", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Left|Center|Right" },
    { "t4_spacing", "Text", "Call To Action", "Spacing", SettingKind::Float, -0.1f, 0.6f, 0.04f, "" },
    { "t4_upper", "Text", "Call To Action", "Uppercase", SettingKind::Bool, 0.0f, 1.0f, 1.0f, "" },
    { "t4_colsrc", "Text", "Call To Action", "Colour From", SettingKind::Choice, 0.0f, 0.0f, 2.0f, "Primary|Accent|Text|Custom" },
    { "t4_col", "Text", "Call To Action", "Custom Colour", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ffffffff" },
    { "t4_opacity", "Text", "Call To Action", "Opacity", SettingKind::Float, 0.0f, 1.0f, 1.0f, "" },
    { "t4_anim", "Text", "Call To Action", "Intro Anim", SettingKind::Choice, 0.0f, 0.0f, 3.0f, "None|Fade|Typewriter|Slide Up|Slide Left|Zoom In|Glitch In" },
    { "t4_dur", "Text", "Call To Action", "Anim Time", SettingKind::Float, 0.05f, 4.0f, 0.8f, "" },
    { "t4_delay", "Text", "Call To Action", "Delay", SettingKind::Float, 0.0f, 8.0f, 0.0f, "" },
    { "t4_bounce", "Text", "Call To Action", "Beat Bounce", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t4_glitch", "Text", "Call To Action", "Kick Glitch", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t4_glow", "Text", "Call To Action", "Glow", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t4_shadow", "Text", "Call To Action", "Shadow", SettingKind::Float, 0.0f, 1.0f, 0.35f, "" },
    { "t4_outline", "Text", "Call To Action", "Outline", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "t4_box", "Text", "Call To Action", "Pill Box", SettingKind::Bool, 0.0f, 1.0f, 0.0f, "" },
    { "t4_boxsrc", "Text", "Call To Action", "Box Colour", SettingKind::Choice, 0.0f, 0.0f, 1.0f, "Primary|Accent|Text|Custom" },
    { "pal_primary", "Colors", "Palette", "Primary", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ff4dfd7e" },
    { "pal_accent", "Colors", "Palette", "Accent", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ffa2ffbf" },
    { "pal_bg", "Colors", "Palette", "Background", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "ff050608" },
    { "pal_text", "Colors", "Palette", "Text", SettingKind::Colour, 0.0f, 0.0f, 0.0f, "fff2fff5" },
    { "pal_hue", "Colors", "Colour Motion", "Hue Shift", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "pal_cycle", "Colors", "Colour Motion", "Hue Cycle", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "pal_kickhue", "Colors", "Colour Motion", "Kick Hue Jump", SettingKind::Float, 0.0f, 1.0f, 0.0f, "" },
    { "pal_sat", "Colors", "Colour Motion", "Saturation", SettingKind::Float, 0.0f, 2.0f, 1.0f, "" },
};
// clang-format on

static_assert (std::size (kSettingSpecs) == static_cast<size_t> (kNumSettings),
               "the table must hold exactly one row per setting");

// Returns the first row of the table, so callers index it directly with a row from 0 to
// kNumSettings - 1; nothing here checks that range. Every other lookup in this file reads the same
// array, so a row number got from findSettingIndex or used with getSettingIdentifier names the
// same entry here.
const SettingSpec* getSettingSpecs() noexcept
{
    // The array decays to a pointer to its first element; the table has static storage, so the
    // pointer stays valid for the whole program.
    return kSettingSpecs;
}

// Gives every setting's identifier in table order, so element i is the id of row i. Callers that
// walk all settings can use this list instead of building an identifier from each row's text,
// which would be repeated work.
const std::vector<juce::Identifier>& getSettingIdentifiers()
{
    // A function-local static is initialised once, on the first call, and the language makes that
    // initialisation thread-safe; later calls only return the same vector, so its order cannot
    // drift from the table.
    static const std::vector<juce::Identifier> identifiers = []
    {
        // Built in a local and returned, so the static is never seen half-filled.
        std::vector<juce::Identifier> ids;
        // kNumSettings equals the table's length by the static_assert after the table, so this
        // single reservation holds every identifier without a reallocation.
        ids.reserve (static_cast<size_t> (kNumSettings));

        // Iterates the array itself rather than counting to kNumSettings; the static_assert makes
        // both the same length, so push order equals row order.
        for (const auto& spec : kSettingSpecs)
            ids.emplace_back (spec.id);

        // The lambda runs only once, and its result becomes the static vector.
        return ids;
    }();

    // A reference to the static is returned, so no copy is made and it stays valid after the call.
    return identifiers;
}

// Maps a row to its identifier through the cached list. For example, row 0 gives "cv_aspect", the
// first row of the table.
juce::Identifier getSettingIdentifier (int row)
{
    // The vector's operator[] does no bounds check: row must lie in 0 to kNumSettings - 1. A
    // negative row turns into a huge size_t after the cast, and kNumSettings itself (what
    // findSettingIndex returns on a miss) is one past the end. The Identifier is returned by value
    // from the element the list holds.
    return getSettingIdentifiers()[static_cast<size_t> (row)];
}

// Reverse of getSettingIdentifier: takes an identifier and gives its row, with found telling
// whether the key is a known setting. The map is built once from the table, so later lookups are a
// hash lookup rather than a scan of every row.
int findSettingIndex (const juce::Identifier& key, bool& found)
{
    // Like the identifier list, this map is a thread-safe function-local static filled on the
    // first call, so later calls read it without rebuilding it.
    static const std::unordered_map<juce::String, int> rowsByKey = []
    {
        // Keys are juce::String, not Identifier, so a lookup only needs the key's text; the key is
        // converted to a String below.
        std::unordered_map<juce::String, int> map;
        // Reserving for kNumSettings entries lets the loop insert every row without a rehash.
        map.reserve (static_cast<size_t> (kNumSettings));

        // emplace does not overwrite, so if two rows ever shared an id the first of them would
        // keep the key and the later row could not be found by name.
        for (int row = 0; row < kNumSettings; ++row)
            map.emplace (juce::String (kSettingSpecs[row].id), row);

        // Returned by value into the static; the lambda runs only once.
        return map;
    }();

    // The identifier is turned into a String so that it matches the map's key type. The match is
    // exact and case-sensitive, so "CV_FPS" does not find the "cv_fps" row.
    const auto it = rowsByKey.find (key.toString());
    // found is always written, on a hit and on a miss, so the caller can read it without setting
    // it first.
    found = it != rowsByKey.end();
    // On a miss the result is kNumSettings, one past the last row, which is not a valid index for
    // any lookup here; callers must test found before using the result. For example, "sp_bars"
    // gives that setting's row with found true, and an unknown key gives kNumSettings with found
    // false.
    return found ? it->second : kNumSettings;
}

// Splits a row's extra text on '|' into the option list, in the table's order, so option 0 is the
// first name. For example, the "cv_fps" row gives {"30 fps", "60 fps"} and the "bg_fit" row gives
// {"Cover", "Contain", "Stretch"}. The extra column only holds an option list for Choice rows; for
// Colour, Text and Font rows it holds a single value, such as an eight-digit hex colour, which
// comes back here as one token.
juce::StringArray getSettingChoices (int row)
{
    // The empty third argument means no quote characters, so every '|' splits, even inside text
    // that looks quoted. row indexes the table directly with no range check, so it must be a valid
    // row as for getSettingIdentifier. A new array is built on each call.
    return juce::StringArray::fromTokens (kSettingSpecs[row].extra, "|", "");
}
} // namespace zov
