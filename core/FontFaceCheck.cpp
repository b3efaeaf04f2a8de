#include "core/FontFaceCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
 #include FT_MODULE_H
 #include FT_TRUETYPE_TABLES_H
 #include FT_TRUETYPE_TAGS_H
 #include FT_FONT_FORMATS_H
#endif

namespace zov
{
namespace
{
using Byte = juce::uint8;

juce::uint32 be16 (const Byte* p) { return (juce::uint32) ((p[0] << 8) | p[1]); }
juce::uint32 be32 (const Byte* p) { return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3]; }

//==============================================================================
// WOFF and WOFF2 hold compressed tables that FreeType inflates into one font in memory at every
// open: the sizes their directories declare must stay within the cap.
bool readBase128 (const Byte* data, size_t size, size_t& pos, juce::uint64& value)
{
    value = 0;

    for (int i = 0; i < 5; ++i)
    {
        if (pos >= size)
            return false;

        const auto b = data[pos++];

        if (i == 0 && b == 0x80)
            return false; // leading zeros are not allowed

        value = (value << 7) | (b & 0x7f);

        if ((b & 0x80) == 0)
            return value <= 0xffffffffu;
    }

    return false;
}

bool inflatesWithin (const Byte* data, size_t size, juce::int64 cap)
{
    if (size < 4)
        return true;

    const auto signature = be32 (data);
    const auto limit = (juce::uint64) cap;

    if (signature == 0x774f4646) // "wOFF"
    {
        if (size < 44 || be32 (data + 16) > limit)
            return false;

        const auto numTables = be16 (data + 12);
        juce::uint64 total = 12 + 16 * (juce::uint64) numTables;

        for (juce::uint32 i = 0; i < numTables; ++i)
        {
            const auto entry = 44 + 20 * (size_t) i;

            if (entry + 20 > size)
                return false;

            total += ((juce::uint64) be32 (data + entry + 12) + 3) & ~(juce::uint64) 3;

            if (total > limit)
                return false;
        }

        return true;
    }

    if (signature == 0x774f4632) // "wOF2"
    {
        if (size < 48 || be32 (data + 16) > limit)
            return false;

        const auto numTables = be16 (data + 12);
        juce::uint64 inflated = 12 + 16 * (juce::uint64) numTables, decompressed = 0;
        size_t pos = 48;

        for (juce::uint32 i = 0; i < numTables; ++i)
        {
            if (pos >= size)
                return false;

            const auto flags = data[pos++];
            const auto knownTag = flags & 0x3f;

            if (knownTag == 0x3f)
                pos += 4;

            juce::uint64 original = 0, transformed = 0;

            if (! readBase128 (data, size, pos, original))
                return false;

            // glyf and loca are transformed unless their version says not; every other table
            // only when its version is not zero.
            const auto version = (flags >> 6) & 3;
            const auto isGlyfOrLoca = knownTag == 10 || knownTag == 11;
            const auto isTransformed = isGlyfOrLoca ? version == 0 : version != 0;

            if (isTransformed && ! readBase128 (data, size, pos, transformed))
                return false;

            inflated += (original + 3) & ~(juce::uint64) 3;
            decompressed += isTransformed ? transformed : original;

            if (inflated > limit || decompressed > limit)
                return false;
        }

        return true;
    }

    return true;
}

#if JUCE_LINUX || JUCE_BSD
//==============================================================================
// A FreeType whose allocations stop at a cap: whatever a face's tables make it build, opening
// and loading fail instead of taking the machine's memory.
struct CappedMemory
{
    size_t used = 0;
    size_t limit = FontFaceCheck::maxFreeTypeMemory;
    FT_MemoryRec_ record {};

    static constexpr size_t header = 16;

    static CappedMemory& of (FT_Memory memory) { return *static_cast<CappedMemory*> (memory->user); }

    static void* allocate (FT_Memory memory, long size)
    {
        auto& self = of (memory);

        if (size <= 0 || (size_t) size > self.limit - self.used)
            return nullptr;

        auto* block = static_cast<Byte*> (std::malloc ((size_t) size + header));

        if (block == nullptr)
            return nullptr;

        std::memcpy (block, &size, sizeof (size));
        self.used += (size_t) size;
        return block + header;
    }

    static void release (FT_Memory memory, void* pointer)
    {
        if (pointer == nullptr)
            return;

        auto* block = static_cast<Byte*> (pointer) - header;
        long size = 0;
        std::memcpy (&size, block, sizeof (size));
        of (memory).used -= (size_t) size;
        std::free (block);
    }

    static void* reallocate (FT_Memory memory, long, long newSize, void* pointer)
    {
        if (pointer == nullptr)
            return allocate (memory, newSize);

        auto& self = of (memory);
        auto* block = static_cast<Byte*> (pointer) - header;
        long oldSize = 0;
        std::memcpy (&oldSize, block, sizeof (oldSize));

        if (newSize <= 0 || (newSize > oldSize && (size_t) (newSize - oldSize) > self.limit - self.used))
            return nullptr;

        auto* grown = static_cast<Byte*> (std::realloc (block, (size_t) newSize + header));

        if (grown == nullptr)
            return nullptr;

        self.used = self.used - (size_t) oldSize + (size_t) newSize;
        std::memcpy (grown, &newSize, sizeof (newSize));
        return grown + header;
    }

    CappedMemory()
    {
        record.user = this;
        record.alloc = allocate;
        record.free = release;
        record.realloc = reallocate;
    }
};

struct CappedLibrary
{
    CappedLibrary()
    {
        if (FT_New_Library (&memory.record, &library) == 0)
        {
            FT_Add_Default_Modules (library);
            FT_Set_Default_Properties (library);
        }
        else
        {
            library = nullptr;
        }
    }

    ~CappedLibrary()
    {
        if (face != nullptr)
            FT_Done_Face (face);

        if (library != nullptr)
            FT_Done_Library (library);
    }

    CappedMemory memory;
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CappedLibrary)
};

std::vector<Byte> loadTable (FT_Face face, FT_ULong tag)
{
    FT_ULong length = 0;

    if (FT_Load_Sfnt_Table (face, tag, 0, nullptr, &length) != 0 || length == 0)
        return {};

    std::vector<Byte> table (length);

    if (FT_Load_Sfnt_Table (face, tag, 0, table.data(), &length) != 0)
        return {};

    return table;
}

bool hasTable (FT_Face face, FT_ULong tag)
{
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table (face, tag, 0, nullptr, &length) == 0 && length > 0;
}

//==============================================================================
// Composite glyphs: FreeType loads every component of a composite, recursively, each time the
// glyph is loaded, so a few kilobytes of components that each refer to many others expand to
// billions. Each glyph's expansion is counted from the glyf table with every glyph's counts
// computed once, before FreeType is let loose on it.
class CompositeCheck
{
public:
    CompositeCheck (std::vector<Byte> glyfTable, std::vector<Byte> locaTable, bool longOffsets, juce::uint32 numGlyphs)
        : glyf (std::move (glyfTable)), loca (std::move (locaTable)), longLoca (longOffsets), expansions (numGlyphs)
    {
    }

    bool allWithinLimits()
    {
        for (juce::uint32 g = 0; g < expansions.size(); ++g)
            if (! expand (g, 0))
                return false;

        return true;
    }

private:
    struct Expansion
    {
        enum class State : Byte { unknown, inProgress, done } state = State::unknown;
        juce::uint32 points = 0, contours = 0, components = 0;
        int height = 0; // the deepest nesting of components below
    };

    // Where glyph g lies in glyf; an entry past the table reads as an empty glyph, as FreeType
    // treats it.
    bool glyphRange (juce::uint32 g, size_t& start, size_t& end) const
    {
        const size_t entry = longLoca ? 4 : 2;

        if ((size_t) (g + 2) * entry > loca.size())
            return false;

        start = longLoca ? be32 (loca.data() + g * 4) : 2 * (size_t) be16 (loca.data() + g * 2);
        end = longLoca ? be32 (loca.data() + g * 4 + 4) : 2 * (size_t) be16 (loca.data() + g * 2 + 2);
        return start < end && end <= glyf.size() && end - start >= 10;
    }

    bool expand (juce::uint32 g, int depth)
    {
        auto& e = expansions[g];

        if (e.state == Expansion::State::done)
            return true;

        if (e.state == Expansion::State::inProgress || depth > FontFaceCheck::maxCompositeDepth)
            return false; // a loop, or nesting deeper than fonts use

        e.state = Expansion::State::inProgress;
        size_t start = 0, end = 0;
        juce::uint64 points = 0, contours = 0, components = 0;
        int height = 0;

        if (glyphRange (g, start, end))
        {
            const auto* glyph = glyf.data() + start;
            const auto numberOfContours = (juce::int16) be16 (glyph);

            if (numberOfContours >= 0)
            {
                contours = (juce::uint64) numberOfContours;

                if (numberOfContours > 0 && 10 + 2 * (size_t) numberOfContours <= end - start)
                    points = be16 (glyph + 10 + 2 * (numberOfContours - 1)) + 1u;
            }
            else
            {
                size_t pos = start + 10;

                for (;;)
                {
                    if (pos + 4 > end)
                        break;

                    const auto flags = be16 (glyf.data() + pos);
                    const auto child = be16 (glyf.data() + pos + 2);
                    pos += 4 + ((flags & 0x0001) != 0 ? 4 : 2);

                    if ((flags & 0x0008) != 0)      pos += 2;
                    else if ((flags & 0x0040) != 0) pos += 4;
                    else if ((flags & 0x0080) != 0) pos += 8;

                    if (child >= expansions.size())
                        return false;

                    if (! expand (child, depth + 1))
                        return false;

                    const auto& c = expansions[child];
                    points += c.points;
                    contours += c.contours;
                    components += 1u + (juce::uint64) c.components;
                    height = std::max (height, c.height + 1);

                    if (components > (juce::uint64) FontFaceCheck::maxComponentsPerGlyph || height > FontFaceCheck::maxCompositeDepth)
                        return false;

                    if ((flags & 0x0020) == 0)
                        break;
                }
            }
        }

        if (points > (juce::uint64) FontFaceCheck::maxPointsPerGlyph || contours > (juce::uint64) FontFaceCheck::maxContoursPerGlyph)
            return false;

        e = { Expansion::State::done, (juce::uint32) points, (juce::uint32) contours, (juce::uint32) components, height };
        return true;
    }

    std::vector<Byte> glyf, loca;
    bool longLoca;
    std::vector<Expansion> expansions;
};

bool compositesAreBounded (FT_Face face)
{
    const auto head = loadTable (face, TTAG_head);
    const auto maxp = loadTable (face, TTAG_maxp);

    if (head.size() < 54 || maxp.size() < 6)
        return false;

    CompositeCheck check (loadTable (face, TTAG_glyf), loadTable (face, TTAG_loca), be16 (head.data() + 50) != 0, be16 (maxp.data() + 4));
    return check.allWithinLimits();
}

//==============================================================================
// CFF charstrings: a glyph's program calls subroutines that call others, up to ten deep, so a
// few kilobytes can run billions of operators for one glyph. Every glyph's program is run here
// counting operators, with what decides the walk followed exactly (the subroutine numbers on
// the stack, the stem count that sizes hint masks); programs that compute a subroutine number
// or hold arithmetic, which fonts do not use, are refused rather than followed.
struct CffIndex
{
    const Byte* offsets = nullptr;
    const Byte* data = nullptr; // the byte before the first element, as offsets count from 1
    juce::uint32 count = 0;
    int offSize = 0;
    size_t dataSize = 0;

    bool element (juce::uint32 i, const Byte*& start, size_t& length) const
    {
        if (i >= count)
            return false;

        const auto read = [this] (juce::uint32 k)
        {
            juce::uint32 v = 0;
            for (int b = 0; b < offSize; ++b)
                v = (v << 8) | offsets[(size_t) k * (size_t) offSize + (size_t) b];
            return v;
        };

        const auto from = read (i), to = read (i + 1);

        if (from < 1 || to < from || to - 1 > dataSize)
            return false;

        start = data + from;
        length = to - from;
        return true;
    }
};

bool readIndex (const std::vector<Byte>& table, size_t pos, CffIndex& index, size_t* after = nullptr)
{
    index = {};

    if (pos + 2 > table.size())
        return false;

    index.count = be16 (table.data() + pos);

    if (index.count == 0)
    {
        if (after != nullptr)
            *after = pos + 2;

        return true;
    }

    if (pos + 3 > table.size())
        return false;

    index.offSize = table[pos + 2];

    if (index.offSize < 1 || index.offSize > 4)
        return false;

    const auto offsetsStart = pos + 3;
    const auto offsetsSize = ((size_t) index.count + 1) * (size_t) index.offSize;

    if (offsetsStart + offsetsSize > table.size())
        return false;

    index.offsets = table.data() + offsetsStart;
    index.data = table.data() + offsetsStart + offsetsSize - 1;
    index.dataSize = table.size() - (offsetsStart + offsetsSize);

    if (after != nullptr)
    {
        juce::uint32 last = 0;
        for (int b = 0; b < index.offSize; ++b)
            last = (last << 8) | index.offsets[(size_t) index.count * (size_t) index.offSize + (size_t) b];

        if (last < 1 || last - 1 > index.dataSize)
            return false;

        *after = offsetsStart + offsetsSize + last - 1;
    }

    return true;
}

// The integer operands of the DICT operators wanted (real numbers are skipped).
struct DictEntry { int op; std::vector<juce::int64> operands; };

std::vector<DictEntry> readDict (const Byte* p, size_t size)
{
    std::vector<DictEntry> entries;
    std::vector<juce::int64> operands;
    size_t i = 0;

    while (i < size)
    {
        const auto b = p[i];

        if (b <= 21)
        {
            auto op = (int) b;
            ++i;

            if (b == 12)
            {
                if (i >= size)
                    break;

                op = 1200 + p[i++];
            }

            entries.push_back ({ op, operands });
            operands.clear();
        }
        else if (b == 28 && i + 3 <= size)
        {
            operands.push_back ((juce::int16) be16 (p + i + 1));
            i += 3;
        }
        else if (b == 29 && i + 5 <= size)
        {
            operands.push_back ((juce::int32) be32 (p + i + 1));
            i += 5;
        }
        else if (b == 30)
        {
            ++i;
            while (i < size && (p[i] & 0x0f) != 0x0f && (p[i] & 0xf0) != 0xf0)
                ++i;
            ++i;
            operands.push_back (0);
        }
        else if (b >= 32 && b <= 246)
        {
            operands.push_back ((juce::int64) b - 139);
            ++i;
        }
        else if (b >= 247 && b <= 250 && i + 2 <= size)
        {
            operands.push_back (((juce::int64) b - 247) * 256 + p[i + 1] + 108);
            i += 2;
        }
        else if (b >= 251 && b <= 254 && i + 2 <= size)
        {
            operands.push_back (-((juce::int64) b - 251) * 256 - p[i + 1] - 108);
            i += 2;
        }
        else
        {
            break; // a damaged DICT: what was read so far stands
        }

        if (operands.size() > 48)
            break;
    }

    return entries;
}

const DictEntry* findEntry (const std::vector<DictEntry>& dict, int op)
{
    for (const auto& entry : dict)
        if (entry.op == op)
            return &entry;

    return nullptr;
}

juce::int32 subroutineBias (juce::uint32 count)
{
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

class CharstringWalk
{
public:
    CharstringWalk (const CffIndex& global, const CffIndex& local) : globalSubrs (global), localSubrs (local) {}

    // Operators run by one glyph's program; -1 when it is refused or runs over the limit.
    juce::int64 run (const Byte* program, size_t length)
    {
        operators = 0;
        stems = 0;
        depth = 0;
        stackSize = 0;
        ended = false;
        return walk (program, length) ? operators : -1;
    }

    bool usedSeac = false;

private:
    bool count (juce::int64 amount = 1)
    {
        operators += amount;
        return operators <= FontFaceCheck::maxCharstringOperatorsPerGlyph;
    }

    bool push (double v)
    {
        if (stackSize >= 48)
            return false;

        stack[stackSize++] = v;
        return true;
    }

    bool walk (const Byte* p, size_t n)
    {
        size_t i = 0;

        while (i < n && ! ended)
        {
            const auto b = p[i];

            if (b >= 32 || b == 28)
            {
                double v = 0;

                if (b == 28)                   { if (i + 3 > n) return false; v = (juce::int16) be16 (p + i + 1); i += 3; }
                else if (b <= 246)             { v = b - 139; i += 1; }
                else if (b <= 250)             { if (i + 2 > n) return false; v = (b - 247) * 256 + p[i + 1] + 108; i += 2; }
                else if (b <= 254)             { if (i + 2 > n) return false; v = -(b - 251) * 256 - p[i + 1] - 108; i += 2; }
                else                           { if (i + 5 > n) return false; v = (juce::int32) be32 (p + i + 1) / 65536.0; i += 5; }

                if (! push (v))
                    return false;

                continue;
            }

            ++i;

            if (! count())
                return false;

            switch (b)
            {
                case 1: case 3: case 18: case 23: // stems
                    stems += stackSize / 2;
                    stackSize = 0;
                    break;

                case 19: case 20: // hintmask, cntrmask: the mask has a bit per stem so far
                    stems += stackSize / 2;
                    stackSize = 0;
                    i += (size_t) (stems + 7) / 8;

                    if (! count (stems))
                        return false;

                    break;

                case 10: case 29: // callsubr, callgsubr
                {
                    const auto& subrs = b == 10 ? localSubrs : globalSubrs;

                    if (stackSize == 0 || depth >= 10)
                        return false;

                    const auto number = stack[--stackSize];

                    if (number != (double) (juce::int32) number)
                        return false;

                    const Byte* start = nullptr;
                    size_t length = 0;
                    const auto k = (juce::int64) number + subroutineBias (subrs.count);

                    if (k < 0 || ! subrs.element ((juce::uint32) k, start, length))
                        return false;

                    ++depth;
                    const auto ok = walk (start, length);
                    --depth;

                    if (! ok)
                        return false;

                    break;
                }

                case 11: // return
                    return true;

                case 14: // endchar; four operands more make it an accented glyph of two others
                    usedSeac = usedSeac || stackSize >= 4;
                    ended = true;
                    return true;

                case 4: case 5: case 6: case 7: case 8: case 21: case 22:
                case 24: case 25: case 26: case 27: case 30: case 31:
                    stackSize = 0;
                    break;

                case 12:
                {
                    if (i >= n)
                        return false;

                    const auto op = p[i++];

                    // Flex and dotsection draw or do nothing; the rest compute or store values.
                    if (op != 0 && (op < 34 || op > 37))
                        return false;

                    stackSize = 0;
                    break;
                }

                default:
                    return false; // reserved, or blend and vsindex of CFF2
            }
        }

        return true;
    }

    const CffIndex& globalSubrs;
    const CffIndex& localSubrs;
    juce::int64 operators = 0;
    int stems = 0, depth = 0, stackSize = 0;
    bool ended = false;
    double stack[48] {};
};

bool readPrivateSubrs (const std::vector<Byte>& cff, const DictEntry* privateEntry, CffIndex& subrs)
{
    subrs = {};

    if (privateEntry == nullptr)
        return true;

    if (privateEntry->operands.size() < 2)
        return false;

    const auto size = privateEntry->operands[0], offset = privateEntry->operands[1];

    if (size < 0 || offset < 0 || (juce::uint64) (offset + size) > cff.size())
        return false;

    const auto privateDict = readDict (cff.data() + offset, (size_t) size);

    if (const auto* subrsEntry = findEntry (privateDict, 19); subrsEntry != nullptr && ! subrsEntry->operands.empty())
    {
        const auto at = offset + subrsEntry->operands.back();

        if (at < 0 || ! readIndex (cff, (size_t) at, subrs))
            return false;
    }

    return true;
}

bool charstringsAreBounded (const std::vector<Byte>& cff)
{
    if (cff.size() < 4 || cff[0] != 1)
        return false;

    CffIndex names, topDicts, strings, globalSubrs, charStrings;
    size_t pos = cff[2];

    if (! readIndex (cff, pos, names, &pos) || ! readIndex (cff, pos, topDicts, &pos)
        || ! readIndex (cff, pos, strings, &pos) || ! readIndex (cff, pos, globalSubrs))
        return false;

    const Byte* topStart = nullptr;
    size_t topLength = 0;

    if (! topDicts.element (0, topStart, topLength))
        return false;

    const auto top = readDict (topStart, topLength);
    const auto* charStringsEntry = findEntry (top, 17);

    if (charStringsEntry == nullptr || charStringsEntry->operands.empty() || charStringsEntry->operands.back() < 0
        || ! readIndex (cff, (size_t) charStringsEntry->operands.back(), charStrings))
        return false;

    // The local subroutines of each glyph: one Private DICT, or in a CID-keyed font the one of
    // the font DICT its FDSelect entry names.
    std::vector<CffIndex> localSubrs (1);
    std::vector<Byte> fdOfGlyph;
    const auto* fdArrayEntry = findEntry (top, 1236);
    const auto* fdSelectEntry = findEntry (top, 1237);

    if (fdArrayEntry != nullptr || fdSelectEntry != nullptr)
    {
        CffIndex fontDicts;

        if (fdArrayEntry == nullptr || fdSelectEntry == nullptr || fdArrayEntry->operands.empty() || fdSelectEntry->operands.empty()
            || fdArrayEntry->operands.back() < 0 || ! readIndex (cff, (size_t) fdArrayEntry->operands.back(), fontDicts)
            || fontDicts.count == 0 || fontDicts.count > 256)
            return false;

        localSubrs.resize (fontDicts.count);

        for (juce::uint32 fd = 0; fd < fontDicts.count; ++fd)
        {
            const Byte* start = nullptr;
            size_t length = 0;

            if (! fontDicts.element (fd, start, length) || ! readPrivateSubrs (cff, findEntry (readDict (start, length), 18), localSubrs[fd]))
                return false;
        }

        const auto at = (size_t) juce::jmax ((juce::int64) 0, fdSelectEntry->operands.back());

        if (at >= cff.size())
            return false;

        fdOfGlyph.assign (charStrings.count, 0);

        if (cff[at] == 0)
        {
            if (at + 1 + charStrings.count > cff.size())
                return false;

            std::copy (cff.begin() + (long) at + 1, cff.begin() + (long) (at + 1 + charStrings.count), fdOfGlyph.begin());
        }
        else if (cff[at] == 3)
        {
            if (at + 3 > cff.size())
                return false;

            const auto ranges = be16 (cff.data() + at + 1);

            if (at + 3 + 3 * (size_t) ranges + 2 > cff.size())
                return false;

            for (juce::uint32 r = 0; r < ranges; ++r)
            {
                const auto* range = cff.data() + at + 3 + 3 * r;
                const auto first = be16 (range), next = be16 (range + 3);

                for (auto g = first; g < next && g < charStrings.count; ++g)
                    fdOfGlyph[g] = range[2];
            }
        }
        else
        {
            return false;
        }
    }
    else if (! readPrivateSubrs (cff, findEntry (top, 18), localSubrs[0]))
    {
        return false;
    }

    juce::int64 total = 0, largest = 0;
    bool usedSeac = false;

    for (juce::uint32 g = 0; g < charStrings.count; ++g)
    {
        const Byte* program = nullptr;
        size_t length = 0;

        if (! charStrings.element (g, program, length))
            return false;

        const auto fd = fdOfGlyph.empty() ? 0u : (juce::uint32) fdOfGlyph[g];

        if (fd >= localSubrs.size())
            return false;

        CharstringWalk walk (globalSubrs, localSubrs[fd]);
        const auto operators = walk.run (program, length);

        if (operators < 0)
            return false;

        usedSeac = usedSeac || walk.usedSeac;
        largest = juce::jmax (largest, operators);
        total += operators;

        if (total > FontFaceCheck::maxCharstringOperatorsPerFace)
            return false;
    }

    // An accented glyph runs the programs of its base and its accent too (never nested).
    return ! usedSeac || 3 * largest <= FontFaceCheck::maxCharstringOperatorsPerGlyph;
}

//==============================================================================
// The outline as the framework turns it into a path: its cubic segments must be whole, or the
// framework fails the glyph and loads it again at every later occurrence.
bool frameworkReadsOutline (const FT_Outline& outline)
{
    int start = 0;

    for (int c = 0; c < outline.n_contours; ++c)
    {
        const int end = outline.contours[c];

        if (end < start || end >= outline.n_points)
            return false;

        for (int p = start; p <= end; ++p)
        {
            const auto tag = FT_CURVE_TAG (outline.tags[p]);

            if (tag == FT_CURVE_TAG_CONIC)
            {
                if (FT_CURVE_TAG (outline.tags[p == end ? start : p + 1]) != FT_CURVE_TAG_CONIC)
                    ++p;
            }
            else if (tag == FT_CURVE_TAG_CUBIC)
            {
                const int next1 = p + 1;
                const int next2 = (p == end - 1) ? start : p + 2;

                if (p >= end || FT_CURVE_TAG (outline.tags[next1]) != FT_CURVE_TAG_CUBIC || FT_CURVE_TAG (outline.tags[next2]) != FT_CURVE_TAG_ON)
                    return false;

                p += 2;
            }
        }

        start = end + 1;
    }

    return true;
}

// The most edges of the glyph's control polygon that one horizontal line crosses: each curve
// crosses a line no more often than its control polygon does.
int mostCrossingsOfALine (const FT_Outline& outline, std::vector<std::pair<FT_Pos, int>>& events)
{
    events.clear();
    int start = 0;

    for (int c = 0; c < outline.n_contours; ++c)
    {
        const int end = outline.contours[c];

        for (int p = start; p <= end; ++p)
        {
            const auto y0 = outline.points[p].y;
            const auto y1 = outline.points[p == end ? start : p + 1].y;

            if (y0 != y1)
            {
                events.emplace_back (std::min (y0, y1), 1);
                events.emplace_back (std::max (y0, y1), -1);
            }
        }

        start = end + 1;
    }

    std::sort (events.begin(), events.end()); // at one height, edges that end go before those that start

    int crossing = 0, most = 0;

    for (const auto& event : events)
        most = std::max (most, crossing += event.second);

    return most;
}

bool everyMappedGlyphIsBounded (FT_Face face)
{
    std::vector<bool> glyphs ((size_t) face->num_glyphs, false);

    if (! glyphs.empty())
        glyphs[0] = true; // what characters the face lacks are drawn with

    // Text holds no character past Unicode's last: a map that goes on beyond it (a group of
    // four billion codes walks for minutes, here and in fontconfig) or back is refused.
    FT_UInt glyph = 0;
    FT_ULong previous = 0;
    auto first = true;

    for (auto code = FT_Get_First_Char (face, &glyph); glyph != 0; previous = code, code = FT_Get_Next_Char (face, code, &glyph))
    {
        if (code > 0x10ffff || (code <= previous && ! first))
            return false;

        first = false;

        if (glyph < glyphs.size())
            glyphs[glyph] = true;
    }

    std::vector<std::pair<FT_Pos, int>> events;
    juce::int64 totalPoints = 0;

    for (size_t g = 0; g < glyphs.size(); ++g)
    {
        if (! glyphs[g])
            continue;

        // As the framework loads it.
        if (FT_Load_Glyph (face, (FT_UInt) g, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;

        const auto& outline = face->glyph->outline;
        totalPoints += outline.n_points;

        if (totalPoints > FontFaceCheck::maxPointsPerFace)
            return false;

        if (outline.n_points > FontFaceCheck::maxPointsPerGlyph || outline.n_contours > FontFaceCheck::maxContoursPerGlyph
            || ! frameworkReadsOutline (outline) || mostCrossingsOfALine (outline, events) > FontFaceCheck::maxCrossingsPerLine)
            return false;
    }

    return true;
}

bool outlinesAreBounded (FT_Face face)
{
    // TrueType and CFF outlines in an SFNT container (TTF, OTF, collections, WOFF, WOFF2) are
    // what the structure checks know; other formats FreeType reads (Type 1, CID, Type 42, PFR,
    // bare CFF) are refused.
    if (! FT_IS_SFNT (face))
        return false;

    const juce::String format (FT_Get_Font_Format (face));

    if (format == "TrueType" && hasTable (face, TTAG_glyf))
        return compositesAreBounded (face);

    if (format == "CFF" && hasTable (face, TTAG_CFF))
        return charstringsAreBounded (loadTable (face, TTAG_CFF));

    return false; // CFF2 (its blends are not followed here) or no outlines at all
}
#endif
} // namespace

bool FontFaceCheck::canLoadFace (const void* data, size_t size, juce::int64 maxInflatedSize)
{
    if (data == nullptr || size == 0 || ! inflatesWithin (static_cast<const Byte*> (data), size, maxInflatedSize))
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // The framework's FreeType typeface dereferences the face it failed to open, and the first
    // charmap of a face that has none, so bytes that are not such a font would crash it. It also
    // scales every outline by 1 / (ascender - descender) and takes ascender / (ascender -
    // descender) as the ascent, so a face with zero or upside-down vertical metrics would give NaN
    // or infinite sizes to everything that lays out text; and it draws nothing but outlines.
    CappedLibrary freeType;

    if (freeType.library == nullptr
        || FT_New_Memory_Face (freeType.library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &freeType.face) != 0)
    {
        freeType.face = nullptr;
        return false;
    }

    auto* face = freeType.face;

    if (face->num_charmaps <= 0 || ! FT_IS_SCALABLE (face) || face->ascender <= 0 || face->descender > 0)
        return false;

    // The glyphs are loaded through the map the framework will use (FreeType's choice at open).
    return outlinesAreBounded (face) && everyMappedGlyphIsBounded (face);
   #else
    return true;
   #endif
}

juce::MemoryBlock FontFaceCheck::withKerningHidden (const void* data, size_t size)
{
    juce::MemoryBlock copy (data, size);
    auto* bytes = static_cast<Byte*> (copy.getData());

    // Renamed to a tag no table has: FreeType then finds no kerning, and nothing else moves.
    const auto renameKern = [&] (size_t directory, size_t numTables, size_t entrySize)
    {
        for (size_t i = 0; i < numTables; ++i)
        {
            auto* tag = bytes + directory + i * entrySize;

            if (directory + (i + 1) * entrySize > size)
                return;

            if (std::memcmp (tag, "kern", 4) == 0)
                tag[3] = 'o';
        }
    };

    if (size < 12)
        return copy;

    const auto signature = be32 (bytes);

    if (signature == 0x774f4646) // "wOFF"
    {
        renameKern (44, be16 (bytes + 12), 20);
    }
    else if (signature == 0x774f4632) // "wOF2": tables are named by an index into a known list
    {
        size_t pos = 48;

        for (juce::uint32 i = 0, n = be16 (bytes + 12); i < n && pos < size; ++i)
        {
            auto& flags = bytes[pos++];
            const auto known = flags & 0x3f;

            if (known == 19) // kern
                flags = (Byte) ((flags & 0xc0) | 62); // a Graphite table, which FreeType ignores

            if (known == 0x3f)
            {
                if (pos + 4 <= size && std::memcmp (bytes + pos, "kern", 4) == 0)
                    bytes[pos + 3] = 'o';

                pos += 4;
            }

            juce::uint64 length = 0;
            const auto isGlyfOrLoca = known == 10 || known == 11;
            const auto version = (flags >> 6) & 3;

            if (! readBase128 (bytes, size, pos, length)
                || ((isGlyfOrLoca ? version == 0 : version != 0) && ! readBase128 (bytes, size, pos, length)))
                break;
        }
    }
    else if (signature == 0x74746366) // "ttcf": the first face is the one used
    {
        const auto first = (size_t) be32 (bytes + 12);

        if (first + 12 <= size)
            renameKern (first + 12, be16 (bytes + first + 4), 16);
    }
    else
    {
        renameKern (12, be16 (bytes + 4), 16);
    }

    return copy;
}
} // namespace zov
