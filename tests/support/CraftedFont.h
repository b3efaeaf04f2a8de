#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace zov
{
// A TrueType font of a few hundred bytes: one square glyph, a character map of one group that
// maps [first, last] to it (format 13), and optionally a kerning pair of that glyph with itself.
inline juce::MemoryBlock makeCraftedFont (juce::uint32 first, juce::uint32 last, bool kerning)
{
    struct Table { const char* tag; juce::MemoryOutputStream data; };
    const auto be16 = [] (juce::MemoryOutputStream& out, int v) { out.writeShortBigEndian ((short) v); };
    const auto be32 = [] (juce::MemoryOutputStream& out, juce::int64 v) { out.writeIntBigEndian ((int) (juce::uint32) v); };

    std::vector<std::unique_ptr<Table>> tables;
    const auto add = [&] (const char* tag) -> juce::MemoryOutputStream&
    {
        tables.push_back (std::make_unique<Table>());
        tables.back()->tag = tag;
        return tables.back()->data;
    };

    {
        auto& t = add ("cmap");
        be16 (t, 0); be16 (t, 1);                       // version, one subtable
        be16 (t, 3); be16 (t, 10); be32 (t, 12);       // Windows, full Unicode
        be16 (t, 13); be16 (t, 0); be32 (t, 28); be32 (t, 0); be32 (t, 1); // format 13, one group
        be32 (t, first); be32 (t, last); be32 (t, 1);
    }
    {
        auto& t = add ("glyf");                         // glyph 1: a square, glyph 0 empty
        be16 (t, 1); be16 (t, 50); be16 (t, 0); be16 (t, 550); be16 (t, 700);
        be16 (t, 3); be16 (t, 0);                       // last point, no instructions
        for (int i = 0; i < 4; ++i) t.writeByte (1);    // on the curve, coordinates as 16 bits
        for (int x : { 50, 500, 0, -500 }) be16 (t, x);
        for (int y : { 0, 0, 700, 0 }) be16 (t, y);
        be16 (t, 0);                                     // to an even length
    }
    {
        auto& t = add ("head");
        be32 (t, 0x00010000); be32 (t, 0x00010000); be32 (t, 0); be32 (t, 0x5f0f3cf5);
        be16 (t, 0); be16 (t, 1000);                    // flags, units per em
        for (int i = 0; i < 4; ++i) be32 (t, 0);        // created, modified
        be16 (t, 0); be16 (t, 0); be16 (t, 600); be16 (t, 800);
        be16 (t, 0); be16 (t, 8); be16 (t, 2); be16 (t, 0); be16 (t, 0); // short offsets
    }
    {
        auto& t = add ("hhea");
        be32 (t, 0x00010000); be16 (t, 800); be16 (t, -200); be16 (t, 0); be16 (t, 600);
        be16 (t, 0); be16 (t, 0); be16 (t, 600); be16 (t, 1); be16 (t, 0); be16 (t, 0);
        for (int i = 0; i < 5; ++i) be16 (t, 0);
        be16 (t, 2);                                     // two metrics
    }
    {
        auto& t = add ("hmtx");
        be16 (t, 600); be16 (t, 0); be16 (t, 600); be16 (t, 50);
    }
    if (kerning)
    {
        auto& t = add ("kern");
        be16 (t, 0); be16 (t, 1);                       // version, one subtable
        be16 (t, 0); be16 (t, 20); be16 (t, 1);        // version, length, horizontal format 0
        be16 (t, 1); be16 (t, 6); be16 (t, 0); be16 (t, 0);
        be16 (t, 1); be16 (t, 1); be16 (t, -50);        // glyph 1 before glyph 1
    }
    {
        auto& t = add ("loca");
        be16 (t, 0); be16 (t, 0); be16 (t, 18);
    }
    {
        auto& t = add ("maxp");
        be32 (t, 0x00010000); be16 (t, 2); be16 (t, 4); be16 (t, 1);
        be16 (t, 0); be16 (t, 0); be16 (t, 2);
        for (int i = 0; i < 8; ++i) be16 (t, 0);
    }
    {
        auto& t = add ("name");
        const auto family = juce::String ("Odd Square");
        be16 (t, 0); be16 (t, 1); be16 (t, 18);
        be16 (t, 3); be16 (t, 1); be16 (t, 0x409); be16 (t, 1); be16 (t, family.length() * 2); be16 (t, 0);
        for (auto c : family) be16 (t, (int) c);
    }

    juce::MemoryOutputStream font;
    const auto count = (int) tables.size();
    be32 (font, 0x00010000); be16 (font, count); be16 (font, 128); be16 (font, 3); be16 (font, count * 16 - 128);

    auto offset = 12 + 16 * count;

    for (const auto& table : tables)
    {
        font.write (table->tag, 4);
        be32 (font, 0);
        be32 (font, offset);
        be32 (font, (juce::int64) table->data.getDataSize());
        offset += ((int) table->data.getDataSize() + 3) & ~3;
    }

    for (const auto& table : tables)
    {
        font.write (table->data.getData(), table->data.getDataSize());

        while (font.getDataSize() % 4 != 0)
            font.writeByte (0);
    }

    return font.getMemoryBlock();
}
} // namespace zov
