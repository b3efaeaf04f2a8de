// Hosts call the state getter and setter from their own threads while the user keeps editing the
// look on the message thread. Built under ThreadSanitizer by the test command, this must run
// without a report; in any build every block a host thread saves must be a complete state.

#include <gtest/gtest.h>

#include "core/SettingsSchema.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchProcessor.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace zov;

namespace
{
using Processor = ScratchProcessor;

juce::MemoryBlock makeState (juce::int64 seed, float react, int width)
{
    Processor source;
    juce::Random random (seed);
    source.presetManager.randomise (random);
    auto* parameter = source.apvts.getParameter ("react");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (react));
    source.lastEditorWidth = width;
    return source.state();
}

/** A block is complete when it parses to a state with all six parameters and the whole look. */
bool isCompleteState (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr || xml->getTagName() != "ZOVSTATE" || ! xml->hasAttribute ("preset"))
        return false;

    const auto* params = xml->getChildByName ("PARAMS");
    const auto* look = xml->getChildByName ("VISUAL");
    const auto* ui = xml->getChildByName ("UI");

    return params != nullptr && params->getNumChildElements() == 6
        && look != nullptr && look->getNumAttributes() == kNumSettings
        && ui != nullptr && ui->getNumAttributes() == 4;
}
} // namespace

TEST (StateThreading, HostThreadsSaveAndRestoreWhileTheLookChanges)
{
    const juce::MemoryBlock states[] = { makeState (1, 0.4f, 1100), makeState (2, 1.6f, 1900) };

    Processor processor;
    std::atomic<bool> running { true };
    std::atomic<int> incomplete { 0 }, saves { 0 }, restores { 0 };
    std::vector<std::thread> hosts;

    for (int i = 0; i < 2; ++i)
    {
        hosts.emplace_back ([&]
        {
            while (running)
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                incomplete += isCompleteState (block) ? 0 : 1;
                ++saves;
            }
        });
    }

    hosts.emplace_back ([&]
    {
        for (int n = 0; running; ++n)
        {
            const auto& block = states[n % 2];
            processor.setStateInformation (block.getData(), (int) block.getSize());
            ++restores;
            std::this_thread::yield();
        }
    });

    // The user on the message thread: knob drags, preset loads, random looks, window resizes.
    juce::Random random (5);

    for (int step = 0; step < 300; ++step)
    {
        switch (step % 5)
        {
            case 0: processor.settings.setValue (P::sp_bars, 8 + random.nextInt (120)); break;
            case 1: processor.settings.setColour (P::pal_primary, (juce::uint32) random.nextInt()); break;
            case 2: processor.presetManager.loadPreset (random.nextInt (11)); break;
            case 3: processor.presetManager.randomise (random); break;
            case 4: processor.lastEditorWidth = 900 + random.nextInt (1000); break;
        }

        runMessageLoop (1);
    }

    running = false;

    for (auto& host : hosts)
        host.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_EQ (incomplete.load(), 0);

    // The last restore wins once the message thread has caught up.
    processor.setStateInformation (states[1].getData(), (int) states[1].getSize());
    deliverPostedMessages();
    EXPECT_EQ (processor.state(), states[1]);

    scratchPresetFolder().deleteRecursively();
}
