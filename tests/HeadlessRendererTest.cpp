/*
 * Tests of the headless renderer, each building a RenderJob, constructing a HeadlessRenderer from
 * it and asserting isReady before any frame is drawn. Frames come either from writeFrames into a
 * scratch folder or from repeated renderNextFrame calls, after which getEngine exposes the
 * engine's clock, kick envelope, kick count and level for that frame. The checks cover the PNG
 * files written, frame-to-frame motion, the background's pulse on each kick, refusal of bad
 * inputs, and reading a preset file and a WAV file.
 */
#include <gtest/gtest.h>

#include "bench/HeadlessRenderer.h"
#include "tests/BackgroundOnly.h"
#include "tests/support/ScratchFolder.h"

using namespace zov;

namespace
{
// A small 108 by 192 canvas at 60 fps keeps the tests quick, and 60 frames then make one second of
// engine time.
RenderJob smallJob()
{
    RenderJob job;
    job.factoryIndex = 0;
    job.width = 108;
    job.height = 192;
    job.fps = 60.0;
    return job;
}

// Mean green level of a patch around the bass pulse's centre (x 0.5, y 0.45 of the canvas).
double pulseBrightness (const juce::Image& frame)
{
    // For a 108 by 192 frame this gives centre (54, 86), so the patch covers x 50 to 58 and y 82
    // to 90.
    const auto cx = frame.getWidth() / 2, cy = (int) (frame.getHeight() * 0.45f);
    double sum = 0.0;
    int n = 0;

    for (int y = cy - 4; y <= cy + 4; ++y)
        for (int x = cx - 4; x <= cx + 4; ++x, ++n)
            sum += frame.getPixelAt (x, y).getGreen();

    // The nine by nine patch always gives n = 81, so the result stays within the 0 to 255 green
    // range.
    return sum / n;
}

TEST (HeadlessRenderer, WritesOnePngPerFrame)
{
    const ScratchFolder scratch ("kado-headless-frames");
    const auto& folder = scratch.getFile();

    HeadlessRenderer renderer (smallJob());
    ASSERT_TRUE (renderer.isReady()) << renderer.getError();
    ASSERT_TRUE (renderer.writeFrames (folder, 4));

    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    EXPECT_EQ (files.size(), 4);

    for (int i = 0; i < 4; ++i)
    {
        // Each file name here is "frame_0000" plus i, which gives five digits only because i stays
        // below 10.
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("frame_0000" + juce::String (i) + ".png"));
        ASSERT_TRUE (image.isValid()) << i;
        EXPECT_EQ (image.getWidth(), 108);
        EXPECT_EQ (image.getHeight(), 192);
    }
}

TEST (HeadlessRenderer, FramesOfLookZeroMove)
{
    HeadlessRenderer renderer (smallJob());
    ASSERT_TRUE (renderer.isReady()) << renderer.getError();

    auto previous = renderer.renderNextFrame();
    int changed = 0;

    for (int i = 1; i < 60; ++i)
    {
        auto frame = renderer.renderNextFrame();
        bool same = true;

        // Only every third pixel in each direction is sampled, and the scan stops at the first
        // difference, so each comparison stays cheap.
        for (int y = 0; y < frame.getHeight() && same; y += 3)
            for (int x = 0; x < frame.getWidth() && same; x += 3)
                same = frame.getPixelAt (x, y) == previous.getPixelAt (x, y);

        if (! same)
            ++changed;

        previous = frame;
    }

    // Of the 59 comparisons between consecutive frames, more than 50 must differ.
    EXPECT_GT (changed, 50);
    // Each renderNextFrame call advances the engine by one frame at the job's fps, so 60 calls
    // make exactly one second.
    EXPECT_NEAR (renderer.getEngine().time, 1.0, 1.0e-9);
}

TEST (HeadlessRenderer, KicksPulseTheBackgroundOfLookZero)
{
    HeadlessRenderer renderer (smallJob());
    ASSERT_TRUE (renderer.isReady()) << renderer.getError();

    // Measured on the background alone, so that rings and particles do not cross the patch.
    showBackgroundOnly (renderer.getProcessor().settings);

    // Two seconds: kicks on the beats at 0, 0.5, 1.0 and 1.5 s.
    std::vector<double> brightness;
    std::vector<float> kickEnv;

    for (int i = 0; i < 120; ++i)
    {
        brightness.push_back (pulseBrightness (renderer.renderNextFrame()));
        kickEnv.push_back (renderer.getEngine().kickEnv);
    }

    // The first kick falls on frame 0, so three or more kicks over 120 frames means kicks keep
    // arriving after the start.
    EXPECT_GE (renderer.getEngine().kickCount, 3);
    EXPECT_NEAR (renderer.getEngine().time, 2.0, 1.0e-9);

    // Around each later beat: just before the kick the pulse has faded, just after it glows.
    for (int beat = 1; beat < 4; ++beat)
    {
        // Beat 0 is skipped because frame 0 has no frame two earlier; beats 1 to 3 at 0.5, 1.0 and
        // 1.5 s fall on frames 30, 60 and 90.
        const auto beatFrame = (int) std::lround (SyntheticSignal::kickTime (beat) * 60.0);
        const auto before = brightness[(size_t) beatFrame - 2];
        // The brightest of the ten frames from the beat onward is taken, because the pulse may
        // peak a frame or two after the kick.
        const auto after = *std::max_element (brightness.begin() + beatFrame, brightness.begin() + beatFrame + 10);
        const auto kickAfter = *std::max_element (kickEnv.begin() + beatFrame, kickEnv.begin() + beatFrame + 10);

        EXPECT_GT (kickAfter, 0.3f) << "beat " << beat;
        EXPECT_LT (kickEnv[(size_t) beatFrame - 2], 0.15f) << "beat " << beat;
        EXPECT_GT (after - before, 3.0) << "beat " << beat << ": " << before << " -> " << after;
    }
}

TEST (HeadlessRenderer, RefusesBadLooksAndFiles)
{
    auto job = smallJob();
    job.factoryIndex = 11;
    // Each case changes only one field of an otherwise valid job, so each refusal can come only
    // from that field.
    EXPECT_FALSE (HeadlessRenderer (job).isReady());

    job = smallJob();
    job.presetFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("missing.zovpreset");
    EXPECT_FALSE (HeadlessRenderer (job).isReady());

    job = smallJob();
    job.wavFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("missing.wav");
    EXPECT_FALSE (HeadlessRenderer (job).isReady());
}

TEST (HeadlessRenderer, ReadsAPresetFileAndAWavFile)
{
    const ScratchFolder scratch ("kado-headless-inputs");
    const auto& folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());

    // A preset that makes the background solid blue.
    const auto preset = folder.getChildFile ("Blue.zovpreset");
    preset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<ZOVPRESET name=\"Blue\" product=\"KADO\"><VISUAL bg_type=\"0\" bg_usepal=\"0\" "
                            "bg_col1=\"ff0000ff\" bg_gloss=\"0\" bg_react=\"0\"/></ZOVPRESET>\n");

    // One second of a stereo sine.
    const auto wav = folder.getChildFile ("tone.wav");
    {
        // The inner block ends the writer's life, so the WAV file is finished before the renderer
        // opens it.
        juce::AudioBuffer<float> tone (2, 44100);

        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin (0.05f * (float) i)), tone.setSample (1, i, tone.getSample (0, i));

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
    }

    auto job = smallJob();
    job.presetFile = preset;
    job.wavFile = wav;
    job.aspect = 1;

    HeadlessRenderer renderer (job);
    ASSERT_TRUE (renderer.isReady()) << renderer.getError();
    EXPECT_EQ (renderer.getSampleRate(), 44100.0);
    // The preset's bg_col1 is read as ARGB: full alpha, no red or green, full blue.
    EXPECT_EQ (renderer.getEngine().getColour (P::bg_col1).getARGB(), 0xff0000ffu);
    // This is called after isReady, once the preset has been applied, so that only the solid
    // background is drawn.
    showBackgroundOnly (renderer.getProcessor().settings);

    juce::Image frame;

    for (int i = 0; i < 10; ++i)
        frame = renderer.renderNextFrame();

    EXPECT_GT (renderer.getEngine().level, 0.1f);                     // the file's audio arrived
    // The centre of the canvas lies inside the 1:1 picture, while row 10 lies in the black band
    // above it.
    EXPECT_EQ (frame.getPixelAt (54, 96).getARGB(), 0xff0000ffu);      // the preset's look, 1:1
    EXPECT_EQ (frame.getPixelAt (54, 10).getARGB(), 0xff000000u);      // letterbox above it
}
} // namespace
