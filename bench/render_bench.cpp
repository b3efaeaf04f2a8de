// Frame cost of every factory look with the software renderer, driven by the synthetic signal.
// Prints median and 95th-percentile milliseconds per frame at the clip size 1080x1920 and at the
// editor's default canvas 776x542, beside the cost of one opaque fill of the same picture.
// Two layer sets are timed: the whole frame, and the background, grid and camera alone (every
// layer drawn over them switched off).
//
//   render_bench [frames] [--full | --background | --worst [--case TEXT]] [--look N] [--size WxH] [--rgb] [--one-thread]
//                [--threads N] [--engines N] [--dump DIR]
//   render_bench --soak MINUTES [--threads N]
//
//   frames        frames timed per look (default 300, at least 10; 20 with --worst)
//   --full        whole frames only
//   --background  background, grid and camera only
//   --look N      one factory look instead of all of them
//   --size WxH    one picture size instead of 1080x1920 and 776x542
//   --one-thread  draw every frame on the calling thread alone, not in bands on several threads
//   --rgb         paint into an RGB picture, as an opaque window's is, instead of the ARGB one
//                 the frame renderer writes
//   --worst       instead of the looks, the costliest settings inside their ranges, each applied
//                 to the first look (the frame must stay usable whatever the user picks)
//   --case TEXT   with --worst, only the cases whose label contains TEXT (to profile one of them)
//   --threads N   run on the first N of the cores the process may use (as `taskset` would; the
//                 engine is sized by the process's cores, so taskset itself works as well)
//   --engines N   N engines, each with its own settings and picture, draw at once on N threads,
//                 as several editors in one host do, sharing the process's worker threads; the
//                 times are those of one engine's frames while all draw
//   --dump DIR    fixed random draws, and every timed frame's pixels written to DIR as raw
//                 premultiplied ARGB (<case>-<frame>.argb), to compare two builds' pictures
//   --soak M      four long glowing lines with looping intros drawn at 60 frames a second for M
//                 minutes: prints the resident memory each minute and its growth since the first

#include "bench/HeadlessRenderer.h"
#include "tests/BackgroundOnly.h"

#include "engine/raster/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#if JUCE_LINUX
 #include <sched.h>
 #include <unistd.h>
#endif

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
    bool framesGiven = false;
    bool full = true, background = true, worst = false;
    int look = -1;
    std::vector<Size> sizes { { 1080, 1920 }, { 776, 542 } };
    bool rgb = false;
    bool oneThread = false;
    juce::String worstCaseFilter;
    int threads = 0;    // 0: every core the process may use
    int engines = 1;
    int soakMinutes = 0;
    juce::File dumpFolder; // none: frames are not written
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
        else if (arg == "--worst")
        {
            options.worst = true;
        }
        else if (arg == "--threads" && i + 1 < argc)
        {
            options.threads = juce::String (argv[++i]).getIntValue();

            if (options.threads <= 0)
                return false;
        }
        else if (arg == "--engines" && i + 1 < argc)
        {
            options.engines = juce::jlimit (1, 16, juce::String (argv[++i]).getIntValue());
        }
        else if (arg == "--soak" && i + 1 < argc)
        {
            options.soakMinutes = juce::String (argv[++i]).getIntValue();

            if (options.soakMinutes <= 0)
                return false;
        }
        else if (arg == "--dump" && i + 1 < argc)
        {
            options.dumpFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);

            if (! options.dumpFolder.createDirectory())
                return false;
        }
        else if (arg == "--case" && i + 1 < argc)
        {
            options.worstCaseFilter = argv[++i];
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
            options.framesGiven = true;
        }
        else
        {
            return false;
        }
    }

    return options.full != options.background || options.full;
}

using Adjust = std::function<void (zov::VisualSettings&)>;

/** A renderer of one look at one size, after adjust changed its settings, its pictures loaded;
    null when it cannot start. */
std::unique_ptr<zov::HeadlessRenderer> makeRenderer (int look, const juce::String& label, Size size, const Adjust& adjust,
                                                     const Options& options)
{
    zov::RenderJob job;
    job.factoryIndex = look;
    job.width = size.w;
    job.height = size.h;

    if (options.dumpFolder != juce::File())
        job.seed = 1;

    auto renderer = std::make_unique<zov::HeadlessRenderer> (job);

    if (! renderer->isReady())
    {
        std::fprintf (stderr, "%s\n", renderer->getError().toRawUTF8());
        return {};
    }

    renderer->getEngine().drawInBands = ! options.oneThread;

    if (adjust != nullptr)
        adjust (renderer->getProcessor().settings);

    // A picture that failed to load would time the look without it.
    renderer->getEngine().finishLoadingPictures();
    const auto& engine = renderer->getEngine();

    if ((engine.slot (zov::P::bg_image).text.isNotEmpty() && ! engine.bgImage.isValid())
        || (engine.slot (zov::P::lg_image).text.isNotEmpty() && ! engine.logoImage.isValid()))
    {
        std::fprintf (stderr, "%s: the picture did not load\n", label.toRawUTF8());
        return {};
    }

    return renderer;
}

/** The pixels of a frame, row after row, into a file of their own. */
void dumpFrame (const juce::Image& image, const juce::File& file)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return;

    out.setPosition (0);
    out.truncate();

    for (int y = 0; y < data.height; ++y)
        out.write (data.getLinePointer (y), (size_t) (data.width * data.pixelStride));
}

/** Draws warmUp frames, then frames timed ones; their times in milliseconds. With dumpPrefix,
    every timed frame is written to a file named after it and the frame's number. */
std::vector<double> timeFrames (zov::HeadlessRenderer& renderer, juce::Image& image, int warmUp, int frames,
                                const juce::File& dumpPrefix = {})
{
    for (int i = 0; i < warmUp; ++i) // caches, first kicks
    {
        renderer.advanceFrame();
        renderer.paintFrame (image);
    }

    std::vector<double> times;

    for (int i = 0; i < frames; ++i)
    {
        renderer.advanceFrame();
        const auto start = juce::Time::getHighResolutionTicks();
        renderer.paintFrame (image);
        times.push_back (ticksToMs (juce::Time::getHighResolutionTicks() - start));

        if (dumpPrefix != juce::File())
            dumpFrame (image, dumpPrefix.getSiblingFile (dumpPrefix.getFileName() + "-" + juce::String (i) + ".argb"));
    }

    return times;
}

/** Times one look at one size, after adjust changed its settings (in options.engines engines
    drawing at once); false when the renderer cannot start. */
bool timeLook (int look, const juce::String& label, Size size, const Adjust& adjust, const Options& options, int minFrames = 0)
{
    std::vector<std::unique_ptr<zov::HeadlessRenderer>> renderers;
    std::vector<juce::Image> images;

    for (int i = 0; i < options.engines; ++i)
    {
        renderers.push_back (makeRenderer (look, label, size, adjust, options));

        if (renderers.back() == nullptr)
            return false;

        images.push_back (options.rgb ? juce::Image (juce::Image::RGB, size.w, size.h, false, juce::SoftwareImageType())
                                      : renderers.back()->createFrameImage());
    }

    const auto warmUp = options.worst ? 3 : 10;
    const auto frames = options.framesGiven ? options.framesPerLook : juce::jmax (options.framesPerLook, minFrames);
    std::vector<double> times;

    if (options.engines == 1)
    {
        const auto dumpPrefix = options.dumpFolder == juce::File()
                                    ? juce::File()
                                    : options.dumpFolder.getChildFile (juce::File::createLegalFileName (label.trim()).replaceCharacter (' ', '_'));
        times = timeFrames (*renderers[0], images[0], warmUp, frames, dumpPrefix);
    }
    else
    {
        // Every engine on a thread of its own, as editors of several instances paint at once.
        std::vector<std::vector<double>> perEngine ((size_t) options.engines);
        std::vector<std::thread> threads;

        for (size_t i = 0; i < renderers.size(); ++i)
            threads.emplace_back ([&, i] { perEngine[i] = timeFrames (*renderers[i], images[i], warmUp, frames); });

        for (auto& thread : threads)
            thread.join();

        for (const auto& engineTimes : perEngine)
            times.insert (times.end(), engineTimes.begin(), engineTimes.end());
    }

    const auto median = percentile (times, 0.5);
    const auto fill = opaqueFillMs (images[0]);

    std::printf ("%-3d %-44s %10.2f %10.2f %12.2f %10.1f\n", look, label.toRawUTF8(),
                 median, percentile (times, 0.95), fill, median / fill);
    std::fflush (stdout);
    return true;
}

/** A picture with detail everywhere, so that scaling it costs what a photo costs, in a file of
    this run's own (benchmarks of several branches may run at once). */
void writeTestPicture (const juce::File& file, int w, int h)
{
    juce::Image picture (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    juce::Random random (42);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 255 / w), (juce::uint8) (y * 255 / h),
                                                    (juce::uint8) random.nextInt (256)));

    juce::FileOutputStream out (file);

    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
}

struct WorstCase
{
    const char* label;
    Adjust adjust;
    int frames = 0; // at least this many frames timed (a look that changes over seconds)
};

/** The costliest settings found inside their ranges. Each starts from the first look. */
std::vector<WorstCase> worstCases (const juce::File& photo)
{
    using zov::P;
    using Settings = zov::VisualSettings;

    auto spectrumDots = [] (Settings& s)
    {
        s.setValue (P::sp_on, true);
        s.setValue (P::sp_style, 4);
        s.setValue (P::sp_bars, 128);
        s.setValue (P::sp_gap, 0.9);
        s.setValue (P::sp_h, 0.8);
    };

    auto bigGlowingLine = [] (Settings& s, int line)
    {
        const auto offset = 22 * line;
        s.setValue (P::t1_on + offset, true);
        s.setValue (P::t1_size + offset, 0.3);
        s.setValue (P::t1_glow + offset, 1.0);
    };

    // About 110 characters: at size 0.3 it wraps into a column taller than the canvas.
    static const char* longText = "EVERY NIGHT THIS SUMMER ON THE HARBOUR STAGE WITH FRIENDS OLD AND NEW UNTIL THE SUN COMES UP OVER THE WATER";

    auto longGlowingLines = [=] (Settings& s, int lines, bool bounce)
    {
        for (int line = 0; line < lines; ++line)
        {
            bigGlowingLine (s, line);
            s.setValue (P::t1_text + 22 * line, juce::String (longText));
            s.setValue (P::t1_bounce + 22 * line, bounce ? 1.0 : 0.0);
            s.setValue (P::t1_anim + 22 * line, 0);
        }
    };

    // Every line's intro plays again every two seconds.
    auto loopingIntro = [] (Settings& s, int animation)
    {
        s.setValue (P::cv_trigger, 1);
        s.setValue (P::cv_loop, 2.0);

        for (int line = 0; line < 4; ++line)
            s.setValue (P::t1_anim + 22 * line, animation);
    };

    auto everyTextEffect = [] (Settings& s, int lines)
    {
        for (int line = 0; line < lines; ++line)
        {
            const auto offset = 22 * line;
            s.setValue (P::t1_shadow + offset, 1.0);
            s.setValue (P::t1_outline + offset, 1.0);
            s.setValue (P::t1_box + offset, true);
            s.setValue (P::t1_glitch + offset, 1.0);
        }
    };

    auto bokeh = [] (Settings& s)
    {
        s.setValue (P::pt_on, true);
        s.setValue (P::pt_style, 2);
        s.setValue (P::pt_count, 800);
        s.setValue (P::pt_size, 20.0);
        s.setValue (P::pt_burst, 1.0);
    };

    std::vector<WorstCase> textCases {
        { "four long lines size 0.3, glow 1, still", [=] (Settings& s) { longGlowingLines (s, 4, false); }, 60 },
        { "one long line, glow 1, bounce 1", [=] (Settings& s) { longGlowingLines (s, 1, true); }, 60 },
        { "four long lines, glow 1, bounce 1", [=] (Settings& s) { longGlowingLines (s, 4, true); }, 60 },
        { "  the same standing, sway 1", [=] (Settings& s)
          {
              longGlowingLines (s, 4, false);
              s.setValue (P::cv_rotate, 1.0);
          }, 60 },
        { "four long lines, glow 0.02, bounce 1", [=] (Settings& s)
          {
              longGlowingLines (s, 4, true);

              for (int line = 0; line < 4; ++line)
                  s.setValue (P::t1_glow + 22 * line, 0.02);
          }, 60 },
        { "four lines size 0.3, glow 1, bounce 1", [=] (Settings& s)
          {
              for (int line = 0; line < 4; ++line)
              {
                  bigGlowingLine (s, line);
                  s.setValue (P::t1_bounce + 22 * line, 1.0);
              }
          }, 60 },
        { "four long lines, bounce, every text effect", [=] (Settings& s)
          {
              longGlowingLines (s, 4, true);
              everyTextEffect (s, 4);
          }, 60 },
    };

    const char* intros[] = { "", "Fade", "Typewriter", "Slide Up", "Slide Left", "Zoom In", "Glitch In" };
    static std::vector<juce::String> introLabels;

    for (int animation = 1; animation < 7; ++animation)
    {
        introLabels.push_back (juce::String ("  + ") + intros[animation] + " on a 2 s loop");
        textCases.push_back ({ introLabels.back().toRawUTF8(), [=] (Settings& s)
                               {
                                   longGlowingLines (s, 4, true);
                                   loopingIntro (s, animation);
                               }, 60 });
    }

    // Scrambled in while the camera sways: the halos drawn turned, over the turned canvas's room.
    textCases.push_back ({ "  + Glitch In on a 2 s loop, sway 1", [=] (Settings& s)
                           {
                               longGlowingLines (s, 4, false);
                               loopingIntro (s, 6);
                               s.setValue (P::cv_rotate, 1.0);
                           }, 60 });

    std::vector<WorstCase> cases {
        { "spectrum Dots 128 bars, gap 0.9, height 0.8", spectrumDots },
        { "  + react 2, glow 1, RGB split 1, reflection", [=] (Settings& s)
          {
              spectrumDots (s);
              s.setValue (P::sp_react, 2.0);
              s.setValue (P::sp_glow, 1.0);
              s.setValue (P::chroma_amt, 1.0);
              s.setValue (P::sp_reflect, true);
          } },
        { "title size 0.3, glow 1", [=] (Settings& s) { bigGlowingLine (s, 0); } },
        { "title size 0.3, glow, shadow, outline 1, box", [=] (Settings& s)
          {
              bigGlowingLine (s, 0);
              s.setValue (P::t1_shadow, 1.0);
              s.setValue (P::t1_outline, 1.0);
              s.setValue (P::t1_box, true);
          } },
        { "four lines size 0.3, glow 1", [=] (Settings& s)
          {
              for (int line = 0; line < 4; ++line)
                  bigGlowingLine (s, line);
          } },
        { "Bokeh, 800 particles", [] (Settings& s)
          {
              s.setValue (P::pt_on, true);
              s.setValue (P::pt_style, 2);
              s.setValue (P::pt_count, 800);
          } },
        { "Bokeh, 800 particles, size 20, burst 1", bokeh },
        { "  the same over 300 frames of kicks", bokeh, 300 },
        { "  the same, motion Rise", [=] (Settings& s) { bokeh (s); s.setValue (P::pt_motion, 1); }, 60 },
        { "  the same, motion Fall", [=] (Settings& s) { bokeh (s); s.setValue (P::pt_motion, 2); }, 60 },
        { "  the same, motion Drift", [=] (Settings& s) { bokeh (s); s.setValue (P::pt_motion, 3); }, 60 },
        { "background image 2560x1440, blur 1", [=] (Settings& s)
          {
              s.setValue (P::bg_type, 4);
              s.setValue (P::bg_image, photo.getFullPathName());
              s.setValue (P::bg_imgblur, 1.0);
          } },
        { "cover art 0.9, glow 1, border 1, vinyl", [=] (Settings& s)
          {
              s.setValue (P::lg_on, true);
              s.setValue (P::lg_image, photo.getFullPathName());
              s.setValue (P::lg_shape, 3);
              s.setValue (P::lg_size, 0.9);
              s.setValue (P::lg_glow, 1.0);
              s.setValue (P::lg_border, 1.0);
          } },
        { "circular Line 180 bars, radius 0.6, len 0.5", [] (Settings& s)
          {
              s.setValue (P::ci_on, true);
              s.setValue (P::ci_style, 1);
              s.setValue (P::ci_bars, 180);
              s.setValue (P::ci_radius, 0.6);
              s.setValue (P::ci_len, 0.5);
              s.setValue (P::ci_react, 2.0);
          } },
        { "8 rings size 0.8, thickness 20, glow 1, core", [] (Settings& s)
          {
              s.setValue (P::rg_on, true);
              s.setValue (P::rg_count, 8);
              s.setValue (P::rg_size, 0.8);
              s.setValue (P::rg_thick, 20.0);
              s.setValue (P::rg_glow, 1.0);
              s.setValue (P::rg_fill, true);
              s.setValue (P::rg_react, 2.0);
          } },
        { "waveform Filled, height 0.8, gain 4, glow 1", [] (Settings& s)
          {
              s.setValue (P::wv_on, true);
              s.setValue (P::wv_style, 1);
              s.setValue (P::wv_h, 0.8);
              s.setValue (P::wv_gain, 4.0);
              s.setValue (P::wv_thick, 12.0);
              s.setValue (P::wv_glow, 1.0);
          } },
        { "grid Dots, cell 0.02, react 1", [] (Settings& s)
          {
              s.setValue (P::grid_on, true);
              s.setValue (P::grid_style, 1);
              s.setValue (P::grid_size, 0.02);
              s.setValue (P::grid_react, 1.0);
              s.setValue (P::grid_opacity, 1.0);
          } },
        { "scanlines density 1, vignette 1, grain 1", [] (Settings& s)
          {
              s.setValue (P::scan_on, true);
              s.setValue (P::scan_amt, 1.0);
              s.setValue (P::scan_density, 1.0);
              s.setValue (P::vig_on, true);
              s.setValue (P::vig_amt, 1.0);
              s.setValue (P::grain_on, true);
              s.setValue (P::grain_amt, 1.0);
              s.setValue (P::cv_flash, 1.0);
          } },
    };

    cases.insert (cases.begin() + 5, textCases.begin(), textCases.end());

    // Every layer on at once, each at its costliest.
    const auto layerCases = cases;
    cases.push_back ({ "every layer on at its costliest", [=] (Settings& s)
                       {
                           for (const auto& c : layerCases)
                               if (juce::String (c.label).startsWith ("  ") == false)
                                   c.adjust (s);

                           s.setValue (P::ci_style, 2); // Dots
                           s.setValue (P::wv_style, 3); // Lissajous
                           s.setValue (P::br_on, true);
                           s.setValue (P::br_type, 1);
                           spectrumDots (s);
                           s.setValue (P::sp_react, 2.0);
                           s.setValue (P::sp_glow, 1.0);
                           s.setValue (P::chroma_amt, 1.0);
                           s.setValue (P::sp_reflect, true);
                           longGlowingLines (s, 4, true);
                           everyTextEffect (s, 4);
                           loopingIntro (s, 3);
                       }, 120 });

    // The same with the camera moving every frame: no layer stands still on the canvas.
    const auto everyLayer = cases.back().adjust;
    cases.push_back ({ "every layer costliest, sway 1, zoom 1, shake 1", [=] (Settings& s)
                       {
                           everyLayer (s);
                           s.setValue (P::cv_rotate, 1.0);
                           s.setValue (P::cv_zoom, 1.0);
                           s.setValue (P::cv_shake, 1.0);
                       }, 120 });

    return cases;
}
} // namespace

/** Keeps the process to the first count of the cores it may use, as taskset would, before any
    worker thread starts. */
bool useCores (int count)
{
   #if JUCE_LINUX
    cpu_set_t allowed, chosen;
    CPU_ZERO (&chosen);

    if (sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
        return false;

    int taken = 0;

    for (size_t cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    {
        if (CPU_ISSET (cpu, &allowed))
        {
            CPU_SET (cpu, &chosen);
            ++taken;
        }
    }

    return sched_setaffinity (0, sizeof (chosen), &chosen) == 0;
   #else
    juce::ignoreUnused (count);
    return false;
   #endif
}

double residentMegabytes()
{
   #if JUCE_LINUX
    long pages = 0, resident = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (statm);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
   #else
    return 0.0;
   #endif
}

/** Four long glowing lines whose intros loop, drawn at 60 frames a second: the memory each
    minute. The text lines' halos are made anew all the time, so any image or buffer not given
    back shows here. */
int soak (const Options& options, Size size)
{
    const Adjust adjust = [] (zov::VisualSettings& s)
    {
        using zov::P;
        static const char* text = "EVERY NIGHT THIS SUMMER ON THE HARBOUR STAGE WITH FRIENDS OLD AND NEW UNTIL THE SUN COMES UP OVER THE WATER";

        s.setValue (P::cv_trigger, 1);
        s.setValue (P::cv_loop, 2.0);

        for (int line = 0; line < 4; ++line)
        {
            const auto offset = 22 * line;
            s.setValue (P::t1_on + offset, true);
            s.setValue (P::t1_size + offset, 0.3);
            s.setValue (P::t1_glow + offset, 1.0);
            s.setValue (P::t1_text + offset, juce::String (text));
            s.setValue (P::t1_bounce + offset, 1.0);
            s.setValue (P::t1_anim + offset, 1 + line % 6); // a different intro on every line
        }
    };

    auto renderer = makeRenderer (0, "soak", size, adjust, options);

    if (renderer == nullptr)
        return 1;

    auto image = renderer->createFrameImage();
    const auto framesPerMinute = 60 * 60;
    double first = 0.0, largest = 0.0;

    std::printf ("soak: four long glowing lines with looping intros, %dx%d, %d minutes at 60 fps\n", size.w, size.h, options.soakMinutes);
    std::printf ("%-8s %12s %12s %14s\n", "minute", "resident MB", "growth MB", "median ms");

    for (int minute = 1; minute <= options.soakMinutes; ++minute)
    {
        std::vector<double> times;
        auto next = juce::Time::getMillisecondCounterHiRes();

        for (int frame = 0; frame < framesPerMinute; ++frame)
        {
            renderer->advanceFrame();
            const auto start = juce::Time::getHighResolutionTicks();
            renderer->paintFrame (image);
            times.push_back (ticksToMs (juce::Time::getHighResolutionTicks() - start));

            next += 1000.0 / 60.0;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0.0)
                std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (wait * 1000.0)));
            else
                next = juce::Time::getMillisecondCounterHiRes(); // behind: no catching up in a burst
        }

        const auto resident = residentMegabytes();

        if (minute == 1)
            first = resident;

        largest = juce::jmax (largest, resident - first);
        std::printf ("%-8d %12.1f %12.1f %14.2f\n", minute, resident, resident - first, percentile (times, 0.5));
        std::fflush (stdout);
    }

    std::printf ("largest growth over the first minute: %.1f MB\n", largest);
    return 0;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    Options options;

    if (! parseArguments (argc, argv, options))
    {
        std::fprintf (stderr, "usage: render_bench [frames] [--full | --background | --worst [--case TEXT]] [--look N] [--size WxH] [--rgb] [--one-thread]"
                              " [--threads N] [--engines N] [--dump DIR]\n       render_bench --soak MINUTES [--size WxH] [--threads N]\n");
        return 2;
    }

    if (options.threads > 0 && ! useCores (options.threads))
    {
        std::fprintf (stderr, "could not keep the process to %d cores\n", options.threads);
        return 2;
    }

    std::printf ("Cores for the engine: %d; engines drawing at once: %d\n", zov::WorkerPool::getNumUsableCores(), options.engines);

    if (options.soakMinutes > 0)
        return soak (options, options.sizes.front());

    if (options.worst && ! options.framesGiven)
        options.framesPerLook = 20;

    const auto numLooks = (int) zov::getFactoryPresets().size();

    if (options.look >= numLooks)
    {
        std::fprintf (stderr, "Factory look index out of range: %d\n", options.look);
        return 2;
    }

    auto printHeader = [&] (const char* what, Size size)
    {
        std::printf ("\n%s, %dx%d %s, %d frames each at 60 fps (a case that changes over seconds: 60 to 300)\n", what, size.w, size.h, options.rgb ? "RGB" : "ARGB",
                     options.framesPerLook);
        std::printf ("%-3s %-44s %10s %10s %12s %10s\n", "#", "look", "median ms", "p95 ms", "fill ms", "median/fill");
    };

    if (options.worst)
    {
        const juce::TemporaryFile photoFile (".png");
        const auto photo = photoFile.getFile();
        writeTestPicture (photo, 2560, 1440);

        for (auto size : options.sizes)
        {
            printHeader ("worst settings in range", size);

            for (const auto& c : worstCases (photo))
                if (juce::String (c.label).contains (options.worstCaseFilter)
                    && ! timeLook (0, c.label, size, c.adjust, options, c.frames))
                    return 1;
        }

        return 0;
    }

    for (const auto backgroundOnly : { false, true })
    {
        if (backgroundOnly ? ! options.background : ! options.full)
            continue;

        for (auto size : options.sizes)
        {
            printHeader (backgroundOnly ? "background, grid and camera" : "full frames", size);

            for (int look = 0; look < numLooks; ++look)
            {
                if (options.look >= 0 && look != options.look)
                    continue;

                const Adjust adjust = backgroundOnly ? Adjust ([] (zov::VisualSettings& s) { zov::showBackgroundOnly (s); })
                                                     : Adjust();

                if (! timeLook (look, zov::getFactoryPresets()[(size_t) look].name, size, adjust, options))
                    return 1;
            }
        }
    }

    return 0;
}
