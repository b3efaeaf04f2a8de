/*
 * Tests CanvasWindow, which shows a CanvasView at a chosen canvas format. The static size
 * arithmetic (menu sizes per format, and fitting into a screen area) is checked without a window.
 * A fixture then opens a real window, counts its onClose calls, and drives its size menu and menu
 * answers, keys, full screen state, aspect constrainer and teardown. Sizes are read from the view,
 * which is the window's content. The last test watches the view leave the window on close, to see
 * that its OpenGL context is already detached by then.
 */
#include <gtest/gtest.h>

#include "engine/view/CanvasView.h"
#include "engine/view/CanvasWindow.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/OpenGLDisplay.h"
#include "tests/support/RenderFixture.h"

// Window tests need a display: run under xvfb-run.
namespace
{
using namespace zov;

// One canvas format: the index passed to getAspectRatioFor, and the sizes its menu must offer in
// the order of CanvasWindow::kMenuShortSides.
struct FormatSizes
{
    int aspectIndex;
    const char* name;
    juce::Point<int> sizes[3]; // short sides 1080, 720, 540
};

// The short side is the width for the portrait formats and the height for 16:9. The long side is
// the short side divided by the ratio, e.g. 720 / (4 / 5) = 900.
const FormatSizes kFormats[] = {
    { 0, "9:16", { { 1080, 1920 }, { 720, 1280 }, { 540, 960 } } },
    { 1, "1:1",  { { 1080, 1080 }, { 720, 720 },  { 540, 540 } } },
    { 2, "4:5",  { { 1080, 1350 }, { 720, 900 },  { 540, 675 } } },
    { 3, "3:4",  { { 1080, 1440 }, { 720, 960 },  { 540, 720 } } },
    { 4, "16:9", { { 1920, 1080 }, { 1280, 720 }, { 960, 540 } } },
};

TEST (CanvasWindowSizes, MenuSizesForEveryFormat)
{
    for (const auto& format : kFormats)
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (CanvasWindow::getMenuSize (getAspectRatioFor (format.aspectIndex),
                                                  CanvasWindow::kMenuShortSides[i]),
                       format.sizes[i])
                << format.name << " short side " << CanvasWindow::kMenuShortSides[i];
}

// 1920 x 1040 less the margins is 1880 x 960, so 9:16 is height-bound at 540 x 960. 3840 x 2100
// would give 16:9 a height of 2020, but the short-side cap gives 1920 x 1080. 16:9 at a height of
// 960 is 1706.67 wide, rounded to 1707.
TEST (CanvasWindowSizes, FitToUserArea)
{
    // Margins 40 x 80, then the largest canvas of the ratio, capped at a short side of 1080.
    EXPECT_EQ (CanvasWindow::getFitSize ({ 0, 0, 1920, 1040 }, getAspectRatioFor (0)), juce::Point<int> (540, 960));
    EXPECT_EQ (CanvasWindow::getFitSize ({ 0, 0, 3840, 2100 }, getAspectRatioFor (4)), juce::Point<int> (1920, 1080));
    EXPECT_EQ (CanvasWindow::getFitSize ({ 0, 0, 1920, 1040 }, getAspectRatioFor (4)), juce::Point<int> (1707, 960));
    EXPECT_EQ (CanvasWindow::getFitSize ({ 0, 0, 3840, 2100 }, getAspectRatioFor (1)), juce::Point<int> (1080, 1080));
    // A tiny area collapses to nothing rather than going negative.
    EXPECT_EQ (CanvasWindow::getFitSize ({ 0, 0, 30, 60 }, getAspectRatioFor (0)), juce::Point<int> (0, 0));
}

//==============================================================================
class CanvasWindowTest : public RenderFixtureWithFonts
{
protected:
    std::unique_ptr<CanvasWindow> window;
    int closeRequests = 0;

    // A fresh window for each test, with the GPU path off; the closing test builds one with true
    // to get an attached context. onClose only counts, so tests can check how many close requests
    // were made.
    void SetUp() override
    {
        window = std::make_unique<CanvasWindow> (engine, false);
        window->onClose = [this] { ++closeRequests; };
    }

    // The view is the window's whole content, so its size is the canvas size the window chose.
    juce::Point<int> contentSize() const
    {
        return { window->view->getWidth(), window->view->getHeight() };
    }

    // The primary display's user area, or 1280 x 800 at the origin when there is none, which is
    // the fallback NoMainDisplayFitsInTheFallbackArea expects the window to use.
    static juce::Rectangle<int> mainUserArea()
    {
        auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr ? display->userArea : juce::Rectangle<int> (1280, 800);
    }

    // Changes only the setting. The window sees it through refreshAspect or when it builds a new
    // menu.
    void setFormat (int index)
    {
        settings.setValue (P::cv_aspect, index);
    }
};

TEST_F (CanvasWindowTest, OpensFittedCleanAndNamed)
{
    // A new window is visible at once, shows its view in clean mode as its whole content, and uses
    // format 0's ratio at the size fitted to the main user area.
    EXPECT_EQ (window->getName(), "KADO - Record Canvas");
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->view->cleanMode);
    EXPECT_EQ (window->getContentComponent(), window->view.get());
    EXPECT_FLOAT_EQ (window->aspect, getAspectRatioFor (0));
    EXPECT_EQ (contentSize(), CanvasWindow::getFitSize (mainUserArea(), getAspectRatioFor (0)));
}

TEST_F (CanvasWindowTest, SizeMenuListsTheFormatsSizes)
{
    for (const auto& format : kFormats)
    {
        SCOPED_TRACE (format.name);
        setFormat (format.aspectIndex);

        juce::StringArray texts;
        juce::Array<int> ids;
        // Built from the current format each time, so each pass sees that format's sizes.
        const auto menu = window->createSizeMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // Separators carry no text or ID and are left out of both lists.
            if (! item.isSeparator)
            {
                texts.add (item.text);
                ids.add (item.itemID);
            }
        }

        const auto sizeText = [] (juce::Point<int> s) { return juce::String (s.x) + " x " + juce::String (s.y); };
        const juce::StringArray expected {
            juce::String ("Canvas size (") + format.name + ")",
            "Fit to screen height",
            sizeText (format.sizes[0]) + "  (native, may exceed screen)",
            sizeText (format.sizes[1]),
            sizeText (format.sizes[2]),
            "Full screen (F / double-click)",
            "Always on top",
            "Close (Esc)"
        };
        EXPECT_EQ (texts, expected);
        // The IDs are 0 for the heading, 1 to fit, 10 to 12 for the three sizes in order, 2 for
        // full screen, 3 for always on top and 4 to close. The handler test answers with these.
        EXPECT_EQ (ids, juce::Array<int> ({ 0, 1, 10, 11, 12, 2, 3, 4 }));
    }
}

TEST_F (CanvasWindowTest, MenuAnswersActAndAreDroppedOnceTheWindowIsGone)
{
    // The handler keeps the sizes of the moment it was made, here format 0 (9:16). So 12, the
    // third size, gives 540 x 960.
    auto answer = window->createSizeMenuHandler();

    answer (12);
    EXPECT_EQ (contentSize(), juce::Point<int> (540, 960));

    // Sizes are those of the moment the menu opened, even if the format changed meanwhile.
    setFormat (4);
    answer (11);
    EXPECT_EQ (contentSize(), juce::Point<int> (720, 1280));

    answer (0); // dismissed
    EXPECT_EQ (closeRequests, 0);
    answer (4);
    EXPECT_EQ (closeRequests, 1);

    // Fitting, unlike the listed sizes, uses the format set now, 16:9.
    answer (1);
    EXPECT_EQ (contentSize(), CanvasWindow::getFitSize (mainUserArea(), getAspectRatioFor (4)));

    // Once the window is destroyed, answers neither resize anything nor request a close, so a late
    // answer cannot reach a freed window.
    window.reset();
    answer (4);
    answer (12);
    EXPECT_EQ (closeRequests, 1);
}

TEST_F (CanvasWindowTest, RightClickMenuOpensAndItsLateAnswerIsHarmless)
{
    // Opening the menu posts messages, and delivering them puts it on screen before the window
    // goes.
    window->showSizeMenu();
    deliverPostedMessages();

    window.reset(); // closed while the menu is up
    // True confirms a menu was still open. Dismissing it delivers an answer to a window that is
    // gone, and that answer must not call onClose.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    deliverPostedMessages();
    EXPECT_EQ (closeRequests, 0);
}

TEST_F (CanvasWindowTest, EdgesKeepTheFixedRatioAsAFraction)
{
    window->setCanvasSize (540, 960);
    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Integer division would give 0 here, which unlocks the ratio.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 540.0 / 960.0);

    // Dragging the right edge wider pulls the height along.
    const auto old = window->getBounds();
    auto dragged = old.withWidth (720);
    // The last flag says only the right edge is stretching, so the constrainer must set height =
    // width / ratio: 720 / 0.5625 = 1280.
    constrainer->checkBounds (dragged, old, { 0, 0, 10000, 10000 }, false, false, false, true);
    EXPECT_NEAR ((double) dragged.getWidth() / dragged.getHeight(), 540.0 / 960.0, 0.002);
    EXPECT_GT (dragged.getHeight(), old.getHeight());
}

TEST_F (CanvasWindowTest, SizesBelowTheLimitsStopAtTheMinimumWindow)
{
    // A screen too small for the margins fits to 0 x 0; the window still keeps its minimum size.
    struct Case { int w, h; double ratio; };
    // 0 x 0 gives a ratio of 0.0 while the content is held at kMinWindowSide per side. 60 x 90 is
    // below the minimum yet keeps its own ratio.
    const Case cases[] = { { 0, 0, 0.0 }, { 60, 90, 60.0 / 90.0 }, { 540, 960, 540.0 / 960.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        window->setCanvasSize (c.w, c.h);
        EXPECT_EQ (contentSize(), juce::Point<int> (juce::jmax (CanvasWindow::kMinWindowSide, c.w),
                                                    juce::jmax (CanvasWindow::kMinWindowSide, c.h)));
        EXPECT_DOUBLE_EQ (window->getConstrainer()->getFixedAspectRatio(), c.ratio);
    }
}

TEST_F (CanvasWindowTest, NoMainDisplayFitsInTheFallbackArea)
{
    // Displays are re-read only when the desktop changes, so marking none as main holds here.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays;
    // Saved so each display's flag can be put back, since the desktop keeps this list across
    // tests.
    std::vector<bool> wasMain;
    for (auto& d : displays)
    {
        wasMain.push_back (d.isMain);
        d.isMain = false;
    }

    // A new window, so its opening fit runs with no main display. fitToScreen must then arrive at
    // the same bounds.
    window.reset();
    window = std::make_unique<CanvasWindow> (engine, false);
    const auto size = contentSize();
    const auto bounds = window->getBounds();
    window->fitToScreen();
    const auto refitted = window->getBounds();

    // Restored before any check. The loop stops at the shorter list in case the display list
    // changed size meanwhile.
    for (int i = 0; i < juce::jmin (displays.size(), (int) wasMain.size()); ++i)
        displays.getReference (i).isMain = wasMain[(size_t) i];

    // 1280 x 800 less the margins: 1240 x 720, so a 9:16 canvas of 405 x 720 centred in it.
    EXPECT_EQ (size, juce::Point<int> (405, 720));
    // Centred with integer arithmetic: (1280 - 405) / 2 = 437 and (800 - 720) / 2 = 40.
    EXPECT_EQ (bounds, juce::Rectangle<int> (437, 40, 405, 720));
    EXPECT_EQ (refitted, bounds);
}

TEST_F (CanvasWindowTest, FormatChangeRefitsOtherChangesOnlyRepaint)
{
    window->setCanvasSize (720, 1280);

    // A background change alters the look but not the format, so refreshAspect keeps both the size
    // and the ratio.
    settings.setValue (P::bg_type, 2);
    window->refreshAspect();
    EXPECT_EQ (contentSize(), juce::Point<int> (720, 1280));
    EXPECT_FLOAT_EQ (window->aspect, getAspectRatioFor (0));

    setFormat (2); // 4:5
    // A new format refits to the user area at 0.8, dropping the 720 x 1280 chosen before.
    window->refreshAspect();
    EXPECT_FLOAT_EQ (window->aspect, 0.8f);
    EXPECT_EQ (contentSize(), CanvasWindow::getFitSize (mainUserArea(), 0.8f));
}

TEST_F (CanvasWindowTest, EscapeLeavesFullScreenThenCloses)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    window->toggleFullScreen();
    ASSERT_TRUE (window->isFullScreen());

    // Escape works in steps: from full screen it only leaves full screen, and a second press
    // requests a close.
    EXPECT_TRUE (window->keyPressed (escape));
    EXPECT_FALSE (window->isFullScreen());
    EXPECT_EQ (closeRequests, 0);

    EXPECT_TRUE (window->keyPressed (escape));
    EXPECT_EQ (closeRequests, 1);

    // Escape with Shift or Ctrl is not handled and returns false, with no close request.
    EXPECT_FALSE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (closeRequests, 1);

    // The title-bar close button goes through the same onClose.
    window->closeButtonPressed();
    EXPECT_EQ (closeRequests, 2);
}

TEST_F (CanvasWindowTest, FullScreenKeysAndDoubleClick)
{
    struct Case { juce::KeyPress key; bool toggles; const char* name; };
    // F toggles with or without Shift or Alt, and F11 toggles alone but not with Ctrl. keyPressed
    // returns true only for a key that toggled.
    const Case cases[] = {
        { juce::KeyPress ('F', juce::ModifierKeys::shiftModifier, 'F'), true, "F" },
        { juce::KeyPress ('F', {}, 'f'), true, "f" },
        { juce::KeyPress ('F', juce::ModifierKeys::altModifier, 'f'), true, "Alt+f" },
        { juce::KeyPress (juce::KeyPress::F11Key), true, "F11" },
        { juce::KeyPress (juce::KeyPress::F11Key, juce::ModifierKeys::ctrlModifier, 0), false, "Ctrl+F11" },
        { juce::KeyPress ('G', {}, 'g'), false, "g" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool before = window->isFullScreen();
        EXPECT_EQ (window->keyPressed (c.key), c.toggles);
        EXPECT_EQ (window->isFullScreen(), c.toggles ? ! before : before);
    }

    const bool before = window->isFullScreen();
    // The window installs the view's double-click handler, which toggles full screen just as the
    // keys do.
    ASSERT_TRUE (window->view->onDoubleClick != nullptr);
    window->view->onDoubleClick();
    EXPECT_NE (window->isFullScreen(), before);
}

TEST_F (CanvasWindowTest, ExactSizeLeavesFullScreen)
{
    window->toggleFullScreen();
    ASSERT_TRUE (window->isFullScreen());
    // Picking an exact size leaves full screen first, so the content takes that size rather than
    // the screen's.
    window->setCanvasSize (540, 675);
    EXPECT_FALSE (window->isFullScreen());
    EXPECT_EQ (contentSize(), juce::Point<int> (540, 675));
}
TEST_F (CanvasWindowTest, ClosingWithTheGpuPathDetachesBeforeTheViewLeavesTheWindow)
{
    // The context must be gone while the view still sits in the window and its peer exists.
    struct RemovalWatch : juce::ComponentListener
    {
        CanvasView* view = nullptr;
        bool removed = false, attachedAtRemoval = true;

        // Records only the first parent change after it is added, which is the view leaving the
        // closing window, and whether a context was still attached at that moment.
        void componentParentHierarchyChanged (juce::Component&) override
        {
            if (removed)
                return;
            removed = true;
            attachedAtRemoval = view->gpuAttached || view->openGLContext.isAttached();
        }
    } watch;

    // Lives until the end of the test, past the close, and is built before the window with the GPU
    // path on so that the context can attach.
    ScopedHardwareOpenGLDisplay hardwareDisplay;
    window.reset();
    window = std::make_unique<CanvasWindow> (engine, true);
    ASSERT_TRUE (window->view->gpuAttached);
    ASSERT_TRUE (window->view->openGLContext.isAttached());
    watch.view = window->view.get();
    window->view->addComponentListener (&watch);

    // Destroying the window is the close under test. removed shows the listener fired at all, so
    // the attachment check means something.
    window.reset();
    EXPECT_TRUE (watch.removed);
    EXPECT_FALSE (watch.attachedAtRemoval);
}
} // namespace
