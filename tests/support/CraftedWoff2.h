#pragma once

#include "tests/support/CraftedFont.h"

#include <brotli/encode.h>

namespace zov::crafted
{
/** The font as WOFF2, every table untransformed (so only faces without glyf and loca, such as
    CFF ones), with a table "zzzz" of padding zero bytes added (none when padding is 0); the
    directory declares what the tables inflate to. */
inline juce::MemoryBlock asWoff2 (const juce::MemoryBlock& font, juce::uint32 padding)
{
    auto tables = tablesOf (font);
    std::vector<juce::uint8> zeros (padding, 0);

    if (padding > 0)
        tables.push_back ({ "zzzz", zeros.data(), padding });

    const juce::StringArray knownTags { "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm",
                                        "glyf", "loca", "prep", "CFF ", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern" };

    const auto base128 = [] (juce::MemoryOutputStream& out, juce::uint32 v)
    {
        juce::uint8 bytes[5];
        int n = 0;

        do { bytes[n++] = (juce::uint8) (v & 0x7f); v >>= 7; } while (v != 0);

        while (n > 0)
        {
            --n;
            out.writeByte ((char) (bytes[n] | (n > 0 ? 0x80 : 0)));
        }
    };

    juce::MemoryOutputStream directory, stream;
    juce::int64 totalSfntSize = 12 + 16 * (juce::int64) tables.size();

    for (const auto& table : tables)
    {
        const auto known = knownTags.indexOf (table.tag);
        directory.writeByte ((char) (known >= 0 ? known : 0x3f)); // transform version 0: none for these tables

        if (known < 0)
            directory.write (table.tag.toRawUTF8(), 4);

        base128 (directory, table.size);
        stream.write (table.data, table.size);
        totalSfntSize += (table.size + 3) & ~3u;
    }

    auto compressedSize = BrotliEncoderMaxCompressedSize (stream.getDataSize());
    juce::MemoryBlock compressed (compressedSize);
    BrotliEncoderCompress (5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, stream.getDataSize(),
                           static_cast<const uint8_t*> (stream.getData()), &compressedSize, static_cast<uint8_t*> (compressed.getData()));
    compressed.setSize (compressedSize);

    const auto unpadded = 48 + (juce::int64) directory.getDataSize() + (juce::int64) compressedSize;
    const auto length = (unpadded + 3) & ~(juce::int64) 3;

    juce::MemoryOutputStream woff2;
    be32 (woff2, 0x774f4632);
    woff2.write (font.getData(), 4);                                 // flavour
    be32 (woff2, length);
    be16 (woff2, (int) tables.size()); be16 (woff2, 0);
    be32 (woff2, totalSfntSize);
    be32 (woff2, (juce::int64) compressedSize);
    be16 (woff2, 1); be16 (woff2, 0);                                // version
    for (int i = 0; i < 5; ++i) be32 (woff2, 0);                     // no metadata, no private data
    woff2 << directory.getMemoryBlock() << compressed;

    while ((juce::int64) woff2.getDataSize() < length)
        woff2.writeByte (0);

    return woff2.getMemoryBlock();
}
} // namespace zov::crafted
