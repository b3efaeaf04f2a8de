#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov
{
/** A software-rendered ARGB image with every pixel set to one colour (transparent black leaves it clear). */
inline juce::Image makeImage (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), fill);
    return image;
}

/** The strongest of a pixel's three colour channels. */
inline int brightness (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
}

/** How many pixels inside area are exactly colour, alpha included. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                ++n;

    return n;
}

/** True when every pixel of a matches the pixel at the same place in b. */
inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace zov
