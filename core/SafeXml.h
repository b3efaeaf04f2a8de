#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
/** Guarded reading of XML that comes from outside: preset files and hosts' saved state blocks.

    The framework's parser follows DOCTYPE references, expands entities and recurses once per
    nesting level, so a hostile file can make it read without end or overflow the stack. Our own
    writers never produce a declaration block or more than a few elements, so anything that does
    is refused before the parser sees it.
*/
struct SafeXml
{
    static constexpr juce::int64 maxBytes = 4 * 1024 * 1024;
    static constexpr int maxElements = 1000;

    /** True when the text may be handed to the parser: no "<!" and at most maxElements elements. */
    static bool isAcceptable (const juce::String& text);

    /** Parses text that passed isAcceptable; nullptr otherwise or when it is not XML. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Reads a regular file of at most maxBytes into memory; false for anything else (directories,
        pipes, devices, missing or larger files). Never blocks on a pipe. */
    static bool readFile (const juce::File& file, juce::MemoryBlock& bytes);

    /** readFile, then parse; nullptr on any failure. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** The text of a block written by the framework's copyXmlToBinary, parsed under the same
        guard; nullptr for a short block, a wrong magic, a length of 0 or below, or text that is
        refused or not XML. */
    static std::unique_ptr<juce::XmlElement> parseBinaryBlock (const void* data, int sizeInBytes);
};
} // namespace zov
