#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace zov
{
class PresetManager;
struct PresetResult;

/** The Presets tab: every preset with its FACTORY or USER tag, and the preset actions (load,
    save, delete, randomise, import, export, open the folder, keep my text). It holds no preset
    data of its own: it shows what the manager holds and follows its change messages. */
class PresetPanel : public juce::Component,
                    public juce::ListBoxModel,
                    public juce::ChangeListener,
                    private juce::FocusChangeListener
{
public:
    explicit PresetPanel (PresetManager&);
    ~PresetPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Opens the asynchronous "Save preset" dialog next to parent. The answer is acted on only
        while parent still exists (parent outlives nothing of the manager), and saving over
        another preset's file asks first. */
    static void showSaveDialog (PresetManager& manager, juce::Component* parent);

    /** What the save box says under the name field: the name a preset typed so is saved under
        when a file name cannot hold it as typed, and why; empty when it is saved as typed. */
    static juce::String describeSavedName (const PresetManager& manager, const juce::String& typedName);

    /** One warning box saying what failed, naming the file (or subject when the operation had
        no file, such as a refused name) and why. */
    static void showFailure (const juce::String& title, const PresetResult& result,
                             const juce::String& subject, juce::Component* associated);

    PresetManager* presetManager = nullptr;
    juce::ListBox list;
    juce::TextButton loadButton { "LOAD" }, saveAsButton { "SAVE AS..." }, deleteButton { "DELETE" },
                     randomizeButton { "RANDOMIZE" }, importButton { "IMPORT..." }, exportButton { "EXPORT..." },
                     openFolderButton { "OPEN FOLDER" }, keepToggle { "KEEP MY TEXT & IMAGES" };
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Random random;
    bool updating = false;

private:
    /** Shown again, whatever had hidden it (another tab, clean mode hiding a parent, the window
        hidden or minimised): preset files added or removed from outside meanwhile join or leave
        the list. */
    struct ShownAgainWatcher : juce::ComponentMovementWatcher
    {
        explicit ShownAgainWatcher (PresetPanel&);
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;
        using juce::ComponentMovementWatcher::componentMovedOrResized;

        PresetPanel& panel;
    };

    /** Back in our window from elsewhere (another program, a box): the folder is looked at again. */
    void globalFocusChanged (juce::Component* focused) override;
    void scrollToCurrentWhenItChanged();

    bool focusWasInside = false;
    ShownAgainWatcher shownAgainWatcher { *this };
    std::optional<juce::File> shownCurrentFile; // the current row's file (none for a factory row) last shown
    int shownCurrentRow = -1;

    void loadRow (int row);
    bool isUserRow (int row) const;
    int getShownCurrentRow() const;
    void updateDeleteButton();
    void reportFailure (const juce::String& title, const PresetResult& result, const juce::String& subject);
    void exportAskingBeforeReplacing (const juce::File& chosen);
    void confirmDelete();
    void chooseImport();
    void chooseExport();
    void openFolder();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace zov
