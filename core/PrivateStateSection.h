#pragma once

#include <cstddef>
#include <cstdint>

namespace zov
{
/** The framework's VST3 wrapper appends a trailer of its own to the plug-in's state block:

        [plug-in block] [int64 0] [section] [int64 size of section] "JUCEPrivateData"

    The section is a tree with the identifier as its type and one property, "Bypass", holding a
    bool; the wrapper writes nothing else into it. The patched wrapper (patches/) splits a
    host's block with this instead of handing the section to the framework's general tree
    reader, which recurses, allocates and loops as far as the bytes claim.
*/
struct PrivateStateSection
{
    enum class Bypass { absent, off, on };

    struct Parts
    {
        /** False when the block ends in the marker but its size field claims more than the block
            holds: the block is damaged and none of it is used. */
        bool usable = true;

        /** How many leading bytes are the plug-in's own state (the whole block without a trailer). */
        size_t pluginBlockSize = 0;

        /** The bypass flag when the section is exactly what the wrapper writes; absent otherwise. */
        Bypass bypass = Bypass::absent;
    };

    /** Splits a component state block. Reads nothing outside [data, data + size). */
    static Parts split (const void* data, size_t size) noexcept;

    static constexpr const char* marker = "JUCEPrivateData";
    static constexpr size_t markerSize = 15;

    /** The section as the wrapper writes it: type, property count 1, "Bypass", a one-byte bool
        value, no children. */
    static constexpr size_t sectionSize = 29;
};
} // namespace zov
