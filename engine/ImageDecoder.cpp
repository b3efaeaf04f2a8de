#include "engine/ImageDecoder.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
#include <jerror.h>

#include <gif_lib.h>

#include <webp/decode.h>
#include <webp/demux.h>


/*  The C libraries report fatal errors through a callback. libpng and libjpeg expect that
    callback never to return, so it leaves through longjmp to a setjmp made just before the
    library call. A longjmp must not skip a C++ destructor: every function below that calls
    setjmp holds only plain locals, and all objects with destructors (images, buffers) live in
    its caller.
*/

namespace zov
{
namespace
{
// The flag of the innermost ImageDecoder::AbandonWhen on this thread.
thread_local const std::atomic<bool>* abandonFlag = nullptr;

bool abandoned() noexcept
{
    return abandonFlag != nullptr && abandonFlag->load (std::memory_order_relaxed);
}

bool startsWith (const juce::uint8* data, size_t size, const char* magic, size_t magicSize) noexcept
{
    return size >= magicSize && std::memcmp (data, magic, magicSize) == 0;
}

// Writes one straight-alpha pixel in the image's own premultiplied layout.
inline void storePixel (juce::uint8* destination, juce::uint8 a, juce::uint8 r, juce::uint8 g, juce::uint8 b) noexcept
{
    auto* pixel = reinterpret_cast<juce::PixelARGB*> (destination);
    pixel->setARGB (a, r, g, b);
    pixel->premultiply();
}

// Libraries that write R, G, B, A bytes straight into the image's rows: rewrite each pixel in
// place in the image's layout.
void convertRgbaRowsInPlace (juce::Image::BitmapData& pixels)
{
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* p = pixels.getLinePointer (y);

        for (int x = 0; x < pixels.width; ++x, p += 4)
            storePixel (p, p[3], p[0], p[1], p[2]);
    }
}

juce::Image makeImage (const ImageHeader& header, bool clearFirst)
{
    return juce::Image (juce::Image::ARGB, header.width, header.height, clearFirst);
}

//==============================================================================
// PNG
struct PngSource
{
    const juce::uint8* data;
    size_t size;
    size_t position;
};

void pngRead (png_structp png, png_bytep destination, size_t length)
{
    auto* source = static_cast<PngSource*> (png_get_io_ptr (png));

    if (length > source->size - source->position)
        png_error (png, "data end early");

    if (abandoned())
        png_error (png, "abandoned");

    std::memcpy (destination, source->data + source->position, length);
    source->position += length;
}

void pngError (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void pngWarning (png_structp, png_const_charp) {}

void pngRowDone (png_structp png, png_uint_32, int)
{
    if (abandoned())
        png_error (png, "abandoned");
}

// Chunks the picture is drawn without: texts, colour profiles and descriptions, suggested
// palettes, and EXIF (read from the bytes on its own). libpng would inflate and keep every
// compressed text up to the per-chunk cap, and a megabyte of them adds up to a gigabyte, so these
// are skipped unread, as are chunks libpng does not know.
constexpr png_byte pngChunksNotUsed[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0hIST\0pCAL\0sCAL\0tIME\0"
                                        "pHYs\0oFFs\0bKGD\0cHRM\0gAMA\0sRGB\0sBIT\0";

struct PngReader
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source {};

    PngReader (const juce::uint8* data, size_t size)
        : source { data, size, 0 }
    {
        png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);

        if (png != nullptr)
            info = png_create_info_struct (png);
    }

    ~PngReader()
    {
        if (png != nullptr)
            png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    }

    bool isOpen() const noexcept    { return png != nullptr && info != nullptr; }

    JUCE_DECLARE_NON_COPYABLE (PngReader)
};

// Reads the chunks up to the pixel data and sets the output to 8-bit R, G, B, A.
bool pngReadHeader (PngReader& reader, ImageHeader& header)
{
    auto* png = reader.png;
    auto* info = reader.info;

    if (setjmp (png_jmpbuf (png)))
    {
        // What the header declared is known even when the data after it are damaged.
        header.width = (int) png_get_image_width (png, info);
        header.height = (int) png_get_image_height (png, info);
        return false;
    }

    png_set_read_fn (png, &reader.source, pngRead);
    png_set_read_status_fn (png, pngRowDone);
    png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, pngChunksNotUsed, (int) (sizeof (pngChunksNotUsed) - 1) / 5);
    // Caps what any other ancillary chunk may take.
    png_set_chunk_cache_max (png, 128);
    png_set_chunk_malloc_max (png, 8 * 1024 * 1024);

    png_read_info (png, info);

    header.width = (int) png_get_image_width (png, info);
    header.height = (int) png_get_image_height (png, info);

    if (! ImageDecoder::isWithinLimits (header.width, header.height))
        return true;

    png_set_expand (png);            // palette and low-bit grey to 8 bits, tRNS to alpha
    png_set_scale_16 (png);
    png_set_gray_to_rgb (png);
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    if (png_get_rowbytes (png, info) != (size_t) header.width * 4)
        header.width = header.height = 0;

    return true;
}

bool pngReadRows (PngReader& reader, png_bytepp rows)
{
    if (setjmp (png_jmpbuf (reader.png)))
        return false;

    png_read_image (reader.png, rows);
    return true;
}

juce::Image decodePng (const juce::uint8* data, size_t size, ImageHeader& header, bool headerOnly)
{
    PngReader reader (data, size);

    if (! reader.isOpen())
        return {};

    if (! pngReadHeader (reader, header))
        return {};

    if (headerOnly || ! ImageDecoder::isWithinLimits (header.width, header.height))
        return {};

    auto image = makeImage (header, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    juce::HeapBlock<png_bytep> rows ((size_t) header.height);

    for (int y = 0; y < header.height; ++y)
        rows[y] = pixels.getLinePointer (y);

    if (! pngReadRows (reader, rows.get()))
        return {};

    convertRgbaRowsInPlace (pixels);
    return image;
}

//==============================================================================
// JPEG
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool endOfData;         // the source ran out and made up an end marker
    bool entropyDataShort;  // a scan needed bits that were not there
};

void jpegErrorExit (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

// Warnings about damaged data are common in pictures that still show well, so only running out
// of data is remembered; nothing is printed.
void jpegEmitMessage (j_common_ptr info, int level)
{
    if (level >= 0)
        return;

    auto* errors = reinterpret_cast<JpegErrors*> (info->err);

    if (info->err->msg_code == JWRN_JPEG_EOF)
        errors->endOfData = true;
    else if (info->err->msg_code == JWRN_HIT_MARKER)
        errors->entropyDataShort = true;
}

void jpegOutputMessage (j_common_ptr) {}

struct JpegProgress
{
    jpeg_progress_mgr manager;
    int scansCounted;
    juce::int64 scanSamples;
};

// Called as the decoder reads the data. Every scan of a progressive picture is a pass over all
// the blocks of its components, so a few bytes per scan can ask for minutes of work: the blocks
// of all scans together are capped, as well as their number.
void jpegProgress (j_common_ptr common)
{
    if (! common->is_decompressor)
        return;

    if (abandoned())
        common->err->error_exit (common);

    auto* info = reinterpret_cast<j_decompress_ptr> (common);
    auto* progress = reinterpret_cast<JpegProgress*> (info->progress);

    if (info->input_scan_number == progress->scansCounted)
        return;

    progress->scansCounted = info->input_scan_number;

    if (progress->scansCounted > ImageDecoder::kMaxJpegScans)
        common->err->error_exit (common);

    for (int i = 0; i < info->comps_in_scan; ++i)
        if (const auto* component = info->cur_comp_info[i])
            progress->scanSamples += (juce::int64) component->width_in_blocks * (juce::int64) component->height_in_blocks * DCTSIZE2;

    if (progress->scanSamples > ImageDecoder::kMaxJpegScanSamples)
        common->err->error_exit (common);
}

struct JpegReader
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    JpegProgress progress {};
    bool created = false;

    ~JpegReader()
    {
        if (created)
            jpeg_destroy_decompress (&info);
    }
};

bool jpegReadHeader (JpegReader& reader, const juce::uint8* data, size_t size, ImageHeader& header)
{
    auto& info = reader.info;
    info.err = jpeg_std_error (&reader.errors.manager);
    reader.errors.manager.error_exit = jpegErrorExit;
    reader.errors.manager.emit_message = jpegEmitMessage;
    reader.errors.manager.output_message = jpegOutputMessage;

    if (setjmp (reader.errors.jump))
    {
        // What the frame header declared is known even when the data after it are damaged.
        header.width = (int) info.image_width;
        header.height = (int) info.image_height;
        return false;
    }

    jpeg_create_decompress (&info);
    reader.created = true;

    // A progressive picture keeps all its coefficients while it decodes; beyond this the
    // library stops with an error rather than using more.
    info.mem->max_memory_to_use = ImageDecoder::kMaxJpegWorkingBytes;

    jpeg_mem_src (&info, data, (unsigned long) size);
    jpeg_read_header (&info, TRUE);

    header.width = (int) info.image_width;
    header.height = (int) info.image_height;
    return ! reader.errors.endOfData;
}

// Whether every row came from the data. A picture whose data end after its last scan, without
// the end marker, is whole; one cut in a scan, or between the scans of a progressive picture,
// is not. Arithmetic-coded data read past their end look like data, so there the end marker
// must be present.
bool jpegAllRowsPresent (const JpegReader& reader)
{
    const auto& info = reader.info;

    if (! reader.errors.endOfData)
        return true;

    if (reader.errors.entropyDataShort || info.arith_code)
        return false;

    if (info.progressive_mode && info.coef_bits != nullptr)
        for (int c = 0; c < info.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (info.coef_bits[c][k] != 0)
                    return false;

    return true;
}

// CMYK ink (0 = none) to a colour channel, rounded as other decoders do.
inline juce::uint8 cmykChannel (int colourless, int blackless) noexcept
{
    const auto product = colourless * blackless + 128;
    return (juce::uint8) ((product + (product >> 8)) >> 8);
}

// Decodes every row into the image. CMYK pictures come out as CMYK and are converted here;
// everything else the library converts to RGB.
bool jpegReadRows (JpegReader& reader, juce::Image::BitmapData* pixels, JSAMPLE* row)
{
    auto& info = reader.info;

    if (setjmp (reader.errors.jump))
        return false;

    const auto cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    info.progress = &reader.progress.manager;
    reader.progress.manager.progress_monitor = jpegProgress;

    jpeg_start_decompress (&info);

    if ((int) info.output_width != pixels->width || (int) info.output_height != pixels->height
        || info.output_components != (cmyk ? 4 : 3))
        return false;

    // Adobe's writers store CMYK inverted.
    const auto inverted = cmyk && info.saw_Adobe_marker;

    while (info.output_scanline < info.output_height)
    {
        const auto y = (int) info.output_scanline;
        JSAMPROW rows[] = { row };

        if (jpeg_read_scanlines (&info, rows, 1) != 1 || abandoned())
            return false;

        auto* destination = pixels->getLinePointer (y);
        const auto* source = row;

        for (int x = 0; x < pixels->width; ++x, destination += 4)
        {
            if (cmyk)
            {
                int c = source[0], m = source[1], ye = source[2], k = source[3];

                if (! inverted)
                {
                    c = 255 - c; m = 255 - m; ye = 255 - ye; k = 255 - k;
                }

                storePixel (destination, 255, cmykChannel (c, k), cmykChannel (m, k), cmykChannel (ye, k));
                source += 4;
            }
            else
            {
                storePixel (destination, 255, source[0], source[1], source[2]);
                source += 3;
            }
        }
    }

    return jpegAllRowsPresent (reader);
}

// The largest of the library's reductions (1/2, 1/4, 1/8) that keeps the longer side at least
// minLongSide; outputSize becomes the size the rows will have.
bool jpegChooseReduction (JpegReader& reader, int minLongSide, ImageHeader& outputSize)
{
    auto& info = reader.info;

    if (setjmp (reader.errors.jump))
        return false;

    // The library rounds a reduced side up.
    const auto longSide = juce::jmax (outputSize.width, outputSize.height);
    int denominator = 1;

    while (minLongSide > 0 && denominator < 8 && (longSide + 2 * denominator - 1) / (2 * denominator) >= minLongSide)
        denominator *= 2;

    info.scale_num = 1;
    info.scale_denom = (unsigned int) denominator;
    jpeg_calc_output_dimensions (&info);

    outputSize.width = (int) info.output_width;
    outputSize.height = (int) info.output_height;
    return outputSize.width > 0 && outputSize.height > 0;
}

juce::Image decodeJpeg (const juce::uint8* data, size_t size, ImageHeader& header, bool headerOnly, int minLongSide)
{
    JpegReader reader;

    if (! jpegReadHeader (reader, data, size, header))
        return {};

    if (headerOnly || ! ImageDecoder::isWithinLimits (header.width, header.height))
        return {};

    auto outputSize = header;

    if (! jpegChooseReduction (reader, minLongSide, outputSize))
        return {};

    auto image = makeImage (outputSize, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    juce::HeapBlock<JSAMPLE> row ((size_t) outputSize.width * 4);

    if (! jpegReadRows (reader, &pixels, row.get()))
        return {};

    return image;
}

//==============================================================================
// GIF: the first frame, placed on the logical screen, which starts transparent.
struct GifSource
{
    const juce::uint8* data;
    size_t size;
    size_t position;
};

int gifRead (GifFileType* gif, GifByteType* destination, int length)
{
    auto* source = static_cast<GifSource*> (gif->UserData);
    const auto available = source->size - source->position;
    const auto count = length <= 0 ? (size_t) 0 : juce::jmin ((size_t) length, available);

    std::memcpy (destination, source->data + source->position, count);
    source->position += count;
    return (int) count;
}

struct GifCloser
{
    void operator() (GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile (gif, &error);
    }
};

using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// Skips records up to the first frame's descriptor, keeping the transparent index of a graphic
// control block on the way. False when the data hold no frame.
bool gifFindFirstFrame (GifFileType* gif, int& transparentIndex)
{
    for (;;)
    {
        GifRecordType type = UNDEFINED_RECORD_TYPE;

        if (DGifGetRecordType (gif, &type) != GIF_OK)
            return false;

        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc (gif) == GIF_OK;

        if (type != EXTENSION_RECORD_TYPE)
            return false;

        int code = 0;
        GifByteType* block = nullptr;

        if (DGifGetExtension (gif, &code, &block) != GIF_OK)
            return false;

        // A block is its length byte followed by that many bytes.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
            transparentIndex = (block[1] & 0x01) != 0 ? block[4] : -1;

        while (block != nullptr)
            if (DGifGetExtensionNext (gif, &block) != GIF_OK)
                return false;
    }
}

juce::Image decodeGif (const juce::uint8* data, size_t size, ImageHeader& header, bool headerOnly)
{
    GifSource source { data, size, 0 };
    int error = 0;
    GifFile gif (DGifOpen (&source, gifRead, &error));

    if (gif == nullptr)
        return {};

    header.width = gif->SWidth;
    header.height = gif->SHeight;

    if (headerOnly || ! ImageDecoder::isWithinLimits (header.width, header.height))
        return {};

    int transparentIndex = -1;

    if (! gifFindFirstFrame (gif.get(), transparentIndex))
        return {};

    const auto& frame = gif->Image;
    const auto* colourMap = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;

    // The frame is decoded line by line, so its own size is bounded as well as the screen's.
    if (colourMap == nullptr || colourMap->Colors == nullptr || ! ImageDecoder::isWithinLimits (frame.Width, frame.Height))
        return {};

    auto image = makeImage (header, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    juce::HeapBlock<GifPixelType> line ((size_t) frame.Width);

    // Interlaced frames arrive in four passes: every 8th row from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    static constexpr int interlacedStart[] = { 0, 4, 2, 1 };
    static constexpr int interlacedStep[] = { 8, 8, 4, 2 };
    const auto passes = frame.Interlace ? 4 : 1;

    for (int pass = 0; pass < passes; ++pass)
    {
        const auto start = frame.Interlace ? interlacedStart[pass] : 0;
        const auto step = frame.Interlace ? interlacedStep[pass] : 1;

        for (int row = start; row < frame.Height; row += step)
        {
            if (DGifGetLine (gif.get(), line.get(), frame.Width) != GIF_OK || abandoned())
                return {};

            const auto y = frame.Top + row;

            if (y < 0 || y >= header.height)
                continue;

            for (int column = 0; column < frame.Width; ++column)
            {
                const auto x = frame.Left + column;
                const int index = line[column];

                if (x < 0 || x >= header.width || index == transparentIndex || index >= colourMap->ColorCount)
                    continue;

                const auto& colour = colourMap->Colors[index];
                storePixel (pixels.getPixelPointer (x, y), 255, colour.Red, colour.Green, colour.Blue);
            }
        }
    }

    return image;
}

//==============================================================================
// WebP
struct AnimationDecoderDeleter
{
    void operator() (WebPAnimDecoder* decoder) const    { WebPAnimDecoderDelete (decoder); }
};

// The file up to the end of its first frame, with the RIFF size to match; empty when no frame is
// found. Only the first frame is shown, and the animation decoder lists every frame of the file
// before it decodes one (hundreds of thousands in a file of tiny frames).
std::vector<juce::uint8> webpUpToFirstFrame (const juce::uint8* data, size_t size)
{
    size_t position = 12;

    while (position + 8 <= size)
    {
        const auto length = (size_t) data[position + 4] | ((size_t) data[position + 5] << 8)
                          | ((size_t) data[position + 6] << 16) | ((size_t) data[position + 7] << 24);

        if (length > size - position - 8)
            break;

        const auto end = juce::jmin (size, position + 8 + length + (length & 1));

        if (std::memcmp (data + position, "ANMF", 4) == 0)
        {
            std::vector<juce::uint8> trimmed (data, data + end);
            const auto riffSize = (juce::uint32) (end - 8);

            for (int i = 0; i < 4; ++i)
                trimmed[4 + (size_t) i] = (juce::uint8) (riffSize >> (8 * i));

            return trimmed;
        }

        position = end;
    }

    return {};
}

juce::Image decodeWebPAnimation (const juce::uint8* data, size_t size, const ImageHeader& header)
{
    const auto firstFrame = webpUpToFirstFrame (data, size);

    if (! firstFrame.empty())
    {
        data = firstFrame.data();
        size = firstFrame.size();
    }

    WebPAnimDecoderOptions options;

    if (! WebPAnimDecoderOptionsInit (&options))
        return {};

    options.color_mode = MODE_RGBA;
    options.use_threads = 0;

    const WebPData input { data, size };
    std::unique_ptr<WebPAnimDecoder, AnimationDecoderDeleter> decoder (WebPAnimDecoderNew (&input, &options));
    WebPAnimInfo info {};

    if (decoder == nullptr || ! WebPAnimDecoderGetInfo (decoder.get(), &info)
        || (int) info.canvas_width != header.width || (int) info.canvas_height != header.height)
        return {};

    juce::uint8* canvas = nullptr;
    int timestamp = 0;

    if (! WebPAnimDecoderGetNext (decoder.get(), &canvas, &timestamp) || canvas == nullptr)
        return {};

    auto image = makeImage (header, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) header.width * 4;

    for (int y = 0; y < header.height; ++y)
        std::memcpy (pixels.getLinePointer (y), canvas + rowBytes * (size_t) y, rowBytes);

    convertRgbaRowsInPlace (pixels);
    return image;
}

juce::Image decodeWebP (const juce::uint8* data, size_t size, ImageHeader& header, bool headerOnly)
{
    WebPBitstreamFeatures features {};

    if (WebPGetFeatures (data, size, &features) != VP8_STATUS_OK)
        return {};

    header.width = features.width;
    header.height = features.height;

    if (headerOnly || ! ImageDecoder::isWithinLimits (header.width, header.height))
        return {};

    if (features.has_animation)
        return decodeWebPAnimation (data, size, header);

    WebPDecoderConfig config;

    if (! WebPInitDecoderConfig (&config))
        return {};

    auto image = makeImage (header, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // The library writes straight into the image's rows.
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.getLinePointer (0);
    config.output.u.RGBA.stride = pixels.lineStride;
    config.output.u.RGBA.size = (size_t) pixels.lineStride * (size_t) header.height;
    config.options.use_threads = 0;

    // Given more at a time, so that an abandoned decode stops in between. The share doubles each
    // time: the library parses a lossless picture's header again at each step until it is whole,
    // and a fixed step would make that quadratic in the header's size.
    struct IncrementalDecoderDeleter
    {
        void operator() (WebPIDecoder* decoder) const    { WebPIDelete (decoder); }
    };

    std::unique_ptr<WebPIDecoder, IncrementalDecoderDeleter> decoder (WebPIDecode (data, size, &config));

    if (decoder == nullptr)
        return {};

    static constexpr size_t firstStep = 64 * 1024;
    auto status = VP8_STATUS_SUSPENDED;

    for (size_t given = 0; status == VP8_STATUS_SUSPENDED && given < size && ! abandoned();)
    {
        given = juce::jmin (size, juce::jmax (firstStep, given * 2));
        status = WebPIUpdate (decoder.get(), data, given);
    }

    decoder.reset();
    WebPFreeDecBuffer (&config.output);

    if (status != VP8_STATUS_OK || abandoned())
        return {};

    convertRgbaRowsInPlace (pixels);
    return image;
}

//==============================================================================
// EXIF orientation: how a camera that stored its rows sideways or upside down wants the picture
// turned. 1 is upright; 2 to 8 mirror and turn it, and 5 to 8 swap its sides.
//
// The tag lives in the first directory (IFD0) of the block's TIFF structure, so that directory is
// the only one read: its pointers to other directories (Exif, GPS, interoperability, the next
// IFD) are never followed. A general EXIF reader walks them all, and a few kilobytes of pointers
// that lead back into each other cost it minutes; here the work is one directory of at most
// 65,535 entries, whatever the block holds.
int readExifOrientation (const juce::uint8* data, size_t size)
{
    static constexpr char exifPrefix[] = { 'E', 'x', 'i', 'f', 0, 0 };
    static constexpr juce::uint16 orientationTag = 0x0112, shortType = 3;

    if (data == nullptr)
        return 1;

    // JPEG stores the block after this prefix; PNG and WebP store the TIFF data alone, though
    // some writers add the prefix there too.
    if (size >= sizeof (exifPrefix) && std::memcmp (data, exifPrefix, sizeof (exifPrefix)) == 0)
    {
        data += sizeof (exifPrefix);
        size -= sizeof (exifPrefix);
    }

    if (size < 8)
        return 1;

    const auto bigEndian = data[0] == 'M' && data[1] == 'M';

    if (! bigEndian && ! (data[0] == 'I' && data[1] == 'I'))
        return 1;

    const auto u16 = [&] (size_t at) -> juce::uint32
    {
        return bigEndian ? ((juce::uint32) data[at] << 8) | data[at + 1]
                         : ((juce::uint32) data[at + 1] << 8) | data[at];
    };
    const auto u32 = [&] (size_t at) -> juce::uint32
    {
        return bigEndian ? (u16 (at) << 16) | u16 (at + 2) : (u16 (at + 2) << 16) | u16 (at);
    };

    if (u16 (2) != 42)
        return 1;

    const size_t directory = u32 (4);

    if (directory < 8 || directory > size - 2)
        return 1;

    // Entries of 12 bytes each follow the count; those that would run past the block are not read.
    const auto entries = juce::jmin ((size_t) u16 (directory), (size - directory - 2) / 12);

    for (size_t i = 0; i < entries; ++i)
    {
        const auto entry = directory + 2 + 12 * i;

        if (u16 (entry) != orientationTag)
            continue;

        // One SHORT or more, stored in the entry itself.
        if (u16 (entry + 2) != shortType || u32 (entry + 4) < 1)
            return 1;

        const auto orientation = (int) u16 (entry + 8);
        return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }

    return 1;
}

// The EXIF block of a JPEG: the first APP1 segment holding one, before the first scan.
int jpegOrientation (const juce::uint8* data, size_t size)
{
    size_t position = 2;

    while (position + 4 <= size && data[position] == 0xff)
    {
        const auto marker = data[position + 1];

        if (marker == 0xff)                                        // fill byte
        {
            ++position;
            continue;
        }

        if (marker == 0xda || marker == 0xd9)
            return 1;

        const size_t length = ((size_t) data[position + 2] << 8) | data[position + 3];

        if (length < 2 || length > size - position - 2)
            return 1;

        if (marker == 0xe1 && length >= 2 + 6 && std::memcmp (data + position + 4, "Exif\0\0", 6) == 0)
            return readExifOrientation (data + position + 4, length - 2);

        position += 2 + length;
    }

    return 1;
}

// A PNG's eXIf chunk, when it comes before the pixel data as it should.
int pngOrientation (const juce::uint8* data, size_t size)
{
    size_t position = 8;

    while (position + 12 <= size)
    {
        const auto length = ((size_t) data[position] << 24) | ((size_t) data[position + 1] << 16)
                          | ((size_t) data[position + 2] << 8) | data[position + 3];
        const auto* type = data + position + 4;

        if (std::memcmp (type, "IDAT", 4) == 0 || length > size - position - 12)
            return 1;

        if (std::memcmp (type, "eXIf", 4) == 0)
            return readExifOrientation (data + position + 8, length);

        position += 12 + length;
    }

    return 1;
}

// A WebP's EXIF chunk, found by walking the chunks (a demuxer would also list every frame and
// chunk the file holds, which costs memory for files of many small chunks).
int webpOrientation (const juce::uint8* data, size_t size)
{
    size_t position = 12;

    while (position + 8 <= size)
    {
        const auto length = (size_t) data[position + 4] | ((size_t) data[position + 5] << 8)
                          | ((size_t) data[position + 6] << 16) | ((size_t) data[position + 7] << 24);

        if (length > size - position - 8)
            return 1;

        if (std::memcmp (data + position, "EXIF", 4) == 0)
            return readExifOrientation (data + position + 8, length);

        position += 8 + length + (length & 1);
    }

    return 1;
}

int findOrientation (ImageFormat format, const juce::uint8* data, size_t size)
{
    switch (format)
    {
        case ImageFormat::jpeg:     return jpegOrientation (data, size);
        case ImageFormat::png:      return pngOrientation (data, size);
        case ImageFormat::webp:     return webpOrientation (data, size);
        case ImageFormat::gif:
        case ImageFormat::unknown:  break;
    }

    return 1;
}

// The stored picture turned upright. One that swaps its sides needs a second picture of its
// size: a caller that shrinks it anyway gets it shrunk first, so a large one is not held twice.
juce::Image applyOrientation (juce::Image stored, int orientation, int minLongSide)
{
    if (orientation <= 1 || orientation > 8 || ! stored.isValid())
        return stored;

    const auto swapsSides = orientation >= 5;
    const auto longSide = juce::jmax (stored.getWidth(), stored.getHeight());

    if (swapsSides && minLongSide > 0 && longSide > minLongSide)
    {
        const auto f = (float) minLongSide / (float) longSide;
        stored = stored.rescaled (juce::jmax (1, juce::roundToInt ((float) stored.getWidth() * f)),
                                  juce::jmax (1, juce::roundToInt ((float) stored.getHeight() * f)),
                                  juce::Graphics::highResamplingQuality);
    }

    const auto w = stored.getWidth(), h = stored.getHeight();
    juce::Image shown (juce::Image::ARGB, swapsSides ? h : w, swapsSides ? w : h, false);
    const juce::Image::BitmapData source (stored, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData destination (shown, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < destination.height; ++y)
    {
        auto* row = reinterpret_cast<juce::uint32*> (destination.getLinePointer (y));

        for (int x = 0; x < destination.width; ++x)
        {
            int sx = x, sy = y;

            switch (orientation)
            {
                case 2:  sx = w - 1 - x; sy = y;         break;
                case 3:  sx = w - 1 - x; sy = h - 1 - y; break;
                case 4:  sx = x;         sy = h - 1 - y; break;
                case 5:  sx = y;         sy = x;         break;
                case 6:  sx = y;         sy = h - 1 - x; break;
                case 7:  sx = w - 1 - y; sy = h - 1 - x; break;
                default: sx = w - 1 - y; sy = x;         break;
            }

            row[x] = *reinterpret_cast<const juce::uint32*> (source.getPixelPointer (sx, sy));
        }
    }

    return shown;
}

juce::Image decodeAny (const void* data, size_t size, ImageHeader& header, bool headerOnly, int minLongSide)
{
    header = {};

    if (data == nullptr || size == 0)
        return {};

    header.format = ImageDecoder::sniffFormat (data, size);
    const auto* bytes = static_cast<const juce::uint8*> (data);

    switch (header.format)
    {
        case ImageFormat::png:      return decodePng (bytes, size, header, headerOnly);
        case ImageFormat::jpeg:     return decodeJpeg (bytes, size, header, headerOnly, minLongSide);
        case ImageFormat::gif:      return decodeGif (bytes, size, header, headerOnly);
        case ImageFormat::webp:     return decodeWebP (bytes, size, header, headerOnly);
        case ImageFormat::unknown:  break;
    }

    return {};
}
} // namespace

//==============================================================================
ImageFormat ImageDecoder::sniffFormat (const void* data, size_t size) noexcept
{
    if (data == nullptr)
        return ImageFormat::unknown;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (startsWith (bytes, size, "\x89PNG\r\n\x1a\n", 8))
        return ImageFormat::png;

    if (startsWith (bytes, size, "\xff\xd8\xff", 3))
        return ImageFormat::jpeg;

    if (startsWith (bytes, size, "GIF87a", 6) || startsWith (bytes, size, "GIF89a", 6))
        return ImageFormat::gif;

    if (size >= 12 && startsWith (bytes, size, "RIFF", 4) && std::memcmp (bytes + 8, "WEBP", 4) == 0)
        return ImageFormat::webp;

    return ImageFormat::unknown;
}

bool ImageDecoder::isWithinLimits (int width, int height) noexcept
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide
        && (juce::int64) width * (juce::int64) height <= kMaxPixelCount;
}

ImageHeader ImageDecoder::readHeader (const void* data, size_t size)
{
    ImageHeader header;
    decodeAny (data, size, header, true, 0);
    return header;
}

juce::Image ImageDecoder::decode (const void* data, size_t size, int minLongSide)
{
    ImageHeader header;
    auto image = decodeAny (data, size, header, false, minLongSide);

    if (! image.isValid() || abandoned())
        return {};

    return applyOrientation (std::move (image), findOrientation (header.format, static_cast<const juce::uint8*> (data), size), minLongSide);
}

ImageDecoder::AbandonWhen::AbandonWhen (const std::atomic<bool>& flag) noexcept
    : previous (abandonFlag)
{
    abandonFlag = &flag;
}

ImageDecoder::AbandonWhen::~AbandonWhen()
{
    abandonFlag = previous;
}

} // namespace zov
