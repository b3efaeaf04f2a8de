// A host saves a changed instance of the built plug-in into its project and restores a second
// instance from it: the second must report the same parameters and save the same state block.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    static juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, KADO_VST3_BUNDLE_PATH);

    if (types.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 256, error);
}

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// The framework's host keeps the component state (the plug-in's own block, then the wrapper's
// private trailer) base64-encoded inside its own XML.
juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());

    return component;
}

/** The plug-in's own state block at the start of the component state. */
juce::MemoryBlock pluginBlockIn (const juce::MemoryBlock& hostState)
{
    const auto component = componentStateIn (hostState);

    if (component.getSize() < 9)
        return {};

    const auto size = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4) + 9;
    return size <= component.getSize() ? juce::MemoryBlock (component.getData(), size) : juce::MemoryBlock();
}

std::unique_ptr<juce::XmlElement> pluginStateIn (const juce::MemoryBlock& hostState)
{
    const auto block = pluginBlockIn (hostState);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

/** A host state whose component carries the given plug-in state and the original trailer. */
juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const juce::XmlElement& pluginState)
{
    const auto component = componentStateIn (hostState);
    const auto oldSize = pluginBlockIn (hostState).getSize();

    juce::MemoryBlock newComponent;
    juce::AudioProcessor::copyXmlToBinary (pluginState, newComponent);
    newComponent.append (static_cast<const char*> (component.getData()) + oldSize, component.getSize() - oldSize);

    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* element = xml->getChildByName ("IComponent");
    element->deleteAllTextElements();
    element->addTextElement (newComponent.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

/** Keeps the host's message loop turning until condition holds; whether it did. The limit is far
    beyond any wait a loaded machine needs: reaching it means the result never comes. */
bool waitFor (const std::function<bool()>& condition)
{
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 60000.0;

    while (! condition() && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return condition();
}

juce::String barsIn (const juce::MemoryBlock& hostState)
{
    const auto state = pluginStateIn (hostState);
    const auto* look = state != nullptr ? state->getChildByName ("VISUAL") : nullptr;
    return look != nullptr ? look->getStringAttribute ("sp_bars") : juce::String();
}

/** Waits until the plug-in's own message thread has handled everything posted to it so far (a
    restore made from another thread is applied there). That thread serves every instance and
    handles its messages in order. A fresh instance restored now with a look that lacks the bar
    count saves the look as restored, without it, until that thread has applied it and filled
    in the default; by then all that was posted before has been handled too. */
bool pluginMessagesHandled()
{
    auto marker = loadPlugin();

    if (marker == nullptr)
        return false;

    auto state = pluginStateIn (hostStateOf (*marker));

    if (state == nullptr || state->getChildByName ("VISUAL") == nullptr)
        return false;

    state->getChildByName ("VISUAL")->removeAttribute ("sp_bars");
    const auto restore = withPluginState (hostStateOf (*marker), *state);
    marker->setStateInformation (restore.getData(), (int) restore.getSize());
    return waitFor ([&] { return barsIn (hostStateOf (*marker)).isNotEmpty(); });
}
} // namespace

TEST (StateHost, AProjectRestoresAChangedInstance)
{
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);

    // Parameters the way a host automates them.
    struct Change { const char* name; float normalised; };
    const Change changes[] = { { "Reactivity", 0.75f }, { "Bass React", 0.1f }, { "Kick Sensitivity", 0.2f } };

    for (const auto& change : changes)
    {
        auto* parameter = parameterNamed (*first, change.name);
        ASSERT_NE (parameter, nullptr) << change.name;
        parameter->setValueNotifyingHost (change.normalised);
    }

    // A look, editor values and preset name as an earlier session would have saved them.
    auto look = pluginStateIn (hostStateOf (*first));
    ASSERT_NE (look, nullptr);
    ASSERT_TRUE (look->hasTagName ("ZOVSTATE"));
    look->setAttribute ("preset", "Stage Look");
    look->getChildByName ("VISUAL")->setAttribute ("sp_bars", 100);
    look->getChildByName ("VISUAL")->setAttribute ("t1_text", "FROM THE PROJECT");
    look->getChildByName ("UI")->setAttribute ("w", 1600);
    look->getChildByName ("UI")->setAttribute ("keepContent", 0);

    const auto withLook = withPluginState (hostStateOf (*first), *look);
    first->setStateInformation (withLook.getData(), (int) withLook.getSize());

    // Restored off the plug-in's message thread: the look comes back in the store's own form
    // ("100" becomes the number 100.0), and the project is saved once that thread has applied it.
    ASSERT_TRUE (waitFor ([&]
    {
        const auto state = pluginStateIn (hostStateOf (*first));
        return state != nullptr && state->getStringAttribute ("preset") == "Stage Look"
            && state->getChildByName ("VISUAL")->getStringAttribute ("sp_bars") == "100.0";
    }));
    ASSERT_TRUE (pluginMessagesHandled());

    const auto saved = hostStateOf (*first);
    const auto savedState = pluginStateIn (saved);
    ASSERT_NE (savedState, nullptr);
    EXPECT_EQ (savedState->getChildByName ("VISUAL")->getStringAttribute ("t1_text"), "FROM THE PROJECT");
    EXPECT_EQ (savedState->getChildByName ("VISUAL")->getIntAttribute ("sp_bars"), 100);
    EXPECT_EQ (savedState->getChildByName ("UI")->getIntAttribute ("w"), 1600);
    EXPECT_EQ (savedState->getChildByName ("UI")->getStringAttribute ("keepContent"), "0");

    // The project is reopened in a second instance.
    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto& change : changes)
        EXPECT_NEAR (parameterNamed (*second, change.name)->getValue(), change.normalised, 1.0e-4f) << change.name;

    for (int i = 0; i < first->getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue()) << i;

    // Compared as text so that a difference shows where it is.
    const auto textOf = [] (const juce::MemoryBlock& block)
    {
        return block.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9)
                                   : juce::String();
    };

    const auto expected = pluginBlockIn (saved);
    ASSERT_GT (expected.getSize(), 0u);
    EXPECT_TRUE (waitFor ([&] { return pluginBlockIn (hostStateOf (*second)) == expected; }));

    // Once the second instance has settled it still saves the same block.
    ASSERT_TRUE (pluginMessagesHandled());
    EXPECT_EQ (textOf (pluginBlockIn (hostStateOf (*second))), textOf (expected));
    EXPECT_EQ (pluginBlockIn (hostStateOf (*second)), expected);
}

TEST (StateHost, APrivateSectionLargerThanItsBlockIsRefusedInsideTheWrapper)
{
    // The wrapper puts its own section at the end of the component state: the plug-in's block, a
    // zero, the section, its size as 64 bits, then "JUCEPrivateData". A 31-byte block whose size
    // field claims more than the block holds made the wrapper read that far back before the
    // plug-in's code ran. The block goes to the plug-in through the host's restore, which hands it
    // to the component's setState.
    const auto craftedBlock = [] (juce::uint64 claimedSize)
    {
        juce::MemoryOutputStream out;
        out.writeInt64 (0);
        out.writeInt64 ((juce::int64) claimedSize);
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    };

    const auto withComponentState = [] (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* element = xml->getChildByName ("IComponent");
        element->deleteAllTextElements();
        element->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    };

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* reactivity = parameterNamed (*plugin, "Reactivity");
    ASSERT_NE (reactivity, nullptr);
    reactivity->setValueNotifyingHost (0.3f);
    const auto before = hostStateOf (*plugin);
    const auto pluginBlockBefore = pluginBlockIn (before);
    ASSERT_GT (pluginBlockBefore.getSize(), 0u);

    const juce::uint64 claimedSizes[] = {
        1ull << 30,            // a gigabyte before the block
        1,                     // one byte more than the block holds
        ~0ull,                 // the wrapper's size arithmetic wraps round
        0x8000000000000000ull,
    };

    for (const auto claimedSize : claimedSizes)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) claimedSize));
        const auto block = craftedBlock (claimedSize);
        ASSERT_EQ (block.getSize(), 31u);

        const auto hostState = withComponentState (before, block);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        ASSERT_TRUE (pluginMessagesHandled()); // what it would have posted has been handled

        EXPECT_EQ (pluginBlockIn (hostStateOf (*plugin)), pluginBlockBefore) << "nothing of the block reaches the plug-in";
        EXPECT_NEAR (reactivity->getValue(), 0.3f, 1.0e-4f);
    }

    // The same section with a size that fits is still read: the block then restores as saved.
    reactivity->setValueNotifyingHost (0.9f);
    plugin->setStateInformation (before.getData(), (int) before.getSize());
    EXPECT_TRUE (waitFor ([&] { return std::abs (reactivity->getValue() - 0.3f) < 1.0e-4f; }));
}

namespace
{
// The wrapper's private section as a crafted project holds it, each small or quick to build and
// each fatal or endless for a general tree reader.
juce::MemoryBlock nestedChildren (int depth)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (0);

    for (int i = 0; i < depth; ++i)
    {
        out.writeCompressedInt (1); // one child, which is the next level
        out.writeString ("a");
        out.writeCompressedInt (0);
    }

    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock nestedArrays (int depth)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (1);
    out.writeString ("Bypass");

    for (int i = 0; i < depth; ++i)
    {
        out.writeCompressedInt (1); // a value of some bytes
        out.writeByte (7);          // an array
        out.writeCompressedInt (1); // of one element, the next level
    }

    out.writeCompressedInt (1);
    out.writeByte (2);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock arrayDeclaring (int elements)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (1);
    out.writeString ("Bypass");
    out.writeCompressedInt (1);
    out.writeByte (7);
    out.writeCompressedInt (elements); // none of them follows
    return out.getMemoryBlock();
}

/** A private section as the framework's tree writer writes the tree. */
juce::MemoryBlock sectionOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::ValueTree privateTree (const juce::Identifier& type, const juce::Identifier& property, const juce::var& value)
{
    juce::ValueTree tree (type);
    tree.setProperty (property, value, nullptr);
    return tree;
}

/** The exact section of a true flag, with the byte at index changed; the same size. */
juce::MemoryBlock exactWithByte (size_t index, char value)
{
    auto section = sectionOf (privateTree ("JUCEPrivateData", "Bypass", true));
    static_cast<char*> (section.getData())[index] = value;
    return section;
}

juce::MemoryBlock propertiesDeclared (int properties)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (properties); // none of them follows
    return out.getMemoryBlock();
}

/** The component state: the plug-in's block, a zero, the section, its size, the marker. */
juce::MemoryBlock componentWith (const juce::MemoryBlock& pluginBlock, const juce::MemoryBlock& section)
{
    juce::MemoryOutputStream out;
    out << pluginBlock;
    out.writeInt64 (0);
    out << section;
    out.writeInt64 ((juce::int64) section.getSize());
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* element = xml->getChildByName ("IComponent");
    element->deleteAllTextElements();
    element->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}
} // namespace

// Registered as a CTest entry of its own with a short timeout: a section that makes the wrapper
// loop for a minute fails there.
TEST (HostileHostState, OnlyTheWrappersOwnPrivateSectionIsReadAndTheBlockStillRestores)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* reactivity = parameterNamed (*plugin, "Reactivity");
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (reactivity, nullptr);
    ASSERT_NE (bypass, nullptr);

    reactivity->setValueNotifyingHost (0.3f);
    bypass->setValueNotifyingHost (1.0f);
    const auto saved = hostStateOf (*plugin);
    const auto pluginBlock = pluginBlockIn (saved);
    ASSERT_GT (pluginBlock.getSize(), 0u);

    // The wrapper's own section is still read: the project restores the flag with the block.
    reactivity->setValueNotifyingHost (0.9f);
    bypass->setValueNotifyingHost (0.0f);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (waitFor ([&] { return std::abs (reactivity->getValue() - 0.3f) < 1.0e-4f && bypass->getValue() == 1.0f; }));

    // Below the four, sections that carry Bypass = 1 in forms other than the one the wrapper
    // writes, each off it in one respect (the last two keep its size and change one byte): the
    // flag stays off.
    auto withOther = privateTree ("JUCEPrivateData", "Bypass", true);
    withOther.setProperty ("Other", 0, nullptr);
    auto withChild = privateTree ("JUCEPrivateData", "Bypass", true);
    withChild.appendChild (juce::ValueTree ("Child"), nullptr);
    auto byteAfter = sectionOf (privateTree ("JUCEPrivateData", "Bypass", true));
    byteAfter.append ("", 1);
    juce::MemoryOutputStream longCount;
    longCount.writeString ("JUCEPrivateData");
    longCount.writeByte (2); // a count of one in two bytes
    longCount.writeShort (1);
    longCount.writeString ("Bypass");
    longCount.writeCompressedInt (1);
    longCount.writeByte (2); // true
    longCount.writeCompressedInt (0);

    struct Payload { const char* what; juce::MemoryBlock section; };
    const Payload payloads[] = {
        { "400,000 nested children", nestedChildren (400000) },     // overflowed the stack
        { "400,000 nested arrays", nestedArrays (400000) },         // the same through values
        { "an array declaring 2^31 - 1 elements", arrayDeclaring (0x7fffffff) }, // allocated without end
        { "2^31 - 1 properties", propertiesDeclared (0x7fffffff) }, // looped for a minute and a half
        { "Bypass = 1 as an integer", sectionOf (privateTree ("JUCEPrivateData", "Bypass", 1)) },
        { "Bypass = 1.0 as a double", sectionOf (privateTree ("JUCEPrivateData", "Bypass", 1.0)) },
        { "Bypass = \"1\" as text", sectionOf (privateTree ("JUCEPrivateData", "Bypass", "1")) },
        { "Bypass = true beside another property", sectionOf (withOther) },
        { "Bypass = true with a child", sectionOf (withChild) },
        { "Bypass = true in a tree of another type", sectionOf (privateTree ("JUCEPrivateDatX", "Bypass", true)) },
        { "Bypass = true and a byte after the tree", byteAfter },
        { "Bypass = true, its property count in two bytes", longCount.getMemoryBlock() },
        { "Bypass = true, a child count of one and no child", exactWithByte (28, 1) },
        { "bypass = true, the name in lower case", exactWithByte (18, 'b') },
    };

    for (const auto& payload : payloads)
    {
        SCOPED_TRACE (payload.what);
        reactivity->setValueNotifyingHost (0.9f);
        bypass->setValueNotifyingHost (0.0f);

        const auto hostState = hostStateWithComponent (saved, componentWith (pluginBlock, payload.section));
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

        EXPECT_TRUE (waitFor ([&] { return std::abs (reactivity->getValue() - 0.3f) < 1.0e-4f; })) << "the plug-in's block is restored";
        EXPECT_EQ (pluginBlockIn (hostStateOf (*plugin)), pluginBlock);
        EXPECT_EQ (bypass->getValue(), 0.0f) << "a section the wrapper did not write changes nothing";
    }

    // After all of them, the exact section still restores the flag.
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (waitFor ([&] { return bypass->getValue() == 1.0f; }));
}
