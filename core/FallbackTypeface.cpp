#include "core/FallbackTypeface.h"

#include "core/FontFaceCheck.h"
#include "core/FontLibrary.h"

#include <map>
#include <mutex>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace zov
{
struct FallbackTypeface::CharacterSet
{
    explicit CharacterSet (FcCharSet* s) : set (s) {}
    ~CharacterSet() { FcCharSetDestroy (set); }

    bool has (juce::juce_wchar c) const { return FcCharSetHasChar (set, (FcChar32) c) != FcFalse; }

    FcCharSet* set;

    JUCE_DECLARE_NON_COPYABLE (CharacterSet)
};

struct FallbackTypeface::Kerning
{
    ~Kerning()
    {
        if (face != nullptr)
            FT_Done_Face (face);

        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    // The framework's kerning of c1 before c2, as a share of the line height: what it would have
    // stored for the pair. Characters the face does not map are not kerned.
    float between (juce::juce_wchar c1, juce::juce_wchar c2)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto left = FT_Get_Char_Index (face, (FT_ULong) c1);
        const auto right = FT_Get_Char_Index (face, (FT_ULong) c2);
        FT_Vector amount {};

        if (left == 0 || right == 0 || FT_Get_Kerning (face, left, right, FT_KERNING_UNSCALED, &amount) != 0)
            return 0.0f;

        return (float) amount.x / (float) (face->ascender - face->descender);
    }

    juce::MemoryBlock data; // FreeType reads the face from here
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::mutex lock;
};

namespace
{
// Marks that show nothing by themselves; where the own face lacks them they take no room
// rather than a box (the variation selector after an emoji, joiners, direction marks).
bool isInvisibleMark (juce::juce_wchar c)
{
    return (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f)
        || (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || (c >= 0xe0000 && c <= 0xe0fff);
}

std::unique_ptr<FallbackTypeface::CharacterSet> readCharacterSet (FT_Face face)
{
    if (auto* set = FcFreeTypeCharSet (face, nullptr))
        return std::make_unique<FallbackTypeface::CharacterSet> (set);

    return {};
}

/**
    The system's faces that stand in for missing characters, shared by every wrapper. A character
    is looked up once: first in the faces already loaded, then through fontconfig, whose answer
    (a face, or none) is kept. Faces are only used while the lock is held, so a wrapper may be
    drawn on several threads. The faces go when the framework shuts down, before the objects
    that count its typefaces do.
*/
class SystemFaces : private juce::DeletedAtShutdown
{
public:
    SystemFaces() = default;
    ~SystemFaces() override { clearSingletonInstance(); }

    JUCE_DECLARE_SINGLETON (SystemFaces, false)

    static SystemFaces& get() { return *getInstance(); }

    juce::Typeface* find (juce::juce_wchar c)
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);

        if (const auto known = chosen.find (c); known != chosen.end())
            return known->second;

        juce::Typeface* face = nullptr;

        for (const auto& loaded : faces)
        {
            if (loaded.characters->has (c))
            {
                face = loaded.face.get();
                break;
            }
        }

        if (face == nullptr)
            face = askFontconfig (c);

        chosen.emplace (c, face);
        return face;
    }

    std::recursive_mutex lock;

private:
    struct LoadedFace
    {
        juce::String file;
        juce::Typeface::Ptr face;
        std::unique_ptr<FallbackTypeface::CharacterSet> characters;
    };

    juce::Typeface* askFontconfig (juce::juce_wchar c)
    {
        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();

        if (pattern == nullptr || wanted == nullptr)
        {
            if (pattern != nullptr) FcPatternDestroy (pattern);
            if (wanted != nullptr) FcCharSetDestroy (wanted);
            return nullptr;
        }

        FcCharSetAddChar (wanted, (FcChar32) c);
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        juce::Typeface* found = nullptr;
        FcResult result = FcResultNoMatch;

        if (auto* sorted = FcFontSort (nullptr, pattern, FcTrue, nullptr, &result))
        {
            for (int i = 0; i < sorted->nfont && found == nullptr; ++i)
                found = loadIfItHas (sorted->fonts[i], c);

            FcFontSetDestroy (sorted);
        }

        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
        return found;
    }

    // The framework opens the first face of a file only, so later faces of a collection are
    // passed over; faces without outlines too (it draws nothing else).
    juce::Typeface* loadIfItHas (FcPattern* candidate, juce::juce_wchar c)
    {
        FcCharSet* characters = nullptr;
        FcChar8* file = nullptr;
        FcBool outline = FcFalse;
        int index = 0;

        if (FcPatternGetCharSet (candidate, FC_CHARSET, 0, &characters) != FcResultMatch
            || FcCharSetHasChar (characters, (FcChar32) c) == FcFalse
            || FcPatternGetString (candidate, FC_FILE, 0, &file) != FcResultMatch
            || FcPatternGetBool (candidate, FC_OUTLINE, 0, &outline) != FcResultMatch || outline == FcFalse
            || (FcPatternGetInteger (candidate, FC_INDEX, 0, &index) == FcResultMatch && index != 0))
            return nullptr;

        const juce::String path (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (file)));

        for (const auto& loaded : faces)
            if (loaded.file == path)
                return nullptr; // loaded already, and it lacks c (or would have been found)

        if (tried.contains (path))
            return nullptr;

        tried.add (path);
        return load (path);
    }

    juce::Typeface* load (const juce::String& path)
    {
        // A face installed on the system is read and checked as an imported one is: a file that
        // is no regular file, or a face whose character walk would cost gigabytes, stands in for
        // nothing.
        juce::MemoryBlock data;

        if (! FontLibrary::readFontFile (juce::File (path), data) || ! FontLibrary::canLoadFace (data.getData(), data.getSize()))
            return nullptr;

        FT_Library library = nullptr;

        if (FT_Init_FreeType (&library) != 0)
            return nullptr;

        FT_Face face = nullptr;
        std::unique_ptr<FallbackTypeface::CharacterSet> characters;

        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data.getData()), (FT_Long) data.getSize(), 0, &face) == 0)
            characters = readCharacterSet (face);

        if (face != nullptr)
            FT_Done_Face (face);

        FT_Done_FreeType (library);

        if (characters == nullptr)
            return nullptr;

        // Without kerning: the framework's walk of a kerned face costs per glyph drawn what its
        // whole character map holds.
        const auto withoutKerning = FontFaceCheck::withKerningHidden (data.getData(), data.getSize());
        auto typeface = juce::Typeface::createSystemTypefaceFor (withoutKerning.getData(), withoutKerning.getSize());

        if (typeface == nullptr || typeface->getName().isEmpty())
            return nullptr;

        faces.push_back ({ path, typeface, std::move (characters) });
        return typeface.get();
    }

    std::map<juce::juce_wchar, juce::Typeface*> chosen;
    std::vector<LoadedFace> faces; // never shrinks: chosen points into it
    juce::StringArray tried;
};

JUCE_IMPLEMENT_SINGLETON (SystemFaces)
} // namespace

//==============================================================================
juce::Typeface::Ptr FallbackTypeface::wrap (juce::Typeface::Ptr own, const void* data, size_t size)
{
    if (own == nullptr)
        return own;

    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return own;

    FT_Face face = nullptr;
    std::unique_ptr<CharacterSet> characters;
    auto hasKerning = false;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
    {
        characters = readCharacterSet (face);
        hasKerning = FT_HAS_KERNING (face) && face->ascender > face->descender;
    }

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);

    if (characters == nullptr)
        return own;

    // Kerning is read from a face of its own, kept as long as the wrapper, on a copy of the data.
    std::unique_ptr<Kerning> kerning;

    if (hasKerning)
    {
        kerning = std::make_unique<Kerning>();
        kerning->data = juce::MemoryBlock (data, size);

        if (FT_Init_FreeType (&kerning->library) != 0)
            kerning->library = nullptr;

        if (kerning->library == nullptr
            || FT_New_Memory_Face (kerning->library, static_cast<const FT_Byte*> (kerning->data.getData()),
                                   (FT_Long) kerning->data.getSize(), 0, &kerning->face) != 0)
        {
            kerning->face = nullptr;
            kerning.reset();
        }
    }

    return new FallbackTypeface (std::move (own), std::move (characters), std::move (kerning));
}

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr ownFace, std::unique_ptr<CharacterSet> characters, std::unique_ptr<Kerning> ownKerning)
    : juce::Typeface (ownFace->getName(), ownFace->getStyle()),
      own (std::move (ownFace)),
      ownCharacters (std::move (characters)),
      kerning (std::move (ownKerning))
{
}

void FallbackTypeface::getOwnGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    const auto first = xOffsets.size();
    own->getGlyphPositions (text, glyphs, xOffsets);

    if (kerning == nullptr)
        return;

    // As the framework kerns: each character's advance takes the kerning with the next one; but
    // never below nothing, so that text never runs backwards or measures less than nothing.
    float shift = 0.0f;
    auto previousEnd = xOffsets[first];
    int i = first + 1;

    for (auto t = text.getCharPointer(); ! t.isEmpty() && i < xOffsets.size(); ++i)
    {
        const auto c = t.getAndAdvance();
        const auto end = xOffsets[i];
        const auto advance = juce::jmax (0.0f, end - previousEnd);
        previousEnd = end;

        if (! t.isEmpty())
            shift += juce::jmax (kerning->between (c, *t), -advance);

        xOffsets.getReference (i) = end + shift;
    }
}

FallbackTypeface::~FallbackTypeface() = default;

bool FallbackTypeface::hasOwnGlyph (juce::juce_wchar c) const
{
    return ownCharacters->has (c);
}

juce::Typeface* FallbackTypeface::getFaceFor (juce::juce_wchar c) const
{
    // Control characters and white space stay with the own face, which lays them out as before.
    if (c < 0x20 || hasOwnGlyph (c) || juce::CharacterFunctions::isWhitespace (c))
        return own.get();

    if (isInvisibleMark (c))
        return nullptr;

    if (auto* other = SystemFaces::get().find (c))
        return other;

    return own.get();
}

bool FallbackTypeface::ownFaceHasAll (const juce::String& text) const
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (getFaceFor (t.getAndAdvance()) != own.get())
            return false;

    return true;
}

float FallbackTypeface::getAscent() const                          { return own->getAscent(); }
float FallbackTypeface::getDescent() const                         { return own->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const            { return own->getHeightToPointsFactor(); }
bool FallbackTypeface::isSuitableForFont (const juce::Font& f) const { return own->isSuitableForFont (f); }
bool FallbackTypeface::isHinted() const                            { return own->isHinted(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (ownFaceHasAll (text) && kerning == nullptr)
        return own->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (ownFaceHasAll (text))
    {
        getOwnGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Runs of characters of one face are measured by that face, kerning within the run included.
    xOffsets.add (0.0f);
    float x = 0.0f;
    juce::Array<int> runGlyphs;
    juce::Array<float> runOffsets;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto runStart = t;
        auto* face = getFaceFor (*t);

        while (! t.isEmpty() && getFaceFor (*t) == face)
            ++t;

        if (face == nullptr)
        {
            for (auto mark = runStart; mark != t; ++mark)
            {
                glyphs.add ((int) *mark);
                xOffsets.add (x);
            }

            continue;
        }

        runGlyphs.clearQuick();
        runOffsets.clearQuick();
        const juce::String run (runStart, t);

        if (face == own.get())
        {
            getOwnGlyphPositions (run, runGlyphs, runOffsets);
        }
        else
        {
            const std::lock_guard<std::recursive_mutex> guard (SystemFaces::get().lock);
            face->getGlyphPositions (run, runGlyphs, runOffsets);
        }

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs.getUnchecked (i));
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    auto* face = getFaceFor ((juce::juce_wchar) glyphNumber);

    if (face == own.get())
        return own->getOutlineForGlyph (glyphNumber, path);

    if (face == nullptr)
        return false;

    const std::lock_guard<std::recursive_mutex> guard (SystemFaces::get().lock);
    return face->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    auto* face = getFaceFor ((juce::juce_wchar) glyphNumber);

    if (face == own.get())
        return own->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    if (face == nullptr)
        return nullptr;

    const std::lock_guard<std::recursive_mutex> guard (SystemFaces::get().lock);
    return face->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}
} // namespace zov
