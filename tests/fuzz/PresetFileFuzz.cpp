// Arbitrary bytes as a user preset file, loaded through the preset manager. A file that loads must
// give a look that exports to a file the reader accepts, with only finite numbers, and that loads
// back to exactly the same look.

#include "core/PresetManager.h"
#include "core/SafeXml.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace
{
// Made once and never destroyed: the framework's shutdown at exit would run after the statics it
// uses are gone.
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
zov::VisualSettings* settings = nullptr;
zov::PresetManager* manager = nullptr;
juce::File folder, input, exported;
int inputIndex = -1, exportedIndex = -1;

int indexOf (const juce::File& file)
{
    for (int i = 0; i < manager->items.size(); ++i)
        if (manager->items.getReference (i).file == file)
            return i;

    std::abort(); // the harness's own files are always listed
}

void writeFile (const juce::File& file, const void* data, size_t size)
{
    auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

    if (out == nullptr)
        std::abort();

    if (size > 0)
        std::fwrite (data, 1, size, out);

    std::fclose (out);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    framework = new juce::ScopedJuceInitialiser_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("kado-preset-fuzz-" + juce::String ((int) getpid()));
    folder.createDirectory();
    input = folder.getChildFile ("input.zovpreset");
    exported = folder.getChildFile ("exported.zovpreset");
    writeFile (input, "", 0);
    writeFile (exported, "", 0);

    settings = new zov::VisualSettings();
    manager = new zov::PresetManager (*settings, folder);
    inputIndex = indexOf (input);
    exportedIndex = indexOf (exported);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    settings->replaceState ({}); // the defaults, so one input's look never carries into the next
    writeFile (input, data, size);

    if (! manager->loadPreset (inputIndex))
        return 0;

    const auto look = settings->state.createCopy();

    if (! manager->exportPreset (exported))
        std::abort();

    const auto xml = zov::SafeXml::parseFile (exported);

    if (xml == nullptr)
        std::abort();

    if (const auto* written = xml->getChildByName ("VISUAL"))
    {
        for (int row = 0; row < zov::kNumSettings; ++row)
            if (zov::kSettingSpecs[row].kind == zov::SettingKind::Float
                && ! std::isfinite (written->getDoubleAttribute (zov::kSettingSpecs[row].id)))
                std::abort();
    }

    settings->replaceState ({});

    if (! manager->loadPreset (exportedIndex))
        std::abort();

    // Every property, numbers to the last digit, texts to the last character.
    for (int row = 0; row < zov::kNumSettings; ++row)
    {
        const auto id = zov::getSettingIdentifier (row);

        const auto& before = look[id];
        const auto& after = settings->state[id];
        const auto same = before.isDouble() ? after.isDouble() && (double) after == (double) before
                                            : after.toString() == before.toString();

        if (! same)
            std::abort();
    }

    return 0;
}
