#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
/** Guarded reading of XML that comes from outside: preset files and hosts' saved state blocks.

    The framework's parser follows DOCTYPE references, expands entities, recurses once per nesting
    level, loops for ever on a processing instruction inside an element, pools every attribute
    name with one sorted insert each, and trusts its text to be well-formed UTF-8. Our own writers
    produce none of that: a declaration at the start, a few elements of at most a few hundred
    attributes. A cheap scan of the bytes refuses anything else before the parser sees it.
*/
struct SafeXml
{
    static constexpr juce::int64 maxBytes = 4 * 1024 * 1024;
    static constexpr int maxElements = 1000;
    static constexpr int maxAttributesPerElement = 1000; // a look has 228 settings
    static constexpr int maxAttributes = 10000;

    /** Entity and character references in one document. Our writers write one for each character
        outside printable ASCII and each markup character, so a look whose four texts are full of
        such characters holds a few thousand. */
    static constexpr int maxReferences = 32768;

    /** A preset file larger than this is not read: a look with every text at its length cap, in
        characters written as references, is a small fraction of it. */
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** True when the UTF-8 text may be handed to the parser: well-formed UTF-8 without zero
        bytes, no "<!", no "<?" other than a leading "<?xml ...?>" declaration, at most
        maxElements elements and at most maxAttributesPerElement attributes in one element and
        maxAttributes in all, and at most maxReferences references, each a named one the parser
        knows or a character reference of a code point from 1 to U+10FFFF closed by ';'. */
    static bool isAcceptable (const char* utf8, size_t numBytes);
    static bool isAcceptable (const juce::String& text);

    /** True when the bytes are complete, well-formed UTF-8 sequences, none past the end. */
    static bool isValidUtf8 (const char* utf8, size_t numBytes);

    /** Parses text that passed isAcceptable; nullptr otherwise or when it is not XML. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** The same for text held as bytes (UTF-8, a leading byte-order mark allowed, or UTF-16 with
        its byte-order mark); the bytes are checked before any string is made of them. */
    static std::unique_ptr<juce::XmlElement> parseText (const void* data, size_t numBytes);

    /** The number at the start of a text as the framework reads it (blanks, a sign, digits with a
        fraction and an exponent, "nan" and "inf"; 0 when there is none), without the framework's
        integer overflow on an exponent of many digits. A number beyond the range of double reads
        as an infinity of its sign, or as 0 when it is too small. */
    static double readNumber (const juce::String& text);

    /** Reads a preset file: a regular file of at most maxFileBytes, through BoundedFile; false
        for anything else (directories, pipes, devices, missing or larger files). */
    static bool readFile (const juce::File& file, juce::MemoryBlock& bytes);

    /** readFile, then parseText; nullptr on any failure. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** The text of a block written by the framework's copyXmlToBinary, parsed under the same
        guard; nullptr for a short block, a wrong magic, a length of 0 or below, or text that is
        refused or not XML. Nothing past the block is read. */
    static std::unique_ptr<juce::XmlElement> parseBinaryBlock (const void* data, int sizeInBytes);
};
} // namespace zov
