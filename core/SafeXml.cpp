#include "core/SafeXml.h"

#include "core/BoundedFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>


namespace zov
{
namespace
{
bool isXmlWhitespace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the text after a leading "<?xml ...?>" declaration begins: the only processing
// instruction our writers put in, and the only place the parser reads one safely. 0 when the
// text has no declaration; numBytes + 1 when it opens one that is not closed or not "<?xml".
size_t skipDeclaration (const char* text, size_t numBytes) noexcept
{
    size_t i = 0;

    while (i < numBytes && isXmlWhitespace (text[i]))
        ++i;

    if (i + 1 >= numBytes || text[i] != '<' || text[i + 1] != '?')
        return 0;

    if (numBytes - i < 5 || std::memcmp (text + i, "<?xml", 5) != 0)
        return numBytes + 1;

    for (auto j = i + 5; j + 1 < numBytes; ++j)
        if (text[j] == '?' && text[j + 1] == '>')
            return j + 2;

    return numBytes + 1;
}

// How many bytes the reference starting at text[i] (an '&') takes, or 0 when it is not one the
// framework's parser reads safely: one of the five named ones, or a character reference of a code
// point a string can hold (1 to U+10FFFF) closed by ';'. The parser steps over the text's end on
// "&#x" without one, and it expands other names through the document's declarations.
size_t referenceLength (const char* text, size_t numBytes, size_t i) noexcept
{
    const auto* const p = text + i + 1;
    const auto rest = numBytes - i - 1;

    for (const auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
    {
        const auto length = std::strlen (name);

        if (rest >= length && juce::CharPointer_ASCII (p).compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) length) == 0)
            return length + 1;
    }

    if (rest < 3 || p[0] != '#')
        return 0;

    const auto hex = p[1] == 'x' || p[1] == 'X';
    const size_t firstDigit = hex ? 2 : 1;
    const size_t maxDigits = hex ? 8 : 12; // as many as the parser takes
    juce::uint64 codePoint = 0;
    size_t j = firstDigit;

    for (; j < rest && j - firstDigit < maxDigits; ++j)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) p[j])
                               : (p[j] >= '0' && p[j] <= '9' ? p[j] - '0' : -1);

        if (digit < 0)
            break;

        codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint64) digit;
    }

    if (j == firstDigit || j >= rest || p[j] != ';' || codePoint == 0 || codePoint > 0x10ffff)
        return 0;

    return j + 2;
}
} // namespace

bool SafeXml::isValidUtf8 (const char* utf8, size_t numBytes)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (utf8);
    const auto* const end = p + numBytes;

    while (p < end)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        int extra = 0;
        juce::uint32 codePoint = 0;

        if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; codePoint = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; codePoint = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; codePoint = lead & 0x07u; }
        else                                   return false; // a stray continuation byte or an overlong lead

        // A sequence cut by the end of the text would make the framework's decoder read on.
        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const auto next = *p++;

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // Surrogates pass: the framework writes a lone one this way itself.
        if ((extra == 2 && codePoint < 0x800) || (extra == 3 && (codePoint < 0x10000 || codePoint > 0x10ffff)))
            return false;
    }

    return true;
}

bool SafeXml::isAcceptable (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || (juce::int64) numBytes > maxBytes || ! isValidUtf8 (utf8, numBytes))
        return false;

    const auto bodyStart = skipDeclaration (utf8, numBytes);

    if (bodyStart > numBytes)
        return false;

    // Our writers escape '<' everywhere, also inside attribute values, so every '<' opens a tag:
    // "<!" (declarations, comments, sections) and "<?" are refused wherever they stand.
    // Attributes are counted by their '=' outside quoted values: the parser needs one for each,
    // and it gives up at any quote that this scan would read differently.
    // The parser stops at a zero byte wherever it stands, and misreads what follows it.
    if (std::memchr (utf8, 0, numBytes) != nullptr)
        return false;

    int elements = 0, attributes = 0, attributesInElement = 0, references = 0;
    bool inTag = false;
    char quote = 0;

    for (auto i = bodyStart; i < numBytes; ++i)
    {
        const auto c = utf8[i];

        if (c == '&')
        {
            // The parser appends each reference to its string one character at a time.
            const auto length = referenceLength (utf8, numBytes, i);

            if (length == 0 || ++references > maxReferences)
                return false;

            i += length - 1;
            continue;
        }

        if (c == '<')
        {
            const auto next = i + 1 < numBytes ? utf8[i + 1] : 0;

            if (next == '!' || next == '?')
                return false;

            if (next != '/' && ++elements > maxElements)
                return false;

            if (quote == 0)
            {
                inTag = true;
                attributesInElement = 0;
            }

            continue;
        }

        if (! inTag)
            continue;

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '=')
        {
            if (++attributesInElement > maxAttributesPerElement || ++attributes > maxAttributes)
                return false;
        }
        else if (c == '>')
        {
            inTag = false;
        }
    }

    return true;
}

bool SafeXml::isAcceptable (const juce::String& text)
{
    return isAcceptable (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (! isAcceptable (text))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> SafeXml::parseText (const void* data, size_t numBytes)
{
    if (data == nullptr || (juce::int64) numBytes > maxBytes)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    // UTF-16 with its mark: the framework converts it unit by unit, never reading past the end,
    // and the result is scanned as UTF-8 like any other text.
    if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        // A zero unit would end the converted text early, hiding what follows from the scan.
        for (size_t i = 2; i + 1 < numBytes; i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0)
                return {};

        return parse (juce::String::createStringFromData (data, (int) numBytes));
    }

    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    const auto* text = reinterpret_cast<const char*> (bytes);

    if (! isAcceptable (text, numBytes))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
}

double SafeXml::readNumber (const juce::String& text)
{
    const auto* start = text.toRawUTF8();
    const auto* const end = start + text.getNumBytesAsUTF8();

    while (start < end && (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n'))
        ++start;

    bool negative = false;

    if (start < end && (*start == '+' || *start == '-'))
        negative = *start++ == '-';

    if (start < end && (*start == '+' || *start == '-'))
        return 0.0; // one sign only, as the framework reads it

    double value = 0.0;
    const auto result = std::from_chars (start, end, value, std::chars_format::general);

    if (result.ec == std::errc::invalid_argument)
        return 0.0;

    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large, or too small: the sign of the exponent tells which.
        const auto* exponent = std::find_if (start, result.ptr, [] (char c) { return c == 'e' || c == 'E'; });
        value = exponent + 1 < result.ptr && exponent[1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
    }

    return negative ? -value : value;
}

bool SafeXml::readFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    return BoundedFile::read (file, maxFileBytes, bytes);
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! readFile (file, bytes))
        return {};

    return parseText (bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> SafeXml::parseBinaryBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!", as the framework's copyXmlToBinary writes it

    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    auto available = juce::jmin (sizeInBytes - 8, length);

    // The block's text is UTF-8 without a mark; the bytes after it are not ours to read.
    const auto* text = static_cast<const char*> (data) + 8;

    // The writer ends the text with a zero byte, which a length reaching past the text takes in;
    // a zero byte anywhere else is refused by the scan.
    while (available > 0 && text[available - 1] == 0)
        --available;

    if (! isAcceptable (text, (size_t) available))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, available));
}
} // namespace zov
