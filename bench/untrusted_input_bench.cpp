// Time and memory of single untrusted inputs through the program's readers, one case per run so
// that /usr/bin/time -v reports each case's own peak memory:
//
//   untrusted_input_bench CASE
//
// Cases (each prints its wall time; run under /usr/bin/time -v for the peak):
//   font-refused         the font kerning all of Unicode, through the font library (refused)
//   font-framework       the same font handed to the framework directly, 200 distinct characters
//                        laid out: what the refusal avoids (takes tens of seconds and gigabytes)
//   references-cap       a document with as many references as the scan lets through, parsed
//   state-giant-title    a host state whose title has three million characters, restored
//   preset-utf16-euros   a UTF-16 preset of a hundred thousand euro signs, imported
//   pagemap-picture      /proc/self/pagemap as a picture

#include "core/FontLibrary.h"
#include "core/PresetManager.h"
#include "core/SafeXml.h"
#include "core/VisualizerProcessor.h"
#include "engine/VisualEngine.h"
#include "tests/support/CraftedFont.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace zov;

namespace
{
juce::File scratchFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("kado-untrusted-bench-" + juce::String ((int) getpid()) + "-" + name);
}

juce::String twoHundredCharacters()
{
    juce::String line;
    for (int i = 0; i < 200; ++i)
        line << juce::String::charToString ((juce::juce_wchar) (0x21 + i * 97));
    return line;
}

int run (const juce::String& which)
{
    if (which == "font-refused")
    {
        const auto font = makeCraftedFont (0x20, 0x10ffff, true);
        const auto file = scratchFile ("font.ttf");
        file.replaceWithData (font.getData(), font.getSize());
        auto fonts = FontLibrary::getSharedInstance();
        const auto refused = fonts->getTypeface (file.getFullPathName()) == nullptr;
        file.deleteFile();
        std::printf ("%s\n", refused ? "refused" : "LOADED");
        return refused ? 0 : 1;
    }

    if (which == "font-framework")
    {
        const auto font = makeCraftedFont (0x20, 0x10ffff, true);
        auto typeface = juce::Typeface::createSystemTypefaceFor (font.getData(), font.getSize());
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (typeface).withHeight (20.0f), twoHundredCharacters(), 0.0f, 20.0f);
        std::printf ("%d glyphs laid out\n", glyphs.getNumGlyphs());
        return 0;
    }

    if (which == "references-cap")
    {
        const auto text = "<A v=\"" + juce::String::repeatedString ("&lt;", SafeXml::maxReferences) + "\"/>";
        const auto xml = SafeXml::parse (text);
        std::printf ("%s, %d characters\n", xml != nullptr ? "parsed" : "REFUSED", xml != nullptr ? xml->getStringAttribute ("v").length() : 0);
        return xml != nullptr ? 0 : 1;
    }

    if (which == "state-giant-title")
    {
        VisualizerProcessor processor;
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
        const auto start = text.indexOf ("t1_text=\"");
        text = text.substring (0, start + 9) + juce::String::repeatedString ("W", 3000000) + text.substring (text.indexOfChar (start + 9, '"'));

        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) text.getNumBytesAsUTF8());
        block << text;
        block.writeByte (0);

        processor.setStateInformation (block.getData(), (int) block.getDataSize());
        processor.handleUpdateNowIfNeeded();
        std::printf ("title of %d characters\n", processor.settings.slots[(size_t) P::t1_text].text.length());
        return 0;
    }

    if (which == "preset-utf16-euros")
    {
        const auto folder = scratchFile ("presets");
        const auto file = scratchFile ("euros.zovpreset");
        file.replaceWithText ("<ZOVPRESET name=\"Euros\"><VISUAL t1_text=\""
                                  + juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 100000) + "\"/></ZOVPRESET>",
                              true, true, nullptr);
        VisualSettings look;
        PresetManager manager (look, folder);
        manager.keepTextAndImages = false;
        const auto loaded = (bool) manager.importPreset (file);
        std::printf ("%s, title of %d characters\n", loaded ? "imported" : "refused", look.slots[(size_t) P::t1_text].text.length());
        file.deleteFile();
        folder.deleteRecursively();
        return 0;
    }

    if (which == "pagemap-picture")
    {
        const auto image = VisualEngine::loadImageFile ("/proc/self/pagemap", VisualEngine::kLogoImageMaxSide);
        std::printf ("%s\n", image.isValid() ? "A PICTURE" : "refused");
        return image.isValid() ? 1 : 0;
    }

    std::fprintf (stderr, "unknown case %s\n", which.toRawUTF8());
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s CASE (see the source's first lines)\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto start = std::chrono::steady_clock::now();
    const auto result = run (argv[1]);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("%s: %.3f s\n", argv[1], seconds);
    return result;
}
