#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace zov
{
/** The picture formats the decoder recognises by their first bytes. */
enum class ImageFormat
{
    unknown,
    png,
    jpeg,
    gif,
    webp
};

/** What a picture's header declares, read without decoding any pixels. */
struct ImageHeader
{
    ImageFormat format = ImageFormat::unknown;
    int width = 0;  // 0 when the header could not be read
    int height = 0;
};

/**
    The one reader of pictures that come from outside the program (files the user chose, paths
    stored in looks and presets).

    Decodes PNG, JPEG, GIF (first frame) and WebP (first frame of an animation) through the
    platform's image libraries, with error handling that abandons the decode at the first fatal
    error. The format is recognised from the bytes, never from a file name. The declared size is
    read from the header first, and pictures beyond the size limits are refused before any pixel
    memory is allocated. A picture whose data end early is refused as a whole.

    Results are ARGB images with premultiplied alpha, as juce::Image stores them. Safe to call on
    any thread; nothing is shared between calls.
*/
class ImageDecoder
{
public:
    /** Longest side of a picture that is decoded. */
    static constexpr int kMaxSide = 16384;
    /** Most pixels a decoded picture may hold (64 megapixels). */
    static constexpr juce::int64 kMaxPixelCount = 64 * 1000 * 1000;
    /** A progressive JPEG needing more passes than this is refused (each pass re-reads the picture). */
    static constexpr int kMaxJpegScans = 500;
    /** Samples a JPEG's scans may pass over in all, a scan counting the samples of every
        component it holds: twelve full passes over a picture at the pixel limit. The usual
        progressions take six (grey) to fourteen (full-resolution colour) passes over a picture's
        pixels, and a picture whose coefficients fit in kMaxJpegWorkingBytes stays within this. */
    static constexpr juce::int64 kMaxJpegScanSamples = 12 * kMaxPixelCount;
    /** Working memory of the JPEG library for one picture (a progressive picture keeps all its
        coefficients, 2 bytes per sample, while it decodes). */
    static constexpr long kMaxJpegWorkingBytes = 256L * 1024 * 1024;

    /** The format the bytes begin with. */
    static ImageFormat sniffFormat (const void* data, size_t size) noexcept;

    /** The declared size as stored (before any EXIF turn), through the format's own library; the
        pixels are left alone. */
    static ImageHeader readHeader (const void* data, size_t size);

    /** True for a size that may be decoded: both sides 1..kMaxSide and at most kMaxPixelCount pixels. */
    static bool isWithinLimits (int width, int height) noexcept;

    /** The decoded picture, or a null image for anything unknown, damaged, cut short or too large.
        A picture whose EXIF block (JPEG, PNG, WebP) says how to turn it comes out turned upright.

        A caller that shrinks the picture anyway gives the long side it needs: a JPEG then comes
        out at a half, a quarter or an eighth of its size (reduced while decoding, which the
        format does cheaply) as long as its longer side stays at least minLongSide, so a large
        photo never holds all its pixels at once. A picture that must be turned onto its side is
        also shrunk to that long side before it is turned. 0 keeps every picture at its own size. */
    static juce::Image decode (const void* data, size_t size, int minLongSide = 0);

    /** While one lives, every decode on the thread that made it gives up soon after the flag
        turns true, with a null image: a loader abandons a picture it no longer needs this way
        instead of waiting for it. Checked between rows, reads and passes of each format. */
    class AbandonWhen
    {
    public:
        explicit AbandonWhen (const std::atomic<bool>& flag) noexcept;
        ~AbandonWhen();

    private:
        const std::atomic<bool>* const previous;

        JUCE_DECLARE_NON_COPYABLE (AbandonWhen)
    };
};

} // namespace zov
