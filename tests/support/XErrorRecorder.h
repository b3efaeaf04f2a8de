#pragma once

// Include after the framework's headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zov
{
/** Every X error of the process, from any connection, is kept (GTK's handler would end the
    process there). */
class XErrorRecorder
{
public:
    XErrorRecorder() { previous = XSetErrorHandler (&XErrorRecorder::record); }
    ~XErrorRecorder() { XSetErrorHandler (previous); }

    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> lock (mutex());
        return std::exchange (errors(), {});
    }

    /** How many errors of each kind, with the first of each. */
    static std::string summarise (const std::vector<std::string>& found)
    {
        std::map<std::string, std::pair<int, std::string>> kinds;

        for (const auto& e : found)
        {
            auto& kind = kinds[e.substr (0, e.find (", resource"))];
            kind.second = kind.first++ == 0 ? e : kind.second;
        }

        std::string text = std::to_string (found.size()) + " X errors:";

        for (const auto& [name, kind] : kinds)
            text += "\n  " + std::to_string (kind.first) + " x " + kind.second;

        return text;
    }

private:
    static int record (Display* display, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        const std::lock_guard<std::mutex> lock (mutex());
        errors().push_back (std::string (text) + ", request " + std::to_string ((int) event->request_code)
                            + "." + std::to_string ((int) event->minor_code) + ", resource 0x"
                            + juce::String::toHexString ((juce::int64) event->resourceid).toStdString());
        return 0;
    }

    static std::mutex& mutex() { static std::mutex m; return m; }
    static std::vector<std::string>& errors() { static std::vector<std::string> e; return e; }

    XErrorHandler previous = nullptr;
};
} // namespace zov
