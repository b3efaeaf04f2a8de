// Pictures that are small on disk but whose metadata costs a reader without bounds minutes or
// gigabytes: EXIF directories that point into each other, PNG chunks that inflate and add up, and
// many chunks, segments or extension blocks in each format. Every one goes through the way a
// chosen picture is loaded (the engine's picture loader) and must show as a picture. This program
// runs under a short CTest timeout, so a reader that spins fails there; the peak memory of each
// case is measured by bench/untrusted_input_bench.

#include <gtest/gtest.h>

#include "core/VisualizerProcessor.h"
#include "editor/VisualizerEditor.h"
#include "engine/VisualEngine.h"
#include "tests/support/FileReadWatch.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/MetadataPictures.h"
#include "tests/support/ScratchFolder.h"


using namespace zov;
using namespace zov::samples;

namespace
{
class UntrustedPictureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { usePrivateHomeFolder(); }

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }

    juce::String write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file.getFullPathName();
    }

    /** The background an engine shows once the picture at path, chosen as the user does, has loaded. */
    static juce::Image chooseBackground (const juce::String& path)
    {
        VisualizerProcessor processor;
        VisualEngine engine (processor.analyser, processor.settings);
        processor.settings.setValue (P::bg_image, path);
        engine.finishLoadingPictures();
        return engine.bgImage;
    }

    ScratchFolder scratch { "kado-untrusted-pictures" };
    const juce::File folder = scratch.getFile();
};

// A 40 x 20 picture whose IFD0 asks for a quarter turn (orientation 6): it must show upright, 20 x 40,
// whatever the rest of the block holds.
TEST_F (UntrustedPictureTest, ExifDirectoriesThatPointIntoEachOtherCostOneDirectory)
{
    const auto jpeg = writeJpeg (40, 20, JpegLayout::rgb, false);
    const auto png = writePng (40, 20, PngLayout::rgb8);

    struct Block { const char* what; juce::MemoryBlock tiff; };
    const Block blocks[] = {
        { "100 Exif pointers, 100 GPS pointers, pointing back", exifPointerLoop (100, 6) },
        { "the largest such loop a JPEG segment holds", exifPointerLoop (largestLoopInJpegSegment, 6) },
        { "the same, big-endian, through interoperability pointers", exifPointerLoop (largestLoopInJpegSegment, 6, true, exifIfdTag, interopIfdTag, exifIfdTag) },
        { "GPS pointers to an Exif directory pointing back", exifPointerLoop (largestLoopInJpegSegment, 6, false, gpsIfdTag, exifIfdTag, gpsIfdTag) },
        { "3,600 directories chained in a loop", exifDirectoryChainLoop (3600, 6) },
        { "IFD0 declaring 65,535 entries, 5,000 there", exifCrowdedFirstDirectory (5000, 6) },
    };

    for (const auto& block : blocks)
    {
        ASSERT_LE (block.tiff.getSize() + 6, 65533u) << block.what;

        const std::pair<const char*, juce::MemoryBlock> pictures[] = {
            { "jpeg", jpegWithSegments (jpeg, { exifSegment (block.tiff) }) },
            { "png", pngWithChunks (png, { { "eXIf", block.tiff } }) },
            { "webp", webpWithChunks (40, 20, {}, { { "EXIF", block.tiff } }) },
        };

        for (const auto& [format, bytes] : pictures)
        {
            SCOPED_TRACE (juce::String (block.what) + ", " + format);
            const auto shown = chooseBackground (write (juce::String ("exif.") + format, bytes));
            EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (20, 40));
        }
    }

    // Beyond what a JPEG segment holds: a megabyte of loop in PNG and WebP.
    const auto megabyte = exifPointerLoop (30000, 6);
    EXPECT_EQ (chooseBackground (write ("big.png", pngWithChunks (png, { { "eXIf", megabyte } }))).getBounds(), juce::Rectangle<int> (20, 40));
    EXPECT_EQ (chooseBackground (write ("big.webp", webpWithChunks (40, 20, {}, { { "EXIF", megabyte } }))).getBounds(), juce::Rectangle<int> (20, 40));
}

// Metadata the picture is drawn without: compressed texts and profiles that each stay under a
// per-chunk cap but add up, and great numbers of small chunks, segments and extension blocks.
TEST_F (UntrustedPictureTest, MetadataThatAddsUpIsSkippedAndThePictureShows)
{
    const auto png = writePng (40, 20, PngLayout::rgb8);
    const auto jpeg = writeJpeg (40, 20, JpegLayout::rgb, false);
    const auto gif = writeGif ({ 40, 20, 0, 0, 40, 20, false, -1 });

    // Just under the eight megabytes one chunk may inflate to; about 8 KB in the file.
    const auto eightMegabytes = inflatingTo (8 * 1024 * 1024 - 65536);

    using Chunks = std::vector<std::pair<juce::String, juce::MemoryBlock>>;
    const auto repeated = [] (const juce::String& type, const juce::MemoryBlock& data, int count)
    {
        return Chunks ((size_t) count, { type, data });
    };

    using Segments = std::vector<std::pair<int, juce::MemoryBlock>>;
    const auto loopSegment = exifSegment (exifPointerLoop (largestLoopInJpegSegment, 6));
    const juce::MemoryBlock oneByte ("x", 1), sixtyKilobytes (60000, true);

    using Extensions = std::vector<std::pair<int, std::vector<juce::MemoryBlock>>>;
    const juce::MemoryBlock fullSubBlock (255, true);
    const juce::MemoryBlock netscape ("NETSCAPE2.0", 11);

    struct Case { const char* what; juce::MemoryBlock bytes; int width, height; };
    const Case cases[] = {
        { "png: 126 zTXt of 8 MB each", pngWithChunks (png, repeated ("zTXt", compressedChunkData ("zTXt", eightMegabytes), 126)), 40, 20 },
        { "png: 126 compressed iTXt of 8 MB each", pngWithChunks (png, repeated ("iTXt", compressedChunkData ("iTXt", eightMegabytes), 126)), 40, 20 },
        { "png: 126 zTXt and an 8 MB iCCP", pngWithChunks (png, [&] { auto c = repeated ("zTXt", compressedChunkData ("zTXt", eightMegabytes), 126);
                                                                      c.insert (c.begin(), { "iCCP", compressedChunkData ("iCCP", eightMegabytes) });
                                                                      return c; }()), 40, 20 },
        { "png: 300,000 tEXt", pngWithChunks (png, repeated ("tEXt", juce::MemoryBlock ("k\0v", 3), 300000)), 40, 20 },
        { "png: 300,000 chunks of an unknown kind", pngWithChunks (png, repeated ("zzZz", oneByte, 300000)), 40, 20 },
        { "png: 126 sPLT of 60 KB", pngWithChunks (png, repeated ("sPLT", [] { juce::MemoryBlock d ("p\0\x08", 3); d.append (juce::MemoryBlock (59994, true).getData(), 59994); return d; }(), 126)), 40, 20 },
        { "jpeg: 100 EXIF segments of loops", jpegWithSegments (jpeg, Segments (100, loopSegment)), 20, 40 },
        { "jpeg: 300,000 comments", jpegWithSegments (jpeg, Segments (300000, { 0xfe, oneByte })), 40, 20 },
        { "jpeg: 150 colour-profile segments of 60 KB", jpegWithSegments (jpeg, Segments (150, { 0xe2, sixtyKilobytes })), 40, 20 },
        { "gif: a comment of 8 MB", gifWithExtensions (gif, { { 0xfe, std::vector<juce::MemoryBlock> (32000, fullSubBlock) } }), 40, 20 },
        { "gif: 300,000 comments", gifWithExtensions (gif, Extensions (300000, { 0xfe, { oneByte } })), 40, 20 },
        { "gif: 200,000 application blocks", gifWithExtensions (gif, Extensions (200000, { 0xff, { netscape, juce::MemoryBlock ("\x01\0\0", 3) } })), 40, 20 },
        { "webp: an animation of 400,000 one-pixel frames", webpAnimationOfFrames (40, 20, 400000), 40, 20 },
        { "webp: 500,000 unknown chunks before the image", webpWithChunks (40, 20, repeated ("zzZz", {}, 500000), {}), 40, 20 },
        { "webp: 8 MB of EXIF, XMP and profile", webpWithChunks (40, 20, { { "ICCP", juce::MemoryBlock (8 << 20, true) } },
                                                                 { { "EXIF", exifPointerLoop (200000, 6) }, { "XMP ", juce::MemoryBlock (8 << 20, true) } }), 20, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_LT (c.bytes.getSize(), (size_t) 24 << 20);
        const auto shown = chooseBackground (write ("metadata.bin", c.bytes));
        EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (c.width, c.height));
    }
}

// A picture at the pixel limit (decoded, scaled and blurred for a second or two) that then holds
// the largest EXIF loop a JPEG segment can: closing the editor while it decodes abandons it. Each
// of the editors here closes at once; one waiting for the load would hold the test for seconds
// each (beyond its timeout in all), and for minutes on a loop that is walked.
TEST_F (UntrustedPictureTest, ClosingAnEditorWhileItsPictureDecodesReturnsAtOnce)
{
    const auto path = write ("large.png", writeLargePng (8000, { { "eXIf", exifPointerLoop (largestLoopInJpegSegment, 6) } }));
    VisualizerProcessor processor;

    for (int i = 0; i < 50; ++i)
    {
        SCOPED_TRACE (i);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<VisualizerEditor*> (editor.get()), nullptr);
        auto& engine = *dynamic_cast<VisualizerEditor&> (*editor).getCanvas().engine;

        ASSERT_TRUE (startAndWaitUntilRead (path, [&] { processor.settings.setValue (P::bg_image, path); }));
        EXPECT_TRUE (engine.isLoadingPictures());
        editor.reset();

        processor.settings.setValue (P::bg_image, juce::String());
        deliverPostedMessages();
    }
}
} // namespace
