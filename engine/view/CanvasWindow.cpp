/*
 * Builds the record window around its own CanvasView and turns menu picks and keys into exact
 * canvas sizes. fitToScreen and the menu's sizes both end in setCanvasSize, which sizes the window
 * including its border and locks the resize ratio. The aspect field keeps the ratio last fitted,
 * so refreshAspect refits only when the engine's ratio moves. The window shows the view without
 * owning it, and its destructor detaches OpenGL before deleting the view.
 */
#include "engine/view/CanvasWindow.h"
#include "engine/view/CanvasView.h"
#include "engine/VisualEngine.h"

namespace zov
{
namespace
{
// Menu ids start at 1 because a dismissed menu answers 0. Size entries take firstSizeItem plus
// their index in kMenuShortSides, and the handler reverses that.
enum MenuItem
{
    fitItem = 1,
    fullScreenItem = 2,
    alwaysOnTopItem = 3,
    closeItem = 4,
    firstSizeItem = 10
};
} // namespace

CanvasWindow::CanvasWindow (VisualEngine& engineToShow, bool gpuEnabled)
    : juce::DocumentWindow (juce::String ("KADO") + " - Record Canvas", juce::Colours::black,
                            juce::DocumentWindow::maximiseButton | juce::DocumentWindow::closeButton, true),
      engine (&engineToShow)
{
    setUsingNativeTitleBar (true);

    view = std::make_unique<CanvasView> (engineToShow);
    // In this view's paint, cleanMode turns off guides and placeholders.
    view->cleanMode = true;
    view->repaint();
    view->onDoubleClick = [this] { toggleFullScreen(); };
    view->onPopupMenu = [this] (const juce::MouseEvent&) { showSizeMenu(); };

    // The window shows the view but must not delete it: the view's OpenGL context has to be
    // detached before the view goes, which the destructor does in order.
    setContentNonOwned (view.get(), false);

    setResizable (true, false);
    setResizeLimits (kMinWindowSide, kMinWindowSide, kMaxWindowSide, kMaxWindowSide);
    setWantsKeyboardFocus (true);

    fitToScreen();
    setVisible (true);

    view->gpuEnabled = gpuEnabled;
    view->updateOpenGLAttachment();

    toFront (true);
    grabKeyboardFocus();
}

CanvasWindow::~CanvasWindow()
{
    // Clearing the flag and updating detaches the context and stops the watchdog timer while the
    // view still exists; only after that is the view removed from the window and deleted.
    view->gpuEnabled = false;
    view->updateOpenGLAttachment();
    clearContentComponent();
    view.reset();
}

//==============================================================================
juce::Rectangle<int> CanvasWindow::getMainUserArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    // With no primary display, a 1280 x 800 area at the origin is used, so fitting still yields a
    // size.
    return { 1280, 800 };
}

juce::Point<int> CanvasWindow::getFitSize (juce::Rectangle<int> userArea, float ratio)
{
    const auto available = juce::Point<float> ((float) juce::jmax (0, userArea.getWidth() - kFitMarginX),
                                               (float) juce::jmax (0, userArea.getHeight() - kFitMarginY));

    // The fit is height-bound when the room is wider than the ratio. For example, a 1920 x 1080
    // area at 16:9 leaves 1880 x 1000; since 1.88 > 1.78, the size is 1778 x 1000. The jmax keeps
    // a zero-height area from dividing by 0.
    auto size = available.x / juce::jmax (available.y, 1.0f) > ratio
                    ? juce::Point<float> (available.y * ratio, available.y)
                    : juce::Point<float> (available.x, available.x / ratio);

    const auto shortSide = juce::jmin (size.x, size.y);

    // For example, 9:16 in a 3840 x 2160 area fits 1170 x 2080; its short side of 1170 is over
    // 1080, so it scales to 1080 x 1920.
    if (shortSide > (float) kNativeCanvasSide)
        size *= (float) kNativeCanvasSide / shortSide;

    return { juce::roundToInt (size.x), juce::roundToInt (size.y) };
}

juce::Point<int> CanvasWindow::getMenuSize (float ratio, int shortSide)
{
    // In portrait, the width is the short side: 720 at 9:16 gives 720 x 1280. A ratio of 1 or more
    // takes the landscape branch, so 1080 at 16:9 gives 1920 x 1080.
    if (ratio < 1.0f)
        return { shortSide, juce::roundToInt ((float) shortSide / ratio) };

    return { juce::roundToInt (ratio * (float) shortSide), shortSide };
}

void CanvasWindow::fitToScreen()
{
    aspect = engine->getAspectRatio();
    const auto area = getMainUserArea();
    const auto size = getFitSize (area, aspect);
    setCanvasSize (size.x, size.y);

    // Centred in the area just measured: the framework's own centring assumes a main display
    // and would crash without one.
    setBounds (area.withSizeKeepingCentre (getWidth(), getHeight()));
}

void CanvasWindow::setCanvasSize (int w, int h)
{
    // Full screen is left first so that the new size takes effect on the normal window.
    if (isFullScreen())
        setFullScreen (false);

    // Set by hand rather than by content size, so that sizes from a tiny screen still stop at the
    // resize limits instead of shrinking the window to nothing.
    const auto border = getContentComponentBorder();
    setSize (juce::jlimit (kMinWindowSide, kMaxWindowSide, w + border.getLeftAndRight()),
             juce::jlimit (kMinWindowSide, kMaxWindowSide, h + border.getTopAndBottom()));

    // The ratio must be a floating-point division: integer sizes would truncate it to 0 for
    // every portrait format, which unlocks the ratio altogether.
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio (w > 0 && h > 0 ? (double) w / (double) h : 0.0);
}

void CanvasWindow::refreshAspect()
{
    // The tolerance of 0.001 keeps rounding noise in the ratio from refitting and resizing the
    // window.
    if (std::abs (engine->getAspectRatio() - aspect) > 0.001f)
        fitToScreen();

    view->repaint();
}

void CanvasWindow::toggleFullScreen()
{
    setFullScreen (! isFullScreen());
}

//==============================================================================
juce::PopupMenu CanvasWindow::createSizeMenu() const
{
    const auto ratio = engine->getAspectRatio();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Canvas size (" + getAspectName (engine->getChoice (P::cv_aspect)) + ")");
    menu.addItem (fitItem, "Fit to screen height");

    for (size_t i = 0; i < kMenuShortSides.size(); ++i)
    {
        const auto size = getMenuSize (ratio, kMenuShortSides[i]);
        auto text = juce::String (size.x) + " x " + juce::String (size.y);

        // The native entry is marked because its size is not fitted to the screen.
        if (kMenuShortSides[i] == kNativeCanvasSide)
            text << "  (native, may exceed screen)";

        menu.addItem (firstSizeItem + (int) i, text);
    }

    menu.addSeparator();
    menu.addItem (fullScreenItem, "Full screen (F / double-click)", true, isFullScreen());
    menu.addItem (alwaysOnTopItem, "Always on top", true, isAlwaysOnTop());
    menu.addSeparator();
    menu.addItem (closeItem, "Close (Esc)");
    return menu;
}

std::function<void (int)> CanvasWindow::createSizeMenuHandler()
{
    const auto ratio = engine->getAspectRatio();
    std::array<juce::Point<int>, kMenuShortSides.size()> sizes;

    for (size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = getMenuSize (ratio, kMenuShortSides[i]);

    // The SafePointer and the copied array let the handler outlive this call, since the menu
    // answers asynchronously.
    return [safeThis = juce::Component::SafePointer<CanvasWindow> (this), sizes] (int result)
    {
        auto* window = safeThis.getComponent();

        if (window == nullptr || result == 0)
            return;

        switch (result)
        {
            case fitItem:         window->fitToScreen(); break;
            case fullScreenItem:  window->toggleFullScreen(); break;
            case alwaysOnTopItem: window->setAlwaysOnTop (! window->isAlwaysOnTop()); break;
            case closeItem:       window->closeButtonPressed(); break;
            default:
                // Any id outside the size entries is dropped here, which keeps the array index in
                // bounds.
                if (result >= firstSizeItem && result < firstSizeItem + (int) sizes.size())
                {
                    const auto size = sizes[(size_t) (result - firstSizeItem)];
                    window->setCanvasSize (size.x, size.y);
                }
                break;
        }
    };
}

void CanvasWindow::showSizeMenu()
{
    // The menu and its handler are both built now, so both use the ratio of this moment.
    createSizeMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(), createSizeMenuHandler());
}

//==============================================================================
bool CanvasWindow::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Escape steps back one level: it leaves full screen first, and only closes when the window is
    // not full screen. With Shift, Ctrl or Alt held it is not handled here.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (isFullScreen())
            setFullScreen (false);
        else
            closeButtonPressed();

        return true;
    }

    const auto character = key.getTextCharacter();

    // F is matched by its typed character, with or without modifiers; F11 counts only when no
    // modifier is held.
    if (character == 'F' || character == 'f'
        || (key.getKeyCode() == juce::KeyPress::F11Key && ! mods.isAnyModifierKeyDown()))
    {
        toggleFullScreen();
        return true;
    }

    return false;
}

void CanvasWindow::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}
} // namespace zov
