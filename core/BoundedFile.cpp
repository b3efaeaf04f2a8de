/*
 * Reads a whole file into memory only if it is a regular file no larger than a cap and its content
 * matches its reported size. On Windows the path is stat'ed by name and read through a
 * FileInputStream; elsewhere a non-blocking descriptor is opened, checked with fstat and read in a
 * loop. A failed check leaves bytes empty.
 */
#include "core/BoundedFile.h"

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
bool BoundedFile::read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    // Cleared first, so every early false return leaves bytes empty.
    bytes.reset();

    if (maxBytes < 0 || file.getFullPathName().isEmpty())
        return false;

   #if JUCE_WINDOWS
    struct _stat64 info;

    if (_wstat64 (file.getFullPathName().toWideCharPointer(), &info) != 0
        || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size < 0 || info.st_size > maxBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    const auto expected = (size_t) info.st_size;
    // Asking for one byte past the stat size makes a grown file show up as got != expected.
    const auto got = in.readIntoMemoryBlock (bytes, (juce::pointer_sized_int) expected + 1);

    if (got != expected)
    {
        bytes.reset();
        return false;
    }

    return true;
   #else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return false;

    struct stat info;
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0 && info.st_size <= maxBytes;

    if (ok)
    {
        // One byte more than reported, to notice content beyond the size: nothing past that is read.
        const auto expected = (size_t) info.st_size;
        bytes.setSize (expected + 1);
        size_t total = 0;

        while (total < bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

            // A read cut short by a signal is retried.
            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                ok = n == 0;
                break;
            }

            total += (size_t) n;
        }

        ok = ok && total == expected;
        // A size of 10 read as 10 and then 0 keeps all 10 bytes; an eleventh byte fills the buffer
        // and fails the match.
        bytes.setSize (ok ? total : 0);
    }

    ::close (fd);
    return ok;
   #endif
}
} // namespace zov
