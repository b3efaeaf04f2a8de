// Writes valid starting inputs for the fuzz programs into <folder>/<Name>Fuzz/: sample pictures of
// every layout the decoder's tests use (some with EXIF blocks and metadata chunks), EXIF blocks,
// the program's embedded fonts (the smaller ones, so the fuzzer's inputs stay short) and small
// crafted faces of every table structure the font check follows.

#include "tests/support/CraftedFont.h"
#include "tests/support/MetadataPictures.h"

#include "KadoFonts.h"

#include <iostream>

using namespace zov::samples;

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kado_fuzz_seeds <folder>\n";
        return 2;
    }

    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto images = root.getChildFile ("ImageFuzz");
    const auto fonts = root.getChildFile ("FontFuzz");
    const auto exif = root.getChildFile ("ExifFuzz");

    if (! images.createDirectory() || ! fonts.createDirectory() || ! exif.createDirectory())
        return 1;

    auto put = [] (const juce::File& folder, const juce::String& name, const void* data, size_t size)
    {
        return folder.getChildFile (name).replaceWithData (data, size);
    };

    auto putBlock = [&] (const juce::String& name, const juce::MemoryBlock& block)
    {
        return put (images, name, block.getData(), block.getSize());
    };

    bool ok = true;
    ok &= putBlock ("rgba.png", writePng (13, 7, PngLayout::rgba8));
    ok &= putBlock ("grey1.png", writePng (13, 7, PngLayout::grey1));
    ok &= putBlock ("palette.png", writePng (13, 7, PngLayout::palette4WithTransparency));
    ok &= putBlock ("rgba16-interlaced.png", writePng (9, 9, PngLayout::rgba16, true));
    ok &= putBlock ("baseline.jpg", writeJpeg (16, 16, JpegLayout::rgb, false));
    ok &= putBlock ("progressive.jpg", writeJpeg (16, 16, JpegLayout::rgb, true));
    ok &= putBlock ("cmyk.jpg", writeJpeg (8, 8, JpegLayout::cmykAdobe, false));
    ok &= putBlock ("grey.jpg", writeJpeg (8, 8, JpegLayout::grey, false));
    ok &= putBlock ("transparent.gif", writeGif ({ 13, 7, 0, 0, 13, 7, false, 5 }));
    ok &= putBlock ("interlaced-offset.gif", writeGif ({ 20, 19, 3, 2, 13, 17, true, 0 }));
    ok &= putBlock ("lossless.webp", writeWebP (13, 7, true));
    ok &= putBlock ("lossy.webp", writeWebP (13, 7, false));
    ok &= putBlock ("animation.webp", writeWebPAnimation (13, 7));

    // EXIF blocks: plain orientations in both byte orders, directories that point into each
    // other, a chain of directories in a loop and a first directory that declares more entries
    // than it holds; alone for the EXIF target, and in a picture of each format for the decoder's.
    const std::pair<const char*, juce::MemoryBlock> blocks[] = {
        { "orientation6-le", exifPointerLoop (0, 6) },
        { "orientation8-be", exifPointerLoop (0, 8, true) },
        { "pointer-loop", exifPointerLoop (20, 6) },
        { "pointer-loop-be-interop", exifPointerLoop (20, 5, true, exifIfdTag, interopIfdTag, exifIfdTag) },
        { "directory-chain-loop", exifDirectoryChainLoop (20, 3) },
        { "crowded-directory", exifCrowdedFirstDirectory (30, 7) },
    };

    for (const auto& [name, block] : blocks)
    {
        ok &= put (exif, juce::String (name) + ".tiff", block.getData(), block.getSize());
    }

    const auto loop = exifPointerLoop (20, 6);
    ok &= putBlock ("exif-loop.jpg", jpegWithSegments (writeJpeg (13, 7, JpegLayout::rgb, false), { exifSegment (loop) }));
    ok &= putBlock ("exif-loop.png", pngWithChunks (writePng (13, 7, PngLayout::rgb8), { { "eXIf", loop } }));
    ok &= putBlock ("exif-loop.webp", webpWithChunks (13, 7, {}, { { "EXIF", loop } }));
    ok &= putBlock ("ztxt-itxt-iccp.png", pngWithChunks (writePng (13, 7, PngLayout::rgb8),
                                                         { { "zTXt", compressedChunkData ("zTXt", inflatingTo (1000)) },
                                                           { "iTXt", compressedChunkData ("iTXt", inflatingTo (1000)) },
                                                           { "iCCP", compressedChunkData ("iCCP", inflatingTo (1000)) } }));

    ok &= put (fonts, "OrbitronBold.ttf", KadoFonts::Orbitron_700Bold_ttf, (size_t) KadoFonts::Orbitron_700Bold_ttfSize);
    ok &= put (fonts, "OrbitronBlack.ttf", KadoFonts::Orbitron_900Black_ttf, (size_t) KadoFonts::Orbitron_900Black_ttfSize);
    ok &= put (fonts, "BebasNeue.ttf", KadoFonts::BebasNeue_400Regular_ttf, (size_t) KadoFonts::BebasNeue_400Regular_ttfSize);

    // Small faces of each structure the font check follows: composites, CFF subroutines, many
    // points, kerning, WOFF.
    const auto putFont = [&] (const juce::String& name, const juce::MemoryBlock& block)
    {
        return put (fonts, name, block.getData(), block.getSize());
    };

    using namespace zov::crafted;
    ok &= putFont ("kerned-square.ttf", squareFont (0x20, 0x7e, true));
    ok &= putFont ("composite.ttf", compositeFanOutFont (3, 2));
    ok &= putFont ("cff-subroutines.otf", cffFanOutFont (3, 3));
    ok &= putFont ("zigzag.ttf", manyPointFont (64, true));
    ok &= putFont ("square.woff", asWoff (squareFont ('A', 'Z', false), 0));
    ok &= putFont ("cff.woff", asWoff (cffFanOutFont (2, 2), 64));
    ok &= putFont ("composite.ttc", asCollection (compositeFanOutFont (2, 2)));

    return ok ? 0 : 1;
}
