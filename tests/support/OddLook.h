#pragma once

#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"

#include <cmath>

namespace zov
{
/** Sets every Float setting to a value inside its range that the framework's number text does not
    carry to the last digit: single-precision values widened to double on even rows, the double
    just above a plain fraction on odd rows. */
inline void setOddFloats (VisualSettings& settings)
{
    for (int row = 0; row < kNumSettings; ++row)
    {
        const auto& spec = kSettingSpecs[row];

        if (spec.kind != SettingKind::Float)
            continue;

        const auto low = (double) spec.minValue, high = (double) spec.maxValue;
        const auto fraction = 0.1 + 0.8 * std::fmod (row * 0.6180339887498949, 1.0);
        const auto plain = low + (high - low) * fraction;
        settings.setValue (row, row % 2 == 0 ? (double) (float) plain : std::nextafter (plain, high));
    }
}

/** Writes a number that is not finite into rows of every kind but Bool, as code might. */
inline void writeNonFiniteNumbers (VisualSettings& settings)
{
    const auto nan = std::nan ("");
    const int rows[] = { P::wv_gain, P::bg_type, P::bg_col1, P::t1_text, P::t1_font };

    for (const auto row : rows)
        settings.setValue (row, row == P::bg_type ? -HUGE_VAL : nan);
}
} // namespace zov
