// Time of a large user preset folder through the real editor: a processor and its editor in this
// process, the user preset folder a scratch folder of COUNT small preset files (default 20,000).
// Prints, in milliseconds:
//   scan       the processor's first look at the folder (what the program does at start-up)
//   open       a new editor with the Presets tab shown, until its first messages are handled
//   refocus    the keyboard focus going to another window and back to the editor's, with the
//              folder unchanged (median of the rounds; the server's round trips included)
//   changed    the same after one preset file was added from outside (the list is rebuilt)
//   next       the ">" button: the next preset loaded and the editor's views brought up to date
//   menu       the top bar's preset menu opened (the framework builds one item per preset)
//
//   preset_folder_bench [count] [--rounds N] [--no-menu] [--fresh]
//   --fresh: go on at once after writing the files (the folder's time has not settled, so every
//   check reads it in full)
//   On an X display:  tests/support/run-on-own-display.sh build/bench/preset_folder_bench 20000
//   Peak memory:      /usr/bin/time -v tests/support/run-on-own-display.sh build/bench/preset_folder_bench

#include "core/PresetManager.h"
#include "core/VisualizerProcessor.h"
#include "editor/ControlPanel.h"
#include "editor/PresetPanel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XlibSetup.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** COUNT preset files holding the default look, written straight to the folder. */
void writePresets (const juce::File& folder, int count)
{
    folder.createDirectory();

    zov::VisualSettings look;
    juce::ValueTree preset (zov::kPresetId);
    preset.setProperty ("name", "Bench", nullptr);
    preset.setProperty ("product", "KADO", nullptr);
    preset.appendChild (look.state.createCopy(), nullptr);
    const auto text = preset.createXml()->toString();

    for (int i = 0; i < count; ++i)
        folder.getChildFile ("Bench " + juce::String (i).paddedLeft ('0', 5) + ".zovpreset").replaceWithText (text);
}

bool focusOn (juce::Component& window)
{
    window.grabKeyboardFocus();
    return zov::runMessageLoopUntil ([&] { return window.hasKeyboardFocus (true); }, 10000);
}
} // namespace

int main (int argc, char** argv)
{
    int count = 20000, rounds = 20;
    bool withMenu = true, settleNot = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--rounds" && i + 1 < argc)
            rounds = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (arg == "--no-menu")
            withMenu = false;
        else if (arg == "--fresh")
            settleNot = true;
        else if (arg.containsOnly ("0123456789"))
            count = arg.getIntValue();
    }

    zov::prepareXlibLikeAnApplication();
    zov::usePrivateHomeFolder(); // nothing of the user's own folders is looked at or written
    juce::ScopedJuceInitialiser_GUI framework;

    const zov::ScratchFolder scratch ("kado-preset-folder-bench");
    const auto folder = scratch.getFile();
    writePresets (folder, count);
    std::printf ("%d preset files in %s\n", count, folder.getFullPathName().toRawUTF8());

    // A folder written moments ago is read again at every check until its time has settled (see
    // PresetManager::refreshListIfFolderChanged): wait as long, as a folder the user filled
    // earlier would have.
    if (! settleNot)
        juce::Thread::sleep (2100);

    auto processor = std::make_unique<zov::VisualizerProcessor>();

    auto start = nowMs();
    processor->presetManager.setUserFolder (folder);
    zov::deliverPostedMessages();
    std::printf ("scan      %9.1f ms\n", nowMs() - start);

    start = nowMs();
    std::unique_ptr<zov::VisualizerEditor> editor (dynamic_cast<zov::VisualizerEditor*> (processor->createEditorIfNeeded()));
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* controls = zov::findChildOfType<zov::ControlPanel> (*editor);
    controls->setTab (5);
    zov::deliverPostedMessages();
    std::printf ("open      %9.1f ms\n", nowMs() - start);

    juce::Component elsewhere;
    elsewhere.setWantsKeyboardFocus (true);
    elsewhere.setBounds (0, 0, 40, 40);
    elsewhere.addToDesktop (0);
    elsewhere.setVisible (true);
    focusOn (*editor);
    zov::deliverPostedMessages();

    auto refocus = [&]
    {
        focusOn (elsewhere);
        zov::deliverPostedMessages();
        const auto t = nowMs();
        focusOn (*editor);
        zov::deliverPostedMessages();
        return nowMs() - t;
    };

    std::vector<double> unchanged, changed;

    for (int r = 0; r < rounds; ++r)
        unchanged.push_back (refocus());

    std::printf ("refocus   %9.1f ms  (median of %d, slowest %.1f)\n", median (unchanged), rounds,
                 *std::max_element (unchanged.begin(), unchanged.end()));

    const auto changedRounds = juce::jmin (rounds, 5);
    for (int r = 0; r < changedRounds; ++r)
    {
        folder.getChildFile ("Bench " + juce::String (0).paddedLeft ('0', 5) + ".zovpreset")
            .copyFileTo (folder.getChildFile ("Added " + juce::String (r) + ".zovpreset"));
        changed.push_back (refocus());
    }

    std::printf ("changed   %9.1f ms  (median of %d)\n", median (changed), changedRounds);

    auto timeOf = [] (auto&& action)
    {
        const auto t = nowMs();
        action();
        return nowMs() - t;
    };

    std::printf ("  of which: folder listed %.1f ms, preset box filled %.1f ms, preset list updated %.1f ms\n",
                 timeOf ([&] { processor->presetManager.refreshList(); }),
                 timeOf ([&] { editor->refreshPresetCombo(); }),
                 timeOf ([&] { controls->presetPanel->changeListenerCallback (nullptr); }));
    zov::deliverPostedMessages();

    auto* next = zov::findChild<juce::TextButton> (*editor, ">");
    std::vector<double> steps;

    for (int r = 0; r < juce::jmin (rounds, 5); ++r)
    {
        const auto t = nowMs();
        next->triggerClick();
        zov::deliverPostedMessages();
        steps.push_back (nowMs() - t);
    }

    std::printf ("next      %9.1f ms  (median of %d)\n", median (steps), (int) steps.size());

    if (withMenu)
    {
        const auto t = nowMs();
        editor->getPresetCombo().showPopup();
        zov::deliverPostedMessages();
        std::printf ("menu      %9.1f ms\n", nowMs() - t);
        juce::PopupMenu::dismissAllActiveMenus();
        zov::deliverPostedMessages();
    }

    editor->removeFromDesktop();
    editor.reset();
    zov::deliverPostedMessages();
    processor.reset();
    return 0;
}
