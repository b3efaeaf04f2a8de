#include "core/PresetManager.h"

#include "core/FactoryPresets.h"
#include "core/SafeXml.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"

#include <algorithm>

namespace zov
{
const juce::Identifier kPresetId ("ZOVPRESET");
const juce::Identifier kVisualId ("VISUAL");

namespace
{
const juce::String presetExtension (".zovpreset");

bool isPresetRoot (const juce::XmlElement& xml)
{
    return xml.getTagName().equalsIgnoreCase (kPresetId.toString());
}

// Writes beside the target first, so a failed write never leaves a half-written preset behind.
bool writeThroughTemporary (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temp (target);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return false;

        out.write (bytes.getData(), bytes.getSize());
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

// "Look", then "Look (2)", "Look (3)", ...: an import never lands on an existing preset.
juce::File firstFreePresetFile (const juce::File& folder, const juce::String& baseName)
{
    auto file = folder.getChildFile (baseName + presetExtension);

    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (baseName + " (" + juce::String (n) + ")" + presetExtension);

    return file;
}
} // namespace

juce::File getUserPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("TALMOR")
        .getChildFile ("KADO")
        .getChildFile ("Presets");
}

bool isAbsolutePathText (const juce::String& text)
{
    return juce::File::isAbsolutePath (text) || text.startsWithChar ('\\') || (text.length() > 1 && text[1] == ':');
}

//==============================================================================
PresetManager::PresetManager (VisualSettings& settingsToUse, juce::File presetFolder)
    : settings (&settingsToUse), folderOverride (std::move (presetFolder))
{
    refreshList();
}

PresetManager::~PresetManager() = default;

void PresetManager::setUserFolder (juce::File presetFolder)
{
    folderOverride = std::move (presetFolder);
    refreshList();
}

juce::File PresetManager::getUserFolder() const
{
    return folderOverride == juce::File() ? getUserPresetFolder() : folderOverride;
}

void PresetManager::refreshList()
{
    const auto shownName = getCurrentName();

    items.clearQuick();

    const auto& looks = getFactoryPresets();

    for (int i = 0; i < (int) looks.size(); ++i)
        items.add ({ looks[(size_t) i].name, true, i, {} });

    const auto folder = getUserFolder();

    if (folder.isDirectory())
    {
        // The framework's wildcard follows the file system's case rule; preset files match in
        // any case everywhere.
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
        files.removeIf ([] (const juce::File& f) { return ! f.getFileName().endsWithIgnoreCase (presetExtension); });

        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

        for (const auto& file : files)
            items.add ({ file.getFileNameWithoutExtension(), false, -1, file });
    }

    currentIndex = juce::jmax (0, indexOfName (shownName));
    sendChangeMessage();
}

bool PresetManager::loadPreset (int index)
{
    if (! isValidIndex (index))
        return false;

    const auto item = items.getReference (index);
    juce::ValueTree look;

    if (item.isFactory)
    {
        look = getFactoryPresetTree (item.factoryIndex);
    }
    else
    {
        const auto xml = SafeXml::parseFile (item.file);

        if (xml == nullptr || ! isPresetRoot (*xml))
            return false;

        return applyUserPreset (index, *xml);
    }

    applyPresetTree (look);
    currentIndex = index;
    overrideName.clear();
    sendChangeMessage();
    return true;
}

bool PresetManager::applyUserPreset (int index, const juce::XmlElement& preset)
{
    const auto look = juce::ValueTree::fromXml (preset).getChildWithName (kVisualId);

    if (! look.isValid())
        return false;

    applyPresetTree (look);
    currentIndex = index;
    overrideName.clear();
    sendChangeMessage();
    return true;
}

void PresetManager::previous()
{
    if (const auto n = items.size(); n > 0)
        loadPreset ((currentIndex + n - 1) % n);
}

void PresetManager::next()
{
    if (const auto n = items.size(); n > 0)
        loadPreset ((currentIndex + 1) % n);
}

bool PresetManager::loadByName (const juce::String& name)
{
    const auto index = indexOfName (name);
    return index >= 0 && loadPreset (index);
}

void PresetManager::setCurrentByName (const juce::String& name)
{
    if (const auto index = indexOfName (name); index >= 0)
    {
        currentIndex = index;
        overrideName.clear();
    }
    else
    {
        overrideName = name;
    }

    sendChangeMessage();
}

juce::String PresetManager::getCurrentName() const
{
    if (overrideName.isNotEmpty())
        return overrideName;

    return isValidIndex (currentIndex) ? items.getReference (currentIndex).name : juce::String();
}

bool PresetManager::isCurrentFactoryUnmodified() const
{
    return overrideName.isEmpty() && isValidIndex (currentIndex) && items.getReference (currentIndex).isFactory;
}

juce::ValueTree PresetManager::getFactoryPresetTree (int factoryIndex)
{
    juce::ValueTree look;

    {
        VisualSettings defaults;
        look = defaults.state.createCopy();
    }

    const auto& looks = getFactoryPresets();

    if (juce::isPositiveAndBelow (factoryIndex, (int) looks.size()))
        if (const auto& apply = looks[(size_t) factoryIndex].apply)
            apply (look);

    return look;
}

void PresetManager::applyPresetTree (const juce::ValueTree& source)
{
    auto merged = source.createCopy();
    const auto& live = settings->state;

    for (int row = 0; row < kNumSettings; ++row)
    {
        const auto id = getSettingIdentifier (row);
        const auto spared = isCanvasRow (row)
                         || (keepTextAndImages
                             && (isTextOrImageRow (row)
                                 || (kSettingSpecs[row].kind == SettingKind::Font
                                     && isAbsolutePathText (live[id].toString()))));

        if (spared)
            merged.setProperty (id, live[id], nullptr);
    }

    settings->replaceState (merged);
}

bool PresetManager::saveUserPreset (const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name.trim());

    // "." and ".." name folders, not files.
    if (legal.isEmpty() || legal.containsOnly ("."))
        return false;

    const auto folder = getUserFolder();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // Appended, never swapped for an existing extension: "v1.2" must not become "v1.zovpreset".
    const auto target = folder.getChildFile (legal + presetExtension);
    const auto xml = createPresetTree (legal, true).createXml();

    if (xml == nullptr || ! xml->writeTo (target))
        return false;

    refreshList();

    if (const auto index = indexOfUserFile (target); index >= 0)
        currentIndex = index;

    overrideName.clear();
    sendChangeMessage();
    return true;
}

bool PresetManager::exportPreset (const juce::File& file)
{
    const auto xml = createPresetTree (getCurrentName(), false).createXml();
    return xml != nullptr && xml->writeTo (file.withFileExtension (presetExtension));
}

bool PresetManager::importPreset (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! SafeXml::readFile (file, bytes))
        return false;

    const auto xml = SafeXml::parseText (bytes.getData(), bytes.getSize());

    if (xml == nullptr || ! isPresetRoot (*xml))
        return false;

    const auto folder = getUserFolder();
    folder.createDirectory(); // a failure shows as a failed copy below

    auto dest = folder.getChildFile (file.getFileNameWithoutExtension() + presetExtension);

    if (dest != file)
    {
        // Copy the bytes that were checked, under a name that no preset has yet.
        dest = firstFreePresetFile (folder, file.getFileNameWithoutExtension());

        if (! writeThroughTemporary (dest, bytes))
            return false;
    }

    refreshList();

    // The imported copy itself, not the first item of its name (which may be a factory look),
    // applied from the document already read: the copy holds the same bytes.
    const auto index = indexOfUserFile (dest);
    return index >= 0 && applyUserPreset (index, *xml);
}

bool PresetManager::deleteCurrentUserPreset()
{
    if (overrideName.isNotEmpty() || ! isValidIndex (currentIndex))
        return false;

    const auto item = items.getReference (currentIndex);

    if (item.isFactory)
        return false;

    const auto deleted = item.file.deleteFile();
    refreshList();
    return deleted;
}

bool PresetManager::isCanvasRow (int row)
{
    return row >= 0 && row < 4;
}

bool PresetManager::isTextOrImageRow (int row)
{
    const auto kind = kSettingSpecs[row].kind;
    return kind == SettingKind::Text || kind == SettingKind::ImageFile;
}

void PresetManager::setTreeColour (juce::ValueTree& tree, int row, juce::uint32 argb)
{
    tree.setProperty (getSettingIdentifier (row), VisualSettings::colourToText (argb), nullptr);
}

void PresetManager::setTreeInt (juce::ValueTree& tree, int row, int value)
{
    tree.setProperty (getSettingIdentifier (row), value, nullptr);
}

void PresetManager::setTreeBool (juce::ValueTree& tree, int row, bool value)
{
    tree.setProperty (getSettingIdentifier (row), value, nullptr);
}

void PresetManager::setTreeFloat (juce::ValueTree& tree, int row, float value)
{
    tree.setProperty (getSettingIdentifier (row), (double) value, nullptr);
}

juce::ValueTree PresetManager::createPresetTree (const juce::String& name, bool withVersion) const
{
    juce::ValueTree preset (kPresetId);
    preset.setProperty ("name", name, nullptr);
    preset.setProperty ("product", "KADO", nullptr);

    if (withVersion)
        preset.setProperty ("version", "1.0.0", nullptr);

    preset.appendChild (VisualSettings::createWritableCopy (settings->state), nullptr);
    return preset;
}

int PresetManager::indexOfName (const juce::String& name) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items.getReference (i).name == name)
            return i;

    return -1;
}

int PresetManager::indexOfUserFile (const juce::File& file) const
{
    for (int i = 0; i < items.size(); ++i)
        if (! items.getReference (i).isFactory && items.getReference (i).file == file)
            return i;

    return -1;
}
} // namespace zov
