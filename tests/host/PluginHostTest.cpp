// Loads the built VST3 bundle through the framework's own VST3 hosting, as a host would.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using Set = juce::AudioChannelSet;

// Scans the bundle path and returns the description only when exactly one plug-in type is found
// there; otherwise a default-constructed description comes back, instance creation then fails, and
// the caller's null check stops the test.
juce::PluginDescription findKado()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, KADO_VST3_BUNDLE_PATH);
    return types.size() == 1 ? *types[0] : juce::PluginDescription();
}

// Creates the instance through a format manager holding only the VST3 format; a load error is
// reported with a non-fatal EXPECT, so each caller also asserts the result is not null before
// using it.
std::unique_ptr<juce::AudioPluginInstance> loadKado (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    auto instance = formats.createPluginInstance (findKado(), sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// One main input bus and one main output bus, the shape checkBusesLayoutSupported and
// setBusesLayout take here.
juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

// Each sample is uniform in [-1, 1); values are drawn channel by channel from the shared
// generator, so one seed always yields the same sequence of buffers.
template <typename SampleType>
void fillNoise (juce::AudioBuffer<SampleType>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (SampleType) (random.nextDouble() * 2.0 - 1.0));
}

// Exact bitwise comparison with memcmp, so any change to any sample counts, not just a change
// beyond some tolerance; b must have at least as many channels and samples as a.
template <typename SampleType>
bool identical (const juce::AudioBuffer<SampleType>& a, const juce::AudioBuffer<SampleType>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (SampleType) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

/** Blocks of varying length, 1 to 4096 samples, through the instance: each must come out as it
    went in. Returns the number of blocks that did not. */
template <typename SampleType>
int blocksChangedByProcessing (juce::AudioPluginInstance& instance, int numChannels, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MidiBuffer midi;
    int changed = 0;
    // The first seven blocks use these sizes, covering a single sample, the prepared maximum of
    // 4096, and the neighbours of 512 and 4096; the other 53 blocks take 1 + nextInt (4096), from
    // 1 to 4096.
    const int fixedSizes[] = { 1, 4096, 2, 511, 512, 513, 4095 };

    for (int block = 0; block < 60; ++block)
    {
        const auto size = block < 7 ? fixedSizes[block] : 1 + random.nextInt (4096);
        juce::AudioBuffer<SampleType> buffer (numChannels, size);
        fillNoise (buffer, random);
        // A copy taken before processing, since processBlock works on buffer in place.
        const auto original = buffer;
        instance.processBlock (buffer, midi);
        // A block counts once however many of its samples changed, so the result runs from 0 to
        // 60.
        changed += identical (buffer, original) ? 0 : 1;
    }

    return changed;
}
} // namespace

TEST (PluginHost, DescribesItselfAsTheAnalyserEffect)
{
    const auto description = findKado();
    EXPECT_EQ (description.name, juce::String ("KADO"));
    EXPECT_EQ (description.manufacturerName, juce::String ("TALMOR"));
    EXPECT_EQ (description.version, juce::String ("1.0.0"));
    EXPECT_TRUE (description.category.contains ("Analyzer")) << description.category;
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, juce::String ("VST3"));

    auto instance = loadKado();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), juce::String ("KADO"));
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}

TEST (PluginHost, ShowsSixParametersAndTheHostBypass)
{
    auto instance = loadKado();
    ASSERT_NE (instance, nullptr);

    // fiftyPercent is the normalised value the text "50 %" should map to: on a 0 to 200 % range
    // that is 50 / 200 = 0.25, on a 0 to 100 % range 0.5.
    struct Expected { const char* name; float defaultValue; const char* defaultText, *minText, *maxText; float fiftyPercent; };
    const Expected expected[] = {
        { "Reactivity", 0.5f, "100 %", "0 %", "200 %", 0.25f },
        { "Bass React", 0.5f, "100 %", "0 %", "200 %", 0.25f },
        { "Mid React", 0.5f, "100 %", "0 %", "200 %", 0.25f },
        { "High React", 0.5f, "100 %", "0 %", "200 %", 0.25f },
        { "Smoothing", 0.5f, "50 %", "0 %", "100 %", 0.5f },
        { "Kick Sensitivity", 0.5f, "50 %", "0 %", "100 %", 0.5f },
    };

    const auto& parameters = instance->getParameters();
    // Six plug-in parameters followed by the host bypass, which must be the seventh, at index 6.
    ASSERT_EQ (parameters.size(), 7);

    for (int i = 0; i < 6; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        auto* p = parameters[i];
        EXPECT_EQ (p->getName (64), juce::String (e.name));
        EXPECT_EQ (p->getLabel(), juce::String ("%"));
        EXPECT_FLOAT_EQ (p->getDefaultValue(), e.defaultValue);
        EXPECT_FLOAT_EQ (p->getValue(), e.defaultValue);
        EXPECT_EQ (p->getText (e.defaultValue, 64), juce::String (e.defaultText));
        EXPECT_EQ (p->getText (0.0f, 64), juce::String (e.minText));
        EXPECT_EQ (p->getText (1.0f, 64), juce::String (e.maxText));
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_NEAR (p->getValueForText ("50 %"), e.fiftyPercent, 1e-6); // typed-in values read as percent
    }

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, parameters[6]);
}

TEST (PluginHost, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    auto instance = loadKado();
    ASSERT_NE (instance, nullptr);

    struct Case { Set input, output; bool accepted; };
    // Only a matching mono or stereo pair is accepted; mismatched channel counts and surround
    // layouts are both rejected.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.input.getDescription() << " -> " << c.output.getDescription());
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutOf (c.input, c.output)), c.accepted);
    }
}

TEST (PluginHost, AudioPassesThroughSampleExactWithoutAPlayHead)
{
    // Every combination of three rates, two layouts and two precisions, twelve in all, runs on a
    // freshly loaded instance so no state carries over between them.
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& layout : { Set::stereo(), Set::mono() })
        {
            for (const auto precision : { juce::AudioProcessor::singlePrecision, juce::AudioProcessor::doublePrecision })
            {
                const auto isDouble = precision == juce::AudioProcessor::doublePrecision;
                SCOPED_TRACE (testing::Message() << sampleRate << " Hz, " << layout.getDescription()
                                                 << (isDouble ? ", double" : ", float"));
                // A maximum block size of 4096 lets the largest block from
                // blocksChangedByProcessing fit the prepared size.
                auto instance = loadKado (sampleRate, 4096);
                ASSERT_NE (instance, nullptr);
                ASSERT_TRUE (instance->setBusesLayout (layoutOf (layout, layout)));
                // With no play head the plug-in gets no transport or tempo information, the case
                // this test covers.
                instance->setPlayHead (nullptr);

                if (isDouble)
                {
                    // Double precision must be supported before switching to it, and the precision
                    // is set before prepareToPlay so the instance is prepared for it.
                    ASSERT_TRUE (instance->supportsDoublePrecisionProcessing());
                    instance->setProcessingPrecision (precision);
                }

                instance->prepareToPlay (sampleRate, 4096);
                // The same seed of 17 gives every combination the same block sizes and noise, so a
                // failure reproduces in every run.
                const auto changed = isDouble ? blocksChangedByProcessing<double> (*instance, layout.size(), 17)
                                              : blocksChangedByProcessing<float> (*instance, layout.size(), 17);
                EXPECT_EQ (changed, 0);
                instance->releaseResources();
            }
        }
    }
}
