#include "engine/view/CanvasView.h"

#include <cmath>

#include "core/FontLibrary.h"
#include "core/ThemeColours.h"
#include "engine/view/DisplayProbe.h"
#include "engine/RenderContext.h"
#include "engine/VisualEngine.h"

#include <cstdlib>

namespace zov
{
std::function<bool()> CanvasView::hardwareOpenGLProbe = displayOffersHardwareOpenGL;

CanvasView::CanvasView (VisualEngine& engineToDraw)
    : engine (&engineToDraw)
{
    setOpaque (true);
    openGLContext.setComponentPaintingEnabled (true);
    openGLContext.setContinuousRepainting (false);
}

CanvasView::~CanvasView()
{
    stopTimer();

    if (gpuAttached)
        openGLContext.detach();
}

bool CanvasView::isAcceptableOpenGL (const juce::String& renderer, const juce::String& version,
                                     const juce::String& shadingLanguageVersion)
{
    // The shading language version is read the way the framework reads it: digits and dots only.
    const auto glsl = shadingLanguageVersion.retainCharacters ("1234567890.").getDoubleValue();
    const auto majorVersion = std::strtol (version.toRawUTF8(), nullptr, 10);

    // A software renderer draws the same picture as the normal one at several times its CPU
    // cost and memory, so it counts as no OpenGL at all.
    const auto isSoftware = renderer.contains ("GDI Generic")
                         || renderer.containsIgnoreCase ("llvmpipe")
                         || renderer.containsIgnoreCase ("softpipe")
                         || renderer.containsIgnoreCase ("swrast")
                         || renderer.containsIgnoreCase ("Software Rasterizer"); // how swrast names itself

    return renderer.isNotEmpty()
        && ! isSoftware
        && majorVersion >= 2
        && glsl >= 1.1;
}

void CanvasView::setGpuEnabled (bool shouldBeEnabled)
{
    gpuEnabled = shouldBeEnabled;
    updateOpenGLAttachment();
}

void CanvasView::setGpuSuppressed (bool shouldBeSuppressed)
{
    gpuSuppressed = shouldBeSuppressed;
    updateOpenGLAttachment();
}

void CanvasView::updateOpenGLAttachment()
{
    auto want = gpuEnabled && ! gpuSuppressed && ! gpuFailed;

    // Without hardware a context could only be refused, after loading the software driver for
    // good: decide without one.
    if (want && ! gpuAttached && hardwareOpenGLProbe != nullptr && ! hardwareOpenGLProbe())
    {
        gpuFailed = true;
        want = false;
    }

    if (want == gpuAttached)
        return;

    if (want)
    {
        glCheckState.store (0);
        watchdogTicks = 0;
        openGLContext.setRenderer (this);
        openGLContext.attachTo (*this);
        startTimer (kGlWatchdogIntervalMs);
    }
    else
    {
        stopTimer();

        if (openGLContext.isAttached())
            openGLContext.detach();

        openGLContext.setRenderer (nullptr);
    }

    gpuAttached = want;
    repaint();

    // The owner's info line names the renderer in use.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

juce::Rectangle<float> CanvasView::getCanvasArea() const
{
    return fitAspect (getLocalBounds().toFloat(), engine->getAspectRatio());
}

void CanvasView::paint (juce::Graphics& g)
{
    if (onPaint != nullptr)
        onPaint();

    const auto area = getCanvasArea();

    {
        // An opaque first colour hides whatever lies under the canvas's whole pixels, so the
        // black goes on the bars and the canvas edges only: a full-size fill saved per frame.
        juce::Graphics::ScopedSaveState state (g);

        if (statusMessage.isEmpty() && engine->getBackgroundBaseColour().isOpaque())
            g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()), (int) std::ceil (area.getY()),
                                                                           (int) std::floor (area.getRight()), (int) std::floor (area.getBottom())));

        g.fillAll (juce::Colour (0xff000000));
    }

    if (statusMessage.isEmpty())
    {
        RenderOptions options;
        options.showGuides = ! cleanMode;
        options.showPlaceholders = ! cleanMode;
        VisualEngine::render (g, area, *engine, options);
        engine->framesPainted.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    g.setColour (kThemeWidget);
    g.fillRect (area);
    g.setColour (kThemeOutline);
    g.drawRect (area, 1.0f);

    g.setColour (kThemeTextDim);

    if (auto* fonts = FontLibrary::getInstance())
        g.setFont (fonts->getFont ("Inter Bold", 14.0f));
    else
        g.setFont (juce::Font (14.0f, juce::Font::bold));

    const juce::Rectangle<int> textBox (juce::roundToInt (area.getX() + 20.0f),
                                        juce::roundToInt (area.getY() + 20.0f),
                                        juce::roundToInt (juce::jmax (area.getWidth() - 40.0f, 0.0f)),
                                        juce::roundToInt (juce::jmax (area.getHeight() - 40.0f, 0.0f)));
    g.drawFittedText (statusMessage, textBox, juce::Justification::centred, 4);
}

void CanvasView::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && onPopupMenu != nullptr)
        onPopupMenu (e);
}

void CanvasView::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick != nullptr)
        onDoubleClick();
}

void CanvasView::newOpenGLContextCreated()
{
    using namespace juce::gl;

    auto glText = [] (GLenum name)
    {
        const auto* text = glGetString (name);
        return text != nullptr ? juce::String (reinterpret_cast<const char*> (text)) : juce::String();
    };

    const auto accepted = isAcceptableOpenGL (glText (GL_RENDERER), glText (GL_VERSION),
                                              glText (GL_SHADING_LANGUAGE_VERSION));
    glCheckState.exchange (accepted ? 1 : 2);
}

void CanvasView::timerCallback()
{
    switch (glCheckState.load())
    {
        case 1:
            stopTimer();
            return;

        case 2:
            giveUpOpenGL();
            return;

        default:
            break;
    }

    // The framework cannot create the context while the view is hidden or empty (as right after
    // the editor is built), so only ticks where it could have answered count against the driver.
    if (! isShowing() || getLocalBounds().isEmpty())
        return;

    if (++watchdogTicks >= kGlWatchdogMaxTicks)
        giveUpOpenGL();
}

void CanvasView::giveUpOpenGL()
{
    gpuFailed = true;
    updateOpenGLAttachment();
}
} // namespace zov
