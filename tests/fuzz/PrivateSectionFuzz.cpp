// Arbitrary bytes as a component state block that reaches the plug-in's VST3 wrapper, split the
// way the patched wrapper splits it. The split must stay inside the block, refuse a size field
// that claims more than the block holds, and take the bypass flag only from a section byte for
// byte equal to what the framework's own tree writer produces; such a section must always be
// found.

#include "core/PrivateStateSection.h"
#include "tests/support/WrittenPrivateSection.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
bool sectionAt (const uint8_t* data, size_t size, size_t start, const juce::MemoryBlock& section)
{
    return start + section.getSize() <= size && std::memcmp (data + start, section.getData(), section.getSize()) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using Section = zov::PrivateStateSection;

    // Written on first use: the framework's statics are not ready while this unit's are made.
    static const auto sectionOn = zov::writtenPrivateSection (true);
    static const auto sectionOff = zov::writtenPrivateSection (false);

    if (sectionOn.getSize() != Section::sectionSize || sectionOff.getSize() != Section::sectionSize)
        std::abort(); // the framework writes another layout than the one checked

    // A copy of exactly the input's length, so that AddressSanitizer sees any read past it.
    juce::HeapBlock<uint8_t> copy (size == 0 ? 1 : size);
    if (size > 0)
        std::memcpy (copy.get(), data, size);

    const auto parts = Section::split (copy.get(), size);

    if (parts.pluginBlockSize > size || (! parts.usable && parts.pluginBlockSize != 0))
        std::abort();

    constexpr auto trailer = Section::markerSize + 2 * sizeof (std::uint64_t);
    const auto marked = size >= Section::markerSize && std::memcmp (data + size - Section::markerSize, Section::marker, Section::markerSize) == 0;

    if (! marked)
    {
        if (! parts.usable || parts.pluginBlockSize != size || parts.bypass != Section::Bypass::absent)
            std::abort(); // a block without the trailer is the plug-in's own, untouched

        return 0;
    }

    if (! parts.usable)
        return 0;

    const auto sectionStart = parts.pluginBlockSize + sizeof (std::uint64_t);
    const auto claimed = size - trailer - parts.pluginBlockSize;

    const auto on = claimed == Section::sectionSize && sectionAt (data, size, sectionStart, sectionOn);
    const auto off = claimed == Section::sectionSize && sectionAt (data, size, sectionStart, sectionOff);

    if (parts.bypass != (on ? Section::Bypass::on : off ? Section::Bypass::off : Section::Bypass::absent))
        std::abort();

    return 0;
}
