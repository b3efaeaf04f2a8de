#include "core/FontLibrary.h"

#include "core/FallbackTypeface.h"

#include "KadoFonts.h"
#include "core/BoundedFile.h"
#include "core/FontFaceCheck.h"

namespace zov
{
namespace
{
constexpr const char* systemPrefix = "System ";
constexpr const char* systemSans = "System Sans";
constexpr const char* systemSerif = "System Serif";
constexpr const char* systemMono = "System Mono";

// A font value names an imported file when it is absolute here or in one of the Windows forms,
// so looks saved on either platform are recognised as imports.
bool isAbsoluteFontPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path)
        || path.startsWithChar ('\\')
        || (path.length() >= 2 && path[1] == ':');
}

bool platformCanLoad (const void* data, size_t size)
{
    // A WOFF or WOFF2 file may inflate to no more than a plain font file may hold.
    return FontFaceCheck::canLoadFace (data, size, FontLibrary::maxFontFileSize - 1);
}

juce::Typeface::Ptr makeTypeface (const void* data, size_t size)
{
    if (! platformCanLoad (data, size))
        return {};

    // The framework gets the face without its kerning table, which the wrapper reads instead.
    const auto withoutKerning = FontFaceCheck::withKerningHidden (data, size);
    auto typeface = juce::Typeface::createSystemTypefaceFor (withoutKerning.getData(), withoutKerning.getSize());

    // The platform hands back an empty face for data it cannot parse.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return {};

    // Characters the face lacks are drawn from a system face that has them.
    return FallbackTypeface::wrap (typeface, data, size);
}

juce::Typeface::Ptr loadFontFile (const juce::String& path)
{
    // Windows forms name no file on other platforms (and File would reject them).
    if (! juce::File::isAbsolutePath (path))
        return {};

    juce::MemoryBlock data;

    if (! FontLibrary::readFontFile (juce::File (path), data))
        return {};

    return makeTypeface (data.getData(), data.getSize());
}

// Read at run time from the compiled-in data (its pointers are variables of another unit).
std::vector<EmbeddedFont> makeEmbeddedFonts()
{
    return {
        { "Inter Regular",         KadoFonts::Inter_400Regular_ttf,        (size_t) KadoFonts::Inter_400Regular_ttfSize },
        { "Inter Bold",            KadoFonts::Inter_700Bold_ttf,           (size_t) KadoFonts::Inter_700Bold_ttfSize },
        { "Space Grotesk Regular", KadoFonts::SpaceGrotesk_400Regular_ttf, (size_t) KadoFonts::SpaceGrotesk_400Regular_ttfSize },
        { "Space Grotesk Bold",    KadoFonts::SpaceGrotesk_700Bold_ttf,    (size_t) KadoFonts::SpaceGrotesk_700Bold_ttfSize },
        { "Orbitron Bold",         KadoFonts::Orbitron_700Bold_ttf,        (size_t) KadoFonts::Orbitron_700Bold_ttfSize },
        { "Orbitron Black",        KadoFonts::Orbitron_900Black_ttf,       (size_t) KadoFonts::Orbitron_900Black_ttfSize },
        { "Bebas Neue",            KadoFonts::BebasNeue_400Regular_ttf,    (size_t) KadoFonts::BebasNeue_400Regular_ttfSize },
        { "Anton",                 KadoFonts::Anton_400Regular_ttf,        (size_t) KadoFonts::Anton_400Regular_ttfSize },
        { "Playfair Display Bold", KadoFonts::PlayfairDisplay_700Bold_ttf, (size_t) KadoFonts::PlayfairDisplay_700Bold_ttfSize },
    };
}

struct SharedLibraryHolder
{
    juce::SpinLock lock;
    std::weak_ptr<FontLibrary> library;
};

SharedLibraryHolder& getSharedLibraryHolder()
{
    static SharedLibraryHolder holder;
    return holder;
}
} // namespace

FontLibrary::FontLibrary() : embedded (makeEmbeddedFonts()) {}

std::shared_ptr<FontLibrary> FontLibrary::getSharedInstance()
{
    auto& holder = getSharedLibraryHolder();
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto existing = holder.library.lock())
        return existing;

    auto created = std::make_shared<FontLibrary>();
    holder.library = created;
    return created;
}

FontLibrary* FontLibrary::getInstance()
{
    auto& holder = getSharedLibraryHolder();
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    // Making one here would hand out a pointer to a library that dies on return.
    return holder.library.lock().get();
}

juce::Typeface::Ptr FontLibrary::getTypeface (const juce::String& name)
{
    if (name.isEmpty() || name.startsWith (systemPrefix))
        return {};

    if (const auto found = cache.find (name); found != cache.end())
        return found->second;

    juce::Typeface::Ptr typeface;

    for (const auto& face : embedded)
    {
        if (name == face.name)
        {
            typeface = makeTypeface (face.data, face.size);
            break;
        }
    }

    if (typeface == nullptr && isAbsoluteFontPath (name))
        typeface = loadFontFile (name);

    cache.emplace (name, typeface);
    return typeface;
}

juce::Font FontLibrary::getFont (const juce::String& name, float height)
{
    if (auto typeface = getTypeface (name))
        return juce::Font (typeface).withHeight (height);

    if (name == systemSerif)
        return { juce::Font::getDefaultSerifFontName(), height, juce::Font::bold };

    if (name == systemMono)
        return { juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain };

    return { juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold };
}

juce::Font FontLibrary::getUIFont (float height, bool bold)
{
    return getFont (bold ? "Inter Bold" : "Inter Regular", height);
}

juce::Font FontLibrary::getTitleFont (float height)
{
    return getFont ("Orbitron Black", height);
}

juce::StringArray FontLibrary::getFamilyNames()
{
    juce::StringArray names;

    for (const auto& face : makeEmbeddedFonts())
        names.add (face.name);

    names.add (systemSans);
    names.add (systemSerif);
    names.add (systemMono);
    return names;
}

juce::String FontLibrary::getDisplayName (const juce::String& value)
{
    if (! isAbsoluteFontPath (value))
        return value;

    // Split by hand: a path saved on Windows uses separators that File does not know here.
    const auto nameStart = juce::jmax (value.lastIndexOfChar ('/'), value.lastIndexOfChar ('\\')) + 1;
    const auto extensionStart = value.lastIndexOfChar ('.');
    const auto name = extensionStart > nameStart ? value.substring (nameStart, extensionStart)
                                                 : value.substring (nameStart);

    return name + " (imported)";
}

bool FontLibrary::canLoadFace (const void* data, size_t size)
{
    return platformCanLoad (data, size);
}

bool FontLibrary::readFontFile (const juce::File& file, juce::MemoryBlock& data)
{
    // An empty file never reaches the loader.
    return BoundedFile::read (file, maxFontFileSize - 1, data) && ! data.isEmpty();
}
} // namespace zov
