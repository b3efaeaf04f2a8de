// Several instances of the built plug-in in one host process, each with its editor open on the
// test display: closing one editor, or removing one instance, must leave every other editor
// drawing and answering clicks. The framework's host hands all plug-in views one run loop, the
// way hosts do, and the plug-in's drawing, timers and input all arrive through it.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/MessageLoop.h" // the host tests build without the project include path
#include "HostedState.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
// The plug-in's smallest editor: three of them fit side by side and below each other on the
// test display without covering each other, so each window's pixels are its own.
constexpr int kEditorWidth = 960;
constexpr int kEditorHeight = 540;

// Where the editor puts its five clip-format buttons at that size: right of the top bar, before
// the CLEAN and POP-OUT buttons. At the smallest size the top bar is at its tightest: the buttons
// are 38 pixels wide with 2 between them.
constexpr int kFormatButtonsTop = 21;
constexpr int kFormatButtonsHeight = 32;
constexpr int kFormatButtonWidth = 38;
constexpr int kFormatButtonGap = 2;
constexpr int kLastFormatButtonRight = kEditorWidth - 158;
constexpr int kNumFormats = 5;

juce::Point<int> formatButtonCentre (int format)
{
    const auto right = kLastFormatButtonRight - (kNumFormats - 1 - format) * (kFormatButtonWidth + kFormatButtonGap);
    return { right - kFormatButtonWidth / 2, kFormatButtonsTop + kFormatButtonsHeight / 2 };
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, KADO_VST3_BUNDLE_PATH);

    if (types.size() != 1)
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

using zov::host::pluginStateOf;

int formatOf (juce::AudioPluginInstance& plugin)
{
    const auto state = pluginStateOf (plugin);
    const auto* look = state != nullptr ? state->getChildByName ("VISUAL") : nullptr;
    return look != nullptr ? look->getIntAttribute ("cv_aspect", -1) : -1;
}

juce::Rectangle<int> savedEditorSizeOf (juce::AudioPluginInstance& plugin)
{
    const auto state = pluginStateOf (plugin);
    const auto* ui = state != nullptr ? state->getChildByName ("UI") : nullptr;
    return ui != nullptr ? juce::Rectangle<int> (ui->getIntAttribute ("w"), ui->getIntAttribute ("h")) : juce::Rectangle<int>();
}

//==============================================================================
/** The test's own connection to the display: reads what is on screen and clicks like a user. */
class Screen
{
public:
    Screen() : display (XOpenDisplay (nullptr)) {}
    ~Screen() { if (display != nullptr) XCloseDisplay (display); }

    bool isOpen() const { return display != nullptr; }

    /** A digest of the pixels shown in area (screen coordinates). */
    juce::uint64 digest (juce::Rectangle<int> area)
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

        if (image == nullptr)
            return 0;

        // FNV-1a over the rows the server sent, padding left out.
        juce::uint64 hash = 14695981039346656037ull;

        for (int y = 0; y < image->height; ++y)
        {
            const auto* row = reinterpret_cast<const unsigned char*> (image->data) + y * image->bytes_per_line;

            for (int i = 0; i < image->width * image->bits_per_pixel / 8; ++i)
                hash = (hash ^ row[i]) * 1099511628211ull;
        }

        XDestroyImage (image);
        return hash;
    }

    void click (juce::Point<int> at)
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }

private:
    Display* display;
};

//==============================================================================
/** One instance in the host with, while it is open, its editor in a window of its own. */
struct HostedPlugin
{
    explicit HostedPlugin (juce::Point<int> windowPosition) : plugin (loadPlugin()), position (windowPosition) {}

    ~HostedPlugin() { closeEditor(); }

    void openEditor()
    {
        editor.reset (plugin->createEditorIfNeeded());

        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (position);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->setSize (kEditorWidth, kEditorHeight);
    }

    void closeEditor() { editor.reset(); }

    juce::Rectangle<int> screenArea() const { return { position.x, position.y, kEditorWidth, kEditorHeight }; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Point<int> position;
};

// Side by side, then below: no window covers another.
const juce::Point<int> kWindowPositions[] { { 0, 0 }, { kEditorWidth, 0 }, { 0, kEditorHeight } };

class SharedEditors : public ::testing::Test
{
protected:
    void load (int count)
    {
        ASSERT_TRUE (screen.isOpen());

        for (int i = 0; i < count; ++i)
        {
            plugins.push_back (std::make_unique<HostedPlugin> (kWindowPositions[i]));
            ASSERT_NE (plugins.back()->plugin, nullptr);
        }
    }

    void openEditor (HostedPlugin& hosted)
    {
        hosted.openEditor();
        ASSERT_NE (hosted.editor, nullptr);

        // The plug-in has taken the size the host asked for and keeps it in its state.
        ASSERT_TRUE (zov::runMessageLoopUntil ([&] { return savedEditorSizeOf (*hosted.plugin) == juce::Rectangle<int> (kEditorWidth, kEditorHeight); },
                                       10000))
            << "the editor did not take its size";
    }

    /** Whether the window's pixels keep changing: several new pictures over at least half a
        second. A frozen editor never gets there and fails at the time limit. */
    bool keepsPainting (const HostedPlugin& hosted)
    {
        const auto area = hosted.screenArea();
        auto last = screen.digest (area);
        int changes = 0;
        double firstChangeMs = 0.0, lastChangeMs = 0.0;

        return zov::runMessageLoopUntil ([&]
        {
            const auto now = screen.digest (area);

            if (now != last)
            {
                lastChangeMs = juce::Time::getMillisecondCounterHiRes();
                firstChangeMs = changes++ == 0 ? lastChangeMs : firstChangeMs;
                last = now;
            }

            return changes >= 5 && lastChangeMs - firstChangeMs >= 500.0;
        }, 10000);
    }

    /** Whether a click on one of the editor's clip-format buttons reaches the plug-in. */
    bool answersClicks (HostedPlugin& hosted)
    {
        const auto before = formatOf (*hosted.plugin);
        const auto wanted = (before + 1) % kNumFormats;
        screen.click (hosted.position + formatButtonCentre (wanted));
        return zov::runMessageLoopUntil ([&] { return formatOf (*hosted.plugin) == wanted; }, 10000);
    }

    void checkOpenEditorsWork (const char* when)
    {
        for (size_t i = 0; i < plugins.size(); ++i)
        {
            if (plugins[i] == nullptr || plugins[i]->editor == nullptr)
                continue;

            SCOPED_TRACE (testing::Message() << "editor " << i << " " << when);
            ASSERT_TRUE (keepsPainting (*plugins[i])) << "its window stopped changing";
            ASSERT_TRUE (answersClicks (*plugins[i])) << "a click on it did nothing";
        }
    }

    /** All editors open; the one at goesFirst is closed, then reopened, then its instance is
        removed with the editor open (the editor first, as hosts do), then the others are removed
        one by one: after each step every editor left keeps drawing and taking clicks. */
    void closeAndRemoveOne (int count, size_t goesFirst)
    {
        ASSERT_NO_FATAL_FAILURE (load (count));

        for (auto& hosted : plugins)
            ASSERT_NO_FATAL_FAILURE (openEditor (*hosted));

        ASSERT_NO_FATAL_FAILURE (checkOpenEditorsWork ("with all open"));

        plugins[goesFirst]->closeEditor();
        ASSERT_NO_FATAL_FAILURE (checkOpenEditorsWork ("after one editor closed"));

        ASSERT_NO_FATAL_FAILURE (openEditor (*plugins[goesFirst]));
        ASSERT_NO_FATAL_FAILURE (checkOpenEditorsWork ("after it opened again"));

        plugins[goesFirst].reset();
        ASSERT_NO_FATAL_FAILURE (checkOpenEditorsWork ("after one instance was removed"));

        // The others go in the order they came, each with its editor open.
        for (auto& hosted : plugins)
        {
            if (hosted != nullptr)
            {
                hosted.reset();
                ASSERT_NO_FATAL_FAILURE (checkOpenEditorsWork ("after another instance was removed"));
            }
        }
    }

    void TearDown() override
    {
        for (auto& hosted : plugins)
            if (hosted != nullptr)
                hosted->closeEditor();

        plugins.clear();
        zov::runMessageLoop (100);
    }

    Screen screen;
    std::vector<std::unique_ptr<HostedPlugin>> plugins;
};

TEST_F (SharedEditors, TwoInstancesOneGoes)
{
    closeAndRemoveOne (2, 0);
}

TEST_F (SharedEditors, ThreeInstancesTheMiddleOneGoesFirst)
{
    closeAndRemoveOne (3, 1);
}
} // namespace
