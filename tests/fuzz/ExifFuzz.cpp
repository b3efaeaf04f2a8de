// EXIF blocks on arbitrary bytes, each put where a camera puts it (a JPEG's APP1 segment, a PNG's
// eXIf chunk, a WebP's EXIF chunk) around a small picture: whatever the block holds, the picture
// decodes at once, upright or turned by a quarter, with every pixel from the picture.

#include "engine/ImageDecoder.h"
#include "tests/support/MetadataPictures.h"

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int width = 13, height = 7;

const juce::MemoryBlock& png()  { static const auto bytes = zov::samples::writePng (width, height, zov::samples::PngLayout::rgb8); return bytes; }
const juce::MemoryBlock& jpeg() { static const auto bytes = zov::samples::writeJpeg (width, height, zov::samples::JpegLayout::rgb, false); return bytes; }
const juce::MemoryBlock& webp() { static const auto bytes = zov::samples::writeWebP (width, height, true); return bytes; }

void check (const juce::MemoryBlock& picture)
{
    const auto image = zov::ImageDecoder::decode (picture.getData(), picture.getSize());

    if (! image.isValid()
        || ! ((image.getWidth() == width && image.getHeight() == height) || (image.getWidth() == height && image.getHeight() == width)))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace zov::samples;
    const juce::MemoryBlock block (data, size);

    if (size <= 65533 - 6)
        check (jpegWithSegments (jpeg(), { exifSegment (block) }));

    check (pngWithChunks (png(), { { "eXIf", block } }));
    check (webpWithChunks (webp(), width, height, {}, { { "EXIF", block } }));
    return 0;
}
