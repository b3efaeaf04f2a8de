#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <utility>
#include <vector>

namespace zov
{
struct RenderContext;

/**
    Fills many copies of a few small shapes (the spectrum's dots and their glow rings) straight
    into the pixels of a banded frame, as one path of all of them filled with the non-zero rule
    through the framework would.

    The framework flattens every ellipse's curves anew, files tens of thousands of edge points a
    fill into a table grown by copying, and sorts each row's points: a tall spectrum of thin dots
    spent most of a frame there. Here each shape is flattened once per fill under the context's
    transform (a stamp), and every copy is its stamp moved to the copy's place. From there the
    framework's own rules are kept: the same sub-row steps along each edge, the same points
    rounded to 1/256 of a pixel, the same clamped non-zero levels and per-pixel coverage, the same
    colour tables and blending. A copy's place is taken to 1/256 of a pixel, so its edge points
    are those of one of 256 vertical phases of the stamp, made once, moved by whole rows and
    256ths; copies are added left to right, so a row's points arrive nearly in order and need
    little sorting. The pixels then differ from the framework's only where a point rounds to a
    neighbouring 1/256 (a level or two at a dot's rim; a few levels of a frame's millions).

    Only for a banded frame's ARGB or RGB pixels; isReady() is false for any other context and
    the caller fills through the framework.
*/
class DotFill
{
public:
    /** userToCanvas: the transform the painter's context applies on top of the frame's own (the
        camera, for layers drawn inside it). The context must not be clipped beyond what the frame
        renderer set, except through clipTo. */
    DotFill (const RenderContext&, const juce::AffineTransform& userToCanvas);

    bool isReady() const noexcept { return ready; }

    /** A shape flattened under the context's transform, to be placed many times. */
    struct Stamp
    {
        struct Edge
        {
            float x1, y1, x2, y2; // in pixels, relative to where the user origin lands
            double slope;         // x per y
            int stepSize;         // the sub-rows of the edge table's steps along it
        };

        std::vector<Edge> edges;

        // The edge table steps along an edge in 256 / (1 + whole part of its slope) sub-rows, and
        // a circle's diagonal edges sit right at slope 1, where the rounding of each copy's own
        // coordinates picks 256 or 128; a moved stamp picks one for all. On a small dot that is
        // a level or so; past a few pixels it reaches 15 levels and more, so such shapes are
        // flattened anew at every place, as the framework does.
        juce::Path shape;
        bool flattenEachCopy = false;

        // A copy's place is taken to 1/256 of a pixel: its edge points are then those of a copy
        // placed 0..255 256ths down from a pixel row's top (its phase), moved by whole rows and by
        // 256ths across. Each phase's points are made the first time a copy needs them.
        struct Point
        {
            int row, x, level;
        };

        std::vector<Point> points;
        std::array<std::pair<int, int>, 256> phases; // per phase: first point and count (-1: not made)

        float top = 0.0f, bottom = 0.0f;      // the edges' extent in rows, relative likewise
    };

    Stamp makeStamp (const juce::Path&) const;

    /** Adds a copy of the stamp with the user origin moved to `at`. Copies should be added left
        to right (in the user's x) for speed; any order gives the same pixels. */
    void add (Stamp&, juce::Point<float> at);

    /** What add takes: the pixel rows a copy at `at` would touch miss this fill's rows. */
    bool misses (const Stamp&, juce::Point<float> at) const noexcept;

    /** Limits the following fills to a rectangle of user pixels, as Graphics::reduceClipRegion
        does under the context's transform (a turned rectangle covers its edge pixels partly). */
    void clipTo (juce::Rectangle<int>);

    /** Blends the shapes added since the last fill in a colour or a linear gradient, then forgets
        them. */
    void fill (juce::Colour);
    void fill (const juce::ColourGradient&);

private:
    struct Rows;

    static void flatten (const juce::Path&, const juce::AffineTransform&, Stamp&);
    void addEdges (const std::vector<Stamp::Edge>&, float dx, float dy, Rows&) const;
    static std::pair<int, int> phasePoints (Stamp&, int phase);
    template <class Blender>
    void render (Blender&);

    juce::AffineTransform toPixels;         // user point to image pixel
    juce::Rectangle<int> bounds;            // image pixels the fills may touch
    juce::Image* image = nullptr;
    bool ready = false;
    bool clipIsTurned = false;              // clipRows holds a turned rectangle's levels
    Rows* shapes = nullptr;
    Rows* clipRows = nullptr;
};
} // namespace zov
