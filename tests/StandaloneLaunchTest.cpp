#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "tests/support/ScratchFolder.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace
{
/** Just enough of Xlib, loaded at run time, to list the top-level windows of the display. */
class DisplayWindows
{
public:
    struct TextProperty // XTextProperty
    {
        unsigned char* value;
        unsigned long encoding;
        int format;
        unsigned long nitems;
    };

    DisplayWindows() : lib (dlopen ("libX11.so.6", RTLD_LAZY))
    {
        if (lib == nullptr)
            return;

        openDisplay = reinterpret_cast<void* (*) (const char*)> (dlsym (lib, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (lib, "XCloseDisplay"));
        defaultRoot = reinterpret_cast<unsigned long (*) (void*)> (dlsym (lib, "XDefaultRootWindow"));
        queryTree = reinterpret_cast<int (*) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*)> (dlsym (lib, "XQueryTree"));
        getWMName = reinterpret_cast<int (*) (void*, unsigned long, TextProperty*)> (dlsym (lib, "XGetWMName"));
        getGeometry = reinterpret_cast<int (*) (void*, unsigned long, unsigned long*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*)> (dlsym (lib, "XGetGeometry"));
        freeData = reinterpret_cast<int (*) (void*)> (dlsym (lib, "XFree"));
    }

    ~DisplayWindows()
    {
        if (lib != nullptr)
            dlclose (lib);
    }

    /** The size of the largest window (at any depth) with that name, or an empty rectangle. */
    juce::Rectangle<int> findWindow (const juce::String& name)
    {
        if (openDisplay == nullptr || queryTree == nullptr || getWMName == nullptr || getGeometry == nullptr)
            return {};

        auto* display = openDisplay (nullptr);
        if (display == nullptr)
            return {};

        juce::Rectangle<int> found;
        std::function<void (unsigned long)> visit = [&] (unsigned long window)
        {
            // The framework writes the name as UTF-8, which XFetchName does not return.
            TextProperty text {};
            if (getWMName (display, window, &text) != 0 && text.value != nullptr)
            {
                if (name == juce::String::fromUTF8 ((const char*) text.value, (int) text.nitems))
                {
                    unsigned long root = 0;
                    int x = 0, y = 0;
                    unsigned int w = 0, h = 0, border = 0, depth = 0;
                    if (getGeometry (display, window, &root, &x, &y, &w, &h, &border, &depth) != 0
                        && (int) (w * h) > found.getWidth() * found.getHeight())
                        found = { x, y, (int) w, (int) h };
                }
                freeData (text.value);
            }

            unsigned long root = 0, parent = 0;
            unsigned long* children = nullptr;
            unsigned int count = 0;
            if (queryTree (display, window, &root, &parent, &children, &count) != 0)
            {
                for (unsigned int i = 0; i < count; ++i)
                    visit (children[i]);
                if (children != nullptr)
                    freeData (children);
            }
        };

        visit (defaultRoot (display));
        closeDisplay (display);
        return found;
    }

private:
    void* lib = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    unsigned long (*defaultRoot) (void*) = nullptr;
    int (*queryTree) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*) = nullptr;
    int (*getWMName) (void*, unsigned long, TextProperty*) = nullptr;
    int (*getGeometry) (void*, unsigned long, unsigned long*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*) = nullptr;
    int (*freeData) (void*) = nullptr;
};

/** The standalone program, started on the test's X display with a fresh home folder and no
    usable audio device, must open its window at the editor's size, keep running and still
    answer: an interrupt makes a live message loop quit cleanly. Every wait is for a condition:
    a program that never gets there fails through this test's CTest timeout, and goes with it. */
TEST (StandaloneLaunch, RunsWithoutAudioDeviceAndQuitsOnInterrupt)
{
    const juce::File program (KADO_STANDALONE_PATH);
    ASSERT_TRUE (program.existsAsFile()) << "build the standalone first: " << program.getFullPathName();
    ASSERT_NE (getenv ("DISPLAY"), nullptr) << "run under xvfb-run";

    const zov::ScratchFolder home ("kado-launch-home");
    ASSERT_TRUE (home.getFile().createDirectory());
    const juce::File emptyAudioConfig (home.getFile().getChildFile ("no-audio.conf"));
    ASSERT_TRUE (emptyAudioConfig.replaceWithText (""));
    const auto log = home.getFile().getChildFile ("output.log");

    const pid_t pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGKILL); // never outlives a test that is stopped
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv ("ALSA_CONFIG_PATH", emptyAudioConfig.getFullPathName().toRawUTF8(), 1); // no sound cards
        setenv ("JACK_NO_START_SERVER", "1", 1);
        if (freopen (log.getFullPathName().toRawUTF8(), "w", stdout) == nullptr
            || freopen (log.getFullPathName().toRawUTF8(), "a", stderr) == nullptr)
            _exit (126);
        execl (program.getFullPathName().toRawUTF8(), "KADO", (char*) nullptr);
        _exit (127);
    }

    DisplayWindows windows;
    juce::Rectangle<int> window;
    int status = 0;
    bool ended = false;

    // The window appears small and takes the editor's size a moment later.
    while (! (ended = waitpid (pid, &status, WNOHANG) == pid)
           && ! (window.getWidth() >= 1280 && window.getHeight() >= 720))
    {
        juce::Thread::sleep (50);
        window = windows.findWindow ("KADO");
    }

    ASSERT_FALSE (ended) << "ended early with status " << status << ":\n" << log.loadFileAsString();

    kill (pid, SIGINT);
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << "status " << status << ":\n" << log.loadFileAsString();
}
} // namespace
