// A canvas drawing through OpenGL inside a host's window, as the plug-in's editor does on a
// display with hardware OpenGL. The context draws into a window of its own inside the view's
// window; a host destroys its window, and with them both, whenever it likes, often before it
// removes the view. No X request may then name those windows: the host's toolkit ends the
// process on the error (GTK's handler does), and a plug-in installs no handler of its own.

#include <gtest/gtest.h>

#include "engine/view/CanvasView.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/OpenGLDisplay.h"
#include "tests/support/RenderFixture.h"
#include "tests/support/XErrorRecorder.h"

#include <atomic>

using namespace zov;

namespace
{
/** The host's connection: its windows, made and destroyed outside the framework. The bare test
    display lacks atoms that a desktop's window manager made long before any host starts; the
    framework names properties by them (with a null atom where they are missing, which the server
    refuses), so they are made here before the framework opens its connection. */
struct HostConnection
{
    HostConnection() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
            for (auto* name : { "WM_STATE", "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                                "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                                "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
                XInternAtom (display, name, False);
    }

    ~HostConnection() { if (display != nullptr) XCloseDisplay (display); }

    ::Window createTopLevel (int w, int h)
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) w, (unsigned) h, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
        return window;
    }

    void destroy (::Window window)
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    Display* display;
};

HostConnection& hostConnection()
{
    static HostConnection connection;
    return connection;
}

// Made before main, so before the framework's own connection.
const auto& hostConnectionAtStart = hostConnection();

/** The canvas view with the test display's software driver taken for a good one, so that the
    context stays attached and draws, as on hardware. */
struct DrawingView : public CanvasView
{
    using CanvasView::CanvasView;
    void newOpenGLContextCreated() override { glCheckState.store (1); }
};

enum class Teardown
{
    hostWindowFirst,            // the host destroys its window, then removes the view at once
    hostWindowFirstThenDrawing, // ... after the view was asked to draw again and events turned
    hostWindowFirstThenDetach,  // ... the context detached first, still in the window (an editor
                                //     deletes its canvas before it leaves the window)
    viewFirst                   // the view is removed, then the host destroys its window
};

const char* nameOf (Teardown t)
{
    switch (t)
    {
        case Teardown::hostWindowFirst:            return "host window destroyed, then the view removed";
        case Teardown::hostWindowFirstThenDrawing: return "host window destroyed, drawing asked for, then the view removed";
        case Teardown::hostWindowFirstThenDetach:  return "host window destroyed, the context detached, then the view removed";
        case Teardown::viewFirst:                  return "view removed, then the host window destroyed";
    }

    return "";
}

class EmbeddedOpenGLTest : public RenderFixtureWithFonts
{
protected:
    ScopedHardwareOpenGLDisplay hardwareDisplay;
};

//==============================================================================
// Several cycles of a drawing OpenGL canvas in a host's window, which goes in each order a host
// uses. Not one X error may arise, on any connection.
TEST_F (EmbeddedOpenGLTest, HostWindowGoingWhileTheCanvasDrawsThroughOpenGLRaisesNoXError)
{
    XErrorRecorder errors;
    auto& host = hostConnection();
    ASSERT_NE (host.display, nullptr);

    constexpr int kCycles = 12;
    const Teardown orders[] = { Teardown::hostWindowFirst, Teardown::hostWindowFirstThenDrawing,
                                Teardown::hostWindowFirstThenDetach, Teardown::viewFirst };

    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        const auto order = orders[cycle % 4];
        SCOPED_TRACE (testing::Message() << "cycle " << cycle << ", " << nameOf (order));

        const auto hostWindow = host.createTopLevel (400, 300);

        auto view = std::make_unique<DrawingView> (engine);
        std::atomic<int> paints { 0 };
        view->onPaint = [&paints] { ++paints; };
        view->setSize (400, 300);
        view->addToDesktop (0, (void*) (juce::pointer_sized_uint) hostWindow);
        view->setVisible (true);
        view->setGpuEnabled (true);
        ASSERT_TRUE (view->gpuAttached);

        // A few frames through the context: the OpenGL thread makes it current, paints, swaps.
        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            view->repaint();
            return paints.load() >= 4;
        }, 20000)) << "the context never drew";
        ASSERT_EQ (view->glCheckState.load(), 1);
        ASSERT_TRUE (view->openGLContext.isAttached());

        // The frame in flight ends. The OpenGL thread swaps after letting go of the message
        // thread, so a host destroying its window during that swap still makes it fail: no
        // client can close that race (see juce-opengl-foreign-windows.patch), and the test
        // does not run into it on purpose.
        runMessageLoop (100);

        switch (order)
        {
            case Teardown::hostWindowFirst:
                host.destroy (hostWindow);
                view->removeFromDesktop();
                view.reset();
                break;

            case Teardown::hostWindowFirstThenDrawing:
                host.destroy (hostWindow);

                for (int i = 0; i < 10; ++i)
                {
                    view->repaint();
                    runMessageLoop (10);
                }

                view->removeFromDesktop();
                view.reset();
                break;

            case Teardown::hostWindowFirstThenDetach:
                host.destroy (hostWindow);
                view->setGpuEnabled (false);
                ASSERT_FALSE (view->openGLContext.isAttached());
                view->removeFromDesktop();
                view.reset();
                break;

            case Teardown::viewFirst:
                view->removeFromDesktop();
                view.reset();
                host.destroy (hostWindow);
                break;
        }

        runMessageLoop (20);
        XSync (host.display, False);

        const auto found = errors.take();
        ASSERT_TRUE (found.empty()) << XErrorRecorder::summarise (found);
    }
}
} // namespace
