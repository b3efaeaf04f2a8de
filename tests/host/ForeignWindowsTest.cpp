// The plug-in's editor in a toolkit host whose X error handler ends the process on any error, as
// GTK's does: an X request from the plug-in that fails on a window it does not own, or on its own
// window after the host destroyed the window around it, takes the whole host down. The test
// hosts the view itself (IPlugView with an IPlugFrame and the host's run loop), so that it
// decides when its windows go and which focus messages arrive, and records every X error.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/MessageLoop.h" // the host tests build without the project include path

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "../support/XErrorRecorder.h"

#include <dlfcn.h>

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
using namespace Steinberg;

//==============================================================================
/** The host's run loop as the plug-in sees it through its frame: the plug-in's file descriptors
    and timers are served by this process's message loop. */
class HostRunLoop final : public Linux::IRunLoop
{
public:
    ~HostRunLoop()
    {
        for (const auto& entry : handlers)
            juce::LinuxEventLoop::unregisterFdCallback (entry.first);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        auto& list = handlers[fd];

        if (list.empty())
            juce::LinuxEventLoop::registerFdCallback (fd, [this] (int descriptor)
            {
                const auto copy = handlers[descriptor];

                for (auto* h : copy)
                    h->onFDIsSet (descriptor);
            });

        list.push_back (handler);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        for (auto it = handlers.begin(); it != handlers.end();)
        {
            auto& list = it->second;
            list.erase (std::remove (list.begin(), list.end(), handler), list.end());

            if (list.empty())
            {
                juce::LinuxEventLoop::unregisterFdCallback (it->first);
                it = handlers.erase (it);
            }
            else
            {
                ++it;
            }
        }

        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        if (handler == nullptr || ms == 0)
            return kInvalidArgument;

        timers.emplace_back (handler, (int) ms);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.remove_if ([handler] (const TimerCaller& t) { return t.handler == handler; });
        return kResultTrue;
    }

    uint32 PLUGIN_API addRef() override  { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }

private:
    struct TimerCaller : private juce::Timer
    {
        TimerCaller (Linux::ITimerHandler* h, int ms) : handler (h) { startTimer (ms); }
        ~TimerCaller() override { stopTimer(); }
        void timerCallback() override { handler->onTimer(); }
        Linux::ITimerHandler* handler;
    };

    std::unordered_map<Linux::FileDescriptor, std::vector<Linux::IEventHandler*>> handlers;
    std::list<TimerCaller> timers;
};

//==============================================================================
/** The test's own connection: the host's windows and the messages a host and its toolkit send. */
class HostDisplay
{
public:
    HostDisplay() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
        {
            xembed = XInternAtom (display, "_XEMBED", False);
            protocols = XInternAtom (display, "WM_PROTOCOLS", False);
            takeFocus = XInternAtom (display, "WM_TAKE_FOCUS", False);

            // A desktop's window manager has made this atom long before any host starts; the bare
            // test display has none, and the framework asks for the property by it.
            XInternAtom (display, "WM_STATE", False);
        }
    }

    ~HostDisplay() { if (display != nullptr) XCloseDisplay (display); }

    Display* get() const { return display; }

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

    /** The plug-in's window in the host's window, once it is there and can be seen. */
    ::Window viewableChildOf (::Window parent)
    {
        ::Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned int count = 0;
        ::Window found = 0;

        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && found == 0; ++i)
            {
                XWindowAttributes attributes {};

                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                    found = children[i];
            }

            XFree (children);
        }

        return found;
    }

    void setFocus (::Window window)
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    /** The focus messages an XEmbed embedder (a toolkit's socket) sends to the window it holds. */
    void sendXEmbed (::Window window, long message, long detail = 0)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = xembed;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[2] = detail;
        XSendEvent (display, window, False, NoEventMask, &event);
    }

    /** A window manager's offer of the focus. */
    void sendTakeFocus (::Window window)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) takeFocus;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
    }

    /** A synthesized focus change, as some hosts send to the window they embed. */
    void sendFocusChange (::Window window, bool in)
    {
        XEvent event {};
        event.xfocus.type = in ? FocusIn : FocusOut;
        event.xfocus.window = window;
        event.xfocus.mode = NotifyNormal;
        event.xfocus.detail = NotifyNonlinear;
        XSendEvent (display, window, False, FocusChangeMask, &event);
    }

    void flush() { XSync (display, False); }

    static constexpr long xembedFocusIn = 4, xembedFocusOut = 5, xembedWindowActivate = 1, xembedWindowDeactivate = 2;

private:
    Display* display;
    Atom xembed = None, protocols = None, takeFocus = None;
};

//==============================================================================
/** Another top-level window of the host (a preferences window, say), made of nested windows as a
    toolkit makes them, which takes the focus and is destroyed again and again on a connection and
    thread of its own, as a host and its window manager do while the plug-in handles its focus
    messages. */
class FocusThief
{
public:
    FocusThief() : thread ([this] { run(); }) {}

    ~FocusThief()
    {
        running = false;
        thread.join();
    }

    int windowsDestroyed() const { return destroyed.load(); }

private:
    static constexpr int kDepth = 24;

    void run()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        std::mt19937 random (30);
        std::uniform_int_distribution<int> pause (0, 1500);

        while (running)
        {
            const auto top = XCreateSimpleWindow (display, DefaultRootWindow (display), 1000, 600, 300, 200, 0, 0, 0);
            auto inner = top;

            for (int i = 0; i < kDepth; ++i)
            {
                inner = XCreateSimpleWindow (display, inner, 1, 1, (unsigned) (280 - i * 2), (unsigned) (180 - i * 2), 0, 0, 0);
                XMapWindow (display, inner);
            }

            XMapWindow (display, top);
            XSetInputFocus (display, inner, RevertToParent, CurrentTime);
            XSync (display, False);

            std::this_thread::sleep_for (std::chrono::microseconds (pause (random)));

            XDestroyWindow (display, top);
            XSync (display, False);
            ++destroyed;
        }

        XCloseDisplay (display);
    }

    std::atomic<bool> running { true };
    std::atomic<int> destroyed { 0 };
    std::thread thread;
};

//==============================================================================
/** The plug-in loaded through the framework's hosting, with an edit controller of the test's own
    connected to its component, so that the test holds the view and its frame. */
class HostedView final : public IPlugFrame
{
public:
    HostedView()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, KADO_VST3_BUNDLE_PATH);

        if (types.size() != 1)
            return;

        juce::String error;
        plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);

        if (plugin == nullptr)
            return;

        struct ComponentFinder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Vst::IComponent* component = nullptr;
        } finder;

        plugin->getExtensions (finder);

        const auto library = juce::File (KADO_VST3_BUNDLE_PATH).getChildFile ("Contents/x86_64-linux/KADO.so");
        module = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW);

        if (finder.component == nullptr || module == nullptr)
            return;

        using GetFactory = IPluginFactory* (PLUGIN_API*)();
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        TUID controllerId {};

        if (getFactory == nullptr || finder.component->getControllerClassId (controllerId) != kResultTrue)
            return;

        auto* factory = getFactory();

        if (factory == nullptr
            || factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultTrue
            || controller == nullptr)
            return;

        controller->initialize (nullptr);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerConnection);
        finder.component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentConnection);

        if (controllerConnection != nullptr && componentConnection != nullptr)
            controllerConnection->connect (componentConnection);

        factory->release();
    }

    virtual ~HostedView()
    {
        if (view != nullptr)
            closeView();

        if (controllerConnection != nullptr)
        {
            controllerConnection->disconnect (componentConnection);
            controllerConnection->release();
        }

        if (componentConnection != nullptr)
            componentConnection->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        plugin.reset();

        if (module != nullptr)
            dlclose (module);
    }

    bool isReady() const { return controller != nullptr && controllerConnection != nullptr; }

    /** The view made and put into the host's window, as a host opens a plug-in window. */
    bool openIn (::Window hostWindow)
    {
        view = controller->createView (Vst::ViewType::kEditor);

        if (view == nullptr)
            return false;

        view->setFrame (this);
        ViewRect size {};
        view->getSize (&size);
        currentHostWindow = hostWindow;

        if (view->attached ((void*) hostWindow, kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return false;

        return true;
    }

    /** The view's removal, as a host does when its plug-in window closes. */
    void closeView()
    {
        view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
        currentHostWindow = 0;
    }

    Display* sizingDisplay = nullptr; // the host's connection, for resizing its window

    // IPlugFrame
    tresult PLUGIN_API resizeView (IPlugView* resized, ViewRect* newSize) override
    {
        if (resized == nullptr || newSize == nullptr)
            return kInvalidArgument;

        if (sizingDisplay != nullptr && currentHostWindow != 0)
        {
            XResizeWindow (sizingDisplay, currentHostWindow, (unsigned) newSize->getWidth(), (unsigned) newSize->getHeight());
            XSync (sizingDisplay, False);
        }

        return resized->onSize (newSize);
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = &runLoop;
            return kResultTrue;
        }

        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultTrue;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override  { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    void* module = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
    Vst::IConnectionPoint* componentConnection = nullptr;
    IPlugView* view = nullptr;
    ::Window currentHostWindow = 0;
    HostRunLoop runLoop;
};

//==============================================================================
enum class Teardown
{
    hostWindowFirst,            // the host destroys its window, then removes the view at once
    hostWindowFirstThenEvents,  // ... after its event loop turned once in between
    viewFirst                   // the view is removed, then the host destroys its window
};

const char* nameOf (Teardown t)
{
    switch (t)
    {
        case Teardown::hostWindowFirst:           return "host window destroyed, then the view removed";
        case Teardown::hostWindowFirstThenEvents: return "host window destroyed, events, then the view removed";
        case Teardown::viewFirst:                 return "view removed, then the host window destroyed";
    }

    return "";
}
} // namespace

//==============================================================================
// The focus moves into the editor, then to another window of the host that the host (and its
// window manager) destroys while the editor handles the focus messages; then the plug-in window
// closes in each order a host uses. Not one X error may arise, on any connection.
TEST (ForeignWindows, FocusMovingToWindowsThatGoAndTheHostWindowClosingRaiseNoXError)
{
    zov::XErrorRecorder errors;
    HostDisplay host;
    ASSERT_NE (host.get(), nullptr);

    HostedView hosted;
    ASSERT_TRUE (hosted.isReady());
    hosted.sizingDisplay = host.get();

    constexpr int kCycles = 36;
    const Teardown orders[] = { Teardown::hostWindowFirst, Teardown::hostWindowFirstThenEvents, Teardown::viewFirst };
    int focusMessages = 0;

    FocusThief thief;

    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        const auto order = orders[cycle % 3];
        SCOPED_TRACE (testing::Message() << "cycle " << cycle << ", " << nameOf (order));

        const auto hostWindow = host.createTopLevel (960, 560);
        ASSERT_TRUE (hosted.openIn (hostWindow));

        ::Window pluginWindow = 0;
        ASSERT_TRUE (zov::runMessageLoopUntil ([&] { return (pluginWindow = host.viewableChildOf (hostWindow)) != 0; }, 10000));

        // Into the editor (a click's focus, the embedder's message), then away to the other
        // window of the host and back, while that window keeps going and coming.
        for (int step = 0; step < 40; ++step)
        {
            if (step % 8 == 0)
                host.setFocus (pluginWindow);

            host.sendXEmbed (pluginWindow, step % 2 == 0 ? HostDisplay::xembedFocusIn : HostDisplay::xembedFocusOut);
            host.sendXEmbed (pluginWindow, step % 2 == 0 ? HostDisplay::xembedWindowActivate : HostDisplay::xembedWindowDeactivate);
            host.sendFocusChange (pluginWindow, step % 2 == 0);
            host.flush();
            focusMessages += 3;
            zov::runMessageLoop (2);
        }

        // Messages still on their way when the window goes.
        host.setFocus (pluginWindow);
        host.sendTakeFocus (pluginWindow);
        host.sendXEmbed (pluginWindow, HostDisplay::xembedFocusOut);
        host.sendFocusChange (pluginWindow, false);
        host.flush();

        switch (order)
        {
            case Teardown::hostWindowFirst:
                host.destroy (hostWindow);
                hosted.closeView();
                break;

            case Teardown::hostWindowFirstThenEvents:
                host.destroy (hostWindow);
                zov::runMessageLoop (40);
                hosted.closeView();
                break;

            case Teardown::viewFirst:
                hosted.closeView();
                host.destroy (hostWindow);
                break;
        }

        zov::runMessageLoop (10);

        const auto found = errors.take();
        ASSERT_TRUE (found.empty()) << zov::XErrorRecorder::summarise (found);
    }

    zov::runMessageLoop (100);
    const auto found = errors.take();
    EXPECT_TRUE (found.empty()) << zov::XErrorRecorder::summarise (found);
    EXPECT_GT (thief.windowsDestroyed(), kCycles) << "the other window did not come and go";
    EXPECT_GT (focusMessages, 0);
}
