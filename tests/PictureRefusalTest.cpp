#include <gtest/gtest.h>

#include "core/SettingsSchema.h"
#include "engine/VisualEngine.h"
#include "tests/support/EditorOnScreen.h"
#include "tests/support/UserInput.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace zov;

namespace
{
juce::MemoryBlock pngBytes (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::uint32 crc32 (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/** A PNG whose header declares width x height (its few pixel bytes never match: the size alone
    must refuse it). */
juce::MemoryBlock pngDeclaring (int width, int height)
{
    auto bytes = pngBytes (1, 1);
    auto* p = static_cast<juce::uint8*> (bytes.getData());
    for (int i = 0; i < 4; ++i)
    {
        p[16 + i] = (juce::uint8) ((juce::uint32) width >> (24 - 8 * i));
        p[20 + i] = (juce::uint8) ((juce::uint32) height >> (24 - 8 * i));
    }
    const auto crc = crc32 (p + 12, 17); // "IHDR" and its 13 bytes
    for (int i = 0; i < 4; ++i)
        p[29 + i] = (juce::uint8) (crc >> (24 - 8 * i));
    return bytes;
}

class PictureRefusalTest : public EditorOnScreen
{
protected:
    void SetUp() override
    {
        EditorOnScreen::SetUp();
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    /** The image row's load button for a picture row. */
    juce::TextButton& loadButtonOf (int row) { return *findDeep<juce::TextButton> (controlOf (row)); }

    /** Chooses file in the row's chooser, as a user does. */
    void choose (int row, const juce::File& file)
    {
        ASSERT_TRUE (clickOn (loadButtonOf (row)));
        ASSERT_TRUE (answerFileChooser (file));
    }

    /** Waits for the engine to have dealt with every picture asked for, and for what that posted. */
    void untilLoaded()
    {
        runMessageLoopUntil ([this] { return ! editorEngineIsLoading(); }, 5000);
        deliverPostedMessages();
        editor->timerCallback(); // a frame tick, which shows what waits for the editor to be seen
        deliverPostedMessages();
    }

    bool editorEngineIsLoading()
    {
        // The canvas draws the editor's engine.
        return editor->getCanvas().engine->isLoadingPictures();
    }

    /** The one box now open about pictures, its text; empty when there is none. */
    juce::String pictureBox()
    {
        if (countOnDesktop<juce::AlertWindow>() != 1 || box() == nullptr || ! box()->getName().startsWith ("Image"))
            return {};
        return box()->getDescription();
    }

    const ScratchFolder scratch { "kado-refused-pictures" };
    const juce::File folder = scratch.getFile();
};

//==============================================================================
// A picture chosen that cannot be shown says, once, which file and why; the row does not look
// loaded; the canvas keeps no picture of it.
TEST_F (PictureRefusalTest, EveryRefusedPictureSaysWhichFileAndWhyOnce)
{
    const auto good = write ("good.png", pngBytes (16, 16));

    // Above the file-size cap: a sparse file, so nothing of it is written.
    const auto huge = write ("huge.png", pngBytes (4, 4));
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), VisualEngine::kMaxImageFileBytes + 1024 * 1024), 0);

    const auto cut = [&]
    {
        auto bytes = pngBytes (64, 64);
        bytes.setSize (bytes.getSize() / 2);
        return write ("cut.png", bytes);
    }();

    const auto pipe = folder.getChildFile ("pipe.png");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case { const char* what; juce::File file; int row; const char* why; };
    const Case cases[] = {
        { "too many bytes", huge, P::bg_image, "larger than 64.0 MB" },
        { "too many pixels", write ("wide.png", pngDeclaring (20000, 20000)), P::lg_image, "20000 x 20000 pixels" },
        { "damaged", cut, P::bg_image, "damaged or cut short" },
        { "no picture", write ("notes.png", juce::MemoryBlock ("just text", 9)), P::lg_image, "not a PNG, JPEG, GIF or WebP" },
        { "not a regular file", pipe, P::bg_image, "not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // A good picture first, so the row has looked loaded.
        choose (c.row, good);
        untilLoaded();
        ASSERT_TRUE (loadButtonOf (c.row).getToggleState());
        ASSERT_EQ (loadButtonOf (c.row).getButtonText(), "good.png");

        choose (c.row, c.file);
        untilLoaded();

        const auto said = pictureBox();
        EXPECT_TRUE (said.contains ("\"" + c.file.getFullPathName() + "\"")) << said;
        EXPECT_TRUE (said.contains (c.why)) << said;
        EXPECT_EQ (processor->settings.slots[(size_t) c.row].text, c.file.getFullPathName()) << "the look keeps its path";
        EXPECT_FALSE (loadButtonOf (c.row).getToggleState()) << "the row does not look loaded";
        EXPECT_EQ (loadButtonOf (c.row).getButtonText(), "LOAD IMAGE...");
        EXPECT_FALSE ((c.row == P::bg_image ? editor->getCanvas().engine->bgImage : editor->getCanvas().engine->logoImage).isValid());

        answer ("OK");

        // Said once: frames and a reopened editor say nothing more.
        for (int i = 0; i < 5; ++i)
            untilLoaded();
        EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0);
    }

    closeEditor();
    openEditor();
    untilLoaded();
    EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0) << "a new editor does not say it again";
    EXPECT_FALSE (loadButtonOf (P::bg_image).getToggleState());

    // The same file chosen again is tried, and said, again; mended, it shows.
    choose (P::bg_image, pipe);
    untilLoaded();
    EXPECT_TRUE (pictureBox().contains ("not a regular file"));
    answer ("OK");
    ASSERT_TRUE (pipe.deleteFile());
    ASSERT_TRUE (pipe.replaceWithData (pngBytes (8, 8).getData(), pngBytes (8, 8).getSize()));
    choose (P::bg_image, pipe);
    untilLoaded();
    EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0);
    EXPECT_TRUE (loadButtonOf (P::bg_image).getToggleState());
    EXPECT_TRUE (editor->getCanvas().engine->bgImage.isValid());
}

//==============================================================================
// A file a look names that has gone (a preset loaded by the user) is said at once; one that a
// host's restore names is said when the editor next opens, not by a box in the middle of the
// host's loading.
TEST_F (PictureRefusalTest, AVanishedPictureIsSaidAtOnceOrWhenTheEditorNextOpensAfterARestore)
{
    const auto gone = folder.getChildFile ("gone.png").getFullPathName();

    processor->settings.setValue (P::lg_image, gone); // as a preset naming it does
    untilLoaded();
    EXPECT_TRUE (pictureBox().contains ("\"" + gone + "\" is not shown: it could not be found")) << pictureBox();
    answer ("OK");

    // A session restored while the editor is open.
    processor->settings.setValue (P::lg_image, juce::String());
    untilLoaded();
    const auto state = [&] (const juce::String& picture)
    {
        ScratchProcessor other;
        other.settings.setValue (P::bg_image, picture);
        return other.state();
    };
    const auto restored = folder.getChildFile ("restored.png").getFullPathName();
    const auto block = state (restored);
    processor->setStateInformation (block.getData(), (int) block.getSize());
    untilLoaded();
    EXPECT_EQ (processor->settings.slots[P::bg_image].text, restored);
    EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0) << "no box while the host loads";
    EXPECT_FALSE (loadButtonOf (P::bg_image).getToggleState()) << "but the row does not look loaded";

    closeEditor();
    openEditor();
    untilLoaded();
    const auto said = pictureBox();
    EXPECT_TRUE (said.contains ("\"" + restored + "\"")) << said;
    EXPECT_TRUE (said.contains ("could not be found")) << said;
    EXPECT_EQ (said.indexOf (restored), said.lastIndexOf (restored)) << "said once";
    answer ("OK");

    // A session restored while no editor is open: said when one opens, once.
    closeEditor();
    const auto other = folder.getChildFile ("other.png").getFullPathName();
    const auto second = state (other);
    processor->setStateInformation (second.getData(), (int) second.getSize());
    openEditor();
    untilLoaded();
    EXPECT_TRUE (pictureBox().contains ("\"" + other + "\"")) << pictureBox();
    answer ("OK");
    untilLoaded();
    EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0);

    // Restored while the editor is open, then chosen by the user: said at once, and only then.
    const auto notes = write ("notes.png", juce::MemoryBlock ("just text", 9));
    const auto third = state (notes.getFullPathName());
    processor->setStateInformation (third.getData(), (int) third.getSize());
    untilLoaded();
    EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0);
    choose (P::bg_image, notes);
    untilLoaded();
    EXPECT_TRUE (pictureBox().contains ("\"" + notes.getFullPathName() + "\" is not shown")) << pictureBox();
    answer ("OK");
    closeEditor();
    openEditor();
    untilLoaded();
    EXPECT_EQ (countOnDesktop<juce::AlertWindow>(), 0) << "said once";
}
} // namespace
