// Inputs from outside that are small on disk but cost a reader without bounds everything it has:
// paths that name no regular file, XML with broken references or zero bytes, texts of millions of
// characters and a font whose character map covers all of Unicode. Each goes through the entry
// point that reads its kind (the picture loader, the preset manager's load and import, the
// processor's state restore, the font library). This program runs under a short CTest timeout, so
// a reader that loops or blocks fails there; the peak memory of the run is the figure to watch.

#include <gtest/gtest.h>

#include "core/BoundedFile.h"
#include "core/FontFaceCheck.h"
#include "core/FontLibrary.h"
#include "core/PresetManager.h"
#include "core/SafeXml.h"
#include "core/SettingsSchema.h"
#include "engine/VisualEngine.h"
#include "tests/support/CraftedFont.h"
#include "tests/support/CraftedWoff2.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchProcessor.h"
#include "tests/support/StateBlock.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace zov;

namespace
{
// Paths that name something other than a regular file, each made or found on this system.
struct OddPath { const char* what; juce::File file; };

std::vector<OddPath> makeOddPaths (const juce::File& folder, const juce::String& extension)
{
    std::vector<OddPath> paths;
    const auto child = [&] (const char* name) { return folder.getChildFile (juce::String (name) + extension); };

    const auto fifo = child ("fifo");
    EXPECT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    paths.push_back ({ "a FIFO without a writer", fifo });

    const auto directory = child ("directory");
    EXPECT_TRUE (directory.createDirectory().wasOk());
    paths.push_back ({ "a directory", directory });

    const auto loopA = child ("loop-a"), loopB = child ("loop-b");
    EXPECT_EQ (::symlink (loopB.getFullPathName().toRawUTF8(), loopA.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (::symlink (loopA.getFullPathName().toRawUTF8(), loopB.getFullPathName().toRawUTF8()), 0);
    paths.push_back ({ "a symlink loop", loopA });

    // Through links with the right extension, so the preset list shows them too.
    for (const auto* target : { "/dev/zero", "/dev/urandom", "/proc/self/pagemap" })
    {
        const auto link = child (juce::File (target).getFileName().toRawUTF8());
        EXPECT_EQ (::symlink (target, link.getFullPathName().toRawUTF8()), 0);
        paths.push_back ({ target, link });
    }

    return paths;
}

juce::String presetText (const juce::String& visualAttributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZOVPRESET name=\"Odd\"><VISUAL " + visualAttributes + "/></ZOVPRESET>\n";
}

/** A state block as the processor writes it, with the look's title replaced by raw text. */
juce::MemoryBlock stateWithTitle (ScratchProcessor& processor, const juce::String& rawTitleAttribute)
{
    const auto saved = processor.state();
    auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    const auto start = text.indexOf ("t1_text=\"");
    const auto end = text.indexOfChar (start + 9, '"');
    text = text.substring (0, start) + "t1_text=\"" + rawTitleAttribute + text.substring (end);
    return stateBlockFromText (text);
}

const juce::String& titleOf (const VisualSettings& settings)
{
    return settings.slots[(size_t) P::t1_text].text;
}
} // namespace

TEST (UntrustedInput, NamedFilesThatAreNotRegularFilesAreRefusedByEveryReader)
{
    ScratchFolder scratch ("kado-untrusted-paths");
    ASSERT_TRUE (scratch.getFile().createDirectory().wasOk());
    const auto presets = scratch.getFile().getChildFile ("Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());

    const auto pictures = makeOddPaths (scratch.getFile(), ".png");
    const auto listed = makeOddPaths (presets, ".zovpreset");

    auto fonts = FontLibrary::getSharedInstance();

    for (const auto& path : pictures)
    {
        SCOPED_TRACE (path.what);
        juce::MemoryBlock bytes;
        EXPECT_FALSE (BoundedFile::read (path.file, 1024 * 1024, bytes));
        EXPECT_TRUE (bytes.isEmpty());
        EXPECT_FALSE (VisualEngine::loadImageFile (path.file.getFullPathName(), VisualEngine::kLogoImageMaxSide).isValid());
        EXPECT_EQ (fonts->getTypeface (path.file.getFullPathName()), nullptr);
    }

    VisualSettings look;
    PresetManager manager (look, presets);

    int loadsTried = 0;

    for (const auto& path : listed)
    {
        SCOPED_TRACE (path.what);
        EXPECT_FALSE ((bool) manager.importPreset (path.file));

        for (int i = 0; i < manager.items.size(); ++i)
        {
            if (manager.items.getReference (i).file == path.file)
            {
                EXPECT_FALSE ((bool) manager.loadPreset (i));
                ++loadsTried;
            }
        }
    }

    EXPECT_GE (loadsTried, 4) << "the FIFO and the links to devices and /proc are listed as presets";

    // A regular file is still read whole, and one over the cap is refused.
    const auto regular = scratch.getFile().getChildFile ("regular.bin");
    ASSERT_TRUE (regular.replaceWithText ("0123456789"));
    juce::MemoryBlock bytes;
    EXPECT_TRUE (BoundedFile::read (regular, 10, bytes));
    EXPECT_EQ (bytes.toString(), "0123456789");
    EXPECT_FALSE (BoundedFile::read (regular, 9, bytes));
}

TEST (UntrustedInput, BrokenReferencesAndZeroBytesAreRefusedBeforeTheParser)
{
    ScratchFolder scratch ("kado-untrusted-references");
    ASSERT_TRUE (scratch.getFile().createDirectory().wasOk());
    const auto presets = scratch.getFile().getChildFile ("Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());

    const auto withZero = [] (const juce::String& before, const juce::String& after)
    {
        juce::MemoryBlock block (before.toRawUTF8(), before.getNumBytesAsUTF8());
        block.append ("\0", 1);
        block.append (after.toRawUTF8(), after.getNumBytesAsUTF8());
        return block;
    };
    const auto asBlock = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    // The parser stepped past the end of the text on the first two.
    struct Case { const char* what; juce::MemoryBlock file; };
    const Case cases[] = {
        { "ending in &#x", asBlock (presetText ("t1_text=\"A\"") + "&#x") },
        { "&#x and a zero byte", withZero (presetText ("t1_text=\"A&#x"), "\"") },
        { "a zero byte in a text", withZero ("<ZOVPRESET name=\"Odd\"><VISUAL t1_text=\"A", "B\"/></ZOVPRESET>") },
        { "two hundred thousand &lt; in one text", asBlock (presetText ("t1_text=\"" + juce::String::repeatedString ("&lt;", 200000) + "\"")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto outside = scratch.getFile().getChildFile ("Odd.zovpreset");
        ASSERT_TRUE (outside.replaceWithData (c.file.getData(), c.file.getSize()));
        ASSERT_TRUE (outside.copyFileTo (presets.getChildFile ("Listed.zovpreset")));

        VisualSettings look;
        PresetManager manager (look, presets);
        EXPECT_FALSE ((bool) manager.importPreset (outside));
        EXPECT_FALSE ((bool) manager.loadPreset (manager.items.size() - 1));
        EXPECT_EQ (titleOf (look), VisualSettings::getDefaultValue (P::t1_text).toString());
    }

    // The same through a host's state block: refused, nothing changes.
    ScratchProcessor processor;
    const auto before = processor.state();

    for (const auto* title : { "A&#x", "A&#xZZ", "&#1114112;" })
    {
        SCOPED_TRACE (title);
        const auto block = stateWithTitle (processor, title);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        deliverPostedMessages();
        EXPECT_EQ (processor.state(), before);
    }

    // A well-formed one still restores.
    const auto good = stateWithTitle (processor, "&#8364; &amp; &lt;3");
    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return titleOf (processor.settings) == juce::String::fromUTF8 ("\xe2\x82\xac & <3"); }));
}

TEST (UntrustedInput, TheStoreHoldsOnlyWholeCharactersWhateverWritesIt)
{
    // Bytes that end in the first two of a three-byte sequence, as code or a decoder may make them.
    const char cut[] = { 'T', 'I', 'T', 'L', 'E', ' ', '\xe2', '\x82', 0 };
    const auto cutText = juce::String (juce::CharPointer_UTF8 (cut));
    const char stray[] = { 'A', '\x80', 'B', '\xff', 'C', 0 };
    const auto strayText = juce::String (juce::CharPointer_UTF8 (stray));

    struct Case { const char* what; juce::String written; juce::String held; };
    const Case cases[] = {
        { "a cut sequence at the end", cutText, "TITLE " },
        { "stray bytes", strayText, "ABC" },
        { "whole characters", juce::String::fromUTF8 ("\xe2\x82\xac\xf0\x9f\x8e\xb5"), juce::String::fromUTF8 ("\xe2\x82\xac\xf0\x9f\x8e\xb5") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto row : { (int) P::t1_text, (int) P::bg_image })
        {
            const auto id = getSettingIdentifier (row);

            // Through a property write, and through a whole look replaced.
            VisualSettings look;
            look.setValue (row, c.written);
            EXPECT_EQ (std::strcmp (look.slots[(size_t) row].text.toRawUTF8(), c.held.toRawUTF8()), 0);
            EXPECT_EQ (std::strcmp (look.state[id].toString().toRawUTF8(), c.held.toRawUTF8()), 0);

            juce::ValueTree source ("VISUAL");
            source.setProperty (id, c.written, nullptr);
            VisualSettings replaced;
            replaced.replaceState (source);
            EXPECT_EQ (std::strcmp (replaced.slots[(size_t) row].text.toRawUTF8(), c.held.toRawUTF8()), 0);
            EXPECT_EQ (std::strcmp (replaced.state[id].toString().toRawUTF8(), c.held.toRawUTF8()), 0);
        }
    }
}

TEST (UntrustedInput, GiantTextsAreCutToTheTextCapWhereverTheyComeFrom)
{
    const auto cap = VisualSettings::maxTextLength;
    const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac");

    // A state block of three million plain characters (under the state size cap).
    {
        ScratchProcessor processor;
        const auto block = stateWithTitle (processor, juce::String::repeatedString ("W", 3000000));
        processor.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return titleOf (processor.settings).startsWith ("WWW"); }));
        EXPECT_TRUE (titleOf (processor.settings) == juce::String::repeatedString ("W", cap));
        EXPECT_EQ (processor.settings.state[getSettingIdentifier (P::t1_text)].toString().length(), cap);

        const auto written = SafeXml::parseBinaryBlock (processor.state().getData(), (int) processor.state().getSize());
        ASSERT_NE (written, nullptr);
        EXPECT_EQ (written->getChildByName ("VISUAL")->getStringAttribute ("t1_text").length(), cap);
    }

    ScratchFolder scratch ("kado-untrusted-texts");
    ASSERT_TRUE (scratch.getFile().createDirectory().wasOk());
    const auto file = scratch.getFile().getChildFile ("Long.zovpreset");

    // Preset files: cut when under the file cap, refused unread above it (a million euro signs in
    // UTF-16 are two megabytes).
    struct Case { const char* what; juce::String title; bool utf16; bool loads; juce::String held; };
    const Case cases[] = {
        { "half a million plain characters", juce::String::repeatedString ("W", 500000), false, true, juce::String::repeatedString ("W", cap) },
        { "a hundred thousand euro signs in UTF-16", juce::String::repeatedString (euro, 100000), true, true, juce::String::repeatedString (euro, cap) },
        { "a million euro signs in UTF-16", juce::String::repeatedString (euro, 1000000), true, false, {} },
        { "two million plain characters", juce::String::repeatedString ("W", 2000000), false, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = presetText ("t1_text=\"" + c.title + "\"");
        ASSERT_TRUE (c.utf16 ? file.replaceWithText (text, true, true, nullptr) : file.replaceWithText (text));

        VisualSettings look;
        PresetManager manager (look, scratch.getFile().getChildFile ("Presets"));
        manager.keepTextAndImages = false; // the preset's own texts are shown
        EXPECT_EQ ((bool) manager.importPreset (file), c.loads);

        const auto expected = c.loads ? c.held : VisualSettings::getDefaultValue (P::t1_text).toString();
        EXPECT_TRUE (titleOf (look) == expected) << titleOf (look).length() << " characters";
    }
}

namespace
{
// A line of count distinct characters from first..last, spread over the range.
juce::String distinctCharacters (juce::uint32 first, juce::uint32 last, int count)
{
    juce::String line;
    const auto span = (juce::uint64) (last - first + 1);

    for (int i = 0; i < count; ++i)
        line << juce::String::charToString ((juce::juce_wchar) (first + ((juce::uint64) i * 7919u) % span));

    return line;
}

// Draws the line with the font the library gives for the file, as the text layers get theirs;
// the alpha of one pixel inside the first glyph when that is a square.
int drawAndProbe (FontLibrary& fonts, const juce::File& file, const juce::String& line)
{
    juce::Image image (juce::Image::ARGB, 400, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (fonts.getFont (file.getFullPathName(), 20.0f));
    g.drawSingleLineText (line, 0, 30);
    return image.getPixelAt (5, 20).getAlpha();
}
} // namespace

// Kerned faces of any size: the framework would walk the whole character map and keep a pair
// for every kerned character each time it loads a glyph (one line of a thousand distinct
// characters of a face mapping all of Unicode to one kerned glyph: minutes and gigabytes). The
// face is loaded without that walk, and its kerning still applies, pair by pair.
TEST (UntrustedInput, KernedFacesOfAnySizeDrawTheLongestLineAtOnce)
{
    ScratchFolder scratch ("kado-untrusted-fonts");
    ASSERT_TRUE (scratch.getFile().createDirectory().wasOk());

    struct Case { const char* what; juce::uint32 first, last; bool kerning; };
    const Case cases[] = {
        { "printable ASCII, kerned",       0x20, 0x7e,     true },
        { "65,536 characters, kerned",     0x20, 0x1001f,  true },
        { "all of Unicode, kerned",        0x20, 0x10ffff, true },
        { "all of Unicode, not kerned",    0x20, 0x10ffff, false },
    };


    auto fonts = FontLibrary::getSharedInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto font = makeCraftedFont (c.first, c.last, c.kerning);
        ASSERT_LT (font.getSize(), 1024u);

        const auto file = scratch.getFile().getChildFile (juce::String (c.what).retainCharacters ("abcdefghijklmnopqrstuvwxyzASCIIU0123456789") + ".ttf");
        ASSERT_TRUE (file.replaceWithData (font.getData(), font.getSize()));

        ASSERT_NE (fonts->getTypeface (file.getFullPathName()), nullptr);

        // Squares of 600 units a step, the pair of two kerned by -50.
        EXPECT_NEAR (fonts->getFont (file.getFullPathName(), 100.0f).getStringWidthFloat ("!!"), c.kerning ? 115.0f : 120.0f, 0.01f);

        // The longest text a line holds, of distinct characters.
        const auto line = distinctCharacters (0x21, c.last, VisualSettings::maxTextLength);
        EXPECT_EQ (drawAndProbe (*fonts, file, line), 255) << "the first square covers this pixel";
    }

    // Kerning that takes back more than the advance (found by fuzzing: text measured less than
    // nothing) takes back the advance only.
    {
        auto font = makeCraftedFont (0x20, 0x7e, true);
        auto* bytes = static_cast<juce::uint8*> (font.getData());

        for (const auto& table : crafted::tablesOf (font))
            if (table.tag == "kern")
                bytes[table.data - bytes + 22] = 0xf0; // -50 becomes -3890

        const auto file = scratch.getFile().getChildFile ("overkerned.ttf");
        ASSERT_TRUE (file.replaceWithData (font.getData(), font.getSize()));
        EXPECT_NEAR (fonts->getFont (file.getFullPathName(), 100.0f).getStringWidthFloat ("!!!"), 60.0f, 0.01f);
    }
}

// Faces whose glyphs cost without bound: composites that expand to billions of components,
// CFF subroutines that call each other in a fan, outlines of tens of thousands of points, WOFF
// tables that inflate past the font size cap. Each is refused when the file is imported, and
// text drawn with it comes out in the fallback face at once; a face just inside the limits
// loads and draws. A face that is not refused and costs what it asks would run into the
// CTest timeout or out of memory.
TEST (UntrustedInput, FontsWhoseGlyphsCostWithoutBoundAreRefused)
{
    ScratchFolder scratch ("kado-untrusted-glyphs");
    ASSERT_TRUE (scratch.getFile().createDirectory().wasOk());

    using namespace crafted;
    const auto square = squareFont ('A', 'B', false);

    // A WOFF whose tables, padding included, inflate to exactly the given total.
    const auto woffInflatingTo = [&] (juce::int64 total)
    {
        juce::int64 tables = 12 + 16 * ((juce::int64) tablesOf (square).size() + 1);

        for (const auto& table : tablesOf (square))
            tables += (table.size + 3) & ~3u;

        return asWoff (square, (juce::uint32) (total - tables));
    };

    // The same for WOFF2, of a CFF face (its tables need no transform).
    const auto cffSquare = cffFanOutFont (1, 1);
    const auto woff2InflatingTo = [&] (juce::int64 total)
    {
        juce::int64 tables = 12 + 16 * ((juce::int64) tablesOf (cffSquare).size() + 1);

        for (const auto& table : tablesOf (cffSquare))
            tables += (table.size + 3) & ~3u;

        return asWoff2 (cffSquare, (juce::uint32) (total - tables));
    };

    // Each limit just inside and just past its edge, in numbers: a limit raised or lowered fails
    // here. A WOFF may inflate to 32 MB less a byte, as a font file may hold; tables are padded
    // to four bytes. "A" of CFF runs 2 f + 7 operators with subroutines f wide, 2 deep.
    constexpr juce::int64 largestWoff = (0x2000000 - 1) & ~3;

    struct Case { const char* what; juce::MemoryBlock font; bool loads; };
    const Case cases[] = {
        { "composite 1000 x 1000 x 1000",               compositeFanOutFont (1000, 3), false },
        { "composite 4 x 4",                            compositeFanOutFont (4, 2), true },
        { "composite of 256 empty components",          compositeFanOutFont (256, 1, true), true },
        { "composite of 257 empty components",          compositeFanOutFont (257, 1, true), false },
        { "composite 16 x 16 empty components",         compositeFanOutFont (16, 2, true), false },
        { "composite nested 8 deep",                    compositeFanOutFont (1, 8), true },
        { "composite nested 9 deep",                    compositeFanOutFont (1, 9), false },
        { "CFF subroutines 100 wide, 6 deep",           cffFanOutFont (100, 6), false },
        { "CFF subroutines 4 wide, 3 deep",             cffFanOutFont (4, 3), true },
        { "CFF of 19,999 operators",                    cffFanOutFont (9996, 2), true },
        { "CFF of 20,001 operators",                    cffFanOutFont (9997, 2), false },
        { "a character map of four billion codes",      squareFont (0x20, 0xfffffff0u, false), false },
        { "7,800 glyphs of 4,096 points",               manyLargeGlyphsFont (7800), true },  // 32 million points in all
        { "7,900 glyphs of 4,096 points",               manyLargeGlyphsFont (7900), false },
        { "zigzag of 32,000 points",                    manyPointFont (32000, true), false },
        { "round outline of 4,096 points",              manyPointFont (4096, false), true },
        { "round outline of 4,097 points",              manyPointFont (4097, false), false },
        { "zigzag crossing a line 256 times",           manyPointFont (256, true), true },
        { "zigzag crossing a line 258 times",           manyPointFont (258, true), false },
        { "WOFF",                                       asWoff (square, 0), true },
        { "WOFF inflating to the cap",                  woffInflatingTo (largestWoff), true },
        { "WOFF inflating past the cap",                woffInflatingTo (largestWoff + 4), false },
        { "WOFF inflating to 40 MB",                    asWoff (square, 40 * 1024 * 1024), false },
        { "collection of squares",                      asCollection (square), true },
        { "collection of composite 1000 x 1000 x 1000", asCollection (compositeFanOutFont (1000, 3)), false },
        { "collection of CFF subroutines 100 wide",     asCollection (cffFanOutFont (100, 6)), false },
        { "bitmap font",                                bitmapFont(), false },
        { "WOFF2",                                      asWoff2 (cffSquare, 0), true },
        // FreeType 2.12 itself declines WOFF2 whose tables inflate past 30 MB, and
        // in the runs made here one with an untransformed table of 70 KB: this one is declined
        // before it is opened.
        { "WOFF2 inflating past the cap",               woff2InflatingTo (largestWoff + 4), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_LT (c.font.getSize(), 1024u * 1024u) << "a small file";

        const auto file = scratch.getFile().getChildFile (juce::String (c.what).retainCharacters ("abcdefghijklmnopqrstuvwxyzCFWOA0123456789") + ".font");
        ASSERT_TRUE (file.replaceWithData (c.font.getData(), c.font.getSize()));

        FontLibrary fonts; // each face opened afresh
        const auto typeface = fonts.getTypeface (file.getFullPathName());
        EXPECT_EQ (typeface != nullptr, c.loads);

        // A title of a hundred of the costly glyph, then one of the square, as the text layers
        // draw them: through the library's font for the file.
        drawAndProbe (fonts, file, juce::String::repeatedString ("A", 100));

        if (c.loads)
            EXPECT_EQ (drawAndProbe (fonts, file, "BA"), 255) << "the square B covers this pixel";
        else
            EXPECT_NE (fonts.getFont (file.getFullPathName(), 20.0f).getTypefaceName(), "Odd Square") << "drawn in the fallback face";
    }
}
