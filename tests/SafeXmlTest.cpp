/*
 * Tests SafeXml, a gate in front of the XML parser. parseText, parseBinaryBlock, parse and
 * isAcceptable scan the bytes for malformed UTF-8, zero bytes and broken references, and count
 * attributes and references against the class's caps; readNumber reads doubles. Most tests are
 * tables of text with an expected accept or refuse. The last test sends the same documents through
 * a processor's state restore and through a PresetManager's load and import, and checks that a
 * refusal leaves the settings as they were.
 */
#include <gtest/gtest.h>

#include "core/PresetManager.h"
#include "core/SafeXml.h"
#include "core/SettingsSchema.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchProcessor.h"
#include "tests/support/StateBlock.h"

#include <cmath>
#include <limits>
#include <string>

using zov::SafeXml;

namespace
{
/** Elements of exactly perElement attributes each, as many as it takes to hold total in all. */
std::string elementsWithAttributes (int total, int perElement)
{
    std::string text = "<r>";

    // done advances inside the inner loop, and attribute names restart at a0 in each element, so
    // no element repeats a name. A total of 5 with 2 per element gives <r><e a0="1" a1="1"/><e
    // a0="1" a1="1"/><e a0="1"/></r>.
    for (int done = 0; done < total;)
    {
        text += "<e";

        for (int i = 0; i < perElement && done < total; ++i, ++done)
            text += " a" + std::to_string (i) + "=\"1\"";

        text += "/>";
    }

    return text + "</r>";
}
} // namespace

// The byte scan before the parser, through parseText (bytes as read from a file or a host). Each
// text is whole and well-formed XML but for what its row is about. Where a row gives a length,
// the text ends there and the bytes after it, which would complete its last character, belong to
// someone else.
TEST (SafeXml, ByteScanAcceptsAndRefuses)
{
    struct Case { const char* what; std::string bytes; size_t length; bool accepted; };
    // npos in a row means the whole string is used; any other length cuts the text at that point.
    const auto whole = std::string::npos;

    const Case cases[] = {
        { "plain", "<a b=\"1\"/>", whole, true },
        { "2-byte character", "<a b=\"\xc3\xa9\"/>", whole, true },
        { "2-byte character cut by the end", "<a/>\xc3\xa9", 5, false },
        { "3-byte character cut by the end", "<a/>\xe2\x82\xac", 6, false },
        { "4-byte character cut by the end", "<a/>\xf0\x9f\x8e\xb5", 7, false },
        { "lead byte without its continuation", "<a b=\"\xc3(\"/>", whole, false },
        { "stray continuation byte", "<a b=\"\x80\"/>", whole, false },
        { "overlong 2-byte lead", "<a b=\"\xc0\xaf\"/>", whole, false },
        { "overlong 3-byte form", "<a b=\"\xe0\x80\xaf\"/>", whole, false },
        { "lowest 3-byte character", "<a b=\"\xe0\xa0\x80\"/>", whole, true },
        { "overlong 4-byte form", "<a b=\"\xf0\x8f\xbf\xbf\"/>", whole, false },
        { "lowest 4-byte character", "<a b=\"\xf0\x90\x80\x80\"/>", whole, true },
        { "U+10FFFF", "<a b=\"\xf4\x8f\xbf\xbf\"/>", whole, true },
        { "beyond U+10FFFF", "<a b=\"\xf4\x90\x80\x80\"/>", whole, false },
        { "lead byte beyond U+10FFFF", "<a b=\"\xf5\x80\x80\x80\"/>", whole, false },
        { "lone surrogate, as the framework writes one", "<a b=\"\xed\xa0\x80\"/>", whole, true },
        { "last surrogate", "<a b=\"\xed\xbf\xbf\"/>", whole, true },
        { "byte-order mark", "\xef\xbb\xbf<a b=\"1\"/>", whole, true },
        { "byte-order mark, then the declaration", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"1\"/>", whole, true },
        { "declaration", "<?xml version=\"1.0\"?><a/>", whole, true },
        { "processing instruction after the declaration", "<?xml version=\"1.0\"?><a><?x?></a>", whole, false },
        { "attributes up to the total cap", elementsWithAttributes (SafeXml::maxAttributes, SafeXml::maxAttributesPerElement), whole, true },
        { "one attribute past the total cap", elementsWithAttributes (SafeXml::maxAttributes + 1, SafeXml::maxAttributesPerElement), whole, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // On a row whose text starts with the four bytes of <a/>, a length of 5 keeps only the
        // first byte of the character that follows.
        const auto length = c.length == whole ? c.bytes.size() : c.length;
        // A row's length must not exceed its bytes, or parseText would be given more than the
        // string holds.
        ASSERT_LE (length, c.bytes.size());
        EXPECT_EQ (SafeXml::parseText (c.bytes.data(), length) != nullptr, c.accepted);
    }
}

TEST (SafeXml, NumbersReadAsTheFrameworkReadsThemWithoutOverflowingOnLongExponents)
{
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { const char* text; double value; };
    const Case cases[] = {
        { "12.5", 12.5 },
        { "  12.5abc", 12.5 },
        { "+3", 3.0 },
        { "-0.25", -0.25 },
        { ".5", 0.5 },
        { "1e5", 1.0e5 },
        { "1.2000000476837158", 1.2000000476837158 },
        { "0.1", 0.1 },
        { "", 0.0 },
        { "abc", 0.0 },
        { "-", 0.0 },
        { "--5", 0.0 },
        { "+-5", 0.0 },
        { "inf", inf },
        { "-INF", -inf },
        { "1e400", inf },
        { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "1e4294967297", inf },         // wraps to 1e1 in the framework's own reading
        { "-1e99999999999999999999", -inf },
        { "1e-4294967297", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SafeXml::readNumber (c.text), c.value);
    }

    // NaN never equals itself, so EXPECT_EQ cannot check it and isnan is used instead; letter case
    // and leading spaces make no difference here.
    EXPECT_TRUE (std::isnan (SafeXml::readNumber ("nan")));
    EXPECT_TRUE (std::isnan (SafeXml::readNumber (" NaN")));
}

TEST (SafeXmlReferences, OnlyWellFormedReferencesAndNoZeroBytesReachTheParser)
{
    // Each text is put inside an attribute value and inside element text of a small document.
    struct Case { juce::MemoryBlock inner; bool accepted; };
    const auto text = [] (const char* s) { return juce::MemoryBlock (s, std::strlen (s)); };
    // Builds text with a zero byte between before and after, which a literal measured by strlen
    // could not carry.
    const auto withZero = [] (const char* before, const char* after)
    {
        juce::MemoryBlock block (before, std::strlen (before));
        block.append ("\0", 1);
        block.append (after, std::strlen (after));
        return block;
    };

    const Case cases[] = {
        { text ("&amp;&lt;&gt;&quot;&apos;"), true },
        { text ("&AMP;&Lt;"), true },                         // the parser reads names in any case
        { text ("&#8364;&#x20AC;&#X20ac;&#1;&#x10FFFF;&#1114111;&#00000065;"), true },
        { text ("&#x"), false },                              // the parser stepped over the end here
        { withZero ("&#x", ""), false },
        { withZero ("&#x41", ";"), false },
        { withZero ("plain", " text"), false },
        { text ("&#"), false },
        { text ("&#;"), false },
        { text ("&#x;"), false },
        { text ("&#x41"), false },
        { text ("&#65"), false },
        { text ("&#0;"), false },
        { text ("&#x0;"), false },
        { text ("&#x110000;"), false },
        { text ("&#1114112;"), false },
        { text ("&#x000000041;"), false },                    // more digits than the parser takes
        { text ("&#0000000000065;"), false },
        { text ("&#xG;"), false },
        { text ("&nbsp;"), false },                           // expanded through declarations
        { text ("&amp"), false },
        { text ("a & b"), false },
    };

    for (const auto& c : cases)
    {
        // % marks where the case's bytes go: once inside an attribute value and once as element
        // text.
        for (const auto* shape : { "<A v=\"%\"/>", "<A>%</A>" })
        {
            const juce::String shapeText (shape);
            const auto at = shapeText.indexOfChar ('%');
            // The document is the bytes before %, then the case's bytes, then the rest of the
            // shape, so "&amp;" in the first shape gives <A v="&amp;"/>.
            juce::MemoryBlock document (shape, (size_t) at);
            document.append (c.inner.getData(), c.inner.getSize());
            document.append (shape + at + 1, std::strlen (shape + at + 1));

            // The explicit length keeps a zero byte from ending the trace text early.
            SCOPED_TRACE (juce::String::fromUTF8 (static_cast<const char*> (document.getData()), (int) document.getSize()).replace ("\n", " "));
            // isAcceptable and parseText must give the same answer for every shape.
            EXPECT_EQ (SafeXml::isAcceptable (static_cast<const char*> (document.getData()), document.getSize()), c.accepted);
            EXPECT_EQ (SafeXml::parseText (document.getData(), document.getSize()) != nullptr, c.accepted);
        }
    }
}

TEST (SafeXmlReferences, ReferencesPerDocumentAreCountedAndCapped)
{
    const auto document = [] (int references)
    {
        // References are split between the attribute and the element text, so the cap covers the
        // whole document. For example, 5 references give two &lt; in the attribute and three
        // &#8364; in the text.
        return "<A v=\"" + juce::String::repeatedString ("&lt;", references / 2) + "\">"
             + juce::String::repeatedString ("&#8364;", references - references / 2) + "</A>";
    };

    EXPECT_TRUE (SafeXml::isAcceptable (document (SafeXml::maxReferences)));
    EXPECT_FALSE (SafeXml::isAcceptable (document (SafeXml::maxReferences + 1)));
    EXPECT_FALSE (SafeXml::isAcceptable (document (1000000)));

    const auto parsed = SafeXml::parse (document (SafeXml::maxReferences));
    ASSERT_NE (parsed, nullptr);
    // References within the cap are expanded, so the attribute holds maxReferences / 2 less-than
    // signs.
    EXPECT_EQ (parsed->getStringAttribute ("v"), juce::String::repeatedString ("<", SafeXml::maxReferences / 2));
}

TEST (SafeXmlReferences, UtfSixteenTextWithAZeroUnitIsRefused)
{
    // Writes the two-byte order mark, then each character as one 16-bit unit in the stream's
    // little-endian order. The text here is plain ASCII, so each character fits in one unit.
    const auto utf16 = [] (const juce::String& text, bool zeroInside)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) 0xff);
        out.writeByte ((char) 0xfe);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            out.writeShort ((short) c);

            // zeroInside inserts a single zero unit after the first '>' and is then cleared, so
            // only one zero enters the text.
            if (zeroInside && c == '>')
            {
                out.writeShort (0);
                zeroInside = false;
            }
        }

        return out.getMemoryBlock();
    };

    const juce::String text ("<A v=\"1\"><B/></A>");
    const auto clean = utf16 (text, false);
    const auto cut = utf16 (text, true);
    EXPECT_NE (SafeXml::parseText (clean.getData(), clean.getSize()), nullptr);
    EXPECT_EQ (SafeXml::parseText (cut.getData(), cut.getSize()), nullptr);
}

TEST (SafeXmlReferences, ABinaryBlockMayEndInItsTerminatorButHoldsNoOtherZeroByte)
{
    const auto block = [] (const juce::MemoryBlock& text, int extraLength)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The fixed first int is followed by the text's length without its terminator, plus
        // extraLength. The rows with 1 and 1000 therefore declare more bytes than the block holds.
        out.writeInt ((int) text.getSize() - 1 + extraLength); // the terminator is not counted
        out << text;
        return out.getMemoryBlock();
    };

    const char whole[] = "<A v=\"1\"/>";
    // sizeof counts the final terminator: whole holds 10 characters and its zero, 11 bytes in all,
    // while cut has a further zero after the first element.
    const char cut[] = "<A v=\"1\"/>\0<B/>";
    const juce::MemoryBlock wholeText (whole, sizeof (whole)), cutText (cut, sizeof (cut));

    for (const auto extra : { 0, 1, 1000 })
    {
        SCOPED_TRACE (extra);
        const auto good = block (wholeText, extra);
        const auto bad = block (cutText, extra);
        // The good block parses whether its declared length is exact or larger.
        EXPECT_NE (SafeXml::parseBinaryBlock (good.getData(), (int) good.getSize()), nullptr);
        EXPECT_EQ (SafeXml::parseBinaryBlock (bad.getData(), (int) bad.getSize()), nullptr);
    }
}

//==============================================================================
namespace
{
/** count attributes a0, a1, ... with the value 1 in the given quote, each after a space. */
juce::String attributes (int count, const char* quote)
{
    // For example, attributes (2, "'") gives " a0='1' a1='1'"; names start at a0 on every call.
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << " a" << i << "=" << quote << "1" << quote;
    return text;
}

juce::String elements (int count, int attributesEach, const char* quote)
{
    // Each EXTRA element carries the same attribute names, which repeat only across elements,
    // never within one.
    return juce::String::repeatedString ("<EXTRA" + attributes (attributesEach, quote) + "/>", count);
}

const juce::String& titleOf (const zov::VisualSettings& settings)
{
    // The title shown is the text of the t1_text slot.
    return settings.slots[(size_t) zov::P::t1_text].text;
}
} // namespace

// Attribute values stand in double or single quotes, a quote of the other kind inside a value is
// plain text, and references are read inside both. The scan before the parser must end each value
// where the parser does: an attribute it takes for part of a value escapes the caps on attributes
// per element and per document. Each document is a look of one title (the VISUAL element's
// t1_text, its first attribute) and whatever else its row adds, through a host's state restore and
// through loading and importing a preset file; a refused one changes nothing.
TEST (SafeXmlQuotes, ValuesInEitherQuoteAreReadAndCountedAsTheParserReadsThem)
{
    using namespace zov;
    const auto perElement = SafeXml::maxAttributesPerElement;
    const auto perDocument = SafeXml::maxAttributes;

    struct Case { const char* what; juce::String title, visualRest, children; const char* shown; };
    // The VISUAL element's own t1_text counts toward the caps, so perElement - 1 further
    // attributes fill it exactly. The root's version plus t1_text leave perDocument - 2 attributes
    // for the EXTRA elements, spread over full elements and one element holding the remainder.
    const Case cases[] = {
        { "single quotes", "'Hello'", {}, {}, "Hello" },
        { "double quotes inside single quotes", "'say \"hi\" = \"x\"'", " t2_text=\"B\"", {}, "say \"hi\" = \"x\"" },
        { "a single quote inside double quotes", "\"it's = 'x'\"", " t2_text='B'", {}, "it's = 'x'" },
        { "references inside single quotes", "'&apos;&quot;&amp;&lt;&gt;&#233;&#x20AC;'", {}, {},
          "'\"&<>\xc3\xa9\xe2\x82\xac" },
        { "single quotes up to the per-element cap", "'a=\"1\"'", attributes (perElement - 1, "'"), {}, "a=\"1\"" },
        { "single quotes up to the per-document cap", "'T'", {},
          elements ((perDocument - 2) / perElement, perElement, "'") + elements (1, (perDocument - 2) % perElement, "'"), "T" },
        { "single quotes, one past the per-element cap", "'T'", attributes (perElement, "'"), {}, nullptr },
        { "single quotes past the per-document cap", "'T'", {}, elements (perDocument / perElement, perElement, "'"), nullptr },
        { "a double quote inside single quotes, then one past the per-element cap", "'\"'", attributes (perElement, "\""), {}, nullptr },
        { "a single quote inside double quotes, then one past the per-element cap", "\"'\"", attributes (perElement, "'"), {}, nullptr },
        { "a double quote inside single quotes, then past the per-document cap", "'\"'", {},
          elements (perDocument / perElement, perElement, "\""), nullptr },
        { "a broken reference inside single quotes", "'A&#x'", {}, {}, nullptr },
        { "references past the per-document cap inside single quotes",
          "'" + juce::String::repeatedString ("&lt;", SafeXml::maxReferences + 1) + "'", {}, {}, nullptr },
    };

    ScratchFolder scratch ("kado-safexml-quotes");
    ScratchProcessor processor;
    // This is the state before any case. Each case restores it first, so a refused restore is
    // always compared with the same baseline.
    const auto untouched = processor.state();
    const auto defaultTitle = VisualSettings::getDefaultValue (P::t1_text).toString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto body = "<VISUAL t1_text=" + c.title + c.visualRest + "/>" + c.children;
        // A refused document leaves the title at its default.
        const auto expected = c.shown != nullptr ? juce::String::fromUTF8 (c.shown) : defaultTitle;

        // Each root carries one attribute of its own, so both documents hold the same count.
        const auto state = zov::stateBlockFromText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZOVSTATE version='1.0.0'>" + body + "</ZOVSTATE>");
        processor.setStateInformation (untouched.getData(), (int) untouched.getSize());
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // The title is read only after the posted messages have been delivered.
        deliverPostedMessages();
        EXPECT_EQ (titleOf (processor.settings), expected) << "restored from a host's state";
        if (c.shown == nullptr)
        {
            EXPECT_EQ (processor.state(), untouched);
        }

        // The folder is emptied for each case, so Presets holds only this row's file; the copy
        // outside Presets is the one that gets imported.
        scratch.getFile().deleteRecursively();
        const auto presets = scratch.getFile().getChildFile ("Presets");
        ASSERT_TRUE (presets.createDirectory().wasOk());
        const auto preset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZOVPRESET name='Quoted'>" + body + "</ZOVPRESET>";
        ASSERT_TRUE (presets.getChildFile ("Listed.zovpreset").replaceWithText (preset));
        const auto outside = scratch.getFile().getChildFile ("Quoted.zovpreset");
        ASSERT_TRUE (outside.replaceWithText (preset));

        // Each row is both loaded from the list and imported from outside, each time into a fresh
        // look and manager.
        for (const auto imported : { false, true })
        {
            VisualSettings look;
            PresetManager manager (look, presets);
            manager.keepTextAndImages = false; // the preset's own texts are shown

            int listed = -1;
            // The listed preset is found by its file rather than by its position in items.
            for (int i = 0; i < manager.items.size(); ++i)
                if (manager.items.getReference (i).file == presets.getChildFile ("Listed.zovpreset"))
                    listed = i;
            ASSERT_GE (listed, 0);

            const auto result = imported ? manager.importPreset (outside) : manager.loadPreset (listed);
            // A successful result is expected exactly when the row names a shown title; a refused
            // one leaves the new look with the default title.
            EXPECT_EQ ((bool) result, c.shown != nullptr) << (imported ? "imported" : "loaded");
            EXPECT_EQ (titleOf (look), expected) << (imported ? "imported" : "loaded");
        }
    }
}
