// Memory soak of a real editor: a processor and its editor in this process, music (the built-in
// signal) fed to the processor's processBlock from a thread at the pace of a 48 kHz device, and
// every 2 seconds a user action: randomise, next preset, the next clip format, the next tab,
// clean mode on and off, the pop-out window open and closed. The processor is made as the
// standalone program makes it. Prints the resident memory at the start and every minute.
//
//   editor_soak [seconds] [--software] [--glowing-lines [--looping-intros]]
//       seconds          default 900
//       --software       the canvas never tries OpenGL (its GPU setting off), as on a machine whose
//                        only OpenGL is a software one
//       --glowing-lines  four long glowing lines that bounce on the beat, kept all along: the
//                        actions that change the look (randomise, next preset) are left out
//       --looping-intros with --glowing-lines: the lines are typed, scrambled and slid in again
//                        every two seconds
//   On an X display of 24 bits, pinned:
//       taskset -c 7 tests/support/run-on-own-display.sh build/bench/editor_soak
//
// Beside the resident memory, each line gives the C library's heap: bytes handed out and bytes
// it holds free. Growth of the first is something kept; growth of the second alone is
// fragmentation.

#include "core/AllocatorTuning.h"
#include "bench/HeadlessRenderer.h"
#include "bench/MusicFeeder.h"
#include "editor/ControlPanel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/XlibSetup.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
/** A field of /proc/self/status in megabytes (VmRSS, VmHWM); -1 when it cannot be read. */
double statusMegabytes (const char* field)
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith (juce::String (field) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

    return -1.0;
}

void printMemory (const char* when, double seconds)
{
    std::printf ("%-8s %7.0f s   VmRSS %8.1f MB   VmHWM %8.1f MB", when, seconds, statusMegabytes ("VmRSS"),
                 statusMegabytes ("VmHWM"));

   #if defined (__GLIBC__)
    // Summed over every arena; mapped blocks count as in use.
    const auto heap = mallinfo2();
    constexpr double mb = 1024.0 * 1024.0;
    std::printf ("   heap in use %7.1f MB   held free %7.1f MB", (double) (heap.uordblks + heap.hblkhd) / mb,
                 (double) heap.fordblks / mb);
   #endif

    std::printf ("\n");
    std::fflush (stdout);
}

/** Four long lines, size 0.3, glow 1, beat bounce 1; with looping intros, they play every two
    seconds: one typed in, one scrambled in, one sliding up, one without. */
void showGlowingLines (zov::VisualSettings& settings, bool loopingIntros)
{
    if (loopingIntros)
    {
        settings.setValue (zov::P::cv_trigger, 1);
        settings.setValue (zov::P::cv_loop, 2.0);
    }

    for (int line = 0; line < 4; ++line)
    {
        const auto offset = 22 * line;
        settings.setValue (zov::P::t1_on + offset, true);
        settings.setValue (zov::P::t1_text + offset, juce::String ("EVERY NIGHT THIS SUMMER ON THE HARBOUR STAGE WITH FRIENDS OLD AND NEW UNTIL THE SUN COMES UP, LINE ") + juce::String (line + 1));
        settings.setValue (zov::P::t1_size + offset, 0.3);
        settings.setValue (zov::P::t1_glow + offset, 1.0);
        settings.setValue (zov::P::t1_bounce + offset, 1.0);
        settings.setValue (zov::P::t1_anim + offset, loopingIntros ? std::array<int, 4> { 2, 6, 3, 0 }[(size_t) line] : 0);
    }
}

/** The next user action on the editor; the eight of them take turns (the six that keep the
    look, when it is kept). */
void doAction (zov::VisualizerEditor& editor, int step, bool keepLook)
{
    if (keepLook && step % 8 < 2)
        step += 2;

    auto click = [&editor] (const juce::String& name)
    {
        if (auto* button = zov::findChild<juce::TextButton> (editor, name))
            button->triggerClick();
    };

    switch (step % 8)
    {
        case 0: click ("RANDOM"); break;
        case 1: click (">"); break;
        case 2: click (zov::kAspectNames[(step / 8) % zov::kNumAspects]); break;
        case 3:
            if (auto* panel = zov::findChildOfType<zov::ControlPanel> (editor))
                panel->setTab ((step / 8) % zov::getControlPanelTabNames().size());
            break;
        case 4: editor.setCleanMode (true); break;
        case 5: editor.setCleanMode (false); break;
        case 6:
        case 7: editor.togglePopOut(); break;
        default: break;
    }
}
} // namespace

int main (int argc, char** argv)
{
    // As the standalone program does before anything else.
    zov::shareAllocatorArenas();

    int seconds = 900;
    bool software = false, glowingLines = false, loopingIntros = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--software")
            software = true;
        else if (arg == "--glowing-lines")
            glowingLines = true;
        else if (arg == "--looping-intros")
            loopingIntros = true;
        else if (arg == "--help" || arg == "-h")
        {
            std::printf ("editor_soak [seconds] [--software] [--glowing-lines [--looping-intros]]\n");
            return 0;
        }
        else
            seconds = juce::jmax (10, arg.getIntValue());
    }

    zov::prepareXlibLikeAnApplication();
    juce::ScopedJuceInitialiser_GUI framework;
    // Made as the standalone program makes it, so the editor behaves as it does there.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<zov::VisualizerProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    if (processor->wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        std::fprintf (stderr, "The processor was not made as the standalone program's\n");
        return 1;
    }

    if (software)
        processor->settings.setValue (zov::P::cv_gpu, false);

    if (glowingLines)
        showGlowingLines (processor->settings, loopingIntros);
    std::unique_ptr<zov::VisualizerEditor> editor (dynamic_cast<zov::VisualizerEditor*> (processor->createEditorIfNeeded()));

    if (editor == nullptr)
    {
        std::fprintf (stderr, "The processor made no editor\n");
        return 1;
    }

    editor->setVisible (true);
    editor->addToDesktop (0);

    auto* messages = juce::MessageManager::getInstance();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto elapsed = [start] { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };

    {
        zov::MusicFeeder music (*processor);
        printMemory ("start", 0.0);

        int step = 0, minute = 1;

        while (elapsed() < seconds)
        {
            messages->runDispatchLoopUntil (2000);
            doAction (*editor, step++, glowingLines);

            if (elapsed() >= 60.0 * minute)
            {
                printMemory (("min " + juce::String (minute)).toRawUTF8(), elapsed());
                ++minute;
            }
        }

        printMemory ("end", elapsed());
        std::printf ("frames painted: %u, actions: %d, canvas on OpenGL: %s\n", editor->getCanvas().engine->framesPainted.load(),
                     step, editor->getCanvas().gpuAttached ? "yes" : "no");
    }

    editor.reset();
    messages->runDispatchLoopUntil (100);
    processor.reset();
    return 0;
}
