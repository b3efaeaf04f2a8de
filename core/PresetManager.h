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

    void refreshList();
    bool loadPreset (int index);
    void previous();
    void next();
    bool loadByName (const juce::String& name);
    void setCurrentByName (const juce::String& name);
    juce::String getCurrentName() const;
    bool isCurrentFactoryUnmodified() const;

    /** A VISUAL tree of defaults with the factory look applied (the defaults when out of range). */
    static juce::ValueTree getFactoryPresetTree (int factoryIndex);

    /** Applies a look through the keep rule. */
    void applyPresetTree (const juce::ValueTree& source);

    bool saveUserPreset (const juce::String& name);
    bool exportPreset (const juce::File& file);
    bool importPreset (const juce::File& file);
    bool deleteCurrentUserPreset();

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
    bool applyUserPreset (int index, const juce::XmlElement& preset);
    int indexOfName (const juce::String& name) const;
    int indexOfUserFile (const juce::File& file) const;
    bool isValidIndex (int index) const { return juce::isPositiveAndBelow (index, items.size()); }

    juce::File folderOverride;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace zov
