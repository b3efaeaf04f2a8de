#pragma once

#include "core/SettingsSchema.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zov
{
inline constexpr int kNumTextLines = 4;
inline constexpr int kTextLineRowCount = 22;

/** The setting rows of each text line, in schema order from its enable row to its box colour
    source (t1_on .. t1_boxsrc for line 0, and so on). */
inline constexpr auto kTextLineRows = []
{
    std::array<std::array<int, kTextLineRowCount>, kNumTextLines> rows {};

    for (size_t line = 0; line < rows.size(); ++line)
        for (size_t j = 0; j < rows[line].size(); ++j)
            rows[line][j] = P::t1_on + (int) (line * rows[line].size() + j);

    return rows;
}();

static_assert (kTextLineRows[3][kTextLineRowCount - 1] == P::t4_boxsrc, "the four lines cover t1_on to t4_boxsrc");

/** A text line's intro animation at one moment: what to draw and how. */
struct TextIntro
{
    bool started = true;   // false while the line waits for its delay
    juce::String text;     // possibly cut (typewriter) or scrambled (glitch)
    float alpha = 1.0f;
    float dx = 0.0f, dy = 0.0f;
    float scale = 1.0f;

    bool isVisible() const noexcept { return started && text.isNotEmpty() && alpha > 0.002f; }
};

/** The intro animations of a text line (0 None, 1 Fade, 2 Typewriter, 3 Slide Up, 4 Slide Left,
    5 Zoom In, 6 Glitch In). introTime is the intro clock, time the engine clock (cursor blink
    and glitch frames), line seeds the glitch noise. */
TextIntro applyTextIntro (const juce::String& text, int animation, float opacity, double introTime, float delay,
                          float duration, double time, int line, float fontHeight, float canvasWidth);
} // namespace zov
