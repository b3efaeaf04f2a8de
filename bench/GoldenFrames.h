#pragma once

// Reference frames: every factory look rendered by the headless renderer with fixed random draws,
// the built-in signal and fixed 60 fps frame steps, at the clip's native size and at the editor's
// canvas size. The frame renderer writes them (kado_render --golden <folder>) and a test compares
// today's drawing with the stored pictures, so that a faster way of drawing can prove it still
// draws the same.

#include "bench/HeadlessRenderer.h"

#include <array>
#include <functional>
#include <vector>

namespace zov::golden
{
inline constexpr juce::int64 kSeed = 1105;
inline constexpr double kFps = 60.0;

struct FrameSize
{
    int width, height;
};

/** The clip's native size and the size of the editor's canvas. */
inline constexpr FrameSize kNativeSize { 1080, 1920 }, kEditorSize { 776, 542 };

/** The second beat's kick lands at frame 30 (frames are 1-based at 60 fps); frame 33 shows it at
    its strongest. Frame 18 is between beats and frame 52 has the kick fading with the particles
    it spawned still in flight. The first frames stay out: the analyser's averages settle there. */
inline constexpr int kKickFrame = 33;

/** One look at one size, with the frames stored of it. */
struct Shot
{
    int look;
    FrameSize size;
    bool withGrain;             // false: the film grain held off
    std::vector<int> frames;
};

/** What is stored. Film grain is noise that no lossless format compresses (it makes a native-size
    frame about 2.5 MB), so most shots hold it off: every look at the editor's size between
    beats, on the kick and after it, and at the native size on the kick. A few looks keep their
    grain, so that the grain is checked too. */
inline std::vector<Shot> shots()
{
    std::vector<Shot> list;

    for (int look = 0; look < (int) getFactoryPresets().size(); ++look)
    {
        list.push_back ({ look, kEditorSize, false, { 18, kKickFrame, 52 } });
        list.push_back ({ look, kNativeSize, false, { kKickFrame } });
    }

    // The strongest grain of the looks at the editor's size, the faintest at the native size.
    list.push_back ({ 9, kEditorSize, true, { kKickFrame } });
    list.push_back ({ 5, kNativeSize, true, { kKickFrame } });
    return list;
}

inline juce::String fileNameFor (const Shot& shot, int frame)
{
    return "look" + juce::String (shot.look).paddedLeft ('0', 2) + "_" + juce::String (shot.size.width) + "x"
           + juce::String (shot.size.height) + "_f" + juce::String (frame).paddedLeft ('0', 3)
           + (shot.withGrain ? "_grain" : "") + ".png";
}

/** Renders the frames of a shot, handing each to onFrame with its frame number and the engine as
    it stood; false (with the reason in error) if the look cannot load. */
inline bool render (const Shot& shot,
                    const std::function<void (int frame, const juce::Image&, const VisualEngine&)>& onFrame,
                    juce::String& error)
{
    RenderJob job;
    job.factoryIndex = shot.look;
    job.width = shot.size.width;
    job.height = shot.size.height;
    job.fps = kFps;
    job.seed = kSeed;

    HeadlessRenderer renderer (job);

    if (! renderer.isReady())
    {
        error = renderer.getError();
        return false;
    }

    if (! shot.withGrain)
        renderer.getProcessor().settings.setValue (P::grain_amt, 0.0);

    auto image = renderer.createFrameImage();

    for (auto frame : shot.frames)
    {
        // Frames in between advance the engine without being painted: painting changes no state.
        while (renderer.getFrameIndex() < frame)
            renderer.advanceFrame();

        image.clear (image.getBounds());
        renderer.paintFrame (image);
        onFrame (frame, image, renderer.getEngine());
    }

    return true;
}

/** The frame as stored: opaque RGB (the canvas view paints every pixel). */
inline juce::Image toStoredForm (const juce::Image& frame)
{
    return frame.convertedToFormat (juce::Image::RGB);
}

/** Writes a PNG through a temporary file and a replace. */
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    const auto temp = file.getSiblingFile (file.getFileName() + ".part");
    temp.deleteFile();
    bool written = false;

    if (auto stream = std::unique_ptr<juce::FileOutputStream> (temp.createOutputStream()))
    {
        juce::PNGImageFormat png;
        written = png.writeImageToStream (image, *stream);
        stream->flush();
        written = written && stream->getStatus().wasOk();
    }

    if (written && temp.moveFileTo (file))
        return true;

    temp.deleteFile();
    return false;
}
} // namespace zov::golden
