/*
 * Keeps, for each of kLines text lines, the last few layouts and halos so that an unchanged line
 * is not laid out or blurred again. Each line has three entries of each kind: findAndRaise
 * searches them, and on a miss makeRoom picks the entry the new result goes into. getLayout and
 * getHalo follow the same steps: clamp the line, take the one mutex, search, and on a miss build
 * the result while still holding the lock. Layouts are shared by pointer, and a halo is matched
 * against its layout by that pointer.
 */
#include "engine/TextLineCache.h"

#include <utility>

namespace zov
{
namespace
{
/** Entries 0 and 1 are the settled ones, 0 the most recent: a found entry or a new one moves
    there. Entry 2 is the passing one, looked at first and replaced whenever it does not match. */
template <typename Entry, typename Matches>
Entry* findAndRaise (std::array<Entry, 3>& entries, Matches&& matches)
{
    // The passing entry is never moved, so a match there is returned where it lies.
    if (entries[2].used && matches (entries[2]))
        return &entries[2];

    for (size_t i = 0; i < 2; ++i)
    {
        if (entries[i].used && matches (entries[i]))
        {
            // Swapping a match from entry 1 to entry 0 keeps entry 0 the most recent, and the
            // other settled entry stays in entry 1.
            if (i != 0)
                std::swap (entries[0], entries[i]);

            return &entries[0];
        }
    }

    return nullptr;
}

template <typename Entry>
Entry& makeRoom (std::array<Entry, 3>& entries, bool passing)
{
    // A passing result overwrites entry 2 only, so the two settled entries survive it.
    if (passing)
    {
        entries[2] = {};
        entries[2].used = true;
        return entries[2];
    }

    // With settled entries [A, B], A the newer, the swap gives [B, A] and entry 0 is then cleared:
    // the new entry goes to 0, A stays in 1, and B is dropped.
    std::swap (entries[0], entries[1]); // the older one goes
    entries[0] = {};
    entries[0].used = true;
    return entries[0];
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

std::shared_ptr<const TextLayout> TextLineCache::getLayout (int line, const TextLayoutKey& key,
                                                           const std::function<TextLayout()>& layOut, bool passing)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& entries = layouts[(size_t) juce::jlimit (0, kLines - 1, line)];

    if (auto* found = findAndRaise (entries, [&key] (const LayoutEntry& e) { return e.key == key; }))
        return found->layout;

    auto& entry = makeRoom (entries, passing);
    entry.key = key;
    // layOut runs under the lock, so any thread asking either getter for any line waits until it
    // finishes.
    entry.layout = std::make_shared<const TextLayout> (layOut());
    return entry.layout;
}

TextHalo TextLineCache::getHalo (int line, const std::shared_ptr<const TextLayout>& layout, int radius,
                                 juce::Rectangle<int> needed, juce::Rectangle<int> roomier, juce::Point<float> shift,
                                 int shrink, bool passing)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& entries = halos[(size_t) juce::jlimit (0, kLines - 1, line)];

    const auto matches = [&] (const HaloEntry& e)
    {
        // A mask made for a larger area also serves a smaller request, since covering needed is
        // enough; the layout must be the very same shared object.
        return e.layout == layout && e.radius == radius && e.shrink == shrink && e.halo.mask.covers (needed);
    };

    if (auto* found = findAndRaise (entries, matches))
        return found->halo;

    auto& entry = makeRoom (entries, passing);
    entry.layout = layout;
    entry.radius = radius;
    entry.shrink = shrink;
    entry.halo.shift = shift;

    auto glyphs = layout->allGlyphs;
    glyphs.applyTransform (juce::AffineTransform::translation (shift));
    // Rendering the union with roomier lets later frames that need a little more than needed still
    // find this mask.
    entry.halo.mask = GlowMask (glyphs, radius, roomier.isEmpty() ? needed : needed.getUnion (roomier), shrink);
    return entry.halo;
}
} // namespace zov
