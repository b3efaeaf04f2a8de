// Frame cost of every factory look with the software renderer, driven by the synthetic signal.
// Prints median and 95th-percentile milliseconds per frame at the clip size 1080x1920 and at the
// editor's default canvas 776x542, beside the cost of one opaque fill of the same picture.
//
//   render_bench [frames per look, default 300]

#include "bench/HeadlessRenderer.h"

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
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const auto framesPerLook = argc > 1 ? juce::jmax (10, juce::String (argv[1]).getIntValue()) : 300;
    const auto& looks = zov::getFactoryPresets();

    struct Size { int w, h; };

    for (auto size : { Size { 1080, 1920 }, Size { 776, 542 } })
    {
        std::printf ("\n%dx%d, %d frames per look at 60 fps\n", size.w, size.h, framesPerLook);
        std::printf ("%-3s %-16s %10s %10s %12s %10s\n", "#", "look", "median ms", "p95 ms", "fill ms", "median/fill");

        for (int look = 0; look < (int) looks.size(); ++look)
        {
            zov::RenderJob job;
            job.factoryIndex = look;
            job.width = size.w;
            job.height = size.h;

            zov::HeadlessRenderer renderer (job);

            if (! renderer.isReady())
            {
                std::fprintf (stderr, "%s\n", renderer.getError().toRawUTF8());
                return 1;
            }

            auto image = renderer.createFrameImage();

            for (int i = 0; i < 10; ++i) // warm-up: caches, first kicks
            {
                renderer.advanceFrame();
                renderer.paintFrame (image);
            }

            std::vector<double> times;

            for (int i = 0; i < framesPerLook; ++i)
            {
                renderer.advanceFrame();
                const auto start = juce::Time::getHighResolutionTicks();
                renderer.paintFrame (image);
                times.push_back (ticksToMs (juce::Time::getHighResolutionTicks() - start));
            }

            const auto median = percentile (times, 0.5);
            const auto fill = opaqueFillMs (image);

            std::printf ("%-3d %-16s %10.2f %10.2f %12.2f %10.1f\n", look, looks[(size_t) look].name.toRawUTF8(),
                         median, percentile (times, 0.95), fill, median / fill);
        }
    }

    return 0;
}
