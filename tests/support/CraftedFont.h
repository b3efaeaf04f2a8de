#pragma once

#include <juce_graphics/juce_graphics.h> // Point, and the zlib stream of juce_core

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>


namespace zov
{
/** Small builders of font files for tests: TrueType and CFF faces with chosen glyphs, character
    maps and kerning, and the WOFF wrapping of any of them. Every face has a family name, metrics
    of 800 above and 200 below the baseline on a 1000-unit em, and advances of 600. */
namespace crafted
{
inline void be16 (juce::MemoryOutputStream& out, int v)          { out.writeShortBigEndian ((short) v); }
inline void be32 (juce::MemoryOutputStream& out, juce::int64 v)  { out.writeIntBigEndian ((int) (juce::uint32) v); }

/** The tables of one SFNT font, written in tag order with their directory. */
struct Tables
{
    struct Table { juce::String tag; juce::MemoryOutputStream data; };
    std::vector<std::unique_ptr<Table>> tables;

    juce::MemoryOutputStream& add (const char* tag)
    {
        tables.push_back (std::make_unique<Table>());
        tables.back()->tag = tag;
        return tables.back()->data;
    }

    juce::MemoryBlock build (juce::uint32 sfntVersion)
    {
        std::sort (tables.begin(), tables.end(), [] (const auto& a, const auto& b) { return a->tag.compare (b->tag) < 0; });

        juce::MemoryOutputStream font;
        const auto count = (int) tables.size();
        be32 (font, sfntVersion); be16 (font, count); be16 (font, 128); be16 (font, 3); be16 (font, count * 16 - 128);

        juce::int64 offset = 12 + 16 * count;

        for (const auto& table : tables)
        {
            font.write (table->tag.toRawUTF8(), 4);
            be32 (font, 0);
            be32 (font, offset);
            be32 (font, (juce::int64) table->data.getDataSize());
            offset += ((juce::int64) table->data.getDataSize() + 3) & ~3;
        }

        for (const auto& table : tables)
        {
            font.write (table->data.getData(), table->data.getDataSize());

            while (font.getDataSize() % 4 != 0)
                font.writeByte (0);
        }

        return font.getMemoryBlock();
    }
};

/** Characters first..last all mapped to one glyph. */
struct MappedRange { juce::uint32 first, last, glyph; };

/** The tables every face here shares: a character map (format 13), head, hhea, hmtx, maxp (of
    TrueType or CFF), name and, optionally, a kerning pair of glyph 1 with itself. */
inline void addCommonTables (Tables& t, int numGlyphs, const std::vector<MappedRange>& map, bool kerning, bool longLoca, bool trueType,
                             const std::vector<int>& leftSideBearings = {})
{
    {
        auto& s = t.add ("cmap");
        be16 (s, 0); be16 (s, 1);                                   // version, one subtable
        be16 (s, 3); be16 (s, 10); be32 (s, 12);                   // Windows, full Unicode
        be16 (s, 13); be16 (s, 0); be32 (s, 16 + 12 * (juce::int64) map.size()); be32 (s, 0); be32 (s, (juce::int64) map.size());

        for (const auto& range : map)
        {
            be32 (s, range.first); be32 (s, range.last); be32 (s, range.glyph);
        }
    }
    {
        auto& s = t.add ("head");
        be32 (s, 0x00010000); be32 (s, 0x00010000); be32 (s, 0); be32 (s, 0x5f0f3cf5);
        be16 (s, 0); be16 (s, 1000);                                // flags, units per em
        for (int i = 0; i < 4; ++i) be32 (s, 0);                    // created, modified
        be16 (s, 0); be16 (s, -200); be16 (s, 600); be16 (s, 800);
        be16 (s, 0); be16 (s, 8); be16 (s, 2); be16 (s, longLoca ? 1 : 0); be16 (s, 0);
    }
    {
        auto& s = t.add ("hhea");
        be32 (s, 0x00010000); be16 (s, 800); be16 (s, -200); be16 (s, 0); be16 (s, 600);
        be16 (s, 0); be16 (s, 0); be16 (s, 600); be16 (s, 1); be16 (s, 0); be16 (s, 0);
        for (int i = 0; i < 5; ++i) be16 (s, 0);
        be16 (s, numGlyphs);
    }
    {
        auto& s = t.add ("hmtx");
        for (int i = 0; i < numGlyphs; ++i) { be16 (s, 600); be16 (s, i < (int) leftSideBearings.size() ? leftSideBearings[(size_t) i] : 0); }
    }
    if (kerning)
    {
        auto& s = t.add ("kern");
        be16 (s, 0); be16 (s, 1);                                   // version, one subtable
        be16 (s, 0); be16 (s, 20); be16 (s, 1);                    // version, length, horizontal format 0
        be16 (s, 1); be16 (s, 6); be16 (s, 0); be16 (s, 0);
        be16 (s, 1); be16 (s, 1); be16 (s, -50);                    // glyph 1 before glyph 1
    }
    {
        auto& s = t.add ("maxp");

        if (trueType)
        {
            be32 (s, 0x00010000); be16 (s, numGlyphs);
            be16 (s, 0xffff); be16 (s, 0x7fff); be16 (s, 0xffff); be16 (s, 0x7fff); // points and contours, plain and composite
            be16 (s, 2); for (int i = 0; i < 5; ++i) be16 (s, 0);
            be16 (s, 0xffff); be16 (s, 16);                                          // component elements, depth
        }
        else
        {
            be32 (s, 0x00005000); be16 (s, numGlyphs);
        }
    }
    {
        auto& s = t.add ("name");
        const auto family = juce::String ("Odd Square");
        be16 (s, 0); be16 (s, 1); be16 (s, 18);
        be16 (s, 3); be16 (s, 1); be16 (s, 0x409); be16 (s, 1); be16 (s, family.length() * 2); be16 (s, 0);
        for (auto c : family) be16 (s, (int) c);
    }
}

/** A simple glyph of one closed contour through the given on-curve points. */
inline juce::MemoryBlock simpleGlyph (const std::vector<juce::Point<int>>& points)
{
    int xMin = 0x7fff, yMin = 0x7fff, xMax = -0x7fff, yMax = -0x7fff;

    for (const auto& p : points)
    {
        xMin = juce::jmin (xMin, p.x); xMax = juce::jmax (xMax, p.x);
        yMin = juce::jmin (yMin, p.y); yMax = juce::jmax (yMax, p.y);
    }

    // One contour and its bounding box (FreeType places the outline by the left side bearing,
    // which trueTypeFont makes the box's left edge).
    juce::MemoryOutputStream g;
    be16 (g, 1); be16 (g, xMin); be16 (g, yMin); be16 (g, xMax); be16 (g, yMax);
    be16 (g, (int) points.size() - 1); be16 (g, 0);                                // last point, no instructions

    for (size_t i = 0; i < points.size(); ++i)
        g.writeByte (1);                                                           // on the curve, 16-bit deltas

    juce::Point<int> previous;
    for (const auto& p : points) { be16 (g, p.x - previous.x); previous.x = p.x; }
    previous = {};
    for (const auto& p : points) { be16 (g, p.y - previous.y); previous.y = p.y; }

    return g.getMemoryBlock();
}

inline std::vector<juce::Point<int>> square() { return { { 50, 0 }, { 550, 0 }, { 550, 700 }, { 50, 700 } }; }

/** A composite glyph of count copies of one glyph. */
inline juce::MemoryBlock compositeGlyph (int component, int count)
{
    juce::MemoryOutputStream g;
    be16 (g, -1); be16 (g, 0); be16 (g, 0); be16 (g, 600); be16 (g, 700);

    for (int i = 0; i < count; ++i)
    {
        be16 (g, 0x0001 | 0x0002 | (i + 1 < count ? 0x0020 : 0)); // word offsets as x/y, more follow
        be16 (g, component); be16 (g, 0); be16 (g, 0);
    }

    return g.getMemoryBlock();
}

/** A TrueType face of the given glyphs (glyph 0 is added, empty). */
inline juce::MemoryBlock trueTypeFont (const std::vector<juce::MemoryBlock>& glyphs, const std::vector<MappedRange>& map, bool kerning = false)
{
    Tables t;
    const auto numGlyphs = (int) glyphs.size() + 1;
    auto& glyf = t.add ("glyf");
    std::vector<juce::int64> offsets { 0, 0 };
    std::vector<int> leftSideBearings { 0 };

    for (const auto& glyph : glyphs)
    {
        const auto* bytes = static_cast<const juce::uint8*> (glyph.getData());
        leftSideBearings.push_back (glyph.getSize() >= 10 ? (juce::int16) ((bytes[2] << 8) | bytes[3]) : 0);
        glyf.write (glyph.getData(), glyph.getSize());

        while (glyf.getDataSize() % 4 != 0)
            glyf.writeByte (0);

        offsets.push_back ((juce::int64) glyf.getDataSize());
    }

    auto& loca = t.add ("loca");
    for (auto offset : offsets) be32 (loca, offset);

    addCommonTables (t, numGlyphs, map, kerning, true, true, leftSideBearings);
    return t.build (0x00010000);
}

/** A TrueType face mapping first..last to one square glyph, optionally kerned with itself. */
inline juce::MemoryBlock squareFont (juce::uint32 first, juce::uint32 last, bool kerning)
{
    return trueTypeFont ({ simpleGlyph (square()) }, { { first, last, 1 } }, kerning);
}

/** "A" made of fanOut copies of a glyph made of fanOut copies of ... (levels deep) of a square,
    or of an empty glyph; "B" is a square. */
inline juce::MemoryBlock compositeFanOutFont (int fanOut, int levels, bool emptyLeaves = false)
{
    std::vector<juce::MemoryBlock> glyphs { simpleGlyph (square()), emptyLeaves ? juce::MemoryBlock() : simpleGlyph (square()) };

    for (int level = 0; level < levels; ++level)
        glyphs.push_back (compositeGlyph ((int) glyphs.size(), fanOut));

    return trueTypeFont (glyphs, { { 'A', 'A', (juce::uint32) glyphs.size() }, { 'B', 'B', 1 } });
}

/** "A" as one contour of the given number of points: a zigzag between bottom and top (every
    scan line between them crosses all its edges) or a round outline (every one crosses two);
    "B" is a square. */
inline juce::MemoryBlock manyPointFont (int points, bool zigzag, int bottom = 0, int top = 700)
{
    std::vector<juce::Point<int>> outline;

    for (int i = 0; i < points; ++i)
    {
        if (zigzag)
        {
            outline.push_back ({ 50 + (500 * (i / 2)) / juce::jmax (1, points / 2), (i % 2) == 0 ? bottom : top });
        }
        else
        {
            const auto angle = juce::MathConstants<double>::twoPi * i / points;
            outline.push_back ({ (int) std::lround (300 + 250 * std::cos (angle)), (int) std::lround (350 + 350 * std::sin (angle)) });
        }
    }

    return trueTypeFont ({ simpleGlyph (outline), simpleGlyph (square()) }, { { 'A', 'A', 1 }, { 'B', 'B', 2 } });
}

/** count glyphs, each a composite of one round outline of 4,096 points, mapped from U+4E00 on. */
inline juce::MemoryBlock manyLargeGlyphsFont (int count)
{
    std::vector<juce::Point<int>> round;

    for (int i = 0; i < 4096; ++i)
    {
        const auto angle = juce::MathConstants<double>::twoPi * i / 4096;
        round.push_back ({ (int) std::lround (300 + 250 * std::cos (angle)), (int) std::lround (350 + 350 * std::sin (angle)) });
    }

    std::vector<juce::MemoryBlock> glyphs { simpleGlyph (square()), simpleGlyph (round) };
    std::vector<MappedRange> map { { 'B', 'B', 1 } };

    for (int i = 0; i < count; ++i)
    {
        glyphs.push_back (compositeGlyph (2, 1));
        map.push_back ({ 0x4e00u + (juce::uint32) i, 0x4e00u + (juce::uint32) i, (juce::uint32) glyphs.size() });
    }

    return trueTypeFont (glyphs, map);
}

//==============================================================================
/** The number as a CFF charstring operand of three bytes. */
inline void charstringNumber (juce::MemoryOutputStream& out, int v)
{
    out.writeByte (28);
    be16 (out, v);
}

/** A CFF INDEX of the given elements, with 4-byte offsets. */
inline void cffIndex (juce::MemoryOutputStream& out, const std::vector<juce::MemoryBlock>& elements)
{
    be16 (out, (int) elements.size());

    if (elements.empty())
        return;

    out.writeByte (4);
    juce::int64 offset = 1;
    be32 (out, offset);

    for (const auto& e : elements)
        be32 (out, offset += (juce::int64) e.getSize());

    for (const auto& e : elements)
        out.write (e.getData(), e.getSize());
}

inline juce::MemoryBlock block (const juce::MemoryOutputStream& out) { return out.getMemoryBlock(); }

/** An OpenType face with CFF outlines: "A" and "B" are squares, and "A" first calls local
    subroutine 0, which calls subroutine 1 fanOut times, which calls subroutine 2 fanOut times
    ... down to subroutine depth - 1, which returns. */
inline juce::MemoryBlock cffFanOutFont (int fanOut, int depth)
{
    const auto bias = 107; // fewer than 1240 subroutines
    std::vector<juce::MemoryBlock> subroutines;

    for (int level = 0; level < depth; ++level)
    {
        juce::MemoryOutputStream s;

        if (level + 1 < depth)
        {
            for (int i = 0; i < fanOut; ++i)
            {
                charstringNumber (s, level + 1 - bias);
                s.writeByte (10);                                   // callsubr
            }
        }

        s.writeByte (11);                                           // return
        subroutines.push_back (block (s));
    }

    const auto squareProgram = [&] (bool callsSubroutines)
    {
        juce::MemoryOutputStream c;

        if (callsSubroutines && depth > 0)
        {
            charstringNumber (c, 0 - bias);
            c.writeByte (10);
        }

        charstringNumber (c, 50); charstringNumber (c, 0); c.writeByte (21);    // rmoveto
        charstringNumber (c, 500); charstringNumber (c, 0); c.writeByte (5);    // rlineto
        charstringNumber (c, 0); charstringNumber (c, 700); c.writeByte (5);
        charstringNumber (c, -500); charstringNumber (c, 0); c.writeByte (5);
        c.writeByte (14);                                                       // endchar
        return block (c);
    };

    juce::MemoryOutputStream notdef;
    notdef.writeByte (14);
    const std::vector<juce::MemoryBlock> charStrings { block (notdef), squareProgram (true), squareProgram (false) };

    // Fixed-size DICT operands, so that offsets can be written before what they point at is.
    const auto dictNumber = [] (juce::MemoryOutputStream& out, juce::int64 v) { out.writeByte (29); be32 (out, v); };
    const juce::String name ("OddCff");

    juce::MemoryOutputStream charStringsIndex, subrsIndex;
    cffIndex (charStringsIndex, charStrings);
    cffIndex (subrsIndex, subroutines);

    const juce::int64 topDictSize = 5 + 1 + 5 + 5 + 1;
    const juce::int64 header = 4, nameIndex = 2 + 1 + 8 + name.length(), topIndex = 2 + 1 + 8 + topDictSize, emptyIndex = 2;
    const auto charStringsOffset = header + nameIndex + topIndex + 2 * emptyIndex;
    const auto privateOffset = charStringsOffset + (juce::int64) charStringsIndex.getDataSize();
    const juce::int64 privateSize = 5 + 1;

    juce::MemoryOutputStream top;
    dictNumber (top, charStringsOffset); top.writeByte (17);
    dictNumber (top, privateSize); dictNumber (top, privateOffset); top.writeByte (18);

    juce::MemoryOutputStream privateDict;
    dictNumber (privateDict, privateSize); privateDict.writeByte (19); // local subroutines right after

    juce::MemoryOutputStream nameElement;
    nameElement << name;

    Tables t;
    auto& cff = t.add ("CFF ");
    cff.writeByte (1); cff.writeByte (0); cff.writeByte (4); cff.writeByte (4);
    cffIndex (cff, { block (nameElement) });
    cffIndex (cff, { block (top) });
    cffIndex (cff, {});                                                          // strings
    cffIndex (cff, {});                                                          // global subroutines
    jassert ((juce::int64) cff.getDataSize() == charStringsOffset);
    cff << charStringsIndex.getMemoryBlock();
    cff << privateDict.getMemoryBlock();
    cff << subrsIndex.getMemoryBlock();

    addCommonTables (t, 3, { { 'A', 'A', 1 }, { 'B', 'B', 2 } }, false, false, false);
    return t.build (0x4f54544f); // "OTTO"
}

//==============================================================================
struct SfntTable { juce::String tag; const juce::uint8* data; juce::uint32 size; };

inline std::vector<SfntTable> tablesOf (const juce::MemoryBlock& font)
{
    const auto* bytes = static_cast<const juce::uint8*> (font.getData());
    const auto read32 = [] (const juce::uint8* p) { return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3]; };
    std::vector<SfntTable> tables;

    for (int i = 0; i < ((bytes[4] << 8) | bytes[5]); ++i)
    {
        const auto* entry = bytes + 12 + 16 * i;
        tables.push_back ({ juce::String (reinterpret_cast<const char*> (entry), 4), bytes + read32 (entry + 8), read32 (entry + 12) });
    }

    return tables;
}

/** The font as WOFF, each table compressed, with a table "zzzz" of padding zero bytes added
    (none when padding is 0); totalSfntSize is what the tables inflate to. The padding is never
    held in memory whole. */
inline juce::MemoryBlock asWoff (const juce::MemoryBlock& font, juce::uint32 padding)
{
    auto tables = tablesOf (font);

    if (padding > 0)
        tables.push_back ({ "zzzz", nullptr, padding });

    std::vector<juce::MemoryBlock> compressed;
    juce::int64 totalSfntSize = 12 + 16 * (juce::int64) tables.size();
    const std::vector<juce::uint8> zeros (1 << 20, 0);

    for (const auto& table : tables)
    {
        juce::MemoryOutputStream deflated;
        {
            juce::GZIPCompressorOutputStream zlib (deflated, 9); // zlib's own format, as WOFF wants

            if (table.data != nullptr)
                zlib.write (table.data, table.size);
            else
                for (juce::uint32 left = table.size; left > 0; left -= juce::jmin (left, (juce::uint32) zeros.size()))
                    zlib.write (zeros.data(), juce::jmin (left, (juce::uint32) zeros.size()));
        }

        auto out = deflated.getMemoryBlock();

        if (out.getSize() >= table.size && table.data != nullptr) // stored as it is when compressing does not help
            out = juce::MemoryBlock (table.data, table.size);

        compressed.push_back (out);
        totalSfntSize += (table.size + 3) & ~3u;
    }

    juce::MemoryOutputStream body;
    juce::int64 offset = 44 + 20 * (juce::int64) tables.size();
    juce::MemoryOutputStream directory;

    for (size_t i = 0; i < tables.size(); ++i)
    {
        directory.write (tables[i].tag.toRawUTF8(), 4);
        be32 (directory, offset);
        be32 (directory, (juce::int64) compressed[i].getSize());
        be32 (directory, tables[i].size);
        be32 (directory, 0);
        body << compressed[i];

        while (body.getDataSize() % 4 != 0)
            body.writeByte (0);

        offset = 44 + 20 * (juce::int64) tables.size() + (juce::int64) body.getDataSize();
    }

    juce::MemoryOutputStream woff;
    be32 (woff, 0x774f4646);
    woff.write (font.getData(), 4);                                  // flavour
    be32 (woff, 44 + (juce::int64) directory.getDataSize() + (juce::int64) body.getDataSize());
    be16 (woff, (int) tables.size()); be16 (woff, 0);
    be32 (woff, totalSfntSize);
    be16 (woff, 1); be16 (woff, 0);                                  // version
    for (int i = 0; i < 5; ++i) be32 (woff, 0);                      // no metadata, no private data
    woff << directory.getMemoryBlock() << body.getMemoryBlock();
    return woff.getMemoryBlock();
}
/** The font as the only face of a collection (TTC). */
inline juce::MemoryBlock asCollection (const juce::MemoryBlock& font)
{
    juce::MemoryBlock face (font);
    auto* bytes = static_cast<juce::uint8*> (face.getData());

    // Table offsets count from the start of the file, which the collection's header now leads.
    for (int i = 0; i < ((bytes[4] << 8) | bytes[5]); ++i)
    {
        auto* offset = bytes + 12 + 16 * i + 8;
        const auto moved = (((juce::uint32) offset[0] << 24) | ((juce::uint32) offset[1] << 16) | ((juce::uint32) offset[2] << 8) | offset[3]) + 16;
        for (int b = 0; b < 4; ++b)
            offset[b] = (juce::uint8) (moved >> (24 - 8 * b));
    }

    juce::MemoryOutputStream collection;
    collection.write ("ttcf", 4);
    be32 (collection, 0x00010000); be32 (collection, 1); be32 (collection, 16);
    collection << face;
    return collection.getMemoryBlock();
}

/** A bitmap font (BDF) of one 8 x 8 "A". */
inline juce::MemoryBlock bitmapFont()
{
    juce::String bdf ("STARTFONT 2.1\nFONT -misc-odd-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
                      "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\n"
                      "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n");

    for (int row = 0; row < 8; ++row)
        bdf << "FF\n";

    bdf << "ENDCHAR\nENDFONT\n";
    return { bdf.toRawUTF8(), bdf.getNumBytesAsUTF8() };
}
} // namespace crafted

/** A TrueType font of a few hundred bytes: one square glyph, a character map of one group that
    maps [first, last] to it (format 13), and optionally a kerning pair of that glyph with itself. */
inline juce::MemoryBlock makeCraftedFont (juce::uint32 first, juce::uint32 last, bool kerning)
{
    return crafted::squareFont (first, last, kerning);
}
} // namespace zov
