/*
 * Checks how PrivateStateSection::split divides a saved-state block into the plug-in's own bytes
 * and a trailing private section, and which bypass value it reads from that section. The helper
 * trailed lays a block out as plug-in bytes, an eight-byte zero, the section, an eight-byte size
 * field and the marker text. It takes the size field separately, so that rows can state a wrong
 * one. Each row's block is copied to a heap allocation of exactly its length before split sees it,
 * and the result's usable, pluginBlockSize and bypass are compared with the row.
 */
#include <gtest/gtest.h>

#include "core/PrivateStateSection.h"
#include "tests/support/WrittenPrivateSection.h"

#include <juce_data_structures/juce_data_structures.h>

using zov::PrivateStateSection;

namespace
{
// The marker is written without a terminating zero, so it forms the last bytes of the block.
// Passing the section's own length as sizeField gives a well-formed trailer.
juce::MemoryBlock trailed (const juce::MemoryBlock& pluginBlock, const juce::MemoryBlock& section, juce::int64 sizeField)
{
    juce::MemoryOutputStream out;
    out << pluginBlock;
    out.writeInt64 (0);
    out << section;
    out.writeInt64 (sizeField);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

// strlen stops at the first zero byte, so every block made here is free of zeros and carries no
// terminator.
juce::MemoryBlock bytes (const char* text)
{
    return { text, std::strlen (text) };
}
} // namespace

TEST (PrivateStateSection, TakesTheBypassFlagOnlyFromTheSectionTheWrapperWrites)
{
    const auto on = zov::writtenPrivateSection (true);
    const auto off = zov::writtenPrivateSection (false);
    ASSERT_EQ (on.getSize(), PrivateStateSection::sectionSize);

    // Each variant differs from the written section in one byte or in length. Their rows still
    // expect the plug-in block's size but a bypass of absent, so a trailer that is found but is
    // not exactly the wrapper's section yields no bypass value.
    auto changedValue = on;
    static_cast<char*> (changedValue.getData())[27] = 4; // a double where the bool stands
    auto withChild = on;
    static_cast<char*> (withChild.getData())[28] = 1;
    auto otherName = on;
    static_cast<char*> (otherName.getData())[18] = 'b';
    juce::MemoryBlock longer (on);
    longer.append ("\0", 1);

    const auto plugin = bytes ("<the plug-in's own block>");

    using Bypass = PrivateStateSection::Bypass;
    struct Case { const char* what; juce::MemoryBlock block; bool usable; size_t pluginBlockSize; Bypass bypass; };
    // Some rows give a wrong size field. One that also covers the plug-in's bytes leaves a
    // zero-length plug-in block, while one byte more, or a negative field, makes the block
    // unusable. A block that merely ends in the marker keeps all its bytes as the plug-in's when
    // nothing precedes the marker, but is unusable with eight bytes before it.
    const Case cases[] = {
        { "no trailer", plugin, true, plugin.getSize(), Bypass::absent },
        { "bypass on", trailed (plugin, on, (juce::int64) on.getSize()), true, plugin.getSize(), Bypass::on },
        { "bypass off", trailed (plugin, off, (juce::int64) off.getSize()), true, plugin.getSize(), Bypass::off },
        { "empty section", trailed (plugin, {}, 0), true, plugin.getSize(), Bypass::absent },
        { "trailer alone", trailed ({}, on, (juce::int64) on.getSize()), true, 0, Bypass::on },
        { "another value", trailed (plugin, changedValue, 29), true, plugin.getSize(), Bypass::absent },
        { "a child", trailed (plugin, withChild, 29), true, plugin.getSize(), Bypass::absent },
        { "another property", trailed (plugin, otherName, 29), true, plugin.getSize(), Bypass::absent },
        { "a byte more", trailed (plugin, longer, 30), true, plugin.getSize(), Bypass::absent },
        { "size one past the block", trailed (plugin, on, (juce::int64) (plugin.getSize() + on.getSize() + 1)), false, 0, Bypass::absent },
        { "size of all the block", trailed (plugin, on, (juce::int64) (plugin.getSize() + on.getSize())), true, 0, Bypass::absent },
        { "size wrapping round", trailed (plugin, on, -1), false, 0, Bypass::absent },
        { "marker without room for the rest", bytes ("12345678JUCEPrivateData"), false, 0, Bypass::absent },
        { "marker alone", bytes ("JUCEPrivateData"), true, 15, Bypass::absent },
        { "marker cut", bytes ("12345678UCEPrivateData"), true, 22, Bypass::absent },
        { "a multi-byte lead as the last byte", bytes ("0123456789012345678901234\xe2"), true, 26, Bypass::absent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // A copy of exactly the block's size, so that a read past it is a read past the heap block.
        juce::HeapBlock<char> exact (c.block.getSize());
        std::memcpy (exact.get(), c.block.getData(), c.block.getSize());

        const auto parts = PrivateStateSection::split (exact.get(), c.block.getSize());
        EXPECT_EQ (parts.usable, c.usable);
        EXPECT_EQ (parts.pluginBlockSize, c.pluginBlockSize);
        EXPECT_EQ (parts.bypass, c.bypass);
    }
}
