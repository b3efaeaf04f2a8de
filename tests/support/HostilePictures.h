#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
/** What reading a damaged or crafted picture of tests/data/hostile must give. Neither gives a
    picture: the decoder never hands over part of one. */
enum class HostileVerdict
{
    damaged,  // refused while decoding: data cut short, a flipped byte, corrupt tables
    tooLarge  // refused on the size its header declares, before any pixel is decoded
};

struct HostilePicture
{
    const char* file;
    HostileVerdict verdict;
    int declaredWidth = 0, declaredHeight = 0; // tooLarge only
};

/** Every picture of the folder, in name order, with its one verdict. */
inline constexpr HostilePicture hostilePictures[] = {
    { "gif-65535x65535-header.gif", HostileVerdict::tooLarge, 65535, 65535 },
    { "gif-lzw-heap-overflow.gif", HostileVerdict::damaged },
    { "jpeg-30000x30000-header.jpg", HostileVerdict::tooLarge, 30000, 30000 },
    { "jpeg-65500x65500-header.jpg", HostileVerdict::tooLarge, 65500, 65500 },
    { "jpg-caller-frame-corrupt.jpg", HostileVerdict::damaged },
    { "jpg-dht-corrupt.jpg", HostileVerdict::damaged },
    { "jpg-truncated-half.jpg", HostileVerdict::damaged },
    { "jpg-wild-jump.jpg", HostileVerdict::damaged },
    { "png-30000x30000-zeros.png", HostileVerdict::tooLarge, 30000, 30000 },
    { "png-idat-crc.png", HostileVerdict::damaged },
    { "png-truncated-half.png", HostileVerdict::damaged },
};

inline juce::File hostileDataFolder()
{
    return juce::File (KADO_SOURCE_DIR).getChildFile ("tests/data/hostile");
}
} // namespace zov
