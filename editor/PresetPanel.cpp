#include "editor/PresetPanel.h"

#include "core/PresetManager.h"

namespace zov
{
namespace
{
juce::String proposedName (const PresetManager& manager)
{
    if (manager.overrideName.isNotEmpty())
        return manager.overrideName;

    if (juce::isPositiveAndBelow (manager.currentIndex, manager.items.size()))
    {
        const auto& entry = manager.items.getReference (manager.currentIndex);
        return entry.isFactory ? entry.name + " (mine)" : entry.name;
    }

    return {};
}

/** The file that saving under typedName would replace, when it belongs to a preset other than
    the one on screen; otherwise an empty file. The name rule is the manager's own. */
juce::File otherPresetReplacedBy (const PresetManager& manager, const juce::String& typedName)
{
    const auto legal = juce::File::createLegalFileName (typedName.trim());
    if (legal.isEmpty())
        return {};

    const auto target = manager.getUserFolder().getChildFile (legal + ".zovpreset");
    if (! target.existsAsFile())
        return {};

    if (manager.overrideName.isEmpty() && juce::isPositiveAndBelow (manager.currentIndex, manager.items.size()))
    {
        const auto& current = manager.items.getReference (manager.currentIndex);
        if (! current.isFactory && current.file == target)
            return {};
    }

    return target;
}

void saveAskingBeforeReplacing (PresetManager& manager, const juce::String& name,
                                juce::Component::SafePointer<juce::Component> parent)
{
    const auto replaced = otherPresetReplacedBy (manager, name);

    if (replaced == juce::File())
    {
        manager.saveUserPreset (name);
        return;
    }

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("Replace preset")
                             .withMessage ("A preset named \"" + replaced.getFileNameWithoutExtension()
                                           + "\" already exists. Replace it?")
                             .withButton ("OK")
                             .withButton ("Cancel")
                             .withAssociatedComponent (parent.getComponent());

    juce::AlertWindow::showAsync (options, [&manager, name, parent] (int result)
    {
        // The parent lives no longer than the manager: without it the manager may be gone.
        if (result == 1 && parent != nullptr)
            manager.saveUserPreset (name);
    });
}
} // namespace

void PresetPanel::showSaveDialog (PresetManager& manager, juce::Component* parent)
{
    jassert (parent != nullptr); // the answer needs it to know that the manager is still there

    auto* window = new juce::AlertWindow ("Save preset",
                                          "Saved to " + manager.getUserFolder().getFullPathName(),
                                          juce::MessageBoxIconType::NoIcon, parent);

    window->addTextEditor ("name", proposedName (manager), "Preset name", false);
    window->addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The modal machinery owns the window and deletes it after this callback has run.
    window->enterModalState (true, juce::ModalCallbackFunction::create (
        [&manager, window, safeParent = juce::Component::SafePointer<juce::Component> (parent)] (int result)
        {
            if (result == 1 && safeParent != nullptr)
                saveAskingBeforeReplacing (manager, window->getTextEditorContents ("name"), safeParent);
        }), true);
}
} // namespace zov
