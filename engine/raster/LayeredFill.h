#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zov
{
/**
    A stack of fills inside one rectangle, each drawn over the ones before it: solid colours and
    linear or radial gradients over the whole rectangle, or within a path or a smaller rectangle.
    It looks as filling each of them in turn with the graphics context does, clipped to the
    rectangle.

    The framework's software renderer works out a gradient one pixel at a time in double
    precision and blends it into the picture pixel by pixel, which made the full-canvas background
    the dearest part of a frame. So on that renderer, at one device pixel per unit, the stack is
    composited here instead, a row at a time: the renderer's own colour tables, index arithmetic,
    edge coverage and blending arithmetic, with the radius and the blending done four pixels at a
    time, into a scratch image that is drawn band by band. This needs an opaque fill over the whole
    rectangle somewhere in the stack (what lies under it is skipped): a see-through stack could
    only be blended onto the picture as a whole, which rounds differently. Such stacks, and any
    other context (OpenGL, a scaled or turned one), go to the framework fill by fill.
*/
class LayeredFill
{
public:
    /** Over the whole rectangle. */
    void addColour (juce::Colour);
    void addGradient (const juce::ColourGradient&);

    /** Within a shape, as fillPath and fillRect would draw it. */
    void addColour (juce::Colour, const juce::Path&);
    void addGradient (const juce::ColourGradient&, const juce::Path&);
    void addGradient (const juce::ColourGradient&, juce::Rectangle<float>);

    bool isEmpty() const noexcept   { return layers.empty(); }

    /** The image a context draws into one to one, when the caller knows it: composited rows
        are then written straight into it rather than drawn from the scratch buffer. A user pixel
        (x, y) is its pixel (x + offset.x, y + offset.y); `rows` is a rectangle of user pixels
        that the context's clip covers whole, and nothing outside it is written. */
    struct Target
    {
        juce::Image* image = nullptr;
        juce::Point<int> offset;
        juce::Rectangle<int> rows;
    };

    /** Draws the stack inside area. scratch is a buffer kept by the caller so that it is not
        allocated every frame; its content means nothing. Returns true when the pixels were
        composited here, false when the framework drew them. */
    bool fill (juce::Graphics&, juce::Rectangle<float> area, juce::Image& scratch, const Target&) const;
    bool fill (juce::Graphics&, juce::Rectangle<float> area, juce::Image& scratch) const;

    /** Whether fill can composite the pixels itself on this context: the software renderer
        drawing user pixels one to one onto device pixels (no scale, no fractional shift), so
        that rows of pixels land on whole rows without being resampled. */
    static bool canComposite (juce::Graphics&);

private:
    enum class Shape { whole, path, rectangle };

    struct Layer
    {
        juce::ColourGradient gradient;
        juce::Colour colour;
        bool isGradient = false;
        Shape shape = Shape::whole;
        juce::Path path;
        juce::Rectangle<float> rectangle;

        bool coversAllOpaquely() const;
    };

    void fillWithFramework (juce::Graphics&, juce::Rectangle<float> area) const;
    bool composite (juce::Graphics&, juce::Rectangle<int> region, juce::Image& scratch, const Target&) const;

    std::vector<Layer> layers;
};
} // namespace zov
