#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
/** The one way the program reads a named file from outside (pictures, fonts, presets).

    Only a regular file is read, checked on the descriptor that was opened, so a directory, a
    pipe, a device or a symlink loop named in a look, or swapped in after a check, is refused;
    the file is opened without blocking, so a FIFO never stalls the thread. At most the file's
    reported size and never more than the caller's cap is read, and a file whose content does not
    match its reported size (pseudo-files such as /proc/self/pagemap report 0 and never end; a file
    being written) is refused.
*/
struct BoundedFile
{
    /** The whole file into bytes; false, with bytes empty, for anything that is not a regular
        file of at most maxBytes. */
    static bool read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);
};
} // namespace zov
