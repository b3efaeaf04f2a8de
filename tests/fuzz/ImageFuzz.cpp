// The picture decoder on arbitrary bytes: whatever it returns must be a picture within the limits,
// of the size its header declared (its sides swapped when its EXIF orientation turns it), in the
// format the painters expect.

#include "engine/ImageDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using zov::ImageDecoder;

    const auto header = ImageDecoder::readHeader (data, size);
    const auto image = ImageDecoder::decode (data, size);

    if (! image.isValid())
        return 0;

    if (image.getFormat() != juce::Image::ARGB
        || ! ImageDecoder::isWithinLimits (image.getWidth(), image.getHeight())
        || ! ((image.getWidth() == header.width && image.getHeight() == header.height)
              || (image.getWidth() == header.height && image.getHeight() == header.width))) // turned by its EXIF orientation
        std::abort();

    // Premultiplied pixels never have a colour channel above their alpha.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto& p = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const auto a = p.getAlpha();

            if (p.getRed() > a || p.getGreen() > a || p.getBlue() > a)
                std::abort();
        }
    }

    return 0;
}
