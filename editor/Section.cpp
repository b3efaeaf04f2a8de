/*
 * Builds one titled panel of visual-setting controls. The constructor walks kSettingSpecs, keeps
 * the rows whose tab and section both match, and makes one control for each row, except that the
 * first Bool row labelled "Enabled" becomes an ON button in the header that dims the others. Knobs
 * and toggles are bound to the settings tree through juce::Value. Choice boxes, text fields, image
 * rows and font rows write through VisualSettings::setValue and pull the stored value back in
 * their refresh callbacks. layout() places the controls in kind groups, in kLayoutGroups order,
 * and returns the height it gave the section.
 */
#include "editor/Section.h"

#include "core/FontLibrary.h"
#include "core/PresetManager.h"
#include "core/VisualSettings.h"
#include "editor/ChooserFolder.h"
#include "editor/ColourSwatch.h"
#include "editor/Knob.h"
#include "editor/VexaLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace zov
{
namespace
{
juce::Value propertyValue (VisualSettings& settings, int row)
{
    // Asynchronous: the control follows the tree one message-loop turn later, while its own
    // writes reach the tree at once.
    return settings.state.getPropertyAsValue (getSettingIdentifier (row), nullptr, false);
}

// Casts the row to size_t and indexes slots with no check, so the row must be a valid setting
// index; a negative row would wrap to a huge index.
const SettingSlot& slotOf (const VisualSettings& settings, int row)
{
    return settings.slots[static_cast<size_t> (row)];
}

/** The file name shown for an image path, whichever separators it was saved with. */
juce::String fileNameOfPath (const juce::String& path)
{
    // Slashes become backslashes first, so one search finds the last separator whichever kind was
    // saved: "C:/pics/a.png" gives "a.png". A path with no separator comes back whole.
    return path.replaceCharacter ('/', '\\').fromLastOccurrenceOf ("\\", false, false);
}

bool isExistingFile (const juce::File& file)
{
    // A cancelled chooser hands back a file with an empty path, which is turned away here before
    // the file system is asked.
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

//==============================================================================
/** Load and remove buttons of an image setting. */
class FileRow : public juce::Component
{
public:
    // Wires both buttons to the setting at row and draws the current state at once. Remove writes
    // an empty path, which refresh treats as no image.
    FileRow (VisualSettings& settingsToUse, int row)
        : settings (&settingsToUse), index (row)
    {
        removeButton.setTooltip ("Remove image");
        addAndMakeVisible (loadButton);
        addAndMakeVisible (removeButton);

        loadButton.onClick = [this] { chooseImage(); };
        removeButton.onClick = [this] { settings->setValue (index, juce::String()); };

        refresh();
    }

    ~FileRow() override
    {
        chooser.reset(); // an answer after this must find nobody
    }

    // Reads the stored path and asks the enclosing PictureRowHost, if there is one, why the
    // picture was refused. From that it sets the button text, toggle, tooltip and the remove
    // button's enabled state. Before the row sits in a window there is no host, so a stored path
    // shows as loaded until parentHierarchyChanged runs this again.
    void refresh()
    {
        const auto& path = slotOf (*settings, index).text;
        const auto hasImage = path.isNotEmpty();

        // A picture that was refused does not look loaded: the path stays in the look (the
        // file may come back), the remove button can clear it.
        auto* host = findParentComponentOfClass<PictureRowHost>();
        const auto refusal = hasImage && host != nullptr ? host->getPictureRefusal (index) : juce::String();
        const auto shown = hasImage && refusal.isEmpty();

        loadButton.setButtonText (shown ? fileNameOfPath (path) : juce::String ("LOAD IMAGE..."));
        loadButton.setToggleState (shown, juce::dontSendNotification);
        loadButton.setTooltip (refusal.isNotEmpty() ? "\"" + fileNameOfPath (path) + "\" is not shown: it " + refusal
                                                    : juce::String());
        removeButton.setEnabled (hasImage);
    }

    void parentHierarchyChanged() override
    {
        refresh(); // inside its window now, it can ask what became of the picture
    }

    void resized() override
    {
        const auto w = getWidth();
        const auto h = getHeight();
        // The remove button takes up to 30 px at the right, and the load button keeps a 6 px gap
        // before it. At w = 200 the load button is 164 px wide and the remove button starts at
        // 170. At w = 20 the remove button fills the row and the load button gets no width.
        const auto removeWidth = juce::jmin (w, 30);
        const auto rest = w - removeWidth;

        removeButton.setBounds (w - removeWidth, 0, removeWidth, h);
        loadButton.setBounds (0, 0, rest - juce::jmin (rest, 6), h);
    }

    VisualSettings* settings;
    int index;
    juce::TextButton loadButton { "LOAD IMAGE..." };
    juce::TextButton removeButton { "X" };
    // Kept as a member because launchAsync returns at once and the chooser has to stay alive until
    // its callback runs; a new choice replaces the previous chooser.
    std::unique_ptr<juce::FileChooser> chooser;

private:
    void chooseImage()
    {
        chooser = std::make_unique<juce::FileChooser> ("Choose an image",
                                                       ChooserFolder::startFor (ChooserFolder::pictures),
                                                       "*.png;*.jpg;*.jpeg;*.gif;*.webp");

        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = juce::Component::SafePointer<FileRow> (this)] (const juce::FileChooser& fc)
                              {
                                  // The row may have been deleted while the dialog was open; the
                                  // SafePointer then reads null and the answer is dropped.
                                  if (safeThis == nullptr)
                                      return;

                                  const auto file = fc.getResult();

                                  if (! isExistingFile (file))
                                      return;

                                  ChooserFolder::remember (ChooserFolder::pictures, file);
                                  const auto path = file.getFullPathName();
                                  safeThis->settings->setValue (safeThis->index, path);

                                  // Checked again after the write, so the host is told about the
                                  // chosen picture only while the row still exists.
                                  if (safeThis != nullptr)
                                      if (auto* host = safeThis->findParentComponentOfClass<PictureRowHost>())
                                          host->pictureChosen (safeThis->index, path);
                              });
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileRow)
};

//==============================================================================
/** The font box of a text line: the library's families, an imported file and the import entry. */
class FontRow : public juce::Component
{
public:
    FontRow (VisualSettings& settingsToUse, int row)
        : settings (&settingsToUse), index (row)
    {
        addAndMakeVisible (box);
        box.onChange = [this] { fontChosen(); };
        refill();
    }

    ~FontRow() override
    {
        chooser.reset();
    }

    // Rebuilds the box from scratch without firing onChange. It adds every library family, plus
    // the stored value when that is an absolute path to an imported file, each with id equal to
    // its index in values plus 1. Families with an empty display name get no item, but they keep
    // their slot in values, so ids still point at the right entry.
    void refill()
    {
        box.clear (juce::dontSendNotification);

        values = FontLibrary::getFamilyNames();
        const auto& current = slotOf (*settings, index).text;

        if (isAbsolutePathText (current))
            values.add (current);

        for (int i = 0; i < values.size(); ++i)
            if (const auto text = FontLibrary::getDisplayName (values[i]); text.isNotEmpty())
                box.addItem (text, i + 1);

        box.addSeparator();
        box.addItem ("Import font file (TTF/OTF)...", kImportFontItemId);

        // An unknown name shows the first face; the setting keeps its value.
        box.setSelectedId (juce::jmax (1, values.indexOf (current) + 1), juce::dontSendNotification);
    }

    void resized() override
    {
        box.setBounds (getLocalBounds());
    }

    VisualSettings* settings;
    int index;
    juce::ComboBox box;
    juce::StringArray values;
    std::unique_ptr<juce::FileChooser> chooser;

private:
    // Runs on each selection change. The import entry opens a font file dialog, and a family or
    // path item writes values[id - 1] to the setting. Any other id, such as 0 when nothing is
    // selected, is ignored.
    void fontChosen()
    {
        const auto id = box.getSelectedId();

        if (id == kImportFontItemId)
        {
            chooser = std::make_unique<juce::FileChooser> ("Import a font",
                                                           ChooserFolder::startFor (ChooserFolder::fonts),
                                                           "*.ttf;*.otf");

            chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [safeThis = juce::Component::SafePointer<FontRow> (this)] (const juce::FileChooser& fc)
                                  {
                                      if (safeThis == nullptr)
                                          return;

                                      const auto file = fc.getResult();

                                      if (isExistingFile (file))
                                      {
                                          ChooserFolder::remember (ChooserFolder::fonts, file);
                                          safeThis->settings->setValue (safeThis->index, file.getFullPathName());
                                      }

                                      // Chosen or cancelled, the box goes back to the current font.
                                      safeThis->refill();
                                  });
        }
        else if (id >= 1 && id <= values.size())
        {
            settings->setValue (index, values[id - 1]);
        }
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FontRow)
};

/** Ends the edit in a field: the keyboard goes back to the editor window that holds it (outside
    one, to the nearest enclosing component that takes keys, or to nobody). */
void giveKeysBack (juce::TextEditor& field)
{
    // The editor window wins even when a nearer parent wants keys; the loop below looks for
    // another taker only when the field sits outside any editor.
    juce::Component* taker = field.findParentComponentOfClass<juce::AudioProcessorEditor>();

    for (auto* c = field.getParentComponent(); c != nullptr && taker == nullptr; c = c->getParentComponent())
        if (c->getWantsKeyboardFocus())
            taker = c;

    // A taker that is not on screen cannot take focus, so in that case the field just drops focus.
    if (taker != nullptr && taker->isShowing())
        taker->grabKeyboardFocus();
    else
        field.giveAwayKeyboardFocus();
}

// With no font library it falls back to the default 14 px font, so fields still get a usable face
// outside an editor.
juce::Font textFieldFont()
{
    if (auto* library = FontLibrary::getInstance())
        return library->getFont ("Inter Regular", 14.0f);

    return juce::Font (14.0f);
}

// The layout groups of a section, in placing order.
struct LayoutGroup
{
    SettingKind kind;
    int perRow;      // 0: as many knobs as fit
    // height is the size given to each control of the group, and rowStep is the vertical advance
    // to the next row, so the difference is the gap between rows: 6 px, or 4 px for knobs.
    int height;
    int rowStep;
};

// Kinds are placed top to bottom in this order, whatever order the specs list them in. Text,
// image, font and choice rows are 46 px, which holds a Labelled caption of 16 px plus a 26 px
// child. Bool and Colour rows are shorter because they carry no caption.
constexpr LayoutGroup kLayoutGroups[] = {
    { SettingKind::Text,      1, 46, 52 },
    { SettingKind::ImageFile, 1, 46, 52 },
    { SettingKind::Font,      1, 46, 52 },
    { SettingKind::Choice,    2, 46, 52 },
    { SettingKind::Float,     0, 98, 102 },
    { SettingKind::Bool,      2, 28, 34 },
    { SettingKind::Colour,    2, 30, 36 },
};
} // namespace

//==============================================================================
bool isCountSetting (P index)
{
    // Count settings get whole-number steps and no skew on their knobs in createControl.
    return index == sp_bars || index == ci_bars || index == rg_count || index == pt_count;
}

std::unique_ptr<ColourSwatch> makeColourSwatch (VisualSettings& settings, int index, const juce::String& label)
{
    return std::make_unique<ColourSwatch> (settings, index, label);
}

//==============================================================================
Section::Labelled::Labelled (const juce::String& labelText, std::unique_ptr<juce::Component> childToOwn)
    : label (labelText), child (std::move (childToOwn))
{
    addAndMakeVisible (*child);
}

void Section::Labelled::resized()
{
    // The caption takes the top 14 px and the child starts at 16 px, at most 26 px tall. In a 46
    // px cell the child gets 26 px; in a 30 px cell it gets only 14 px.
    child->setBounds (0, 16, getWidth(), juce::jlimit (0, 26, getHeight() - 16));
}

void Section::Labelled::paint (juce::Graphics& g)
{
    drawLabelText (g, { 0, 0, getWidth(), juce::jmin (getHeight(), 14) }, label, juce::Justification::centredLeft);
}

//==============================================================================
Section::Section (VisualSettings& settingsToUse, const juce::String& tab, const juce::String& section)
    : title (section), settings (&settingsToUse)
{
    // Rows are matched on both the tab and the section text, so the same section name under
    // another tab is a different section.
    for (int row = 0; row < kNumSettings; ++row)
    {
        const auto& spec = kSettingSpecs[row];

        if (tab != spec.tab || section != spec.section)
            continue;

        // Only the first Bool labelled exactly "Enabled" is taken; a second one stays an ordinary
        // toggle.
        if (! hasHeaderToggle && spec.kind == SettingKind::Bool && juce::String (spec.label) == "Enabled")
        {
            headerIndex = row;
            hasHeaderToggle = true;
            headerToggle = std::make_unique<juce::TextButton> ("ON");
            headerToggle->setClickingTogglesState (true);
            // Bound to the tree like the other toggles, so a click writes the setting at once.
            // onClick then dims or restores the controls.
            headerToggle->getToggleStateValue().referTo (propertyValue (*settings, row));
            headerToggle->onClick = [this] { updateEnabledState(); };
            headerToggle->setTooltip ("Show / hide this layer");
            addAndMakeVisible (*headerToggle);
            continue;
        }

        controls.push_back (createControl (static_cast<P> (row)));
    }

    // Run once so that a section which starts switched off is drawn dimmed.
    updateEnabledState();
}

Section::~Section() = default;

SectionControl Section::createControl (P index)
{
    const auto& spec = kSettingSpecs[index];
    const juce::String label (spec.label);
    auto& store = *settings;

    SectionControl control;
    control.index = index;
    control.kind = spec.kind;
    // A no-op by default: knobs and toggles follow the tree through their Value binding and need
    // no pull.
    control.refresh = [] {};

    switch (spec.kind)
    {
        case SettingKind::Float:
        {
            auto knob = std::make_unique<Knob> (label);
            auto& slider = knob->slider;
            const auto lo = (double) spec.minValue;
            const auto hi = (double) spec.maxValue;

            // Count settings step by 1; the others move continuously. For a 0 to 100 range the
            // skew below is log 0.5 / log 0.2, about 0.43. Since 0.2 raised to that power is 0.5,
            // a value of 20 sits at half travel.
            slider.setRange (lo, hi, isCountSetting (index) ? 1.0 : 0.0);

            // Wide ranges get fine control at their low end: a fifth of the range sits mid-travel.
            if (hi - lo > 50.0 && ! isCountSetting (index))
                slider.setSkewFactor (std::log (0.5) / std::log (0.2), false);

            // Double-clicking the knob resets it to the spec's default value.
            slider.setDoubleClickReturnValue (true, (double) spec.defaultValue);
            knob->suffix = Knob::suffixForLabel (label);

            // Bound after the range, so the knob shows the stored value from the start.
            slider.getValueObject().referTo (propertyValue (store, index));
            control.component = std::move (knob);
            break;
        }

        case SettingKind::Bool:
        {
            auto toggle = std::make_unique<juce::TextButton> (label.toUpperCase());
            toggle->setClickingTogglesState (true);
            toggle->getToggleStateValue().referTo (propertyValue (store, index));
            control.component = std::move (toggle);
            break;
        }

        case SettingKind::Choice:
        {
            auto box = std::make_unique<juce::ComboBox>();
            auto* boxPtr = box.get();
            const auto choices = getSettingChoices (index);

            // Ids are position + 1 because ComboBox ids must be nonzero; empty choice texts get no
            // item.
            for (int i = 0; i < choices.size(); ++i)
                if (choices[i].isNotEmpty())
                    box->addItem (choices[i], i + 1);

            box->onChange = [&store, index, boxPtr]
            {
                // Writes the selected item's position; -1, meaning nothing is selected, writes
                // nothing.
                if (const auto item = boxPtr->getSelectedItemIndex(); item >= 0)
                    store.setValue (index, item);
            };

            control.refresh = [&store, index, boxPtr]
            {
                // Selects from the stored number without notifying, so pulling the value in does
                // not write it straight back.
                boxPtr->setSelectedItemIndex ((int) slotOf (store, index).number, juce::dontSendNotification);
            };

            control.component = std::make_unique<Labelled> (label, std::move (box));
            break;
        }

        case SettingKind::Colour:
        {
            auto swatch = makeColourSwatch (store, index, label);
            auto* swatchPtr = swatch.get();
            control.refresh = [swatchPtr] { swatchPtr->repaint(); };
            control.component = std::move (swatch);
            break;
        }

        case SettingKind::Text:
        {
            auto editor = std::make_unique<juce::TextEditor>();
            auto* editorPtr = editor.get();
            editor->setMultiLine (false);
            // Character 0 turns password masking off, so the text shows as typed.
            editor->setPasswordCharacter (0);
            editor->setFont (textFieldFont());
            editor->setIndents (6, 5);
            // Caps the field at maxTextLength characters as they are typed.
            editor->setInputRestrictions (VisualSettings::maxTextLength);

            // Every keystroke is stored at once, which is why the refresh below must not reset
            // text it sees coming back.
            editor->onTextChange = [&store, index, editorPtr] { store.setValue (index, editorPtr->getText()); };

            // The text is written as it is typed; Return and Escape only end the edit, so that
            // the window's keys (F, P, Esc) work again at once.
            editor->onReturnKey = [editorPtr] { giveKeysBack (*editorPtr); };
            editor->onEscapeKey = [editorPtr] { giveKeysBack (*editorPtr); };

            // Compare first: the echo of the user's own typing must leave caret and selection alone.
            control.refresh = [&store, index, editorPtr]
            {
                const auto& text = slotOf (store, index).text;

                if (editorPtr->getText() != text)
                    editorPtr->setText (text, false);
            };

            control.component = std::make_unique<Labelled> (label, std::move (editor));
            break;
        }

        case SettingKind::ImageFile:
        {
            auto row = std::make_unique<FileRow> (store, index);
            auto* rowPtr = row.get();
            // Each refresh redraws the row from the stored path and from the host's refusal state.
            control.refresh = [rowPtr] { rowPtr->refresh(); };
            control.component = std::make_unique<Labelled> (label, std::move (row));
            break;
        }

        case SettingKind::Font:
        {
            auto row = std::make_unique<FontRow> (store, index);
            auto* rowPtr = row.get();
            // A refresh rebuilds the whole font list, so a newly imported file path appears as an
            // item.
            control.refresh = [rowPtr] { rowPtr->refill(); };
            control.component = std::make_unique<Labelled> (label, std::move (row));
            break;
        }
    }

    // Made a child of the section, then refreshed once, so choice boxes, text fields and rows
    // start out showing the stored value.
    addAndMakeVisible (*control.component);
    control.refresh();
    return control;
}

// Places each kind group in kLayoutGroups order, filling rows left to right inside a 12 px margin,
// and returns the section height. With width 400 the inner width is 376. Knobs then fit 376 / 92 =
// 4 per row at 94 px each. Two-column groups use 188 px columns with 182 px controls, leaving a 6
// px gap. One-per-row groups span all 376 px.
int Section::layout (int width)
{
    if (headerToggle != nullptr)
        headerToggle->setBounds (width - 64, 8, 52, 22);

    const auto iw = width - 24;
    // Content starts at 38, below the 30 px header that paint draws from y = 4.
    auto y = 38;

    for (const auto& group : kLayoutGroups)
    {
        const auto perRow = group.perRow > 0 ? group.perRow : juce::jmax (1, iw / 92);
        const auto columnWidth = iw / perRow;
        const auto controlWidth = group.perRow == 1 ? iw : (group.perRow == 2 ? iw / 2 - 6 : iw / perRow);
        auto column = 0;

        for (auto& control : controls)
        {
            if (control.kind != group.kind)
                continue;

            control.component->setBounds (12 + column * columnWidth, y, controlWidth, group.height);

            if (++column == perRow)
            {
                column = 0;
                y += group.rowStep;
            }
        }

        // A part-filled last row still takes its full step; a group with no controls adds nothing.
        if (column > 0)
            y += group.rowStep;
    }

    const auto height = y + 6;
    // Keeps the current position and sets only width and height, so the caller can stack sections
    // using the returned height.
    setBounds (getX(), getY(), width, height);
    return height;
}

void Section::paint (juce::Graphics& g)
{
    VexaLookAndFeel::drawPanelBackground (g, getLocalBounds().toFloat(), 6.0f);
    // Stops 80 px short of the right edge, so the title does not run under the ON button placed at
    // width - 64.
    VexaLookAndFeel::drawPanelHeader (g, { 12.0f, 4.0f, (float) (getWidth() - 80), 30.0f }, title);
}

void Section::updateEnabledState()
{
    // There is nothing to dim without a header toggle, or when there are no other controls.
    if (! hasHeaderToggle || controls.empty())
        return;

    // The switch is stored as a number, and anything above 0.5 counts as on.
    const auto switchedOn = slotOf (*settings, headerIndex).number > 0.5;

    for (auto& control : controls)
    {
        // Switched-off controls stay usable but are drawn at 45% opacity; knobs are also told, so
        // they can draw their own switched-off state.
        control.component->setAlpha (switchedOn ? 1.0f : 0.45f);

        if (auto* knob = dynamic_cast<Knob*> (control.component.get()))
            knob->setSwitchedOff (! switchedOn);
    }
}
} // namespace zov
