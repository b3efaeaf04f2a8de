#include "core/SafeXml.h"

#if JUCE_WINDOWS
 #include <sys/stat.h>
 #include <sys/types.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace zov
{
bool SafeXml::isAcceptable (const juce::String& text)
{
    if (text.contains ("<!"))
        return false;

    // Every element opens with '<' followed by its name; our writers escape '<' everywhere else,
    // so counting these bounds the parser's recursion depth and work.
    int elements = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() == '<')
        {
            const auto next = *p;

            if (next != '/' && next != '?' && ++elements > maxElements)
                return false;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (! isAcceptable (text))
        return {};

    return juce::parseXML (text);
}

bool SafeXml::readFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    bytes.reset();

   #if JUCE_WINDOWS
    struct _stat64 info;

    if (_wstat64 (file.getFullPathName().toWideCharPointer(), &info) != 0
        || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size > maxBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    const auto got = in.readIntoMemoryBlock (bytes, maxBytes + 1);
    return got <= (size_t) maxBytes;
   #else
    // Open without blocking and check what was opened, so a pipe or a device swapped in after a
    // check can never stall the reader.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return false;

    struct stat info;
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes;

    if (ok)
    {
        bytes.setSize ((size_t) maxBytes + 1);
        size_t total = 0;

        while (total < bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                ok = n == 0;
                break;
            }

            total += (size_t) n;
        }

        ok = ok && total <= (size_t) maxBytes; // the file may have grown since fstat
        bytes.setSize (ok ? total : 0);
    }

    ::close (fd);
    return ok;
   #endif
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! readFile (file, bytes))
        return {};

    return parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

std::unique_ptr<juce::XmlElement> SafeXml::parseBinaryBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!", as the framework's copyXmlToBinary writes it

    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto available = juce::jmin (sizeInBytes - 8, length);

    if (available > maxBytes)
        return {};

    return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, available));
}
} // namespace zov
