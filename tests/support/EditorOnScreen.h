/*
 * A gtest fixture that gives each test a new ScratchProcessor and its editor, shown as a window of
 * its own, with the scratch preset folder emptied before and after. SetUp builds the processor and
 * then opens the editor. TearDown cancels any open alert and file-chooser boxes, closes the editor
 * and only then drops the processor. The helpers find a settings row's control, read the current
 * modal box and its buttons, and click a button and wait for the box to go. Posted messages are
 * delivered after each step, so a test sees the interface with its async updates applied.
 */
#pragma once

#include "editor/ControlPanel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/ScratchProcessor.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zov
{
/** A whole editor in a window of its own on the test display, with a private home folder and a
    scratch preset folder: driven as a user drives it (clicks, keys, answers to boxes). */
class EditorOnScreen : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { usePrivateHomeFolder(); }

    void SetUp() override
    {
        scratchPresetFolder().deleteRecursively();
        processor = std::make_unique<ScratchProcessor>();
        openEditor();
    }

    void TearDown() override
    {
        cancelOpenDialogs<juce::AlertWindow>();
        cancelOpenDialogs<juce::FileChooserDialogBox>();
        closeEditor();
        processor.reset();
        scratchPresetFolder().deleteRecursively();
    }

    void openEditor()
    {
        // The fixture owns the editor from here on; a throw fails SetUp before any window is made.
        editor.reset (dynamic_cast<VisualizerEditor*> (processor->createEditorIfNeeded()));
        if (editor == nullptr)
            throw std::runtime_error ("createEditor gave no VisualizerEditor");
        // With the editor's timer stopped, no timer callback of the editor runs between a test's
        // steps.
        editor->stopTimer();
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        deliverPostedMessages();
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;

        editor->removeFromDesktop();
        editor.reset();
        deliverPostedMessages();
    }

    ControlPanel& controls() { return *findChildOfType<ControlPanel> (*editor); }

    /** The control of a settings row, on its tab, shown. */
    juce::Component& controlOf (int row)
    {
        // The row's tab is chosen first so that its control is laid out on screen.
        const auto tab = getControlPanelTabNames().indexOf (kSettingSpecs[row].tab);
        controls().setTab (tab);
        deliverPostedMessages();

        // The control's viewport is scrolled so that the control's top sits 40 pixels below the
        // top edge.
        for (auto* section : controls().tabContents[tab]->sections)
            for (auto& c : section->controls)
                if (c.index == row)
                {
                    // Scrolled into view, where a click reaches it.
                    if (auto* viewport = c.component->findParentComponentOfClass<juce::Viewport>())
                        if (auto* content = viewport->getViewedComponent())
                            viewport->setViewPosition (0, content->getLocalArea (c.component.get(), c.component->getLocalBounds()).getY() - 40);

                    deliverPostedMessages();
                    return *c.component;
                }

        throw std::runtime_error ("no control for the row");
    }

    // Null when nothing is modal or the modal component is not an AlertWindow.
    static juce::AlertWindow* box() { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); }

    /** The texts of a box's buttons. */
    static juce::StringArray buttonsOf (juce::Component& window)
    {
        juce::StringArray texts;
        for (auto* c : window.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (c))
                texts.add (b->getButtonText());
        return texts;
    }

    static void answer (const juce::String& button)
    {
        ASSERT_NE (box(), nullptr) << button;
        // The SafePointer turns null once the box is deleted, which is what the wait below checks.
        const juce::Component::SafePointer<juce::Component> answered { box() };
        box()->triggerButtonClick (button);
        // The wait lasts at most runMessageLoopUntil's default timeout of 2000 ms.
        ASSERT_TRUE (runMessageLoopUntil ([&answered] { return answered == nullptr; })) << button;
        deliverPostedMessages();
    }

    std::unique_ptr<ScratchProcessor> processor;
    std::unique_ptr<VisualizerEditor> editor;
};
} // namespace zov
