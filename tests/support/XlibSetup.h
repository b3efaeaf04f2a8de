#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace zov
{
// A test program (or a benchmark that opens real windows) is not an application of the framework,
// so the framework leaves Xlib as it is: no thread support (the OpenGL thread shares the display)
// and Xlib's default error handler, which ends the process on the first harmless error of a bare
// X server without a window manager. Do what the framework does for its own applications. libX11
// is looked up at run time because the framework loads it that way too.
inline void prepareXlibLikeAnApplication()
{
   #if JUCE_LINUX
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    using InitThreads = int (*)();

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
    {
        if (auto initThreads = reinterpret_cast<InitThreads> (dlsym (x11, "XInitThreads")))
            initThreads();

        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }
   #endif
}
} // namespace zov
