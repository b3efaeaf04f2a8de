// Time and memory of single untrusted inputs through the program's readers, one case per run so
// that /usr/bin/time -v reports each case's own peak memory:
//
//   untrusted_input_bench CASE
//
// Cases (each prints its wall time; run under /usr/bin/time -v for the peak):
//   font-kerned          the font kerning all of Unicode, through the font library: imported and
//                        a line of 1,000 distinct characters laid out
//   font-framework       the same font handed to the framework directly, 200 distinct characters
//                        laid out: what hiding its kerning table from the framework avoids (takes
//                        tens of seconds and gigabytes)
//   references-cap       a document with as many references as the scan lets through, parsed
//   state-giant-title    a host state whose title has three million characters, restored
//   preset-utf16-euros   a UTF-16 preset of a hundred thousand euro signs, imported
//   pagemap-picture      /proc/self/pagemap as a picture
//   font-composite       a TrueType "A" of 2000 x 2000 x 2000 composite components: imported
//                        (refused) and a title of a hundred "A" drawn
//   font-cff-subrs       a CFF "A" whose subroutines call 100 others, 6 deep: the same
//   font-zigzag          an "A" of 32,000 points zigzagging over the glyph's height: the same
//   font-woff-1gb        a WOFF of about 1 MB whose tables inflate to 1 GB: the same
//   frame-kerned         frames of the first factory look whose title is 1,000 distinct
//                        characters of a face mapping all of Unicode to one kerned glyph
//   frame-zigzag-limit   the same with a face whose glyph crosses each scan line as often as
//                        a glyph may, and zero advances (every glyph drawn over the first)
//   frame-points-limit   the same with a glyph of as many points as a glyph may have
//   frame-cjk            the same with the installed CJK face and 1,000 distinct ideographs:
//                        a legitimate face for comparison
//
// Pictures chosen as the background (through the engine's loader function), each also printing
// the process's peak memory before and after the load; the exit status is 1 when the load adds
// more than a plain picture at the pixel limit does (about 300 MB):
//   picture-at-caps      a plain 8000 x 8000 PNG: what a picture at the pixel limit costs
//   exif-loop-jpeg       a 40 x 20 JPEG whose EXIF block is the largest pointer loop a segment holds
//   exif-loop-png        the same loop in a 40 x 20 PNG's eXIf chunk
//   exif-loop-webp       the same in a WebP EXIF chunk
//   png-text-chunks      a 40 x 20 PNG with 126 zTXt chunks inflating to 8 MB each (a 1 MB file)
//   png-text-at-caps     the 8000 x 8000 PNG with those chunks
//   jpeg-segments        a JPEG with 100 EXIF loop segments and 300,000 comments
//   gif-comments         a GIF with an 8 MB comment and 300,000 small ones
//   webp-chunks          a WebP with 500,000 unknown chunks and 8 MB each of EXIF loop, XMP and profile
//   webp-frames          a WebP animation of 800,000 one-pixel frames (only the first is shown)

#include "core/FontFaceCheck.h"
#include "core/FontLibrary.h"
#include "core/PresetManager.h"
#include "core/SafeXml.h"
#include "core/VisualizerProcessor.h"
#include "engine/VisualEngine.h"
#include "tests/support/CraftedFont.h"
#include "HeadlessRenderer.h"
#include "tests/support/MetadataPictures.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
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

// Imports a crafted font through the font library and draws a title of a hundred "A" with
// what it gives.
int importAndDraw (const juce::MemoryBlock& font)
{
    const auto file = scratchFile ("crafted.font");
    file.replaceWithData (font.getData(), font.getSize());
    std::printf ("a file of %d bytes\n", (int) font.getSize());

    const auto start = std::chrono::steady_clock::now();
    auto fonts = FontLibrary::getSharedInstance();
    const auto refused = fonts->getTypeface (file.getFullPathName()) == nullptr;

    juce::Image image (juce::Image::ARGB, 1080, 200, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setFont (fonts->getFont (file.getFullPathName(), 120.0f));
    g.drawSingleLineText (juce::String::repeatedString ("A", 100), 0, 150);

    file.deleteFile();
    std::printf ("%s, imported and drawn in %.3f s\n", refused ? "refused" : "LOADED",
                 std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    return refused ? 0 : 1;
}

// Frames of the first factory look with its title replaced by text in the given face, timed
// one by one after the first (which lays the line out and loads its glyphs).
int drawFrames (const juce::String& fontPath, const juce::String& title)
{
    auto fonts = FontLibrary::getSharedInstance();

    if (fonts->getTypeface (fontPath) == nullptr)
    {
        std::printf ("the face is refused\n");
        return 1;
    }

    RenderJob job;
    HeadlessRenderer renderer (job);

    if (! renderer.isReady())
        return 1;

    auto& settings = renderer.getProcessor().settings;
    settings.setValue (P::t1_on, true);
    settings.setValue (P::t1_text, title);
    settings.setValue (P::t1_font, fontPath);
    settings.setValue (P::t1_anim, 0);

    auto image = renderer.createFrameImage();
    double first = 0, worst = 0, total = 0;
    constexpr int frames = 30;

    for (int i = 0; i <= frames; ++i)
    {
        renderer.advanceFrame();
        const auto start = std::chrono::steady_clock::now();
        renderer.paintFrame (image);
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        if (i == 0)
            first = ms;
        else
        {
            worst = juce::jmax (worst, ms);
            total += ms;
        }
    }

    std::printf ("title of %d characters: first frame %.1f ms, then %.1f ms a frame on average, %.1f ms at worst\n",
                 title.length(), first, total / frames, worst);
    return 0;
}

juce::String distinctTitle (juce::uint32 first, juce::uint32 count)
{
    juce::String title;

    for (juce::uint32 i = 0; i < (juce::uint32) VisualSettings::maxTextLength; ++i)
        title << juce::String::charToString ((juce::juce_wchar) (first + (i * 7919u) % count));

    return title;
}

int drawCraftedFrames (const juce::MemoryBlock& font, const juce::String& title)
{
    const auto file = scratchFile ("frames.font");
    file.replaceWithData (font.getData(), font.getSize());
    const auto result = drawFrames (file.getFullPathName(), title);
    file.deleteFile();
    return result;
}

std::vector<std::pair<juce::String, juce::MemoryBlock>> textChunks()
{
    const auto text = samples::compressedChunkData ("zTXt", samples::inflatingTo (8 * 1024 * 1024 - 65536));
    return std::vector<std::pair<juce::String, juce::MemoryBlock>> (126, { "zTXt", text });
}

juce::MemoryBlock metadataPicture (const juce::String& which)
{
    using namespace samples;

    if (which == "picture-at-caps")   return writeLargePng (8000);
    if (which == "png-text-at-caps")  return writeLargePng (8000, textChunks());
    if (which == "exif-loop-jpeg")    return jpegWithSegments (writeJpeg (40, 20, JpegLayout::rgb, false), { exifSegment (exifPointerLoop (largestLoopInJpegSegment, 6)) });
    if (which == "exif-loop-png")     return pngWithChunks (writePng (40, 20, PngLayout::rgb8), { { "eXIf", exifPointerLoop (largestLoopInJpegSegment, 6) } });
    if (which == "exif-loop-webp")    return webpWithChunks (40, 20, {}, { { "EXIF", exifPointerLoop (largestLoopInJpegSegment, 6) } });
    if (which == "png-text-chunks")   return pngWithChunks (writePng (40, 20, PngLayout::rgb8), textChunks());

    if (which == "jpeg-segments")
    {
        std::vector<std::pair<int, juce::MemoryBlock>> segments (100, exifSegment (exifPointerLoop (largestLoopInJpegSegment, 6)));
        segments.insert (segments.end(), 300000, { 0xfe, juce::MemoryBlock ("x", 1) });
        return jpegWithSegments (writeJpeg (40, 20, JpegLayout::rgb, false), segments);
    }

    if (which == "gif-comments")
    {
        std::vector<std::pair<int, std::vector<juce::MemoryBlock>>> extensions (300000, { 0xfe, { juce::MemoryBlock ("x", 1) } });
        extensions.push_back ({ 0xfe, std::vector<juce::MemoryBlock> (32000, juce::MemoryBlock (255, true)) });
        return gifWithExtensions (writeGif ({ 40, 20, 0, 0, 40, 20, false, -1 }), extensions);
    }

    if (which == "webp-frames")
        return webpAnimationOfFrames (40, 20, 800000);

    if (which == "webp-chunks")
        return webpWithChunks (40, 20, std::vector<std::pair<juce::String, juce::MemoryBlock>> (500000, { "zzZz", {} }),
                               { { "ICCP", juce::MemoryBlock (8 << 20, true) }, { "EXIF", exifPointerLoop (200000, 6) },
                                 { "XMP ", juce::MemoryBlock (8 << 20, true) } });

    return {};
}

double peakMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

int run (const juce::String& which)
{
    if (const auto picture = metadataPicture (which); ! picture.isEmpty())
    {
        const auto file = scratchFile ("picture");
        file.replaceWithData (picture.getData(), picture.getSize());
        const auto beforeLoad = peakMegabytes();
        const auto start = std::chrono::steady_clock::now();
        const auto image = VisualEngine::loadImageFile (file.getFullPathName(), VisualEngine::kBackgroundImageMaxSide);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        file.deleteFile();
        // What a plain picture at the pixel limit adds (picture-at-caps): its pixels and a little.
        static constexpr double picturesCost = 300.0;
        const auto added = peakMegabytes() - beforeLoad;
        std::printf ("%.0f KB file: %s %d x %d in %.3f s; peak %.0f MB before the load, %.0f MB after%s\n",
                     (double) picture.getSize() / 1024.0, image.isValid() ? "picture" : "REFUSED",
                     image.getWidth(), image.getHeight(), seconds, beforeLoad, peakMegabytes(),
                     added > picturesCost ? ": MORE THAN A PICTURE AT THE LIMITS COSTS" : "");
        return image.isValid() && added <= picturesCost ? 0 : 1;
    }


    using namespace crafted;

    if (which == "font-composite")      return importAndDraw (compositeFanOutFont (2000, 3));
    if (which == "font-cff-subrs")      return importAndDraw (cffFanOutFont (100, 6));
    if (which == "font-zigzag")         return importAndDraw (manyPointFont (32000, true));
    if (which == "font-woff-1gb")       return importAndDraw (asWoff (squareFont ('A', 'B', false), 1024u * 1024u * 1024u));

    if (which == "frame-kerned")
        return drawCraftedFrames (squareFont (0x20, 0x10ffff, true), distinctTitle (0x21, 0x10000));

    if (which == "frame-zigzag-limit" || which == "frame-points-limit")
    {
        const auto zigzag = which == "frame-zigzag-limit";
        auto font = manyPointFont (zigzag ? FontFaceCheck::maxCrossingsPerLine : FontFaceCheck::maxPointsPerGlyph, zigzag);

        // Zero advances: every glyph of the line is drawn at the same place.
        auto* bytes = static_cast<juce::uint8*> (font.getData());
        for (const auto& table : tablesOf (font))
            if (table.tag == "hmtx")
                std::fill (bytes + (table.data - bytes), bytes + (table.data - bytes) + table.size, 0);

        return drawCraftedFrames (font, juce::String::repeatedString ("A", VisualSettings::maxTextLength));
    }

    if (which == "frame-cjk")
        return drawFrames ("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", distinctTitle (0x4e00, 20000));

    if (which == "font-kerned")
    {
        const auto font = makeCraftedFont (0x20, 0x10ffff, true);
        const auto file = scratchFile ("font.ttf");
        file.replaceWithData (font.getData(), font.getSize());
        auto fonts = FontLibrary::getSharedInstance();
        const auto loaded = fonts->getTypeface (file.getFullPathName()) != nullptr;
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (fonts->getFont (file.getFullPathName(), 20.0f), distinctTitle (0x21, 0x10000), 0.0f, 20.0f);
        file.deleteFile();
        std::printf ("%s, %d glyphs laid out\n", loaded ? "imported" : "REFUSED", glyphs.getNumGlyphs());
        return loaded ? 0 : 1;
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
