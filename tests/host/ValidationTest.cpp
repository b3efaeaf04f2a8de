// Drives the built plug-in through the framework's VST3 hosting the way a strict validator does:
// every parameter value and text, hostile and concurrent state calls, every bus layout, processing
// at several rates, block sizes and both precisions, and the editor opened while audio runs.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "../support/MessageLoop.h" // the host tests build without the project include path
#include "HostedState.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
//==============================================================================
// Loading and message loop

const juce::PluginDescription* kadoDescription()
{
    // Built once, on the first call, by the lambda. Every later call returns the same pointer, so
    // the bundle is scanned only once per test process. If the scan finds no plug-in type, the
    // pointer stays null for the rest of the run, and every loadKado call then returns an empty
    // pointer.
    static const auto description = []
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        // Scans the bundle at KADO_VST3_BUNDLE_PATH. Only the first type it reports is used below.
        format.findAllTypesForFile (types, KADO_VST3_BUNDLE_PATH);
        // Copies the first description out of the OwnedArray, because the array deletes its
        // elements when the lambda returns.
        return types.isEmpty() ? std::unique_ptr<juce::PluginDescription>()
                               : std::make_unique<juce::PluginDescription> (*types[0]);
    }();

    // Null when the scan found nothing. loadKado checks for that.
    return description.get();
}

// Each call creates a new, independent instance. Tests that need two plug-ins, or a marker for
// pluginMessagesHandled, simply call it again.
std::unique_ptr<juce::AudioPluginInstance> loadKado()
{
    // One format object, shared by every load in the process.
    static juce::VST3PluginFormat format;

    if (auto* description = kadoDescription())
    {
        juce::String error;
        // The instance is created at 44100 Hz with 512-sample blocks. Tests that process audio
        // call prepareToPlay with their own rate and block size. The error text is dropped: a
        // failed load shows up as a null pointer, which each caller asserts against.
        return format.createInstanceFromDescription (*description, 44100.0, 512, error);
    }

    // No description: the caller gets null.
    return {};
}

// Dispatches pending messages on the calling thread for up to the given time. This is how the test
// thread acts as the host's message thread.
void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Keeps the message loop turning until the condition holds or the time is up, as a host's UI
// thread does while other threads call into the plug-in.
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    // The deadline is on the millisecond counter. The default of 20000 ms gives each wait 20 s
    // before it reports failure.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is tested before any dispatching, so a condition that already holds returns
    // true at once, without running the loop.
    while (! condition())
    {
        // Gives up only while the condition is still false. A condition that becomes true on the
        // last slice still returns true.
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // Short 5 ms slices keep the delay between the condition turning true and the return
        // small.
        runMessageLoop (5);
    }

    return true;
}

//==============================================================================
using zov::host::componentStateOf;
using zov::host::pluginStateOf;

std::unique_ptr<juce::XmlElement> parseBlock (const juce::MemoryBlock& block)
{
    // Reads the framework's binary XML form: an 8-byte header (magic and text length), then the
    // UTF-8 text. Returns null when the bytes don't parse.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blockFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    // Writes the header, then the text and a trailing zero byte. That is why the garbage test
    // subtracts 9 from the size to get the text length.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Hands arbitrary bytes to the plug-in's component exactly as a host restoring a project does.
void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& bytes)
{
    // Builds the same wrapper XML the framework's VST3 host reads back. Only an IComponent child
    // is written, holding the bytes as base64, so only the component's state is restored.
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
    const auto block = blockFromXml (hostState);
    // Goes through the host's full restore path. When called from another thread, this takes the
    // message-thread lock, as the state tests note.
    plugin.setStateInformation (block.getData(), (int) block.getSize());
}

bool isCompleteState (const juce::XmlElement* state)
{
    // Any other root tag, including a foreign XML root or a missing state, counts as incomplete.
    if (state == nullptr || ! state->hasTagName ("ZOVSTATE"))
        return false;

    const auto* params = state->getChildByName ("PARAMS");
    const auto* look = state->getChildByName ("VISUAL");

    // Requires exactly six PARAM children (one per kParameters entry), the exact attribute count
    // of VISUAL and a UI child. A state written or read half way through therefore fails the
    // check.
    return params != nullptr && params->getNumChildElements() == 6
        && look != nullptr && look->getNumAttributes() == 228
        && state->getChildByName ("UI") != nullptr;
}

// Returns the raw, unnormalised value saved for the parameter with this id, as written in the
// state's PARAMS element.
float rawParameterIn (const juce::XmlElement& state, const juce::String& id)
{
    if (const auto* params = state.getChildByName ("PARAMS"))
        for (const auto* param : params->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return (float) param->getDoubleAttribute ("value");

    // No PARAMS element or no matching id gives NaN. NaN fails every EXPECT_NEAR or EXPECT_EQ
    // against it, so a missing parameter cannot pass by accident.
    return std::numeric_limits<float>::quiet_NaN();
}

// A state that differs from the defaults in every part: parameters, look, preset name and
// editor values.
juce::MemoryBlock changedStateFrom (const juce::XmlElement& defaults)
{
    // Works on a copy, so the defaults element the caller passes in stays unchanged.
    juce::XmlElement state (defaults);
    // A non-ASCII preset name, written as UTF-8 bytes, so that text encoding is also checked on
    // the round trip.
    state.setAttribute ("preset", juce::String::fromUTF8 ("Validation \xc3\xa9t\xc3\xa9"));

    // Every parameter is given the raw value 1.37, except smoothing, which gets 0.2. The setup
    // then expects react to read back as 1.37, which is 0.685 normalised against its maximum of 2.
    if (auto* params = state.getChildByName ("PARAMS"))
        for (auto* param : params->getChildWithTagNameIterator ("PARAM"))
            param->setAttribute ("value", param->getStringAttribute ("id") == "smoothing" ? 0.2 : 1.37);

    if (auto* look = state.getChildByName ("VISUAL"))
    {
        look->setAttribute ("cv_aspect", 4);
        look->setAttribute ("bg_type", 1);
        // The text holds an ampersand, angle brackets and quotes, which the XML writer must
        // escape, plus non-ASCII bytes. It must come back unchanged.
        look->setAttribute ("t1_text", juce::String::fromUTF8 ("N\xc3\xa4" "chte & <Tage> \"17\""));
    }

    if (auto* ui = state.getChildByName ("UI"))
    {
        // The editor values also differ from the defaults, so a restore that skipped the UI
        // element would show up in the comparison.
        ui->setAttribute ("w", 1500);
        ui->setAttribute ("h", 900);
        ui->setAttribute ("tab", 2);
        ui->setAttribute ("keepContent", 0);
    }

    // Returned in binary form, ready to hand to restoreComponentState.
    return blockFromXml (state);
}

// The state once the plug-in's message thread has applied a restore: the same on two reads
// 50 ms apart.
std::unique_ptr<juce::XmlElement> settledStateOf (juce::AudioPluginInstance& plugin)
{
    // The first read. Each later read is compared with the read before it.
    auto state = pluginStateOf (plugin);

    // At most 100 rounds of 50 ms, so about 5 s of message loop before the function gives up
    // waiting for the state to settle.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        runMessageLoop (50);
        auto again = pluginStateOf (plugin);

        // Two reads in a row that are equivalent, with attribute order significant, count as
        // settled.
        if (state != nullptr && again != nullptr && again->isEquivalentTo (state.get(), false))
            break;

        // Otherwise the newer read becomes the reference. After the last attempt, whatever was
        // read last is returned, even if it has not settled, and the caller's comparison decides.
        state = std::move (again);
    }

    return state;
}

/** Whether the plug-in's message thread (its own, not this process's host loop) has handled what
    was posted to it so far. That thread handles its messages in order: a fresh instance restored
    now with a look that lacks the bar count saves the look without it until that thread has
    applied the restore and filled in the default; by then all posted before has been handled. */
bool pluginMessagesHandled()
{
    // A new marker instance on every call, destroyed on return. Its own state is never shared with
    // the plug-in under test.
    auto marker = loadKado();
    auto state = marker != nullptr ? pluginStateOf (*marker) : nullptr;

    if (state == nullptr || state->getChildByName ("VISUAL") == nullptr)
        return false;

    // Dropping sp_bars gives the marker a look that is visibly incomplete until the restore has
    // been applied.
    state->getChildByName ("VISUAL")->removeAttribute ("sp_bars");
    // Goes through the same host restore path as the project restores being waited for.
    restoreComponentState (*marker, blockFromXml (*state));

    // Waits with the default 20 s limit. It returns false if the bar count never reappears, and
    // every caller asserts on that.
    return runMessageLoopUntil ([&]
    {
        const auto now = pluginStateOf (*marker);
        const auto* look = now != nullptr ? now->getChildByName ("VISUAL") : nullptr;
        return look != nullptr && look->hasAttribute ("sp_bars");
    });
}

juce::String describe (const juce::XmlElement* state)
{
    return state != nullptr ? state->toString (juce::XmlElement::TextFormat().singleLine()).substring (0, 600)
                            : juce::String ("<none>");
}

//==============================================================================
// A host's audio thread: keeps processing blocks of noise with loud bursts through the plug-ins
// and counts blocks that did not come out as they went in. Holding `lock` stops it between
// blocks, as a host does while it prepares again or changes the layout.
class AudioThread
{
public:
    // The members are declared before thread, so lock, blockSize, the counters, plugins and pause
    // are all set before the thread starts inside the constructor body.
    AudioThread (std::vector<juce::AudioPluginInstance*> pluginsToRun, int initialBlockSize, int pauseMs = 5)
        : plugins (std::move (pluginsToRun)), blockSize (initialBlockSize), pause (pauseMs)
    {
        thread = std::thread ([this] { run(); });
    }

    // Stops and joins on destruction, so a test that leaves scope early never leaves the thread
    // running.
    ~AudioThread() { stop(); }

    void stop()
    {
        // Read at the top of each pass, so the pass already under way over all plug-ins finishes
        // first.
        stopFlag = true;

        // The joinable check makes a second stop, such as an explicit stop followed by the
        // destructor, do nothing.
        if (thread.joinable())
            thread.join();
    }

    // Held by run for one whole pass over every plug-in. A test that holds it knows that no
    // processBlock is running.
    std::mutex lock;
    int blockSize;   // at most maximumBlock; changed only while holding lock
    // blocks counts passes, not per-plug-in blocks. faults counts each channel, in each plug-in's
    // block, that differs from its input.
    std::atomic<int> blocks { 0 }, faults { 0 };

    // The capacity of the preallocated stores. Any blockSize set by a test must stay within it.
    static constexpr int maximumBlock = 4096;

private:
    void run()
    {
        // Allocated once, at the maximum size. The per-block buffers below only point into these
        // stores, so nothing is allocated per block.
        juce::AudioBuffer<float> inputStore (2, maximumBlock), outputStore (2, maximumBlock);
        juce::MidiBuffer midi;
        // A fixed seed gives the same noise sequence on every run.
        juce::Random rng (3);

        while (! stopFlag)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                // Out of every 50 passes, the first 5 are loud: passes 0 to 4 and 50 to 54 use
                // 0.9, all others 0.1.
                const auto level = blocks % 50 < 5 ? 0.9f : 0.1f;

                for (auto* plugin : plugins)
                {
                    // Clamped to between one and two channels, to fit the two-channel stores. A
                    // plug-in reporting no outputs still gets one channel.
                    const auto channels = juce::jlimit (1, 2, plugin->getTotalNumOutputChannels());
                    // These buffers refer to the store memory at the current blockSize and copy
                    // nothing.
                    juce::AudioBuffer<float> input (inputStore.getArrayOfWritePointers(), channels, blockSize);
                    juce::AudioBuffer<float> output (outputStore.getArrayOfWritePointers(), channels, blockSize);

                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            input.setSample (ch, i, level * (rng.nextFloat() * 2.0f - 1.0f));

                    // The output starts as an exact copy of the input, and the plug-in processes
                    // it in place.
                    for (int ch = 0; ch < channels; ++ch)
                        output.copyFrom (ch, 0, input, ch, 0, blockSize);

                    plugin->processBlock (output, midi);

                    // A bitwise comparison: any changed bit in a channel counts as one fault, so
                    // the plug-in is expected to leave the audio untouched.
                    for (int ch = 0; ch < channels; ++ch)
                        if (std::memcmp (output.getReadPointer (ch), input.getReadPointer (ch), (size_t) blockSize * sizeof (float)) != 0)
                            ++faults;
                }

                ++blocks;
            }

            // The pause happens after the lock is released, which gives the test thread a chance
            // to take the lock between passes. A pause of 0 runs passes back to back.
            if (pause > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (pause));
        }
    }

    // Not owned: the test keeps each plug-in alive until the thread has stopped.
    const std::vector<juce::AudioPluginInstance*> plugins;
    const int pause;
    std::atomic<bool> stopFlag { false };
    std::thread thread;
};

//==============================================================================
// Parameters

struct ParameterCase
{
    // id is the key of the PARAM element in the saved state. name is the text the host shows.
    const char* id;
    const char* name;
    // The top of the raw range, starting from 0. The normalised value is raw divided by maximum:
    // for example, raw 1.5 on a maximum of 2 is 0.75.
    float maximum;
};

// Six entries, the same count that isCompleteState requires in PARAMS.
const ParameterCase kParameters[] {
    { "react",      "Reactivity",       2.0f },
    { "react_bass", "Bass React",       2.0f },
    { "react_mid",  "Mid React",        2.0f },
    { "react_high", "High React",       2.0f },
    { "smoothing",  "Smoothing",        1.0f },
    { "kick_sens",  "Kick Sensitivity", 1.0f },
};

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // A linear search by host-facing name. It returns null when no parameter matches, and several
    // tests dereference the result directly.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (128) == name)
            return parameter;

    return nullptr;
}

juce::String percentTextFor (float rawValue)
{
    // Whole-percent text: raw 1.4142 gives 141.42, which rounds to "141 %".
    return juce::String (juce::roundToInt (rawValue * 100.0f)) + " %";
}

TEST (ValidationParameters, EveryValueReachesThePluginAndItsTextRoundTrips)
{
    auto plugin = loadKado();
    ASSERT_NE (plugin, nullptr);
    // Prepared so that processBlock can pass parameter changes on.
    plugin->prepareToPlay (48000.0, 64);

    // None of these lands near a rounding tie of the whole-percent text.
    const float values[] { 0.0f, 0.5f, 1.0f, 0.001f, 0.0731f, 0.333f, 0.7071f, 0.9f, 0.999f };

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (const auto value : values)
    {
        // setValue, unlike setValueNotifyingHost, changes only the value and does not send the
        // change back to a host.
        for (const auto& c : kParameters)
            findParameter (*plugin, c.name)->setValue (value);

        // The host hands parameter changes over with the next block.
        buffer.clear();
        // A block of silence, so only the parameter hand-over is exercised.
        plugin->processBlock (buffer, midi);

        const auto state = pluginStateOf (*plugin);
        ASSERT_TRUE (isCompleteState (state.get()));

        for (const auto& c : kParameters)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (value));
            auto* parameter = findParameter (*plugin, c.name);
            // Half of the 1 % raw step, in normalised units. For a maximum of 2 this is 0.005 / 2
            // = 0.0025, which allows the value to be snapped to the step.
            const auto halfStep = 0.005f / c.maximum;

            EXPECT_NEAR (parameter->getValue(), value, halfStep + 1.0e-6f);
            // The saved raw value may differ from value × maximum by at most half a raw step.
            EXPECT_NEAR (rawParameterIn (*state, c.id), value * c.maximum, 0.005f + 1.0e-5f);

            const auto text = parameter->getText (parameter->getValue(), 64);
            // For example, 0.0731 on Reactivity is raw 0.1462, which gives "15 %". On Smoothing
            // the same value is raw 0.0731, which gives "7 %".
            EXPECT_EQ (text, percentTextFor (value * c.maximum));

            // Text to value and back gives the same text, and the value is the text's number.
            const auto parsed = parameter->getValueForText (text);
            // Text to value and back must give the same text, so the host's display is stable.
            EXPECT_EQ (parameter->getText (parsed, 64), text);
            // "15 %" on Reactivity parses to a normalised value that, multiplied by 2, gives 0.15,
            // the text's integer divided by 100.
            EXPECT_NEAR (parsed * c.maximum, (float) text.getIntValue() / 100.0f, 1.0e-5f);
        }
    }

    // Matches the prepareToPlay above.
    plugin->releaseResources();
}

TEST (ValidationParameters, OutOfRangeValuesFromTheHostAreClamped)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    struct OddValue
    {
        float sent;
        // NaN is used as a marker here, because no exact expected value makes sense for a NaN
        // input.
        float normalised;   // what the plug-in keeps; NaN: any value in range, never NaN
    };

    // Below-range and minus-infinity values clamp to 0, above-range and plus-infinity values clamp
    // to 1. For example, 1.5 sent to Reactivity should be saved as raw 2.0.
    const OddValue oddValues[] { { -0.5f, 0.0f }, { 1.5f, 1.0f }, { inf, 1.0f }, { -inf, 0.0f }, { nan, nan } };

    auto plugin = loadKado();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> input (2, 64), buffer (2, 64);
    juce::MidiBuffer midi;
    juce::Random rng (21);

    for (const auto& odd : oddValues)
    {
        SCOPED_TRACE ("sent " + juce::String (odd.sent));

        // All six parameters get the same odd value before the blocks run.
        for (const auto& c : kParameters)
            findParameter (*plugin, c.name)->setValue (odd.sent);

        // Four blocks per value. Each must come out bit for bit equal to its input despite the
        // parameter values.
        for (int block = 0; block < 4; ++block)
        {
            // Uniform noise between -0.5 and 0.5, with a fixed seed of 21.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    input.setSample (ch, i, rng.nextFloat() - 0.5f);

            // makeCopyOf gives buffer its own copy of the input, so input stays untouched as the
            // reference.
            buffer.makeCopyOf (input);
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), 64 * sizeof (float)), 0);
        }

        const auto state = pluginStateOf (*plugin);
        ASSERT_TRUE (isCompleteState (state.get()));

        // A NaN would otherwise reach the editor's drawing and be saved with the project.
        for (const auto& c : kParameters)
        {
            const auto raw = rawParameterIn (*state, c.id);

            // In the NaN case, any saved value in range passes. A saved NaN fails both
            // comparisons, because comparisons with NaN are always false.
            if (std::isnan (odd.normalised))
                EXPECT_TRUE (raw >= 0.0f && raw <= c.maximum) << c.id << " keeps " << raw;
            else
                EXPECT_EQ (raw, odd.normalised * c.maximum) << c.id;
        }
    }

    plugin->releaseResources();
}

TEST (ValidationParameters, ParameterTextsInASavedStateAreReadIntoRange)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    struct SavedValue
    {
        const char* text;
        // NaN, as above, means any value in range is accepted.
        float raw;          // NaN: any value in range, never NaN
        // When true, the expected raw value is the parameter's maximum, whatever raw holds.
        bool atMaximum;     // instead of raw
    };

    // Texts as they could appear in a saved file: below range ("-3"), huge or infinite (clamped to
    // the maximum), not a number, not numeric, and empty. Non-numeric and empty texts are expected
    // to give 0.
    const SavedValue savedValues[] {
        { "0.25", 0.25f, false }, { "-3", 0.0f, false }, { "1e30", 0.0f, true }, { "inf", 0.0f, true },
        { "nan", nan, false },    { "abc", 0.0f, false }, { "", 0.0f, false },
    };

    auto plugin = loadKado();
    ASSERT_NE (plugin, nullptr);
    // The defaults serve as the template for each saved state.
    const auto defaults = pluginStateOf (*plugin);
    ASSERT_TRUE (isCompleteState (defaults.get()));

    for (const auto& saved : savedValues)
    {
        SCOPED_TRACE (juce::String ("value=\"") + saved.text + "\"");
        // A fresh copy of the defaults for each case, so one case's values never carry over into
        // the next.
        juce::XmlElement state (*defaults);

        // Every PARAM gets the same text, so all six parameters are checked against the same
        // input.
        for (auto* param : state.getChildByName ("PARAMS")->getChildWithTagNameIterator ("PARAM"))
            param->setAttribute ("value", saved.text);

        restoreComponentState (*plugin, blockFromXml (state));
        // Waits until the plug-in's thread has applied this restore before reading the values.
        ASSERT_TRUE (pluginMessagesHandled());

        // What the plug-in now runs with, as the host sees it.
        for (const auto& c : kParameters)
        {
            // Converts back to raw. "0.25" on Reactivity should run at a normalised value of
            // 0.125, which is raw 0.25.
            const auto raw = findParameter (*plugin, c.name)->getValue() * c.maximum;

            if (std::isnan (saved.raw))
                EXPECT_TRUE (raw >= 0.0f && raw <= c.maximum) << c.id << " runs with " << raw;
            else
                EXPECT_NEAR (raw, saved.atMaximum ? c.maximum : saved.raw, 1.0e-6f) << c.id;
        }
    }
}

TEST (ValidationParameters, TypedTextsParseAsPercentages)
{
    struct TextCase
    {
        const char* name;
        const char* text;
        float normalised;
    };

    // Percent texts map to raw, then to normalised: "50 %" on Reactivity is raw 0.5, divided by 2
    // gives 0.25. "150%" on Mid React works without the space, giving 0.75. "75" without a sign on
    // Smoothing gives 0.75.
    const TextCase cases[] {
        { "Smoothing",        "50 %",   0.5f },
        { "Kick Sensitivity", "50 %",   0.5f },
        { "Reactivity",       "50 %",   0.25f },
        { "Reactivity",       "200 %",  1.0f },
        { "Bass React",       "0 %",    0.0f },
        { "Mid React",        "150%",   0.75f },
        { "High React",       "12.34 %", 0.06f }, // snapped to the 1 % step: 0.12
        { "Smoothing",        "75",     0.75f },
        { "Smoothing",        "  12 %", 0.12f },
        { "Kick Sensitivity", "250 %",  1.0f },   // beyond the range: clamped
        { "Reactivity",       "-30 %",  0.0f },
        { "Smoothing",        "abc",    0.0f },   // no number at all
        { "Kick Sensitivity", "",       0.0f },
    };

    auto plugin = loadKado();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " \"" + c.text + "\"");
        auto* parameter = findParameter (*plugin, c.name);
        ASSERT_NE (parameter, nullptr);
        // getValueForText returns the normalised value, so the expected values in the table are
        // already divided by each parameter's maximum.
        EXPECT_NEAR (parameter->getValueForText (c.text), c.normalised, 1.0e-5f);
    }
}

//==============================================================================
// State

class ValidationState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test in this fixture starts with a new instance that has been restored to the
        // changed state.
        plugin = loadKado();
        ASSERT_NE (plugin, nullptr);

        const auto defaults = pluginStateOf (*plugin);
        ASSERT_TRUE (isCompleteState (defaults.get()));
        // changedBlock keeps the exact bytes, for tests that restore them again.
        changedBlock = changedStateFrom (*defaults);

        restoreComponentState (*plugin, changedBlock);
        // changed holds the state once the plug-in's thread has applied the restore. Tests compare
        // against it rather than against the block.
        changed = settledStateOf (*plugin);
        ASSERT_TRUE (isCompleteState (changed.get()));
        // Must differ from the defaults, so that a later comparison against changed cannot pass by
        // falling back to the defaults.
        ASSERT_FALSE (changed->isEquivalentTo (defaults.get(), false));
        // The saved raw value comes back exactly as written, not rounded to the 1 % step.
        ASSERT_NEAR (rawParameterIn (*changed, "react"), 1.37f, 1.0e-6f);
        ASSERT_EQ (changed->getStringAttribute ("preset"), juce::String::fromUTF8 ("Validation \xc3\xa9t\xc3\xa9"));
        ASSERT_EQ (changed->getChildByName ("UI")->getIntAttribute ("w"), 1500);
        ASSERT_EQ (changed->getChildByName ("VISUAL")->getStringAttribute ("t1_text"),
                   juce::String::fromUTF8 ("N\xc3\xa4" "chte & <Tage> \"17\""));
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::MemoryBlock changedBlock;
    std::unique_ptr<juce::XmlElement> changed;
};

TEST_F (ValidationState, AFreshInstanceRestoredFromAnotherThreadMatches)
{
    // The full host state, wrapper XML included, as a project would store it.
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);

    auto fresh = loadKado();
    ASSERT_NE (fresh, nullptr);

    // The host's restore takes the message-thread lock, so it completes only while the message
    // loop keeps running.
    std::atomic<bool> done { false };
    // The restore runs on a second thread, as a host loading a project off its UI thread would.
    std::thread restorer ([&]
    {
        fresh->setStateInformation (hostState.getData(), (int) hostState.getSize());
        done = true;
    });

    // Runs the message loop here while the restorer waits for the message-thread lock. Without
    // this loop, the restore could not finish.
    const auto finished = runMessageLoopUntil ([&] { return done.load(); });
    // Joined before asserting, so that a joinable std::thread is never destroyed while still
    // running.
    restorer.join();
    ASSERT_TRUE (finished);

    const auto restored = settledStateOf (*fresh);
    // Compared with attribute order significant, against the state the fixture settled on.
    EXPECT_TRUE (restored != nullptr && restored->isEquivalentTo (changed.get(), false))
        << describe (restored.get());

    // Host-visible values must match exactly, not just within a tolerance.
    for (const auto& c : kParameters)
        EXPECT_EQ (findParameter (*fresh, c.name)->getValue(), findParameter (*plugin, c.name)->getValue()) << c.name;
}

TEST_F (ValidationState, GarbageNeverChangesAnything)
{
    const auto valid = changedBlock;
    // The valid block minus its 8-byte header and trailing zero, which is the length of the XML
    // text.
    const auto textLength = (int) valid.getSize() - 9;

    const auto bytes = [] (std::initializer_list<int> list)
    {
        juce::MemoryBlock block;
        for (const auto b : list)
        {
            const auto byte = (char) b;
            block.append (&byte, 1);
        }
        return block;
    };

    // Seeded, so every random case is the same on every run.
    const auto random = [] (int size, juce::int64 seed)
    {
        juce::Random rng (seed);
        juce::MemoryBlock block ((size_t) size);
        rng.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    };

    // A prefix of the valid block, cut at the given byte count.
    const auto truncated = [&valid] (int size) { return juce::MemoryBlock (valid.getData(), (size_t) size); };

    // Builds the framework's header by hand: the "VC2!" magic, then a length written as a 32-bit
    // int. The length is chosen freely, so it can disagree with the payload.
    const auto withHeader = [] (juce::uint32 length, const juce::MemoryBlock& payload)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) length);
        out.write (payload.getData(), payload.getSize());
        return out.getMemoryBlock();
    };

    // Includes the terminating zero, as the framework's writer does.
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t) + 1); };

    struct GarbageCase
    {
        const char* name;
        juce::MemoryBlock block;
    };

    // Short and empty inputs, the valid block cut at several points, headers whose length field is
    // 0, negative (0x80000010 read as an int) or far beyond the data, random bytes, runs of 0 and
    // 0xff, and a well-formed XML state with another root tag.
    const GarbageCase cases[] {
        { "empty",                         {} },
        { "one byte",                      bytes ({ 0x56 }) },
        { "magic only",                    bytes ({ 'V', 'C', '2', '!' }) },
        { "header, no text",               truncated (8) },
        { "header and one byte",           truncated (9) },
        { "cut in the declaration",        truncated (30) },
        { "cut in the middle",             truncated (8 + textLength / 2) },
        { "cut before the last tag ends",  truncated (8 + textLength - 12) },
        { "length 0",                      withHeader (0, text ("<ZOVSTATE/>")) },
        { "negative length",               withHeader (0x80000010u, text ("<ZOVSTATE/>")) },
        { "length past the end, cut text", withHeader (0x7fffffffu, juce::MemoryBlock (valid.begin() + 8, (size_t) textLength / 3)) },
        { "text that is not XML",          withHeader (21, text ("this is not XML at all")) },
        { "random text after the header",  withHeader (4000, random (4000, 7)) },
        { "random 16 bytes",               random (16, 1) },
        { "random 1000 bytes",             random (1000, 2) },
        { "random 64 KiB",                 random (65536, 3) },
        { "zeros",                         juce::MemoryBlock (4096, true) },
        { "0xff",                          [] { juce::MemoryBlock b (4096); b.fillWith (0xff); return b; }() },
        { "foreign XML root",              blockFromXml (juce::XmlElement ("PLUGINSTATE")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case goes through the host's restore path, like a project file.
        restoreComponentState (*plugin, c.block);
        // Waits until anything the restore posted to the plug-in's thread has been handled, before
        // looking.
        ASSERT_TRUE (pluginMessagesHandled());

        const auto after = pluginStateOf (*plugin);
        // The state must still equal the settled changed state exactly.
        EXPECT_TRUE (after != nullptr && after->isEquivalentTo (changed.get(), false)) << describe (after.get());
        // Reactivity must still run at 1.37 raw, which is 0.685 normalised.
        EXPECT_NEAR (findParameter (*plugin, "Reactivity")->getValue(), 1.37f / 2.0f, 1.0e-6f);
    }
}

TEST_F (ValidationState, SetterAndGetterOnTwoThreadsWhileAudioRuns)
{
    // The defaults come from a separate, throwaway instance, because this fixture's plug-in
    // already holds the changed state.
    const auto defaultsBlock = [this]
    {
        auto fresh = loadKado();
        return fresh != nullptr ? blockFromXml (*pluginStateOf (*fresh)) : juce::MemoryBlock();
    }();
    ASSERT_FALSE (defaultsBlock.isEmpty());

    // Straight at the plug-in's component: the framework's host would serialise the two calls
    // through the message-thread lock.
    auto* component = static_cast<Steinberg::Vst::IComponent*> (plugin->getPlatformSpecificData());
    // Null would mean the instance exposes no VST3 component.
    ASSERT_NE (component, nullptr);

    // Prepared, so the audio thread below processes real blocks during the state calls.
    plugin->prepareToPlay (48000.0, 256);

    // 300 restores, alternating between the defaults (even i) and the changed state (odd i). The
    // last one, i = 299, restores the changed state.
    constexpr int numRestores = 300;
    std::atomic<bool> setterDone { false }, getterDone { false };
    std::atomic<int> incompleteStates { 0 }, failedCalls { 0 }, gets { 0 };

    std::thread setter ([&]
    {
        for (int i = 0; i < numRestores; ++i)
        {
            auto block = (i % 2 == 0 ? defaultsBlock : changedBlock);
            Steinberg::MemoryStream stream (block.getData(), (Steinberg::TSize) block.getSize());

            // Any result other than kResultTrue counts as a failure.
            if (component->setState (&stream) != Steinberg::kResultTrue)
                ++failedCalls;
        }

        setterDone = true;
    });

    std::thread getter ([&]
    {
        // Reads for as long as the setter runs, so the number of reads varies from run to run and
        // is reported with the result.
        while (! setterDone)
        {
            Steinberg::MemoryStream stream;

            if (component->getState (&stream) != Steinberg::kResultTrue)
                ++failedCalls;

            // Any read that does not parse into a complete state counts as incomplete.
            const auto state = juce::AudioProcessor::getXmlFromBinary (stream.getData(), (int) stream.getSize());

            if (! isCompleteState (state.get()))
                ++incompleteStates;

            ++gets;
        }

        getterDone = true;
    });

    // Runs back to back, with no pause, for as long as the state calls run.
    AudioThread audio ({ plugin.get() }, 256, 0);

    // Allows 60 s, because both threads may post work that only this loop can handle.
    const auto finished = runMessageLoopUntil ([&] { return setterDone && getterDone; }, 60000);
    setter.join();
    getter.join();
    // Stopped before the checks and before releaseResources, so no block runs during the release.
    audio.stop();
    ASSERT_TRUE (finished);

    EXPECT_EQ (failedCalls.load(), 0);
    EXPECT_EQ (incompleteStates.load(), 0) << "of " << gets.load() << " states read";
    EXPECT_EQ (audio.faults.load(), 0);
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_GT (gets.load(), 0);

    // The last restore (the changed state) wins once the message loop has run.
    const auto after = settledStateOf (*plugin);
    // i = 299 restored the changed state, so that is what must remain once the loop has run.
    EXPECT_TRUE (after != nullptr && after->isEquivalentTo (changed.get(), false)) << describe (after.get());

    plugin->releaseResources();
}

//==============================================================================
// Bus layouts

juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    // One input bus and one output bus with the given channel sets.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
};

// The only layouts the tests expect to be accepted. Processing tests run once per layout.
const LayoutCase kAcceptedLayouts[] {
    { "mono/mono",     juce::AudioChannelSet::mono(),   juce::AudioChannelSet::mono() },
    { "stereo/stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
};

TEST (ValidationLayouts, RefusedLayoutsStayRefusedAndLeaveTheLayoutAlone)
{
    // Unequal channel counts, and anything wider than stereo.
    const LayoutCase refused[] {
        { "mono/stereo",   juce::AudioChannelSet::mono(),           juce::AudioChannelSet::stereo() },
        { "stereo/mono",   juce::AudioChannelSet::stereo(),         juce::AudioChannelSet::mono() },
        { "LCR/LCR",       juce::AudioChannelSet::createLCR(),      juce::AudioChannelSet::createLCR() },
        { "quad/quad",     juce::AudioChannelSet::quadraphonic(),   juce::AudioChannelSet::quadraphonic() },
        { "5.1/5.1",       juce::AudioChannelSet::create5point1(),  juce::AudioChannelSet::create5point1() },
        { "7.1/7.1",       juce::AudioChannelSet::create7point1(),  juce::AudioChannelSet::create7point1() },
        { "stereo/5.1",    juce::AudioChannelSet::stereo(),         juce::AudioChannelSet::create5point1() },
    };

    auto plugin = loadKado();
    ASSERT_NE (plugin, nullptr);

    // Twice over every accepted layout, so a refusal is not a leftover of the layout before it.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& current : kAcceptedLayouts)
        {
            // Each accepted layout is set first, so the refusals are tested starting from both of
            // them.
            ASSERT_TRUE (plugin->setBusesLayout (makeLayout (current.input, current.output))) << current.name;

            for (const auto& c : refused)
            {
                SCOPED_TRACE (juce::String (c.name) + " while " + current.name);
                // Both the query and the attempt to set the layout must say no.
                EXPECT_FALSE (plugin->checkBusesLayoutSupported (makeLayout (c.input, c.output)));
                EXPECT_FALSE (plugin->setBusesLayout (makeLayout (c.input, c.output)));
                // The layout set just before must still be in force after the refusal.
                EXPECT_TRUE (plugin->getBusesLayout() == makeLayout (current.input, current.output));
            }
        }
    }
}

TEST (ValidationLayouts, DisabledBusesProcessWithoutNoise)
{
    const auto disabled = juce::AudioChannelSet::disabled();
    const auto stereo = juce::AudioChannelSet::stereo();

    const LayoutCase cases[] {
        { "input disabled",  disabled, stereo },
        { "output disabled", stereo,   disabled },
        { "both disabled",   disabled, disabled },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = loadKado();
        ASSERT_NE (plugin, nullptr);

        // The layout may be refused. After a refusal, the instance must still report the
        // stereo/stereo layout it loaded with.
        if (! plugin->setBusesLayout (makeLayout (c.input, c.output)))
        {
            // A host may refuse; the plug-in must then still work in its previous layout.
            EXPECT_TRUE (plugin->getBusesLayout() == makeLayout (stereo, stereo));
            continue;
        }

        plugin->prepareToPlay (44100.0, 512);

        // Always two channels, whatever the layout, so channels the plug-in does not use also hold
        // noise.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random rng (5);

        for (int block = 0; block < 20; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);

            // With no input channels, every enabled output channel must come out silent. With
            // input, nothing is checked during these blocks.
            plugin->processBlock (buffer, midi);

            // With no input, what reaches an enabled output is silence, never what the buffer held.
            for (int ch = 0; ch < plugin->getTotalNumOutputChannels(); ++ch)
                if (plugin->getTotalNumInputChannels() == 0)
                    EXPECT_EQ (buffer.getMagnitude (ch, 0, 512), 0.0f) << "channel " << ch;
        }

        plugin->releaseResources();

        // Back to stereo: the plug-in passes audio through again.
        ASSERT_TRUE (plugin->setBusesLayout (makeLayout (stereo, stereo)));
        // Prepared again after the layout change, as a host does.
        plugin->prepareToPlay (44100.0, 512);

        juce::AudioBuffer<float> input (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                input.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);

        buffer.makeCopyOf (input);
        plugin->processBlock (buffer, midi);

        // The plug-in must pass audio through bit for bit again, so the disabled layout left
        // nothing behind.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), 512 * sizeof (float)), 0);

        plugin->releaseResources();
    }
}

//==============================================================================
// Processing

enum class Signal { silence, fullScaleNoise, denormals, nonFinite };

template <typename Sample>
void fillSignal (juce::AudioBuffer<Sample>& buffer, Signal signal, juce::Random& rng)
{
    using Limits = std::numeric_limits<Sample>;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // A random sign is drawn for every sample, even for signals that do not use it, so the
            // generator's sequence depends only on the signal type.
            const auto sign = rng.nextBool() ? Sample (1) : Sample (-1);

            switch (signal)
            {
                case Signal::silence:        data[i] = Sample (0); break;
                // Every 17th sample (0, 17, 34, ...) is exactly ±1, full scale. The others are
                // uniform between -1 and 1.
                case Signal::fullScaleNoise: data[i] = i % 17 == 0 ? sign : Sample (rng.nextDouble() * 2.0 - 1.0); break;
                // The smallest denormal, multiplied by 1 to 1000. For both float and double, this
                // stays below the smallest normal value.
                case Signal::denormals:      data[i] = sign * Limits::denorm_min() * Sample (1 + rng.nextInt (1000)); break;
                case Signal::nonFinite:
                {
                    const Sample specials[] { Limits::quiet_NaN(), -Limits::quiet_NaN(), Limits::infinity(),
                                              -Limits::infinity(), Limits::max(), Limits::lowest(), Sample (0.25) };
                    // nextInt (7) picks one of the seven entries: signed NaNs, infinities, the
                    // largest values and one ordinary value.
                    data[i] = specials[rng.nextInt (7)];
                    break;
                }
            }
        }
    }
}

template <typename Sample>
bool identical (const juce::AudioBuffer<Sample>& a, const juce::AudioBuffer<Sample>& b, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), (size_t) a.getNumSamples() * sizeof (Sample)) != 0)
            return false;

    return true;
}

// Every block size and signal passes through bit for bit: NaNs, infinities and denormals included.
template <typename Sample>
void expectPassThrough (juce::AudioPluginInstance& plugin, const std::vector<int>& blockSizes, juce::Random& rng,
                        bool bypassed = false)
{
    // Buffers are sized to the output count, which is the same as the input count in both accepted
    // layouts.
    const auto numChannels = plugin.getTotalNumOutputChannels();
    juce::MidiBuffer midi;
    int blockIndex = 0;

    for (const auto size : blockSizes)
    {
        // The signal cycles per block: silence, noise, denormals, non-finite, then silence again
        // at the fifth block.
        const auto signal = static_cast<Signal> (blockIndex++ % 4);
        // New buffers for each block size. A size of 0 gives empty buffers, which must pass
        // through too.
        juce::AudioBuffer<Sample> input (numChannels, size), buffer (numChannels, size);
        fillSignal (input, signal, rng);
        buffer.makeCopyOf (input);

        // The bypassed path uses the processor's own bypass processing, not processBlock.
        if (bypassed)
            plugin.processBlockBypassed (buffer, midi);
        else
            plugin.processBlock (buffer, midi);

        EXPECT_TRUE (identical (buffer, input, numChannels))
            << "block of " << size << " samples, signal " << (int) signal << (bypassed ? ", bypassed" : "");
    }
}

std::vector<int> blockSizesUpTo (int maximum, juce::Random& rng)
{
    std::vector<int> sizes;

    // Edge sizes up to the maximum. For a maximum of 64, these are 0, 1, 2, 3, 63 and 64.
    for (const auto size : { 0, 1, 2, 3, 63, 64, 511, 512, 1023, 4096 })
        if (size <= maximum)
            sizes.push_back (size);

    // Then 24 random sizes between 1 and the maximum, since nextInt (maximum) gives 0 to maximum -
    // 1.
    for (int i = 0; i < 24; ++i)
        sizes.push_back (1 + rng.nextInt (maximum));

    return sizes;
}

TEST (ValidationProcessing, EveryRateBlockSizePrecisionAndLayoutPassesAudioThrough)
{
    const double sampleRates[] { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const juce::AudioProcessor::ProcessingPrecision precisions[] { juce::AudioProcessor::singlePrecision,
                                                                   juce::AudioProcessor::doublePrecision };
    constexpr int maximumBlock = 4096;

    for (const auto& layout : kAcceptedLayouts)
    {
        auto plugin = loadKado();
        ASSERT_NE (plugin, nullptr);
        // Both precisions must be supported, or the double half of the loop would not exercise
        // double processing.
        ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());
        ASSERT_TRUE (plugin->setBusesLayout (makeLayout (layout.input, layout.output)));

        for (const auto precision : precisions)
        {
            for (const auto rate : sampleRates)
            {
                SCOPED_TRACE (juce::String (layout.name) + (precision == juce::AudioProcessor::doublePrecision ? " double " : " float ")
                              + juce::String (rate) + " Hz");

                // Set before prepareToPlay, which is where the processor takes on the precision.
                plugin->setProcessingPrecision (precision);
                plugin->prepareToPlay (rate, maximumBlock);
                // One output channel for mono and two for stereo, matching the layout just set.
                ASSERT_EQ (plugin->getTotalNumOutputChannels(), layout.output.size());

                // The seed is the rate, plus 1 for double: 48000 Hz double uses 48001. Each
                // combination is reproducible and different from the others.
                juce::Random rng ((juce::int64) rate + (precision == juce::AudioProcessor::doublePrecision ? 1 : 0));
                const auto sizes = blockSizesUpTo (maximumBlock, rng);

                if (precision == juce::AudioProcessor::doublePrecision)
                    expectPassThrough<double> (*plugin, sizes, rng);
                else
                    expectPassThrough<float> (*plugin, sizes, rng);

                plugin->releaseResources();
            }
        }
    }
}

TEST (ValidationProcessing, PrepareReleaseResetOfflineAndTheHostBypass)
{
    struct Cycle
    {
        // Rates and maximum block sizes vary from cycle to cycle, including a maximum of 1 and an
        // odd 33.
        double rate;
        int maximumBlock;
        // When false, the next cycle prepares again without a release in between.
        bool release;   // whether the host releases before the next prepare
        bool offline;
        juce::AudioProcessor::ProcessingPrecision precision;
    };

    // Cycles 2 and 5 leave the plug-in prepared, so cycles 3 and 6 start from a prepared state
    // unless the check below releases it.
    const Cycle cycles[] {
        { 44100.0, 512,  true,  false, juce::AudioProcessor::singlePrecision },
        { 96000.0, 64,   false, false, juce::AudioProcessor::singlePrecision },
        { 48000.0, 1,    true,  true,  juce::AudioProcessor::singlePrecision },
        { 88200.0, 4096, true,  false, juce::AudioProcessor::doublePrecision },
        { 44100.0, 33,   false, true,  juce::AudioProcessor::doublePrecision },
        { 48000.0, 512,  true,  false, juce::AudioProcessor::singlePrecision },
    };

    auto plugin = loadKado();
    ASSERT_NE (plugin, nullptr);
    juce::Random rng (99);

    for (const auto& cycle : cycles)
    {
        SCOPED_TRACE (juce::String (cycle.rate) + " Hz, " + juce::String (cycle.maximumBlock) + " samples"
                      + (cycle.offline ? ", offline" : ""));

        // Releases only when precision or offline mode changes. Cycle 3 follows the unreleased
        // cycle 2 and turns offline, so it releases first. Cycle 6 follows cycle 5 and changes
        // both, so it releases as well.
        if (plugin->isUsingDoublePrecision() != (cycle.precision == juce::AudioProcessor::doublePrecision)
            || plugin->isNonRealtime() != cycle.offline)
            plugin->releaseResources();

        plugin->setProcessingPrecision (cycle.precision);
        plugin->setNonRealtime (cycle.offline);
        plugin->prepareToPlay (cycle.rate, cycle.maximumBlock);

        // The same list of sizes is used for all three passes in the cycle.
        const auto sizes = blockSizesUpTo (cycle.maximumBlock, rng);

        // Processed, then bypassed, then processed again. The audio must pass unchanged both into
        // and out of bypass.
        for (const bool bypassed : { false, true, false })
        {
            if (cycle.precision == juce::AudioProcessor::doublePrecision)
                expectPassThrough<double> (*plugin, sizes, rng, bypassed);
            else
                expectPassThrough<float> (*plugin, sizes, rng, bypassed);

            // A reset between passes must not change what passes through.
            plugin->reset(); // a host's flush between passes
        }

        if (cycle.release)
        {
            plugin->releaseResources();
            // Calling it twice checks that a repeated release does nothing.
            plugin->releaseResources(); // a second release is harmless
        }
    }

    // Cycles 2 and 5 end without a release, so this final call covers whichever cycle ends
    // prepared.
    plugin->releaseResources();
}

//==============================================================================
// Editor

// The host's side of an open plug-in window: the framework's VST3 view inside a desktop window.
struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        window.setUsingNativeTitleBar (false);
        // The window does not own the editor: the unique_ptr does. true sizes the window to the
        // editor's bounds.
        window.setContentNonOwned (editor.get(), true);
        window.addToDesktop();
        window.setVisible (true);
    }

    ~OpenEditor()
    {
        // Detached before the editor is deleted, so the window never holds a pointer to a deleted
        // component.
        window.clearContentComponent();
        editor.reset();
    }

    // Declared before window, so the window is destroyed first if the destructor body did not
    // already clear it.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // No title-bar buttons: the last argument is 0.
    juce::DocumentWindow window { "KADO", juce::Colours::black, 0 };
};

juce::Rectangle<int> savedEditorSize (juce::AudioPluginInstance& plugin)
{
    const auto state = pluginStateOf (plugin);
    const auto* ui = state != nullptr ? state->getChildByName ("UI") : nullptr;
    // Only width and height, at the origin, which is how getLocalBounds reports the editor. An
    // empty rectangle is returned when the state or its UI element is missing.
    return ui != nullptr ? juce::Rectangle<int> (ui->getIntAttribute ("w"), ui->getIntAttribute ("h"))
                         : juce::Rectangle<int>();
}

void expectAudioKeepsRunning (const AudioThread& audio, const char* when)
{
    // Passes once the audio thread has completed at least one more pass than it had at this call,
    // within 20 s.
    const auto before = audio.blocks.load();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return audio.blocks.load() > before; })) << "audio stalled " << when;
}

TEST (ValidationEditor, OpensResizesRestoresAndClosesWhileAudioRuns)
{
    auto plugin = loadKado();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    const auto defaults = pluginStateOf (*plugin);
    ASSERT_TRUE (isCompleteState (defaults.get()));
    const auto defaultsBlock = blockFromXml (*defaults);
    // Restored during the first opening. The defaults are restored during the second.
    const auto changedBlock = changedStateFrom (*defaults);

    // Prepared before the audio thread starts, so its blocks are real processing.
    plugin->prepareToPlay (48000.0, 480);
    AudioThread audio ({ plugin.get() }, 480);
    // More than 10 passes confirms that audio runs before any editor exists.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return audio.blocks > 10; }));

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE ("opening " + juce::String (opening + 1));
        // Read before the editor exists. The editor must open at whatever size the state holds at
        // this moment.
        const auto sizeToOpenAt = savedEditorSize (*plugin);

        auto open = std::make_unique<OpenEditor> (*plugin);
        auto* editor = open->editor.get();
        ASSERT_NE (editor, nullptr);
        // The host's instance must track the editor it handed out.
        EXPECT_EQ (plugin->getActiveEditor(), editor);

        // The plug-in's view is attached and has told the host its size: the size its state keeps.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->getLocalBounds() == sizeToOpenAt; }));
        // Waits for the plug-in's own thread as well as this loop, before reading the size again.
        ASSERT_TRUE (pluginMessagesHandled());
        zov::deliverPostedMessages();
        // Measured only after all pending messages have been handled, so a late resize would show
        // up as a difference.
        const auto opened = editor->getLocalBounds();
        EXPECT_EQ (opened, sizeToOpenAt);

        expectAudioKeepsRunning (audio, "with the editor open");

        // Automation while the editor shows the parameters, values outside the range and a value
        // that is not a number included.
        const float automation[] { 0.0f, 1.0f, 0.25f, 1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 0.75f, 0.5f };

        // Each value, including NaN and the out-of-range values, goes to all six parameters. The
        // test then waits for the plug-in's thread before sending the next value.
        for (const auto value : automation)
        {
            for (const auto& c : kParameters)
                findParameter (*plugin, c.name)->setValue (value);

            ASSERT_TRUE (pluginMessagesHandled());
        }

        expectAudioKeepsRunning (audio, "after automation");

        // 160 pixels wider and 90 taller than the size it opened at. An editor opened at 1000×600
        // would ask for 1160×690.
        const juce::Rectangle<int> requested (opened.getWidth() + 160, opened.getHeight() + 90);
        editor->setSize (requested.getWidth(), requested.getHeight());
        // The new size must reach the saved UI width and height, so a project saved now keeps it.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return savedEditorSize (*plugin) == requested; }));
        ASSERT_TRUE (pluginMessagesHandled());
        zov::deliverPostedMessages();

        EXPECT_EQ (editor->getLocalBounds(), requested);
        EXPECT_EQ (savedEditorSize (*plugin), requested);

        // A restore while the editor is open, from the host's UI thread the first time and from
        // another thread the second: the window keeps its size, the look follows the state.
        const auto& block = opening == 0 ? changedBlock : defaultsBlock;

        // The first opening restores on this thread, which is the host's message thread. The
        // second restores from another thread while this loop runs.
        if (opening == 0)
        {
            restoreComponentState (*plugin, block);
        }
        else
        {
            std::atomic<bool> done { false };
            // done is set only after the restore returns. The loop below keeps dispatching until
            // then.
            std::thread restorer ([&] { restoreComponentState (*plugin, block); done = true; });
            EXPECT_TRUE (runMessageLoopUntil ([&] { return done.load(); }));
            restorer.join();
        }

        ASSERT_TRUE (pluginMessagesHandled());
        zov::deliverPostedMessages();
        // The window keeps the size the user chose, whatever UI values the restored block carries.
        EXPECT_EQ (editor->getLocalBounds(), requested);

        // The expected look and preset are read from the very block that was restored.
        const auto expected = parseBlock (block);
        const auto after = settledStateOf (*plugin);
        ASSERT_NE (after, nullptr);
        // Only the look and the preset are compared. The UI element is left out, because the
        // window keeps its size.
        EXPECT_TRUE (after->getChildByName ("VISUAL")->isEquivalentTo (expected->getChildByName ("VISUAL"), false));
        EXPECT_EQ (after->getStringAttribute ("preset"), expected->getStringAttribute ("preset"));

        expectAudioKeepsRunning (audio, "after a restore");

        // Closed while audio still runs.
        open.reset();
        // Waits until the close has been handled on the plug-in's thread, then checks that the
        // instance no longer reports an editor.
        ASSERT_TRUE (pluginMessagesHandled());
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        expectAudioKeepsRunning (audio, "after the editor closed");
    }

    // Stopped before the release, so no block runs while resources are freed.
    audio.stop();
    EXPECT_EQ (audio.faults.load(), 0);
    plugin->releaseResources();
}

TEST (ValidationEditor, TwoInstancesWithEditorsOpenThroughRateAndLayoutChanges)
{
    auto first = loadKado();
    auto second = loadKado();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // The second is not prepared until the first change: its editor opens on an idle plug-in,
    // and the host's calls into it do nothing until then.
    first->prepareToPlay (44100.0, 512);
    // Both instances are processed in every pass, the unprepared second one included.
    AudioThread audio ({ first.get(), second.get() }, 512);

    auto firstEditor = std::make_unique<OpenEditor> (*first);
    auto secondEditor = std::make_unique<OpenEditor> (*second);
    ASSERT_NE (firstEditor->editor, nullptr);
    ASSERT_NE (secondEditor->editor, nullptr);
    // Each editor must open at its own instance's saved size.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return firstEditor->editor->getLocalBounds() == savedEditorSize (*first)
                                                  && secondEditor->editor->getLocalBounds() == savedEditorSize (*second); }));
    ASSERT_TRUE (pluginMessagesHandled());
    zov::deliverPostedMessages();

    EXPECT_EQ (firstEditor->editor->getLocalBounds(), savedEditorSize (*first));
    EXPECT_EQ (secondEditor->editor->getLocalBounds(), savedEditorSize (*second));
    expectAudioKeepsRunning (audio, "with two editors open");

    struct Change
    {
        double rate;
        int blockSize;
        // Applied only to the first instance, with the same set on input and output. The second
        // keeps its loaded layout throughout.
        juce::AudioChannelSet firstLayout;
    };

    // The host stops audio, prepares again (and changes the layout), and goes on, while both
    // editors keep drawing.
    const Change changes[] {
        { 96000.0, 128,  juce::AudioChannelSet::stereo() },
        { 48000.0, 1,    juce::AudioChannelSet::mono() },
        { 88200.0, 4096, juce::AudioChannelSet::mono() },
        { 44100.0, 333,  juce::AudioChannelSet::stereo() },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (juce::String (change.rate) + " Hz, " + juce::String (change.blockSize) + " samples");

        {
            // While this is held, the audio thread is between passes. Releasing, changing the
            // layout and preparing cannot overlap a block, and blockSize changes under the lock as
            // that field requires.
            const std::lock_guard<std::mutex> guard (audio.lock);
            first->releaseResources();
            second->releaseResources();
            // The same set on both buses, which is one of the accepted layouts.
            EXPECT_TRUE (first->setBusesLayout (makeLayout (change.firstLayout, change.firstLayout)));
            first->prepareToPlay (change.rate, change.blockSize);
            second->prepareToPlay (change.rate, change.blockSize);
            // From here on, the audio thread uses the new size. 4096 is the largest change, equal
            // to the stores' capacity.
            audio.blockSize = change.blockSize;
        }

        ASSERT_TRUE (pluginMessagesHandled());
        // Audio must resume after each change while both editors stay open.
        expectAudioKeepsRunning (audio, "after the change");
    }

    // Closed in the order they were opened, audio still running.
    firstEditor.reset();
    // The closing of the first editor is handled before audio is checked with only one editor
    // left.
    ASSERT_TRUE (pluginMessagesHandled());
    expectAudioKeepsRunning (audio, "with one editor left");
    secondEditor.reset();
    // The second editor's closing is handled before audio stops.
    ASSERT_TRUE (pluginMessagesHandled());

    // Stopped before the final checks and releases, so no block runs during the release.
    audio.stop();
    EXPECT_EQ (audio.faults.load(), 0);
    EXPECT_EQ (first->getActiveEditor(), nullptr);
    EXPECT_EQ (second->getActiveEditor(), nullptr);
    first->releaseResources();
    second->releaseResources();
}
} // namespace
