#include <gtest/gtest.h>

#include "core/SettingsSchema.h"
#include "core/VisualizerProcessor.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/HostWindow.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>

using namespace zov;

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

class HiddenEditorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { usePrivateHomeFolder(); }

    void SetUp() override
    {
        processor = std::make_unique<VisualizerProcessor>();
        processor->settings.setValue (P::cv_gpu, false); // the test display has no OpenGL worth having
        editor.reset (dynamic_cast<VisualizerEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (x11.isOpen());
    }

    void TearDown() override
    {
        editor.reset();
        runMessageLoop (10);
        processor.reset();
    }

    juce::uint32 painted() const { return editor->getCanvas().engine->framesPainted.load(); }

    bool paintsKeepComing (int frames = 3)
    {
        const auto from = painted();
        return runMessageLoopUntil ([&] { return painted() - from >= (juce::uint32) frames; }, 5000);
    }

    /** Milliseconds from `since` to the last frame painted before the painting stopped (no new
        frame for a quarter of a second); a large figure when it never stops. */
    double lastPaintAfter (double since)
    {
        auto count = painted();
        auto lastChange = since;

        const bool stopped = runMessageLoopUntil ([&]
        {
            const auto t = nowMs();

            if (painted() != count)
            {
                count = painted();
                lastChange = t;
            }

            return t - lastChange >= 250.0;
        }, 3000);

        return stopped ? lastChange - since : 1.0e9;
    }

    /** Painting has stopped: no frame for a while longer, during which the clock goes on ticking. */
    void expectStillStopped()
    {
        const auto count = painted();
        runMessageLoop (300);
        EXPECT_EQ (painted(), count);
        EXPECT_FALSE (editor->isDrawingFrames());
    }

    /** Shown again: the first frame tick after it draws. The timer is held for that one tick
        so that it is the tick under test, then runs again. */
    void expectFirstTickDraws (const std::function<void()>& showAgain)
    {
        editor->stopTimer();
        showAgain();
        editor->timerCallback();
        EXPECT_TRUE (editor->isDrawingFrames());
        editor->restartFrameTimer();
        EXPECT_TRUE (paintsKeepComing());
    }

    DisplayControl x11;
    std::unique_ptr<VisualizerProcessor> processor;
    std::unique_ptr<VisualizerEditor> editor;
};
} // namespace

TEST_F (HiddenEditorTest, EditorInAHostWindowStopsWhileThatWindowIsUnmapped)
{
    HostWindow host (x11, 1500, 900);
    editor->setVisible (true);
    editor->addToDesktop (0, host.getHandle());
    ASSERT_TRUE (paintsKeepComing()) << "draws while it can be seen";

    const auto hiddenAt = nowMs();
    host.setMapped (false);

    EXPECT_TRUE (editor->isShowing()) << "the framework alone cannot tell the window is hidden";
    EXPECT_LE (lastPaintAfter (hiddenAt), 500.0);
    expectStillStopped();

    expectFirstTickDraws ([&] { host.setMapped (true); });
}

// While nothing can be seen the clock ticks a few times a second and keeps the engine's time; the
// window system's expose when the window is shown again brings it back to the frame rate, and the
// first tick after that draws.
TEST_F (HiddenEditorTest, HiddenClockTicksRarelyKeepsTimeAndWakesAtTheExpose)
{
    HostWindow host (x11, 1500, 900);
    editor->setVisible (true);
    editor->addToDesktop (0, host.getHandle());
    ASSERT_TRUE (paintsKeepComing());
    EXPECT_FALSE (editor->isTickingHidden());
    EXPECT_LT (editor->getTimerInterval(), VisualizerEditor::kHiddenTickIntervalMs);

    host.setMapped (false);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->isTickingHidden(); }, 5000));
    EXPECT_EQ (editor->getTimerInterval(), VisualizerEditor::kHiddenTickIntervalMs);

    // The engine's time goes on as the wall clock's, but for the part of a rare tick not yet come.
    auto& engine = *editor->getCanvas().engine;
    const auto engineFrom = engine.time;
    const auto wallFrom = nowMs();
    runMessageLoop (1500);
    const auto wallSeconds = (nowMs() - wallFrom) * 0.001;
    EXPECT_GE (engine.time - engineFrom, wallSeconds - 0.35);
    EXPECT_LE (engine.time - engineFrom, wallSeconds + 0.02);
    EXPECT_TRUE (editor->isTickingHidden());
    EXPECT_FALSE (editor->isDrawingFrames());

    // With the clock stopped meanwhile, only the expose can bring it back.
    editor->stopTimer();
    host.setMapped (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->isTimerRunning(); }, 5000)) << "nothing woke the clock";
    EXPECT_FALSE (editor->isTickingHidden());
    EXPECT_LT (editor->getTimerInterval(), VisualizerEditor::kHiddenTickIntervalMs);

    expectFirstTickDraws ([] {});
    EXPECT_FALSE (editor->isTickingHidden());
}

TEST_F (HiddenEditorTest, EditorInAMinimisedTopLevelWindowStops)
{
    // The standalone program's window: a desktop window holding the editor.
    juce::DocumentWindow window ("KADO", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    ASSERT_TRUE (paintsKeepComing());

    const auto minimisedAt = nowMs();
    x11.setMinimised (window, true);

    EXPECT_LE (lastPaintAfter (minimisedAt), 500.0);
    expectStillStopped();

    expectFirstTickDraws ([&] { x11.setMinimised (window, false); });
    window.clearContentComponent();
}

TEST_F (HiddenEditorTest, RecordWindowDrawsWhileItIsSeenWhateverTheEditor)
{
    HostWindow host (x11, 1500, 900);
    editor->setVisible (true);
    editor->addToDesktop (0, host.getHandle());
    editor->togglePopOut();
    auto* popOut = editor->getPopOutWindow();
    ASSERT_NE (popOut, nullptr);
    ASSERT_TRUE (paintsKeepComing());

    // Well past the time in which a hidden editor stops: the record window still draws.
    host.setMapped (false);
    runMessageLoop (600);
    EXPECT_TRUE (paintsKeepComing (5));
    EXPECT_TRUE (editor->isDrawingFrames());

    // It stops when it is minimised itself.
    const auto minimisedAt = nowMs();
    x11.setMinimised (*popOut, true);
    EXPECT_LE (lastPaintAfter (minimisedAt), 500.0);
    expectStillStopped();

    expectFirstTickDraws ([&] { x11.setMinimised (*popOut, false); });
}

//==============================================================================
TEST (HiddenEngineTest, KeepTimeMovesOnlyWhatKeepsTime)
{
    usePrivateHomeFolder();
    VisualizerProcessor processor;
    auto& settings = processor.settings;
    settings.setValue (P::pt_on, true);
    settings.setValue (P::cv_trigger, 0); // the intro starts when the transport does

    VisualEngine engine (processor.analyser, settings);
    engine.reseed (7);
    auto& ring = processor.analyser.getRing();
    const ReactParams params { 1.0f, 1.0f, 1.0f, 1.0f, 0.3f };

    AnalysisSnapshot snapshot;
    snapshot.rmsLeft = snapshot.rmsRight = 0.3f;
    snapshot.lufsMomentary = -14.0f;
    snapshot.bass = 0.9f;
    std::fill (std::begin (snapshot.spectrum), std::end (snapshot.spectrum), 0.8f);

    // Two seconds drawn, stopped: particles in the air, the intro not started.
    for (int i = 0; i < 120; ++i)
    {
        ring.push (snapshot);
        engine.update (1.0 / 60.0, params);
    }

    ASSERT_GT (engine.level, 0.5f);
    ASSERT_GT (engine.bass, 0.5f);
    ASSERT_GT (engine.spectrumBars[64], 0.5f);
    const auto particlesBefore = engine.particles;
    const auto timeBefore = engine.time;
    const auto kicksBefore = engine.kickCount;
    const auto introBefore = engine.introStartTime;
    ASSERT_TRUE (std::any_of (particlesBefore.begin(), particlesBefore.end(), [] (const Particle& p) { return p.alive; }));

    // Hidden for three seconds of silence: the transport starts a second in, a kick comes near
    // the end.
    for (int i = 0; i < 180; ++i)
    {
        AnalysisSnapshot hop;
        hop.kick = i == 170 ? 1.0f : 0.0f;
        hop.isPlaying = i >= 60;
        hop.lufsMomentary = -20.0f + (float) i * 0.01f;
        ring.push (hop);
        engine.keepTime (1.0 / 60.0);

        if (i == 60)
        {
            EXPECT_DOUBLE_EQ (engine.introStartTime, engine.time) << "the transport start starts the intro";
        }
    }

    EXPECT_NEAR (engine.time - timeBefore, 3.0, 1.0e-9) << "the clock keeps time";
    EXPECT_NE (engine.introStartTime, introBefore);
    EXPECT_NEAR (engine.getIntroTime(), 119.0 / 60.0, 1.0e-9) << "the intro has run on since";
    EXPECT_EQ (engine.kickCount, kicksBefore) << "no kick from the hidden stretch";
    EXPECT_TRUE (std::all_of (engine.shockwaves.begin(), engine.shockwaves.end(), [] (float age) { return age < 0.0f; }));
    EXPECT_FLOAT_EQ (engine.lufsMomentary, -20.0f + 1.79f) << "the meters' readings follow the music";
    EXPECT_TRUE (engine.isPlaying);

    for (size_t i = 0; i < particlesBefore.size(); ++i)
    {
        EXPECT_EQ (engine.particles[i].alive, particlesBefore[i].alive);
        EXPECT_EQ (engine.particles[i].x, particlesBefore[i].x);
        EXPECT_EQ (engine.particles[i].age, particlesBefore[i].age);
    }

    // Shown again: the first frame shows the silence of now, with no kick and no replay of
    // the intro.
    const auto introStart = engine.introStartTime;
    AnalysisSnapshot now;
    now.isPlaying = true;
    ring.push (now);
    engine.update (1.0 / 60.0, params);
    EXPECT_EQ (engine.level, 0.0f);
    EXPECT_EQ (engine.bass, 0.0f);
    EXPECT_TRUE (std::all_of (engine.spectrumBars.begin(), engine.spectrumBars.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (std::all_of (engine.circularBars.begin(), engine.circularBars.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (engine.kickCount, kicksBefore);
    EXPECT_EQ (engine.introStartTime, introStart);
    EXPECT_NEAR (engine.time - timeBefore, 3.0 + 1.0 / 60.0, 1.0e-9);
}
