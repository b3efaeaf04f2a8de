#pragma once

// Renders canvas frames without an editor window: audio goes through the real processor block by
// block, the engine advances frame by frame as the editor's frame clock does, and every frame is
// painted by a real canvas view with the software renderer. Shared by the frame renderer tool,
// the render benchmark and their tests.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/FactoryPresets.h"
#include "core/PresetManager.h"
#include "core/SettingsSchema.h"
#include "core/VisualizerProcessor.h"
#include "core/FontLibrary.h"
#include "engine/view/CanvasView.h"
#include "engine/VisualEngine.h"

#include <cmath>
#include <memory>
#include <optional>

namespace zov
{
/** What to render. */
struct RenderJob
{
    int factoryIndex = 0;      // used when presetFile is empty
    juce::File presetFile;     // a .zovpreset file
    int aspect = 0;            // cv_aspect choice: 0 9:16, 1 1:1, 2 4:5, 3 3:4, 4 16:9
    int width = 1080;          // size of the picture; the canvas is letterboxed into it
    int height = 1920;
    double fps = 60.0;
    juce::File wavFile;        // empty: the built-in synthetic signal
    double sampleRate = 48000.0; // of the synthetic signal (a WAV file brings its own)
    int blockSize = 512;
    std::optional<juce::int64> seed; // fixed random draws (repeatable frames); none: the engine's own
};

/** A stereo test signal: a kick on every beat at 120 BPM, off-beat hats and a soft chord. */
class SyntheticSignal
{
public:
    static constexpr double bpm = 120.0;
    static constexpr double beatSeconds = 60.0 / bpm;

    explicit SyntheticSignal (double rate) : sampleRate (rate) {}

    /** Seconds from the start of the signal to the kick of the given beat. */
    static double kickTime (int beat) { return beat * beatSeconds; }

    void render (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (buffer.getNumChannels() > 1 ? 1 : 0);
        const auto twoPi = juce::MathConstants<double>::twoPi;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) position++ / sampleRate;
            const auto sinceBeat = std::fmod (t, beatSeconds);

            // Kick: a pitch drop from 150 Hz to 45 Hz with a short decay.
            const auto pitch = 45.0 + 105.0 * std::exp (-sinceBeat / 0.03);
            kickPhase += twoPi * pitch / sampleRate;
            const auto kick = 0.9 * std::exp (-sinceBeat / 0.12) * std::sin (kickPhase);

            // Hat: decaying noise on the off-beat.
            const auto sinceHat = std::fmod (t + beatSeconds * 0.5, beatSeconds);
            const auto hat = 0.15 * std::exp (-sinceHat / 0.03) * (noise.nextFloat() * 2.0f - 1.0f);

            // Chord: three mid tones with a slow swell, spread across the stereo field.
            const auto swell = 0.5 + 0.5 * std::sin (twoPi * 0.25 * t);
            const auto chordL = 0.05 * swell * (std::sin (twoPi * 330.0 * t) + std::sin (twoPi * 415.3 * t));
            const auto chordR = 0.05 * swell * (std::sin (twoPi * 330.0 * t) + std::sin (twoPi * 494.0 * t));

            left[i] = (float) (kick + hat + chordL);
            right[i] = (float) (kick + hat * 0.8 + chordR);
        }
    }

private:
    double sampleRate;
    juce::int64 position = 0;
    double kickPhase = 0.0;
    juce::Random noise { 1234 };
};

/** The frame renderer: one processor, one engine and one canvas view on them. */
class HeadlessRenderer
{
public:
    explicit HeadlessRenderer (const RenderJob& jobToRender)
        : job (jobToRender)
    {
        if (! loadLook())
            return;

        processor.settings.setValue (P::cv_aspect, juce::jlimit (0, kNumAspects - 1, job.aspect));

        if (! openAudio())
            return;

        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, job.blockSize);
        block.setSize (2, job.blockSize);

        engine = std::make_unique<VisualEngine> (processor.analyser, processor.settings);

        if (job.seed.has_value())
            engine->reseed (*job.seed);

        view = std::make_unique<CanvasView> (*engine);
        view->cleanMode = true; // a recorded clip shows no guides or placeholders
        view->setSize (job.width, job.height);
        ready = true;
    }

    ~HeadlessRenderer()
    {
        view.reset();
        engine.reset();
        processor.setPlayHead (nullptr);
    }

    bool isReady() const noexcept           { return ready; }
    const juce::String& getError() const    { return error; }
    VisualEngine& getEngine()               { return *engine; }
    VisualizerProcessor& getProcessor()     { return processor; }
    int getFrameIndex() const noexcept      { return frameIndex; }
    double getSampleRate() const noexcept   { return sampleRate; }

    /** Feeds the audio of the next frame through the processor and takes one frame-clock step. */
    void advanceFrame()
    {
        ++frameIndex;
        const auto frameEnd = (juce::int64) std::llround ((double) frameIndex * sampleRate / job.fps);

        while (samplesFed < frameEnd)
        {
            const auto n = (int) juce::jmin ((juce::int64) job.blockSize, frameEnd - samplesFed);
            fillBlock (n);

            juce::AudioBuffer<float> chunk (block.getArrayOfWritePointers(), 2, n);
            juce::MidiBuffer midi;
            processor.processBlock (chunk, midi);
            samplesFed += n;
            playHead.samplePosition = samplesFed;
        }

        // Every frame shows the pictures its look names, however long they take to load.
        engine->finishLoadingPictures();

        // The editor's frame tick: the five raw parameters, then one engine step.
        const auto params = ReactParams::fromProcessor (processor);
        engine->update (1.0 / job.fps, params);
    }

    /** Paints the current frame, as the canvas view paints it, into an image of the job's size. */
    void paintFrame (juce::Image& image)
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, true);
    }

    juce::Image createFrameImage() const
    {
        return juce::Image (juce::Image::ARGB, job.width, job.height, false, juce::SoftwareImageType());
    }

    juce::Image renderNextFrame()
    {
        advanceFrame();
        auto image = createFrameImage();
        paintFrame (image);
        return image;
    }

    /** Renders numFrames frames into folder as frame_00000.png, ...; false on a failed write. */
    bool writeFrames (const juce::File& folder, int numFrames)
    {
        if (! ready || ! folder.createDirectory())
            return false;

        juce::PNGImageFormat png;
        auto image = createFrameImage();

        for (int i = 0; i < numFrames; ++i)
        {
            advanceFrame();
            paintFrame (image);

            const auto file = folder.getChildFile ("frame_" + juce::String (i).paddedLeft ('0', 5) + ".png");
            const auto temp = file.getSiblingFile (file.getFileName() + ".part");
            temp.deleteFile();

            bool written = false;

            if (auto stream = std::unique_ptr<juce::FileOutputStream> (temp.createOutputStream()))
            {
                written = png.writeImageToStream (image, *stream);
                stream->flush();
                written = written && stream->getStatus().wasOk();
            }

            if (! written || ! temp.moveFileTo (file))
            {
                temp.deleteFile();
                error = "Cannot write " + file.getFullPathName();
                return false;
            }
        }

        return true;
    }

private:
    struct PlayingHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (SyntheticSignal::bpm);
            info.setTimeInSamples (samplePosition);
            info.setTimeInSeconds ((double) samplePosition / sampleRate);
            return info;
        }

        juce::int64 samplePosition = 0;
        double sampleRate = 48000.0;
    };

    bool loadLook()
    {
        if (job.presetFile == juce::File())
        {
            if (! juce::isPositiveAndBelow (job.factoryIndex, (int) getFactoryPresets().size()))
                return fail ("Factory look index out of range: " + juce::String (job.factoryIndex));

            processor.settings.replaceState (PresetManager::getFactoryPresetTree (job.factoryIndex));
            return true;
        }

        // The preset manager reads the file under its own guards; its folder is the file's.
        PresetManager manager (processor.settings, job.presetFile.getParentDirectory());
        manager.keepTextAndImages = false;

        for (int i = 0; i < manager.items.size(); ++i)
            if (! manager.items[i].isFactory && manager.items[i].file == job.presetFile)
                return manager.loadPreset (i) || fail ("Not a readable preset: " + job.presetFile.getFullPathName());

        return fail ("No such preset file: " + job.presetFile.getFullPathName());
    }

    bool openAudio()
    {
        if (job.wavFile == juce::File())
        {
            sampleRate = job.sampleRate;
            synth = std::make_unique<SyntheticSignal> (sampleRate);
        }
        else
        {
            formats.registerBasicFormats();
            reader.reset (formats.createReaderFor (job.wavFile));

            if (reader == nullptr)
                return fail ("Cannot read audio file: " + job.wavFile.getFullPathName());

            sampleRate = reader->sampleRate;
        }

        playHead.sampleRate = sampleRate;
        return sampleRate > 0.0 || fail ("Bad sample rate");
    }

    void fillBlock (int numSamples)
    {
        block.clear();

        if (synth != nullptr)
        {
            synth->render (block, numSamples);
            return;
        }

        // Past the end of the file the reader fills silence.
        reader->read (&block, 0, numSamples, samplesFed, true, true);

        if (reader->numChannels == 1)
            block.copyFrom (1, 0, block, 0, 0, numSamples);
    }

    bool fail (const juce::String& message)
    {
        error = message;
        return false;
    }

    RenderJob job;
    // Held for the renderer's life, as the editor holds it, so the looks draw in their own faces.
    std::shared_ptr<FontLibrary> fonts = FontLibrary::getSharedInstance();
    VisualizerProcessor processor;
    PlayingHead playHead;
    double sampleRate = 48000.0;
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<SyntheticSignal> synth;
    juce::AudioBuffer<float> block;
    std::unique_ptr<VisualEngine> engine;
    std::unique_ptr<CanvasView> view;
    juce::int64 samplesFed = 0;
    int frameIndex = 0;
    bool ready = false;
    juce::String error;
};
} // namespace zov
