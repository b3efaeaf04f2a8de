#pragma once

#include "engine/view/CanvasView.h"

namespace zov
{
/** While it lives, canvas views take the display for one that can draw OpenGL in hardware, so
    tests of the OpenGL path still get a context on a virtual display (Mesa's software driver). */
struct ScopedHardwareOpenGLDisplay
{
    ScopedHardwareOpenGLDisplay()  { CanvasView::hardwareOpenGLProbe = [] { return true; }; }
    ~ScopedHardwareOpenGLDisplay() { CanvasView::hardwareOpenGLProbe = previous; }

    std::function<bool()> previous = CanvasView::hardwareOpenGLProbe;
};
} // namespace zov
