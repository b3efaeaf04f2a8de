#pragma once

// Small pictures written through the platform's image encoders, for the decoder's tests and as seeds
// for its fuzz target. Every picture shows the same pattern, so a decoded result can be checked
// pixel by pixel against straightColour().

#include <juce_graphics/juce_graphics.h>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace zov::samples
{
/** The pattern, with straight (not premultiplied) alpha: every corner and row differ, and the
    alpha runs through 0, 85, 170 and 255. */
inline juce::Colour straightColour (int x, int y)
{
    return juce::Colour::fromRGBA ((juce::uint8) (x * 19 + 7), (juce::uint8) (y * 36 + 3),
                                   (juce::uint8) ((x * y * 7 + 60) & 0xff), (juce::uint8) (((x + y) % 4) * 85));
}

/** A gently shaded picture with the pattern's alpha, for lossy encoders that blur sharp colour edges. */
inline juce::Colour smoothColour (int x, int y)
{
    return juce::Colour::fromRGBA ((juce::uint8) (100 + x * 4), (juce::uint8) (80 + y * 6), 150, straightColour (x, y).getAlpha());
}

inline juce::uint8 greyLevel (int x, int y)   { return (juce::uint8) ((x * 23 + y * 11) & 0xff); }

//==============================================================================
/** PNG colour layouts the tests write. */
enum class PngLayout
{
    rgba8,
    rgb8,
    grey8,
    greyAlpha8,
    grey1,
    palette4WithTransparency,
    rgba16
};

inline void pngWriteToBlock (png_structp png, png_bytep data, size_t length)
{
    static_cast<juce::MemoryBlock*> (png_get_io_ptr (png))->append (data, length);
}

inline void pngFlushNothing (png_structp) {}

/** The sixteen-entry palette of the palette layout: the pattern's colours by index, alpha by index. */
inline juce::Colour paletteColour (int index)
{
    return juce::Colour::fromRGBA ((juce::uint8) (index * 16), (juce::uint8) (255 - index * 16),
                                   (juce::uint8) (index * 5), (juce::uint8) (index < 4 ? index * 60 : 255));
}

inline int paletteIndex (int x, int y)   { return (x * 3 + y * 5) % 16; }

/** 16-bit sample of channel c (0..3) at (x, y), chosen so its top byte differs from its rounded value. */
inline int sixteenBitSample (int x, int y, int c)   { return (x * 4099 + y * 517 + c * 9001 + 200) & 0xffff; }

inline juce::MemoryBlock writePng (int width, int height, PngLayout layout, bool interlaced = false)
{
    juce::MemoryBlock out;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);

    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return {};
    }

    png_set_write_fn (png, &out, pngWriteToBlock, pngFlushNothing);

    int colourType = PNG_COLOR_TYPE_RGB_ALPHA, bitDepth = 8, channels = 4;

    switch (layout)
    {
        case PngLayout::rgba8:                    break;
        case PngLayout::rgb8:                     colourType = PNG_COLOR_TYPE_RGB; channels = 3; break;
        case PngLayout::grey8:                    colourType = PNG_COLOR_TYPE_GRAY; channels = 1; break;
        case PngLayout::greyAlpha8:               colourType = PNG_COLOR_TYPE_GRAY_ALPHA; channels = 2; break;
        case PngLayout::grey1:                    colourType = PNG_COLOR_TYPE_GRAY; channels = 1; bitDepth = 1; break;
        case PngLayout::palette4WithTransparency: colourType = PNG_COLOR_TYPE_PALETTE; channels = 1; bitDepth = 4; break;
        case PngLayout::rgba16:                   bitDepth = 16; break;
    }

    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, bitDepth, colourType,
                  interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    if (layout == PngLayout::palette4WithTransparency)
    {
        png_color colours[16];
        png_byte alphas[16];

        for (int i = 0; i < 16; ++i)
        {
            const auto c = paletteColour (i);
            colours[i] = { c.getRed(), c.getGreen(), c.getBlue() };
            alphas[i] = c.getAlpha();
        }

        png_set_PLTE (png, info, colours, 16);
        png_set_tRNS (png, info, alphas, 16, nullptr);
    }

    png_write_info (png, info);

    if (bitDepth == 16)
        png_set_swap (png); // the rows below hold 16-bit samples in this machine's order

    const auto rowBytes = (size_t) width * (size_t) channels * (size_t) (bitDepth == 16 ? 2 : 1);
    std::vector<std::vector<png_byte>> rows ((size_t) height, std::vector<png_byte> (rowBytes + 1, 0));

    for (int y = 0; y < height; ++y)
    {
        auto* row = rows[(size_t) y].data();

        for (int x = 0; x < width; ++x)
        {
            const auto c = straightColour (x, y);

            switch (layout)
            {
                case PngLayout::rgba8:
                    row[x * 4] = c.getRed(); row[x * 4 + 1] = c.getGreen(); row[x * 4 + 2] = c.getBlue(); row[x * 4 + 3] = c.getAlpha();
                    break;
                case PngLayout::rgb8:
                    row[x * 3] = c.getRed(); row[x * 3 + 1] = c.getGreen(); row[x * 3 + 2] = c.getBlue();
                    break;
                case PngLayout::grey8:
                    row[x] = greyLevel (x, y);
                    break;
                case PngLayout::greyAlpha8:
                    row[x * 2] = greyLevel (x, y); row[x * 2 + 1] = c.getAlpha();
                    break;
                case PngLayout::grey1:
                    if (((x + y) & 1) != 0)
                        row[x / 8] = (png_byte) (row[x / 8] | (0x80 >> (x % 8)));
                    break;
                case PngLayout::palette4WithTransparency:
                    row[x / 2] = (png_byte) (row[x / 2] | (paletteIndex (x, y) << (x % 2 == 0 ? 4 : 0)));
                    break;
                case PngLayout::rgba16:
                {
                    auto* samples = reinterpret_cast<juce::uint16*> (row) + x * 4;

                    for (int ch = 0; ch < 4; ++ch)
                        samples[ch] = (juce::uint16) sixteenBitSample (x, y, ch);
                    break;
                }
            }
        }
    }

    std::vector<png_bytep> pointers;

    for (auto& row : rows)
        pointers.push_back (row.data());

    png_write_image (png, pointers.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return out;
}

//==============================================================================
/** JPEG colour layouts the tests write. */
enum class JpegLayout
{
    rgb,
    grey,
    cmykAdobe // written the way Adobe's writers store it: inverted, here with no black ink
};

/** A picture compressed into memory by the JPEG library: setUp adjusts the compressor after its
    defaults (quality, sampling, colour space, scans), fillRow (y, samples) writes one row of
    width * components samples. */
template <typename SetUp, typename FillRow>
juce::MemoryBlock compressJpeg (int width, int height, int components, J_COLOR_SPACE inputSpace,
                                SetUp&& setUp, FillRow&& fillRow)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &buffer, &size);

    info.image_width = (JDIMENSION) width;
    info.image_height = (JDIMENSION) height;
    info.input_components = components;
    info.in_color_space = inputSpace;
    jpeg_set_defaults (&info);
    setUp (info);

    jpeg_start_compress (&info, TRUE);
    std::vector<JSAMPLE> row ((size_t) width * (size_t) components);

    while (info.next_scanline < info.image_height)
    {
        fillRow ((int) info.next_scanline, row.data());
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }

    jpeg_finish_compress (&info);
    juce::MemoryBlock out (buffer, size);
    jpeg_destroy_compress (&info);
    std::free (buffer);
    return out;
}

/** A JPEG of the pattern's colours (alpha dropped), or of greyLevel() when grey. */
inline juce::MemoryBlock writeJpeg (int width, int height, JpegLayout layout, bool progressive, int quality = 95)
{
    const auto channels = layout == JpegLayout::grey ? 1 : (layout == JpegLayout::rgb ? 3 : 4);
    const auto space = layout == JpegLayout::grey ? JCS_GRAYSCALE : (layout == JpegLayout::rgb ? JCS_RGB : JCS_CMYK);

    auto setUp = [&] (jpeg_compress_struct& info)
    {
        jpeg_set_quality (&info, quality, TRUE);

        // Full-resolution colour, so the decoded pixels can be compared one by one.
        for (int c = 0; c < channels; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;

        if (progressive)
            jpeg_simple_progression (&info);
    };

    auto fillRow = [&] (int y, JSAMPLE* row)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto c = straightColour (x, y);
            auto* p = row + (size_t) x * (size_t) channels;

            if (layout == JpegLayout::grey)
            {
                p[0] = greyLevel (x, y);
            }
            else
            {
                // Inverted CMYK with K stored as 255 (no ink): C, M, Y carry R, G, B as they are.
                p[0] = c.getRed(); p[1] = c.getGreen(); p[2] = c.getBlue();

                if (layout == JpegLayout::cmykAdobe)
                    p[3] = 255;
            }
        }
    };

    return compressJpeg (width, height, channels, space, setUp, fillRow);
}

//==============================================================================
/** Where a GIF's first frame sits on its logical screen. */
struct GifFrame
{
    int screenWidth, screenHeight;
    int left, top, width, height;
    bool interlaced;
    int transparentIndex; // -1 for none
};

inline int gifWriteToBlock (GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<juce::MemoryBlock*> (gif->UserData)->append (data, (size_t) length);
    return length;
}

/** The frame shows paletteIndex (column, row) of the frame; a second frame follows, all index 1,
    which a reader of the first frame must ignore. */
inline juce::MemoryBlock writeGif (const GifFrame& frame)
{
    juce::MemoryBlock out;
    int error = 0;
    GifFileType* gif = EGifOpen (&out, gifWriteToBlock, &error);

    if (gif == nullptr)
        return {};

    GifColorType colours[16];

    for (int i = 0; i < 16; ++i)
    {
        const auto c = paletteColour (i);
        colours[i] = { c.getRed(), c.getGreen(), c.getBlue() };
    }

    ColorMapObject* map = GifMakeMapObject (16, colours);
    EGifSetGifVersion (gif, true);
    EGifPutScreenDesc (gif, frame.screenWidth, frame.screenHeight, 4, 0, map);

    auto putControlBlock = [&] (int transparentIndex)
    {
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = transparentIndex < 0 ? NO_TRANSPARENT_COLOR : transparentIndex;
        GifByteType block[4];
        const auto length = EGifGCBToExtension (&control, block);
        EGifPutExtension (gif, GRAPHICS_EXT_FUNC_CODE, (int) length, block);
    };

    putControlBlock (frame.transparentIndex);
    EGifPutImageDesc (gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr);

    // An interlaced frame is written in the order of its passes.
    std::vector<int> rowOrder;

    if (frame.interlaced)
    {
        const int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };

        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < frame.height; y += steps[pass])
                rowOrder.push_back (y);
    }
    else
    {
        for (int y = 0; y < frame.height; ++y)
            rowOrder.push_back (y);
    }

    std::vector<GifPixelType> line ((size_t) frame.width);

    for (auto y : rowOrder)
    {
        for (int x = 0; x < frame.width; ++x)
            line[(size_t) x] = (GifPixelType) paletteIndex (x, y);

        EGifPutLine (gif, line.data(), frame.width);
    }

    putControlBlock (-1);
    EGifPutImageDesc (gif, 0, 0, frame.screenWidth, frame.screenHeight, false, nullptr);
    std::vector<GifPixelType> second ((size_t) frame.screenWidth, 1);

    for (int y = 0; y < frame.screenHeight; ++y)
        EGifPutLine (gif, second.data(), frame.screenWidth);

    EGifCloseFile (gif, &error);
    GifFreeMapObject (map);
    return out;
}

//==============================================================================
inline std::vector<juce::uint8> patternRgba (int width, int height, bool smooth = false)
{
    std::vector<juce::uint8> rgba ((size_t) width * (size_t) height * 4);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto c = smooth ? smoothColour (x, y) : straightColour (x, y);
            auto* p = rgba.data() + ((size_t) y * (size_t) width + (size_t) x) * 4;
            p[0] = c.getRed(); p[1] = c.getGreen(); p[2] = c.getBlue(); p[3] = c.getAlpha();
        }
    }

    return rgba;
}

/** A still WebP: the pattern when lossless, smoothColour() when lossy. */
inline juce::MemoryBlock writeWebP (int width, int height, bool lossless)
{
    const auto rgba = patternRgba (width, height, ! lossless);
    uint8_t* encoded = nullptr;
    const auto size = lossless ? WebPEncodeLosslessRGBA (rgba.data(), width, height, width * 4, &encoded)
                               : WebPEncodeRGBA (rgba.data(), width, height, width * 4, 90.0f, &encoded);
    juce::MemoryBlock out (encoded, size);
    WebPFree (encoded);
    return out;
}

/** A two-frame lossless WebP animation: the pattern, then an opaque white frame. */
inline juce::MemoryBlock writeWebPAnimation (int width, int height)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit (&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew (width, height, &options);

    WebPConfig config;
    WebPConfigInit (&config);
    config.lossless = 1;

    auto addFrame = [&] (const std::vector<juce::uint8>& rgba, int timestamp)
    {
        WebPPicture picture;
        WebPPictureInit (&picture);
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        WebPPictureImportRGBA (&picture, rgba.data(), width * 4);
        WebPAnimEncoderAdd (encoder, &picture, timestamp, &config);
        WebPPictureFree (&picture);
    };

    addFrame (patternRgba (width, height), 0);
    addFrame (std::vector<juce::uint8> ((size_t) width * (size_t) height * 4, 255), 100);
    WebPAnimEncoderAdd (encoder, nullptr, 200, nullptr);

    WebPData assembled;
    WebPDataInit (&assembled);
    WebPAnimEncoderAssemble (encoder, &assembled);
    juce::MemoryBlock out (assembled.bytes, assembled.size);
    WebPDataClear (&assembled);
    WebPAnimEncoderDelete (encoder);
    return out;
}

} // namespace zov::samples
