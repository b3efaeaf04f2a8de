#pragma once

// Progressive JPEGs that ask for many passes over a large picture while holding next to no data:
// every scan after the headers is empty, which the decoder reads as all-zero data and still
// visits every block for. Made here byte by byte, as no encoder writes such files.

#include <juce_core/juce_core.h>

namespace zov::samples
{
/** A progressive JPEG of width x height with components full-resolution components (1 or 3),
    and the given number of empty scans, each a first pass over the DC coefficients of every
    component. Huffman- or arithmetic-coded. */
inline juce::MemoryBlock writeScanHeavyJpeg (int width, int height, int components, int scans, bool arithmetic)
{
    juce::MemoryOutputStream out;

    auto marker = [&out] (int code, int length)
    {
        out.writeByte ((char) 0xff);
        out.writeByte ((char) code);
        out.writeShortBigEndian ((short) length);
    };

    out.writeByte ((char) 0xff);
    out.writeByte ((char) 0xd8);

    // One quantisation table of ones.
    marker (0xdb, 67);
    out.writeByte (0);
    for (int i = 0; i < 64; ++i)
        out.writeByte (1);

    // Progressive frame: Huffman (SOF2) or arithmetic (SOF10).
    marker (arithmetic ? 0xca : 0xc2, 8 + 3 * components);
    out.writeByte (8);
    out.writeShortBigEndian ((short) height);
    out.writeShortBigEndian ((short) width);
    out.writeByte ((char) components);

    for (int c = 1; c <= components; ++c)
    {
        out.writeByte ((char) c);
        out.writeByte (0x11);
        out.writeByte (0);
    }

    if (! arithmetic)
    {
        // A DC table with the one code "0" for a difference of 0.
        marker (0xc4, 2 + 17 + 1);
        out.writeByte (0x00);
        out.writeByte (1);
        for (int i = 1; i < 16; ++i)
            out.writeByte (0);
        out.writeByte (0);
    }

    for (int scan = 0; scan < scans; ++scan)
    {
        marker (0xda, 6 + 2 * components);
        out.writeByte ((char) components);

        for (int c = 1; c <= components; ++c)
        {
            out.writeByte ((char) c);
            out.writeByte (0);
        }

        out.writeByte (0); // spectral selection 0..0
        out.writeByte (0);
        out.writeByte (0); // no successive approximation
    }

    out.writeByte ((char) 0xff);
    out.writeByte ((char) 0xd9);
    return out.getMemoryBlock();
}
} // namespace zov::samples
