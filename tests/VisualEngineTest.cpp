/*
 * Tests VisualEngine through the fixture's analyser ring, engine and settings: snapshots pushed
 * into the ring are consumed by update(), which clamps the time step, shapes kicks, bands, level
 * and spectrum with the given ReactParams, and advances shockwaves, particles and the intro clock.
 * Other tests call the palette, particle and picture-loading members directly and check fields set
 * by the settings. EngineImageTest adds a scratch folder of generated PNG files for the image
 * loading paths. Engine state carries across loop iterations within a test, so several tests
 * update many times in a row to let followers settle before checking.
 */
#include <gtest/gtest.h>

#include "tests/support/RenderFixture.h"
#include "tests/support/ScratchFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using namespace zov;

namespace
{
class VisualEngineTest : public RenderFixture
{
protected:
    // Reactivity 1 and all three band weights 1. The last field is the one the shaping tests set
    // to 0 for no smoothing.
    static ReactParams neutral()
    {
        return { 1.0f, 1.0f, 1.0f, 1.0f, 0.5f };
    }

    // A fatal assertion inside a helper only returns from the helper, so a full ring stops the
    // push without ending the test.
    void push (const AnalysisSnapshot& s) { ASSERT_TRUE (analyser.getRing().push (s)); }

    void pushKick (float kick)
    {
        AnalysisSnapshot s;
        s.kick = kick;
        push (s);
    }

    int countAlive() const
    {
        return (int) std::count_if (engine.particles.begin(), engine.particles.end(),
                                    [] (const Particle& p) { return p.alive; });
    }

    // A slot whose age is negative is free; any age of zero or more is a live shockwave.
    int countShockwaves() const
    {
        return (int) std::count_if (engine.shockwaves.begin(), engine.shockwaves.end(),
                                    [] (float age) { return age >= 0.0f; });
    }
};

//==============================================================================
TEST_F (VisualEngineTest, FrameStepIsClampedAndSummedExactly)
{
    // A negative step is clamped to zero, and a step of 5 s to 0.1 s.
    engine.update (-1.0, neutral());
    EXPECT_EQ (engine.time, 0.0);

    engine.update (5.0, neutral());
    EXPECT_EQ (engine.time, 0.1);

    for (int i = 0; i < 4; ++i)
        engine.update (5.0, neutral());

    // The check uses exact equality, so five clamped steps must add up to 0.5 with no rounding
    // error.
    EXPECT_EQ (engine.time, 0.5); // five clamped steps, no single-precision drift
}

TEST_F (VisualEngineTest, DrainKeepsNewestSnapshotAndStrongestKick)
{
    // rmsLeft is used as a marker showing which snapshot the engine kept.
    for (auto [kick, marker] : { std::pair { 0.0f, 0.1f }, { 0.6f, 0.2f }, { 0.3f, 0.3f } })
    {
        AnalysisSnapshot s;
        s.kick = kick;
        s.rmsLeft = marker;
        push (s);
    }

    engine.update (0.016, neutral());

    EXPECT_FLOAT_EQ (engine.lastSnapshot.rmsLeft, 0.3f);
    // The three snapshots count as one kick, at the strongest value of the drain, 0.6, and both
    // envelopes start at that value.
    EXPECT_EQ (engine.kickCount, 1);
    EXPECT_FLOAT_EQ (engine.kickEnv, 0.6f);
    EXPECT_FLOAT_EQ (engine.kickEnvFast, 0.6f);

    // An empty ring keeps the last snapshot, and its kick does not repeat.
    engine.update (0.016, neutral());
    EXPECT_FLOAT_EQ (engine.lastSnapshot.rmsLeft, 0.3f);
    EXPECT_EQ (engine.kickCount, 1);
    EXPECT_LT (engine.kickEnv, 0.6f);
}

TEST_F (VisualEngineTest, KicksKeepAReactivityFloorWhileBandsFollowReact)
{
    AnalysisSnapshot s;
    s.kick = 0.8f;
    s.bass = s.mid = s.high = 1.0f;
    s.rmsLeft = s.rmsRight = 1.0f;
    s.flux = 1.0f;
    push (s);

    // With reactivity 0, kick 0.8 still yields an envelope of 0.2, while bands, level and flux all
    // drop to exactly 0.
    engine.update (0.1, { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f });

    EXPECT_FLOAT_EQ (engine.kickEnv, 0.2f);
    EXPECT_EQ (engine.bass, 0.0f);
    EXPECT_EQ (engine.mid, 0.0f);
    EXPECT_EQ (engine.high, 0.0f);
    EXPECT_EQ (engine.level, 0.0f);
    EXPECT_EQ (engine.flux, 0.0f);
}

TEST_F (VisualEngineTest, SpectrumWeightsSwitchAtTheBandEdges)
{
    AnalysisSnapshot s;
    std::fill (std::begin (s.spectrum), std::end (s.spectrum), 1.0f);
    push (s);

    // The weights 0.3, 0.6 and 0.9 are the bass, mid and high band weights; the checks pin the
    // bins where each band starts and ends.
    engine.update (0.016, { 1.0f, 0.3f, 0.6f, 0.9f, 0.5f });

    EXPECT_FLOAT_EQ (engine.spectrum[0], 0.3f);
    EXPECT_FLOAT_EQ (engine.spectrum[34], 0.3f);
    EXPECT_FLOAT_EQ (engine.spectrum[35], 0.6f);
    EXPECT_FLOAT_EQ (engine.spectrum[90], 0.6f);
    EXPECT_FLOAT_EQ (engine.spectrum[91], 0.9f);
    EXPECT_FLOAT_EQ (engine.spectrum[127], 0.9f);
}

TEST_F (VisualEngineTest, ShapingLimits)
{
    struct Case { float band; float react; float bandReact; float expected; };

    // Smoothing 0 and a 0.1 s step make the follower land on its target.
    for (auto c : { Case { 0.18f, 1.0f, 1.0f, 0.0f }, Case { 0.1f, 2.0f, 2.0f, 0.0f }, Case { 0.8f, 1.0f, 1.0f, 1.0f },
                    Case { 1.0f, 1.0f, 1.0f, 1.0f }, Case { 0.49f, 1.0f, 1.0f, 0.4204482f },
                    Case { 1.0f, 2.0f, 1.0f, 1.5f }, Case { 1.0f, 2.0f, 2.0f, 1.5f } })
    {
        AnalysisSnapshot s;
        s.bass = c.band;
        std::fill (std::begin (s.spectrum), std::end (s.spectrum), 1.0f);
        push (s);

        for (int i = 0; i < 10; ++i)
            engine.update (0.1, { c.react, c.bandReact, c.bandReact, c.bandReact, 0.0f });

        EXPECT_NEAR (engine.bass, c.expected, 1.0e-4f) << "band " << c.band << " react " << c.react;

        // The spectrum bins stay at or below 1.2 even when the band weight is 2.
        for (auto bin : engine.spectrum)
            EXPECT_LE (bin, 1.2f);
    }
}

TEST_F (VisualEngineTest, LevelMapping)
{
    struct Case { float rms; float react; float expected; };

    // The last case is an rms of −48 dB, which must map to 0; reactivity 0.5 halves full level,
    // and reactivity 2 stops at 1.5.
    for (auto c : { Case { 0.0f, 1.0f, 0.0f }, Case { 1.0f, 1.0f, 1.0f }, Case { 1.0f, 0.5f, 0.5f },
                    Case { 1.0f, 2.0f, 1.5f }, Case { 0.0039810717f, 1.0f, 0.0f } /* -48 dB */ })
    {
        AnalysisSnapshot s;
        s.rmsLeft = s.rmsRight = c.rms;
        push (s);

        for (int i = 0; i < 10; ++i)
            engine.update (0.1, { c.react, 1.0f, 1.0f, 1.0f, 0.0f });

        EXPECT_NEAR (engine.level, c.expected, 1.0e-3f) << "rms " << c.rms << " react " << c.react;
    }
}

TEST_F (VisualEngineTest, EightShockwavesAtMostAndSlotsFreeThemselves)
{
    for (int frame = 0; frame < 9; ++frame)
    {
        pushKick (0.5f);
        engine.update (0.01, neutral());
        // The count grows by one per kick until all eight slots are busy, and the ninth kick adds
        // none.
        EXPECT_EQ (countShockwaves(), juce::jmin (frame + 1, 8));
    }

    EXPECT_EQ (engine.kickCount, 9);
    // Slot 0 holds the first wave, aged 9 × 0.01 = 0.09, so the ninth kick did not reuse it even
    // though kickCount still counted that kick.
    EXPECT_NEAR (engine.shockwaves[0], 0.09f, 1.0e-5f); // started in frame 1 and aged in it

    // Twelve steps of 0.1 s add 1.2 s of age, after which every slot has freed itself.
    for (int frame = 0; frame < 12; ++frame)
        engine.update (0.1, neutral());

    EXPECT_EQ (countShockwaves(), 0);
}

TEST_F (VisualEngineTest, ParticlesClearWhenOffAndRefillFromAnUnchangedAccumulator)
{
    for (int i = 0; i < 20; ++i)
        engine.update (0.1, neutral());

    ASSERT_GT (countAlive(), 0);

    settings.setValue (P::pt_on, false);
    // Switching particles off clears the pool but leaves the spawn accumulator as it was.
    const auto owed = engine.spawnAccumulator;
    engine.update (0.1, neutral());
    EXPECT_EQ (countAlive(), 0);
    EXPECT_EQ (engine.spawnAccumulator, owed);

    // Default amount 160, "Explode": 160 / 3 particles a second.
    settings.setValue (P::pt_on, true);
    engine.update (0.1, neutral());
    // On the next step the pool refills from the kept value plus 160 × 0.1 / 3 ≈ 5.33. For
    // example, 0.4 owed gives (int) 5.73 = 5 particles.
    EXPECT_EQ (countAlive(), (int) (owed + 160.0f * 0.1f / 3.0f));
}

TEST_F (VisualEngineTest, KickBurstMayExceedTheAmountCap)
{
    settings.setValue (P::pt_count, 10.0);
    settings.setValue (P::pt_burst, 1.0);

    for (int i = 0; i < 10; ++i)
        engine.spawnParticle (false);

    // A zero first argument keeps the existing particles, and with a second argument of 0 nothing
    // is added beyond the amount of 10.
    engine.updateParticles (0.0f, 0.0f);
    EXPECT_EQ (countAlive(), 10);

    // A second argument of 1 adds 5 particles to a pool already at its amount, leaving 15 alive.
    engine.updateParticles (0.0f, 1.0f);
    EXPECT_EQ (countAlive(), 15);
}

TEST_F (VisualEngineTest, SpawnIsCappedByThePoolSize)
{
    // Ten calls past the pool size add nothing, so the live count stops at kMaxParticles.
    for (int i = 0; i < VisualEngine::kMaxParticles + 10; ++i)
        engine.spawnParticle (true);

    EXPECT_EQ (countAlive(), VisualEngine::kMaxParticles);
}

TEST_F (VisualEngineTest, LoopIntroClock)
{
    settings.setValue (P::cv_trigger, 1);
    settings.setValue (P::cv_loop, 15.0);
    engine.introStartTime = 2.0;
    engine.time = 42.0;
    // Trigger 1 loops the intro: 42 − 2 = 40 s elapsed, and 40 mod 15 = 10.
    EXPECT_DOUBLE_EQ (engine.getIntroTime(), 10.0);

    settings.setValue (P::cv_trigger, 2);
    // Trigger 2 does not loop, so the full 40 s is returned.
    EXPECT_DOUBLE_EQ (engine.getIntroTime(), 40.0);
}

TEST_F (VisualEngineTest, IntroRestartsWhenTheHostStartsPlaying)
{
    engine.update (0.1, neutral());

    AnalysisSnapshot s;
    s.isPlaying = true;
    push (s);
    // The first snapshot that reports playing restarts the intro at the current time.
    engine.update (0.1, neutral());
    EXPECT_DOUBLE_EQ (engine.introStartTime, engine.time);

    // The ring is empty now, but the kept snapshot still reports playing; the intro must not
    // restart again, because only the change to playing restarts it.
    engine.update (0.1, neutral());
    EXPECT_LT (engine.introStartTime, engine.time);
}

TEST_F (VisualEngineTest, PaletteHueAndSaturation)
{
    settings.setColour (P::pal_primary, 0xffff0000);
    settings.setColour (P::pal_text, 0xff123456);
    settings.setColour (P::pal_bg, 0xff654321);

    settings.setValue (P::pal_hue, 0.5);
    engine.updatePalette();
    // Hue 0.5 turns pure red into cyan, while the text and background entries ignore hue.
    EXPECT_EQ (engine.palette[0].getARGB(), 0xff00ffffu);
    EXPECT_EQ (engine.palette[2].getARGB(), 0xff123456u);
    EXPECT_EQ (engine.palette[3].getARGB(), 0xff654321u);

    settings.setValue (P::pal_hue, 0.0);
    settings.setValue (P::pal_sat, 0.0);
    engine.updatePalette();
    // Saturation 0 turns the primary colour white, and the text entry again stays as set.
    EXPECT_EQ (engine.palette[0].getARGB(), 0xffffffffu);
    EXPECT_EQ (engine.palette[2].getARGB(), 0xff123456u);
}

TEST_F (VisualEngineTest, ColourFromFollowsTheChoice)
{
    engine.updatePalette();

    for (int choice = 0; choice < 4; ++choice)
    {
        settings.setValue (P::sp_colsrc, choice);
        // Choices 0..2 pick a palette entry; choice 3 uses the element's own colour setting.
        const auto expected = choice < 3 ? engine.palette[(size_t) choice] : engine.getColour (P::sp_col);
        EXPECT_EQ (engine.colourFrom (P::sp_colsrc, P::sp_col), expected) << choice;
    }
}

TEST (AspectTable, RatiosAndNames)
{
    // The five known ratios, in index order.
    const float ratios[] = { 0.5625f, 1.0f, 0.8f, 0.75f, 1.7777778f };

    for (int i = 0; i < kNumAspects; ++i)
        EXPECT_EQ (getAspectRatioFor (i), ratios[i]);

    // An out-of-range index gives the first ratio, whereas names clamp to the nearest end: 9 gives
    // the last name and −3 the first.
    EXPECT_EQ (getAspectRatioFor (7), 0.5625f);
    EXPECT_EQ (getAspectRatioFor (-1), 0.5625f);
    EXPECT_EQ (getAspectName (4), "16:9");
    EXPECT_EQ (getAspectName (9), "16:9");
    EXPECT_EQ (getAspectName (-3), "9:16");
}

//==============================================================================
class EngineImageTest : public VisualEngineTest
{
protected:
    ScratchFolder scratch { "kado-engine-images" };
    const juce::File folder = scratch.getFile();

    // Failing to create the folder stops the test before any file is written.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }

    // Writes a solid orange ARGB image of the given size as a PNG into the scratch folder.
    juce::File writePng (const juce::String& name, int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        const auto file = folder.getChildFile (name);
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return file;
    }
};

TEST_F (EngineImageTest, DirectoryAndMissingFilesGiveNoImage)
{
    // A directory path loads nothing, and no blurred copy is made either.
    settings.setValue (P::bg_image, folder.getFullPathName());
    engine.finishLoadingPictures();
    EXPECT_FALSE (engine.bgImage.isValid());
    EXPECT_FALSE (engine.bgImageBlurred.isValid());

    const auto missing = folder.getChildFile ("later.png");
    settings.setValue (P::bg_image, missing.getFullPathName());
    engine.finishLoadingPictures();
    EXPECT_FALSE (engine.bgImage.isValid());

    // The same text is not tried again, even once the file exists; another text is.
    writePng ("later.png", 8, 8);
    // The same path text is not tried again after a failure, even after a reload. The path below
    // names the same file with different text, so it is tried and loads.
    engine.reloadImages();
    engine.finishLoadingPictures();
    EXPECT_FALSE (engine.bgImage.isValid());

    settings.setValue (P::bg_image, folder.getFullPathName() + "/./later.png");

    engine.finishLoadingPictures();
    EXPECT_TRUE (engine.bgImage.isValid());
}

TEST_F (EngineImageTest, BackgroundIsScaledDownWithASmallBlurredCopy)
{
    struct Case { int w, h, expectedW, expectedH, blurW, blurH; };

    // A 4000 × 1000 picture is scaled to 2560 × 640 with a 64 × 16 blurred copy; a 100 × 1 picture
    // keeps its size, and its blurred copy is 64 × 2.
    for (auto c : { Case { 4000, 1000, 2560, 640, 64, 16 }, Case { 100, 1, 100, 1, 64, 2 } })
    {
        const auto file = writePng ("bg" + juce::String (c.w) + ".png", c.w, c.h);
        settings.setValue (P::bg_image, file.getFullPathName());
        engine.finishLoadingPictures();

        ASSERT_TRUE (engine.bgImage.isValid());
        EXPECT_EQ (engine.bgImage.getWidth(), c.expectedW);
        EXPECT_EQ (engine.bgImage.getHeight(), c.expectedH);
        EXPECT_EQ (engine.bgImage.getFormat(), juce::Image::ARGB);
        ASSERT_TRUE (engine.bgImageBlurred.isValid());
        EXPECT_EQ (engine.bgImageBlurred.getWidth(), c.blurW);
        EXPECT_EQ (engine.bgImageBlurred.getHeight(), c.blurH);
    }
}

TEST_F (EngineImageTest, CoverImageIsScaledToItsOwnLimit)
{
    const auto file = writePng ("cover.png", 3000, 1500);
    settings.setValue (P::lg_image, file.getFullPathName());
    engine.finishLoadingPictures();
    ASSERT_TRUE (engine.logoImage.isValid());
    // The cover image has its own limit: 3000 × 1500 becomes 1400 × 700, keeping the 2:1 shape.
    EXPECT_EQ (engine.logoImage.getWidth(), 1400);
    EXPECT_EQ (engine.logoImage.getHeight(), 700);
}

TEST_F (EngineImageTest, UndecodableRelativeOversizedAndSpecialFilesGiveNoImage)
{
    const auto text = folder.getChildFile ("notes.png");
    text.replaceWithText ("not an image");
    // Text content, a relative path and an empty path all give an invalid image.
    EXPECT_FALSE (VisualEngine::loadImageFile (text.getFullPathName(), 100).isValid());
    EXPECT_FALSE (VisualEngine::loadImageFile ("relative/bg.png", 100).isValid());
    EXPECT_FALSE (VisualEngine::loadImageFile ({}, 100).isValid());

   #if ! JUCE_WINDOWS
    // A pipe would block the message thread on open; it is refused without being opened.
    const auto fifo = folder.getChildFile ("pipe.png");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (VisualEngine::loadImageFile (fifo.getFullPathName(), 100).isValid());

    // A file just above 64 MiB is refused (sparse, so the test writes nothing of it).
    const auto big = writePng ("big.png", 4, 4);
    // truncate makes the file sparse at one byte over the size limit, so it is refused without
    // being read.
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), VisualEngine::kMaxImageFileBytes + 1), 0);
    EXPECT_FALSE (VisualEngine::loadImageFile (big.getFullPathName(), 100).isValid());

    // At exactly 64 MiB the file is still read (the PNG decoder ignores the trailing zeros).
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), VisualEngine::kMaxImageFileBytes), 0);
    // At exactly the limit the file is still read.
    EXPECT_TRUE (VisualEngine::loadImageFile (big.getFullPathName(), 100).isValid());
   #endif
}
} // namespace
