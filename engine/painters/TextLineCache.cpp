#include "engine/painters/TextLineCache.h"

#include <algorithm>
#include <utility>

namespace zov
{
namespace
{
/** All but the last entry are the settled ones, the first the most recent: a found entry or a
    new one moves there. The last is the passing one, looked at first and replaced whenever it
    does not match. */
template <typename Entry, size_t n, typename Matches>
Entry* findAndRaise (std::array<Entry, n>& entries, Matches&& matches)
{
    if (entries[n - 1].used && matches (entries[n - 1]))
        return &entries[n - 1];

    for (size_t i = 0; i + 1 < n; ++i)
    {
        if (entries[i].used && matches (entries[i]))
        {
            std::rotate (entries.begin(), entries.begin() + (long) i, entries.begin() + (long) i + 1);
            return &entries[0];
        }
    }

    return nullptr;
}

template <typename Entry, size_t n>
Entry& makeRoom (std::array<Entry, n>& entries, bool passing)
{
    auto& entry = passing ? entries[n - 1] : entries[0];

    if (! passing) // the oldest settled one goes
        std::rotate (entries.begin(), entries.begin() + (long) n - 2, entries.begin() + (long) n - 1);

    entry = {};
    entry.used = true;
    return entry;
}

/** room moved as little as it takes to hold needed, which is no larger. */
juce::Rectangle<int> movedToHold (juce::Rectangle<int> room, juce::Rectangle<int> needed)
{
    return room.withPosition (juce::jlimit (needed.getRight() - room.getWidth(), needed.getX(), room.getX()),
                              juce::jlimit (needed.getBottom() - room.getHeight(), needed.getY(), room.getY()));
}
} // namespace

juce::Path TextLayout::glyphsMeeting (juce::Rectangle<float> area) const
{
    juce::Path result;

    for (const auto& glyph : glyphs)
        if (glyph.bounds.intersects (area))
            result.addPath (glyph.outline);

    return result;
}

juce::Path TextLayout::glyphsMeetingWithBounds (juce::Rectangle<float> area) const
{
    if (glyphs.empty())
        return {};

    // The glyphs that reach furthest left, up, right and down.
    std::array<size_t, 4> outermost {};

    for (size_t i = 1; i < glyphs.size(); ++i)
    {
        const auto& b = glyphs[i].bounds;

        if (b.getX() < glyphs[outermost[0]].bounds.getX())           outermost[0] = i;
        if (b.getY() < glyphs[outermost[1]].bounds.getY())           outermost[1] = i;
        if (b.getRight() > glyphs[outermost[2]].bounds.getRight())   outermost[2] = i;
        if (b.getBottom() > glyphs[outermost[3]].bounds.getBottom()) outermost[3] = i;
    }

    juce::Path result;

    for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i].bounds.intersects (area) || std::find (outermost.begin(), outermost.end(), i) != outermost.end())
            result.addPath (glyphs[i].outline);

    return result;
}

std::shared_ptr<const TextLayout> TextLineCache::getLayout (int line, const TextLayoutKey& key,
                                                           const std::function<TextLayout()>& layOut, bool passing)
{
    const auto index = (size_t) juce::jlimit (0, kLines - 1, line);
    const std::lock_guard<std::mutex> guard (locks[index]);
    auto& entries = layouts[index];

    if (auto* found = findAndRaise (entries, [&key] (const LayoutEntry& e) { return e.key == key; }))
        return found->layout;

    auto& entry = makeRoom (entries, passing);
    entry.key = key;
    entry.layout = std::make_shared<const TextLayout> (layOut());
    return entry.layout;
}

bool TextLineCache::servesAs (const HaloEntry& entry, const std::shared_ptr<const TextLayout>& layout, int radius,
                              juce::Rectangle<int> needed)
{
    return entry.layout == layout && entry.radius == radius && entry.halo.mask.covers (needed);
}

bool TextLineCache::holdsHalo (int line, const std::shared_ptr<const TextLayout>& layout, int radius,
                               juce::Rectangle<int> needed, bool passing)
{
    const auto index = (size_t) juce::jlimit (0, kLines - 1, line);
    const std::lock_guard<std::mutex> guard (locks[index]);
    const auto& entries = halos[index];

    // A settled line is not served by its changing text's halo, which getHalo lets go of.
    return std::any_of (entries.begin(), passing ? entries.end() : entries.end() - 1,
                        [&] (const HaloEntry& e) { return e.used && servesAs (e, layout, radius, needed); });
}

TextHalo TextLineCache::getHalo (int line, const std::shared_ptr<const TextLayout>& layout, int radius,
                                 juce::Rectangle<int> needed, juce::Rectangle<int> roomier, juce::Point<float> shift,
                                 bool passing)
{
    const auto index = (size_t) juce::jlimit (0, kLines - 1, line);
    const std::lock_guard<std::mutex> guard (locks[index]);
    auto& entries = halos[index];

    // A line that has settled lets go of the halo its changing text kept, with the images it
    // kept for the next one.
    if (! passing)
        entries.back() = {};

    const auto matches = [&] (const HaloEntry& e) { return servesAs (e, layout, radius, needed); };

    if (auto* found = findAndRaise (entries, matches))
        return found->halo;

    // Text that changes from frame to frame mostly changes in a few places (the letter typed,
    // the row it centres): its halo is made from the one before where it can be.
    GlowMask previous;

    if (passing && entries.back().used)
        previous = entries.back().halo.mask;

    auto& entry = makeRoom (entries, passing);
    entry.layout = layout;
    entry.radius = radius;
    entry.halo.shift = shift;

    auto limit = roomier.isEmpty() ? needed : needed.getUnion (roomier);

    // Changing text keeps the area of the halo before while it holds what is needed, so that
    // the new halo can be made from that one. Where it no longer does, an area of the same size
    // moved to hold it still takes over that one's images, unless it is much larger than needed:
    // scrambled text moves and changes width with every scramble. Outgrown, the area takes a
    // margin, so that the next few fit in it.
    if (passing && ! previous.isEmpty())
    {
        const auto before = previous.getArea();
        const auto holds = before.getWidth() >= needed.getWidth() && before.getHeight() >= needed.getHeight();

        if (before.contains (needed))
            limit = before;
        else if (holds && 4 * (juce::int64) before.getWidth() * before.getHeight() <= 5 * (juce::int64) needed.getWidth() * needed.getHeight())
            limit = movedToHold (before, needed);
        else if (! holds && roomier.isEmpty())
            limit = needed.expanded (kOutgrownMargin);
    }

    // Only the glyphs that can put anything into the halo's area (a pixel around it, for their
    // smoothed edges) are filled.
    auto glyphs = layout->glyphsMeetingWithBounds (limit.toFloat().expanded (2.0f).translated (-shift.x, -shift.y));
    glyphs.applyTransform (juce::AffineTransform::translation (shift));

    entry.halo.mask = passing ? GlowMask (glyphs, radius, limit, std::move (previous)) : GlowMask (glyphs, radius, limit);
    return entry.halo;
}
} // namespace zov
