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

/** True when both are pictures of one size whose pixels match one by one. */
inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** How far one picture is from another of the same size, over the red, green and blue channels. */
struct ImageDifference
{
    int maxChannel = 0;      // the largest difference of one channel of one pixel, in levels
    double meanChannel = 0;  // the mean absolute difference over every channel of every pixel
    juce::Point<int> worst;  // where the largest difference is
    juce::Image map;         // every pixel's largest channel difference, eight times brighter
};

/** Pictures of different sizes, or no picture, differ as far as they can: 255 levels everywhere. */
inline ImageDifference compareImages (const juce::Image& actual, const juce::Image& expected)
{
    ImageDifference result;

    if (! actual.isValid() || actual.getBounds() != expected.getBounds())
    {
        result.maxChannel = 255;
        result.meanChannel = 255.0;
        return result;
    }

    const auto w = actual.getWidth(), h = actual.getHeight();
    result.map = juce::Image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());

    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData m (result.map, juce::Image::BitmapData::writeOnly);
    double sum = 0.0;

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto ca = a.getPixelColour (x, y), cb = b.getPixelColour (x, y);
            const auto d = juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                       std::abs (ca.getBlue() - cb.getBlue()));
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                   + std::abs (ca.getBlue() - cb.getBlue());

            if (d > result.maxChannel)
            {
                result.maxChannel = d;
                result.worst = { x, y };
            }

            const auto shown = (juce::uint8) juce::jmin (255, d * 8);
            m.setPixelColour (x, y, juce::Colour (shown, shown, shown));
        }
    }

    result.meanChannel = w * h > 0 ? sum / (3.0 * w * h) : 0.0;
    return result;
}
} // namespace zov
