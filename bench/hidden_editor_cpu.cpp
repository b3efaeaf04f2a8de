// What an editor costs the host's process while it is open, hidden and destroyed. A processor
// and its editor in this process, music (the built-in signal) fed to processBlock from a thread at
// the pace of a 48 kHz device, and the editor put into a window of its own as a host puts it (a
// child of the host's native window). Stretches of the same length, each after a settling
// second: the window mapped; the window unmapped, as hosts "close" a plug-in window by hiding it;
// the editor deleted, the processor still playing. Hidden and deleted alternate over several
// rounds, each with a new editor, so that a busy machine weighs on both alike. Prints the
// process's CPU time (user + system, from getrusage) per second of wall time, in percent of one
// core, the frames painted, and the median over the rounds of hidden less deleted, against the
// mark of 1 % of a core. At the end of each hidden stretch the window is shown again and the time
// to the first new frame is printed.
//
//   hidden_editor_cpu [seconds] [--rounds N] [--preset NAME] [--size WxH]
//       seconds     per stretch, default 10
//       --rounds    hidden / deleted rounds, default 3
//       --preset    a factory look by name, default "Neon Club"
//       --size      the editor's size, default 1500x850
//   On an X display of 24 bits, pinned:
//       taskset -c 7 tests/support/run-on-own-display.sh build/bench/hidden_editor_cpu

#include "bench/MusicFeeder.h"
#include "core/SettingsSchema.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/HostWindow.h"
#include "tests/support/XlibSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <sys/resource.h>

namespace
{
double cpuSeconds (int who = RUSAGE_SELF)
{
    rusage usage {};
    getrusage (who, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
         + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

double wallSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

struct Spent
{
    double process = 0.0, messageThread = 0.0; // percent of a core
};

/** Lets the message loop run for a while and prints what the process, and its message thread
    alone (less disturbed by the rest of a busy machine: the music's thread runs in every
    stretch), spent meanwhile. */
Spent measure (const char* what, double seconds, const std::function<juce::uint32()>& framesPainted)
{
    auto* messages = juce::MessageManager::getInstance();
    messages->runDispatchLoopUntil (1000); // the change settles

    const auto frames = framesPainted();
    const auto cpu = cpuSeconds();
    const auto threadCpu = cpuSeconds (RUSAGE_THREAD);
    const auto wall = wallSeconds();

    while (wallSeconds() - wall < seconds)
        messages->runDispatchLoopUntil (200);

    const auto elapsed = wallSeconds() - wall;
    const Spent spent { 100.0 * (cpuSeconds() - cpu) / elapsed, 100.0 * (cpuSeconds (RUSAGE_THREAD) - threadCpu) / elapsed };
    std::printf ("%-10s %5.1f s   CPU %6.1f %% of a core (message thread %5.2f %%)   frames painted %6u (%.1f per second)\n",
                 what, elapsed, spent.process, spent.messageThread, framesPainted() - frames,
                 (double) (framesPainted() - frames) / elapsed);
    std::fflush (stdout);
    return spent;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 10.0;
    int rounds = 3;
    juce::String presetName ("Neon Club");
    int width = 1500, height = 850;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--preset" && i + 1 < argc)
            presetName = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = juce::jlimit (1, 20, juce::String (argv[++i]).getIntValue());
        else if (arg == "--size" && i + 1 < argc)
        {
            const juce::String size (argv[++i]);
            width = juce::jmax (960, size.upToFirstOccurrenceOf ("x", false, true).getIntValue());
            height = juce::jmax (540, size.fromFirstOccurrenceOf ("x", false, true).getIntValue());
        }
        else if (arg == "--help" || arg == "-h")
        {
            std::printf ("hidden_editor_cpu [seconds] [--rounds N] [--preset NAME] [--size WxH]\n");
            return 0;
        }
        else
            seconds = juce::jmax (1.0, arg.getDoubleValue());
    }

    zov::prepareXlibLikeAnApplication();
    juce::ScopedJuceInitialiser_GUI framework;

    zov::DisplayControl x11;
    if (! x11.isOpen())
    {
        std::fprintf (stderr, "No X display\n");
        return 1;
    }

    auto processor = std::make_unique<zov::VisualizerProcessor>();
    auto& presets = processor->presetManager;
    int presetIndex = -1;

    for (int i = 0; i < presets.items.size(); ++i)
        if (presets.items.getReference (i).name == presetName)
            presetIndex = i;

    if (presetIndex < 0 || ! presets.loadPreset (presetIndex))
    {
        std::fprintf (stderr, "No look named \"%s\"\n", presetName.toRawUTF8());
        return 1;
    }

    std::unique_ptr<zov::VisualizerEditor> editor;
    juce::uint32 framesAtDestruction = 0;
    zov::VisualEngine* engine = nullptr;

    // The engine goes with the editor: count through a copy taken while it lives.
    auto framesPainted = [&] { return editor != nullptr ? engine->framesPainted.load() : framesAtDestruction; };

    std::vector<double> hiddenLessDeleted, threadHiddenLessDeleted;
    auto music = std::make_unique<zov::MusicFeeder> (*processor);

    for (int round = 0; round < rounds; ++round)
    {
        zov::HostWindow host (x11, width, height);
        editor.reset (dynamic_cast<zov::VisualizerEditor*> (processor->createEditorIfNeeded()));

        if (editor == nullptr)
        {
            std::fprintf (stderr, "The processor made no editor\n");
            return 1;
        }

        engine = editor->getCanvas().engine;
        editor->setSize (width, height);
        editor->setVisible (true);
        editor->addToDesktop (0, host.getHandle());

        if (round == 0)
        {
            std::printf ("look \"%s\", editor %d x %d, canvas on OpenGL: %s, %.0f s per stretch, %d rounds\n",
                         presetName.toRawUTF8(), width, height, editor->getCanvas().gpuAttached ? "yes" : "no",
                         seconds, rounds);
            measure ("open", seconds, framesPainted);
        }
        else
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        }

        host.setMapped (false);
        const auto hidden = measure ("hidden", seconds, framesPainted);
        const auto rareTicks = editor->isTickingHidden();

        // Shown again: how long to the first new frame.
        const auto framesBefore = framesPainted();
        const auto shownAt = wallSeconds();
        host.setMapped (true);

        while (framesPainted() == framesBefore && wallSeconds() - shownAt < 5.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        std::printf ("           clock while hidden: %s; shown again, first new frame after %.0f ms\n",
                     rareTicks ? "rare ticks" : "frame rate", (wallSeconds() - shownAt) * 1000.0);
        host.setMapped (false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        framesAtDestruction = engine->framesPainted.load();
        editor.reset();
        const auto deleted = measure ("deleted", seconds, framesPainted);
        hiddenLessDeleted.push_back (hidden.process - deleted.process);
        threadHiddenLessDeleted.push_back (hidden.messageThread - deleted.messageThread);
    }

    const auto processDifference = median (hiddenLessDeleted);
    const auto threadDifference = median (threadHiddenLessDeleted);
    std::printf ("hidden less deleted, median of %d rounds: process %.2f %% of a core, message thread %.2f %% "
                 "(mark: within 1 %%): %s\n", rounds, processDifference, threadDifference,
                 std::abs (processDifference) <= 1.0 ? "within" : "OVER");
    std::fflush (stdout);

    music.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    processor.reset();
    return 0;
}
