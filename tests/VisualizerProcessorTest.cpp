/*
 * Tests VisualizerProcessor as an audio plugin: how its parameters print and parse percentages,
 * its fixed host answers and the bus layouts it accepts, and that audio passes through bit for bit
 * while being analysed. Each audio test prepares a fresh processor, feeds float or double blocks
 * to processBlock, and then reads the analyser's snapshot ring. It reads the ring either by
 * counting waiting slots or by draining it into one AnalysisSnapshot whose rmsLeft starts at -1.
 * The later tests check that non-finite host transport values, unusable sample rates and a NaN
 * kick sensitivity fall back to defaults instead of spreading into the snapshots or the drawing.
 */
#include <gtest/gtest.h>

#include "core/VisualizerProcessor.h"
#include "engine/RenderContext.h"
#include "engine/VisualEngine.h"

#include <cmath>
#include <limits>

using zov::AnalysisSnapshot;
using zov::VisualizerProcessor;

namespace
{
using Set = juce::AudioChannelSet;

// Fills every sample with juce::Random::nextDouble scaled to [-1, 1). A given seed always gives
// the same buffer, so a test can rebuild or compare runs exactly. Such uniform noise has an RMS of
// about 1/sqrt(3), roughly 0.577.
template <typename SampleType>
juce::AudioBuffer<SampleType> noiseBuffer (int numChannels, int numSamples, juce::int64 seed)
{
    juce::AudioBuffer<SampleType> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (SampleType) (random.nextDouble() * 2.0 - 1.0));
    return buffer;
}

// Compares the raw bytes of each channel with memcmp, so a pass-through test fails on any change
// at all, even one a float comparison would hide, such as -0 against +0. Different channel or
// sample counts are never identical.
template <typename SampleType>
bool identical (const juce::AudioBuffer<SampleType>& a, const juce::AudioBuffer<SampleType>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (SampleType) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Number of snapshots waiting in the analyser's ring.
int waitingSnapshots (VisualizerProcessor& processor)
{
    auto& ring = processor.analyser.getRing();
    // Adding numSlots before the modulo keeps the left side non-negative once the write index has
    // wrapped below the read index. With 16 slots, for example, write 3 and read 14 give (3 - 14 +
    // 16) % 16 = 5.
    return (ring.writeIndex.load() - ring.readIndex.load() + zov::SnapshotRing::numSlots) % zov::SnapshotRing::numSlots;
}

// Drains everything waiting and returns the last snapshot written. The strongest value is
// discarded.
AnalysisSnapshot drainLatest (VisualizerProcessor& processor)
{
    AnalysisSnapshot latest;
    // A real RMS is never negative, so callers assert rmsLeft >= 0 to tell that at least one
    // snapshot arrived.
    latest.rmsLeft = -1.0f; // stays so when nothing was waiting
    float strongest = 0.0f;
    processor.analyser.drainSnapshots (latest, strongest);
    return latest;
}

// Play head for tests that returns whatever position is stored. An empty Optional stands for a
// host that gives no position.
class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
} // namespace

//==============================================================================
TEST (VisualizerProcessor, PercentTextRoundsHalvesToEven)
{
    // percentText scales by 100 and rounds halves to even: 0.125 gives 12.5 and becomes 12, while
    // 0.375 gives 37.5 and becomes 38. Non-half values round normally, so 0.996 gives 99.6 and
    // becomes 100.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0 %" }, { 0.125f, "12 %" }, { 0.375f, "38 %" }, { 0.5f, "50 %" },
        { 1.0f, "100 %" }, { 2.0f, "200 %" }, { 0.014f, "1 %" }, { 0.996f, "100 %" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (VisualizerProcessor::percentText (value, 2), juce::String (text)) << value;
}

TEST (VisualizerProcessor, TextBackToValueReadsTheLeadingNumberAsPercent)
{
    // The leading number is divided by 100, and no clamping happens here, so "-10 %" gives -0.1.
    // Leading spaces and a missing space before % are accepted, and text with no number gives 0.
    const std::pair<const char*, float> cases[] = {
        { "50 %", 0.5f }, { "200 %", 2.0f }, { "12.5 %", 0.125f }, { " 75%", 0.75f },
        { "0", 0.0f }, { "-10 %", -0.1f }, { "abc", 0.0f }, { "", 0.0f },
    };

    for (const auto& [text, value] : cases)
        EXPECT_FLOAT_EQ (VisualizerProcessor::valueFromPercentText (text), value) << text;

    // Through the parameter, as a host that lets the user type a value: "50 %" is half of
    // 100 %, not 50 clamped to the top of the range; out-of-range input is clamped.
    VisualizerProcessor processor;
    auto* react = processor.apvts.getParameter ("react");
    auto* smoothing = processor.apvts.getParameter ("smoothing");
    // react spans 0..2, so 50 % (a value of 0.5) normalises to 0.25 and 150 % to 0.75. smoothing
    // spans 0..1, so 300 % clamps to 1 and -20 % to 0.
    EXPECT_FLOAT_EQ (react->getValueForText ("50 %"), 0.25f);
    EXPECT_FLOAT_EQ (react->getValueForText ("150 %"), 0.75f);
    EXPECT_FLOAT_EQ (smoothing->getValueForText ("50 %"), 0.5f);
    EXPECT_FLOAT_EQ (smoothing->getValueForText ("300 %"), 1.0f);
    EXPECT_FLOAT_EQ (smoothing->getValueForText ("-20 %"), 0.0f);
    // Round trip: text to a normalised value and back again at 8 characters gives the same text.
    EXPECT_EQ (react->getText (react->getValueForText ("37 %"), 8), juce::String ("37 %"));
}

TEST (VisualizerProcessor, SixParametersWithTheirRangesDefaultsAndTexts)
{
    struct Expected { const char* id; const char* name; float maximum, defaultValue; const char* defaultText; };
    // Listed in the order getParameters must return them, because the loop pairs them by index.
    const Expected expected[] = {
        { "react", "Reactivity", 2.0f, 1.0f, "100 %" },
        { "react_bass", "Bass React", 2.0f, 1.0f, "100 %" },
        { "react_mid", "Mid React", 2.0f, 1.0f, "100 %" },
        { "react_high", "High React", 2.0f, 1.0f, "100 %" },
        { "smoothing", "Smoothing", 1.0f, 0.5f, "50 %" },
        { "kick_sens", "Kick Sensitivity", 1.0f, 0.5f, "50 %" },
    };

    VisualizerProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String (e.id));
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (64), juce::String (e.name));
        EXPECT_EQ (p->getLabel(), juce::String ("%"));
        EXPECT_EQ (p->range.start, 0.0f);
        EXPECT_EQ (p->range.end, e.maximum);
        EXPECT_FLOAT_EQ (p->range.interval, 0.01f);
        EXPECT_EQ (p->range.skew, 1.0f);
        EXPECT_EQ (p->get(), e.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), juce::String (e.defaultText));
        // Normalised 1.0 is the range end, so react prints 2.0 * 100 as "200 %" and smoothing
        // prints "100 %".
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getText (1.0f, 8), juce::String (juce::roundToInt (e.maximum * 100)) + " %");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (processor.getParameterValue (e.id), e.defaultValue);
    }

    EXPECT_EQ (processor.apvts.state.getType(), juce::Identifier ("PARAMS"));
    // An unknown id reads as 0 rather than failing.
    EXPECT_EQ (processor.getParameterValue ("no_such_parameter"), 0.0f);

    // Normalised 0.25 on the 0..2 range of react_mid gives a real value of 0.5, which is what
    // getParameterValue reports.
    processor.apvts.getParameter ("react_mid")->setValueNotifyingHost (0.25f);
    EXPECT_FLOAT_EQ (processor.getParameterValue ("react_mid"), 0.5f);
}

TEST (VisualizerProcessor, FixedAnswers)
{
    VisualizerProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String ("KADO"));
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Only one program exists, so selecting another leaves program 0 in place, and every index is
    // named "Default".
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String ("Default"));
    EXPECT_EQ (processor.getProgramName (7), juce::String ("Default"));
    EXPECT_EQ (processor.lastEditorWidth, 1280);
    EXPECT_EQ (processor.lastEditorHeight, 720);
    EXPECT_EQ (processor.lastTab, 0);

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (processor.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // 441 samples at 44100 Hz is a 10 ms hop, and the pass-through test expects 480 at 48000 Hz,
    // also 10 ms.
    EXPECT_EQ (processor.analyser.getHopSize(), 441);

    std::unique_ptr<juce::AudioProcessor> fromFactory (createPluginFilter());
    ASSERT_NE (dynamic_cast<VisualizerProcessor*> (fromFactory.get()), nullptr);
}

TEST (VisualizerProcessor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    struct Case { Set input, output; bool accepted; };
    // Only the cases where input equals output and the set is mono or stereo are accepted.
    // Disabled buses and layouts with more channels are rejected.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::stereo(), Set::disabled(), false },
    };

    VisualizerProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.input.getDescription() << " -> " << c.output.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    }

    juce::AudioProcessor::BusesLayout noBuses;
    // A layout with no buses at all is rejected too.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noBuses));
}

//==============================================================================
TEST (VisualizerProcessor, AudioPassesThroughUnchangedAndIsAnalysed)
{
    juce::MidiBuffer midi;

    for (const auto& layout : { Set::stereo(), Set::mono() })
    {
        SCOPED_TRACE (layout.getDescription());
        // A fresh processor per layout keeps its snapshot count separate from the other layout's
        // count.
        VisualizerProcessor processor;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        ASSERT_TRUE (processor.setBusesLayout (buses));
        processor.prepareToPlay (48000.0, 512);
        const auto channels = layout.size();

        // Each size is processed once as float and once as double, 2 * 3093 = 6186 samples in all.
        // At a hop of 480 that gives 12 full hops, and jmin caps the expectation at 15 waiting
        // snapshots.
        for (const auto blockSize : { 1, 100, 480, 512, 2000 }) // 2000: longer than prepared
        {
            SCOPED_TRACE (blockSize);
            // The seed is the block size, plus one for doubles, so the two passes carry different
            // noise.
            auto floats = noiseBuffer<float> (channels, blockSize, blockSize);
            const auto floatCopy = floats;
            processor.processBlock (floats, midi);
            EXPECT_TRUE (identical (floats, floatCopy));

            auto doubles = noiseBuffer<double> (channels, blockSize, blockSize + 1);
            const auto doubleCopy = doubles;
            processor.processBlock (doubles, midi);
            EXPECT_TRUE (identical (doubles, doubleCopy));
        }

        // 2 * (1 + 100 + 480 + 512 + 2000) samples passed: every hop of 480 was analysed.
        EXPECT_EQ (waitingSnapshots (processor), juce::jmin (15, 2 * 3093 / 480));
    }
}

// The processor's default layout is stereo (see FixedAnswers), yet a one-channel double block must
// not fail. Its single channel should fill both sides of the snapshot.
TEST (VisualizerProcessor, DoubleBlockOfOneChannelIsAnalysedAsMono)
{
    VisualizerProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    juce::MidiBuffer midi;

    auto block = noiseBuffer<double> (1, 480, 9);
    processor.processBlock (block, midi);
    const auto s = drainLatest (processor);

    ASSERT_GE (s.rmsLeft, 0.0f) << "a snapshot expected";
    // Uniform noise has an RMS near 0.577, so 0.3 only rules out silence or a halved channel.
    EXPECT_GT (s.rmsLeft, 0.3f);
    EXPECT_EQ (s.rmsLeft, s.rmsRight);
    EXPECT_EQ (s.width, 0.0f);
    // The waveform stores left in its first waveformLength entries and right in the next, so mono
    // means the two halves are equal.
    for (int i = 0; i < AnalysisSnapshot::waveformLength; ++i)
        ASSERT_EQ (s.waveform[i], s.waveform[AnalysisSnapshot::waveformLength + i]);
}

TEST (VisualizerProcessor, DoubleAndFloatPathsAnalyseAlike)
{
    VisualizerProcessor viaFloat, viaDouble;
    viaFloat.prepareToPlay (44100.0, 441);
    viaDouble.prepareToPlay (44100.0, 0); // scratch of one sample: must grow for the block
    juce::MidiBuffer midi;

    auto doubles = noiseBuffer<double> (2, 441 * 3, 4);
    // The float input is the double noise cast to float, so both processors see the same values as
    // floats. That is why the test asks for exact equality, not closeness.
    juce::AudioBuffer<float> floats (2, doubles.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < doubles.getNumSamples(); ++i)
            floats.setSample (c, i, (float) doubles.getSample (c, i));

    viaFloat.processBlock (floats, midi);
    viaDouble.processBlock (doubles, midi);
    // 3 * 441 samples at a hop of 441 gives exactly 3 snapshots, even though this processor was
    // prepared for a block of 0.
    EXPECT_EQ (waitingSnapshots (viaDouble), 3);

    const auto a = drainLatest (viaFloat), b = drainLatest (viaDouble);
    EXPECT_EQ (a.rmsLeft, b.rmsLeft);
    EXPECT_EQ (a.rmsRight, b.rmsRight);
    EXPECT_EQ (a.lufsMomentary, b.lufsMomentary);
    EXPECT_EQ (a.width, b.width);
    for (int i = 0; i < AnalysisSnapshot::numBands; ++i)
        ASSERT_EQ (a.spectrum[i], b.spectrum[i]);
}

TEST (VisualizerProcessor, TransportComesFromThePlayHeadOrDefaults)
{
    juce::AudioPlayHead::PositionInfo full;
    full.setIsPlaying (true);
    full.setTimeInSeconds (12.5);
    full.setBpm (98.0);
    juce::AudioPlayHead::PositionInfo flagOnly;
    flagOnly.setIsPlaying (true);

    // A host's time or tempo that is not a finite number counts as not given.
    const auto position = [] (double time, double bpm)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSeconds (time);
        info.setBpm (bpm);
        return info;
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { const char* name; bool hasPlayHead; juce::Optional<juce::AudioPlayHead::PositionInfo> position;
                  bool playing; double time, bpm; };
    // With no play head, or no position, the snapshot is stopped at time 0 and 120 bpm. A
    // non-finite time falls back to 0 and a non-finite tempo to 120, each without affecting the
    // other. A position holding only the playing flag keeps both defaults.
    const Case cases[] = {
        { "no play head", false, {}, false, 0.0, 120.0 },
        { "play head without a position", true, {}, false, 0.0, 120.0 },
        { "playing flag only", true, flagOnly, true, 0.0, 120.0 },
        { "full position", true, full, true, 12.5, 98.0 },
        { "time not a number", true, position (nan, 98.0), true, 0.0, 98.0 },
        { "time infinite", true, position (inf, 98.0), true, 0.0, 98.0 },
        { "time minus infinity", true, position (-inf, 98.0), true, 0.0, 98.0 },
        { "tempo not a number", true, position (12.5, nan), true, 12.5, 120.0 },
        { "tempo infinite", true, position (12.5, inf), true, 12.5, 120.0 },
        { "neither finite", true, position (-nan, -inf), true, 0.0, 120.0 },
    };

    for (const auto doublePrecision : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (doublePrecision ? ", double" : ", float"));
            // A fresh processor and play head for each case and each precision, so no case sees
            // state left by another.
            VisualizerProcessor processor;
            FixedPlayHead playHead;
            playHead.position = c.position;
            processor.setPlayHead (c.hasPlayHead ? &playHead : nullptr);
            processor.prepareToPlay (48000.0, 480);
            juce::MidiBuffer midi;

            if (doublePrecision)
            {
                auto block = noiseBuffer<double> (2, 480, 1);
                processor.processBlock (block, midi);
            }
            else
            {
                auto block = noiseBuffer<float> (2, 480, 1);
                processor.processBlock (block, midi);
            }

            const auto s = drainLatest (processor);
            ASSERT_GE (s.rmsLeft, 0.0f) << "a snapshot expected";
            EXPECT_EQ (s.isPlaying, c.playing);
            EXPECT_EQ (s.timeSeconds, c.time);
            EXPECT_EQ (s.bpm, c.bpm);
        }
    }
}

TEST (VisualizerProcessor, APlayHeadThatIsNoNumberStillGivesADrawnProgressMeter)
{
    // The progress meter draws its knob at the playhead's place in the clip, and the clock text
    // under the bar: both from the host's time as it reaches the painter through the snapshots.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // The tempo is set to the same non-finite value as the time, so both fallbacks are in play at
    // once.
    const double times[] = { nan, inf, -inf };

    for (const auto time : times)
    {
        SCOPED_TRACE (time);
        VisualizerProcessor processor;
        FixedPlayHead playHead;
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSeconds (time);
        info.setBpm (time);
        playHead.position = info;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 480);

        auto block = noiseBuffer<float> (2, 480, 3);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);

        auto& settings = processor.settings;
        // A bar meter 800 x 20 pixels on the 1000-pixel canvas, in a solid colour the pixel scan
        // can match exactly.
        settings.setValue (zov::P::br_type, 0);
        settings.setValue (zov::P::br_length, 30.0);
        settings.setValue (zov::P::br_x, 0.5);
        settings.setValue (zov::P::br_y, 0.5);
        settings.setValue (zov::P::br_w, 0.8);
        settings.setValue (zov::P::br_h, 0.02);
        settings.setValue (zov::P::br_opacity, 1.0);
        settings.setValue (zov::P::br_colsrc, 3);
        settings.setColour (zov::P::br_col, 0xff00ff00);
        settings.setValue (zov::P::br_time, true);

        zov::VisualEngine engine (processor.analyser, settings);
        // hostTime must come out finite after an update for the painter to place the knob.
        engine.update (0.02, {});
        ASSERT_TRUE (std::isfinite (engine.hostTime));

        juce::Image image (juce::Image::ARGB, 1000, 1000, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            zov::RenderContext ctx;
            ctx.g = &g;
            ctx.area = { 0.0f, 0.0f, 1000.0f, 1000.0f };
            ctx.engine = &engine;
            ctx.settings = &settings;
            ctx.width = ctx.height = ctx.minSide = 1000.0f;
            // unit scales native canvas sizes to this 1000-pixel canvas, the same way the renderer
            // does.
            ctx.unit = ctx.minSide / zov::kNativeCanvasSide;
            zov::VisualEngine::paintMeter (ctx);
        }

        // The bar spans x 100..900 at y 490..510; the knob reaches 1.3 bar heights above its centre.
        int knobPixels = 0;

        // Row 478 lies above the bar's top edge at 490. The knob reaches 1.3 * 20 = 26 pixels
        // above the centre at 500, that is up to 474, so any green pixel on this row must belong
        // to the knob.
        for (int x = 100; x <= 900; ++x)
            knobPixels += image.getPixelAt (x, 478).getARGB() == 0xff00ff00 ? 1 : 0;

        EXPECT_GT (knobPixels, 0) << "the knob is drawn on the bar";
    }
}

TEST (VisualizerProcessor, SampleRatesNoAnalyserCanSizeForArePreparedWithoutACrash)
{
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { double rate; double analysedAt; };
    // Finite rates outside the analyser's limits are clamped to the nearest limit. Infinite, NaN,
    // zero and negative rates are analysed as 48000 Hz.
    const Case cases[] = {
        { 1.0e12, zov::AudioAnalyser::maxSampleRate },
        { inf, 48000.0 },
        { -inf, 48000.0 },
        { std::numeric_limits<double>::quiet_NaN(), 48000.0 },
        { 0.0, 48000.0 },
        { -44100.0, 48000.0 },
        { 1.0e-300, zov::AudioAnalyser::minSampleRate },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        VisualizerProcessor processor;
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor.analyser.getSampleRate(), c.analysedAt);

        // Enough blocks for a hop at the largest rate; the snapshots stay finite.
        juce::MidiBuffer midi;
        auto block = noiseBuffer<float> (2, 512, 4);
        AnalysisSnapshot latest;
        latest.rmsLeft = -1.0f;
        float strongest = 0.0f;

        for (int i = 0; i < 16; ++i)
        {
            processor.processBlock (block, midi);
            // Draining after every block keeps the ring from filling and leaves latest holding the
            // newest snapshot.
            processor.analyser.drainSnapshots (latest, strongest);
        }

        ASSERT_GE (latest.rmsLeft, 0.0f) << "a snapshot expected";
        // These three fields are checked because a clamped or defaulted rate must not let NaN or
        // infinity into the results.
        EXPECT_TRUE (std::isfinite (latest.lufsMomentary) && std::isfinite (latest.flux) && std::isfinite (latest.bass));
    }
}

TEST (VisualizerProcessor, KickSensitivityThatIsNotANumberCountsAsOneHalf)
{
    // A low tone that steps up 4x in energy: a kick at sensitivity 0.5 (threshold 2.05), none
    // if the threshold were NaN.
    auto runWith = [] (float sensitivity)
    {
        VisualizerProcessor processor;
        // Storing straight into the raw atomic skips the parameter's range, which is the only way
        // a NaN reaches the processor.
        processor.apvts.getRawParameterValue ("kick_sens")->store (sensitivity);
        processor.prepareToPlay (48000.0, 512);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, 512);
        int kicks = 0;

        for (int b = 0; b < 280; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto n = b * 512 + i;
                // A 60 Hz sine whose amplitude doubles from 0.1 to 0.2 at sample 96000, two
                // seconds in at 48000 Hz. That is four times the energy.
                const auto x = (n < 96000 ? 0.1f : 0.2f) * (float) std::sin (juce::MathConstants<double>::twoPi * 60.0 * n / 48000.0);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            processor.processBlock (block, midi);
            AnalysisSnapshot latest;
            float strongest = 0.0f;
            // The return value is summed into the kick count.
            const auto found = processor.analyser.drainSnapshots (latest, strongest);
            // Counting begins at block 188, whose start at 96256 is past the step, so nothing from
            // the quiet part is counted.
            if (b * 512 >= 96000)
                kicks += found;
        }
        return kicks;
    };

    EXPECT_EQ (runWith (0.5f), 1);
    // A NaN sensitivity must behave exactly like the default of 0.5 and produce the one kick.
    EXPECT_EQ (runWith (std::numeric_limits<float>::quiet_NaN()), 1);
}

TEST (VisualizerProcessor, BlocksBeforePrepareAreIgnored)
{
    VisualizerProcessor processor;
    juce::MidiBuffer midi;
    auto floats = noiseBuffer<float> (2, 1024, 1);
    const auto floatCopy = floats;
    // prepareToPlay has not been called, so both blocks must pass unchanged and leave the ring
    // empty.
    processor.processBlock (floats, midi);
    auto doubles = noiseBuffer<double> (2, 1024, 2);
    const auto doubleCopy = doubles;
    processor.processBlock (doubles, midi);

    EXPECT_TRUE (identical (floats, floatCopy));
    EXPECT_TRUE (identical (doubles, doubleCopy));
    EXPECT_EQ (waitingSnapshots (processor), 0);
}
