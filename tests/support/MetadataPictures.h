#pragma once

// Pictures whose metadata, not their pixels, is what a reader pays for: EXIF blocks whose
// directories point into each other, PNG text and profile chunks that inflate, and many small
// chunks, segments or extension blocks in every format. Made here byte by byte around the small
// samples of SampleImages.h (which needs the image libraries' encoders and zlib linked).

#include "tests/support/SampleImages.h"

#include <zlib.h>

#include <utility>
#include <vector>

namespace zov::samples
{
//==============================================================================
// EXIF blocks (TIFF structures, without the "Exif\0\0" prefix JPEG puts before them).

/** Writes TIFF words in one byte order at any position. */
class TiffBytes
{
public:
    explicit TiffBytes (bool bigEndianToUse) : bigEndian (bigEndianToUse)
    {
        bytes.insert (bytes.end(), { (juce::uint8) (bigEndian ? 'M' : 'I'), (juce::uint8) (bigEndian ? 'M' : 'I') });
        u16 (42);
        u32 (8); // the first directory follows the header
    }

    void u16 (juce::uint32 v)
    {
        const juce::uint8 b[] = { (juce::uint8) (v >> 8), (juce::uint8) v };
        bigEndian ? append (b[0], b[1]) : append (b[1], b[0]);
    }

    void u32 (juce::uint32 v)
    {
        if (bigEndian) { u16 (v >> 16); u16 (v & 0xffff); }
        else           { u16 (v & 0xffff); u16 (v >> 16); }
    }

    /** One directory entry: a SHORT value, or a LONG one (an offset, for pointer tags). */
    void shortEntry (juce::uint32 tag, juce::uint32 value) { u16 (tag); u16 (3); u32 (1); u16 (value); u16 (0); }
    void longEntry (juce::uint32 tag, juce::uint32 value)  { u16 (tag); u16 (4); u32 (1); u32 (value); }

    size_t size() const noexcept { return bytes.size(); }

    juce::MemoryBlock block() const { return { bytes.data(), bytes.size() }; }

private:
    void append (juce::uint8 a, juce::uint8 b) { bytes.push_back (a); bytes.push_back (b); }

    const bool bigEndian;
    std::vector<juce::uint8> bytes;
};

constexpr juce::uint32 exifOrientationTag = 0x0112, exifIfdTag = 0x8769, gpsIfdTag = 0x8825, interopIfdTag = 0xa005;

inline constexpr size_t directoryBytes (size_t entries) { return 2 + 12 * entries + 4; }

/** IFD0 holds the orientation and `pointers` pointers (tagA) to a second directory, which holds
    as many pointers (tagB) to a third, whose as many pointers (tagBack) lead back to the second.
    No directory adds an entry that a reader could count as already read: a reader that follows
    every pointer visits pointers^3 directories and more. 100 pointers make about 4 KB. */
inline juce::MemoryBlock exifPointerLoop (int pointers, int orientation, bool bigEndian = false,
                                          juce::uint32 tagA = exifIfdTag, juce::uint32 tagB = gpsIfdTag,
                                          juce::uint32 tagBack = exifIfdTag)
{
    const auto n = (size_t) pointers;
    const auto second = (juce::uint32) (8 + directoryBytes (n + 1));
    const auto third = (juce::uint32) (second + directoryBytes (n));

    TiffBytes tiff (bigEndian);
    tiff.u16 ((juce::uint32) n + 1);
    tiff.shortEntry (exifOrientationTag, (juce::uint32) orientation);
    for (size_t i = 0; i < n; ++i) tiff.longEntry (tagA, second);
    tiff.u32 (0);

    tiff.u16 ((juce::uint32) n);
    for (size_t i = 0; i < n; ++i) tiff.longEntry (tagB, third);
    tiff.u32 (0);

    tiff.u16 ((juce::uint32) n);
    for (size_t i = 0; i < n; ++i) tiff.longEntry (tagBack, second);
    tiff.u32 (0);
    return tiff.block();
}

/** The largest pointer loop that fits a JPEG APP1 segment (about 64 KB). */
inline constexpr int largestLoopInJpegSegment = (65533 - 2 - 6 - 8 - 3 * 6 - 12) / 36;

/** IFD0 with the orientation, followed by `count` directories chained through their next-IFD
    words, the last pointing back to IFD0. */
inline juce::MemoryBlock exifDirectoryChainLoop (int count, int orientation)
{
    TiffBytes tiff (false);
    const auto each = (juce::uint32) directoryBytes (1);

    for (int i = 0; i <= count; ++i)
    {
        tiff.u16 (1);
        if (i == 0) tiff.shortEntry (exifOrientationTag, (juce::uint32) orientation);
        else        tiff.longEntry (exifIfdTag, 8); // and each points at IFD0 as its Exif directory
        tiff.u32 (i == count ? 8 : 8 + each * (juce::uint32) (i + 1));
    }

    return tiff.block();
}

/** IFD0 declaring 65,535 entries, of which the block holds `present`: unknown tags, then the
    orientation as the last one. */
inline juce::MemoryBlock exifCrowdedFirstDirectory (int present, int orientation)
{
    TiffBytes tiff (false);
    tiff.u16 (65535);

    for (int i = 0; i < present - 1; ++i)
        tiff.longEntry (0x0100 + (juce::uint32) (i % 16), 0xffffff00u);

    tiff.shortEntry (exifOrientationTag, (juce::uint32) orientation);
    return tiff.block();
}

//==============================================================================
// Containers.

inline juce::MemoryBlock joined (std::initializer_list<const juce::MemoryBlock*> parts)
{
    juce::MemoryBlock out;
    for (const auto* part : parts)
        out.append (part->getData(), part->getSize());
    return out;
}

/** A JPEG with segments (marker, payload) put right after its start marker. */
inline juce::MemoryBlock jpegWithSegments (const juce::MemoryBlock& jpeg, const std::vector<std::pair<int, juce::MemoryBlock>>& segments)
{
    juce::MemoryOutputStream out;
    out.write (jpeg.getData(), 2);

    for (const auto& [marker, payload] : segments)
    {
        jassert (payload.getSize() <= 65533);
        out.writeByte ((char) 0xff);
        out.writeByte ((char) marker);
        out.writeShortBigEndian ((short) (2 + payload.getSize()));
        out.write (payload.getData(), payload.getSize());
    }

    out.write (static_cast<const char*> (jpeg.getData()) + 2, jpeg.getSize() - 2);
    return out.getMemoryBlock();
}

/** An APP1 payload holding an EXIF block. */
inline std::pair<int, juce::MemoryBlock> exifSegment (const juce::MemoryBlock& tiff)
{
    juce::MemoryBlock payload ("Exif\0\0", 6);
    payload.append (tiff.getData(), tiff.getSize());
    return { 0xe1, payload };
}

/** A PNG with chunks (type, data) put right after its header chunk, each with its CRC. */
inline juce::MemoryBlock pngWithChunks (const juce::MemoryBlock& png, const std::vector<std::pair<juce::String, juce::MemoryBlock>>& chunks)
{
    static constexpr size_t afterHeader = 8 + 25;
    juce::MemoryOutputStream out;
    out.write (png.getData(), afterHeader);

    for (const auto& [type, data] : chunks)
    {
        out.writeIntBigEndian ((int) data.getSize());
        const auto start = out.getPosition();
        out.write (type.toRawUTF8(), 4);
        out.write (data.getData(), data.getSize());
        const auto* typeAndData = static_cast<const Bytef*> (out.getData()) + start;
        out.writeIntBigEndian ((int) crc32 (0, typeAndData, (uInt) data.getSize() + 4));
    }

    out.write (static_cast<const char*> (png.getData()) + afterHeader, png.getSize() - afterHeader);
    return out.getMemoryBlock();
}

/** A plain RGB PNG of side x side (a pattern that compresses to about a hundredth), written a row
    at a time so that making it costs no picture's memory, with chunks after its header. */
inline juce::MemoryBlock writeLargePng (int side, const std::vector<std::pair<juce::String, juce::MemoryBlock>>& chunks = {})
{
    juce::MemoryBlock encoded;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    png_set_write_fn (png, &encoded, pngWriteToBlock, pngFlushNothing);
    png_set_IHDR (png, info, (png_uint_32) side, (png_uint_32) side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    std::vector<png_byte> row ((size_t) side * 3);

    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            row[(size_t) x * 3] = (png_byte) x;
            row[(size_t) x * 3 + 1] = (png_byte) y;
            row[(size_t) x * 3 + 2] = (png_byte) (x ^ y);
        }

        png_write_row (png, row.data());
    }

    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return pngWithChunks (encoded, chunks);
}

/** zlib data that inflate to `size` bytes of one letter (about a thousandth of that). */
inline juce::MemoryBlock inflatingTo (size_t size)
{
    const std::vector<Bytef> plain (size, 'A');
    auto compressedSize = compressBound ((uLong) size);
    std::vector<Bytef> compressed (compressedSize);
    compress2 (compressed.data(), &compressedSize, plain.data(), (uLong) size, 9);
    return { compressed.data(), (size_t) compressedSize };
}

/** The data of a zTXt, iTXt (compressed) or iCCP chunk: its head, then the compressed text. */
inline juce::MemoryBlock compressedChunkData (const juce::String& type, const juce::MemoryBlock& compressed)
{
    juce::MemoryBlock data;

    if (type == "iTXt")
        data.append ("Comment\0\1\0en\0\0", 15); // keyword, compressed, method, language, translated keyword
    else
        data.append ("Comment\0\0", 9);          // keyword or profile name, method

    data.append (compressed.getData(), compressed.getSize());
    return data;
}

/** A GIF with extension blocks put between its header (with its global colour table) and its first
    frame: each extension is its label and its sub-blocks of up to 255 bytes. */
inline juce::MemoryBlock gifWithExtensions (const juce::MemoryBlock& gif, const std::vector<std::pair<int, std::vector<juce::MemoryBlock>>>& extensions)
{
    const auto* bytes = static_cast<const juce::uint8*> (gif.getData());
    const auto packed = bytes[10];
    const auto afterHeader = (size_t) 13 + ((packed & 0x80) != 0 ? (size_t) 3 << ((packed & 7) + 1) : 0);

    juce::MemoryOutputStream out;
    out.write (bytes, afterHeader);

    for (const auto& [label, subBlocks] : extensions)
    {
        out.writeByte ((char) 0x21);
        out.writeByte ((char) label);

        for (const auto& subBlock : subBlocks)
        {
            jassert (subBlock.getSize() >= 1 && subBlock.getSize() <= 255);
            out.writeByte ((char) subBlock.getSize());
            out.write (subBlock.getData(), subBlock.getSize());
        }

        out.writeByte (0);
    }

    out.write (bytes + afterHeader, gif.getSize() - afterHeader);
    return out.getMemoryBlock();
}

/** A simple lossless WebP of width x height (as writeWebP makes it) in the extended layout, with
    chunks (four-letter type, data) before and after its image data; the header's flags announce
    ICCP, EXIF and XMP chunks. */
inline juce::MemoryBlock webpWithChunks (const juce::MemoryBlock& simple, int width, int height,
                                         const std::vector<std::pair<juce::String, juce::MemoryBlock>>& before,
                                         const std::vector<std::pair<juce::String, juce::MemoryBlock>>& after)
{
    const auto* image = static_cast<const char*> (simple.getData()) + 12; // the VP8L chunk
    const auto imageBytes = simple.getSize() - 12;

    juce::uint8 flags = 0x10; // alpha
    for (const auto* list : { &before, &after })
        for (const auto& chunk : *list)
            flags |= chunk.first == "ICCP" ? 0x20 : chunk.first == "EXIF" ? 0x08 : chunk.first == "XMP " ? 0x04 : 0;

    juce::MemoryOutputStream body;
    auto chunk = [&body] (const char* type, const void* data, size_t size)
    {
        body.write (type, 4);
        body.writeInt ((int) size);
        body.write (data, size);
        if ((size & 1) != 0)
            body.writeByte (0);
    };

    const juce::uint8 header[] = { flags, 0, 0, 0,
                                   (juce::uint8) (width - 1), (juce::uint8) ((width - 1) >> 8), (juce::uint8) ((width - 1) >> 16),
                                   (juce::uint8) (height - 1), (juce::uint8) ((height - 1) >> 8), (juce::uint8) ((height - 1) >> 16) };
    chunk ("VP8X", header, sizeof (header));

    for (const auto& [type, data] : before)
        chunk (type.toRawUTF8(), data.getData(), data.getSize());

    body.write (image, imageBytes);

    for (const auto& [type, data] : after)
        chunk (type.toRawUTF8(), data.getData(), data.getSize());

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + body.getDataSize()));
    out.write ("WEBP", 4);
    out.write (body.getData(), body.getDataSize());
    return out.getMemoryBlock();
}
/** The same around a lossless WebP written here. */
inline juce::MemoryBlock webpWithChunks (int width, int height,
                                         const std::vector<std::pair<juce::String, juce::MemoryBlock>>& before,
                                         const std::vector<std::pair<juce::String, juce::MemoryBlock>>& after)
{
    return webpWithChunks (writeWebP (width, height, true), width, height, before, after);
}
/** A lossless WebP animation on a width x height canvas of `frames` frames, each the same picture
    of a single pixel in the corner. */
inline juce::MemoryBlock webpAnimationOfFrames (int width, int height, int frames)
{
    const auto simple = writeWebP (1, 1, true);
    const auto* image = static_cast<const char*> (simple.getData()) + 12;
    const auto imageBytes = simple.getSize() - 12;

    const auto u24 = [] (juce::MemoryOutputStream& out, int v)
    {
        out.writeByte ((char) v); out.writeByte ((char) (v >> 8)); out.writeByte ((char) (v >> 16));
    };

    juce::MemoryOutputStream body;
    body.write ("VP8X", 4);
    body.writeInt (10);
    body.writeByte ((char) 0x12); // animation, alpha
    u24 (body, 0);
    u24 (body, width - 1);
    u24 (body, height - 1);

    body.write ("ANIM", 4);
    body.writeInt (6);
    body.writeInt (0);            // background colour
    body.writeShort (0);          // loop for ever

    for (int i = 0; i < frames; ++i)
    {
        body.write ("ANMF", 4);
        body.writeInt ((int) (16 + imageBytes));
        u24 (body, 0);
        u24 (body, 0);
        u24 (body, 0);
        u24 (body, 0);
        u24 (body, 100);
        body.writeByte (0);
        body.write (image, imageBytes);
    }

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + body.getDataSize()));
    out.write ("WEBP", 4);
    out.write (body.getData(), body.getDataSize());
    return out.getMemoryBlock();
}
} // namespace zov::samples
