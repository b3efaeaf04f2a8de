// Frame cost of every factory look with the software renderer, driven by the synthetic signal.
// Prints median and 95th-percentile milliseconds per frame at the clip size 1080x1920 and at the
// editor's default canvas 776x542, beside the cost of one opaque fill of the same picture.
// Two layer sets are timed: the whole frame, and the background, grid and camera alone (every
// layer drawn over them switched off).
//
//   render_bench [frames] [--full | --background] [--look N] [--size WxH] [--rgb]
//
//   frames        frames timed per look (default 300, at least 10)
//   --full        whole frames only
//   --background  background, grid and camera only
//   --look N      one factory look instead of all of them
//   --size WxH    one picture size instead of 1080x1920 and 776x542
//   --one-thread  draw every frame on the calling thread alone, not in bands on several threads
//   --rgb         paint into an RGB picture, as an opaque window's is, instead of the ARGB one
//                 the frame renderer writes

#include "bench/HeadlessRenderer.h"
#include "tests/BackgroundOnly.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
double ticksToMs (juce::int64 ticks)
{
    return juce::Time::highResolutionTicksToSeconds (ticks) * 1000.0;
}

double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    const auto index = (size_t) juce::jlimit (0, (int) values.size() - 1, (int) std::ceil (fraction * (double) values.size()) - 1);
    return values[index];
}

double opaqueFillMs (juce::Image& image)
{
    std::vector<double> times;

    for (int i = 0; i < 60; ++i)
    {
        juce::Graphics g (image);
        const auto start = juce::Time::getHighResolutionTicks();
        g.fillAll (juce::Colour (0xff101820));
        times.push_back (ticksToMs (juce::Time::getHighResolutionTicks() - start));
    }

    return percentile (times, 0.5);
}

struct Size { int w, h; };

struct Options
{
    int framesPerLook = 300;
    bool full = true, background = true;
    int look = -1;
    std::vector<Size> sizes { { 1080, 1920 }, { 776, 542 } };
    bool rgb = false;
    bool oneThread = false;
};

bool parseArguments (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--full")
        {
            options.background = false;
        }
        else if (arg == "--background")
        {
            options.full = false;
        }
        else if (arg == "--one-thread")
        {
            options.oneThread = true;
        }
        else if (arg == "--rgb")
        {
            options.rgb = true;
        }
        else if (arg == "--look" && i + 1 < argc)
        {
            options.look = juce::String (argv[++i]).getIntValue();
        }
        else if (arg == "--size" && i + 1 < argc)
        {
            const juce::String size (argv[++i]);
            const Size s { size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                           size.fromFirstOccurrenceOf ("x", false, false).getIntValue() };

            if (s.w <= 0 || s.h <= 0)
                return false;

            options.sizes = { s };
        }
        else if (arg.containsOnly ("0123456789") && arg.isNotEmpty())
        {
            options.framesPerLook = juce::jmax (10, arg.getIntValue());
        }
        else
        {
            return false;
        }
    }

    return options.full != options.background || options.full;
}

/** Times one look at one size; false when the renderer cannot start. */
bool timeLook (int look, Size size, bool backgroundOnly, const Options& options)
{
    zov::RenderJob job;
    job.factoryIndex = look;
    job.width = size.w;
    job.height = size.h;

    zov::HeadlessRenderer renderer (job);

    if (! renderer.isReady())
    {
        std::fprintf (stderr, "%s\n", renderer.getError().toRawUTF8());
        return false;
    }

    renderer.getEngine().drawInBands = ! options.oneThread;

    if (backgroundOnly)
        zov::showBackgroundOnly (renderer.getProcessor().settings);

    auto image = options.rgb ? juce::Image (juce::Image::RGB, size.w, size.h, false, juce::SoftwareImageType())
                             : renderer.createFrameImage();

    for (int i = 0; i < 10; ++i) // warm-up: caches, first kicks
    {
        renderer.advanceFrame();
        renderer.paintFrame (image);
    }

    std::vector<double> times;

    for (int i = 0; i < options.framesPerLook; ++i)
    {
        renderer.advanceFrame();
        const auto start = juce::Time::getHighResolutionTicks();
        renderer.paintFrame (image);
        times.push_back (ticksToMs (juce::Time::getHighResolutionTicks() - start));
    }

    const auto median = percentile (times, 0.5);
    const auto fill = opaqueFillMs (image);

    std::printf ("%-3d %-16s %10.2f %10.2f %12.2f %10.1f\n", look,
                 zov::getFactoryPresets()[(size_t) look].name.toRawUTF8(),
                 median, percentile (times, 0.95), fill, median / fill);
    std::fflush (stdout);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    Options options;

    if (! parseArguments (argc, argv, options))
    {
        std::fprintf (stderr, "usage: render_bench [frames] [--full | --background] [--look N] [--size WxH] [--rgb] [--one-thread]\n");
        return 2;
    }

    const auto numLooks = (int) zov::getFactoryPresets().size();

    if (options.look >= numLooks)
    {
        std::fprintf (stderr, "Factory look index out of range: %d\n", options.look);
        return 2;
    }

    for (const auto backgroundOnly : { false, true })
    {
        if (backgroundOnly ? ! options.background : ! options.full)
            continue;

        for (auto size : options.sizes)
        {
            std::printf ("\n%s, %dx%d %s, %d frames per look at 60 fps\n",
                         backgroundOnly ? "background, grid and camera" : "full frames",
                         size.w, size.h, options.rgb ? "RGB" : "ARGB", options.framesPerLook);
            std::printf ("%-3s %-16s %10s %10s %12s %10s\n", "#", "look", "median ms", "p95 ms", "fill ms", "median/fill");

            for (int look = 0; look < numLooks; ++look)
                if (options.look < 0 || look == options.look)
                    if (! timeLook (look, size, backgroundOnly, options))
                        return 1;
        }
    }

    return 0;
}
