/*
 * Tests FontLibrary: each embedded name loads its own face, names map to cached typefaces or to a
 * fallback font, imported files load by absolute path within limits on size, file kind and
 * vertical metrics, the shared instance lives only while held, and kerned faces are placed as the
 * framework places them. outlineOf turns text into a path so faces can be told apart by shape.
 * embeddedBytes copies an embedded face's data, the FontFiles fixture writes such bytes into a
 * scratch folder, and withTableValues patches values inside a font's tables.
 */
#include <gtest/gtest.h>

#include "core/FontLibrary.h"
#include "tests/support/CraftedFont.h"
#include "tests/support/ScratchFolder.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <tuple>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using zov::FontLibrary;

namespace
{
struct FaceCase
{
    const char* name;
    const char* family;
    const char* style;
};

// What each name must load: the family and style recorded inside the font file itself, so a
// name wired to the wrong file is caught.
const FaceCase faceCases[] = {
    { "Inter Regular",         "Inter",            "Regular" },
    { "Inter Bold",            "Inter",            "Bold" },
    { "Space Grotesk Regular", "Space Grotesk",    "Regular" },
    { "Space Grotesk Bold",    "Space Grotesk",    "Bold" },
    { "Orbitron Bold",         "Orbitron",         "Bold" },
    { "Orbitron Black",        "Orbitron",         "Black" },
    { "Bebas Neue",            "Bebas Neue",       "Regular" },
    { "Anton",                 "Anton",            "Regular" },
    { "Playfair Display Bold", "Playfair Display", "Bold" },
};

// Lays the text out at the origin and merges the glyph outlines into one path; an empty path means
// the face drew nothing.
juce::Path outlineOf (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

// Finds the face by its exact name in a temporary library's embedded list and copies its data; an
// unknown name gives an empty block.
juce::MemoryBlock embeddedBytes (const char* faceName)
{
    for (const auto& face : FontLibrary().embedded)
        if (juce::String (face.name) == faceName)
            return { face.data, face.size };

    return {};
}

// Runs a lookup on a worker so that a read that blocks fails the test instead of hanging it.
juce::Typeface::Ptr lookUpPromptly (const juce::String& name, bool& returnedInTime)
{
    // The library and the promise are shared pointers captured by value, so a worker still blocked
    // after the wait keeps them alive; the thread is detached and never joined.
    auto library = std::make_shared<FontLibrary>();
    auto result = std::make_shared<std::promise<juce::Typeface::Ptr>>();
    auto answer = result->get_future();

    std::thread ([library, result, name] { result->set_value (library->getTypeface (name)); }).detach();

    // After two seconds the wait gives up; a result that arrives later is discarded and null is
    // returned.
    returnedInTime = answer.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    return returnedInTime ? answer.get() : nullptr;
}

class FontFiles : public ::testing::Test
{
protected:
    // Every FontFiles test writes into this folder, so a failure to create it stops the test at
    // once.
    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }

    // An embedded face copied to a file, cut to totalSize when that is smaller or padded with
    // zero bytes up to it when it is larger.
    juce::File writeFace (const juce::String& fileName, juce::int64 totalSize = 0)
    {
        const auto file = dir.getChildFile (fileName);
        const auto bytes = embeddedBytes ("Anton");
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        // For example, a totalSize of 64 writes only the first 64 bytes, 0 writes the whole face,
        // and a size beyond the face writes all of it and then zero bytes up to that size.
        const auto written = totalSize > 0 ? juce::jmin ((size_t) totalSize, bytes.getSize()) : bytes.getSize();
        out.write (bytes.getData(), written);

        if (totalSize > (juce::int64) bytes.getSize())
            out.writeRepeatedByte (0, (size_t) (totalSize - (juce::int64) bytes.getSize()));

        out.flush();
        return file;
    }

    zov::ScratchFolder scratch { "kado-font-test" };
    const juce::File dir = scratch.getFile();
};
} // namespace

TEST (FontLibraryFaces, EveryEmbeddedNameLoadsItsOwnFace)
{
    FontLibrary library;
    // There is one case per embedded face, so adding a face needs a new case here.
    ASSERT_EQ (library.embedded.size(), std::size (faceCases));

    std::set<juce::String> outlines;

    for (const auto& face : faceCases)
    {
        SCOPED_TRACE (face.name);
        const auto typeface = library.getTypeface (face.name);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), face.family);
        EXPECT_EQ (typeface->getStyle(), face.style);
        // A second lookup returns the same object, so faces are cached by name.
        EXPECT_EQ (library.getTypeface (face.name).get(), typeface.get());

        const auto outline = outlineOf (juce::Font (typeface).withHeight (100.0f), "KADO");
        EXPECT_FALSE (outline.isEmpty());
        EXPECT_GT (outline.getBounds().getWidth(), 50.0f);
        outlines.insert (outline.toString());
    }

    // Outlines are collected as strings in a set, so a count below the number of cases means two
    // names draw the same shapes.
    EXPECT_EQ (outlines.size(), std::size (faceCases));
}

TEST (FontLibraryFaces, NamesMatchExactlyAndPlatformNamesAreNeverCached)
{
    FontLibrary library;

    // Lookups need the exact case and spacing. A failed name is still cached, so it is not tried
    // again.
    EXPECT_EQ (library.getTypeface ("inter bold"), nullptr);
    EXPECT_EQ (library.getTypeface ("Inter Bold "), nullptr);
    EXPECT_EQ (library.cache.count ("inter bold"), 1u) << "a failed name is remembered";

    const auto cachedBefore = library.cache.size();

    // Platform family names and the empty name give null and never enter the cache, so the cache
    // size does not change.
    for (const auto* name : { "System Sans", "System Serif", "System Mono", "" })
    {
        EXPECT_EQ (library.getTypeface (name), nullptr) << name;
        EXPECT_EQ (library.cache.count (name), 0u) << name;
    }

    EXPECT_EQ (library.cache.size(), cachedBefore);
}

TEST (FontLibraryFaces, FontsComeFromTheFaceOrTheFallbackFamily)
{
    FontLibrary library;

    const auto anton = library.getFont ("Anton", 37.0f);
    EXPECT_EQ (anton.getTypefacePtr().get(), library.getTypeface ("Anton").get());
    EXPECT_EQ (anton.getTypefaceName(), "Anton");
    EXPECT_FLOAT_EQ (anton.getHeight(), 37.0f);

    // UI fonts come from Inter, bold or regular as asked; the title font comes from Orbitron Black
    // at the height asked for.
    EXPECT_EQ (library.getUIFont (12.0f, true).getTypefacePtr().get(), library.getTypeface ("Inter Bold").get());
    EXPECT_EQ (library.getUIFont (12.0f, false).getTypefacePtr().get(), library.getTypeface ("Inter Regular").get());
    EXPECT_EQ (library.getTitleFont (30.0f).getTypefacePtr().get(), library.getTypeface ("Orbitron Black").get());
    EXPECT_FLOAT_EQ (library.getTitleFont (30.0f).getHeight(), 30.0f);

    // A name with no face falls back to a platform family. Mono stays regular, while serif and
    // sans come bold. Any unknown name, missing file or empty name uses the bold sans family, and
    // the height asked for is kept.
    struct Fallback { const char* name; juce::String family; bool bold; };
    const Fallback fallbacks[] = {
        { "System Mono",          juce::Font::getDefaultMonospacedFontName(), false },
        { "System Serif",         juce::Font::getDefaultSerifFontName(),      true },
        { "System Sans",          juce::Font::getDefaultSansSerifFontName(),  true },
        { "Comic Something",      juce::Font::getDefaultSansSerifFontName(),  true },
        { "/no/such/Brand.ttf",   juce::Font::getDefaultSansSerifFontName(),  true },
        { "",                     juce::Font::getDefaultSansSerifFontName(),  true },
    };

    for (const auto& fallback : fallbacks)
    {
        SCOPED_TRACE (fallback.name);
        const auto font = library.getFont (fallback.name, 20.0f);
        EXPECT_EQ (font.getTypefaceName(), fallback.family);
        EXPECT_EQ (font.isBold(), fallback.bold);
        EXPECT_FALSE (font.isItalic());
        EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
    }
}

TEST (FontLibraryFaces, FamilyNamesAndDisplayNames)
{
    const auto names = FontLibrary::getFamilyNames();
    // The nine embedded names come first, in case order, followed by the three platform names.
    ASSERT_EQ (names.size(), 12);

    for (size_t i = 0; i < std::size (faceCases); ++i)
        EXPECT_EQ (names[(int) i], faceCases[i].name);

    EXPECT_EQ (names[9], "System Sans");
    EXPECT_EQ (names[10], "System Serif");
    EXPECT_EQ (names[11], "System Mono");

    // An absolute path, whether Unix, Windows drive or network share, shows its file name without
    // the last extension and adds " (imported)"; relative paths and plain names are shown
    // unchanged.
    const std::pair<const char*, const char*> displayNames[] = {
        { "/home/me/fonts/Brand.otf",       "Brand (imported)" },
        { "C:\\Fonts\\Brand.otf",           "Brand (imported)" },
        { "\\\\server\\share\\Brand.v2.ttf", "Brand.v2 (imported)" },
        { "/fonts/NoExtension",             "NoExtension (imported)" },
        { "Anton",                          "Anton" },
        { "System Serif",                   "System Serif" },
        { "fonts/Brand.otf",                "fonts/Brand.otf" },
        { "",                               "" },
    };

    for (const auto& [value, expected] : displayNames)
        EXPECT_EQ (FontLibrary::getDisplayName (value), expected) << value;
}

TEST_F (FontFiles, ImportedFileLoadsByAbsolutePath)
{
    FontLibrary library;
    const auto file = writeFace ("Brand.ttf");

    const auto typeface = library.getTypeface (file.getFullPathName());
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Anton");
    // An imported file is cached by its path, and getFont hands out that same typeface.
    EXPECT_EQ (library.getTypeface (file.getFullPathName()).get(), typeface.get());
    EXPECT_EQ (library.getFont (file.getFullPathName(), 10.0f).getTypefacePtr().get(), typeface.get());
    EXPECT_FALSE (outlineOf (library.getFont (file.getFullPathName(), 50.0f), "KADO").isEmpty());
}

TEST_F (FontFiles, MissingFileStaysFailedUntilANewLibrary)
{
    FontLibrary library;
    const auto file = dir.getChildFile ("Later.ttf");

    // The failure is cached, so creating the file afterwards does not help this library; only a
    // new library sees the file.
    EXPECT_EQ (library.getTypeface (file.getFullPathName()), nullptr);

    writeFace (file.getFileName());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (library.getTypeface (file.getFullPathName()), nullptr);

    FontLibrary fresh;
    EXPECT_NE (fresh.getTypeface (file.getFullPathName()), nullptr);
}

TEST_F (FontFiles, UnusablePathsGiveNull)
{
    // maxFontFileSize is an exclusive limit: a file of exactly that many bytes is refused, and one
    // byte fewer still loads.
    const auto tooLarge = writeFace ("TooLarge.ttf", FontLibrary::maxFontFileSize);
    const auto largestAllowed = writeFace ("Largest.ttf", FontLibrary::maxFontFileSize - 1);
    const auto empty = dir.getChildFile ("Empty.ttf");
    ASSERT_TRUE (empty.create());
    const auto garbage = dir.getChildFile ("Garbage.ttf");
    ASSERT_TRUE (garbage.replaceWithText ("this is not a font file, just some text"));
    // This is a real face cut to its first 64 bytes, so it begins like a font but its tables are
    // cut off.
    const auto headerOnly = writeFace ("HeaderOnly.ttf", 64);
    writeFace ("Relative.ttf");

    ASSERT_EQ (tooLarge.getSize(), FontLibrary::maxFontFileSize);

    {
        FontLibrary library;
        EXPECT_NE (library.getTypeface (largestAllowed.getFullPathName()), nullptr) << "just below the limit";
    }

    // Refused here: a file too large, a folder, an empty file, text, a cut-off face, and relative
    // paths in Unix and Windows forms.
    const juce::String unusable[] = {
        tooLarge.getFullPathName(),
        dir.getFullPathName(),
        empty.getFullPathName(),
        garbage.getFullPathName(),
        headerOnly.getFullPathName(),
        "Relative.ttf",
        "./Relative.ttf",
        "C:\\Fonts\\Relative.ttf",
        "\\Relative.ttf",
    };

    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    // The working directory becomes the folder holding Relative.ttf, so a relative path would
    // reach a real font if the library accepted it; the old directory is restored at the end.
    dir.setAsCurrentWorkingDirectory();

    FontLibrary library;

    for (const auto& path : unusable)
        EXPECT_EQ (library.getTypeface (path), nullptr) << path;

    previousDirectory.setAsCurrentWorkingDirectory();
}

// Writes big-endian 16-bit values into named tables of a TrueType file (offsets within the table).
juce::MemoryBlock withTableValues (juce::MemoryBlock font, std::initializer_list<std::tuple<const char*, int, int>> values)
{
    // In a TrueType file numTables is stored big-endian at bytes 4 and 5. The table directory
    // starts at byte 12, with 16 bytes per entry: tag, checksum, offset and length.
    auto* bytes = static_cast<juce::uint8*> (font.getData());
    const auto tableCount = (bytes[4] << 8) | bytes[5];

    for (const auto& [tag, offset, value] : values)
    {
        for (int i = 0; i < tableCount; ++i)
        {
            const auto* entry = bytes + 12 + 16 * i;

            if (std::memcmp (entry, tag, 4) == 0)
            {
                // The entry's big-endian offset gives the table's start, and each value is written
                // high byte first. For example, -500 becomes the bytes FE and 0C.
                const auto tableStart = (entry[8] << 24) | (entry[9] << 16) | (entry[10] << 8) | entry[11];
                bytes[tableStart + offset] = (juce::uint8) ((value >> 8) & 0xff);
                bytes[tableStart + offset + 1] = (juce::uint8) (value & 0xff);
            }
        }
    }

    return font;
}

// The framework sizes glyphs by the face's ascender and descender: faces whose vertical metrics
// are zero or upside down would lay text out at NaN or infinite sizes, so they are refused.
TEST_F (FontFiles, FacesWithUnusableVerticalMetricsAreRefused)
{
    // hhea ascender 4, descender 6; OS/2 typo ascender 68, descender 70, win ascent 74, descent 76;
    // head bounding box 36..42 (what FreeType falls back on when the others are zero).
    struct Case { const char* name; std::initializer_list<std::tuple<const char*, int, int>> values; };

    // Zero metrics clears all three sources (hhea, OS/2 and the head box). Upside-down metrics
    // gives a negative ascender and a positive descender in both hhea and OS/2, with the win
    // values set to zero.
    const Case cases[] = {
        { "zero metrics",        { { "hhea", 4, 0 }, { "hhea", 6, 0 }, { "OS/2", 68, 0 }, { "OS/2", 70, 0 }, { "OS/2", 74, 0 }, { "OS/2", 76, 0 },
                                   { "head", 36, 0 }, { "head", 38, 0 }, { "head", 40, 0 }, { "head", 42, 0 } } },
        { "upside-down metrics", { { "hhea", 4, -500 }, { "hhea", 6, 500 }, { "OS/2", 68, -500 }, { "OS/2", 70, 500 },
                                   { "OS/2", 74, 0 }, { "OS/2", 76, 0 } } },
    };

    for (const auto& c : cases)
    {
        const auto bytes = withTableValues (embeddedBytes ("Orbitron Bold"), c.values);
        // The file name is the case name without spaces or hyphens, for example
        // "upsidedownmetrics.ttf".
        const auto file = dir.getChildFile (juce::String (c.name).removeCharacters (" -") + ".ttf");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        FontLibrary library;
        const auto typeface = library.getTypeface (file.getFullPathName());
        EXPECT_EQ (typeface, nullptr) << c.name << ": ascent " << (typeface != nullptr ? typeface->getAscent() : 0.0f);

        // Even when the face is refused, getFont must return a usable fallback whose text measures
        // finite and positive.
        const auto width = library.getFont (file.getFullPathName(), 20.0f).getStringWidthFloat ("KADO");
        EXPECT_TRUE (std::isfinite (width) && width > 0.0f) << c.name << ": the text measures " << width;
    }

    // The same file unchanged loads, so the refusals above come from the metrics alone.
    const auto original = embeddedBytes ("Orbitron Bold");
    const auto file = dir.getChildFile ("Unchanged.ttf");
    ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));
    EXPECT_NE (FontLibrary().getTypeface (file.getFullPathName()), nullptr);
}

TEST_F (FontFiles, DevicesAndFifosAreRefusedWithoutReading)
{
    const auto fifo = dir.getChildFile ("Pipe.ttf");
    // A FIFO with no writer blocks when opened for reading, and /dev/zero never ends, so both must
    // be rejected within the two-second limit without being read.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& path : { juce::String ("/dev/zero"), fifo.getFullPathName() })
    {
        bool returnedInTime = false;
        EXPECT_EQ (lookUpPromptly (path, returnedInTime), nullptr) << path;
        EXPECT_TRUE (returnedInTime) << path;
    }

    // Release a worker stuck on the pipe, if any, before the folder goes away.
    const auto writer = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

    if (writer >= 0)
        close (writer);
}

TEST (FontLibraryShared, OneLibraryWhileHeldAndAFreshOneAfter)
{
    // No other holder may be alive at the start: getInstance returns the library only while some
    // shared pointer holds it, and null otherwise.
    ASSERT_EQ (FontLibrary::getInstance(), nullptr);

    auto first = FontLibrary::getSharedInstance();
    auto second = FontLibrary::getSharedInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (FontLibrary::getInstance(), first.get());

    EXPECT_EQ (first->getTypeface ("/no/such/Brand.ttf"), nullptr);
    // The failed path is the only cache entry, so the new library's empty cache below shows that
    // it is a different object.
    EXPECT_EQ (first->cache.size(), 1u);

    first.reset();
    EXPECT_EQ (FontLibrary::getInstance(), second.get()) << "still held";
    second.reset();
    EXPECT_EQ (FontLibrary::getInstance(), nullptr);

    // Once every holder has let go, the next call makes a new library with an empty cache.
    const auto fresh = FontLibrary::getSharedInstance();
    EXPECT_TRUE (fresh->cache.empty());
    EXPECT_NE (fresh->getTypeface ("Inter Bold"), nullptr);
    EXPECT_EQ (FontLibrary::getInstance(), fresh.get());
}

TEST (FontLibraryShared, ConcurrentFirstCallsMakeOneLibrary)
{
    ASSERT_EQ (FontLibrary::getInstance(), nullptr);

    constexpr int numThreads = 8;
    // All threads spin on go, so their first calls race as closely as possible; every thread must
    // receive the same library.
    std::atomic<bool> go { false };
    std::vector<std::shared_ptr<FontLibrary>> results (numThreads);
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&, i]
        {
            while (! go.load())
                std::this_thread::yield();

            results[(size_t) i] = FontLibrary::getSharedInstance();
        });

    go = true;

    for (auto& thread : threads)
        thread.join();

    for (const auto& result : results)
        EXPECT_EQ (result, results.front());
}

// The framework gets kerned faces without their kerning table (it would keep a pair for every
// kerned character of the face at each glyph it loads); the library's face kerns pair by pair
// instead, and must place every glyph where the framework's own kerning would.
TEST_F (FontFiles, KernedFacesArePlacedAsTheFrameworkKernsThem)
{
    const auto crafted = zov::makeCraftedFont (0x20, 0x7e, true);
    const auto craftedFile = dir.getChildFile ("Kerned.ttf");
    ASSERT_TRUE (craftedFile.replaceWithData (crafted.getData(), crafted.getSize()));

    struct Case { juce::File file; juce::String text; };
    std::vector<Case> cases { { craftedFile, "!!A B!~ !" } };

    // An installed face with a large kerning table, where there is one.
    const juce::File dejaVu ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

    // The DejaVu case runs only where that file is installed.
    if (dejaVu.existsAsFile())
        cases.push_back ({ dejaVu, "AVAWAY To Ty Wa LT P. F, Yo" });

    FontLibrary library;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (c.file.loadFileAsData (bytes));

        // The framework's own typeface, made from the same bytes, is the reference for glyphs and
        // positions.
        const auto framework = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
        const auto ours = library.getTypeface (c.file.getFullPathName());
        ASSERT_NE (ours, nullptr);

        juce::Array<int> frameworkGlyphs, ourGlyphs;
        juce::Array<float> frameworkOffsets, ourOffsets;
        framework->getGlyphPositions (c.text, frameworkGlyphs, frameworkOffsets);
        ours->getGlyphPositions (c.text, ourGlyphs, ourOffsets);

        EXPECT_EQ (ourGlyphs, frameworkGlyphs);
        ASSERT_EQ (ourOffsets.size(), frameworkOffsets.size());

        for (int i = 0; i < ourOffsets.size(); ++i)
            EXPECT_NEAR (ourOffsets[i], frameworkOffsets[i], 1.0e-5f) << "glyph " << i;

        EXPECT_NEAR (ours->getStringWidth (c.text), framework->getStringWidth (c.text), 1.0e-5f);
        // The first two characters must measure less than twice the first one, so the first pair
        // really kerns; a face that never kerns cannot pass this check.
        EXPECT_LT (ours->getStringWidth (c.text.substring (0, 2)), ours->getStringWidth (c.text.substring (0, 1)) * 2.0f) << "the first pair kerns";
    }
}
