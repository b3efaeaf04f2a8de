#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace
{
#if JUCE_LINUX
// A test program is not an application of the framework, so the framework leaves Xlib as it is:
// no thread support (the OpenGL thread shares the display) and Xlib's default error handler,
// which ends the process on the first harmless error of a bare X server without a window manager.
// Do what the framework does for its own applications. libX11 is looked up at run time because
// the framework loads it that way too.
void prepareXlibLikeAnApplication()
{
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
}
#endif

// Brings the framework up once per test program: the message manager must exist before any
// component, timer, async updater or typeface is made.
class FrameworkEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
   #if JUCE_LINUX
    prepareXlibLikeAnApplication();
   #endif

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment());
    return RUN_ALL_TESTS();
}
