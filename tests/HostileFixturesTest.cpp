// Every damaged or crafted file of tests/data/hostile/ goes through the entry point that reads its
// kind in the program (pictures through the image loader, preset files through the preset
// manager's load and import, state blocks through the processor from the message thread and from a
// host thread) and must give the sound result its README names. A hang shows as this program's
// CTest timeout.

#include <gtest/gtest.h>

#include "core/PresetManager.h"
#include "core/SafeXml.h"
#include "core/SettingsSchema.h"
#include "engine/VisualEngine.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchProcessor.h"

#include <cmath>
#include <thread>

using namespace zov;

namespace
{
const juce::File hostileFolder = hostileDataFolder();

// Pictures have their verdicts in hostilePictures, shared with the decoder's own test.
enum class Sound
{
    refused,               // nothing read, nothing changed
    nonFiniteGivesDefault, // the setting takes its default in the look; nothing written holds it
    everyDigitKept,        // the number survives reading and writing to the last digit
    firstParamsEverywhere  // the first parameter set is restored, whichever thread restores
};

// The README's table: the file, its sound result and, where the result is about one value, that
// setting or parameter and the value the file holds.
struct Row
{
    const char* file;
    Sound sound;
    const char* key = nullptr;
    const char* value = nullptr;
};

const Row soundResults[] = {
    { "state-xml-hang.state", Sound::refused },
    { "preset-xml-hang.zovpreset", Sound::refused },
    { "state-utf8-overread.state", Sound::refused },
    { "state-two-params.state", Sound::firstParamsEverywhere, "react", "0.2" },
    { "state-float-nan.state", Sound::nonFiniteGivesDefault, "cv_shake" },
    { "preset-float-nan.zovpreset", Sound::nonFiniteGivesDefault, "cv_shake" },
    { "preset-precision.zovpreset", Sound::everyDigitKept, "wv_gain", "1.2000000476837158" },
};

const Row* rowFor (const juce::File& file)
{
    for (const auto& row : soundResults)
        if (file.getFileName() == row.file)
            return &row;

    return nullptr;
}

const HostilePicture* pictureFor (const juce::File& file)
{
    for (const auto& picture : hostilePictures)
        if (file.getFileName() == picture.file)
            return &picture;

    return nullptr;
}

bool isPicture (const juce::File& file) { return file.hasFileExtension ("png;jpg;jpeg;gif"); }
bool isPreset (const juce::File& file) { return file.hasFileExtension ("zovpreset"); }
bool isState (const juce::File& file) { return file.hasFileExtension ("state"); }

/** Every file of the folder but its README, in name order. */
juce::Array<juce::File> hostileFiles (bool (*kind) (const juce::File&) = nullptr)
{
    auto files = hostileFolder.findChildFiles (juce::File::findFiles, false, "*");
    files.removeIf ([kind] (const juce::File& f) { return f.getFileName() == "README.md" || (kind != nullptr && ! kind (f)); });
    files.sort();
    return files;
}

int rowOf (const char* key)
{
    bool found = false;
    const auto row = findSettingIndex (juce::Identifier (key), found);
    EXPECT_TRUE (found) << key;
    return row;
}

/** Every Float setting of a written look reads as a finite number; false names the first that does not. */
::testing::AssertionResult everyFloatIsFinite (const juce::XmlElement* look)
{
    if (look == nullptr)
        return ::testing::AssertionFailure() << "no VISUAL element";

    for (int row = 0; row < kNumSettings; ++row)
    {
        const auto* id = kSettingSpecs[row].id;

        if (kSettingSpecs[row].kind == SettingKind::Float && look->hasAttribute (id)
            && ! std::isfinite (look->getDoubleAttribute (id)))
            return ::testing::AssertionFailure() << id << "=\"" << look->getStringAttribute (id) << "\"";
    }

    return ::testing::AssertionSuccess();
}

std::unique_ptr<juce::XmlElement> xmlOfState (const juce::MemoryBlock& block)
{
    return SafeXml::parseBinaryBlock (block.getData(), (int) block.getSize());
}

struct Processor : ScratchProcessor
{
    void restore (const juce::MemoryBlock& block) { setStateInformation (block.getData(), (int) block.getSize()); }

    void restoreFromAnotherThread (const juce::MemoryBlock& block)
    {
        std::thread ([&] { restore (block); }).join();
    }

    juce::MemoryBlock stateFromAnotherThread()
    {
        juce::MemoryBlock block;
        std::thread ([&] { getStateInformation (block); }).join();
        return block;
    }
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}
} // namespace

TEST (HostileFixtures, EveryFileHasASoundResultAndAnEntryPoint)
{
    const auto files = hostileFiles();
    ASSERT_FALSE (files.isEmpty()) << hostileFolder.getFullPathName();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_TRUE (isPicture (file) || isPreset (file) || isState (file)) << "no entry point reads this kind of file";

        if (isPicture (file))
            EXPECT_NE (pictureFor (file), nullptr) << "the README's result for this picture is missing from hostilePictures";
        else
            EXPECT_NE (rowFor (file), nullptr) << "the README's result for this file is missing from the table";
    }

    for (const auto& row : soundResults)
        EXPECT_TRUE (hostileFolder.getChildFile (row.file).existsAsFile()) << row.file;

    for (const auto& picture : hostilePictures)
        EXPECT_TRUE (hostileFolder.getChildFile (picture.file).existsAsFile()) << picture.file;
}

// Every verdict of a picture is that the loader gives none (the decoder's test tells the two kinds apart).
TEST (HostileFixtures, PicturesGiveNoImage)
{
    for (const auto& file : hostileFiles (isPicture))
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_NE (pictureFor (file), nullptr);
        EXPECT_FALSE (VisualEngine::loadImageFile (file.getFullPathName(), VisualEngine::kBackgroundImageMaxSide).isValid());
    }
}

TEST (HostileFixtures, PresetFilesThroughLoadAndImport)
{
    for (const auto& file : hostileFiles (isPreset))
    {
        SCOPED_TRACE (file.getFileName());
        const auto* row = rowFor (file);
        ASSERT_NE (row, nullptr);

        ScratchFolder scratch ("kado-hostile-presets");
        const auto loadFolder = scratch.getFile().getChildFile ("Load");
        const auto importFolder = scratch.getFile().getChildFile ("Import");
        const auto outside = scratch.getFile().getChildFile ("Outside");
        ASSERT_TRUE (loadFolder.createDirectory().wasOk());
        ASSERT_TRUE (outside.createDirectory().wasOk());
        ASSERT_TRUE (file.copyFileTo (loadFolder.getChildFile (file.getFileName())));

        VisualSettings loadedLook, importedLook;
        PresetManager loader (loadedLook, loadFolder), importer (importedLook, importFolder);
        const auto before = loadedLook.state.createCopy();
        const auto index = loader.items.size() - 1;
        ASSERT_EQ (loader.items[index].file.getFileName(), file.getFileName());

        const auto loaded = loader.loadPreset (index);
        const auto imported = importer.importPreset (file);

        if (row->sound == Sound::refused)
        {
            EXPECT_FALSE (loaded);
            EXPECT_FALSE (imported);
            EXPECT_TRUE (loadedLook.state.isEquivalentTo (before));
            EXPECT_TRUE (importedLook.state.isEquivalentTo (before));
            EXPECT_TRUE (importFolder.findChildFiles (juce::File::findFiles, false, "*").isEmpty()) << "nothing copied";
            continue;
        }

        ASSERT_TRUE (loaded);
        ASSERT_TRUE (imported);
        const auto settingRow = rowOf (row->key);
        const auto id = getSettingIdentifier (settingRow);
        const auto defaultValue = (double) VisualSettings::getDefaultValue (settingRow);

        for (auto* look : { &loadedLook, &importedLook })
        {
            if (row->sound == Sound::nonFiniteGivesDefault)
            {
                EXPECT_EQ ((double) look->state[id], defaultValue);
                EXPECT_EQ (look->slots[(size_t) settingRow].number, defaultValue);
            }
            else
            {
                ASSERT_EQ (row->sound, Sound::everyDigitKept);
                EXPECT_EQ ((double) look->state[id], juce::String (row->value).getDoubleValue());
            }
        }

        // Written out again: only finite numbers, and read back the same to the last digit.
        const auto exported = outside.getChildFile ("again.zovpreset");
        ASSERT_TRUE (importer.exportPreset (exported));
        const auto written = SafeXml::parseFile (exported);
        ASSERT_NE (written, nullptr);
        EXPECT_TRUE (everyFloatIsFinite (written->getChildByName ("VISUAL")));

        if (row->sound == Sound::everyDigitKept)
        {
            EXPECT_TRUE (exported.loadFileAsString().contains (juce::String (row->key) + "=\"" + row->value + "\""));
        }

        VisualSettings reimportedLook;
        PresetManager reimporter (reimportedLook, scratch.getFile().getChildFile ("Again"));
        ASSERT_TRUE (reimporter.importPreset (exported));
        EXPECT_EQ ((double) reimportedLook.state[id], (double) importedLook.state[id]);
    }
}

TEST (HostileFixtures, StateBlocksFromTheMessageThreadAndAHostThread)
{
    for (const auto& file : hostileFiles (isState))
    {
        SCOPED_TRACE (file.getFileName());
        const auto* row = rowFor (file);
        ASSERT_NE (row, nullptr);
        const auto block = bytesOf (file);

        Processor onMessageThread, fromHostThread;
        const auto before = onMessageThread.state();

        onMessageThread.restore (block);
        fromHostThread.restoreFromAnotherThread (block);

        // A host saving before the message thread has taken the restore in answers from the cache.
        const auto savedInBetween = fromHostThread.stateFromAnotherThread();
        deliverPostedMessages();

        if (row->sound == Sound::refused)
        {
            EXPECT_EQ (onMessageThread.state(), before);
            EXPECT_EQ (fromHostThread.state(), before);
            EXPECT_EQ (savedInBetween, before);
            continue;
        }

        EXPECT_EQ (onMessageThread.state(), fromHostThread.state()) << "the same state from every thread";

        if (row->sound == Sound::firstParamsEverywhere)
        {
            const auto expected = juce::String (row->value).getFloatValue();
            EXPECT_FLOAT_EQ (onMessageThread.getParameterValue (row->key), expected);
            EXPECT_FLOAT_EQ (fromHostThread.getParameterValue (row->key), expected);
            continue;
        }

        ASSERT_EQ (row->sound, Sound::nonFiniteGivesDefault);
        const auto settingRow = rowOf (row->key);
        const auto id = getSettingIdentifier (settingRow);
        const auto expected = (double) VisualSettings::getDefaultValue (settingRow);

        for (auto* processor : { &onMessageThread, &fromHostThread })
        {
            EXPECT_EQ ((double) processor->settings.state[id], expected);
            EXPECT_EQ (processor->settings.slots[(size_t) settingRow].number, expected);
        }

        for (const auto& written : { onMessageThread.state(), fromHostThread.state(), savedInBetween })
        {
            const auto xml = xmlOfState (written);
            ASSERT_NE (xml, nullptr);
            EXPECT_TRUE (everyFloatIsFinite (xml->getChildByName ("VISUAL")));
        }
    }
}

TEST (HostileFixtures, APresetOfAQuarterMillionAttributesIsRefusedWithoutBeingParsed)
{
    // One element holding many distinct attribute names. The parser would accept either file (the
    // names are no settings and are ignored), so only the scan before it can refuse the large one.
    const auto presetWithAttributes = [] (int count)
    {
        juce::MemoryOutputStream text;
        text << "<ZOVPRESET name=\"many\"><VISUAL";

        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"1\"";

        text << "/></ZOVPRESET>";
        return text.toString();
    };

    struct Case { int attributes; bool accepted; };
    const Case cases[] = {
        { SafeXml::maxAttributesPerElement, true },
        { SafeXml::maxAttributesPerElement + 1, false },
        { 250000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        ScratchFolder scratch ("kado-hostile-attributes");
        const auto folder = scratch.getFile().getChildFile ("Presets");
        const auto outside = scratch.getFile().getChildFile ("Many.zovpreset");
        const auto text = presetWithAttributes (c.attributes);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (outside.replaceWithText (text));
        ASSERT_TRUE (outside.copyFileTo (folder.getChildFile ("Listed.zovpreset")));
        ASSERT_LT (outside.getSize(), SafeXml::maxBytes);

        VisualSettings look;
        PresetManager manager (look, folder);
        EXPECT_EQ (SafeXml::isAcceptable (text), c.accepted);
        EXPECT_EQ ((bool) manager.loadPreset (manager.items.size() - 1), c.accepted);
        EXPECT_EQ ((bool) manager.importPreset (outside), c.accepted);
    }
}
