// Headless frame renderer: writes the canvas of a look, driven by audio, as numbered PNG files.
//
//   kado_render --out <folder> [--look <0..10> | --preset <file.zovpreset>] [--format 9:16|1:1|4:5|3:4|16:9]
//               [--size <W>x<H>] [--fps <n>] [--frames <n>] [--start <n>] [--seed <n>] [--wav <file.wav>]
//
// --start skips that many frames (advanced, not drawn) before the first one written; --seed fixes
// the random draws (grain, particles, shake), so that the same run draws the same frames.
// Without --wav a built-in signal with a kick on every beat at 120 BPM is used.
//
//   kado_render --golden <folder>
//
// writes the reference frames the golden-frame test compares against (see bench/GoldenFrames.h).

#include "bench/GoldenFrames.h"

#include <iostream>

namespace
{
void printUsage()
{
    std::cerr << "usage: kado_render --out <folder> [--look <index> | --preset <file.zovpreset>]\n"
                 "                   [--format 9:16|1:1|4:5|3:4|16:9] [--size <W>x<H>] [--fps <n>]\n"
                 "                   [--frames <n>] [--start <n>] [--seed <n>] [--wav <file.wav>]\n"
                 "       kado_render --golden <folder>\n";
}

int writeGoldenFrames (const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::cerr << "Cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    bool ok = true;
    juce::int64 totalBytes = 0;

    for (const auto& shot : zov::golden::shots())
    {
        juce::String error;
        const auto rendered = zov::golden::render (shot, [&] (int frame, const juce::Image& image, const zov::VisualEngine& engine)
        {
            const auto file = folder.getChildFile (zov::golden::fileNameFor (shot, frame));

            if (! zov::golden::writePng (zov::golden::toStoredForm (image), file))
            {
                std::cerr << "Cannot write " << file.getFullPathName() << "\n";
                ok = false;
                return;
            }

            totalBytes += file.getSize();
            std::cout << file.getFileName() << "  kick " << engine.kickEnv << "  " << file.getSize() / 1024 << " KiB\n";
        }, error);

        if (! rendered)
        {
            std::cerr << error << "\n";
            return 1;
        }
    }

    std::cout << "Total " << totalBytes / 1024 << " KiB\n";
    return ok ? 0 : 1;
}

juce::File fileFromArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

int aspectFromText (const juce::String& text)
{
    for (int i = 0; i < zov::kNumAspects; ++i)
        if (text == zov::kAspectNames[i])
            return i;

    return -1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    zov::RenderJob job;
    juce::File outFolder;
    int numFrames = 120;
    int startFrame = 0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String option (argv[i]);

        if (i + 1 >= argc)
        {
            printUsage();
            return 2;
        }

        const juce::String value (argv[++i]);

        if (option == "--golden")       return writeGoldenFrames (fileFromArgument (value));
        else if (option == "--out")     outFolder = fileFromArgument (value);
        else if (option == "--look")    job.factoryIndex = value.getIntValue();
        else if (option == "--preset")  job.presetFile = fileFromArgument (value);
        else if (option == "--format")  job.aspect = aspectFromText (value);
        else if (option == "--fps")     job.fps = value.getDoubleValue();
        else if (option == "--frames")  numFrames = value.getIntValue();
        else if (option == "--start")   startFrame = value.getIntValue();
        else if (option == "--seed")    job.seed = value.getLargeIntValue();
        else if (option == "--wav")     job.wavFile = fileFromArgument (value);
        else if (option == "--size")
        {
            job.width = value.upToFirstOccurrenceOf ("x", false, true).getIntValue();
            job.height = value.fromFirstOccurrenceOf ("x", false, true).getIntValue();
        }
        else
        {
            printUsage();
            return 2;
        }
    }

    if (outFolder == juce::File() || job.aspect < 0 || job.width <= 0 || job.height <= 0
        || job.width > 8192 || job.height > 8192 || job.fps <= 0.0 || job.fps > 240.0 || numFrames <= 0
        || startFrame < 0 || startFrame > 100000)
    {
        printUsage();
        return 2;
    }

    zov::HeadlessRenderer renderer (job);

    if (! renderer.isReady())
    {
        std::cerr << renderer.getError() << "\n";
        return 1;
    }

    for (int i = 0; i < startFrame; ++i)
        renderer.advanceFrame();

    if (! renderer.writeFrames (outFolder, numFrames))
    {
        std::cerr << renderer.getError() << "\n";
        return 1;
    }

    std::cout << "Wrote " << numFrames << " frames of " << job.width << "x" << job.height << " to "
              << outFolder.getFullPathName() << "\n";
    return 0;
}
