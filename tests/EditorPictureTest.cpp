#include <gtest/gtest.h>

#include "core/VisualizerProcessor.h"
#include "editor/VexaLookAndFeel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/ScratchFolder.h"

#include <cmath>
#include <cstdlib>
#include <set>

using namespace zov;

namespace
{
/** A second of music-like input: a low tone with a kick every half second over a little hiss. */
void playMusic (VisualizerProcessor& processor, double sampleRate, int blockSize)
{
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random noise (42);
    int64_t n = 0;

    for (int block = 0; block < (int) sampleRate / blockSize; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const double t = (double) n / sampleRate;
            const double sinceKick = std::fmod (t, 0.5);
            const double kick = std::exp (-sinceKick * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * sinceKick);
            const double tone = 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
            const float s = (float) (0.6 * kick + tone) + (noise.nextFloat() - 0.5f) * 0.05f;
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s * 0.9f);
        }
        processor.processBlock (buffer, midi);
    }
}

/** The editor as the user first sees it, with a moving picture, written to a PNG in a scratch
    folder, or to $KADO_EDITOR_PICTURE when set (the repository keeps one as docs/editor.png). */
TEST (EditorPicture, SnapshotShowsTheWholeEditor)
{
    VisualizerProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<VisualizerEditor*> (created.get());
    ASSERT_NE (editor, nullptr);
    editor->stopTimer();
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));

    // Frames between chunks of audio, so the picture moves as it would while playing.
    for (int chunk = 0; chunk < 3; ++chunk)
    {
        playMusic (processor, 48000.0, 480);
        for (int frame = 0; frame < 20; ++frame)
            editor->tickFrame (1.0 / 60.0);
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 1280);
    ASSERT_EQ (image.getHeight(), 720);

    // Window background in the gutter left of the top bar, the accent marks of the captions,
    // and a canvas that is not a blank rectangle.
    EXPECT_EQ (image.getPixelAt (3, 400).getARGB(), kThemeBackground.getARGB());
    EXPECT_EQ (image.getPixelAt (384 - 76, 37).getARGB(), kThemeAccent.getARGB()); // PRESET
    EXPECT_EQ (image.getPixelAt (846 - 72, 37).getARGB(), kThemeAccent.getARGB()); // FORMAT

    const auto canvasArea = editor->getCanvas().getBounds();
    std::set<juce::uint32> colours;
    for (int y = canvasArea.getY(); y < canvasArea.getBottom(); y += 7)
        for (int x = canvasArea.getX(); x < canvasArea.getRight(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 50u);

    // Into the test's own scratch folder unless a place is asked for; the folder the test runs
    // in is left alone.
    const auto stray = juce::File::getCurrentWorkingDirectory().getChildFile ("editor.png");
    const auto strayWritten = stray.getLastModificationTime();
    ScratchFolder scratch ("kado-editor-picture");
    const auto asked = juce::SystemStats::getEnvironmentVariable ("KADO_EDITOR_PICTURE", {});
    const auto target = asked.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (asked)
                                           : scratch.getFile().getChildFile ("editor.png");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    target.deleteFile();
    juce::FileOutputStream out (target);
    ASSERT_TRUE (out.openedOk()) << target.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    out.flush();
    EXPECT_GT (target.getSize(), 10000);

    if (asked.isEmpty())
        EXPECT_EQ (stray.getLastModificationTime(), strayWritten);
}
} // namespace
