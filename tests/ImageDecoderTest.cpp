/*
 * Tests an image decoder that identifies PNG, JPEG, GIF and WebP data from its bytes, reads its
 * header and decodes it to a premultiplied ARGB juce::Image, alongside the engine's file loader.
 * The sample pictures come from the support writers, and for each one a pixel rule gives the
 * colour expected at every coordinate, which expectPixels and samePixels compare against the
 * decoded result. Further groups of tests cover truncated data, headers that declare oversized
 * pictures, the size limits, reduced JPEG decoding, JPEGs with too many scans or too much scan
 * work, CMYK rounding, missing end markers and EXIF orientation. The helpers in the anonymous
 * namespace keep no shared state, and ImageFileTest gives each file test its own scratch folder.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/ImageDecoder.h"
#include "engine/VisualEngine.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/SampleImages.h"
#include "tests/support/ScanHeavyJpeg.h"
#include "tests/support/ScratchFolder.h"

#include <zlib.h>

#include <functional>

using namespace zov;
using namespace zov::samples;

namespace
{
using PixelRule = std::function<juce::PixelARGB (int x, int y)>;

// Builds the pixel from the straight colour's channels and then premultiplies it, so expected
// values match the decoder's premultiplied output; a fully opaque colour comes through unchanged.
juce::PixelARGB premultiplied (juce::Colour c)
{
    juce::PixelARGB p (c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue());
    p.premultiply();
    return p;
}

juce::PixelARGB transparent()   { return juce::PixelARGB (0, 0, 0, 0); }

// Gives the largest absolute per-channel difference between two pixels, so a tolerance of 0
// demands an exact match and 6 allows any single channel to be off by up to 6 levels.
int largestDifference (juce::PixelARGB a, juce::PixelARGB b)
{
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

// Reads the raw pixel as a PixelARGB without checking the format, so the bitmap must hold ARGB
// pixels for the channels to line up.
juce::PixelARGB pixelAt (const juce::Image::BitmapData& pixels, int x, int y)
{
    return *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
}

/** Checks every pixel against the rule; reports the first that is off by more than the tolerance. */
void expectPixels (const juce::Image& image, const PixelRule& expected, int tolerance)
{
    // ASSERT_EQ returns from this void helper, so an image in another format is reported once and
    // never reaches pixelAt's reinterpretation.
    ASSERT_EQ (image.getFormat(), juce::Image::ARGB);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto got = pixelAt (pixels, x, y);
            const auto want = expected (x, y);

            if (largestDifference (got, want) > tolerance)
            {
                ADD_FAILURE() << "pixel " << x << "," << y << " is ARGB "
                              << (int) got.getAlpha() << " " << (int) got.getRed() << " " << (int) got.getGreen() << " " << (int) got.getBlue()
                              << ", expected " << (int) want.getAlpha() << " " << (int) want.getRed() << " "
                              << (int) want.getGreen() << " " << (int) want.getBlue() << " (tolerance " << tolerance << ")";
                // Stops at the first mismatch so a wholly wrong picture produces one failure
                // message rather than one per pixel.
                return;
            }
        }
    }
}

// Exact comparison: the sizes must match and every channel of every pixel must be equal, with no
// tolerance.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (largestDifference (pixelAt (pa, x, y), pixelAt (pb, x, y)) != 0)
                return false;

    return true;
}

//==============================================================================
// Rules for what each sample must decode to.
juce::PixelARGB pattern (int x, int y)         { return premultiplied (straightColour (x, y)); }
juce::PixelARGB smooth (int x, int y)          { return premultiplied (smoothColour (x, y)); }
// The same colours as the pattern rule with alpha forced to 255, for layouts that carry no alpha
// channel.
juce::PixelARGB opaquePattern (int x, int y)   { return premultiplied (straightColour (x, y).withAlpha ((juce::uint8) 255)); }
// Grey is opaque, so its channels need no premultiplying.
juce::PixelARGB grey (int x, int y)            { const auto g = greyLevel (x, y); return juce::PixelARGB (255, g, g, g); }

juce::PixelARGB greyWithAlpha (int x, int y)
{
    const auto g = greyLevel (x, y);
    return premultiplied (juce::Colour::fromRGBA (g, g, g, straightColour (x, y).getAlpha()));
}

// Alternates black and white by the parity of x + y: pixel 0,0 is black and 1,0 is white, all
// fully opaque.
juce::PixelARGB checkerboard (int x, int y)
{
    const auto v = (juce::uint8) (((x + y) & 1) != 0 ? 255 : 0);
    return juce::PixelARGB (255, v, v, v);
}

juce::PixelARGB palette (int x, int y)   { return premultiplied (paletteColour (paletteIndex (x, y))); }

// Each 16-bit channel is scaled to 8 bits by dividing by 257 and rounding, which maps 0 to 0,
// 65535 to 255 and, for example, 32896 to 128.
juce::PixelARGB sixteenBit (int x, int y)
{
    auto channel = [&] (int c) { return (juce::uint8) juce::roundToInt (sixteenBitSample (x, y, c) / 257.0); };
    return premultiplied (juce::Colour::fromRGBA (channel (0), channel (1), channel (2), channel (3)));
}

/** What the first frame of writeGif (frame) looks like on its screen. */
PixelRule gifScreen (GifFrame frame)
{
    return [frame] (int x, int y)
    {
        // Turns screen coordinates into coordinates inside the frame, so a frame placed at left 3
        // and top 2 shows its own pixel 0,0 at screen pixel 3,2.
        const auto fx = x - frame.left, fy = y - frame.top;

        // Screen pixels outside the frame's rectangle expect full transparency.
        if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height)
            return transparent();

        const auto index = paletteIndex (fx, fy);
        // The palette colour is forced opaque; only the frame's transparent index gives a clear
        // pixel.
        return index == frame.transparentIndex ? transparent()
                                               : premultiplied (paletteColour (index).withAlpha ((juce::uint8) 255));
    };
}

// One sample picture: its encoded bytes, the format the decoder must sniff, the size its header
// and decoded image must report, and the rule with the per-channel tolerance its pixels must meet.
struct Sample
{
    const char* name;
    ImageFormat format;
    juce::MemoryBlock bytes;
    int width, height;
    PixelRule expected;
    int tolerance; // lossy formats only
};

std::vector<Sample> validSamples()
{
    // The size each GIF sample must decode to is the first two values of its frame, as
    // validSamples passes them as the expected width and height.
    const GifFrame gifPlain { 13, 7, 0, 0, 13, 7, false, -1 };
    const GifFrame gifTransparent { 13, 7, 0, 0, 13, 7, false, 5 };
    const GifFrame gifInterlacedOffset { 20, 19, 3, 2, 13, 17, true, 0 };
    const GifFrame gifPartlyOffScreen { 10, 6, 4, 3, 13, 7, false, -1 };

    // Tolerances are 0 for lossless data; 16-bit PNG allows 1 for the rounding down to 8 bits, and
    // lossy JPEG and WebP allow the small errors their encoders introduce.
    return {
        { "png rgba", ImageFormat::png, writePng (13, 7, PngLayout::rgba8), 13, 7, pattern, 0 },
        { "png rgb", ImageFormat::png, writePng (13, 7, PngLayout::rgb8), 13, 7, opaquePattern, 0 },
        { "png grey", ImageFormat::png, writePng (13, 7, PngLayout::grey8), 13, 7, grey, 0 },
        { "png grey + alpha", ImageFormat::png, writePng (13, 7, PngLayout::greyAlpha8), 13, 7, greyWithAlpha, 0 },
        { "png 1-bit grey", ImageFormat::png, writePng (13, 7, PngLayout::grey1), 13, 7, checkerboard, 0 },
        { "png palette + tRNS", ImageFormat::png, writePng (13, 7, PngLayout::palette4WithTransparency), 13, 7, palette, 0 },
        { "png 16-bit", ImageFormat::png, writePng (13, 7, PngLayout::rgba16), 13, 7, sixteenBit, 1 },
        { "png interlaced", ImageFormat::png, writePng (13, 11, PngLayout::rgba8, true), 13, 11, pattern, 0 },
        { "jpeg", ImageFormat::jpeg, writeJpeg (13, 7, JpegLayout::rgb, false, 100), 13, 7, opaquePattern, 6 },
        { "jpeg progressive", ImageFormat::jpeg, writeJpeg (13, 7, JpegLayout::rgb, true, 100), 13, 7, opaquePattern, 6 },
        { "jpeg grey", ImageFormat::jpeg, writeJpeg (13, 7, JpegLayout::grey, false, 100), 13, 7, grey, 2 },
        { "jpeg cmyk", ImageFormat::jpeg, writeJpeg (13, 7, JpegLayout::cmykAdobe, false, 100), 13, 7, opaquePattern, 6 },
        { "gif", ImageFormat::gif, writeGif (gifPlain), 13, 7, gifScreen (gifPlain), 0 },
        { "gif transparent", ImageFormat::gif, writeGif (gifTransparent), 13, 7, gifScreen (gifTransparent), 0 },
        { "gif interlaced, offset", ImageFormat::gif, writeGif (gifInterlacedOffset), 20, 19, gifScreen (gifInterlacedOffset), 0 },
        { "gif partly off screen", ImageFormat::gif, writeGif (gifPartlyOffScreen), 10, 6, gifScreen (gifPartlyOffScreen), 0 },
        { "webp lossless", ImageFormat::webp, writeWebP (13, 7, true), 13, 7, pattern, 0 },
        { "webp lossy", ImageFormat::webp, writeWebP (13, 7, false), 13, 7, smooth, 12 },
        { "webp animation", ImageFormat::webp, writeWebPAnimation (13, 7), 13, 7, pattern, 0 },
    };
}

//==============================================================================
TEST (ImageDecoderTest, ValidPicturesOfEveryFormatDecodeToTheirPixels)
{
    // For each sample the sniffed format, the header and the decoded image must all agree with the
    // sample's description before its pixels are checked.
    for (const auto& sample : validSamples())
    {
        SCOPED_TRACE (sample.name);
        ASSERT_GT (sample.bytes.getSize(), 0u);

        // Sniffing is checked separately from readHeader, as both take only the raw pointer and
        // length.
        EXPECT_EQ (ImageDecoder::sniffFormat (sample.bytes.getData(), sample.bytes.getSize()), sample.format);

        const auto header = ImageDecoder::readHeader (sample.bytes.getData(), sample.bytes.getSize());
        EXPECT_EQ (header.format, sample.format);
        EXPECT_EQ (header.width, sample.width);
        EXPECT_EQ (header.height, sample.height);

        // The decode takes no long-side argument here, so every sample must come out at its full
        // size.
        const auto image = ImageDecoder::decode (sample.bytes.getData(), sample.bytes.getSize());
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), sample.width);
        ASSERT_EQ (image.getHeight(), sample.height);
        expectPixels (image, sample.expected, sample.tolerance);
    }
}

// A picture cut short anywhere is refused, or (when only trailing bytes the decoder does not need
// are gone) decoded exactly as the whole file. Never a crash, never a half-filled picture.
TEST (ImageDecoderTest, EveryTruncationIsRefusedOrDecodesWhole)
{
    // The whole file is decoded first as the reference that any accepted shorter prefix must match
    // exactly.
    for (const auto& sample : validSamples())
    {
        SCOPED_TRACE (sample.name);
        const auto whole = ImageDecoder::decode (sample.bytes.getData(), sample.bytes.getSize());
        ASSERT_TRUE (whole.isValid());

        int refused = 0;

        // Tries every prefix length from 0 bytes up to one byte short of the whole file; a prefix
        // may be refused or match the whole picture exactly, but nothing in between.
        for (size_t length = 0; length < sample.bytes.getSize(); ++length)
        {
            const auto cut = ImageDecoder::decode (sample.bytes.getData(), length);

            if (! cut.isValid())
                ++refused;
            else if (! samePixels (cut, whole))
                ADD_FAILURE() << "the first " << length << " bytes decode to a different picture";
        }

        // Half the file never holds a complete picture, so this cut must always be refused.
        EXPECT_FALSE (ImageDecoder::decode (sample.bytes.getData(), sample.bytes.getSize() / 2).isValid());
        // At least one prefix must be refused, which rules out a decoder that accepts anything.
        EXPECT_GT (refused, 0);
    }
}

//==============================================================================
// Headers that declare a picture larger than the limits, with no pixel data behind them.
void putBigEndian (juce::uint8* b, juce::uint32 v)
{
    // Writes the four bytes most significant first, the byte order PNG uses for its sizes and
    // CRCs.
    b[0] = (juce::uint8) (v >> 24); b[1] = (juce::uint8) (v >> 16); b[2] = (juce::uint8) (v >> 8); b[3] = (juce::uint8) v;
}

// Keeps only the PNG signature and the IHDR chunk of a 1×1 picture, with the chunk's width and
// height replaced, so the header declares a size but no pixel data follows.
juce::MemoryBlock pngHeader (juce::uint32 width, juce::uint32 height)
{
    auto bytes = writePng (1, 1, PngLayout::rgba8);
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    // After the 8-byte signature come IHDR's 4-byte length and 4-byte type, so its width starts at
    // byte 16 and its height at byte 20.
    putBigEndian (b + 16, width);
    putBigEndian (b + 20, height);
    // The chunk's CRC covers its type and 13 data bytes, 17 bytes from offset 12, and sits right
    // after them at byte 29; without recomputing it the new sizes would leave a damaged chunk.
    putBigEndian (b + 29, (juce::uint32) crc32 (0, b + 12, 17)); // chunk type and data
    // 8 signature bytes plus the 25-byte IHDR chunk give 33, so everything after IHDR is dropped.
    bytes.setSize (33);
    return bytes;
}

juce::MemoryBlock jpegHeader (int width, int height)
{
    auto bytes = writeJpeg (8, 8, JpegLayout::rgb, false);
    auto* b = static_cast<juce::uint8*> (bytes.getData());

    // Starts after the 2-byte start-of-image marker; the bound keeps b[i + 8] inside the data, and
    // if no baseline frame header is found the bytes are returned unchanged.
    for (size_t i = 2; i + 9 < bytes.getSize(); ++i)
    {
        if (b[i] == 0xff && b[i + 1] == 0xc0) // baseline frame header: length, precision, height, width
        {
            // Both sizes are stored as 16-bit big-endian values, so 16385 becomes the bytes 0x40
            // and 0x01.
            b[i + 5] = (juce::uint8) (height >> 8); b[i + 6] = (juce::uint8) height;
            b[i + 7] = (juce::uint8) (width >> 8);  b[i + 8] = (juce::uint8) width;
            break;
        }
    }

    return bytes;
}

juce::MemoryBlock gifHeader (int width, int height)
{
    // The frame's pixel data stays that of a 4×4 picture; only the logical screen size is changed.
    auto bytes = writeGif ({ 4, 4, 0, 0, 4, 4, false, -1 });
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    // The GIF logical screen width and height are 16-bit little-endian values at bytes 6 to 9, so
    // 65535 is the largest size a GIF can declare.
    b[6] = (juce::uint8) width;  b[7] = (juce::uint8) (width >> 8);
    b[8] = (juce::uint8) height; b[9] = (juce::uint8) (height >> 8);
    return bytes;
}

// An extended WebP header alone: it declares the canvas (up to 2^24 on a side) before any image data.
juce::MemoryBlock webpHeader (int width, int height)
{
    // JUCE's writeInt writes little-endian, the byte order RIFF and WebP use.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts the 4-byte "WEBP" form type, the 8-byte VP8X chunk header and its
    // 10-byte payload.
    out.writeInt (4 + 8 + 10);
    out.write ("WEBPVP8X", 8);
    out.writeInt (10);
    out.writeInt (0); // flags and reserved bytes

    // The canvas width and height are each stored minus one as 24-bit little-endian values, so
    // 16385 is written as 16384, the bytes 0x00 0x40 0x00.
    for (auto side : { width - 1, height - 1 })
    {
        out.writeByte ((char) (side & 0xff));
        out.writeByte ((char) ((side >> 8) & 0xff));
        out.writeByte ((char) ((side >> 16) & 0xff));
    }

    return out.getMemoryBlock();
}

// Each header carries no pixel data, yet readHeader must still report the declared size, which
// isWithinLimits rejects, and decode must refuse it.
TEST (ImageDecoderTest, OversizedHeadersAreReadAndRefused)
{
    struct Case { const char* name; juce::MemoryBlock bytes; int width, height; };

    // The pixel-count cases are just over the limit: 16384 × 3907 is 64,012,288 and 8001 × 8000 is
    // 64,008,000 pixels, while 9000 × 9000 is 81,000,000.
    const Case cases[] = {
        { "png wider than the limit", pngHeader (16385, 1), 16385, 1 },
        { "png taller than the limit", pngHeader (1, 16385), 1, 16385 },
        { "png over the pixel count", pngHeader (16384, 3907), 16384, 3907 },
        { "png 100000 x 100000", pngHeader (100000, 100000), 100000, 100000 },
        { "jpeg wider than the limit", jpegHeader (16385, 8), 16385, 8 },
        { "jpeg over the pixel count", jpegHeader (8001, 8000), 8001, 8000 },
        { "gif taller than the limit", gifHeader (4, 16385), 4, 16385 },
        { "gif 65535 x 65535", gifHeader (65535, 65535), 65535, 65535 },
        { "webp wider than the limit", webpHeader (16385, 1), 16385, 1 },
        { "webp over the pixel count", webpHeader (9000, 9000), 9000, 9000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto header = ImageDecoder::readHeader (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (header.width, c.width);
        EXPECT_EQ (header.height, c.height);
        // The header is checked against the limits with the same call the decoder exposes, so
        // readHeader by itself does not refuse oversized pictures.
        EXPECT_FALSE (ImageDecoder::isWithinLimits (header.width, header.height));
        EXPECT_FALSE (ImageDecoder::decode (c.bytes.getData(), c.bytes.getSize()).isValid());
    }
}

TEST (ImageDecoderTest, SizeLimitsHoldAtTheirEdges)
{
    struct Case { int width, height; bool allowed; };

    // Sides of 1 to 16384 are allowed and any zero or negative side is refused; 8000 × 8000
    // (64,000,000) and 16384 × 3906 (63,995,904) are allowed while 8000 × 8001 (64,008,000) is
    // refused, so the pixel-count limit lies between the first and the last.
    const Case cases[] = {
        { 1, 1, true },         { 0, 5, false },         { 5, 0, false },      { -1, 5, false },
        { 16384, 1, true },     { 16385, 1, false },     { 1, 16384, true },   { 1, 16385, false },
        { 8000, 8000, true },   { 8000, 8001, false },   { 16384, 3906, true }, { 16384, 3907, false },
        { 16384, 16384, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ImageDecoder::isWithinLimits (c.width, c.height), c.allowed) << c.width << " x " << c.height;
}

// A JPEG for a caller that shrinks it anyway comes out reduced while decoding, never below the
// long side asked for, and with the same colours on average; other formats keep their size.
TEST (ImageDecoderTest, JpegIsReducedWhileDecodingDownToTheLongSideAsked)
{
    struct Case { int minLongSide, width, height; };

    // The expected sizes halve from 100 × 60 through 50 × 30 and 25 × 15 to 13 × 8, the latter 100
    // / 8 and 60 / 8 rounded up; 51 stays at 100 because 50 would fall below it, 1 goes no lower
    // than 13 × 8, and 0 or 400 keep the full size, so the picture is never enlarged.
    const Case cases[] = {
        { 0, 100, 60 },  { 100, 100, 60 }, { 51, 100, 60 }, { 50, 50, 30 }, { 26, 50, 30 },
        { 25, 25, 15 },  { 14, 25, 15 },   { 13, 13, 8 },   { 1, 13, 8 },    { 400, 100, 60 },
    };

    for (const auto progressive : { false, true })
    {
        // Quality 100 keeps the full-size reference close to the pattern, so the mean comparison
        // measures the reduction rather than compression loss.
        const auto bytes = writeJpeg (100, 60, JpegLayout::rgb, progressive, 100);
        const auto whole = ImageDecoder::decode (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (whole.isValid());

        // Averages red, green and blue over every pixel, so pictures of different sizes can be
        // compared.
        auto meanColour = [] (const juce::Image& image)
        {
            double sums[3] {};

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    sums[0] += c.getRed(); sums[1] += c.getGreen(); sums[2] += c.getBlue();
                }

            const auto count = (double) image.getWidth() * image.getHeight();
            return std::array<double, 3> { sums[0] / count, sums[1] / count, sums[2] / count };
        };

        const auto wholeMean = meanColour (whole);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (progressive ? "progressive, " : "") + "at least " + juce::String (c.minLongSide));
            const auto image = ImageDecoder::decode (bytes.getData(), bytes.getSize(), c.minLongSide);
            ASSERT_TRUE (image.isValid());
            ASSERT_EQ (image.getWidth(), c.width);
            ASSERT_EQ (image.getHeight(), c.height);

            // Partial blocks at the edges weigh differently, so the means agree only closely.
            const auto mean = meanColour (image);

            for (size_t channel = 0; channel < 3; ++channel)
                EXPECT_NEAR (mean[channel], wholeMean[channel], 6.0) << "channel " << channel;
        }
    }

    // A PNG given a long side of 13 still decodes at its full 100 × 60.
    const auto png = writePng (100, 60, PngLayout::rgb8);
    const auto pngImage = ImageDecoder::decode (png.getData(), png.getSize(), 13);
    EXPECT_EQ (pngImage.getWidth(), 100);
    EXPECT_EQ (pngImage.getHeight(), 60);
}

//==============================================================================
/** A flat grey progressive JPEG written with the given scan script (one component, so every scan
    is of component 0). */
juce::MemoryBlock writeGreyJpegWithScans (int width, int height, const std::vector<jpeg_scan_info>& scans)
{
    // One grey component whose every sample is 128, with the given scan script replacing the
    // default progression.
    return compressJpeg (width, height, 1, JCS_GRAYSCALE,
                         [&] (jpeg_compress_struct& info)
                         {
                             // The vector must outlive the compression, since only its data
                             // pointer is handed to the library.
                             info.scan_info = scans.data();
                             info.num_scans = (int) scans.size();
                         },
                         [&] (int, JSAMPLE* row) { std::fill (row, row + width, (JSAMPLE) 128); });
}

// Each scan of a progressive JPEG is another pass over the whole picture, so a file of a few
// kilobytes can ask for as many passes as it likes: here its scan of every AC coefficient,
// repeated a thousand times over eight megapixels. Two scans of the same picture decode.
TEST (ImageDecoderTest, ProgressiveJpegOfHundredsOfScansIsRefused)
{
    // 4096 × 2048 is 8,388,608 pixels, and 1000 AC scans plus the DC scan make 1001 full passes
    // over them.
    constexpr int width = 4096, height = 2048, acScans = 1000;
    // In libjpeg's scan-info fields, one component (index 0), then the spectral range and the
    // approximation bits: 0 to 0 is the DC scan and 1 to 63 covers every AC coefficient, neither
    // refining earlier bits.
    const jpeg_scan_info dc { 1, { 0 }, 0, 0, 0, 0 }, ac { 1, { 0 }, 1, 63, 0, 0 };

    const auto dcOnly = writeGreyJpegWithScans (width, height, { dc });
    const auto twoScans = writeGreyJpegWithScans (width, height, { dc, ac });

    // The files agree up to the first one's end marker; what the second adds is its AC scan.
    const auto prefix = dcOnly.getSize() - 2;
    ASSERT_GT (twoScans.getSize(), dcOnly.getSize());
    ASSERT_EQ (std::memcmp (dcOnly.getData(), twoScans.getData(), prefix), 0);
    const auto* acScan = static_cast<const char*> (twoScans.getData()) + prefix;
    // The AC scan's bytes are those of the two-scan file after the shared prefix and before its
    // own 2-byte end marker.
    const auto acScanSize = twoScans.getSize() - 2 - prefix;

    // Builds a file of the shared headers and DC scan, the same AC scan a thousand times, and the
    // end-of-image marker, which stays small because the flat picture compresses to very little
    // per scan.
    juce::MemoryOutputStream repeated;
    repeated.write (dcOnly.getData(), prefix);
    for (int i = 0; i < acScans; ++i)
        repeated.write (acScan, acScanSize);
    repeated.write ("\xff\xd9", 2);

    struct Case { const char* what; juce::MemoryBlock bytes; bool decoded; };
    // Only the number of scans differs between the two cases, so the refusal of the second one
    // comes from that count.
    const Case cases[] = {
        { "two scans", twoScans, true },
        { "a thousand and one scans", repeated.getMemoryBlock(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = ImageDecoder::decode (c.bytes.getData(), c.bytes.getSize());
        ASSERT_EQ (image.isValid(), c.decoded);

        if (c.decoded)
        {
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (width, height));
            EXPECT_EQ (image.getPixelAt (width / 2, height / 2), juce::Colour (128, 128, 128));
        }
    }
}

//==============================================================================
class ImageFileTest : public ::testing::Test
{
protected:
    // Each test fixture gets its own scratch folder, created in SetUp before any file is written.
    ScratchFolder scratch { "kado-image-decoder" };

    // ASSERT_TRUE in SetUp stops the test before its body when the folder cannot be made.
    void SetUp() override { ASSERT_TRUE (scratch.getFile().createDirectory()); }

    // Writes the bytes under the given name and returns the full path for the loader; it uses
    // EXPECT_TRUE because GoogleTest's ASSERT macros only work in functions returning void.
    juce::String write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = scratch.getFile().getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file.getFullPathName();
    }
};

// The file name says nothing: the bytes decide.
TEST_F (ImageFileTest, FormatComesFromTheBytesNotTheName)
{
    struct Case { const char* fileName; juce::MemoryBlock bytes; };

    // Each name's extension (or lack of one) differs from the format of the bytes written under
    // it.
    const Case cases[] = {
        { "really-a-png.jpg", writePng (9, 4, PngLayout::rgba8) },
        { "really-a-jpeg.gif", writeJpeg (9, 4, JpegLayout::rgb, false) },
        { "really-a-gif", writeGif ({ 9, 4, 0, 0, 9, 4, false, -1 }) },
        { "really-a-webp.png", writeWebP (9, 4, true) },
    };

    for (const auto& c : cases)
    {
        // The pictures are 9 × 4, below the limit of 100 passed to the loader, so they must keep
        // their size.
        const auto image = VisualEngine::loadImageFile (write (c.fileName, c.bytes), 100);
        ASSERT_TRUE (image.isValid()) << c.fileName;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (9, 4)) << c.fileName;
    }

    // BMP is not read: a bitmap (here one the framework never decoded either) is refused.
    juce::MemoryOutputStream bmp;
    // Only the two-byte bitmap signature followed by 60 zero bytes.
    bmp.write ("BM", 2);
    bmp.writeRepeatedByte (0, 60);
    EXPECT_FALSE (VisualEngine::loadImageFile (write ("old.bmp", bmp.getMemoryBlock()), 100).isValid());
}

// Each damaged or crafted picture that once crashed or stalled the program is refused by the
// decoder; one declaring a size beyond the limits shows that size in its header.
TEST (ImageDecoderTest, HostilePicturesAreRefused)
{
    // Every listed hostile picture must be refused by decode, whatever its verdict.
    for (const auto& picture : hostilePictures)
    {
        SCOPED_TRACE (picture.file);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (hostileDataFolder().getChildFile (picture.file).loadFileAsData (bytes));

        EXPECT_FALSE (ImageDecoder::decode (bytes.getData(), bytes.getSize()).isValid());

        // For pictures refused for their size, readHeader must still report the size they declare,
        // and that size must fail isWithinLimits.
        if (picture.verdict == HostileVerdict::tooLarge)
        {
            const auto header = ImageDecoder::readHeader (bytes.getData(), bytes.getSize());
            EXPECT_EQ (header.width, picture.declaredWidth);
            EXPECT_EQ (header.height, picture.declaredHeight);
            EXPECT_FALSE (ImageDecoder::isWithinLimits (header.width, header.height));
        }
    }
}

//==============================================================================
// Progressive JPEGs are bounded by the work of all their scans together, not by their number.
TEST_F (ImageFileTest, ScanHeavyJpegsAreBoundedByScansTimesPixels)
{
    struct Case { const char* name; int width, height, components, scans; bool arithmetic, decodes; };

    // One component at 16384 × 3906 is 63,995,904 pixels; 11 scans of it (about 704 million
    // scan-pixels) decode, while 490 scans (about 31 billion) or 40 scans of 8192 × 7812 (about
    // 2.56 billion) are refused; 490 scans of 64 × 48 are only about 1.5 million.
    const Case cases[] = {
        { "490 scans of a small picture", 64, 48, 3, 490, true, true },
        { "11 scans at the pixel limit", 16384, 3906, 1, 11, true, true },
        { "490 arithmetic scans at the pixel limit", 16384, 3906, 1, 490, true, false },
        { "490 Huffman scans at the pixel limit", 16384, 3906, 1, 490, false, false },
        { "40 scans of 8192 x 7812", 8192, 7812, 1, 40, false, false },
        // Its coefficients alone would take 384 MB.
        { "colour at the pixel limit", 16384, 3906, 3, 490, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = writeScanHeavyJpeg (c.width, c.height, c.components, c.scans, c.arithmetic);
        // The files stay under 8000 bytes, so the bound must come from the work they ask for, not
        // from their size.
        ASSERT_LT (bytes.getSize(), 8000u);
        // Every case is within the size limits and within the scan-count limit, so neither limit
        // explains a refusal.
        ASSERT_TRUE (ImageDecoder::isWithinLimits (c.width, c.height));
        ASSERT_LE (c.scans, ImageDecoder::kMaxJpegScans);

        // Loaded through the engine with its background-image side limit.
        const auto image = VisualEngine::loadImageFile (write ("scans.jpg", bytes), VisualEngine::kBackgroundImageMaxSide);
        EXPECT_EQ (image.isValid(), c.decodes);
    }
}

// CMYK and YCCK (as Adobe's writers store them, inverted) come out as round (c * k / 255) per
// channel, the way other decoders show them.
TEST (ImageDecoderTest, CmykAndYcckRoundLikeOtherDecoders)
{
    // 64 columns keep every channel formula within 0 to 255: x * 4 peaks at 252 and 255 - x * 3
    // never falls below 66.
    constexpr int width = 64, height = 32;

    for (const auto ycck : { false, true })
    {
        SCOPED_TRACE (ycck ? "YCCK" : "CMYK");

        // Inks and black both vary, so most products land between two levels.
        const auto bytes = compressJpeg (width, height, 4, JCS_CMYK,
            [ycck] (jpeg_compress_struct& out)
            {
                // The samples are handed over as CMYK; for the YCCK case the library converts them
                // while writing.
                jpeg_set_colorspace (&out, ycck ? JCS_YCCK : JCS_CMYK);
                jpeg_set_quality (&out, 95, TRUE);
            },
            [] (int y, JSAMPLE* row)
            {
                for (int x = 0; x < width; ++x)
                {
                    // Cyan, magenta and yellow follow x and y, and black cycles from 40 through
                    // 239, so both factors of each product vary.
                    row[(size_t) x * 4] = (JSAMPLE) (x * 4);
                    row[(size_t) x * 4 + 1] = (JSAMPLE) (255 - x * 3);
                    row[(size_t) x * 4 + 2] = (JSAMPLE) (y * 8);
                    row[(size_t) x * 4 + 3] = (JSAMPLE) (40 + (x + y * 3) % 200);
                }
            });

        // The library's own CMYK samples, as every decoder starts from them.
        jpeg_decompress_struct in {};
        jpeg_error_mgr inErrors {};
        // A plain libjpeg decode gives the reference: with the output colour space set to CMYK the
        // samples come back as the file stores them, with YCCK converted to CMYK.
        in.err = jpeg_std_error (&inErrors);
        jpeg_create_decompress (&in);
        jpeg_mem_src (&in, static_cast<const unsigned char*> (bytes.getData()), (unsigned long) bytes.getSize());
        ASSERT_EQ (jpeg_read_header (&in, TRUE), JPEG_HEADER_OK);
        // Both the colour space and the marker flag are checked, so the test really covers the
        // inverted CMYK and YCCK storage.
        ASSERT_EQ (in.jpeg_color_space, ycck ? JCS_YCCK : JCS_CMYK);
        ASSERT_TRUE (in.saw_Adobe_marker);
        in.out_color_space = JCS_CMYK;
        jpeg_start_decompress (&in);
        std::vector<JSAMPLE> samples ((size_t) width * height * 4);

        // Reads one scanline at a time into its place in the buffer, 4 samples per pixel.
        while (in.output_scanline < in.output_height)
        {
            JSAMPROW rows[] = { samples.data() + (size_t) in.output_scanline * width * 4 };
            jpeg_read_scanlines (&in, rows, 1);
        }

        jpeg_finish_decompress (&in);
        jpeg_destroy_decompress (&in);

        const auto image = ImageDecoder::decode (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (width, height));

        // Counts the channels where rounding and truncation give different results; it is captured
        // by the pixel rule below.
        int truncationWouldDiffer = 0;

        expectPixels (image, [&] (int x, int y)
        {
            const auto* s = samples.data() + ((size_t) y * width + (size_t) x) * 4;
            auto channel = [&] (int i)
            {
                // Each stored ink level is multiplied by the stored black level, scaled by 255 and
                // rounded, and the pixel is opaque; for example 100 × 200 / 255 is 78.43, rounded
                // to 78.
                const auto exact = s[i] * s[3] / 255.0;
                truncationWouldDiffer += (int) std::floor (exact) != (int) std::lround (exact);
                return (juce::uint8) std::lround (exact);
            };

            return juce::PixelARGB (255, channel (0), channel (1), channel (2));
        }, 0);

        // More than half as many differing channels as there are pixels shows that a truncating
        // decoder would have failed the exact comparison.
        EXPECT_GT (truncationWouldDiffer, width * height / 2);
    }
}

// A JPEG missing only its end marker shows every row as the whole file does; one cut any earlier
// (in the last rows, or between the scans of a progressive picture) is still refused.
TEST (ImageDecoderTest, JpegWithoutItsEndMarkerDecodesWhenEveryRowIsThere)
{
    for (const auto progressive : { false, true })
    {
        SCOPED_TRACE (progressive ? "progressive" : "baseline");
        // Quality 90 and 40 × 24 give several rows of 8×8 blocks, so dropping bytes before the end
        // marker loses real row data.
        const auto bytes = writeJpeg (40, 24, JpegLayout::rgb, progressive, 90);
        const auto* b = static_cast<const juce::uint8*> (bytes.getData());
        ASSERT_EQ (b[bytes.getSize() - 2], 0xff);
        ASSERT_EQ (b[bytes.getSize() - 1], 0xd9);

        const auto whole = ImageDecoder::decode (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (whole.isValid());

        // Dropping only the 2-byte end marker must still give the whole picture, pixel for pixel.
        const auto withoutEnd = ImageDecoder::decode (bytes.getData(), bytes.getSize() - 2);
        ASSERT_TRUE (withoutEnd.isValid());
        EXPECT_TRUE (samePixels (withoutEnd, whole));

        // Another 10 bytes cut from the compressed data before the marker must be refused, not
        // shown with missing rows.
        EXPECT_FALSE (ImageDecoder::decode (bytes.getData(), bytes.getSize() - 12).isValid());

        if (progressive)
        {
            // Cut just before the last scan: every scan present is complete, the picture is not.
            size_t lastScan = 0;

            // Because the compressed data stuffs a zero byte after any 0xFF byte, a 0xFF 0xDA pair
            // only appears as a scan's start marker; the last one found marks the final scan.
            for (size_t i = 2; i + 1 < bytes.getSize(); ++i)
                if (b[i] == 0xff && b[i + 1] == 0xda)
                    lastScan = i;

            ASSERT_GT (lastScan, 0u);
            EXPECT_FALSE (ImageDecoder::decode (bytes.getData(), lastScan).isValid());
        }
    }
}

//==============================================================================
// EXIF orientation, as cameras and phones record it.
juce::MemoryBlock tiffWithOrientation (int orientation, bool bigEndian)
{
    // A minimal TIFF block: the byte-order mark, the number 42, the offset 8 of the first
    // directory, one 12-byte entry and a zero next-directory offset, 26 bytes in all.
    juce::MemoryOutputStream out;
    // JUCE's plain writeShort and writeInt write little-endian, matching the "II" mark, and the
    // BigEndian variants match "MM".
    auto u16 = [&] (int v) { bigEndian ? out.writeShortBigEndian ((short) v) : out.writeShort ((short) v); };
    auto u32 = [&] (int v) { bigEndian ? out.writeIntBigEndian (v) : out.writeInt (v); };

    out.write (bigEndian ? "MM" : "II", 2);
    u16 (42);
    u32 (8);       // the first directory follows the header
    u16 (1);       // one entry: orientation, one SHORT
    u16 (0x0112);
    u16 (3);
    u32 (1);
    // A SHORT value fills only the first two bytes of the entry's 4-byte value field, so two
    // padding bytes follow.
    u16 (orientation);
    u16 (0);
    u32 (0);       // no further directory
    return out.getMemoryBlock();
}

juce::MemoryBlock insertAt (const juce::MemoryBlock& bytes, size_t position, const juce::MemoryBlock& inserted)
{
    juce::MemoryBlock result (bytes);
    result.insert (inserted.getData(), inserted.getSize(), position);
    return result;
}

// Wraps the TIFF block in an eXIf chunk: a big-endian length of the data alone, the type, the
// data, and a CRC over the type and data.
juce::MemoryBlock pngWithExif (const juce::MemoryBlock& png, const juce::MemoryBlock& tiff)
{
    juce::MemoryOutputStream chunk;
    chunk.writeIntBigEndian ((int) tiff.getSize());
    chunk.write ("eXIf", 4);
    chunk.write (tiff.getData(), tiff.getSize());
    const auto* typeAndData = static_cast<const juce::uint8*> (chunk.getData()) + 4;
    chunk.writeIntBigEndian ((int) crc32 (0, typeAndData, (uInt) tiff.getSize() + 4));
    // Offset 33 is the end of the 8-byte signature plus the 25-byte IHDR chunk, so the chunk lands
    // right after the header.
    return insertAt (png, 33, chunk.getMemoryBlock()); // after the signature and IHDR
}

juce::MemoryBlock jpegWithExif (const juce::MemoryBlock& jpeg, const juce::MemoryBlock& tiff)
{
    juce::MemoryOutputStream segment;
    segment.writeByte ((char) 0xff);
    segment.writeByte ((char) 0xe1);
    // The APP1 length counts its own 2 bytes, the 6-byte "Exif" identifier with its two zero
    // bytes, and the TIFF block, but not the marker.
    segment.writeShortBigEndian ((short) (2 + 6 + tiff.getSize()));
    segment.write ("Exif\0\0", 6);
    segment.write (tiff.getData(), tiff.getSize());
    // Offset 2 skips the start-of-image marker, so the segment becomes the first one in the file.
    return insertAt (jpeg, 2, segment.getMemoryBlock()); // after the start marker
}

juce::MemoryBlock webpWithExif (const juce::MemoryBlock& webp, const juce::MemoryBlock& tiff)
{
    const WebPData image { static_cast<const uint8_t*> (webp.getData()), webp.getSize() };
    const WebPData exif { static_cast<const uint8_t*> (tiff.getData()), tiff.getSize() };
    // The mux copies the image and the EXIF data, and on any failure the returned block stays
    // empty, which makes the caller's size assertion fail.
    auto* mux = WebPMuxCreate (&image, 1);
    WebPData assembled {};
    juce::MemoryBlock result;

    if (mux != nullptr && WebPMuxSetChunk (mux, "EXIF", &exif, 1) == WEBP_MUX_OK && WebPMuxAssemble (mux, &assembled) == WEBP_MUX_OK)
        result.append (assembled.bytes, assembled.size);

    // The assembled data belongs to the caller and is cleared here after being copied into the
    // result.
    WebPDataClear (&assembled);
    WebPMuxDelete (mux);
    return result;
}

/** The stored picture as the EXIF words for each orientation describe the display: where the
    stored first row and first column end up. */
juce::Image turnedAsExifDescribes (const juce::Image& stored, int orientation)
{
    enum Side { top, bottom, left, right };
    struct Sides { Side firstRow, firstColumn; };
    // Indexed by orientation minus one; each entry says which side of the display the stored first
    // row and first column run along, so orientation 1 leaves the picture as stored and 6 puts the
    // first row down the right side.
    static constexpr Sides sides[] = { { top, left },  { top, right },  { bottom, right }, { bottom, left },
                                       { left, top },  { right, top },  { right, bottom }, { left, bottom } };

    const auto s = sides[orientation - 1];
    const auto w = stored.getWidth(), h = stored.getHeight();
    const auto sideways = s.firstRow == left || s.firstRow == right;
    // Orientations whose first row runs along the left or right side swap width and height, so a
    // stored 300 × 100 picture turned by orientation 6 shows as 100 × 300.
    juce::Image shown (juce::Image::ARGB, sideways ? h : w, sideways ? w : h, true);
    const juce::Image::BitmapData from (stored, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (shown, juce::Image::BitmapData::writeOnly);

    for (int sy = 0; sy < h; ++sy)
    {
        for (int sx = 0; sx < w; ++sx)
        {
            int dx, dy;

            if (! sideways)
            {
                // Without swapping, a row or column that must end up on the far side is mirrored,
                // so orientation 3 sends stored pixel 0,0 to the bottom-right corner.
                dx = s.firstColumn == left ? sx : w - 1 - sx;
                dy = s.firstRow == top ? sy : h - 1 - sy;
            }
            else
            {
                // When swapping, the stored row index picks the displayed column: for orientation
                // 6 the first row goes to column h - 1 and the first column to the top.
                dx = s.firstRow == left ? sy : h - 1 - sy;
                dy = s.firstColumn == top ? sx : w - 1 - sx;
            }

            // Premultiplied pixels copied as they are.
            *reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (dx, dy)) = pixelAt (from, sx, sy);
        }
    }

    return shown;
}

TEST (ImageDecoderTest, ExifOrientationTurnsThePictureUpright)
{
    // The PNG has no alpha and the WebP is lossless, so decoding them with and without EXIF gives
    // the same pixels apart from the turn.
    const auto png = writePng (13, 7, PngLayout::rgb8);
    const auto jpeg = writeJpeg (13, 7, JpegLayout::rgb, true, 90);
    const auto webp = writeWebP (13, 7, true);

    struct Format { const char* name; juce::MemoryBlock bytes; std::function<juce::MemoryBlock (const juce::MemoryBlock&, const juce::MemoryBlock&)> addExif; };

    const Format formats[] = {
        { "png", png, pngWithExif },
        { "jpeg", jpeg, jpegWithExif },
        { "webp", webp, webpWithExif },
    };

    for (const auto& format : formats)
    {
        // Each picture decoded without EXIF is the reference that every orientation must turn.
        const auto stored = ImageDecoder::decode (format.bytes.getData(), format.bytes.getSize());
        ASSERT_TRUE (stored.isValid()) << format.name;

        for (int orientation = 1; orientation <= 8; ++orientation)
        {
            for (const auto bigEndian : { false, true })
            {
                SCOPED_TRACE (juce::String (format.name) + ", orientation " + juce::String (orientation) + (bigEndian ? ", big-endian" : ""));
                // All eight orientations are tried in both TIFF byte orders, with the block
                // inserted as that format's EXIF.
                const auto bytes = format.addExif (format.bytes, tiffWithOrientation (orientation, bigEndian));
                ASSERT_GT (bytes.getSize(), format.bytes.getSize());

                const auto image = ImageDecoder::decode (bytes.getData(), bytes.getSize());
                ASSERT_TRUE (image.isValid());
                // The turned result must equal the reference exactly, since the turn only moves
                // pixels.
                EXPECT_TRUE (samePixels (image, turnedAsExifDescribes (stored, orientation)));
            }
        }

        // No turn for a value outside 1..8.
        const auto odd = format.addExif (format.bytes, tiffWithOrientation (9, false));
        // An orientation of 9 must leave the picture exactly as decoded without EXIF.
        EXPECT_TRUE (samePixels (ImageDecoder::decode (odd.getData(), odd.getSize()), stored)) << format.name;
    }

    // A picture shrunk anyway comes out upright at the long side asked for, through the engine's
    // loader as well.
    const auto big = pngWithExif (writePng (300, 100, PngLayout::rgb8), tiffWithOrientation (6, false));
    // Orientation 6 turns the stored 300 × 100 into 100 × 300, and a long side of 60 gives 20 ×
    // 60.
    EXPECT_EQ (ImageDecoder::decode (big.getData(), big.getSize(), 60).getBounds(), juce::Rectangle<int> (20, 60));
    EXPECT_EQ (ImageDecoder::decode (big.getData(), big.getSize()).getBounds(), juce::Rectangle<int> (100, 300));

    ScratchFolder scratch { "kado-exif" };
    ASSERT_TRUE (scratch.getFile().createDirectory());
    const auto file = scratch.getFile().getChildFile ("phone.png");
    ASSERT_TRUE (file.replaceWithData (big.getData(), big.getSize()));
    // Through the engine's loader a limit of 150 gives the same turned shape at 50 × 150.
    EXPECT_EQ (VisualEngine::loadImageFile (file.getFullPathName(), 150).getBounds(), juce::Rectangle<int> (50, 150));
}
} // namespace
