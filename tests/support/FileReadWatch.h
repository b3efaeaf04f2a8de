#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace zov
{
/** Calls start, then blocks until the file at path has been opened for reading and closed again
    by anything: for a picture, the loader has read it and decodes it from then on. A reader that
    never comes blocks the test until its timeout. False if the file cannot be watched. */
inline bool startAndWaitUntilRead (const juce::String& path, const std::function<void()>& start)
{
    const auto watch = inotify_init1 (IN_CLOEXEC);

    if (watch < 0)
        return false;

    const auto watched = inotify_add_watch (watch, path.toRawUTF8(), IN_CLOSE_NOWRITE) >= 0;
    start();

    pollfd ready { watch, POLLIN, 0 };
    const auto seen = watched && poll (&ready, 1, -1) == 1;
    close (watch);
    return seen;
}
} // namespace zov
