#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <vector>

namespace zov
{

/** One font file compiled into the program. */
struct EmbeddedFont
{
    const char* name;   // the name the look model uses, not the one inside the file
    const void* data;
    size_t size;
};

/**
    Turns the font names of the look (embedded faces, "System Sans/Serif/Mono" and imported
    font files by absolute path) into typefaces and fonts.

    One instance is shared: holders keep it alive through getSharedInstance(), drawing code that
    runs while a holder exists uses getInstance(). Typefaces are made on first request and cached
    by name, failures included, so per-frame font requests never reach the disk or the platform
    again. Not thread-safe: use it on the message thread (or while holding its lock).
*/
class FontLibrary
{
public:
    FontLibrary();

    /** The shared library, made when nobody holds one. */
    static std::shared_ptr<FontLibrary> getSharedInstance();

    /** The shared library without keeping it alive; nullptr while nobody holds one. */
    static FontLibrary* getInstance();

    /** The typeface for an embedded face name or an imported file's absolute path, else null. */
    juce::Typeface::Ptr getTypeface (const juce::String& name);

    /** A font for any name; unknown or failed names fall back to a platform family. */
    juce::Font getFont (const juce::String& name, float height);

    juce::Font getUIFont (float height, bool bold);
    juce::Font getTitleFont (float height);

    /** The nine embedded names followed by the three platform families. */
    static juce::StringArray getFamilyNames();

    /** "Name (imported)" for an imported file's path, the value itself otherwise. */
    static juce::String getDisplayName (const juce::String& value);

    /** A file is only read when it is a regular file of 1 byte up to this size, exclusive. */
    static constexpr juce::int64 maxFontFileSize = 0x2000000;

    /** Whether the platform can make a usable face of these bytes at a bounded cost: every face
        from a file, imported or found on the system, passes this before the framework sees it. */
    static bool canLoadFace (const void* data, size_t size);

    /** Reads a font file as every face from a file is read: a regular file of at most
        maxFontFileSize - 1 bytes, not empty. */
    static bool readFontFile (const juce::File& file, juce::MemoryBlock& data);

    std::vector<EmbeddedFont> embedded;
    std::map<juce::String, juce::Typeface::Ptr> cache;

private:
    JUCE_DECLARE_NON_COPYABLE (FontLibrary)
};

} // namespace zov
