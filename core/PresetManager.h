#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace zov
{
class VisualSettings;

/** Root tag of a preset file, and the type of the look tree it holds. */
extern const juce::Identifier kPresetId;
extern const juce::Identifier kVisualId;

/** One item of the preset list. */
struct PresetEntry
{
    juce::String name;     // factory look's name, or the user file's name without extension
    bool isFactory = false;
    int factoryIndex = -1; // index into getFactoryPresets, -1 for a user preset
    juce::File file;       // the user preset file; empty for a factory look
};

/** Why a preset file operation failed, or that it did not. */
enum class PresetFailure
{
    none,            // it worked
    noSuchPreset,    // the index names no item of the list
    unreadable,      // the file could not be read (missing, a folder, no permission)
    notAPreset,      // read, but not a preset file (no XML, wrong root, no look inside)
    cannotWrite,     // the folder could not be made, or the file not written or deleted there
    nameRefused,     // the name leaves nothing usable as a file name
    nameTooLong      // the file system refused the file's name as too long
};

/** What a preset file operation did: the file it was about, and why it failed if it did.
    Tests as true when it worked, so callers that only ask "did it work?" read it as a bool. */
struct PresetResult
{
    PresetFailure failure = PresetFailure::none;
    juce::File file;

    explicit operator bool() const noexcept { return failure == PresetFailure::none; }

    /** What went wrong, as a user reads it: "is not a preset file", "could not be read", ... */
    juce::String describeFailure() const;
};

/** The file name made from a preset name (no extension): white space trimmed, no control
    characters, no path separators or other characters file systems refuse, no "..", no leading
    dot (that would hide the file), and short enough that with the extension it takes at most 255
    bytes of UTF-8, cut between whole characters. Empty when nothing usable is left. */
juce::String toLegalPresetFileName (const juce::String& presetName);

/** The font faces a random look picks its text fonts from. */
extern const char* const kRandomFonts[7];

/** The user preset folder: application data/TALMOR/KADO/Presets. Not created here. */
juce::File getUserPresetFolder();

/** True for a text that names an absolute path on any platform we read files from: the local
    form, a leading backslash, or a drive letter's colon as the second character. */
bool isAbsolutePathText (const juce::String& text);

/** The preset list (factory looks, then the user's preset files) and the current preset.

    Message thread only. Broadcasts a change (asynchronously) after every refresh of the list and
    every change of the current preset or of the shown name.
*/
class PresetManager : public juce::ChangeBroadcaster
{
public:
    /** presetFolder: where user presets live; an empty file means getUserPresetFolder(). */
    explicit PresetManager (VisualSettings& settingsToUse, juce::File presetFolder = {});
    ~PresetManager() override;

    /** Points the manager at another user folder (empty: the default one) and rescans it. */
    void setUserFolder (juce::File presetFolder);
    juce::File getUserFolder() const;

    /** Rebuilds the list from the factory looks and the user folder. The current item stays
        current by what it is (factory look or user file), whatever its name; when its file has
        gone, its look stays on screen as an unsaved look of the same name. */
    void refreshList();

    /** refreshList, but only when the user folder's preset files differ from the listed ones
        (added or removed from outside); whether it refreshed. A folder whose own entry (its
        identity and modification time) has not changed since it was listed is not read again,
        so the call costs one look at the folder however many presets it holds. */
    bool refreshListIfFolderChanged();

    PresetResult loadPreset (int index);
    void previous();
    void next();

    /** Loads the next item in that direction (negative: the one before), wrapping around and
        passing over items that do not load. The first failure met, if any: it says which file
        was passed over and why, whether or not a later item loaded. */
    PresetResult step (int direction);
    PresetResult loadByName (const juce::String& name);
    void setCurrentByName (const juce::String& name);

    /** Selects without loading what a saved state names as current: the look it restores is
        shown as an unsaved look named name when the state says it was one, or when it names a
        user file (no folder) that is not listed under that name (gone, or another preset now);
        the listed user file when it is; otherwise, for states that name no file (factory looks,
        older states), as setCurrentByName (name). The file name comes from outside (a host's
        saved state): one with a path separator, "." or ".." matches no listed file, so it never
        reaches past the user folder. */
    void selectSavedCurrent (const juce::String& name, const juce::String& userFileName, bool wasUnsaved);

    /** Shows the look on screen as an unsaved look named name (an empty name changes nothing). */
    void showAsUnsaved (const juce::String& name);

    juce::String getCurrentName() const;

    /** Whether the look on screen is no listed preset's: a random look, one whose preset was
        deleted or removed from outside, or a restored one the list does not hold. */
    bool isUnsavedLook() const noexcept { return overrideName.isNotEmpty(); }

    /** The index of the listed item whose look is on screen; -1 while an unsaved look is, even
        when an item carries its name. */
    int getShownItemIndex() const noexcept;

    /** Changes whenever the list is rebuilt, so a view can tell whether it must fill itself again
        or only show another current item. */
    juce::uint32 getListVersion() const noexcept { return listVersion; }

    /** The file name (no folder) of the current user preset file; empty while a factory look or
        an unsaved look is current. */
    juce::String getCurrentUserFileName() const;

    bool isCurrentFactoryUnmodified() const;

    /** A VISUAL tree of defaults with the factory look applied (the defaults when out of range). */
    static juce::ValueTree getFactoryPresetTree (int factoryIndex);

    /** Applies a look through the keep rule. */
    void applyPresetTree (const juce::ValueTree& source);

    /** The user folder's file that saving under name writes: the legal file name, cut to fit
        the folder's file system. An empty file when the name leaves nothing usable. */
    juce::File getUserFileFor (const juce::String& name) const;

    PresetResult saveUserPreset (const juce::String& name);

    /** Writes the live look to the chosen file with ".zovpreset" appended (see getExportTarget). */
    PresetResult exportPreset (const juce::File& file);
    PresetResult importPreset (const juce::File& file);

    /** Deletes the user preset file of that item. When it was the current preset, the look on
        screen stays and is shown under the old name as an unsaved look, so saving brings the
        file back. Factory looks and indices outside the list are refused. */
    PresetResult deleteUserPreset (int index);

    /** deleteUserPreset of the current item; refused while an unsaved look is shown. */
    PresetResult deleteCurrentUserPreset();

    /** The file an export to chosen writes: chosen itself when it already ends in ".zovpreset"
        (any case), else chosen's name with ".zovpreset" appended ("Mix v1.2" gives
        "Mix v1.2.zovpreset"), as saving does. */
    static juce::File getExportTarget (const juce::File& chosen);

    /** The list index of the user item of that file; -1 when none. */
    int indexOfUserFile (const juce::File& file) const;

    /** Makes a random look from the caller's generator and shows it under a "Random #" name. */
    void randomise (juce::Random& random);

    static bool isCanvasRow (int row);
    static bool isTextOrImageRow (int row);

    static void setTreeColour (juce::ValueTree& tree, int row, juce::uint32 argb);
    static void setTreeInt (juce::ValueTree& tree, int row, int value);
    static void setTreeBool (juce::ValueTree& tree, int row, bool value);
    static void setTreeFloat (juce::ValueTree& tree, int row, float value);

    bool keepTextAndImages = true;
    VisualSettings* settings = nullptr;
    juce::Array<PresetEntry> items;
    int currentIndex = 0;
    juce::String overrideName;

private:
    juce::ValueTree createPresetTree (const juce::String& name, bool withVersion) const;
    /** Shows the look of a preset document read from file as item index; notAPreset when it holds none. */
    PresetResult applyUserPreset (int index, const juce::XmlElement& preset, const juce::File& file);
    /** Makes look the live look with item index current and no override name, and says so. */
    void showLook (int index, const juce::ValueTree& look);
    int indexOfName (const juce::String& name) const;
    /** The index of the listed user file of that bare file name; -1 for none or a path. */
    int indexOfUserFileName (const juce::String& fileName) const;
    /** The index of the same factory look or user file; -1 when the list has it no more. */
    int indexOf (const PresetEntry& entry) const;
    bool isValidIndex (int index) const { return juce::isPositiveAndBelow (index, items.size()); }

    /** The user preset files of folder, in list order (by name, ignoring case). */
    static juce::Array<juce::File> listUserFiles (const juce::File& folder);
    /** Whether files are exactly the listed user items' files, in that order. */
    bool listsExactly (const juce::Array<juce::File>& files) const;
    /** Makes the list the factory looks and files (in list order), keeping the current item by
        what it is, and says so. */
    void rebuildList (const juce::Array<juce::File>& files);
    /** Lists the user folder afresh and remembers how the folder looked before it was read. */
    juce::Array<juce::File> scanUserFolder();

    /** What a folder's own entry says about its listing: a folder replaced, or an entry added,
        removed or renamed in it, changes it. */
    struct FolderStamp
    {
        juce::String path;
        bool exists = false;
        juce::uint64 device = 0, identity = 0;
        juce::int64 modifiedNs = 0;

        bool operator== (const FolderStamp& other) const noexcept
        {
            return path == other.path && exists == other.exists && device == other.device
                && identity == other.identity && modifiedNs == other.modifiedNs;
        }
    };

    static FolderStamp stampOf (const juce::File& folder);

    juce::File folderOverride;
    FolderStamp listedStamp;
    bool listedStampTrusted = false; // false: the folder may change without its stamp changing
    juce::uint32 listVersion = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace zov
