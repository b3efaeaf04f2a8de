#include <gtest/gtest.h>

#include "core/SafeXml.h"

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
        const auto length = c.length == whole ? c.bytes.size() : c.length;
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

    EXPECT_TRUE (std::isnan (SafeXml::readNumber ("nan")));
    EXPECT_TRUE (std::isnan (SafeXml::readNumber (" NaN")));
}
