#include "engine/TextLineCache.h"

#include <utility>

namespace zov
{
namespace
{
/** The entry at index 0 is the most recent: a found entry or a new one moves there. */
template <typename Entry, typename Matches>
Entry* findAndRaise (std::array<Entry, 2>& entries, Matches&& matches)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].used && matches (entries[i]))
        {
            if (i != 0)
                std::swap (entries[0], entries[i]);

            return &entries[0];
        }
    }

    return nullptr;
}

template <typename Entry>
Entry& makeRoom (std::array<Entry, 2>& entries)
{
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

std::shared_ptr<const TextLayout> TextLineCache::getLayout (int line, const TextLayoutKey& key, const std::function<TextLayout()>& layOut)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& entries = layouts[(size_t) juce::jlimit (0, kLines - 1, line)];

    if (auto* found = findAndRaise (entries, [&key] (const LayoutEntry& e) { return e.key == key; }))
        return found->layout;

    auto& entry = makeRoom (entries);
    entry.key = key;
    entry.layout = std::make_shared<const TextLayout> (layOut());
    return entry.layout;
}

GlowMask TextLineCache::getGlow (int line, const TextLayoutKey& key, const juce::AffineTransform& placement, int radius,
                                 juce::Rectangle<int> limit, const std::function<juce::Path()>& placedGlyphs)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& entries = glows[(size_t) juce::jlimit (0, kLines - 1, line)];

    const auto matches = [&] (const GlowEntry& e)
    {
        return e.radius == radius && e.limit == limit && e.placement == placement && e.key == key;
    };

    if (auto* found = findAndRaise (entries, matches))
        return found->glow;

    auto& entry = makeRoom (entries);
    entry.key = key;
    entry.placement = placement;
    entry.radius = radius;
    entry.limit = limit;
    entry.glow = GlowMask (placedGlyphs(), radius, limit);
    return entry.glow;
}
} // namespace zov
