/*
 * Compares LayeredFill, which takes a stack of colour and gradient fills and draws them in one
 * fill call, with drawing the same fills one by one through juce::Graphics. Each Case gives a
 * function that builds the fills from the canvas area, plus the context to draw in: pixel format,
 * whole-pixel origin, clip and transform. drawWithFramework and drawLayered render a case over
 * identical random destinations, and largestChannelDifference gives the worst per-channel gap
 * between them. The tests check the value fill returns (whether it composited the stack itself or
 * left the layers to the framework), the tolerance per case, the route that writes straight into
 * the target image, and that nothing outside the area changes.
 */
#include <gtest/gtest.h>

#include "engine/raster/LayeredFill.h"

#include <functional>
#include <optional>

using namespace zov;

namespace
{
/** One fill of a stack, drawn either through LayeredFill or straight with the framework. */
struct Fill
{
    // whole covers the case's area; path and rectangle limit the fill to that shape.
    enum class Shape { whole, path, rectangle };

    juce::Colour colour;
    // When set, the gradient is used and colour is ignored by both drawing routes.
    std::optional<juce::ColourGradient> gradient;
    Shape shape = Shape::whole;
    juce::Path path;
    juce::Rectangle<float> rectangle;
};

Fill colour (juce::uint32 argb)
{
    Fill f;
    f.colour = juce::Colour (argb);
    return f;
}

Fill radial (juce::uint32 inner, juce::Point<float> centre, juce::uint32 outer, float radius)
{
    Fill f;
    // The second point is the centre moved right by radius; with isRadial true, that distance is
    // the gradient's radius.
    f.gradient = juce::ColourGradient (juce::Colour (inner), centre, juce::Colour (outer), centre.translated (radius, 0.0f), true);
    return f;
}

Fill linear (juce::uint32 from, juce::Point<float> p1, juce::uint32 to, juce::Point<float> p2)
{
    Fill f;
    f.gradient = juce::ColourGradient (juce::Colour (from), p1, juce::Colour (to), p2, false);
    return f;
}

/** A linear gradient across area at an angle, clockwise from straight up, as the background draws it. */
Fill linearAtAngle (juce::uint32 from, juce::uint32 to, juce::Rectangle<float> area, float degrees)
{
    // r is half the diagonal, so the gradient line spans the whole area at any angle. At 0 degrees
    // p1 is (cx, cy + r) and p2 is (cx, cy - r), running from the bottom up; at 90 degrees p1 is
    // (cx - r, cy) and p2 is (cx + r, cy), left to right.
    const auto phi = juce::degreesToRadians (degrees);
    const auto r = std::hypot (area.getWidth(), area.getHeight()) * 0.5f;
    const auto c = area.getCentre();
    return linear (from, { c.x - r * std::sin (phi), c.y + r * std::cos (phi) },
                   to, { c.x + r * std::sin (phi), c.y - r * std::cos (phi) });
}

// Both take the Fill by value and return the changed copy, so they wrap a builder call directly,
// as in inPath (linear (...), corner).
Fill inPath (Fill f, juce::Path p)                         { f.shape = Fill::Shape::path; f.path = std::move (p); return f; }
Fill inRectangle (Fill f, juce::Rectangle<float> r)        { f.shape = Fill::Shape::rectangle; f.rectangle = r; return f; }

/** The three soft white shapes of the background's gloss, over area. */
std::vector<Fill> gloss (juce::Rectangle<float> area, float k)
{
    // k scales the alpha of all three shapes; with k 0.6 the corner starts at alpha 0.051.
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto white = juce::Colours::white;

    juce::Path corner;
    corner.addTriangle (x, y, x + 0.75f * w, y, x, y + 0.55f * h);

    juce::Path streak;
    streak.startNewSubPath (x + 0.52f * w, y);
    streak.lineTo (x + 0.6f * w, y);
    streak.lineTo (x, y + 0.47f * h);
    streak.lineTo (x, y + 0.4f * h);
    streak.closeSubPath();

    // Six percent of the shorter side: 18.06 px on the 301 x 517 canvas.
    const auto band = 0.06f * juce::jmin (w, h);

    // Each gradient fades to fully transparent white, so the gloss only lightens what lies under
    // it.
    return { inPath (linear (white.withAlpha (0.085f * k).getARGB(), { x, y }, 0x00ffffff, { x + 0.32f * w, y + 0.26f * h }), corner),
             inPath (colour (white.withAlpha (0.025f * k).getARGB()), streak),
             inRectangle (linear (white.withAlpha (0.06f * k).getARGB(), { x, y }, 0x00ffffff, { x, y + band }),
                          { x, y, w, band }) };
}

// The setters return the Case so they chain after construction; composites is the value
// LayeredFill::fill is expected to return for the case.
struct Case
{
    using Fills = std::function<std::vector<Fill> (juce::Rectangle<float>)>;

    Case (const char* caseName, Fills makeFills) : name (caseName), fills (std::move (makeFills)) {}

    Case& inArea (juce::Rectangle<float> r)              { area = r; return *this; }
    Case& onRGB()                                        { format = juce::Image::RGB; return *this; }
    Case& movedBy (int x, int y)                         { origin = { x, y }; return *this; }
    Case& clippedTo (juce::RectangleList<int> r)         { clip = std::move (r); return *this; }
    // A transform also marks the case as left to the framework: any transform other than a
    // whole-pixel origin is expected to make fill return false.
    Case& transformed (juce::AffineTransform t)          { transform = t; return leftToFramework(); }
    Case& leftToFramework()                              { composites = false; return *this; }

    const char* name;
    Fills fills;
    // The default area equals kCanvas, which the exactness test selects cases by.
    juce::Rectangle<float> area { 0.0f, 0.0f, 301.0f, 517.0f };
    juce::Image::PixelFormat format = juce::Image::ARGB;
    juce::Point<int> origin;                        // a whole-pixel translation of the context
    std::optional<juce::RectangleList<int>> clip;   // in the translated coordinates
    std::optional<juce::AffineTransform> transform; // anything else leaves the work to the framework
    bool composites = true;
};

// Two separate rectangles, so the clip region is not a single rectangle.
juce::RectangleList<int> twoRectangles()
{
    juce::RectangleList<int> list;
    list.add ({ 10, 20, 120, 200 });
    list.add ({ 150, 260, 140, 250 });
    return list;
}

/** A destination with content of its own, so that blending onto it shows. */
juce::Image makeDestination (juce::Image::PixelFormat format)
{
    // 331 x 547 is 30 px larger than the default canvas each way, leaving border pixels outside
    // the area even after the origin moves.
    juce::Image image (format, 331, 547, false, juce::SoftwareImageType());
    // The fixed seed gives every render of a case the same starting pixels; alpha from 128 to 255
    // makes an ARGB destination partly see-through, so blending onto it shows.
    juce::Random random (42);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256), (juce::uint8) (128 + random.nextInt (128))));

    return image;
}

// Order matters: the origin is set first, so the clip is in translated coordinates; the transform
// comes after the clip, and the final clip to the area is taken in the transformed space.
void prepareContext (juce::Graphics& g, const Case& c)
{
    g.setOrigin (c.origin);

    if (c.clip.has_value())
        g.reduceClipRegion (*c.clip);

    if (c.transform.has_value())
        g.addTransform (*c.transform);

    // As the frame renderer does: nothing lands outside the canvas.
    g.reduceClipRegion (c.area.getSmallestIntegerContainer());
}

juce::Image drawWithFramework (const Case& c)
{
    auto image = makeDestination (c.format);
    juce::Graphics g (image);
    prepareContext (g, c);

    // The fills are rebuilt from c.area on each call, so both routes get the same list.
    for (const auto& f : c.fills (c.area))
    {
        if (f.gradient.has_value())
            g.setGradientFill (*f.gradient);
        else
            g.setColour (f.colour);

        switch (f.shape)
        {
            // A whole fill covers only the area, not the whole image; the clip limits it further.
            case Fill::Shape::whole:     g.fillRect (c.area); break;
            case Fill::Shape::path:      g.fillPath (f.path); break;
            case Fill::Shape::rectangle: g.fillRect (f.rectangle); break;
        }
    }

    return image;
}

juce::Image drawLayered (const Case& c, juce::Image& scratch, bool& composited, bool intoTarget = false)
{
    auto image = makeDestination (c.format);
    juce::Graphics g (image);
    prepareContext (g, c);

    // Told the image it draws into, the stack may write its rows there directly, within a
    // rectangle the clip covers whole (none for a clip of two rectangles: it must not write).
    LayeredFill::Target target;

    // A target is passed only when asked for; with a clip set, its rectangle is empty so the stack
    // may not write into the image, and otherwise it is the context's clip bounds.
    if (intoTarget)
        target = { &image, c.origin, c.clip.has_value() ? juce::Rectangle<int>() : g.getClipBounds() };

    LayeredFill stack;

    for (const auto& f : c.fills (c.area))
    {
        switch (f.shape)
        {
            case Fill::Shape::whole:
                if (f.gradient.has_value())
                    stack.addGradient (*f.gradient);
                else
                    stack.addColour (f.colour);

                break;
            case Fill::Shape::path:
                if (f.gradient.has_value())
                    stack.addGradient (*f.gradient, f.path);
                else
                    stack.addColour (f.colour, f.path);

                break;
            case Fill::Shape::rectangle:
                // Every rectangle fill built here comes from gloss and carries a gradient, so only
                // addGradient is called.
                stack.addGradient (*f.gradient, f.rectangle);
                break;
        }
    }

    // The scratch image is reused across calls, and the returned flag tells whether the stack
    // composited itself.
    composited = stack.fill (g, c.area, scratch, target);
    return image;
}

// Both images are the destination size; reading through getPixelColour lets RGB and ARGB images
// compare as colours, and the result is the largest difference in red, green, blue or alpha over
// all pixels.
int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = da.getPixelColour (x, y), pb = db.getPixelColour (x, y);
            largest = juce::jmax (largest, std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                  std::abs (pa.getBlue() - pb.getBlue()));
            largest = juce::jmax (largest, std::abs (pa.getAlpha() - pb.getAlpha()));
        }
    }

    return largest;
}

const juce::Rectangle<float> kCanvas { 0.0f, 0.0f, 301.0f, 517.0f };
// Fractional origin and size, so every edge of the area falls inside a pixel.
const juce::Rectangle<float> kOddCanvas { 3.4f, 7.7f, 290.35f, 501.5f };

// The gloss shapes are appended last, so they are drawn over the other fills.
std::vector<Fill> withGloss (std::vector<Fill> fills, juce::Rectangle<float> area, float k)
{
    for (auto& f : gloss (area, k))
        fills.push_back (f);

    return fills;
}

std::vector<Case> makeCases()
{
    return
    {
        Case ("radial over a colour", [] (auto a)
        {
            return std::vector<Fill> { colour (0xff050608), radial (0xff0c1a10, a.getRelativePoint (0.5f, 0.42f), 0xff050608, 0.75f * a.getHeight()) };
        }),
        Case ("radial with a pulse and gloss", [] (auto a)
        {
            return withGloss ({ colour (0xff07020c), radial (0xff241705, a.getRelativePoint (0.5f, 0.42f), 0xff07020c, 0.75f * a.getHeight()),
                                radial (0x5cffc75a, a.getRelativePoint (0.5f, 0.45f), 0x00ffc75a, 0.9f * a.getWidth()) }, a, 1.0f);
        }),
        Case ("linear at 0 degrees", [] (auto a) { return std::vector<Fill> { colour (0xff2b1038), linearAtAngle (0xff2b1038, 0xffff7e5f, a, 0.0f) }; }),
        Case ("linear at 90 degrees", [] (auto a) { return std::vector<Fill> { colour (0xff04030f), linearAtAngle (0xff04030f, 0xff1d0631, a, 90.0f) }; }),
        Case ("linear at 160 degrees", [] (auto a) { return std::vector<Fill> { colour (0xff2b1038), linearAtAngle (0xff2b1038, 0xffff7e5f, a, 160.0f) }; }),
        Case ("linear at 233 degrees", [] (auto a) { return std::vector<Fill> { colour (0xff102030), linearAtAngle (0xffff0000, 0xff00ff00, a, 233.0f) }; }),
        Case ("drift blobs with alpha over a colour", [] (auto a)
        {
            return std::vector<Fill> { colour (0xff0a0414), radial (0xff3b0a5c, a.getRelativePoint (0.3f, 0.6f), 0x003b0a5c, 0.7f * a.getHeight()),
                                       radial (0xb2602050, a.getRelativePoint (0.7f, 0.35f), 0x00602050, 0.56f * a.getHeight()) };
        }),
        Case ("see-through colours only", [] (auto a)
        {
            // The stacks expected to composite each have an opaque whole-area layer; this one and
            // the gloss alone have none and are marked as left to the framework.
            return std::vector<Fill> { colour (0x80204060), linearAtAngle (0x40ff8000, 0xc00080ff, a, 45.0f),
                                       radial (0x66ffffff, a.getCentre(), 0x00ffffff, 0.4f * a.getWidth()) };
        }).leftToFramework(),
        Case ("gloss alone", [] (auto a) { return gloss (a, 0.6f); }).leftToFramework(),
        Case ("opaque gradient under see-through fills", [] (auto a)
        {
            return withGloss ({ colour (0x80204060), linearAtAngle (0xffff8000, 0xff0080ff, a, 45.0f),
                                radial (0x66ffffff, a.getCentre(), 0x00ffffff, 0.4f * a.getWidth()), colour (0x20000000) }, a, 1.0f);
        }),
        Case ("odd canvas with fractional edges", [] (auto a)
        {
            return withGloss ({ colour (0xff050608), radial (0xff0c1a10, a.getRelativePoint (0.5f, 0.42f), 0xff050608, 0.75f * a.getHeight()) }, a, 0.6f);
        }).inArea (kOddCanvas),
        Case ("RGB destination", [] (auto a)
        {
            return withGloss ({ colour (0xff07020c), linearAtAngle (0xff07020c, 0xff2a0638, a, 120.0f),
                                radial (0x40ff2fd6, a.getRelativePoint (0.5f, 0.45f), 0x00ff2fd6, 0.9f * a.getWidth()) }, a, 0.2f);
        }).inArea (kOddCanvas).onRGB(),
        Case ("context moved by whole pixels", [] (auto a)
        {
            return std::vector<Fill> { colour (0xff000000), radial (0xff1a1a1a, a.getRelativePoint (0.5f, 0.42f), 0xff000000, 0.75f * a.getHeight()),
                                       linearAtAngle (0x30ffffff, 0x00ffffff, a, 200.0f) };
        }).inArea ({ 0.0f, 0.0f, 250.0f, 400.0f }).movedBy (17, 9),
        Case ("clip of two rectangles", [] (auto a)
        {
            return withGloss ({ colour (0xff0d0302), radial (0xff3a0a02, a.getRelativePoint (0.5f, 0.42f), 0xff0d0302, 0.75f * a.getHeight()),
                                radial (0x33ff4d1a, a.getRelativePoint (0.5f, 0.45f), 0x00ff4d1a, 0.9f * a.getWidth()) }, a, 0.5f);
        }).movedBy (5, 3).clippedTo (twoRectangles()),
        Case ("scaled context", [] (auto a)
        {
            return std::vector<Fill> { colour (0xff050608), radial (0xff0c1a10, a.getCentre(), 0xff050608, 0.5f * a.getHeight()) };
        }).inArea ({ 0.0f, 0.0f, 150.0f, 250.0f }).transformed (juce::AffineTransform::scale (2.0f)),
        Case ("half-pixel move", [] (auto a)
        {
            return std::vector<Fill> { colour (0xff050608), radial (0xff0c1a10, a.getCentre(), 0xff050608, 0.5f * a.getHeight()) };
        }).transformed (juce::AffineTransform::translation (0.5f, 0.0f)),
    };
}
} // namespace

TEST (LayeredFillTest, MatchesTheFrameworkFillsWithinTwoLevels)
{
    // One scratch image is shared by all cases, so each case starts with whatever an earlier case
    // left in it.
    juce::Image scratch;

    for (const auto& c : makeCases())
    {
        SCOPED_TRACE (c.name);

        bool composited = false;
        const auto expected = drawWithFramework (c);
        const auto actual = drawLayered (c, scratch, composited);

        EXPECT_EQ (composited, c.composites);
        // Two levels per channel is the tolerance for every case, composited or not.
        EXPECT_LE (largestChannelDifference (expected, actual), 2);
    }
}

TEST (LayeredFillTest, OpaqueStacksOnAWholePixelCanvasAreExact)
{
    // Same tables, same index arithmetic and same blending: only float radii may differ by a
    // table step, which in a two-colour table is under one level.
    juce::Image scratch;

    for (const auto& c : makeCases())
    {
        // Only composited cases on the default whole-pixel canvas are held to one level.
        if (! c.composites || c.area != kCanvas)
            continue;

        SCOPED_TRACE (c.name);
        bool composited = false;
        EXPECT_LE (largestChannelDifference (drawWithFramework (c), drawLayered (c, scratch, composited)), 1);
    }
}

TEST (LayeredFillTest, WrittenIntoTheTargetImageItDrawsWhatTheScratchRouteDraws)
{
    // Opaque stacks exactly as through the scratch buffer; see-through ones, which only the target
    // image allows, as the framework's fills one by one.
    juce::Image scratch;

    for (const auto& c : makeCases())
    {
        // A transform leaves no one-to-one target pixels, so there is nothing to compare.
        if (c.transform.has_value())
            continue; // a context that does not draw one to one has no target pixels to offer

        SCOPED_TRACE (c.name);
        bool viaScratch = false, intoTarget = false;
        const auto expected = drawLayered (c, scratch, viaScratch);
        const auto actual = drawLayered (c, scratch, intoTarget, true);
        // A target rectangle is offered only when no clip is set.
        const auto targetOffered = ! c.clip.has_value();

        // With a target offered, the stack writes into it even when the scratch route leaves the
        // layers to the framework; with a clip it writes only when the scratch route composites.
        EXPECT_EQ (intoTarget, viaScratch || targetOffered);

        // Where the scratch route composited, both routes must match exactly; otherwise the direct
        // write is held to the framework's fills within two levels.
        if (viaScratch)
            EXPECT_EQ (largestChannelDifference (expected, actual), 0);
        else
            EXPECT_LE (largestChannelDifference (drawWithFramework (c), actual), 2);
    }
}

TEST (LayeredFillTest, DrawsNothingOutsideTheArea)
{
    // The integer container of this area is x 20 to 120 and y 30 to 110; only those pixels may
    // change.
    const auto c = Case ("inside only", [] (auto a)
    {
        return std::vector<Fill> { colour (0xffff0000), radial (0xff00ff00, a.getCentre(), 0xff0000ff, 40.0f) };
    }).inArea ({ 20.5f, 30.25f, 100.0f, 80.0f });
    juce::Image scratch;
    bool composited = false;
    // Built with the same seed as drawLayered's destination, so untouched pixels compare equal.
    const auto before = makeDestination (c.format);
    const auto after = drawLayered (c, scratch, composited);

    ASSERT_TRUE (composited);

    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
        {
            if (! c.area.getSmallestIntegerContainer().contains (x, y))
            {
                ASSERT_EQ (after.getPixelAt (x, y), before.getPixelAt (x, y)) << x << ", " << y;
            }
        }
}

TEST (LayeredFillTest, OnlySolidColoursAreLeftToTheFramework)
{
    const auto c = Case ("solid colours", [] (auto)
    {
        return std::vector<Fill> { colour (0xffff0000), colour (0x800000ff) };
    });

    juce::Image scratch;
    // Starts true so the check shows fill itself set it to false.
    bool composited = true;
    const auto actual = drawLayered (c, scratch, composited);

    EXPECT_FALSE (composited);
    // The framework draws both colours, so the result matches the plain fills exactly.
    EXPECT_EQ (largestChannelDifference (drawWithFramework (c), actual), 0);
}
