/*
 * Checks the preset manager against a scratch folder: listing factory looks and user files,
 * saving, exporting, importing, loading, deleting, and how the shown name and current row follow
 * each change. Each test gets a fresh fixture whose user folder does not exist until a test writes
 * into it, so every assertion starts from the eleven factory looks. Change messages arrive through
 * the message loop, so tests flush pending messages with deliverPostedMessages before they attach
 * a ChangeCounter, and flush again before they read its count. A few tests reach below the
 * framework, using Linux capabilities, FIFOs and nanosecond folder times, to create conditions
 * ordinary file calls cannot.
 */
#include <gtest/gtest.h>

#include "core/FactoryPresets.h"
#include "core/PresetManager.h"
#include "core/SafeXml.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/OddLook.h"
#include "tests/support/ScratchFolder.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

using namespace zov;

namespace
{
// Builds a minimal preset document: the given root tag with name "x" and product KADO, one VISUAL
// element carrying visualAttributes verbatim, then extra as further children. For example
// presetText ("ZOVPRESET", "sp_bars=\"100\"") yields a ZOVPRESET root holding <VISUAL
// sp_bars="100"/>. The root tag is a parameter so tests can try other cases and other roots.
juce::String presetText (const juce::String& rootTag, const juce::String& visualAttributes, const juce::String& extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + " name=\"x\" product=\"KADO\">"
         + "<VISUAL " + visualAttributes + "/>" + extra + "</" + rootTag + ">\n";
}

// Returns the file's raw bytes so that tests can compare files byte for byte rather than as parsed
// XML.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Counts every change callback it receives. Broadcasts reach it only when the message loop runs,
// so a count is only meaningful after deliverPostedMessages.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** Root ignores permission bits; a write-protected folder only protects against root once the
    override capability is dropped for this thread. */
class ScopedWithoutDacOverride
{
public:
    // Acts only when the effective user is root and the current capability sets can be read into
    // saved; in any other case active stays false and the destructor restores nothing.
    ScopedWithoutDacOverride()
    {
        if (::geteuid() != 0 || ::syscall (SYS_capget, &header, saved) != 0)
            return;

        // Both data words are copied so that capabilities numbered 32 and above keep their current
        // values.
        __user_cap_data_struct reduced[2];
        std::memcpy (reduced, saved, sizeof (reduced));
        // Both capabilities are numbered below 32, so they live in the first data word; clearing
        // them from the effective set makes this thread subject to permission bits and search
        // permission again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active = ::syscall (SYS_capset, &header, reduced) == 0;
    }

    // Puts back the capability sets read in the constructor, but only if the reduction actually
    // took effect.
    ~ScopedWithoutDacOverride()
    {
        if (active)
            ::syscall (SYS_capset, &header, saved);
    }

private:
    // Version 3 of the capability interface works with two data words, which is why saved has two
    // entries; pid 0 targets the calling thread.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool active = false;
};

// Members are initialised in declaration order: scratch must come before base, and base before
// userFolder and outside, because each is built from the one above it.
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only base and outside are created here; userFolder is left missing so that tests can
        // check that the manager copes without it.
        ASSERT_TRUE (base.createDirectory().wasOk());
        ASSERT_TRUE (outside.createDirectory().wasOk());
        // The manager is handed the fixture's settings and the user folder, which several tests
        // later read or write directly.
        manager = std::make_unique<PresetManager> (settings, userFolder);
    }

    void TearDown() override
    {
        // The manager is destroyed before the folder is made writable again, undoing the read-only
        // state set by AFailedWriteLeavesTheExistingPresetIntact.
        manager.reset();
        userFolder.setReadOnly (false);
    }

    // Looks for the user item whose file matches; factory rows are skipped even when they share a
    // name. A file that is not listed gives -1, which tests then pass on as an out-of-range row.
    int indexOfFile (const juce::File& file) const
    {
        for (int i = 0; i < manager->items.size(); ++i)
            if (! manager->items[i].isFactory && manager->items[i].file == file)
                return i;

        return -1;
    }

    // Searches only one level deep and counts folders as well as files, so a stray temporary file
    // or folder changes the count. A missing folder gives an empty array.
    juce::Array<juce::File> filesInUserFolder() const
    {
        return userFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    }

    // Creates the user folder first, because the fixture leaves it missing, then replaces any file
    // of that name with the text.
    juce::File writeUserFile (const juce::String& fileName, const juce::String& text)
    {
        userFolder.createDirectory();
        auto file = userFolder.getChildFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    // Reads the plain value held in the settings slot for a row given as one of the P:: indices.
    juce::String text (int row) const { return settings.slots[(size_t) row].text; }
    double number (int row) const { return settings.slots[(size_t) row].number; }

    ScratchFolder scratch { "kado-presets-test" };
    const juce::File base = scratch.getFile();
    juce::File userFolder = base.getChildFile ("TALMOR").getChildFile ("KADO").getChildFile ("Presets");
    juce::File outside = base.getChildFile ("Elsewhere");
    VisualSettings settings;
    std::unique_ptr<PresetManager> manager;
};
} // namespace

TEST_F (PresetManagerTest, WithoutAFolderTheListIsTheElevenFactoryLooks)
{
    // Confirms the fixture state this test relies on: the manager was built before any user folder
    // existed.
    ASSERT_FALSE (userFolder.exists());
    const auto& looks = getFactoryPresets();

    ASSERT_EQ (manager->items.size(), 11);

    for (int i = 0; i < 11; ++i)
    {
        EXPECT_TRUE (manager->items[i].isFactory);
        EXPECT_EQ (manager->items[i].factoryIndex, i);
        EXPECT_EQ (manager->items[i].name, looks[(size_t) i].name);
    }

    // The first factory look is current at start, and its settings count as untouched.
    EXPECT_EQ (manager->currentIndex, 0);
    EXPECT_EQ (manager->getCurrentName(), "Vexa theme");
    EXPECT_TRUE (manager->isCurrentFactoryUnmodified());
}

TEST_F (PresetManagerTest, TheDefaultFolderIsUnderApplicationData)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("TALMOR/KADO/Presets");
    EXPECT_EQ (getUserPresetFolder(), expected);
}

TEST_F (PresetManagerTest, UserFilesFollowTheFactoryLooksSortedWithoutRegardToCase)
{
    // Three presets, a text file and a folder with the preset extension; only the three presets
    // should be listed.
    writeUserFile ("banana.zovpreset", presetText ("ZOVPRESET", {}));
    writeUserFile ("Apple.ZOVPRESET", presetText ("ZOVPRESET", {}));
    writeUserFile ("Cherry.zovpreset", presetText ("ZOVPRESET", {}));
    writeUserFile ("notes.txt", "not a preset");
    userFolder.getChildFile ("Folder.zovpreset").createDirectory();

    manager->refreshList();

    // 11 factory looks plus 3 presets. The .txt file is skipped because of its extension and
    // Folder.zovpreset because it is a directory, while Apple.ZOVPRESET is listed because the
    // extension is matched in any case.
    ASSERT_EQ (manager->items.size(), 14);
    // A case-sensitive sort would put "banana" after "Cherry"; the expected order Apple, banana,
    // Cherry holds only when case is ignored.
    EXPECT_EQ (manager->items[11].name, "Apple");
    EXPECT_EQ (manager->items[12].name, "banana");
    EXPECT_EQ (manager->items[13].name, "Cherry");
    EXPECT_FALSE (manager->items[12].isFactory);
    // User items carry factoryIndex -1, which separates them from factory rows that share the
    // list.
    EXPECT_EQ (manager->items[12].factoryIndex, -1);
}

TEST_F (PresetManagerTest, SavingUsesTheLegalNameWithTheExtensionAppended)
{
    // typed is what the user enters; stored is both the file stem and the name attribute written
    // inside the file.
    struct Case { const char* typed; const char* stored; };
    const Case cases[] = {
        { "  My Look  ", "My Look" },
        { "Random #4821", "Random 4821" },
        { "What? Now/Then", "What NowThen" },
        { "v1.2", "v1.2" }, // an extension-like ending must stay part of the name
        { "Look ?", "Look " }, // blanks are trimmed from what was typed, not from the legal name
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Gives the manager an override name before every save, so that each pass can check that a
        // successful save clears it and makes the new file current.
        manager->setCurrentByName ("Random #1111");

        ASSERT_TRUE (manager->saveUserPreset (c.typed));

        const auto file = userFolder.getChildFile (juce::String (c.stored) + ".zovpreset");
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (manager->getCurrentName(), c.stored);
        EXPECT_TRUE (manager->overrideName.isEmpty());
        EXPECT_EQ (manager->currentIndex, indexOfFile (file));

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name"), c.stored);
    }

    // "v1.2" must not lose ".2" as if it were an extension, so no "v1" file may exist.
    EXPECT_FALSE (userFolder.getChildFile ("v1.zovpreset").exists());
    // One file per case: the five stored names are all different, so none replaced another.
    EXPECT_EQ (filesInUserFolder().size(), 5);
}

TEST_F (PresetManagerTest, NamesWithoutALegalCharacterAreRefused)
{
    // Each name is empty, blank, made only of illegal characters, or made only of dots, so nothing
    // legal is left to form a file name.
    const char* const names[] = { "", "   ", "???", "?/\\:*", ".", "..", " ... " };
    manager->setCurrentByName ("Random #2222");

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (manager->saveUserPreset (name));
        // A refused save must not even create the user folder; a missing folder still gives an
        // empty listing.
        EXPECT_EQ (filesInUserFolder().size(), 0);
        EXPECT_EQ (manager->items.size(), 11);
        EXPECT_EQ (manager->getCurrentName(), "Random #2222");
    }
}

TEST_F (PresetManagerTest, ExportWritesTheShownNameWithoutVersionAndLeavesTheListAlone)
{
    manager->setCurrentByName ("Random #4821");

    // The chosen name already has an ending, ".txt", which must stay part of the name.
    const auto result = manager->exportPreset (outside.getChildFile ("look.txt"));
    ASSERT_TRUE (result);

    // The extension is appended to the chosen name, as saving does, never swapped for its ending.
    const auto written = outside.getChildFile ("look.txt.zovpreset");
    EXPECT_EQ (result.file, written);
    EXPECT_FALSE (outside.getChildFile ("look.txt").exists());
    EXPECT_FALSE (outside.getChildFile ("look.zovpreset").exists());
    ASSERT_TRUE (written.existsAsFile());

    const auto xml = juce::parseXML (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZOVPRESET");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Random #4821");
    EXPECT_EQ (xml->getStringAttribute ("product"), "KADO");
    // An export carries no version attribute, unlike a saved user preset, which writes version
    // 1.0.0.
    EXPECT_FALSE (xml->hasAttribute ("version"));

    // Even an export into the user folder does not touch the list.
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    // The export's result converts to true when it succeeds, and "Inside" gets the extension
    // appended just as a chosen name outside does.
    ASSERT_TRUE (manager->exportPreset (userFolder.getChildFile ("Inside")));
    EXPECT_TRUE (userFolder.getChildFile ("Inside.zovpreset").existsAsFile());
    EXPECT_EQ (manager->items.size(), 11);
    EXPECT_EQ (manager->getCurrentName(), "Random #4821");
}

TEST_F (PresetManagerTest, SavedFileHasThePresetFormatAndLoadsBackToTheSameLook)
{
    // A fixed seed makes the randomised look the same on every run.
    juce::Random random (7);
    manager->randomise (random);
    // The ampersand and angle brackets must be escaped on writing and restored on reading, and the
    // non-ASCII text must survive the UTF-8 round trip.
    settings.setValue (P::t1_text, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 & <friends>")));
    settings.setValue (P::bg_image, "/images/back.png");

    ASSERT_TRUE (manager->saveUserPreset ("Format"));
    const auto file = userFolder.getChildFile ("Format.zovpreset");
    const auto content = file.loadFileAsString();

    // The header is followed by an empty line and every line ends in CR LF, so the file text must
    // start exactly with this.
    EXPECT_TRUE (content.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ZOVPRESET "));
    EXPECT_TRUE (content.endsWith ("</ZOVPRESET>\r\n"));
    // After every CR LF pair is removed, any remaining CR or LF would be a lone line ending.
    EXPECT_EQ (content.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends in CR LF";

    const auto xml = juce::parseXML (content);
    ASSERT_NE (xml, nullptr);
    // Exactly three root attributes, in the order name, product, version.
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "name");
    EXPECT_EQ (xml->getAttributeName (1), "product");
    EXPECT_EQ (xml->getAttributeName (2), "version");
    EXPECT_EQ (xml->getStringAttribute ("product"), "KADO");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.0");
    ASSERT_EQ (xml->getNumChildElements(), 1);

    const auto* visual = xml->getFirstChildElement();
    EXPECT_EQ (visual->getTagName(), "VISUAL");
    // Every setting is written, one attribute each, in the order of kSettingSpecs.
    ASSERT_EQ (visual->getNumAttributes(), kNumSettings);

    for (int row = 0; row < kNumSettings; ++row)
        EXPECT_EQ (visual->getAttributeName (row), kSettingSpecs[row].id) << row;

    const auto saved = settings.slots;

    // With the switch off, loading the first factory look replaces the title text as well; the
    // assertion below proves that the settings really changed before they are loaded back.
    manager->keepTextAndImages = false;
    ASSERT_TRUE (manager->loadPreset (0));
    ASSERT_NE (text (P::t1_text), saved[P::t1_text].text);

    // Loading by name finds the user file saved as "Format" and should bring back every slot.
    ASSERT_TRUE (manager->loadByName ("Format"));

    for (int row = 0; row < kNumSettings; ++row)
    {
        SCOPED_TRACE (kSettingSpecs[row].id);
        // The framework writes doubles with 16 significant digits: equal up to the last bit.
        EXPECT_DOUBLE_EQ (settings.slots[(size_t) row].number, saved[(size_t) row].number);
        EXPECT_EQ (settings.slots[(size_t) row].colour, saved[(size_t) row].colour);
        EXPECT_EQ (settings.slots[(size_t) row].text, saved[(size_t) row].text);
    }
}

TEST_F (PresetManagerTest, ExportAndImportKeepEveryNumberToTheLastDigitAndWriteOnlyFiniteOnes)
{
    // The OddLook support helpers fill the settings; the export must then hold no attribute text
    // spelling a non-finite number.
    setOddFloats (settings);
    writeNonFiniteNumbers (settings);
    ASSERT_TRUE (manager->exportPreset (outside.getChildFile ("Odd")));

    const auto written = SafeXml::parseFile (outside.getChildFile ("Odd.zovpreset"));
    ASSERT_NE (written, nullptr);
    const auto* look = written->getChildByName ("VISUAL");
    ASSERT_NE (look, nullptr);

    for (int i = 0; i < look->getNumAttributes(); ++i)
    {
        const auto value = look->getAttributeValue (i).trim();
        EXPECT_FALSE (value.containsIgnoreCase ("nan") || value.containsIgnoreCase ("inf")) << look->getAttributeName (i) << "=" << value;
    }

    VisualSettings imported;
    // A second manager with its own settings and a separate folder, so the import cannot see the
    // first manager's state.
    PresetManager importer (imported, base.getChildFile ("Other"));
    ASSERT_TRUE (importer.importPreset (outside.getChildFile ("Odd.zovpreset")));

    for (int row = 0; row < kNumSettings; ++row)
    {
        SCOPED_TRACE (kSettingSpecs[row].id);
        const auto id = getSettingIdentifier (row);

        if (kSettingSpecs[row].kind == SettingKind::Float)
        {
            // Exact equality, not EXPECT_DOUBLE_EQ: every float must come back bit for bit after
            // the export and import.
            EXPECT_EQ ((double) imported.state[id], (double) settings.state[id]);
        }
        else if (! PresetManager::isCanvasRow (row))
        {
            EXPECT_EQ (imported.state[id].toString(), settings.state[id].toString());
        }
    }
}

TEST_F (PresetManagerTest, RootTagIsReadInAnyCaseAndOtherChildrenAreIgnored)
{
    // A lower-case root and an unknown OTHER child, with only two settings given.
    writeUserFile ("lower.zovpreset", presetText ("zovpreset", "sp_bars=\"100\" pal_primary=\"ff123456\"", "<OTHER/>"));
    manager->refreshList();

    const auto index = indexOfFile (userFolder.getChildFile ("lower.zovpreset"));
    ASSERT_TRUE (manager->loadPreset (index));
    EXPECT_EQ (number (P::sp_bars), 100.0);
    // A colour is written as eight hex digits and read back as a 32-bit value.
    EXPECT_EQ (settings.slots[P::pal_primary].colour, 0xff123456u);
    EXPECT_EQ (number (P::sp_on), 1.0) << "a key the file lacks takes its default";
}

TEST_F (PresetManagerTest, FilesThatAreNotPresetsAreRefusedByLoadAndImport)
{
    struct Case { const char* name; const char* content; };
    // A state file with the wrong root, an empty file, plain text, and markup cut off before its
    // element closes.
    const Case cases[] = {
        { "State", "<?xml version=\"1.0\"?>\n<ZOVSTATE><VISUAL sp_bars=\"100\"/></ZOVSTATE>" },
        { "Empty", "" },
        { "Plain", "just a few words, no markup" },
        { "Broken", "<ZOVPRESET><VISUAL sp_bars=\"100\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeUserFile (juce::String (c.name) + ".zovpreset", c.content);
        manager->refreshList();
        // Row 3 is made current first so that the failed load can be shown to leave both the row
        // and the look unchanged.
        manager->loadPreset (3);

        const auto look = settings.state.createCopy();
        ChangeCounter changes;
        // Flushes the change messages posted by the refresh and the load above, so that the
        // counter sees only those caused by the failing load.
        deliverPostedMessages();
        manager->addChangeListener (&changes);

        EXPECT_FALSE (manager->loadPreset (indexOfFile (file)));
        // Gives any message the failed load might have posted a chance to arrive before the count
        // is read.
        deliverPostedMessages();
        manager->removeChangeListener (&changes);

        EXPECT_TRUE (settings.state.isEquivalentTo (look));
        EXPECT_EQ (manager->currentIndex, 3);
        EXPECT_EQ (changes.count, 0);

        const auto source = outside.getChildFile (juce::String ("Import ") + c.name + ".zovpreset");
        source.replaceWithText (c.content);
        // The import is expected to leave the number of entries in the user folder exactly as it
        // was.
        const auto filesBefore = filesInUserFolder().size();

        EXPECT_FALSE (manager->importPreset (source));
        EXPECT_EQ (filesInUserFolder().size(), filesBefore);
        EXPECT_TRUE (settings.state.isEquivalentTo (look));
    }
}

TEST_F (PresetManagerTest, ImportWithoutALookCopiesNothing)
{
    // The right root but no look: checked as loading checks it, before anything is written.
    const auto source = outside.getChildFile ("NoLook.zovpreset");
    // The root is right but it holds no VISUAL element.
    source.replaceWithText ("<ZOVPRESET name=\"NoLook\"><OTHER/></ZOVPRESET>");

    const auto result = manager->importPreset (source);
    // The content is checked before anything is copied, so the user folder is never created and
    // the list stays at its eleven factory rows.
    EXPECT_EQ (result.failure, PresetFailure::notAPreset);
    EXPECT_EQ (result.file, source) << "the chosen file is named, not a copy";
    EXPECT_FALSE (userFolder.exists());
    EXPECT_EQ (manager->items.size(), 11);
    EXPECT_EQ (manager->currentIndex, 0);
}

TEST_F (PresetManagerTest, ImportNamedAfterAFactoryLookLoadsTheImportedCopy)
{
    const auto source = outside.getChildFile ("Neon Club.zovpreset");
    // The file name matches a factory look, but factory looks have no file, so the copy keeps that
    // name without a number.
    source.replaceWithText (presetText ("ZOVPRESET", "pal_primary=\"ff123456\""));

    ASSERT_TRUE (manager->importPreset (source));

    const auto copy = userFolder.getChildFile ("Neon Club.zovpreset");
    ASSERT_TRUE (copy.existsAsFile());
    // The imported copy, not the factory look of the same name, becomes current.
    EXPECT_EQ (manager->currentIndex, indexOfFile (copy));
    EXPECT_FALSE (manager->items[manager->currentIndex].isFactory);
    EXPECT_EQ (settings.slots[P::pal_primary].colour, 0xff123456u) << "the file's look, not the factory one";
    EXPECT_EQ (manager->getCurrentName(), "Neon Club");
}

TEST_F (PresetManagerTest, ImportOfAFileAlreadyInTheFolderCopiesNothing)
{
    // The file is saved with 100 and the live value then changed to 20, so a value of 100 after
    // import proves the file was loaded.
    settings.setValue (P::sp_bars, 100.0);
    ASSERT_TRUE (manager->saveUserPreset ("Mine"));
    settings.setValue (P::sp_bars, 20.0);
    const auto file = userFolder.getChildFile ("Mine.zovpreset");

    ASSERT_TRUE (manager->importPreset (file));

    // A source already inside the user folder is loaded where it is: the folder still holds only
    // that one file.
    EXPECT_EQ (filesInUserFolder().size(), 1);
    EXPECT_EQ (manager->currentIndex, indexOfFile (file));
    EXPECT_EQ (number (P::sp_bars), 100.0);
}

TEST_F (PresetManagerTest, ImportNeverReplacesAnExistingPreset)
{
    settings.setValue (P::sp_bars, 100.0);
    ASSERT_TRUE (manager->saveUserPreset ("Look"));
    const auto own = userFolder.getChildFile ("Look.zovpreset");
    const auto ownBytes = bytesOf (own);

    const auto source = outside.getChildFile ("Look.zovpreset");
    // The source shares the saved preset's name but holds sp_bars 30.
    source.replaceWithText (presetText ("ZOVPRESET", "sp_bars=\"30\""));

    // Each import picks the next free numbered name, so two imports of the same source give "Look
    // (2)" and then "Look (3)".
    const char* const expectedNames[] = { "Look (2)", "Look (3)" };

    for (const auto* expected : expectedNames)
    {
        SCOPED_TRACE (expected);
        ASSERT_TRUE (manager->importPreset (source));

        const auto copy = userFolder.getChildFile (juce::String (expected) + ".zovpreset");
        ASSERT_TRUE (copy.existsAsFile());
        // The copy is byte-identical to the source, and the existing preset's bytes never change.
        EXPECT_EQ (bytesOf (copy), bytesOf (source));
        EXPECT_EQ (manager->currentIndex, indexOfFile (copy));
        EXPECT_EQ (manager->getCurrentName(), expected);
        EXPECT_EQ (number (P::sp_bars), 30.0);
        EXPECT_EQ (bytesOf (own), ownBytes);
    }
}

TEST_F (PresetManagerTest, KeepRuleSparesCanvasRowsAlwaysAndTheUsersContentWhenOn)
{
    // Loading "Neon Club": it sets t1_font "Bebas Neue" and t2_font "Space Grotesk Bold"; the
    // other fonts and every text and image come from the defaults.
    struct Case { int row; const char* live; const char* keptOn; const char* keptOff; };
    // live is set before loading; keptOn and keptOff are the expected values after loading "Neon
    // Club" with the switch on and with it off.
    const Case cases[] = {
        { P::cv_aspect, "3", "3", "3" },
        { P::cv_guides, "0", "0", "0" },
        { P::cv_fps, "0", "0", "0" },
        { P::cv_gpu, "0", "0", "0" },
        { P::t1_text, "MY SONG", "MY SONG", "TRACK TITLE" },
        { P::t4_text, "TONIGHT", "TONIGHT", "OUT NOW" },
        { P::bg_image, "/pictures/back.png", "/pictures/back.png", "" },
        { P::lg_image, "C:\\covers\\art.jpg", "C:\\covers\\art.jpg", "" },
        { P::t1_font, "Inter Bold", "Bebas Neue", "Bebas Neue" },                    // a face name is the preset's
        { P::t2_font, "/fonts/Mine.ttf", "/fonts/Mine.ttf", "Space Grotesk Bold" }, // an imported file is the user's
        { P::t3_font, "D:\\fonts\\Mine.otf", "D:\\fonts\\Mine.otf", "Inter Regular" },
        { P::t4_font, "\\\\server\\fonts\\Mine.ttf", "\\\\server\\fonts\\Mine.ttf", "Space Grotesk Bold" },
    };

    for (const bool keep : { true, false })
    {
        SCOPED_TRACE (keep ? "switch on" : "switch off");
        // Each pass starts from the first factory look, so leftovers from the pass before cannot
        // affect the result.
        manager->loadPreset (0);

        for (const auto& c : cases)
            settings.setValue (c.row, VisualSettings::coerceValue (c.row, juce::String (c.live)));

        manager->keepTextAndImages = keep;
        ASSERT_TRUE (manager->loadByName ("Neon Club"));

        for (const auto& c : cases)
            EXPECT_EQ (settings.state[getSettingIdentifier (c.row)].toString(), keep ? c.keptOn : c.keptOff)
                << kSettingSpecs[c.row].id;

        // Only canvas rows, texts, images and font files are spared; the palette comes from the
        // preset on both passes.
        EXPECT_EQ (settings.slots[P::pal_primary].colour, 0xffff2fd6u) << "the rest of the look is the preset's";
    }
}

TEST_F (PresetManagerTest, PreviousAndNextWrapAround)
{
    // One user preset makes twelve rows, so row 11 is the last.
    ASSERT_TRUE (manager->saveUserPreset ("Zed"));
    ASSERT_EQ (manager->items.size(), 12);

    manager->loadPreset (0);
    // Stepping back from row 0 wraps to the last row, and stepping forward from it wraps to row 0.
    manager->previous();
    EXPECT_EQ (manager->currentIndex, 11);
    manager->next();
    EXPECT_EQ (manager->currentIndex, 0);
    manager->next();
    EXPECT_EQ (manager->currentIndex, 1);

    // They count from the current item even while a random look is shown.
    juce::Random random (3);
    // Randomising leaves currentIndex at 1, so next moves to row 2 and clears the random look's
    // shown name.
    manager->randomise (random);
    manager->next();
    EXPECT_EQ (manager->currentIndex, 2);
    EXPECT_TRUE (manager->overrideName.isEmpty());
}

TEST_F (PresetManagerTest, SelectingByNameDoesNotLoad)
{
    const auto look = settings.state.createCopy();

    // "Neon Club" is factory row 2; selecting it only moves currentIndex and leaves the settings
    // as they were.
    manager->setCurrentByName ("Neon Club");
    EXPECT_EQ (manager->currentIndex, 2);
    EXPECT_TRUE (manager->overrideName.isEmpty());

    // No item matches the lower-case name, so currentIndex stays at 2 and the name is shown as an
    // override, which also marks the look as not an untouched factory look.
    manager->setCurrentByName ("neon club");
    EXPECT_EQ (manager->currentIndex, 2) << "names compare exactly";
    EXPECT_EQ (manager->getCurrentName(), "neon club");
    EXPECT_FALSE (manager->isCurrentFactoryUnmodified());

    EXPECT_TRUE (settings.state.isEquivalentTo (look));

    // A user file named after a factory look: the factory item comes first.
    writeUserFile ("Neon Club.zovpreset", presetText ("ZOVPRESET", {}));
    manager->refreshList();
    manager->setCurrentByName ("Neon Club");
    EXPECT_EQ (manager->currentIndex, 2);
}

TEST_F (PresetManagerTest, RefreshKeepsTheOverrideNameAndTheItemItCountsFrom)
{
    manager->setCurrentByName ("Neon Club");
    // The second name matches no item, so it becomes the override while row 2 stays current.
    manager->setCurrentByName ("Random #1234");

    manager->refreshList();
    EXPECT_EQ (manager->currentIndex, 2);
    EXPECT_EQ (manager->getCurrentName(), "Random #1234");

    // The new file's name equals the override, but refreshing must not move currentIndex to it.
    writeUserFile ("Random #1234.zovpreset", presetText ("ZOVPRESET", {}));
    manager->refreshList();
    EXPECT_EQ (manager->currentIndex, 2) << "an item that carries the shown name is not the one on screen";
    EXPECT_EQ (manager->overrideName, "Random #1234");
}

TEST_F (PresetManagerTest, RefreshKeepsTheCurrentItemByWhatItIs)
{
    // A user file with a factory look's name, current, through a refresh that adds a file
    // sorted before it.
    const auto mine = writeUserFile ("Neon Club.zovpreset", presetText ("ZOVPRESET", "sp_bars=\"77\""));
    manager->refreshList();
    ASSERT_TRUE (manager->loadPreset (indexOfFile (mine)));

    writeUserFile ("Alpha.zovpreset", presetText ("ZOVPRESET", {}));
    manager->refreshList();
    // The current item is found again by its file rather than by its old row number.
    EXPECT_EQ (manager->currentIndex, indexOfFile (mine));
    EXPECT_TRUE (manager->overrideName.isEmpty());
    EXPECT_EQ (manager->getCurrentUserFileName(), "Neon Club.zovpreset");

    // Its file removed from outside: the look stays, shown as an unsaved look of that name.
    ASSERT_TRUE (mine.deleteFile());
    // The folder changed, so the list is read again; the current file is gone, so its name turns
    // into the override and the settings loaded from it remain.
    EXPECT_TRUE (manager->refreshListIfFolderChanged());
    EXPECT_EQ (manager->overrideName, "Neon Club");
    EXPECT_EQ (manager->getCurrentUserFileName(), "") << "no file is current";
    EXPECT_EQ (number (P::sp_bars), 77.0);
    EXPECT_FALSE (manager->refreshListIfFolderChanged()) << "nothing changed since";
}

TEST_F (PresetManagerTest, DeleteOnlyRemovesTheLoadedUserPreset)
{
    // The current item at start is a factory look, which has no file to delete.
    EXPECT_FALSE (manager->deleteCurrentUserPreset()) << "factory look";

    ASSERT_TRUE (manager->saveUserPreset ("Mine"));
    const auto file = userFolder.getChildFile ("Mine.zovpreset");
    ASSERT_TRUE (manager->loadPreset (indexOfFile (file)));

    juce::Random random (11);
    manager->randomise (random);
    // After randomising, the current look no longer comes from the file, so deleting is refused
    // and the file remains.
    EXPECT_FALSE (manager->deleteCurrentUserPreset()) << "a random look has no file";
    EXPECT_TRUE (file.existsAsFile());

    ASSERT_TRUE (manager->loadPreset (indexOfFile (file)));
    EXPECT_TRUE (manager->deleteCurrentUserPreset());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (manager->items.size(), 11);
    // With the file gone, the list is back to 11 rows and row 0 is current, though the look shown
    // is still the deleted preset's.
    EXPECT_EQ (manager->currentIndex, 0);

    // The look on screen was the deleted preset's: it stays, shown as an unsaved look of that
    // name, and saving it brings the file back.
    EXPECT_EQ (manager->overrideName, "Mine");
    EXPECT_FALSE (manager->isCurrentFactoryUnmodified());
    // Saving under the shown override name writes the same file name again.
    ASSERT_TRUE (manager->saveUserPreset (manager->getCurrentName()));
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (PresetManagerTest, DeletingAnotherUserPresetKeepsTheCurrentOne)
{
    // Alpha becomes row 11 and Bravo row 12; deleting Alpha moves Bravo to row 11.
    ASSERT_TRUE (manager->saveUserPreset ("Alpha"));
    ASSERT_TRUE (manager->saveUserPreset ("Bravo"));
    const auto alpha = userFolder.getChildFile ("Alpha.zovpreset");
    const auto bravo = userFolder.getChildFile ("Bravo.zovpreset");
    ASSERT_TRUE (manager->loadPreset (indexOfFile (bravo)));

    const auto result = manager->deleteUserPreset (indexOfFile (alpha));
    ASSERT_TRUE (result);
    // result.file names the deleted file.
    EXPECT_EQ (result.file, alpha);
    EXPECT_FALSE (alpha.exists());
    EXPECT_TRUE (bravo.existsAsFile());
    EXPECT_EQ (manager->getCurrentName(), "Bravo");
    EXPECT_TRUE (manager->overrideName.isEmpty());
    EXPECT_EQ (manager->currentIndex, indexOfFile (bravo));

    // Factory looks and rows outside the list are refused.
    for (const auto index : { 0, 10, -1, manager->items.size() })
    {
        // The list holds 12 rows here: 0 and 10 are factory rows, while -1 and 12 lie outside the
        // list. The braced list read items.size() once, before any delete was tried.
        SCOPED_TRACE (index);
        EXPECT_EQ (manager->deleteUserPreset (index).failure, PresetFailure::noSuchPreset);
    }
    EXPECT_EQ (manager->items.size(), 12);
}

TEST_F (PresetManagerTest, FailuresSayWhyAndWhichFile)
{
    const auto corrupt = writeUserFile ("Corrupt.zovpreset", "this is not XML");
    const auto noLook = writeUserFile ("No Look.zovpreset", "<ZOVPRESET name=\"x\"/>");
    // Vanished is listed and its row recorded before its file is deleted, so the row points at a
    // missing file.
    const auto vanished = writeUserFile ("Vanished.zovpreset", presetText ("ZOVPRESET", {}));
    manager->refreshList();
    const auto vanishedIndex = indexOfFile (vanished);
    ASSERT_TRUE (vanished.deleteFile()); // from outside, after the list was read

    const auto notAFolder = outside.getChildFile ("plain file");
    // A plain file, used below as a parent folder that cannot exist.
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // Each case pairs an action with the failure kind and file its result must report; file is
    // empty where no file is involved.
    struct Case { const char* what; std::function<PresetResult()> run; PresetFailure failure; juce::File file; };
    const Case cases[] = {
        { "load, not XML", [&] { return manager->loadPreset (indexOfFile (corrupt)); }, PresetFailure::notAPreset, corrupt },
        { "load, no look inside", [&] { return manager->loadPreset (indexOfFile (noLook)); }, PresetFailure::notAPreset, noLook },
        { "load, deleted from outside", [&] { return manager->loadPreset (vanishedIndex); }, PresetFailure::unreadable, vanished },
        { "load, no such row", [&] { return manager->loadPreset (-1); }, PresetFailure::noSuchPreset, {} },
        { "import, not XML", [&] { return manager->importPreset (corrupt); }, PresetFailure::notAPreset, corrupt },
        { "import, missing", [&] { return manager->importPreset (outside.getChildFile ("gone.zovpreset")); },
          PresetFailure::unreadable, outside.getChildFile ("gone.zovpreset") },
        { "save, refused name", [&] { return manager->saveUserPreset ("?/?"); }, PresetFailure::nameRefused, {} },
        { "export, folder missing", [&] { return manager->exportPreset (outside.getChildFile ("nowhere/x")); },
          PresetFailure::cannotWrite, outside.getChildFile ("nowhere/x.zovpreset") },
        { "export, folder is a file", [&] { return manager->exportPreset (notAFolder.getChildFile ("x.zovpreset")); },
          PresetFailure::cannotWrite, notAFolder.getChildFile ("x.zovpreset") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Records the shown name so that each failure can be shown to leave it unchanged.
        const auto shown = manager->getCurrentName();
        const auto result = c.run();
        EXPECT_FALSE (result);
        EXPECT_EQ (result.failure, c.failure);
        EXPECT_EQ (result.file, c.file);
        // Every failure kind must come with a non-empty description.
        EXPECT_TRUE (result.describeFailure().isNotEmpty());
        EXPECT_EQ (manager->getCurrentName(), shown);
    }

    // A manager whose user folder cannot be made says so when saving.
    manager->setUserFolder (notAFolder.getChildFile ("Presets"));
    const auto refused = manager->saveUserPreset ("Fine Name");
    EXPECT_EQ (refused.failure, PresetFailure::cannotWrite);
    // The reported file is the target the save would have written, with the extension appended.
    EXPECT_EQ (refused.file, notAFolder.getChildFile ("Presets/Fine Name.zovpreset"));

    // Export ignores the user folder, so it still succeeds; a success reports failure none and an
    // empty description.
    const auto worked = manager->exportPreset (outside.getChildFile ("Fine"));
    EXPECT_TRUE (worked);
    EXPECT_EQ (worked.failure, PresetFailure::none);
    EXPECT_TRUE (worked.describeFailure().isEmpty());
}

TEST_F (PresetManagerTest, ExportAppendsTheExtensionToTheChosenName)
{
    struct Case { const char* chosen; const char* written; };
    // A name already ending in the extension in any case is kept as it is; any other ending stays
    // and gets the extension appended.
    const Case cases[] = {
        { "Club.v2", "Club.v2.zovpreset" },
        { "Mix v1.2", "Mix v1.2.zovpreset" },
        { "Plain", "Plain.zovpreset" },
        { "Ready.zovpreset", "Ready.zovpreset" },
        { "Shout.ZOVPRESET", "Shout.ZOVPRESET" },
    };

    // A file the old rule (swap the ending) would have replaced.
    const auto club = outside.getChildFile ("Club.zovpreset");
    // An export must never write to this file: it exists only so its text can be checked at the
    // end.
    ASSERT_TRUE (club.replaceWithText ("keep me"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        const auto chosen = outside.getChildFile (c.chosen);
        // getExportTarget is static, so the target can be checked without writing anything.
        EXPECT_EQ (PresetManager::getExportTarget (chosen), outside.getChildFile (c.written));
        ASSERT_TRUE (manager->exportPreset (chosen));
        EXPECT_TRUE (outside.getChildFile (c.written).existsAsFile());
    }

    EXPECT_EQ (club.loadFileAsString(), "keep me");
    EXPECT_FALSE (outside.getChildFile ("Mix v1.zovpreset").exists());
}

TEST_F (PresetManagerTest, LegalFileNamesFromPresetNames)
{
    struct Case { juce::String name, legal; };
    // Each pair is a preset name and the file stem the rule must make of it.
    const Case cases[] = {
        { "../../x", "x" },                   // no way out of the folder
        { "AC/DC Live", "ACDC Live" },         // no sub-folder
        { "a\\b", "ab" },
        { "x..y", "x.y" },
        { "..hidden", "hidden" },              // never a hidden file
        { juce::String ("tab\there") + juce::String::charToString (0x7f), "tabhere" },
        { juce::String ("line\nbreak\r"), "linebreak" },
        { juce::String (". .") + juce::String::charToString (1) + ".", "" },
        { "Random #4821", "Random 4821" },
        { "Mix v1.2", "Mix v1.2" },
        { juce::CharPointer_UTF8 ("  Caf\xc3\xa9  "), juce::CharPointer_UTF8 ("Caf\xc3\xa9") },
        // 255 bytes with the ten of ".zovpreset": whole two-byte letters, no blank at the end
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xd0\x96"), 130),
          juce::String::repeatedString (juce::CharPointer_UTF8 ("\xd0\x96"), 122) },
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xd0\x96"), 122) + juce::String (juce::CharPointer_UTF8 (" \xd0\x96\xd0\x96")),
          juce::String::repeatedString (juce::CharPointer_UTF8 ("\xd0\x96"), 122) },
        { juce::String::repeatedString ("a", 128), juce::String::repeatedString ("a", 128) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toLegalPresetFileName (c.name), c.legal) << c.name;

    // A restored name reaches file names only through the rule; the shown name stays as stored.
    manager->setCurrentByName ("../../x");
    ASSERT_TRUE (manager->saveUserPreset (manager->getCurrentName()));
    EXPECT_TRUE (userFolder.getChildFile ("x.zovpreset").existsAsFile());
    // Only x.zovpreset was written in the user folder, and nothing escaped to a parent folder.
    EXPECT_EQ (filesInUserFolder().size(), 1);
    EXPECT_FALSE (userFolder.getChildFile ("../../x.zovpreset").exists());

    // An imported file's name goes through the same rule before it names the copy.
    const auto oddlyNamed = outside.getChildFile ("two\nlines.zovpreset");
    ASSERT_TRUE (oddlyNamed.replaceWithText (presetText ("ZOVPRESET", {})));
    ASSERT_TRUE (manager->importPreset (oddlyNamed));
    EXPECT_TRUE (userFolder.getChildFile ("twolines.zovpreset").existsAsFile());
    // The shown name is the legal stem of the copy.
    EXPECT_EQ (manager->getCurrentName(), "twolines");
}

TEST_F (PresetManagerTest, AFailedWriteLeavesTheExistingPresetIntact)
{
    settings.setValue (P::sp_bars, 100.0);
    ASSERT_TRUE (manager->saveUserPreset ("Keep"));
    const auto file = userFolder.getChildFile ("Keep.zovpreset");
    const auto before = bytesOf (file);
    // The live value differs from the saved one, so any write that reached the file would change
    // its bytes.
    settings.setValue (P::sp_bars, 12.0);

    const auto source = outside.getChildFile ("Other.zovpreset");
    source.replaceWithText (presetText ("ZOVPRESET", {}));

    // The folder itself becomes read-only; the file already inside keeps its own permissions.
    ASSERT_TRUE (userFolder.setReadOnly (true));
    // Running as root would otherwise ignore the read-only folder.
    ScopedWithoutDacOverride noOverride;

    // Creating a probe file shows whether the folder really refuses new files; if it does not, for
    // example when the capabilities could not be dropped, the test cannot show anything and is
    // skipped.
    if (userFolder.getChildFile ("probe").create().wasOk())
        GTEST_SKIP() << "this process can write into a read-only folder";

    EXPECT_FALSE (manager->saveUserPreset ("Keep"));
    // The target already ends in the extension, so the export aims at Keep.zovpreset itself; the
    // refused save, export and import must all leave its bytes alone.
    EXPECT_FALSE (manager->exportPreset (file));
    EXPECT_FALSE (manager->importPreset (source));

    EXPECT_EQ (bytesOf (file), before);
    // A write that goes through a temporary file must remove it on failure, so only the original
    // file remains.
    EXPECT_EQ (filesInUserFolder().size(), 1) << "no temporary file is left behind";
}

TEST_F (PresetManagerTest, HostileFilesAreRefusedWithoutACrashOrAHang)
{
    // 200,000 nested elements inside the root, after a valid VISUAL element.
    const auto nested = "<ZOVPRESET><VISUAL/>" + juce::String::repeatedString ("<a>", 200000)
                      + juce::String::repeatedString ("</a>", 200000) + "</ZOVPRESET>";

    // A single text attribute of five mebibytes.
    const auto oversized = presetText ("ZOVPRESET", "t1_text=\"" + juce::String::repeatedString ("x", 5 * 1024 * 1024) + "\"");

    juce::String manyAttributes;

    // 1001 extra attributes on top of sp_bars.
    for (int i = 0; i < 1001; ++i)
        manyAttributes << " a" << i << "=\"1\"";

    enum class Kind { text, bytes, fifo, directory };
    struct Case { const char* name; Kind kind; juce::String content; };
    const Case cases[] = {
        { "Doctype", Kind::text, "<?xml version=\"1.0\"?>\n<!DOCTYPE x SYSTEM \"/dev/zero\">\n<ZOVPRESET><VISUAL/></ZOVPRESET>" },
        { "Entity", Kind::text, "<!DOCTYPE z [<!ENTITY a \"&a;&a;\">]><ZOVPRESET name=\"&a;\"><VISUAL t1_text=\"&a;\"/></ZOVPRESET>" },
        { "Nested", Kind::text, nested },
        { "Oversized", Kind::text, oversized },
        { "Instruction", Kind::text, "<ZOVPRESET>c<?x?>(" },
        { "InstructionAfterTheLook", Kind::text, presetText ("ZOVPRESET", "sp_bars=\"100\"", "<?x?>") },
        { "ManyAttributes", Kind::text, presetText ("ZOVPRESET", "sp_bars=\"100\"" + manyAttributes) },
        // Raw bytes, each given as the code point of its value: not UTF-8 at all, and a cut character.
        { "Latin1", Kind::bytes, presetText ("ZOVPRESET", "t1_text=\"Caf" + juce::String::charToString (0xe9) + "\"") },
        { "CutCharacter", Kind::bytes, presetText ("ZOVPRESET", "sp_bars=\"100\"") + juce::String::charToString (0xe2) },
        { "Fifo", Kind::fifo, {} },
        { "Directory", Kind::directory, {} },
    };

    // Turns the path into the hostile kind of file and reports whether that worked. Whatever is
    // there is deleted first, since mkfifo and creating a directory both fail when the path
    // already exists.
    const auto makeHostile = [] (const juce::File& file, const Case& c)
    {
        file.deleteRecursively();

        switch (c.kind)
        {
            case Kind::text:      return file.replaceWithText (c.content);
            case Kind::bytes:
            {
                juce::MemoryOutputStream bytes;

                // Each code point is written as one byte, so 0xe9 and 0xe2 land in the file as
                // single raw bytes instead of UTF-8 sequences.
                for (auto p = c.content.getCharPointer(); ! p.isEmpty();)
                    bytes.writeByte ((char) p.getAndAdvance());

                return file.replaceWithData (bytes.getData(), bytes.getDataSize());
            }
            // Opening a FIFO for reading can wait for a writer; the load below must still return.
            case Kind::fifo:      return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
            case Kind::directory: return file.createDirectory().wasOk();
        }

        return false;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto look = settings.state.createCopy();

        // Listed as a harmless preset, then swapped for the hostile one.
        const auto listed = writeUserFile (juce::String (c.name) + ".zovpreset", presetText ("ZOVPRESET", "sp_bars=\"100\""));
        manager->refreshList();
        const auto index = indexOfFile (listed);
        // The listed row must lie after the eleven factory rows, or the swap below would test
        // nothing.
        ASSERT_GE (index, 11);
        ASSERT_TRUE (makeHostile (listed, c));

        // The load goes through the row listed earlier and now meets the hostile content, and it
        // must leave the settings untouched.
        EXPECT_FALSE (manager->loadPreset (index));
        EXPECT_TRUE (settings.state.isEquivalentTo (look));

        const auto source = outside.getChildFile (juce::String ("Hostile ") + c.name + ".zovpreset");
        ASSERT_TRUE (makeHostile (source, c));
        EXPECT_FALSE (manager->importPreset (source));
        // A refused import leaves no copy under the source's name in the user folder.
        EXPECT_FALSE (userFolder.getChildFile (source.getFileName()).exists());
    }
}

TEST_F (PresetManagerTest, AtMostAThousandElementsAreRead)
{
    struct Case { int extraElements; bool loads; };
    // 998 extra elements, the root and VISUAL make exactly 1000 and still load; 999 make 1001 and
    // are refused.
    const Case cases[] = { { 998, true }, { 999, false } }; // plus the root and the look

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extraElements);
        const auto file = writeUserFile ("Many" + juce::String (c.extraElements) + ".zovpreset",
                                         presetText ("ZOVPRESET", "sp_bars=\"100\"", juce::String::repeatedString ("<x/>", c.extraElements)));
        manager->refreshList();
        EXPECT_EQ ((bool) manager->loadPreset (indexOfFile (file)), c.loads);
    }
}

TEST_F (PresetManagerTest, ChangeMessagesFollowEveryChangeOfTheShownPreset)
{
    struct Case { const char* what; std::function<void (PresetManager&)> action; bool sends; };
    // Each action and whether it should post at least one change message: actions that leave the
    // shown preset as it was post none.
    const Case cases[] = {
        { "refresh", [] (PresetManager& m) { m.refreshList(); }, true },
        { "load", [] (PresetManager& m) { m.loadPreset (4); }, true },
        { "load out of range", [] (PresetManager& m) { m.loadPreset (99); }, false },
        { "select by name", [] (PresetManager& m) { m.setCurrentByName ("Nothing Like It"); }, true },
        { "export", [this] (PresetManager& m) { m.exportPreset (outside.getChildFile ("x")); }, false },
        { "refused save", [] (PresetManager& m) { m.saveUserPreset ("??"); }, false },
        { "save", [] (PresetManager& m) { m.saveUserPreset ("Saved"); }, true },
        { "randomise", [] (PresetManager& m) { juce::Random r (1); m.randomise (r); }, true },
        { "refused delete", [] (PresetManager& m) { m.deleteCurrentUserPreset(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Flushes messages from the previous case before the counter is attached.
        deliverPostedMessages();
        ChangeCounter changes;
        manager->addChangeListener (&changes);
        c.action (*manager);
        deliverPostedMessages();
        manager->removeChangeListener (&changes);
        EXPECT_EQ (changes.count > 0, c.sends);
    }
}

namespace
{
/** The folder's modification time to the nanosecond. */
timespec modificationTimeOf (const juce::File& folder)
{
    // The time is read through stat so that its nanoseconds are kept, which a coarser time would
    // drop.
    struct stat info {};
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // on failure the zeroed time is returned.
    EXPECT_EQ (stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    return info.st_mtim;
}

void setModificationTime (const juce::File& folder, timespec when)
{
    // The access and modification times are both set to the same value; flags 0 means a symbolic
    // link is followed.
    const timespec times[2] = { when, when };
    EXPECT_EQ (utimensat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), times, 0), 0);
}
} // namespace

TEST_F (PresetManagerTest, FolderChangesAreSeenEvenWhenTheFolderTimeDoesNotMove)
{
    // A file system whose clock ticks coarsely gives a change made just after the folder was
    // listed the same folder time as the listing saw: such a folder is read again.
    writeUserFile ("Alpha.zovpreset", presetText ("ZOVPRESET", {}));
    manager->refreshList();
    const auto listedTime = modificationTimeOf (userFolder);

    writeUserFile ("Bravo.zovpreset", presetText ("ZOVPRESET", {}));
    // The folder gets back the exact time the listing saw, as a coarse clock would leave it; the
    // new file must still be noticed.
    setModificationTime (userFolder, listedTime);
    EXPECT_TRUE (manager->refreshListIfFolderChanged());
    EXPECT_GE (indexOfFile (userFolder.getChildFile ("Bravo.zovpreset")), 11);

    // A folder changed long before it was listed: a change moves its time, and is seen.
    setModificationTime (userFolder, { modificationTimeOf (userFolder).tv_sec - 60, 0 });
    manager->refreshList();
    // Nothing has happened since the listing, so there is nothing to read again.
    EXPECT_FALSE (manager->refreshListIfFolderChanged());
    ASSERT_TRUE (userFolder.getChildFile ("Alpha.zovpreset").deleteFile());
    // Deleting Alpha sets a new folder time, which reveals the change.
    EXPECT_TRUE (manager->refreshListIfFolderChanged());
    EXPECT_EQ (indexOfFile (userFolder.getChildFile ("Alpha.zovpreset")), -1);
    EXPECT_FALSE (manager->refreshListIfFolderChanged()) << "nothing changed since";
}
