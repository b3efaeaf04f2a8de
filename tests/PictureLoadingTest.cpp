#include <gtest/gtest.h>

#include "core/VisualizerProcessor.h"
#include "editor/VisualizerEditor.h"
#include "engine/VisualEngine.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScanHeavyJpeg.h"
#include "tests/support/ScratchFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

using namespace zov;

namespace
{
// Pictures are decoded away from the message thread: the engine keeps what it shows until the
// new picture is ready, and a slot ends with the newest choice.
class PictureLoadingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { usePrivateHomeFolder(); }

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }

    juce::String writeSolid (const juce::String& name, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        image.clear (image.getBounds(), colour);
        const auto file = folder.getChildFile (name);
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return file.getFullPathName();
    }

    // A few hundred bytes that take a good part of a second to decode: many passes over a
    // large picture, within the decoder's limits.
    juce::String writeSlow()
    {
        const auto bytes = samples::writeScanHeavyJpeg (16384, 3906, 1, 11, true);
        const auto file = folder.getChildFile ("slow.jpg");
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file.getFullPathName();
    }

    static juce::MemoryBlock savedState (VisualizerProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    ScratchFolder scratch { "kado-picture-loading" };
    const juce::File folder = scratch.getFile();
};

TEST_F (PictureLoadingTest, ChoicesArriveLaterAndTheNewestWins)
{
    const auto orange = writeSolid ("orange.png", juce::Colours::orange);
    const auto blue = writeSolid ("blue.png", juce::Colours::blue);
    const auto slow = writeSlow();

    // The picture each sequence ends with: its size and, for the small ones, its colour.
    struct Case { const char* name; juce::StringArray choices; int width, height; juce::Colour colour; };

    const Case cases[] = {
        { "two quick choices", { slow, blue }, 8, 8, juce::Colours::blue },
        { "a choice, then the picture removed", { slow, "" }, 0, 0, {} },
        { "a slow choice alone", { slow }, 2560, 611, {} }, // reduced to the background's long side
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VisualizerProcessor processor;
        auto& settings = processor.settings;
        VisualEngine engine (processor.analyser, settings);

        settings.setValue (P::bg_image, orange);
        engine.finishLoadingPictures();
        ASSERT_EQ (engine.bgImage.getPixelAt (4, 4), juce::Colours::orange);
        const auto shown = engine.bgImage;

        for (const auto& choice : c.choices)
        {
            settings.setValue (P::bg_image, choice);

            // The setting has changed at once; the picture has not (unless removed).
            EXPECT_EQ (settings.slots[P::bg_image].text, choice);

            if (choice.isEmpty())
                EXPECT_FALSE (engine.bgImage.isValid());
            else
                EXPECT_TRUE (engine.bgImage == shown);
        }

        const auto stateWhileLoading = savedState (processor);

        // Until the last choice arrives, the engine shows the old picture or none, never a
        // superseded one.
        const auto arrived = runMessageLoopUntil ([&]
        {
            if (engine.bgImage.isValid() && engine.bgImage != shown)
                EXPECT_EQ (engine.bgImage.getWidth(), c.width);

            return ! engine.isLoadingPictures();
        }, 30000);

        ASSERT_TRUE (arrived);
        EXPECT_EQ (savedState (processor), stateWhileLoading);
        EXPECT_EQ (engine.bgImage.getBounds(), juce::Rectangle<int> (c.width, c.height));
        EXPECT_EQ (engine.bgImageBlurred.isValid(), c.width > 0);

        if (c.width == 8)
            EXPECT_EQ (engine.bgImage.getPixelAt (4, 4), c.colour);
    }
}

// Closing an editor while its picture loads neither waits for a handover nor hands one to a
// destroyed engine.
TEST_F (PictureLoadingTest, AnEngineGoesWhileItsPictureLoads)
{
    const auto slow = writeSlow();
    VisualizerProcessor processor;

    for (int i = 0; i < 2; ++i)
    {
        VisualEngine engine (processor.analyser, processor.settings);
        processor.settings.setValue (i % 2 == 0 ? P::bg_image : P::lg_image, slow);
        EXPECT_TRUE (engine.isLoadingPictures());
    }

    runMessageLoop (50);
}

// The editor keeps drawing frames while a picture it was given decodes, and shows it once ready.
TEST_F (PictureLoadingTest, APictureChosenWhileTheCanvasDrawsArrivesWithoutStoppingIt)
{
    VisualizerProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<VisualizerEditor*> (editor.get()), nullptr);
    auto& engine = *dynamic_cast<VisualizerEditor&> (*editor).getCanvas().engine;

    editor->addToDesktop (0);
    editor->setVisible (true);
    processor.settings.setValue (P::bg_type, 4);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return engine.framesPainted.load() > 2; }, 20000));

    const auto slow = writeSlow();
    processor.settings.setValue (P::bg_image, slow);
    const auto paintedAtChoice = engine.framesPainted.load();
    EXPECT_FALSE (engine.bgImage.isValid());

    ASSERT_TRUE (runMessageLoopUntil ([&] { return engine.bgImage.isValid(); }, 30000));
    EXPECT_GE (engine.framesPainted.load() - paintedAtChoice, 1u);

    // The frames after it show it.
    const auto paintedAtArrival = engine.framesPainted.load();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return engine.framesPainted.load() > paintedAtArrival; }, 20000));

    editor->removeFromDesktop();
    editor.reset();
    runMessageLoop (10);
}
} // namespace
