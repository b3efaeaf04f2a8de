#include "core/PrivateStateSection.h"

#include <cstring>

namespace zov
{
PrivateStateSection::Parts PrivateStateSection::split (const void* data, size_t size) noexcept
{
    Parts parts;
    parts.pluginBlockSize = data != nullptr ? size : 0;

    const auto* bytes = static_cast<const unsigned char*> (data);

    // Compared as bytes: the block's last bytes are not text, and a decoder would read past a
    // multi-byte sequence cut by the end of the block.
    if (bytes == nullptr || size < markerSize + sizeof (std::uint64_t)
        || std::memcmp (bytes + size - markerSize, marker, markerSize) != 0)
        return parts;

    // The leading zero, the size field and the marker must fit, and the section between them.
    constexpr auto trailerSize = markerSize + 2 * sizeof (std::uint64_t);
    std::uint64_t claimed = 0;

    if (size >= trailerSize)
    {
        const auto* field = bytes + size - markerSize - sizeof (std::uint64_t);

        for (size_t i = 0; i < sizeof (std::uint64_t); ++i)
            claimed |= (std::uint64_t) field[i] << (8 * i); // little-endian, as the wrapper writes it
    }

    if (size < trailerSize || claimed > size - trailerSize)
    {
        parts.usable = false;
        parts.pluginBlockSize = 0;
        return parts;
    }

    const auto sectionStart = size - trailerSize - (size_t) claimed + sizeof (std::uint64_t);
    parts.pluginBlockSize = sectionStart - sizeof (std::uint64_t);

    // Byte for byte what the wrapper's tree writer produces for its one property; the value's
    // marker byte is 2 for true and 3 for false.
    static constexpr unsigned char written[sectionSize] = {
        'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0,
        1, 1,                          // one property
        'B', 'y', 'p', 'a', 's', 's', 0,
        1, 1, 0,                       // a value of one byte: the bool marker (compared below)
        0                              // no children
    };

    constexpr size_t valueByte = 27;

    if (claimed != sectionSize)
        return parts;

    const auto* section = bytes + sectionStart;

    if (std::memcmp (section, written, valueByte) != 0 || section[sectionSize - 1] != 0)
        return parts;

    if (section[valueByte] == 2)
        parts.bypass = Bypass::on;
    else if (section[valueByte] == 3)
        parts.bypass = Bypass::off;

    return parts;
}
} // namespace zov
