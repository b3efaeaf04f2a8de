#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace zov
{
class VisualEngine;
class CanvasView;

/**
    The pop-out record window: the canvas alone in its own resizable desktop window, at an exact
    pixel size or full screen, for capture with a screen recorder. It shows a second, clean view
    on the editor's engine. It never deletes itself: closing only calls `onClose`, and the owner
    destroys the window from its own code later.
*/
class CanvasWindow : public juce::DocumentWindow
{
public:
    static constexpr int kNativeCanvasSide = 1080;
    static constexpr int kMinWindowSide = 120;
    static constexpr int kMaxWindowSide = 8192;
    static constexpr int kFitMarginX = 40;
    static constexpr int kFitMarginY = 80;
    static constexpr std::array<int, 3> kMenuShortSides { kNativeCanvasSide, 720, 540 };

    CanvasWindow (VisualEngine&, bool gpuEnabled);
    ~CanvasWindow() override;

    /** Sizes the canvas to the clip format within the main display's user area and centres it. */
    void fitToScreen();

    /** Makes the content exactly w x h pixels and locks the edges to that ratio. */
    void setCanvasSize (int w, int h);

    /** Refits after a change of clip format; otherwise only repaints the view. */
    void refreshAspect();

    void toggleFullScreen();

    /** The right-click menu: fitted, native and smaller exact sizes, full screen, on top, close. */
    void showSizeMenu();

    bool keyPressed (const juce::KeyPress&) override;
    void closeButtonPressed() override;

    //==============================================================================
    /** The largest canvas of the given ratio inside a user area less the margins, capped at a
        short side of kNativeCanvasSide. */
    static juce::Point<int> getFitSize (juce::Rectangle<int> userArea, float aspect);

    /** The exact canvas size of a menu entry: the short side s, the long side from the ratio. */
    static juce::Point<int> getMenuSize (float aspect, int shortSide);

    /** The size menu as it stands now (built afresh for every right-click). */
    juce::PopupMenu createSizeMenu() const;

    /** The menu's answer. It keeps the sizes of the moment the menu opened and does nothing once
        the window is gone or the menu was dismissed. */
    std::function<void (int)> createSizeMenuHandler();

    //==============================================================================
    std::function<void()> onClose;
    VisualEngine* engine = nullptr;
    std::unique_ptr<CanvasView> view;
    float aspect = 0.0f;

private:
    static juce::Rectangle<int> getMainUserArea();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CanvasWindow)
};
} // namespace zov
