#include "core/PresetManager.h"

#include "core/FactoryPresets.h"
#include "core/SafeXml.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"

#include <algorithm>
#include <optional>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <dirent.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace zov
{
const juce::Identifier kPresetId ("ZOVPRESET");
const juce::Identifier kVisualId ("VISUAL");

namespace
{
const juce::String presetExtension (".zovpreset");

// Linux file systems take at most this many bytes of UTF-8 in one file name, extension included.
constexpr int maxFileNameBytes = 255;

int utf8Bytes (const juce::String& text)
{
    return (int) text.getNumBytesAsUTF8();
}

// The longest start of text that takes at most maxBytes of UTF-8, cut between whole characters.
juce::String cutToBytes (const juce::String& text, int maxBytes)
{
    if (utf8Bytes (text) <= maxBytes)
        return text;

    int used = 0, length = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++length)
    {
        used += (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);

        if (used > maxBytes)
            break;
    }

    return text.substring (0, length).trimEnd();
}

// How many bytes a file name may take in folder (or in its nearest existing parent).
int fileNameLimitIn (const juce::File& folder)
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    for (auto f = folder; f.getFullPathName().isNotEmpty(); f = f.getParentDirectory())
    {
        if (f.isDirectory())
        {
            const auto limit = pathconf (f.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
            return limit > 0 ? (int) juce::jmin<long> (limit, 4096) : maxFileNameBytes;
        }

        if (f == f.getParentDirectory())
            break;
    }
   #endif

    return maxFileNameBytes;
}

// Called once a write failed: was it the file's name the file system refused?
PresetFailure whyNotWritten (const juce::File& target)
{
    return utf8Bytes (target.getFileName()) > fileNameLimitIn (target.getParentDirectory())
               ? PresetFailure::nameTooLong
               : PresetFailure::cannotWrite;
}

bool isPresetRoot (const juce::XmlElement& xml)
{
    return xml.getTagName().equalsIgnoreCase (kPresetId.toString());
}

// The look a preset document holds: the first VISUAL child of a ZOVPRESET root; invalid when none.
juce::ValueTree lookOf (const juce::XmlElement& preset)
{
    if (! isPresetRoot (preset))
        return {};

    return juce::ValueTree::fromXml (preset).getChildWithName (kVisualId);
}

// Writes beside the target first, so a failed write never leaves a half-written preset behind.
// The temporary file has a short name of its own: one made from the target's name would pass the
// file system's name limit before the target does.
bool writeThroughTemporary (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temp (target, target.getParentDirectory().getNonexistentChildFile (".kado-write", ".tmp", false));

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

PresetResult succeeded (const juce::File& file = {})
{
    return { PresetFailure::none, file };
}

PresetResult failed (PresetFailure why, const juce::File& file = {})
{
    return { why, file };
}

// Called once a read gave nothing usable: was the file not there to read, or not a preset?
PresetFailure whyUnusable (const juce::File& file)
{
    return file.existsAsFile() && file.hasReadAccess() ? PresetFailure::notAPreset : PresetFailure::unreadable;
}

// "Look", then "Look (2)", "Look (3)", ...: an import never lands on an existing preset. The
// base is shortened where the number would take the name past the file system's limit.
juce::File firstFreePresetFile (const juce::File& folder, const juce::String& baseName)
{
    auto file = folder.getChildFile (baseName + presetExtension);

    for (int n = 2; file.exists(); ++n)
    {
        const auto number = " (" + juce::String (n) + ")";
        const auto base = cutToBytes (baseName, maxFileNameBytes - utf8Bytes (number + presetExtension));
        file = folder.getChildFile (base + number + presetExtension);
    }

    return file;
}

// A folder changed this shortly before it was read may change again without its modification
// time moving: file systems keep that time to a clock tick, some to two seconds. Such a folder is
// read again at the next check, whatever its stamp says.
constexpr juce::int64 stampSettleNs = 2'000'000'000;

// The bytes of a preset document as the framework's XML writer lays them out.
juce::MemoryBlock toBytes (const juce::XmlElement& xml)
{
    juce::MemoryOutputStream out;
    xml.writeTo (out);
    return out.getMemoryBlock();
}
} // namespace

juce::String PresetResult::describeFailure() const
{
    switch (failure)
    {
        case PresetFailure::none:         return {};
        case PresetFailure::noSuchPreset: return "is no longer in the preset list.";
        case PresetFailure::unreadable:   return "could not be read. It may have been moved, deleted or locked.";
        case PresetFailure::notAPreset:   return "is not a preset file, or it is damaged.";
        case PresetFailure::cannotWrite:  return "could not be written. Check that its folder exists and may be written to.";
        case PresetFailure::nameRefused:  return "is not a name a preset file can have.";
        case PresetFailure::nameTooLong:  return "could not be written: the name is too long for the file system. Choose a shorter name.";
    }

    return {};
}

juce::String toLegalPresetFileName (const juce::String& presetName)
{
    // Control characters first, so that what they separated cannot join into a "..".
    juce::String printable;

    for (auto p = presetName.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; c >= 0x20 && c != 0x7f)
            printable += juce::String::charToString (c);

    // The framework removes the separators and the characters some file systems refuse. Blanks
    // are trimmed from what was given, not from the legal name ("Look ?" stays "Look ").
    auto legal = juce::File::createLegalFileName (printable.trim());

    // "..", however it came about (a restored "../../x" loses its slashes), never names a
    // parent folder; a leading dot would hide the file.
    while (legal.contains (".."))
        legal = legal.replace ("..", ".");

    // Long names in scripts that take several bytes a character pass the file system's byte
    // limit well before the framework's character limit.
    return cutToBytes (legal.trimCharactersAtStart (". "), maxFileNameBytes - utf8Bytes (presetExtension));
}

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
    rebuildList (scanUserFolder());
}

bool PresetManager::refreshListIfFolderChanged()
{
    // Looking at the folder's own entry is enough while it is trusted: adding, removing or
    // renaming a file in it moves its modification time.
    if (listedStampTrusted && stampOf (getUserFolder()) == listedStamp)
        return false;

    const auto files = scanUserFolder();

    if (listsExactly (files))
        return false;

    rebuildList (files);
    return true;
}

PresetManager::FolderStamp PresetManager::stampOf (const juce::File& folder)
{
    FolderStamp stamp;
    stamp.path = folder.getFullPathName();

   #if JUCE_LINUX || JUCE_BSD
    struct stat info {};

    if (stamp.path.isNotEmpty() && stat (stamp.path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
    {
        stamp.exists = true;
        stamp.device = (juce::uint64) info.st_dev;
        stamp.identity = (juce::uint64) info.st_ino;
        stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1'000'000'000 + (juce::int64) info.st_mtim.tv_nsec;
    }
   #else
    if (folder.isDirectory())
    {
        stamp.exists = true;
        stamp.identity = folder.getFileIdentifier();
        stamp.modifiedNs = folder.getLastModificationTime().toMilliseconds() * 1'000'000;
    }
   #endif

    return stamp;
}

juce::Array<juce::File> PresetManager::scanUserFolder()
{
    const auto folder = getUserFolder();

    // Stamped before it is read: a change made while it is read moves the stamp away from this.
    const auto nowNs = juce::Time::currentTimeMillis() * 1'000'000;
    listedStamp = stampOf (folder);
    listedStampTrusted = ! listedStamp.exists || nowNs - listedStamp.modifiedNs > stampSettleNs;

    return listUserFiles (folder);
}

juce::Array<juce::File> PresetManager::listUserFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;

    if (! folder.isDirectory())
        return files;

    // Sorted by name in upper case, worked out once per file rather than at every comparison
    // (all lie in one folder, so this is their order by full path); names equal but for case in
    // a fixed order of their own.
    struct Found
    {
        juce::String key, name;
        juce::File file;
    };

    std::vector<Found> found;

    // Preset files match their extension in any case everywhere (the framework's wildcard
    // follows the file system's case rule).
    auto add = [&found] (juce::String name, juce::File file)
    {
        if (name.endsWithIgnoreCase (presetExtension))
            found.push_back ({ name.toUpperCase(), std::move (name), std::move (file) });
    };

   #if JUCE_LINUX || JUCE_BSD
    // The framework's directory walk asks the file system about every entry (kind, size, times,
    // access) where the folder's own listing already says which entries are folders: with tens of
    // thousands of presets that is most of the time a refresh takes. Only entries whose kind the
    // listing leaves open (links, file systems that do not say) are asked about. As with the
    // framework's walk, whatever is not a folder is listed; the readers refuse what is not a
    // regular file.
    if (auto* dir = opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = readdir (dir))
        {
            const auto kind = entry->d_type;

            if (kind == DT_DIR)
                continue;

            const auto name = juce::String::fromUTF8 (entry->d_name);

            if (! name.endsWithIgnoreCase (presetExtension))
                continue;

            auto file = folder.getChildFile (name);

            if ((kind != DT_LNK && kind != DT_UNKNOWN) || ! file.isDirectory())
                add (name, std::move (file));
        }

        closedir (dir);
    }
   #else
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        add (entry.getFile().getFileName(), entry.getFile());
   #endif

    std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b)
    {
        const auto byKey = a.key.compare (b.key);
        return byKey != 0 ? byKey < 0 : a.name.compare (b.name) < 0;
    });

    files.ensureStorageAllocated ((int) found.size());

    for (auto& f : found)
        files.add (std::move (f.file));

    return files;
}

bool PresetManager::listsExactly (const juce::Array<juce::File>& files) const
{
    int next = 0;

    for (const auto& item : items)
    {
        if (item.isFactory)
            continue;

        if (next >= files.size() || item.file != files.getReference (next))
            return false;

        ++next;
    }

    return next == files.size();
}

void PresetManager::rebuildList (const juce::Array<juce::File>& files)
{
    const auto shownName = getCurrentName();

    // The current item is found again by what it is, not by its name: a user file may carry a
    // factory look's name.
    const auto current = isValidIndex (currentIndex) ? std::optional<PresetEntry> (items.getReference (currentIndex))
                                                     : std::nullopt;

    items.clearQuick();

    const auto& looks = getFactoryPresets();
    items.ensureStorageAllocated ((int) looks.size() + files.size());

    for (int i = 0; i < (int) looks.size(); ++i)
        items.add ({ looks[(size_t) i].name, true, i, {} });

    for (const auto& file : files)
        items.add ({ file.getFileNameWithoutExtension(), false, -1, file });

    const auto found = current.has_value() ? indexOf (*current) : -1;

    // A current user file that went away leaves its look on screen, shown as an unsaved look under
    // the same name (as deleting it here does), so that no other item claims to be current, not
    // even one of the same name.
    if (found < 0 && current.has_value() && overrideName.isEmpty())
        overrideName = shownName;

    // While an unsaved look is shown, the arrows count from the item that was current before it;
    // from the first one when that item has gone.
    currentIndex = juce::jmax (0, found);
    ++listVersion;
    sendChangeMessage();
}

PresetResult PresetManager::loadPreset (int index)
{
    if (! isValidIndex (index))
        return failed (PresetFailure::noSuchPreset);

    const auto item = items.getReference (index);

    if (item.isFactory)
    {
        showLook (index, getFactoryPresetTree (item.factoryIndex));
        return succeeded (item.file);
    }

    const auto xml = SafeXml::parseFile (item.file);

    if (xml == nullptr)
        return failed (whyUnusable (item.file), item.file);

    return applyUserPreset (index, *xml, item.file);
}

PresetResult PresetManager::applyUserPreset (int index, const juce::XmlElement& preset, const juce::File& file)
{
    const auto look = lookOf (preset);

    if (! look.isValid())
        return failed (PresetFailure::notAPreset, file);

    showLook (index, look);
    return succeeded (file);
}

void PresetManager::showLook (int index, const juce::ValueTree& look)
{
    applyPresetTree (look);
    currentIndex = index;
    overrideName.clear();
    sendChangeMessage();
}

void PresetManager::previous()
{
    step (-1);
}

void PresetManager::next()
{
    step (1);
}

PresetResult PresetManager::step (int direction)
{
    const auto n = items.size();
    PresetResult firstFailure;

    // A damaged or vanished preset is passed over, so the arrows never get stuck on it. The
    // current item itself is tried only when it is the only one.
    for (int k = 1; k <= juce::jmax (1, n - 1) && n > 0; ++k)
    {
        const auto index = ((currentIndex + (direction < 0 ? -k : k)) % n + n) % n;
        const auto result = loadPreset (index);

        if (result)
            break;

        if (firstFailure.failure == PresetFailure::none)
            firstFailure = result;
    }

    return firstFailure;
}

PresetResult PresetManager::loadByName (const juce::String& name)
{
    return loadPreset (indexOfName (name));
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

void PresetManager::selectSavedCurrent (const juce::String& name, const juce::String& userFileName, bool wasUnsaved)
{
    if (wasUnsaved && name.isNotEmpty())
    {
        showAsUnsaved (name);
        return;
    }

    if (userFileName.isNotEmpty())
    {
        // Both must agree: the name is what the host shows for this state, and the one shown here.
        if (const auto index = indexOfUserFileName (userFileName);
            index >= 0 && items.getReference (index).name == name)
        {
            currentIndex = index;
            overrideName.clear();
            sendChangeMessage();
            return;
        }

        // The state's look was a user file's that the list no longer holds: no item of the same
        // name (a factory look, say) may claim it.
        if (name.isNotEmpty())
        {
            showAsUnsaved (name);
            return;
        }
    }

    setCurrentByName (name);
}

void PresetManager::showAsUnsaved (const juce::String& name)
{
    if (name.isEmpty())
        return;

    overrideName = name;
    sendChangeMessage();
}

int PresetManager::getShownItemIndex() const noexcept
{
    return isUnsavedLook() || ! isValidIndex (currentIndex) ? -1 : currentIndex;
}

juce::String PresetManager::getCurrentUserFileName() const
{
    if (overrideName.isNotEmpty() || ! isValidIndex (currentIndex) || items.getReference (currentIndex).isFactory)
        return {};

    return items.getReference (currentIndex).file.getFileName();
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

juce::File PresetManager::getUserFileFor (const juce::String& name) const
{
    const auto legal = toLegalPresetFileName (name);

    if (legal.isEmpty())
        return {};

    // Appended, never swapped for an existing extension: "v1.2" must not become "v1.zovpreset".
    // A folder on a file system with a tighter limit than the usual one cuts the name further.
    const auto folder = getUserFolder();
    const auto fitted = cutToBytes (legal, fileNameLimitIn (folder) - utf8Bytes (presetExtension));
    return folder.getChildFile ((fitted.isNotEmpty() ? fitted : legal) + presetExtension);
}

PresetResult PresetManager::saveUserPreset (const juce::String& name)
{
    const auto target = getUserFileFor (name);
    const auto folder = getUserFolder();

    if (target == juce::File())
        return failed (PresetFailure::nameRefused);

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return failed (PresetFailure::cannotWrite, target);

    const auto xml = createPresetTree (target.getFileNameWithoutExtension(), true).createXml();

    if (xml == nullptr || ! writeThroughTemporary (target, toBytes (*xml)))
        return failed (whyNotWritten (target), target);

    refreshList();

    if (const auto index = indexOfUserFile (target); index >= 0)
        currentIndex = index;

    overrideName.clear();
    sendChangeMessage();
    return succeeded (target);
}

juce::File PresetManager::getExportTarget (const juce::File& chosen)
{
    if (chosen.getFileName().endsWithIgnoreCase (presetExtension))
        return chosen;

    return chosen.getSiblingFile (chosen.getFileName() + presetExtension);
}

PresetResult PresetManager::exportPreset (const juce::File& file)
{
    const auto target = getExportTarget (file);
    const auto xml = createPresetTree (getCurrentName(), false).createXml();

    if (xml == nullptr || ! writeThroughTemporary (target, toBytes (*xml)))
        return failed (whyNotWritten (target), target);

    return succeeded (target);
}

PresetResult PresetManager::importPreset (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! SafeXml::readFile (file, bytes))
        return failed (whyUnusable (file), file);

    const auto xml = SafeXml::parseText (bytes.getData(), bytes.getSize());

    // Checked as loading checks it, before anything is copied: a file without a look would
    // otherwise stay in the folder as a preset that never loads.
    if (xml == nullptr || ! lookOf (*xml).isValid())
        return failed (PresetFailure::notAPreset, file);

    const auto folder = getUserFolder();
    folder.createDirectory(); // a failure shows as a failed copy below

    // The file's name becomes a preset name, and that one a file name again: through the rule.
    const auto legal = toLegalPresetFileName (file.getFileNameWithoutExtension());
    const auto baseName = legal.isNotEmpty() ? legal : juce::String ("Imported");
    auto dest = folder.getChildFile (baseName + presetExtension);

    if (dest != file)
    {
        // Copy the bytes that were checked, under a name that no preset has yet.
        dest = firstFreePresetFile (folder, baseName);

        if (! writeThroughTemporary (dest, bytes))
            return failed (whyNotWritten (dest), dest);
    }

    refreshList();

    // The imported copy itself, not the first item of its name (which may be a factory look),
    // applied from the document already read: the copy holds the same bytes.
    if (const auto index = indexOfUserFile (dest); index >= 0)
        return applyUserPreset (index, *xml, dest);

    return failed (PresetFailure::cannotWrite, dest);
}

PresetResult PresetManager::deleteUserPreset (int index)
{
    if (! isValidIndex (index))
        return failed (PresetFailure::noSuchPreset);

    const auto item = items.getReference (index);

    if (item.isFactory)
        return failed (PresetFailure::noSuchPreset);

    const auto wasShown = overrideName.isEmpty() && index == currentIndex;
    const auto deleted = item.file.deleteFile();

    // The look on screen is still the deleted preset's: it stays, shown as an unsaved look
    // under the same name, so nothing on screen claims another preset is current.
    if (deleted && wasShown)
        overrideName = item.name;

    refreshList();
    return deleted ? succeeded (item.file) : failed (PresetFailure::cannotWrite, item.file);
}

PresetResult PresetManager::deleteCurrentUserPreset()
{
    if (overrideName.isNotEmpty())
        return failed (PresetFailure::noSuchPreset);

    return deleteUserPreset (currentIndex);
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

int PresetManager::indexOfUserFileName (const juce::String& fileName) const
{
    if (fileName.isEmpty() || fileName.containsAnyOf ("/\\") || fileName == "." || fileName == "..")
        return -1;

    for (int i = 0; i < items.size(); ++i)
        if (! items.getReference (i).isFactory && items.getReference (i).file.getFileName() == fileName)
            return i;

    return -1;
}

int PresetManager::indexOf (const PresetEntry& entry) const
{
    if (! entry.isFactory)
        return indexOfUserFile (entry.file);

    for (int i = 0; i < items.size(); ++i)
        if (items.getReference (i).isFactory && items.getReference (i).factoryIndex == entry.factoryIndex)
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
