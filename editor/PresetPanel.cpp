#include "editor/PresetPanel.h"

#include "core/FontLibrary.h"
#include "core/PresetManager.h"
#include "editor/ChooserFolder.h"
#include "editor/VexaLookAndFeel.h"

namespace zov
{
namespace
{
const juce::String presetExtension (".zovpreset");

juce::Font panelFont (const juce::String& face, float height)
{
    if (auto* library = FontLibrary::getInstance())
        return library->getFont (face, height);

    return juce::Font (height, face.contains ("Bold") ? juce::Font::bold : juce::Font::plain);
}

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
    const auto target = manager.getUserFileFor (typedName);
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

    auto save = [&manager, name, parent]
    {
        if (const auto result = manager.saveUserPreset (name); ! result)
            PresetPanel::showFailure ("Save failed", result, name, parent.getComponent());
    };

    if (replaced == juce::File())
    {
        save();
        return;
    }

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("Replace preset")
                             .withMessage ("A preset named \"" + replaced.getFileNameWithoutExtension()
                                           + "\" already exists. Replace it?")
                             .withButton ("REPLACE")
                             .withButton ("CANCEL")
                             .withAssociatedComponent (parent.getComponent());

    juce::AlertWindow::showAsync (options, [save, parent] (int result)
    {
        // The parent lives no longer than the manager: without it the manager may be gone.
        if (result == 1 && parent != nullptr)
            save();
    });
}

/** The file name an export suggests for a preset name; the shown name itself may hold anything
    (a restored state's name, a renamed file's). */
juce::String exportFileNameFor (const juce::String& presetName)
{
    const auto legal = toLegalPresetFileName (presetName);
    return (legal.isNotEmpty() ? legal : juce::String ("Preset")) + presetExtension;
}
} // namespace

//==============================================================================
PresetPanel::PresetPanel (PresetManager& manager)
    : presetManager (&manager)
{
    list.setModel (this);
    list.setRowHeight (30);
    list.setColour (juce::ListBox::backgroundColourId, kThemeWidget);

    for (auto* c : std::initializer_list<juce::Component*> { &list, &loadButton, &saveAsButton, &deleteButton,
                                                             &randomizeButton, &importButton, &exportButton,
                                                             &openFolderButton, &keepToggle })
        addAndMakeVisible (c);

    keepToggle.setClickingTogglesState (true);
    keepToggle.setToggleState (manager.keepTextAndImages, juce::dontSendNotification);
    keepToggle.setTooltip ("When on, loading a preset changes the look but keeps your own text lines and images");
    randomizeButton.setTooltip ("Endless combinations: a tasteful random look (your text is kept)");

    loadButton.onClick      = [this] { loadRow (list.getSelectedRow (0)); };
    saveAsButton.onClick    = [this] { showSaveDialog (*presetManager, this); };
    deleteButton.onClick    = [this] { confirmDelete(); };
    randomizeButton.onClick = [this] { presetManager->randomise (random); };
    importButton.onClick    = [this] { chooseImport(); };
    exportButton.onClick    = [this] { chooseExport(); };
    openFolderButton.onClick = [this] { openFolder(); };
    keepToggle.onClick      = [this]
    {
        presetManager->keepTextAndImages = keepToggle.getToggleState();
        // The processor keeps the switch for hosts that save from another thread.
        presetManager->sendChangeMessage();
    };

    manager.addChangeListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // A new panel (the editor opened again) sees the folder as it is now, and shows the
    // manager's state now rather than at its next change message.
    manager.refreshListIfFolderChanged();
    changeListenerCallback (&manager);
}

PresetPanel::~PresetPanel()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    presetManager->removeChangeListener (this);
    list.setModel (nullptr);
    list.updateContent();
    chooser.reset();
}

void PresetPanel::resized()
{
    auto r = getLocalBounds().reduced (12);
    r.removeFromTop (28);    // header, painted
    r.removeFromBottom (18); // footer, painted

    auto buttons = r.removeFromBottom (110);
    list.setBounds (r.withTrimmedBottom (juce::jmin (8, r.getHeight())));

    auto placeRow = [&buttons, x = buttons.getX(), width = buttons.getWidth()] (std::initializer_list<juce::Button*> row)
    {
        const auto y = buttons.getY();
        buttons.removeFromTop (30);
        const auto cell = width / (int) row.size();
        auto k = 0;

        for (auto* b : row)
            b->setBounds (x + k++ * cell + 2, y, cell - 4, 30);
    };

    placeRow ({ &loadButton, &saveAsButton, &deleteButton });
    buttons.removeFromTop (4);
    placeRow ({ &randomizeButton, &importButton, &exportButton });
    buttons.removeFromTop (4);
    placeRow ({ &keepToggle, &openFolderButton });
}

PresetPanel::ShownAgainWatcher::ShownAgainWatcher (PresetPanel& panelToWatch)
    : juce::ComponentMovementWatcher (&panelToWatch), panel (panelToWatch)
{
}

void PresetPanel::ShownAgainWatcher::componentVisibilityChanged()
{
    // Called when the panel starts or stops showing, whatever did it: its tab, clean mode
    // hiding its parent, its window hidden or minimised and brought back.
    if (panel.isShowing())
        panel.presetManager->refreshListIfFolderChanged();
}

void PresetPanel::globalFocusChanged (juce::Component* focused)
{
    auto* window = getTopLevelComponent();
    const auto inside = focused != nullptr && (focused == window || window->isParentOf (focused));

    if (inside && ! focusWasInside)
        presetManager->refreshListIfFolderChanged();

    focusWasInside = inside;
}

void PresetPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    VexaLookAndFeel::drawPanelBackground (g, getLocalBounds().toFloat(), 6.0f);
    VexaLookAndFeel::drawPanelHeader (g, { 12.0f, 4.0f, (float) (w - 24), 30.0f },
                                      juce::String::fromUTF8 ("Presets  \xc2\xb7  ")
                                          + juce::String (presetManager->items.size()) + " total");

    const auto f = juce::jmin (h, 22);
    g.setColour (kThemeTextDim);
    g.setFont (panelFont ("Inter Regular", 11.0f));
    g.drawFittedText ("User presets: " + presetManager->getUserFolder().getFullPathName(),
                      { 12, h - f + 2, juce::jmax (0, w - 24), juce::jmax (0, f - 4) },
                      juce::Justification::centredLeft, 1);
}

int PresetPanel::getNumRows()
{
    return presetManager->items.size();
}

void PresetPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (row, presetManager->items.size()))
        return;

    const auto& item = presetManager->items.getReference (row);
    const auto isCurrent = row == getShownCurrentRow();

    if (rowIsSelected || isCurrent)
    {
        g.setColour (kThemeSelection.withAlpha (rowIsSelected ? 1.0f : 0.5f));
        g.fillRoundedRectangle ({ 2.0f, 1.0f, (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 2) }, 3.0f);
    }

    juce::Rectangle<int> box (12, 1, juce::jmax (0, width - 24), juce::jmax (0, height - 2));

    const auto tag = item.isFactory ? juce::String ("FACTORY") : juce::String ("USER");
    const auto tagFont = panelFont ("Inter Bold", 10.0f).withExtraKerningFactor (0.15f);
    g.setColour (item.isFactory ? kThemeTextDim : kThemeAccentLight);
    g.setFont (tagFont);
    g.drawText (tag, box, juce::Justification::centredRight, true);

    // A long name ends in an ellipsis before the tag instead of running under it.
    box.removeFromRight (juce::roundToInt (tagFont.getStringWidthFloat (tag)) + 10);
    g.setColour (isCurrent ? kThemeAccent : kThemeText);
    g.setFont (panelFont (isCurrent ? "Inter Bold" : "Inter Regular", 14.0f));
    g.drawText (item.name, box, juce::Justification::centredLeft, true);
}

void PresetPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    loadRow (row);
}

void PresetPanel::selectedRowsChanged (int)
{
    if (! updating)
        updateDeleteButton();
}

bool PresetPanel::isUserRow (int row) const
{
    const auto& items = presetManager->items;
    return juce::isPositiveAndBelow (row, items.size()) && ! items.getReference (row).isFactory;
}

int PresetPanel::getShownCurrentRow() const
{
    // An unsaved look (a random one, a deleted preset's) is no row of the list, not even a row
    // that carries its name.
    return presetManager->getShownItemIndex();
}

void PresetPanel::updateDeleteButton()
{
    // DELETE acts on the highlighted row, so it is that row that decides.
    deleteButton.setEnabled (isUserRow (list.getSelectedRow (0)));
}

void PresetPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const juce::ScopedValueSetter<bool> inUpdate (updating, true);

    list.updateContent();

    if (const auto current = getShownCurrentRow(); current >= 0)
        list.selectRow (current, true, true);
    else
        list.deselectAllRows();

    updateDeleteButton();
    keepToggle.setToggleState (presetManager->keepTextAndImages, juce::dontSendNotification);
    scrollToCurrentWhenItChanged();

    list.repaint();
    repaint();
}

void PresetPanel::scrollToCurrentWhenItChanged()
{
    // A preset that became current elsewhere (saved, stepped to in the top bar) is brought into
    // view once; after that the list stays where the user scrolled it.
    const auto row = getShownCurrentRow();
    const auto file = row >= 0 ? std::optional<juce::File> (presetManager->items.getReference (row).file) : std::nullopt;

    if (row >= 0 && (row != shownCurrentRow || file != shownCurrentFile))
        list.scrollToEnsureRowIsOnscreen (row);

    shownCurrentRow = row;
    shownCurrentFile = file;
}

void PresetPanel::loadRow (int row)
{
    if (row < 0)
        return; // nothing highlighted, nothing to load

    if (const auto result = presetManager->loadPreset (row); ! result)
        reportFailure ("Load failed", result, presetManager->items[row].name);
}

void PresetPanel::reportFailure (const juce::String& title, const PresetResult& result, const juce::String& subject)
{
    showFailure (title, result, subject, this);

    // The row the user clicked may not be what is current: show what is.
    changeListenerCallback (presetManager);
}

void PresetPanel::showFailure (const juce::String& title, const PresetResult& result,
                               const juce::String& subject, juce::Component* associated)
{
    const auto what = result.file != juce::File() ? result.file.getFullPathName() : subject;

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage ("\"" + what + "\" " + result.describeFailure())
                                      .withButton ("OK")
                                      .withAssociatedComponent (associated),
                                  nullptr);
}

void PresetPanel::confirmDelete()
{
    const auto row = list.getSelectedRow (0);

    if (! isUserRow (row))
        return;

    // The file, not the row: the list may change while the box is open.
    const auto item = presetManager->items[row];

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("Delete preset")
                             .withMessage ("Delete the user preset \"" + item.name + "\"?")
                             .withButton ("DELETE")
                             .withButton ("CANCEL")
                             .withAssociatedComponent (this);

    juce::AlertWindow::showAsync (options, [safeThis = juce::Component::SafePointer<PresetPanel> (this), item] (int result)
    {
        if (result != 1 || safeThis == nullptr)
            return;

        // A preset that left the list while the box was open is gone already.
        auto& manager = *safeThis->presetManager;

        if (const auto index = manager.indexOfUserFile (item.file); index >= 0)
            if (const auto deleted = manager.deleteUserPreset (index); ! deleted)
                safeThis->reportFailure ("Delete failed", deleted, item.name);
    });
}

void PresetPanel::chooseImport()
{
    chooser.reset();
    chooser = std::make_unique<juce::FileChooser> ("Import preset",
                                                   ChooserFolder::startFor (ChooserFolder::presets),
                                                   "*" + presetExtension);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis = juce::Component::SafePointer<PresetPanel> (this)] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();

                              if (safeThis == nullptr || file.getFullPathName().isEmpty() || ! file.existsAsFile())
                                  return;

                              ChooserFolder::remember (ChooserFolder::presets, file);

                              if (const auto result = safeThis->presetManager->importPreset (file); ! result)
                                  safeThis->reportFailure ("Import failed", result, file.getFullPathName());
                          });
}

void PresetPanel::chooseExport()
{
    // A folder that exists: a suggestion inside a missing one could only fail to be written.
    const auto suggested = ChooserFolder::startFor (ChooserFolder::presets)
                               .getChildFile (exportFileNameFor (presetManager->getCurrentName()));

    chooser.reset();
    chooser = std::make_unique<juce::FileChooser> ("Export preset", suggested, "*" + presetExtension);

    // No framework question about an existing file: the panel asks its own, about the file that
    // is actually written (the name with the extension added).
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis = juce::Component::SafePointer<PresetPanel> (this)] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();

                              if (safeThis != nullptr && file.getFullPathName().isNotEmpty())
                              {
                                  ChooserFolder::remember (ChooserFolder::presets, file.getParentDirectory());
                                  safeThis->exportAskingBeforeReplacing (file);
                              }
                          });
}

void PresetPanel::exportAskingBeforeReplacing (const juce::File& chosen)
{
    const auto target = PresetManager::getExportTarget (chosen);

    auto write = [safeThis = juce::Component::SafePointer<PresetPanel> (this), chosen]
    {
        if (safeThis == nullptr)
            return;

        if (const auto result = safeThis->presetManager->exportPreset (chosen); ! result)
            safeThis->reportFailure ("Export failed", result, chosen.getFullPathName());
    };

    // Only a file is offered to be replaced: anything else there is refused by the export,
    // which says why.
    if (! target.existsAsFile())
    {
        write();
        return;
    }

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Replace file")
                                      .withMessage ("\"" + target.getFileName() + "\" already exists in \""
                                                    + target.getParentDirectory().getFullPathName() + "\". Replace it?")
                                      .withButton ("REPLACE")
                                      .withButton ("CANCEL")
                                      .withAssociatedComponent (this),
                                  [write] (int result)
                                  {
                                      if (result == 1)
                                          write();
                                  });
}

void PresetPanel::openFolder()
{
    const auto folder = presetManager->getUserFolder();
    folder.createDirectory();

    if (folder.getFullPathName().isNotEmpty() && folder.exists())
        folder.startAsProcess();
}

juce::String PresetPanel::describeSavedName (const PresetManager& manager, const juce::String& typedName)
{
    const auto trimmed = typedName.trim();

    if (trimmed.isEmpty())
        return {};

    const auto file = manager.getUserFileFor (typedName);

    if (file == juce::File())
        return "A file name can hold none of these characters: type a name with letters or digits.";

    const auto saved = file.getFileNameWithoutExtension();

    if (saved == trimmed)
        return {};

    // The characters a file name cannot hold, each named once, in the order typed.
    juce::StringArray refused;

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const auto text = juce::String::charToString (c);

        if (c != ' ' && (c < 0x20 || c == 0x7f || juce::File::createLegalFileName (text).isEmpty()))
            refused.addIfNotAlreadyThere (c < 0x20 || c == 0x7f ? juce::String ("control characters") : text);
    }

    const auto as = "Will be saved as \"" + saved + "\"";

    if (! refused.isEmpty())
        return as + ": a file name cannot hold " + refused.joinIntoString (" ") + ".";

    if (saved.length() < trimmed.length())
        return as + ": the name is too long for a file name.";

    return as + ".";
}

namespace
{
/** The save box: the name field, and under it what the name becomes where a file name cannot
    hold it as typed, said before anything is saved. */
class SaveDialog : public juce::AlertWindow
{
public:
    SaveDialog (PresetManager& manager, juce::Component* parent)
        : juce::AlertWindow ("Save preset",
                             "The preset will be saved in " + manager.getUserFolder().getFullPathName(),
                             juce::MessageBoxIconType::NoIcon, parent)
    {
        addTextEditor ("name", proposedName (manager), "Preset name", false);

        nameNote.setComponentID ("nameNote");
        nameNote.setColour (juce::Label::textColourId, kThemeAccentLight);
        nameNote.setFont (panelFont ("Inter Regular", 13.0f));
        nameNote.setMinimumHorizontalScale (1.0f);
        nameNote.setJustificationType (juce::Justification::topLeft);
        nameNote.setBorderSize ({});
        nameNote.setSize (proportionOfWidth (0.8f), 34); // two lines
        addCustomComponent (&nameNote);

        auto* field = getTextEditor ("name");
        field->onTextChange = [this, &manager, field] { nameNote.setText (PresetPanel::describeSavedName (manager, field->getText()),
                                                                          juce::dontSendNotification); };
        field->onTextChange();
    }

    ~SaveDialog() override
    {
        removeCustomComponent (0);
    }

    juce::Label nameNote; // unnamed: the box would draw a name above it as a caption
};
} // namespace

void PresetPanel::showSaveDialog (PresetManager& manager, juce::Component* parent)
{
    jassert (parent != nullptr); // the answer needs it to know that the manager is still there

    auto* window = new SaveDialog (manager, parent);
    window->addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Typing names the preset: the name field comes first when the window takes the focus, and
    // Return, which the field passes on, saves what was typed.
    auto* nameField = window->getTextEditor ("name");
    nameField->setExplicitFocusOrder (1);
    nameField->selectAll();

    // The modal machinery owns the window and deletes it after this callback has run.
    window->enterModalState (true, juce::ModalCallbackFunction::create (
        [&manager, window, safeParent = juce::Component::SafePointer<juce::Component> (parent)] (int result)
        {
            if (result == 1 && safeParent != nullptr)
                saveAskingBeforeReplacing (manager, window->getTextEditorContents ("name"), safeParent);
        }), true);

    nameField->grabKeyboardFocus();
}
} // namespace zov
