#pragma once

#include <atomic>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

namespace zov
{
class VisualEngine;

/**
    Shows the canvas letterboxed in its bounds, or a status message instead of it.

    It can draw through OpenGL: while its owner wants the GPU path, it attaches a context and
    checks the driver's strings on the OpenGL thread. A rejected driver, or one that does not
    answer within the watchdog's time, sends the view back to the normal renderer for good. So
    does a display that cannot draw OpenGL in hardware at all, found before any context is made.
*/
class CanvasView : public juce::Component,
                   public juce::OpenGLRenderer,
                   public juce::Timer
{
public:
    static constexpr int kGlWatchdogIntervalMs = 250;
    static constexpr int kGlWatchdogMaxTicks = 12;

    explicit CanvasView (VisualEngine&);
    ~CanvasView() override;

    /** The OpenGL verdict on a driver: false for no renderer, a software renderer (Windows'
        "GDI Generic"; Mesa's llvmpipe, softpipe and swrast on Linux), a GL version below 2 or a
        shading language below 1.1. */
    static bool isAcceptableOpenGL (const juce::String& renderer, const juce::String& version,
                                    const juce::String& shadingLanguageVersion);

    /** Attaches or detaches the OpenGL context to match the three GPU flags. */
    void updateOpenGLAttachment();
    void setGpuEnabled (bool shouldBeEnabled);

    /** Asked before a context is attached: false sends the view to the normal renderer for good
        without making one. displayOffersHardwareOpenGL by default; tests of the OpenGL path on
        a display without hardware put their own answer here. */
    static std::function<bool()> hardwareOpenGLProbe;
    void setGpuSuppressed (bool shouldBeSuppressed);

    /** The letterboxed canvas rectangle in this view's coordinates. */
    juce::Rectangle<float> getCanvasArea() const;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    void timerCallback() override;

    std::function<void()> onDoubleClick;

    /** Called at the start of every paint (on the OpenGL thread, under the message manager's
        lock, while the context draws). */
    std::function<void()> onPaint;
    std::function<void (const juce::MouseEvent&)> onPopupMenu;

    VisualEngine* engine = nullptr;
    juce::OpenGLContext openGLContext;
    bool gpuAttached = false;
    bool gpuEnabled = false;
    bool gpuSuppressed = false;
    bool gpuFailed = false;             // sticky for the life of the view
    std::atomic<int> glCheckState { 0 }; // 0 pending, 1 accepted, 2 rejected (OpenGL thread writes)
    int watchdogTicks = 0;
    bool cleanMode = false;
    juce::String statusMessage;

private:
    void giveUpOpenGL();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CanvasView)
};
} // namespace zov
