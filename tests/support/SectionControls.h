#pragma once

#include "editor/Section.h"

#include <stdexcept>
#include <string>

namespace zov
{
/** The control a section made for a settings row; throws, failing the test, when it has none. */
inline SectionControl& controlFor (Section& section, int row)
{
    for (auto& c : section.controls)
        if (c.index == row)
            return c;

    throw std::runtime_error ("no control for row " + std::to_string (row));
}
} // namespace zov
