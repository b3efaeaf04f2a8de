#pragma once

namespace zov
{
/**
    Whether the display can give this process OpenGL drawn by hardware, asked without making an
    OpenGL context.

    On X11 that needs the server's direct rendering (DRI2 or DRI3) or NVIDIA's own GLX (NV-GLX).
    Without any of them the only OpenGL 2 on offer is Mesa's software renderer (indirect
    rendering stops at OpenGL 1.4), which the canvas refuses anyway; a context made only to read
    its name would load that driver, its code generator and its worker threads for the rest of
    the process. Elsewhere the answer is always true and the context's own check decides.
    Message thread only.
*/
bool displayOffersHardwareOpenGL();
} // namespace zov
