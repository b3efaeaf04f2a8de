#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace zov
{
/**
    A path's soft halo as juce::DropShadow draws it (no offset): the path filled into a
    single-channel mask that reaches radius + 1 pixels past the path's bounds, blurred, and drawn
    through the current colour. Kept as an object so that a halo whose path has not changed is
    drawn again without being blurred again.

    The framework blurs with 2 * radius passes of a three-pixel average along every row, then as
    many along every column, each pass rounding to whole levels. That rounding shapes the halo
    (a large radius gives a much tighter halo than a true Gaussian of the same passes would), so
    the passes are kept exactly as they are, but run over strips of 64 rows or columns side by
    side in 16-bit lanes, a few passes to a sweep down the strip, and only near where the pass
    before changed something: the rounding stops faint slopes from spreading, so most of a large
    halo settles long before its last pass. The same levels, several times faster.
*/
class GlowMask
{
public:
    GlowMask() = default;

    /** Renders path with the given blur radius (at least 1). limit bounds the mask: parts of the
        halo outside it are not made. */
    GlowMask (const juce::Path&, int radius, juce::Rectangle<int> limit);

    /** The halo of a path that replaces the one previous was made from, as text that is typed
        or scrambled in changes from frame to frame: where previous was made this way over the
        same area with the same radius, only the part of the halo the change can reach is
        blurred again, level for level as a whole blur over that area would make it. Past a
        radius of a few pixels the mask covers all of limit, not only the path's reach, so that
        halos that follow each other lie over the same area. previous is handed over (the
        images of one of the same size are reused where nothing else holds them) and left
        empty. Such a halo keeps the mask before and halfway through its blur, and one spare,
        for the next one: three more images of its size. */
    GlowMask (const juce::Path&, int radius, juce::Rectangle<int> limit, GlowMask&& previous);

    bool isEmpty() const noexcept                    { return ! mask.isValid(); }

    /** Where the mask lies in the path's coordinates. */
    juce::Rectangle<int> getArea() const noexcept    { return area; }

    /** Whether the mask holds the halo over the whole of region (in the path's coordinates),
        or all there is of it (the halo does not reach past the mask where nothing bounded it). */
    bool covers (juce::Rectangle<int> region) const noexcept;

    /** Draws the halo in colour, as DropShadow::drawForPath would. Safe to call from several
        threads at once on the same mask. */
    void draw (juce::Graphics&, juce::Colour colour) const;

    /** Draws the halo in colour with the path's coordinates mapped through placement: moved by
        whole pixels it is drawn as it was made, otherwise resampled as a picture. Safe to call
        from several threads at once on the same mask. */
    void draw (juce::Graphics&, juce::Colour colour, const juce::AffineTransform& placement) const;

    /** Blends the halo in colour straight into target's pixels, pathToPixels mapping the path's
        coordinates to the target's pixel corners, bilinear as the framework resamples an image,
        writing only inside writable (target pixels). The framework's software renderer finds
        such a picture through a clip mask of the whole transformed image and then fills it;
        here each row is sampled and blended once. target must be ARGB. */
    void drawOntoPixels (juce::Image& target, juce::Rectangle<int> writable, const juce::AffineTransform& pathToPixels,
                         juce::Colour colour) const;

    /** The framework's drop-shadow blur of a single-channel image, level for level. */
    static void blur (juce::Image& singleChannel, int radius);

    /** The registers the blur runs in: the widest the processor has, unless told otherwise. */
    enum class BlurRegisters { scalar, sixteenLanes, thirtyTwoLanes };

    /** Makes the blurs that start from now on run in the given registers, where the processor
        has them (false where it does not), so that each way can be checked against the
        framework on one machine. */
    static bool useBlurRegisters (BlurRegisters) noexcept;

private:
    struct Workings
    {
        juce::Image source; // the path filled, not blurred
        juce::Image rows;   // blurred along its rows only
        juce::Image spare;  // the source before: the next halo's source
    };

    void make (const juce::Path&, int radius, juce::Rectangle<int> limit, GlowMask* previous);
    void blurWhole (Workings& kept, int passes, juce::Image reuse);
    bool reblurChanges (const GlowMask& previous, Workings& kept, int passes,
                        const std::function<bool (const juce::Image&)>& mayWriteOver);

    static constexpr int kRadiusFreeOfItsReach = 8;

    juce::Image mask;
    std::shared_ptr<const Workings> workings;
    int blurRadius = 0;
    juce::Rectangle<int> area;      // where the mask lies
    juce::Rectangle<int> reach;     // the path's bounds plus the blur's reach
    juce::Rectangle<int> made;      // the part of reach the mask holds
};
} // namespace zov
