/*
 * Tests CanvasView's letterbox geometry, its OpenGL acceptance rules, and the watchdog that gives
 * up on a context whose driver never gives a verdict. The tests call timerCallback directly to
 * count watchdog ticks. They store 1 or 2 into glCheckState to hand the check its verdict, and
 * replace the static hardwareOpenGLProbe to control whether a display is asked and what it
 * answers. SilentDriverView keeps the OpenGL thread from judging, so the tests alone decide how a
 * check ends. The last test attaches a real context and waits for the driver's own refusal.
 */
#include <gtest/gtest.h>

#include "editor/VexaLookAndFeel.h"
#include "engine/view/CanvasView.h"
#include "engine/view/DisplayProbe.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/OpenGLDisplay.h"
#include "tests/support/RenderFixture.h"

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

using namespace zov;

namespace
{
#if JUCE_LINUX
// On a virtual display without a window manager nobody has interned WM_STATE, and the framework
// then queries window properties with a null atom, which the X server answers with a fatal error.
// Interning it before the framework opens its own connection (and keeping this one open so the
// server does not reset) gives the framework a valid atom.
struct WindowManagerAtoms
{
    // Runs at static initialisation, before any fixture builds a component. It loads Xlib at run
    // time and does nothing if the library or either symbol is missing. The last argument 0 to
    // XInternAtom asks the server to create WM_STATE when it does not exist yet.
    WindowManagerAtoms()
    {
        if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY))
        {
            using OpenDisplay = void* (*) (const char*);
            using InternAtom = unsigned long (*) (void*, const char*, int);
            auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
            auto internAtom = reinterpret_cast<InternAtom> (::dlsym (x11, "XInternAtom"));

            if (openDisplay != nullptr && internAtom != nullptr)
                if ((display = openDisplay (nullptr)) != nullptr)
                    internAtom (display, "WM_STATE", 0);
        }
    }

    void* display = nullptr;
};

// A namespace-scope object, so its constructor runs before main and therefore before the framework
// opens its own X connection.
const WindowManagerAtoms windowManagerAtoms;
#endif

// A driver that never calls back: the context attaches, but no verdict ever arrives.
struct SilentDriverView : public CanvasView
{
    using CanvasView::CanvasView;
    // Left empty, so the view never reads the driver. Only tick counts or values the test stores
    // into glCheckState can end its check.
    void newOpenGLContextCreated() override {}
};

class CanvasViewTest : public RenderFixtureWithFonts
{
protected:
    // Built before each test body runs. Tests that assign CanvasView::hardwareOpenGLProbe do so
    // after it exists, so their probe is the one in effect.
    ScopedHardwareOpenGLDisplay hardwareDisplay;

    // Calls the timer callback directly, so each call is one watchdog tick without waiting on a
    // real timer.
    static void tick (CanvasView& view, int times)
    {
        for (int i = 0; i < times; ++i)
            view.timerCallback();
    }

    // Makes the component its own top-level window. The watchdog counts ticks only for a view that
    // is showing and has a non-zero size.
    static void showOnDesktop (juce::Component& c, int w = 320, int h = 240)
    {
        c.setSize (w, h);
        c.addToDesktop (0);
        c.setVisible (true);
    }

    // An event at (10, 10) from the main mouse source, with c as both the event and the
    // originating component, and the given buttons and click count.
    static juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods, int clicks)
    {
        const juce::Point<float> pos (10.0f, 10.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(),
                                 clicks, false);
    }
};

//==============================================================================
TEST_F (CanvasViewTest, LetterboxRectangles)
{
    // For 1920 x 1080 at aspect 0 (9:16), the canvas is as tall as the view and 1080 * 9 / 16 =
    // 607.5 wide, centred at (1920 - 607.5) / 2 = 656.25. 16:9 in a 1000 square is 562.5 high at
    // 218.75. A view of zero height gets a zero-size canvas at the horizontal centre, 150.
    struct Case { int w, h, aspect; juce::Rectangle<float> expected; };

    CanvasView view (engine);

    for (auto c : { Case { 1920, 1080, 0, { 656.25f, 0.0f, 607.5f, 1080.0f } },
                    Case { 1000, 1000, 4, { 0.0f, 218.75f, 1000.0f, 562.5f } },
                    Case { 1000, 1000, 1, { 0.0f, 0.0f, 1000.0f, 1000.0f } },
                    Case { 300, 0, 0, { 150.0f, 0.0f, 0.0f, 0.0f } } })
    {
        settings.setValue (P::cv_aspect, c.aspect);
        view.setSize (c.w, c.h);
        EXPECT_EQ (view.getCanvasArea(), c.expected) << c.w << "x" << c.h;
    }
}

TEST (CanvasViewCheck, Verdicts)
{
    // Across the cases: "GDI Generic" is refused only in that capitalisation, while llvmpipe is
    // refused in any case. An empty renderer, version or GLSL string is refused, as are GL 1.1 and
    // GLSL 1.00. GL 2.1 with GLSL 1.10 is the lowest pair accepted here. A name that only mentions
    // LLVM is accepted.
    struct Case { const char* renderer; const char* version; const char* glsl; bool accepted; };

    for (auto c : { Case { "GDI Generic", "1.1.0", "1.10", false },
                    Case { "Microsoft GDI Generic", "4.6", "4.60", false },
                    Case { "Some GPU", "1.1.0", "1.10", false },
                    Case { "Some GPU", "2.1", "1.10", true },
                    Case { "Some GPU", "2.1", "1.00", false },
                    Case { "Some GPU", "2.1 Mesa 22", "", false },
                    Case { "Some GPU", "", "4.50", false },
                    Case { "", "4.5", "4.50", false },
                    Case { "gdi generic", "2.1", "1.20", true },
                    // Linux software renderers, however new the GL they claim.
                    Case { "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Core Profile) Mesa 22.3.6", "4.50", false },
                    Case { "softpipe", "3.3 (Core Profile) Mesa 22.3.6", "3.30", false },
                    Case { "Gallium 0.4 on softpipe", "2.1 Mesa 10.1", "1.30", false },
                    Case { "Mesa swrast", "2.1 Mesa 22.3.6", "1.20", false },
                    Case { "Software Rasterizer", "2.1 Mesa 11.2.0", "1.20", false },
                    Case { "LLVMPIPE (LLVM 11)", "4.5", "4.50", false },
                    // Hardware drivers whose names mention the compiler they use stay accepted.
                    Case { "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", "4.6 (Core Profile) Mesa 22.3.6", "4.60", true },
                    Case { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "4.6 (Core Profile) Mesa 22.3.6", "4.60", true },
                    Case { "virgl (AMD Radeon)", "4.3 (Core Profile) Mesa 22.3.6", "4.30", true } })
    {
        EXPECT_EQ (CanvasView::isAcceptableOpenGL (c.renderer, c.version, c.glsl), c.accepted)
            << c.renderer << " / " << c.version << " / " << c.glsl;
    }
}

TEST_F (CanvasViewTest, WatchdogGivesUpAtTheTwelfthTickForGood)
{
    SilentDriverView view (engine);
    showOnDesktop (view);

    view.setGpuEnabled (true);
    ASSERT_TRUE (view.gpuAttached);
    ASSERT_TRUE (view.isTimerRunning());

    // One tick short of kGlWatchdogMaxTicks, the check is still pending and the context stays
    // attached. The next tick fails it.
    tick (view, CanvasView::kGlWatchdogMaxTicks - 1);
    EXPECT_FALSE (view.gpuFailed);
    EXPECT_TRUE (view.gpuAttached);

    tick (view, 1);
    EXPECT_TRUE (view.gpuFailed);
    EXPECT_FALSE (view.gpuAttached);
    EXPECT_FALSE (view.isTimerRunning());

    // Failure is final: turning the GPU path off and on again neither clears gpuFailed nor
    // attaches a new context.
    view.setGpuEnabled (false);
    view.setGpuEnabled (true);
    EXPECT_TRUE (view.gpuFailed);
    EXPECT_FALSE (view.gpuAttached);
}

TEST_F (CanvasViewTest, WatchdogIgnoresTicksWhileTheViewCannotShowAContext)
{
    // Not on screen at all, as right after the editor is built.
    {
        SilentDriverView view (engine);
        view.setSize (320, 240);
        view.setGpuEnabled (true);
        // Three times the limit would fail a showing view, so a count still at zero shows these
        // ticks were not counted at all.
        tick (view, 3 * CanvasView::kGlWatchdogMaxTicks);
        EXPECT_FALSE (view.gpuFailed);
        EXPECT_TRUE (view.gpuAttached);
        EXPECT_EQ (view.watchdogTicks, 0);
    }

    // Showing, but of zero size.
    {
        juce::Component window;
        SilentDriverView view (engine);
        window.addAndMakeVisible (view);
        showOnDesktop (window);
        // Zero width while inside a window on the desktop, so only the size keeps the ticks from
        // counting.
        view.setBounds (0, 0, 0, 240);
        view.setGpuEnabled (true);
        tick (view, 3 * CanvasView::kGlWatchdogMaxTicks);
        EXPECT_FALSE (view.gpuFailed);

        // Once it has a size, the ticks count.
        view.setSize (320, 240);
        // Once the view has a size, a full limit's worth of ticks fails the check.
        tick (view, CanvasView::kGlWatchdogMaxTicks);
        EXPECT_TRUE (view.gpuFailed);
    }
}

TEST_F (CanvasViewTest, SuppressionDetachesAndAFreshCheckFollows)
{
    SilentDriverView view (engine);
    showOnDesktop (view);
    view.setGpuEnabled (true);
    tick (view, 7);
    EXPECT_EQ (view.watchdogTicks, 7);

    // Suppression detaches and stops the timer, yet it leaves the path able to attach again when
    // suppression is lifted.
    view.setGpuSuppressed (true);
    EXPECT_FALSE (view.gpuAttached);
    EXPECT_FALSE (view.isTimerRunning());

    view.setGpuSuppressed (false);
    EXPECT_TRUE (view.gpuAttached);
    // Lifting suppression restarts the check: the seven earlier ticks and the verdict state are
    // cleared, so kGlWatchdogMaxTicks - 1 further ticks still do not fail it.
    EXPECT_EQ (view.watchdogTicks, 0);
    EXPECT_EQ (view.glCheckState.load(), 0);

    tick (view, CanvasView::kGlWatchdogMaxTicks - 1);
    EXPECT_FALSE (view.gpuFailed);
}

TEST_F (CanvasViewTest, VerdictsFromTheOpenGLThreadEndTheCheck)
{
    SilentDriverView view (engine);
    showOnDesktop (view);

    view.setGpuEnabled (true);
    // 1 is an accepting verdict: the next tick ends the check and stops the timer while keeping
    // the context.
    view.glCheckState.store (1);
    tick (view, 1);
    EXPECT_FALSE (view.isTimerRunning());
    EXPECT_TRUE (view.gpuAttached);
    EXPECT_FALSE (view.gpuFailed);

    view.setGpuEnabled (false);
    view.setGpuEnabled (true);
    // 2 is a refusal: a single tick marks the GPU failed and detaches it, with no need to reach
    // the watchdog limit.
    view.glCheckState.store (2);
    tick (view, 1);
    EXPECT_TRUE (view.gpuFailed);
    EXPECT_FALSE (view.gpuAttached);
}

TEST_F (CanvasViewTest, DisplayWithoutHardwareIsRefusedBeforeAnyContext)
{
    int questions = 0;
    // Counts its calls and reports no hardware.
    CanvasView::hardwareOpenGLProbe = [&questions] { ++questions; return false; };

    CanvasView view (engine);
    showOnDesktop (view);

    // Refused before anything attaches: one question, no context, no timer, and gpuFailed set just
    // as after a watchdog failure.
    view.setGpuEnabled (true);
    EXPECT_EQ (questions, 1);
    EXPECT_TRUE (view.gpuFailed);
    EXPECT_FALSE (view.gpuAttached);
    EXPECT_FALSE (view.openGLContext.isAttached());
    EXPECT_FALSE (view.isTimerRunning());

    // The answer stands: the display is not asked again, nothing attaches.
    for (auto suppressed : { true, false })
        view.setGpuSuppressed (suppressed);

    view.setGpuEnabled (false);
    view.setGpuEnabled (true);
    EXPECT_EQ (questions, 1);
    EXPECT_FALSE (view.openGLContext.isAttached());

    // Asked only when a context is wanted: a view with the GPU path off never asks.
    CanvasView cpuView (engine);
    showOnDesktop (cpuView);
    cpuView.setGpuEnabled (false);
    cpuView.setGpuSuppressed (true);
    EXPECT_EQ (questions, 1);
    EXPECT_FALSE (cpuView.gpuFailed);
}

// The virtual display of the test run offers no direct rendering: its only OpenGL is software.
TEST_F (CanvasViewTest, VirtualDisplayOffersNoHardwareOpenGL)
{
    // The real probe on the display the tests run on. Used as the view's probe, it makes the view
    // refuse before any context attaches.
    EXPECT_FALSE (displayOffersHardwareOpenGL());

    CanvasView::hardwareOpenGLProbe = displayOffersHardwareOpenGL;
    CanvasView view (engine);
    showOnDesktop (view);
    view.setGpuEnabled (true);
    EXPECT_TRUE (view.gpuFailed);
    EXPECT_FALSE (view.openGLContext.isAttached());
}

TEST_F (CanvasViewTest, PopupAndDoubleClickRouting)
{
    CanvasView view (engine);
    view.setSize (200, 200);
    int popups = 0, doubleClicks = 0;

    view.mouseUp (mouseEvent (view, juce::ModifierKeys::rightButtonModifier, 1)); // no handler yet: nothing

    view.onPopupMenu = [&] (const juce::MouseEvent&) { ++popups; };
    view.onDoubleClick = [&] { ++doubleClicks; };

    // A left-button release is not a popup request, even with a handler set.
    view.mouseUp (mouseEvent (view, juce::ModifierKeys::leftButtonModifier, 1));
    EXPECT_EQ (popups, 0);

    view.mouseUp (mouseEvent (view, juce::ModifierKeys::rightButtonModifier, 1));
    EXPECT_EQ (popups, 1);

    // Double clicks reach onDoubleClick whichever button made them, and they never open the popup.
    view.mouseDoubleClick (mouseEvent (view, juce::ModifierKeys::leftButtonModifier, 2));
    view.mouseDoubleClick (mouseEvent (view, juce::ModifierKeys::rightButtonModifier, 2));
    EXPECT_EQ (doubleClicks, 2);
    EXPECT_EQ (popups, 1);
}

TEST_F (CanvasViewTest, CanvasLiesOverBlackWhateverItsFirstColour)
{
    // An opaque first colour covers the canvas, so the view need not paint black under it; a
    // see-through one must still show over black, at whole and at fractional canvas edges.
    struct Case { juce::uint32 colour; int w, h; };

    // At aspect 1 (1:1), a 400 x 300 view gets a 300 x 300 canvas at x 50. The opaque and
    // half-transparent reds exercise both cases described above.
    for (const auto c : { Case { 0xffff0000, 400, 300 }, Case { 0x80ff0000, 400, 300 }, Case { 0x80ff0000, 401, 299 } })
    {
        showBackgroundOnly (settings);
        usePlainBackground (settings, c.colour);
        settings.setValue (P::cv_aspect, 1);

        CanvasView view (engine);
        view.setSize (c.w, c.h);
        const auto canvas = view.createComponentSnapshot (view.getLocalBounds());

        // The reference is black with the colour filled over the canvas area. Half-transparent red
        // must therefore blend with black inside the canvas, and the letterbox must stay black.
        auto expected = makeImage (c.w, c.h, juce::Colours::black);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colour (c.colour));
            g.fillRect (view.getCanvasArea());
        }

        // Sampled at the centre, at the left letterbox edge, and at the pixel the canvas's
        // top-left corner falls in.
        for (const auto p : { juce::Point<int> (c.w / 2, c.h / 2), juce::Point<int> (0, c.h / 2),
                              view.getCanvasArea().getSmallestIntegerContainer().getTopLeft() })
            EXPECT_EQ (canvas.getPixelAt (p.x, p.y).getARGB(), expected.getPixelAt (p.x, p.y).getARGB())
                << std::hex << c.colour << " at " << p.x << ", " << p.y << " in " << std::dec << c.w << "x" << c.h;
    }
}

TEST_F (CanvasViewTest, StatusMessageReplacesTheCanvas)
{
    showBackgroundOnly (settings);
    usePlainBackground (settings, 0xffff0000);
    settings.setValue (P::cv_aspect, 1);

    CanvasView view (engine);
    view.setSize (400, 300); // canvas (50, 0, 300, 300)

    auto canvas = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (canvas.getPixelAt (0, 150).getARGB(), 0xff000000u);    // letterbox
    EXPECT_EQ (canvas.getPixelAt (200, 20).getARGB(), 0xffff0000u);   // the look's background

    // A non-empty statusMessage replaces the canvas drawing with a panel in the theme's colours;
    // the letterbox around it is unchanged.
    view.statusMessage = "The canvas is open in the pop-out record window.";
    auto message = view.createComponentSnapshot (view.getLocalBounds());

    EXPECT_EQ (message.getPixelAt (0, 150).getARGB(), 0xff000000u);
    // The outline sits on the canvas's first and last columns: 50 and 349 for a canvas 300 wide
    // starting at x 50.
    EXPECT_EQ (message.getPixelAt (50, 150), kThemeOutline);
    EXPECT_EQ (message.getPixelAt (349, 150), kThemeOutline);
    EXPECT_EQ (message.getPixelAt (200, 20), kThemeWidget);

    int textPixels = 0;

    // The band 70..329 by 130..169 around the canvas centre must hold enough non-background pixels
    // to show that text was drawn.
    for (int y = 130; y < 170; ++y)
        for (int x = 70; x < 330; ++x)
            if (message.getPixelAt (x, y) != kThemeWidget)
                ++textPixels;

    EXPECT_GT (textPixels, 50);

    // A grid every 7 pixels over the whole canvas finds no red, so the look's background is not
    // drawn anywhere under the panel.
    for (int y = 0; y < 300; y += 7)
        for (int x = 50; x < 350; x += 7)
            EXPECT_NE (message.getPixelAt (x, y).getARGB(), 0xffff0000u);
}

//==============================================================================
// A real context on the test's virtual display: its only OpenGL is Mesa's software driver, which
// the check must refuse, after which the view draws without OpenGL for good.
TEST_F (CanvasViewTest, RealSoftwareContextIsRefused)
{
    // A plain CanvasView, so the OpenGL thread judges the real driver itself. Attaching relies on
    // the fixture's probe.
    CanvasView view (engine);
    showOnDesktop (view);
    view.setGpuEnabled (true);
    ASSERT_TRUE (view.gpuAttached);

    // Waits for either a verdict or the watchdog, up to 60000 as runMessageLoopUntil counts it.
    // Checking for 2 afterwards tells a judged context from one given up on.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view.glCheckState.load() != 0 || view.gpuFailed; }, 60000));
    EXPECT_EQ (view.glCheckState.load(), 2) << "the context was made and judged, not given up by the watchdog";

    // gpuFailed can lag the stored verdict, so the loop runs again until it is set.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view.gpuFailed; }, 60000));
    EXPECT_FALSE (view.gpuAttached);
    EXPECT_FALSE (view.openGLContext.isAttached());
    EXPECT_FALSE (view.isTimerRunning());

    // With the GPU already failed, turning the path off keeps it detached.
    view.setGpuEnabled (false);
    EXPECT_FALSE (view.gpuAttached);
}
} // namespace
