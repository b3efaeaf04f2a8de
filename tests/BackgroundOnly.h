#pragma once

#include "core/VisualSettings.h"

namespace zov
{
/** Switches off every layer drawn over the background and grid (visualisers, text lines,
    overlays, guides), so that a test sees the background and grid alone. */
inline void showBackgroundOnly (VisualSettings& settings)
{
    for (auto row : { P::rg_on, P::ci_on, P::sp_on, P::wv_on, P::pt_on, P::lg_on, P::br_on,
                      P::vig_on, P::scan_on, P::grain_on, P::cv_guides })
        settings.setValue (row, false);

    for (int line = 0; line < 4; ++line)
        settings.setValue (P::t1_on + 22 * line, false);

    settings.setValue (P::cv_flash, 0.0);
    settings.setValue (P::chroma_amt, 0.0);
}
} // namespace zov
