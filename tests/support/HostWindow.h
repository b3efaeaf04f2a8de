#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace zov
{
/** Just enough of Xlib, loaded at run time (its macros would clash with the framework's
    headers), on a connection of its own: what a host or a window manager does to our windows. */
class DisplayControl
{
public:
    static constexpr long normalState = 1, iconicState = 3; // WM_STATE values

    DisplayControl() : lib (dlopen ("libX11.so.6", RTLD_LAZY))
    {
        if (lib == nullptr)
            return;

        auto* openDisplay = reinterpret_cast<void* (*) (const char*)> (dlsym (lib, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (lib, "XCloseDisplay"));
        defaultRoot = reinterpret_cast<unsigned long (*) (void*)> (dlsym (lib, "XDefaultRootWindow"));
        createSimpleWindow = reinterpret_cast<unsigned long (*) (void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                                                 unsigned long, unsigned long)> (dlsym (lib, "XCreateSimpleWindow"));
        destroyWindow = reinterpret_cast<int (*) (void*, unsigned long)> (dlsym (lib, "XDestroyWindow"));
        mapWindow = reinterpret_cast<int (*) (void*, unsigned long)> (dlsym (lib, "XMapWindow"));
        unmapWindow = reinterpret_cast<int (*) (void*, unsigned long)> (dlsym (lib, "XUnmapWindow"));
        sync = reinterpret_cast<int (*) (void*, int)> (dlsym (lib, "XSync"));
        internAtom = reinterpret_cast<unsigned long (*) (void*, const char*, int)> (dlsym (lib, "XInternAtom"));
        changeProperty = reinterpret_cast<int (*) (void*, unsigned long, unsigned long, unsigned long, int, int,
                                                   const unsigned char*, int)> (dlsym (lib, "XChangeProperty"));

        if (openDisplay != nullptr)
            display = openDisplay (nullptr);
    }

    ~DisplayControl()
    {
        if (display != nullptr)
            closeDisplay (display);

        if (lib != nullptr)
            dlclose (lib);
    }

    bool isOpen() const { return display != nullptr; }

    /** A top-level window of its own, mapped. */
    unsigned long createWindow (int w, int h)
    {
        const auto window = createSimpleWindow (display, defaultRoot (display), 0, 0, (unsigned) w, (unsigned) h, 0, 0, 0);
        setMapped (window, true);
        return window;
    }

    void destroy (unsigned long window)
    {
        destroyWindow (display, window);
        sync (display, 0);
    }

    void setMapped (unsigned long window, bool mapped)
    {
        (mapped ? mapWindow : unmapWindow) (display, window);
        sync (display, 0);
    }

    /** Minimises or restores a top-level window as a window manager does (the test display
        has none, so the framework's request would go unanswered): the window is unmapped and
        marked iconic in its WM_STATE, or mapped again and marked normal. */
    void setMinimised (const juce::Component& topLevel, bool minimised)
    {
        const auto window = (unsigned long) (juce::pointer_sized_uint) topLevel.getWindowHandle();
        const auto atom = internAtom (display, "WM_STATE", 0);
        const long data[2] = { minimised ? iconicState : normalState, 0 };
        changeProperty (display, window, atom, atom, 32, 0 /* PropModeReplace */, (const unsigned char*) data, 2);
        setMapped (window, ! minimised);
    }

private:
    void* lib = nullptr;
    void* display = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    unsigned long (*defaultRoot) (void*) = nullptr;
    unsigned long (*createSimpleWindow) (void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
    int (*destroyWindow) (void*, unsigned long) = nullptr;
    int (*mapWindow) (void*, unsigned long) = nullptr;
    int (*unmapWindow) (void*, unsigned long) = nullptr;
    int (*sync) (void*, int) = nullptr;
    unsigned long (*internAtom) (void*, const char*, int) = nullptr;
    int (*changeProperty) (void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int) = nullptr;
};

/** A host's window into which the editor goes as a host puts it: a child of the host's native
    window. Unmapping it hides the editor the way many hosts "close" a plug-in window. */
class HostWindow
{
public:
    HostWindow (DisplayControl& d, int w, int h) : control (d), window (d.createWindow (w, h)) {}
    ~HostWindow() { control.destroy (window); }

    void setMapped (bool mapped) { control.setMapped (window, mapped); }
    void* getHandle() const { return (void*) (juce::pointer_sized_uint) window; }

private:
    DisplayControl& control;
    unsigned long window;
};
} // namespace zov
