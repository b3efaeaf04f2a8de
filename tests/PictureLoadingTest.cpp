#include <gtest/gtest.h>

#include "core/VisualizerProcessor.h"
#include "editor/VisualizerEditor.h"
#include "core/SafeXml.h"
#include "engine/VisualEngine.h"
#include "tests/BackgroundOnly.h"
#include "tests/support/FileReadWatch.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScanHeavyJpeg.h"
#include "tests/support/ScratchFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>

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
        const auto bytes = samples::writeScanHeavyJpeg (16384, 3906, 1, 11, false);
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

    static juce::String savedBackgroundPath (VisualizerProcessor& processor)
    {
        const auto block = savedState (processor);
        const auto xml = SafeXml::parseBinaryBlock (block.getData(), (int) block.getSize());
        const auto* visual = xml != nullptr ? xml->getChildByName ("VISUAL") : nullptr;
        return visual != nullptr ? visual->getStringAttribute ("bg_image") : "(no state)";
    }

    /** The background picture alone, shown as it is stored: no darkening, pulse, zoom or shake. */
    static void showPictureAlone (VisualSettings& settings)
    {
        showBackgroundOnly (settings);
        settings.setValue (P::bg_type, 4);
        settings.setValue (P::grid_on, false);

        for (auto row : { P::bg_imgdim, P::bg_imgpulse, P::bg_imgshake, P::bg_imgzreact, P::bg_imgblur, P::bg_imgbreact })
            settings.setValue (row, 0.0);
    }

    /** The pixel in the middle of what the canvas draws now. */
    static juce::Colour canvasCentre (juce::Component& canvas)
    {
        const auto frame = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
        return frame.getPixelAt (frame.getWidth() / 2, frame.getHeight() / 2);
    }

    static bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // What the slow picture's empty scans decode to.
    static inline const juce::Colour slowGrey { 128, 128, 128 };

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

// A load superseded while it runs (the loader has read the slow picture and decodes it when the
// second choice or its removal comes): no hand-over ever puts the slow picture in place, the
// engine ends with the second choice or none, and the saved state and the canvas agree with it.
TEST_F (PictureLoadingTest, ALoadSupersededWhileItRunsIsNeverShown)
{
    const auto slow = writeSlow();
    const auto blue = writeSolid ("blue.png", juce::Colours::blue);

    struct Case { const char* name; juce::String second; };
    const Case cases[] = { { "another picture chosen", blue }, { "the picture removed", {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VisualizerProcessor processor;
        showPictureAlone (processor.settings);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<VisualizerEditor*> (editor.get()), nullptr);
        auto& canvas = dynamic_cast<VisualizerEditor&> (*editor).getCanvas();
        auto& engine = *canvas.engine;

        // Every hand-over as it happens, with what the background then is.
        const auto expected = c.second.isEmpty() ? juce::Rectangle<int>() : juce::Rectangle<int> (8, 8);
        int handOvers = 0;
        engine.onPictureTaken = [&] (int slot)
        {
            ++handOvers;
            EXPECT_EQ (slot, 0);
            EXPECT_EQ (engine.bgImage.getBounds(), expected) << "hand-over " << handOvers;
        };

        ASSERT_TRUE (startAndWaitUntilRead (slow, [&] { processor.settings.setValue (P::bg_image, slow); }));
        processor.settings.setValue (P::bg_image, c.second);

        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! engine.isLoadingPictures(); }, 30000));
        deliverPostedMessages();

        EXPECT_EQ (handOvers, 1);
        EXPECT_EQ (engine.bgImage.getBounds(), expected);
        EXPECT_EQ (savedBackgroundPath (processor), c.second);

        const auto centre = canvasCentre (canvas);
        EXPECT_FALSE (isNear (centre, slowGrey, 20)) << centre.toDisplayString (true);

        if (c.second.isNotEmpty())
            EXPECT_TRUE (isNear (centre, juce::Colours::blue)) << centre.toDisplayString (true);

        engine.onPictureTaken = nullptr;
    }
}

// Closing an editor while its picture loads neither waits for the load nor hands anything over to
// the engine that went: its memory, overwritten once it is destroyed, stays as it was written.
TEST_F (PictureLoadingTest, AnEngineGoesWhileItsPictureLoads)
{
    const auto slow = writeSlow();
    VisualizerProcessor processor;

    for (const auto row : { P::bg_image, P::lg_image })
    {
        SCOPED_TRACE (getSettingIdentifier (row).toString());
        processor.settings.setValue (P::bg_image, juce::String());
        processor.settings.setValue (P::lg_image, juce::String());

        alignas (VisualEngine) unsigned char storage[sizeof (VisualEngine)];
        auto* engine = new (storage) VisualEngine (processor.analyser, processor.settings);
        int handOvers = 0;
        engine->onPictureTaken = [&handOvers] (int) { ++handOvers; };

        ASSERT_TRUE (startAndWaitUntilRead (slow, [&] { processor.settings.setValue (row, slow); }));
        EXPECT_TRUE (engine->isLoadingPictures());

        engine->~VisualEngine();
        EXPECT_EQ (handOvers, 0);

        std::memset (storage, 0xa5, sizeof (storage));
        deliverPostedMessages();
        runMessageLoop (1);

        EXPECT_EQ (handOvers, 0);
        EXPECT_TRUE (std::all_of (std::begin (storage), std::end (storage), [] (unsigned char b) { return b == 0xa5; }));
    }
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
    showPictureAlone (processor.settings);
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
    const auto centre = canvasCentre (dynamic_cast<VisualizerEditor&> (*editor).getCanvas());
    EXPECT_TRUE (isNear (centre, slowGrey)) << centre.toDisplayString (true);

    editor->removeFromDesktop();
    editor.reset();
    runMessageLoop (10);
}
} // namespace
