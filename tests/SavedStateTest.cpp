/*
 * Tests the processor's saved-state round trip: writing a block in the framework's XML-in-binary
 * layout, restoring it on the message thread or from another thread, and refusing malformed blocks
 * without changing anything. A small Processor subclass adds helpers that set parameters in their
 * own units, save or restore on a spawned thread that is joined at once, and move every kind of
 * state away from a new processor's values. An off-thread restore applies parameters at once but
 * leaves the look, editor values and preset name for the message thread, so tests call
 * deliverPostedMessages before checking those. Tests that use user preset files delete the scratch
 * preset folder at their start and end.
 */
#include <gtest/gtest.h>

#include "core/SettingsSchema.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/OddLook.h"
#include "tests/support/ScratchProcessor.h"
#include "tests/support/StateBlock.h"

#include <cstring>
#include <thread>

using namespace zov;

namespace
{
// Test processor that inherits apvts, settings, presetManager and the editor fields from
// ScratchProcessor and adds helpers to drive them as a host or editor would.
struct Processor : ScratchProcessor
{
    // Converts a value in the parameter's own range to the normalised 0..1 form and sets it with
    // host notification, as host automation does; id must name one of the processor's parameters,
    // since the result of getParameter is used unchecked.
    void setRawParameter (const char* id, float rawValue)
    {
        auto* parameter = apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
    }

    // Restores on the calling thread, which in the tests is the message thread unless wrapped by
    // restoreFromAnotherThread.
    void restore (const juce::MemoryBlock& block) { setStateInformation (block.getData(), (int) block.getSize()); }

    // Saves on a new thread and joins it before returning, so the call is synchronous for the test
    // while the processor runs on a non-message thread, as with a host saving from its own thread;
    // the lambda captures block by reference, which holds because join waits for it.
    juce::MemoryBlock stateFromAnotherThread()
    {
        juce::MemoryBlock block;
        std::thread ([&] { getStateInformation (block); }).join();
        return block;
    }

    // Same pattern as stateFromAnotherThread for restoring: the join means any part the processor
    // defers to the message thread is still waiting when this returns.
    void restoreFromAnotherThread (const juce::MemoryBlock& block)
    {
        std::thread ([&] { restore (block); }).join();
    }

    /** A look, parameters, editor values and a preset name that differ from a new processor's. */
    void changeEverything (juce::int64 seed)
    {
        setRawParameter ("react", 1.5f);
        setRawParameter ("react_bass", 0.25f);
        setRawParameter ("kick_sens", 0.8f);
        // A seeded generator makes the random look repeatable per seed, so two processors given
        // different seeds get different looks.
        juce::Random random (seed);
        presetManager.randomise (random);
        settings.setValue (P::t1_text, "RESTORED TITLE");
        lastEditorWidth = 1500;
        lastEditorHeight = 900;
        lastTab = 3;
        presetManager.keepTextAndImages = false;
        // Lets the messages these changes posted run, so a save straight after sees all of them.
        deliverPostedMessages();
    }
};

// A block around raw bytes, which need not be UTF-8; nothing follows them, not even the zero.
juce::MemoryBlock blockFromBytes (const char* bytes)
{
    juce::MemoryOutputStream out;
    // MemoryOutputStream writes both ints little-endian: the magic number, then the byte count of
    // the text.
    out.writeInt (0x21324356);
    // The length counts only the text bytes and no zero follows, whereas a saved block ends in a
    // zero byte that its length leaves out.
    out.writeInt ((int) std::strlen (bytes));
    out.write (bytes, std::strlen (bytes));
    return out.getMemoryBlock();
}

// Wraps a tree's XML with the framework's copyXmlToBinary, the same layout the processor saves, so
// tests can edit a state tree and feed it back through restore.
juce::MemoryBlock blockFromTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

// Skips the 8-byte header (magic and length) and drops the final zero byte: a 100-byte block
// yields the 91 text bytes from offset 8; the block must hold more than 9 bytes.
juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Compares number, colour and text of every setting row; SCOPED_TRACE names the failing setting,
// and numbers only need to agree within EXPECT_DOUBLE_EQ's tolerance.
void expectSameLook (const VisualSettings& a, const VisualSettings& b)
{
    for (int row = 0; row < kNumSettings; ++row)
    {
        SCOPED_TRACE (kSettingSpecs[row].id);
        EXPECT_DOUBLE_EQ (a.slots[(size_t) row].number, b.slots[(size_t) row].number);
        EXPECT_EQ (a.slots[(size_t) row].colour, b.slots[(size_t) row].colour);
        EXPECT_EQ (a.slots[(size_t) row].text, b.slots[(size_t) row].text);
    }
}

// The six parameter IDs the tests compare; BlockIsTheFrameworksXmlBlockOnOneLine also expects
// exactly six PARAM children.
const char* const kParameterIds[] = { "react", "react_bass", "react_mid", "react_high", "smoothing", "kick_sens" };

void expectSameParameters (const VisualizerProcessor& a, const VisualizerProcessor& b)
{
    for (const auto* id : kParameterIds)
        EXPECT_FLOAT_EQ (a.getParameterValue (id), b.getParameterValue (id)) << id;
}
} // namespace

// Runs twice: once with a random look and once with the factory look Golden Hour loaded on top, so
// both the unnamed and the listed-preset paths of the restore are checked.
TEST (SavedState, WrittenStateRestoresEverything)
{
    for (const bool randomLook : { true, false })
    {
        SCOPED_TRACE (randomLook ? "random look" : "factory look");
        Processor source;
        source.changeEverything (17);

        if (! randomLook)
        {
            ASSERT_TRUE (source.presetManager.loadByName ("Golden Hour"));
        }

        Processor restored;
        // The restored processor starts fresh, so every matching field below can only come from
        // the block.
        restored.restore (source.state());

        expectSameParameters (source, restored);
        expectSameLook (source.settings, restored.settings);
        EXPECT_EQ (restored.lastEditorWidth, 1500);
        EXPECT_EQ (restored.lastEditorHeight, 900);
        EXPECT_EQ (restored.lastTab, 3);
        EXPECT_FALSE (restored.presetManager.keepTextAndImages);
        EXPECT_EQ (restored.presetManager.getCurrentName(), source.presetManager.getCurrentName());
        // The expected list index is 0 for the random look and 7 for Golden Hour, so the restore
        // must select the item, not only copy the look.
        EXPECT_EQ (restored.presetManager.currentIndex, randomLook ? 0 : 7);

        // Delivers anything the restore posted before the second save, then requires the restored
        // instance to write a block byte-identical to the one it read.
        deliverPostedMessages();
        EXPECT_EQ (restored.state(), source.state()) << "the restored instance saves the same block";
    }
}

TEST (SavedState, SaveAndRestoreKeepEveryNumberToTheLastDigitAndWriteOnlyFiniteOnes)
{
    Processor source;
    // Fills the settings with numbers that need every digit to round-trip and then with non-finite
    // numbers, so the save has to write full precision and keep NaN and infinity out of the text.
    setOddFloats (source.settings);
    writeNonFiniteNumbers (source.settings);
    deliverPostedMessages();

    const auto block = source.state();
    // Compares a save made on another thread with the one made on the message thread; the two must
    // be byte-identical.
    const auto fromCache = source.stateFromAnotherThread();
    EXPECT_EQ (fromCache, block) << "the host thread's save writes the same text";

    const auto xml = juce::parseXML (xmlTextOf (block));
    ASSERT_NE (xml, nullptr);

    // Only the root's direct children are scanned; no attribute value there may contain nan or inf
    // in any letter case.
    for (const auto* element : xml->getChildIterator())
    {
        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto value = element->getAttributeValue (i);
            EXPECT_FALSE (value.containsIgnoreCase ("nan") || value.containsIgnoreCase ("inf")) << element->getAttributeName (i) << "=" << value;
        }
    }

    // Restores the same block on both threads and delivers messages so the off-thread restore's
    // deferred part has landed before comparing.
    Processor onMessageThread, fromHostThread;
    onMessageThread.restore (block);
    fromHostThread.restoreFromAnotherThread (block);
    deliverPostedMessages();

    for (auto* restored : { &onMessageThread, &fromHostThread })
    {
        for (int row = 0; row < kNumSettings; ++row)
        {
            SCOPED_TRACE (kSettingSpecs[row].id);
            const auto id = getSettingIdentifier (row);

            // Float settings are compared as doubles with exact equality, so any rounding in
            // writing or reading the text fails; other kinds are compared as text.
            if (kSettingSpecs[row].kind == SettingKind::Float)
            {
                EXPECT_EQ ((double) restored->settings.state[id], (double) source.settings.state[id]);
            }
            else
            {
                EXPECT_EQ (restored->settings.state[id].toString(), source.settings.state[id].toString());
            }
        }

        // Each restored instance, from either thread, must save the very block it was given.
        EXPECT_EQ (restored->state(), block);
    }
}

TEST (SavedState, ParameterValuesAreReadIntoRangeAndNotANumberTakesTheDefault)
{
    // Each case pairs the raw value text in the XML with the react value the restore is expected
    // to leave.
    struct Case { const char* value; float react; };
    // NaN falls back to the default 1.0, minus infinity goes to the range's bottom 0.0, and the
    // huge positive exponent lands above the range and is held at its top 2.0.
    const Case cases[] = {
        { "1.5", 1.5f },
        { "nan", 1.0f },
        { "-inf", 0.0f },
        { "1e4294967297", 2.0f },
        { "1e-4294967297", 0.0f }, // the framework's own reading wraps this exponent to -1: 0.1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // A minimal state with only a PARAMS set, so only parameter reading is exercised.
        const auto text = juce::String ("<ZOVSTATE><PARAMS><PARAM id=\"react\" value=\"") + c.value + "\"/></PARAMS></ZOVSTATE>";

        Processor onMessageThread, fromHostThread;
        // Both processors start at 0.3, so a restore that skipped or rejected the value would show
        // 0.3 instead of the expected one.
        onMessageThread.setRawParameter ("react", 0.3f);
        fromHostThread.setRawParameter ("react", 0.3f);
        onMessageThread.restore (stateBlockFromText (text));
        fromHostThread.restoreFromAnotherThread (stateBlockFromText (text));
        deliverPostedMessages();

        EXPECT_FLOAT_EQ (onMessageThread.getParameterValue ("react"), c.react);
        EXPECT_FLOAT_EQ (fromHostThread.getParameterValue ("react"), c.react);
    }
}

TEST (SavedState, AStateWithTwoParameterSetsRestoresTheFirstFromEveryThread)
{
    // Two PARAMS sets: the first sets only react to 0.2, the second sets react to 1.7 and
    // smoothing to 0.9.
    const auto text = juce::String ("<ZOVSTATE><PARAMS><PARAM id=\"react\" value=\"0.2\"/></PARAMS>")
                    + "<PARAMS><PARAM id=\"react\" value=\"1.7\"/><PARAM id=\"smoothing\" value=\"0.9\"/></PARAMS></ZOVSTATE>";

    Processor onMessageThread, fromHostThread;
    onMessageThread.restore (stateBlockFromText (text));
    fromHostThread.restoreFromAnotherThread (stateBlockFromText (text));
    deliverPostedMessages();

    for (auto* restored : { &onMessageThread, &fromHostThread })
    {
        // From either thread react must read 0.2 from the first set, and smoothing must keep 0.5
        // rather than take 0.9 from the second set.
        EXPECT_FLOAT_EQ (restored->getParameterValue ("react"), 0.2f);
        EXPECT_FLOAT_EQ (restored->getParameterValue ("smoothing"), 0.5f) << "nothing of the second set";
    }
}

// Layout checked: four tag bytes, a little-endian length equal to the block size minus 9, the
// text, and a final zero byte; a 200-byte block carries a length of 191.
TEST (SavedState, BlockIsTheFrameworksXmlBlockOnOneLine)
{
    Processor processor;
    const auto block = processor.state();
    const auto* bytes = static_cast<const char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlTextOf (block);
    // The declaration and root share one line separated by a single space, and no CR or LF may
    // appear anywhere in the text.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ZOVSTATE ")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // A new processor writes the root attributes in the order version then preset, naming Vexa
    // theme.
    EXPECT_EQ (xml->getAttributeName (0), "version");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.0");
    EXPECT_EQ (xml->getAttributeName (1), "preset");
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Vexa theme");

    // Exactly three children in order PARAMS, VISUAL and UI; VISUAL carries one attribute per
    // setting row.
    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 6);
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "VISUAL");
    EXPECT_EQ (xml->getChildElement (1)->getNumAttributes(), kNumSettings);

    const auto* ui = xml->getChildElement (2);
    EXPECT_EQ (ui->getTagName(), "UI");
    // A new processor's editor values in written order: width 1280, height 720, tab 0 and
    // keepContent 1.
    const char* const uiNames[] = { "w", "h", "tab", "keepContent" };
    const char* const uiValues[] = { "1280", "720", "0", "1" };
    ASSERT_EQ (ui->getNumAttributes(), 4);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (ui->getAttributeName (i), uiNames[i]);
        EXPECT_EQ (ui->getAttributeValue (i), uiValues[i]);
    }
}

TEST (SavedState, RootTagIsComparedWithoutCase)
{
    Processor source;
    source.changeEverything (3);
    // Only the root tag is lowercased; child tags and attributes stay as written, and the restore
    // must still read everything.
    const auto text = xmlTextOf (source.state()).replace ("ZOVSTATE", "zovstate");

    Processor restored;
    restored.restore (stateBlockFromText (text));

    EXPECT_EQ (restored.lastEditorWidth, 1500);
    EXPECT_EQ (restored.presetManager.getCurrentName(), source.presetManager.getCurrentName());
    expectSameLook (source.settings, restored.settings);
}

TEST (SavedState, ALengthBeyondTheBlockReadsWhatIsThere)
{
    Processor source;
    source.changeEverything (4);
    auto block = source.state();
    // Sets the header length 1000 bytes past the text the block holds; the restore must still read
    // the text that is there.
    const auto length = (juce::uint32) block.getSize() - 9 + 1000;
    block.copyFrom (&length, 4, 4);

    Processor restored;
    restored.restore (block);
    EXPECT_EQ (restored.lastEditorWidth, 1500);
}

TEST (SavedState, BadBlocksAreIgnoredAndChangeNothing)
{
    Processor source;
    const auto goodText = xmlTextOf (source.state());

    // 4096 seeded random bytes, used raw and again behind a header whose length matches them and
    // with a closing zero byte.
    juce::MemoryBlock randomBytes (4096);
    juce::Random (99).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    juce::MemoryOutputStream header;
    header.writeInt (0x21324356);
    header.writeInt ((int) randomBytes.getSize());
    header.write (randomBytes.getData(), randomBytes.getSize());
    header.writeByte (0);
    const auto randomAfterHeader = header.getMemoryBlock();

    // Builds text such as a0='1' a1='1' with count generated attributes, to push the attribute
    // limits.
    const auto manyAttributes = [] (int count)
    {
        juce::String text;

        for (int i = 0; i < count; ++i)
            text << " a" << i << "='1'";

        return text;
    };

    // 200,000 nested elements test depth, and replacing the TRACK TITLE text with 5 MiB of x tests
    // size.
    const auto nested = "<ZOVSTATE>" + juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000) + "</ZOVSTATE>";
    const auto huge = goodText.replace ("TRACK TITLE", juce::String::repeatedString ("x", 5 * 1024 * 1024));

    struct Case { const char* what; juce::MemoryBlock block; };
    // Groups of bad input: a preset file's root instead of a state root, short or empty blocks,
    // wrong magic or lengths, non-XML and random bytes, an external DOCTYPE and a self-referring
    // entity, depth and size, stray processing instructions, broken UTF-8, and too many
    // attributes: w plus 1001 generated makes 1002 on one element, and ten X elements of 1000 each
    // plus w make 10,001 in all.
    const Case cases[] = {
        { "preset file root", stateBlockFromText ("<ZOVPRESET name=\"x\"><VISUAL sp_bars=\"100\"/></ZOVPRESET>") },
        { "short block", juce::MemoryBlock ("VC2!\x01\x00\x00\x00", 8) },
        { "empty block", juce::MemoryBlock() },
        { "wrong magic", stateBlockFromText (goodText, 0x21324357) },
        { "zero length", stateBlockFromText (goodText, 0x21324356, -goodText.getNumBytesAsUTF8()) },
        { "negative length", stateBlockFromText (goodText, 0x21324356, (int) 0x80000000) },
        { "length beyond a truncated text", stateBlockFromText (goodText.substring (0, goodText.length() / 2), 0x21324356, 5000) },
        { "not XML", stateBlockFromText ("this is not markup at all") },
        { "random bytes", randomBytes },
        { "random bytes after a valid header", randomAfterHeader },
        { "DOCTYPE to /dev/zero", stateBlockFromText ("<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"/dev/zero\"><ZOVSTATE/>") },
        { "self-referring entity", stateBlockFromText ("<!DOCTYPE z [<!ENTITY a \"&a;&a;\">]><ZOVSTATE preset=\"&a;\"/>") },
        { "200,000 nested elements", stateBlockFromText (nested) },
        { "5 MiB of text", stateBlockFromText (huge) },
        { "processing instruction inside the root", stateBlockFromText ("<ZOVSTATE>c<?x?>(") },
        { "processing instruction after the root", stateBlockFromText ("<?xml version=\"1.0\"?><ZOVSTATE><UI w=\"1000\"/></ZOVSTATE><?x?>") },
        { "declaration that is not XML's", stateBlockFromText ("<?php?><ZOVSTATE><UI w=\"1000\"/></ZOVSTATE>") },
        { "multi-byte character cut by the block's end", blockFromBytes ("<ZOVSTATE><UI w=\"1000\"/></ZOVSTATE>\xe2\x82") },
        { "stray continuation byte", blockFromBytes ("<ZOVSTATE preset=\"\x82\"><UI w=\"1000\"/></ZOVSTATE>") },
        { "overlong encoding", blockFromBytes ("<ZOVSTATE preset=\"\xc0\xaf\"><UI w=\"1000\"/></ZOVSTATE>") },
        { "lead byte without its continuation", blockFromBytes ("<ZOVSTATE preset=\"\xea\"><UI w=\"1000\"/></ZOVSTATE>") },
        { "1,001 attributes on one element", stateBlockFromText ("<ZOVSTATE><UI w=\"1000\"" + manyAttributes (1001) + "/></ZOVSTATE>") },
        { "10,001 attributes in all", stateBlockFromText ("<ZOVSTATE><UI w=\"1000\"/>" + juce::String::repeatedString ("<X" + manyAttributes (1000) + "/>", 10) + "</ZOVSTATE>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a changed processor so a partial restore would show against its
        // saved block.
        Processor processor;
        processor.changeEverything (5);
        const auto before = processor.state();

        // Both restore paths run and messages are delivered, so a deferred change from the
        // off-thread restore would also show in the final save.
        processor.restore (c.block);
        processor.restoreFromAnotherThread (c.block);
        deliverPostedMessages();

        EXPECT_EQ (processor.state(), before);
    }
}

TEST (SavedState, TheReadersGuardLetsThroughEverythingOurWritersMayWrite)
{
    juce::String thousandAttributes;

    // Together with w these make 1000 attributes on one element, one fewer than the 1,001 that the
    // bad-block test rejects; each value holds a bare > character.
    for (int i = 0; i < 999; ++i)
        thousandAttributes << " a" << i << "=\"x > y\"";

    struct Case { const char* what; juce::MemoryBlock block; const char* preset; };
    // Inputs the guard must accept: valid two-, three- and four-byte UTF-8, leading blanks and
    // CRLF before the declaration, 1000 attributes, and escaped text that only looks like
    // processing instructions or markup once decoded.
    const Case cases[] = {
        { "two-, three- and four-byte characters", blockFromBytes ("<ZOVSTATE preset=\"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\"><UI w=\"1000\"/></ZOVSTATE>"),
          "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5" },
        { "declaration, blanks and line breaks first", stateBlockFromText ("\r\n <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ZOVSTATE preset=\"p\"><UI w=\"1000\"/></ZOVSTATE>"), "p" },
        { "a thousand attributes on one element", stateBlockFromText ("<ZOVSTATE preset=\"p\"><UI w=\"1000\"" + thousandAttributes + "/></ZOVSTATE>"), "p" },
        { "characters the writer escapes", stateBlockFromText ("<ZOVSTATE preset=\"&lt;?x?&gt; &lt;!a&gt;\"><UI w=\"1000\"/></ZOVSTATE>"), "<?x?> <!a>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Processor processor;
        processor.restore (c.block);

        EXPECT_EQ (processor.lastEditorWidth, 1000);
        // The expected name decodes the case's bytes as UTF-8 so multi-byte characters compare as
        // characters.
        EXPECT_EQ (processor.presetManager.getCurrentName(), juce::String (juce::CharPointer_UTF8 (c.preset)));
    }
}

TEST (SavedState, EditorValuesAreClampedAndConverted)
{
    struct Case { const char* w; const char* h; const char* tab; const char* keep; int width, height, tabIndex; bool keepContent; };
    // Width is held to 900..4096 and height's top is 2400; text that is no number reads as the
    // minimum width, a leading blank and trailing letters are skipped, tab is kept as read even
    // when negative and is 0 for x, and keepContent is false for 0 and no, true for yes and TRUE.
    const Case cases[] = {
        { "100", "99999", "7", "0", 900, 2400, 7, false },
        { "abc", "520", "-3", "yes", 900, 520, -3, true },
        { "5000", " 800px", "x", "TRUE", 4096, 800, 0, true },
        { "1024", "600", "2", "no", 1024, 600, 2, false },
        { nullptr, nullptr, nullptr, nullptr, 1280, 720, 0, true }, // absent attributes take defaults
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w != nullptr ? c.w : "absent");
        Processor processor;
        processor.changeEverything (6);

        // Starts from the processor's own tree and removes every UI attribute, so only the case's
        // values reach the restore; the absent case leaves UI present but empty.
        auto tree = processor.createStateTree();
        auto ui = tree.getChildWithName (kUiId);
        ui.removeAllProperties (nullptr);

        if (c.w != nullptr)
        {
            ui.setProperty ("w", c.w, nullptr);
            ui.setProperty ("h", c.h, nullptr);
            ui.setProperty ("tab", c.tab, nullptr);
            ui.setProperty ("keepContent", c.keep, nullptr);
        }

        processor.restore (blockFromTree (tree));

        EXPECT_EQ (processor.lastEditorWidth, c.width);
        EXPECT_EQ (processor.lastEditorHeight, c.height);
        EXPECT_EQ (processor.lastTab, c.tabIndex);
        EXPECT_EQ (processor.presetManager.keepTextAndImages, c.keepContent);
    }
}

TEST (SavedState, WithoutAPresetNameTheFirstFactoryLookIsSelectedButNotLoaded)
{
    Processor source;
    source.changeEverything (8);
    auto tree = source.createStateTree();
    // Removing preset leaves a state without a name; restored first selects Mono Noir, so the
    // expected Vexa theme at index 0 must come from the restore.
    tree.removeProperty ("preset", nullptr);

    Processor restored;
    restored.presetManager.setCurrentByName ("Mono Noir");
    restored.restore (blockFromTree (tree));

    EXPECT_EQ (restored.presetManager.getCurrentName(), "Vexa theme");
    EXPECT_EQ (restored.presetManager.currentIndex, 0);
    // The look still comes from the state, not from the settings of the selected factory look.
    expectSameLook (source.settings, restored.settings);
}

TEST (SavedState, AStateWithOnlyParametersLeavesLookAndEditorValues)
{
    Processor source;
    source.changeEverything (9);
    const auto full = source.createStateTree();
    // A state root carrying only a copy of the PARAMS child, with no VISUAL or UI.
    juce::ValueTree onlyParams (kStateId);
    onlyParams.appendChild (full.getChildWithName ("PARAMS").createCopy(), nullptr);

    Processor restored;
    restored.changeEverything (10);
    // Moves react and the editor width away from source, so the parameters only match source if
    // PARAMS was applied and the width only stays 2000 if the missing UI left it alone.
    restored.setRawParameter ("react", 0.1f);
    restored.lastEditorWidth = 2000;
    const auto look = restored.settings.state.createCopy();

    restored.restore (blockFromTree (onlyParams));

    expectSameParameters (source, restored);
    EXPECT_TRUE (restored.settings.state.isEquivalentTo (look));
    EXPECT_EQ (restored.lastEditorWidth, 2000);
    EXPECT_FALSE (restored.presetManager.keepTextAndImages);
    EXPECT_EQ (restored.presetManager.getCurrentName(), "Vexa theme");
}

TEST (SavedState, OffThreadRestoreHandsTheLookToTheMessageThread)
{
    Processor source;
    source.changeEverything (12);
    const auto block = source.state();

    Processor restored;
    // Delivers the new processor's own pending messages first so the copied look is the one the
    // restore has to change.
    deliverPostedMessages();
    const auto oldLook = restored.settings.state.createCopy();

    restored.restoreFromAnotherThread (block);

    // Parameters are already applied when the off-thread restore returns.
    expectSameParameters (source, restored);
    EXPECT_TRUE (restored.settings.state.isEquivalentTo (oldLook)) << "the look waits for the message thread";

    // A host saving in between gets everything the restore brought, not the old name or size.
    EXPECT_EQ (restored.stateFromAnotherThread(), block);

    // After delivery the look, preset name and width arrive and the next save equals the restored
    // block.
    deliverPostedMessages();

    expectSameLook (source.settings, restored.settings);
    EXPECT_EQ (restored.presetManager.getCurrentName(), source.presetManager.getCurrentName());
    EXPECT_EQ (restored.lastEditorWidth, 1500);
    EXPECT_EQ (restored.state(), block);
}

TEST (SavedState, ASaveOnTheMessageThreadTakesInARestoreStillWaiting)
{
    Processor source;
    source.changeEverything (14);
    const auto block = source.state();

    Processor restored;
    restored.restoreFromAnotherThread (block);

    // No message-loop turn in between: the host saves straight after its off-thread restore.
    EXPECT_EQ (restored.state(), block);
    // After that save the look and width are expected in place though no messages were delivered.
    expectSameLook (source.settings, restored.settings);
    EXPECT_EQ (restored.lastEditorWidth, 1500);
}

TEST (SavedState, AutomationAfterAnOffThreadRestoreIsNotUndone)
{
    Processor source;
    source.changeEverything (30);

    Processor restored;
    restored.restoreFromAnotherThread (source.state());
    restored.setRawParameter ("react", 0.7f); // the host's automation, before the message loop turns
    deliverPostedMessages();

    // React keeps the automation value after the deferred part runs, while kick_sens, which was
    // not automated, holds the restored value.
    EXPECT_FLOAT_EQ (restored.getParameterValue ("react"), 0.7f);
    EXPECT_FLOAT_EQ (restored.getParameterValue ("kick_sens"), source.getParameterValue ("kick_sens"));
    expectSameLook (source.settings, restored.settings);
}

TEST (SavedState, ARestoreOnTheMessageThreadReplacesOneStillWaiting)
{
    Processor older, newer;
    older.changeEverything (20);
    newer.changeEverything (21);
    // Width 2222 and react 0.3 set the newer state apart from the older one.
    newer.lastEditorWidth = 2222;
    newer.setRawParameter ("react", 0.3f);

    Processor restored;
    // The older restore waits for the message thread while the newer one runs at once; after
    // delivery every check expects the newer state, so the waiting restore must not be applied on
    // top.
    restored.restoreFromAnotherThread (older.state());
    restored.restore (newer.state());
    deliverPostedMessages();

    expectSameParameters (newer, restored);
    expectSameLook (newer.settings, restored.settings);
    EXPECT_EQ (restored.lastEditorWidth, 2222);
    EXPECT_EQ (restored.presetManager.getCurrentName(), newer.presetManager.getCurrentName());
}

TEST (SavedState, HostThreadsSeePresetChangesThatComeWithoutASettingsChange)
{
    Processor processor;
    // Starts from an empty user preset folder so the saved name is the only user file.
    scratchPresetFolder().deleteRecursively();
    deliverPostedMessages();

    // Saving changes the shown name but not the look.
    ASSERT_TRUE (processor.presetManager.saveUserPreset ("Saved Look"));
    deliverPostedMessages();
    // A save from another thread must show the new name and its file though the look did not
    // change.
    EXPECT_TRUE (xmlTextOf (processor.stateFromAnotherThread()).contains ("preset=\"Saved Look\" presetFile=\"Saved Look.zovpreset\""));

    processor.presetManager.setCurrentByName ("Golden Hour");
    deliverPostedMessages();
    // After selecting a factory look the name changes and presetFile is no longer written.
    EXPECT_TRUE (xmlTextOf (processor.stateFromAnotherThread()).contains ("preset=\"Golden Hour\""));
    EXPECT_FALSE (xmlTextOf (processor.stateFromAnotherThread()).contains ("presetFile"));

    scratchPresetFolder().deleteRecursively();
}

namespace
{
// List index of the factory look named Neon Club, used to tell it apart from the user file of that
// name.
const int factoryNeonClub = 2;

/** The scratch folder holding a user preset "Neon Club", the name of a factory look too. */
juce::File writeUserNeonClub()
{
    scratchPresetFolder().deleteRecursively();
    Processor writer;
    writer.settings.setValue (P::sp_bars, 77);
    EXPECT_TRUE (writer.presetManager.saveUserPreset ("Neon Club"));
    return scratchPresetFolder().getChildFile ("Neon Club.zovpreset");
}
} // namespace

TEST (SavedState, AUserPresetNamedLikeAFactoryLookComesBackAsThatUserFile)
{
    const auto file = writeUserNeonClub();
    ASSERT_TRUE (file.existsAsFile());

    for (const bool offThread : { false, true })
    {
        SCOPED_TRACE (offThread ? "restored from another thread" : "restored on the message thread");
        Processor source;
        // Loads the user file by its list index, so the saved block names both the preset and its
        // file.
        ASSERT_TRUE (source.presetManager.loadPreset (source.presetManager.indexOfUserFile (file)));
        const auto block = source.state();
        EXPECT_TRUE (xmlTextOf (block).contains ("preset=\"Neon Club\" presetFile=\"Neon Club.zovpreset\""));

        Processor restored;
        deliverPostedMessages();

        if (offThread)
        {
            restored.restoreFromAnotherThread (block);
            EXPECT_EQ (restored.stateFromAnotherThread(), block) << "the waiting restore keeps the file";
            deliverPostedMessages();
        }
        else
        {
            restored.restore (block);
        }

        const auto& manager = restored.presetManager;
        // The selected item must be the user file, not the factory look at index 2, with no
        // override name and with the user file's sp_bars.
        EXPECT_EQ (manager.currentIndex, manager.indexOfUserFile (file));
        EXPECT_NE (manager.currentIndex, factoryNeonClub);
        EXPECT_TRUE (manager.overrideName.isEmpty());
        EXPECT_EQ (restored.settings.slots[(size_t) P::sp_bars].number, 77.0);

        // After delivery, saves from both threads must equal the block that was restored.
        deliverPostedMessages();
        EXPECT_EQ (restored.state(), block);
        EXPECT_EQ (restored.stateFromAnotherThread(), block);
    }

    scratchPresetFolder().deleteRecursively();
}

TEST (SavedState, AFileNameThatIsNoListedUserPresetRestoresAnUnsavedLook)
{
    const auto file = writeUserNeonClub();
    const auto folderName = scratchPresetFolder().getFileName();

    // A state that names a user file which the list does not hold under its name: its look was
    // that file's, so no item of the name (the factory Neon Club) may claim it, and no file
    // outside the folder is reached. Only an older state, which names no file, selects by name.
    struct Case { const char* what; juce::String presetFile; juce::String preset; int shownItem; };
    const Case cases[] = {
        { "an older state without the file", {}, "Neon Club", factoryNeonClub },
        { "a file that is not listed", "Elsewhere.zovpreset", "Neon Club", -1 },
        { "another case of the listed name", "neon club.zovpreset", "Neon Club", -1 },
        { "a path back into the folder", "../" + folderName + "/Neon Club.zovpreset", "Neon Club", -1 },
        { "a back-slashed path", "..\\" + folderName + "\\Neon Club.zovpreset", "Neon Club", -1 },
        { "the listed file's full path", file.getFullPathName(), "Neon Club", -1 },
        { "a system file", "/etc/passwd", "Neon Club", -1 },
        { "the parent folder", "..", "Neon Club", -1 },
        { "a listed file under another name", "Neon Club.zovpreset", "Golden Hour", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Processor source;
        // The source starts on Golden Hour; each case then overwrites preset and optionally adds
        // presetFile.
        source.presetManager.setCurrentByName ("Golden Hour");
        auto tree = source.createStateTree();
        tree.setProperty ("preset", c.preset, nullptr);

        if (c.presetFile.isNotEmpty())
            tree.setProperty ("presetFile", c.presetFile, nullptr);

        Processor restored;
        // The user file must be listed in the restored processor, so a -1 result means the restore
        // refused it, not that it was missing.
        ASSERT_GE (restored.presetManager.indexOfUserFile (file), 0);
        restored.restore (blockFromTree (tree));

        EXPECT_EQ (restored.presetManager.getShownItemIndex(), c.shownItem);
        EXPECT_EQ (restored.presetManager.getCurrentName(), c.preset);
        EXPECT_EQ (restored.presetManager.isUnsavedLook(), c.shownItem < 0);

        // The restored instance never writes presetFile here, and writes presetUnsaved exactly
        // when no item is shown.
        const auto written = restored.createStateTree();
        EXPECT_FALSE (written.hasProperty ("presetFile")) << "no listed file is current";
        EXPECT_EQ (written.hasProperty ("presetUnsaved"), c.shownItem < 0);
    }

    scratchPresetFolder().deleteRecursively();
}

TEST (SavedState, AnUnsavedLookNamedLikeAListedPresetComesBackUnsaved)
{
    const auto file = writeUserNeonClub();

    for (const bool offThread : { false, true })
    {
        SCOPED_TRACE (offThread ? "restored from another thread" : "restored on the message thread");

        // The user preset on screen, then deleted: its look stays, unsaved, under the factory
        // look's name.
        Processor source;
        // Loads the user Neon Club and deletes it, which leaves its look on screen marked unsaved
        // under the name the factory look also has.
        ASSERT_TRUE (source.presetManager.loadPreset (source.presetManager.indexOfUserFile (file)));
        ASSERT_TRUE (source.presetManager.deleteCurrentUserPreset());
        ASSERT_TRUE (source.presetManager.isUnsavedLook());
        deliverPostedMessages();
        const auto block = source.state();
        // The block carries the unsaved mark, and a save from another thread must write the same
        // bytes.
        EXPECT_TRUE (xmlTextOf (block).contains ("preset=\"Neon Club\" presetUnsaved=\"1\""));
        EXPECT_EQ (source.stateFromAnotherThread(), block);

        Processor restored;
        deliverPostedMessages();

        if (offThread)
        {
            restored.restoreFromAnotherThread (block);
            EXPECT_EQ (restored.stateFromAnotherThread(), block) << "the waiting restore keeps the mark";
            deliverPostedMessages();
        }
        else
        {
            restored.restore (block);
        }

        const auto& manager = restored.presetManager;
        EXPECT_TRUE (manager.isUnsavedLook());
        EXPECT_EQ (manager.getShownItemIndex(), -1) << "not the factory Neon Club";
        EXPECT_EQ (manager.getCurrentName(), "Neon Club");
        EXPECT_EQ (restored.settings.slots[(size_t) P::sp_bars].number, 77.0);

        deliverPostedMessages();
        EXPECT_EQ (restored.state(), block);

        // A state from before the mark selects by name, as it always did.
        auto older = juce::ValueTree::fromXml (xmlTextOf (block));
        older.removeProperty ("presetUnsaved", nullptr);
        restored.restore (blockFromTree (older));
        EXPECT_EQ (restored.presetManager.getShownItemIndex(), factoryNeonClub);

        // Deleting the user preset removed the file, so it is written again for the next pass.
        ASSERT_TRUE (writeUserNeonClub().existsAsFile());
    }

    scratchPresetFolder().deleteRecursively();
}
