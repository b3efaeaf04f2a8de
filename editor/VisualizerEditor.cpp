#include "editor/VisualizerEditor.h"

#include "core/AllocatorTuning.h"
#include "core/PresetManager.h"
#include "core/SettingsSchema.h"
#include "core/VisualizerProcessor.h"
#include "editor/PresetPanel.h"

namespace zov
{
namespace
{
constexpr int kFormatRadioGroup = 777;
constexpr double kExitHintMs = 2500.0;
constexpr int topBarMargin = 12; // room for the brand word's glow, should it reach past the bar

const juce::String dotSeparator (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

// What follows a user preset's name in the preset box, and what its drawing keeps whole.
const juce::String userPresetMark ("  (user)");

int choiceOf (const VisualSettings& settings, int row)
{
    return (int) settings.slots[(size_t) row].number;
}

bool isOn (const VisualSettings& settings, int row)
{
    return settings.slots[(size_t) row].number > 0.5;
}

juce::String formatTooltip (int index, const juce::String& name)
{
    if (index == 0) return "9:16 vertical (Reels / Shorts / TikTok)";
    if (index == kNumAspects - 1) return "16:9 landscape (YouTube)";
    return name + " feed format";
}
} // namespace

const char* const VisualizerEditor::popOutMessage =
    "The canvas is open in the pop-out record window.\n"
    "\n"
    "Right-click it for exact sizes / full screen.\n"
    "Close it (Esc) to bring it back here.";

const char* const VisualizerEditor::hintText = "double-click canvas or press F for clean record mode";

//==============================================================================
VisualizerEditor::VisualizerEditor (VisualizerProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      fontLibrary (FontLibrary::getSharedInstance()),
      engine (p.analyser, p.settings),
      canvas (engine),
      meters (engine)
{
    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    // Refusals arrive on the message thread, after the loads the engine started just now.
    engine.onPictureRefused = [this] (int row, const juce::String& path, const juce::String& whyNot)
    {
        pictureRefused (row, path, whyNot);
    };

    // Pictures refused while a host restored a session are said now that the editor opens.
    pictureReportsToShow.addArray (p.pictureReportsWaiting);
    p.pictureReportsWaiting.clear();

    // The framework finds the typeface of a default-font text through the default look-and-feel
    // only, so widgets left on the default font (message boxes, dialogs) would miss Inter.
    lookAndFeel.claimDefault();

    addAndMakeVisible (canvas);
    addAndMakeVisible (meters);

    canvas.onDoubleClick = [this] { setCleanMode (! cleanMode); };

    controlPanel = std::make_unique<ControlPanel> (p.settings, p.apvts, p.presetManager, makeControlPanelCallbacks());
    controlPanel->setTab (p.lastTab);
    controlPanel->onTabChanged = [this] (int tab) // after the stored tab is shown
    {
        processor.lastTab = tab;
        processor.refreshStateCache(); // a host may save from another thread, which reads only the cache
    };
    addAndMakeVisible (*controlPanel);

    for (auto* c : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &saveButton, &randomButton,
                                                             &cleanButton, &popOutButton, &presetCombo })
        addAndMakeVisible (c);
    addChildComponent (exitCleanButton); // above the canvas, shown in clean mode only

    prevButton.onClick = [this] { stepPresetOrSayWhy (-1); };
    nextButton.onClick = [this] { stepPresetOrSayWhy (1); };
    saveButton.onClick = [this] { PresetPanel::showSaveDialog (processor.presetManager, this); };

    randomButton.setTooltip ("Randomize the look (endless combinations). Your text and images are kept.");
    randomButton.onClick = [this] { processor.presetManager.randomise (random); };

    cleanButton.setTooltip ("Clean / record mode: only the canvas is shown. F, Esc or double-click to exit.");
    cleanButton.onClick = [this] { setCleanMode (true); };

    popOutButton.setTooltip ("Open the canvas in its own resizable window for screen recording (P)");
    popOutButton.onClick = [this] { togglePopOut(); };

    exitCleanButton.onClick = [this] { setCleanMode (false); };

    presetCombo.setTooltip ("Presets");
    presetCombo.getProperties().set (VexaLookAndFeel::comboTextMark, userPresetMark);
    presetCombo.onChange = [this]
    {
        // Item ids carry the list index: items with empty names are skipped, so the item
        // position can differ from it.
        // While an unsaved look is shown no item is current, so any item chosen loads, the one
        // the arrows count from and one that carries the look's name among them.
        const int index = presetCombo.getSelectedId() - 1;

        if (index >= 0 && index != processor.presetManager.getShownItemIndex())
            loadPresetOrSayWhy (index);
    };

    for (int k = 0; k < kNumAspects; ++k)
    {
        const juce::String name (kAspectNames[k]);
        auto* button = formatButtons.add (new juce::TextButton (name));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (kFormatRadioGroup);
        // The framework also "clicks" the button of the group that goes off: only the one going on writes.
        button->onClick = [this, k, button] { if (button->getToggleState()) processor.settings.setValue (P::cv_aspect, k); };
        button->setTooltip (formatTooltip (k, name));
        addAndMakeVisible (button);
    }

    updateFormatButtons();

    processor.settings.addListener (this);
    processor.presetManager.addChangeListener (this);

    refreshPresetCombo();

    canvas.gpuEnabled = isOn (processor.settings, P::cv_gpu);
    canvas.updateOpenGLAttachment();

    setWantsKeyboardFocus (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // Applying the limits lays out the empty editor at the minimum size, which overwrites the
    // stored size: read it first.
    const int w = processor.lastEditorWidth;
    const int h = processor.lastEditorHeight;
    setResizable (true, true);
    setResizeLimits (960, 540, 3840, 2160);
    setSize (w, h);

    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    restartFrameTimer();
}

VisualizerEditor::~VisualizerEditor()
{
    stopTimer();
    engine.onPictureRefused = nullptr;

    // Not yet said (the editor was never seen): the next editor says them.
    processor.pictureReportsWaiting.addArray (pictureReportsToShow);

    juce::Desktop::getInstance().removeFocusChangeListener (this);
    popOutWindow.reset();

    // Let go of the OpenGL context while everything it paints is still alive.
    canvas.gpuEnabled = false;
    canvas.updateOpenGLAttachment();

    processor.settings.removeListener (this);
    processor.presetManager.removeChangeListener (this);

    controlPanel.reset();
    setLookAndFeel (nullptr);
    lookAndFeel.releaseDefault();
}

ControlPanelCallbacks VisualizerEditor::makeControlPanelCallbacks()
{
    ControlPanelCallbacks callbacks;
    callbacks.toggleCleanMode = [this] { setCleanMode (! cleanMode); };
    callbacks.togglePopOut = [this] { togglePopOut(); };
    callbacks.replayIntro = [this] { engine.introStartTime = engine.time; };
    return callbacks;
}

//==============================================================================
void VisualizerEditor::loadPresetOrSayWhy (int index)
{
    if (const auto result = processor.presetManager.loadPreset (index); ! result)
    {
        // e.g. the file was damaged or deleted behind our back: say so, and show what is current.
        PresetPanel::showFailure ("Load failed", result, processor.presetManager.items[index].name, this);
        refreshPresetCombo();
    }
}

void VisualizerEditor::stepPresetOrSayWhy (int direction)
{
    // A preset that does not load is passed over after one box, so the arrows never stick on it.
    if (const auto passed = processor.presetManager.step (direction); ! passed)
    {
        PresetPanel::showFailure ("Load failed", passed, {}, this);
        refreshPresetCombo();
    }
}

void VisualizerEditor::refreshPresetCombo()
{
    const auto& presets = processor.presetManager;

    // Filled again only when the list changed: most change messages only move the current item,
    // and a folder may hold tens of thousands of presets.
    if (presets.getListVersion() != comboListVersion || presets.items.size() != comboListSize)
    {
        comboListVersion = presets.getListVersion();
        comboListSize = presets.items.size();
        presetCombo.clear (juce::dontSendNotification);

        for (int i = 0; i < presets.items.size(); ++i)
        {
            const auto& entry = presets.items.getReference (i);
            const auto text = entry.isFactory ? entry.name : entry.name + userPresetMark;

            if (text.isNotEmpty())
                presetCombo.addItem (text, i + 1);
        }
    }

    if (const auto shownItem = presets.getShownItemIndex(); shownItem >= 0)
    {
        presetCombo.setSelectedId (shownItem + 1, juce::dontSendNotification);
        return;
    }

    // An unsaved look shows its name with no item selected. The box would select an item whose
    // text equals the text it is given, and an item may carry the same name (a factory look's,
    // say) without being the look on screen: the items step aside while the text is set.
    auto& items = *presetCombo.getRootMenu();
    auto held = std::move (items);
    items = juce::PopupMenu();
    presetCombo.setText (presets.getCurrentName(), juce::dontSendNotification);
    items = std::move (held);
}

void VisualizerEditor::updateFormatButtons()
{
    const int aspect = choiceOf (processor.settings, P::cv_aspect);

    for (int k = 0; k < formatButtons.size(); ++k)
        formatButtons[k]->setToggleState (k == aspect, juce::dontSendNotification);
}

void VisualizerEditor::refreshAll()
{
    // A host has just restored a session into this open editor: the pictures it asked for are
    // not reported by a box in the middle of the host's loading.
    restoredPicturePaths[0] = processor.settings.slots[P::bg_image].text;
    restoredPicturePaths[1] = processor.settings.slots[P::lg_image].text;

    refreshPresetCombo();
    updateFormatButtons();
    repaint();
}

void VisualizerEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshPresetCombo();
}

void VisualizerEditor::settingChanged (int index)
{
    const bool all = index == kNumSettings;

    // A picture asked for by anything but a restore (a preset, the user) is reported at once.
    if (all || index == P::bg_image)
        restoredPicturePaths[0] = {};

    if (all || index == P::lg_image)
        restoredPicturePaths[1] = {};

    if (all || index == P::cv_aspect)
    {
        updateFormatButtons();

        if (popOutWindow != nullptr)
            popOutWindow->refreshAspect();

        repaint();
    }

    if (all || index == P::cv_gpu)
    {
        const bool gpu = isOn (processor.settings, P::cv_gpu);
        canvas.gpuEnabled = gpu;
        canvas.updateOpenGLAttachment();

        // The record window's view follows the same switch.
        if (popOutWindow != nullptr && popOutWindow->view != nullptr)
        {
            popOutWindow->view->gpuEnabled = gpu;
            popOutWindow->view->updateOpenGLAttachment();
        }
    }

    if (all || index == P::cv_fps)
        restartFrameTimer();
}

//==============================================================================
void VisualizerEditor::storeEditorSize()
{
    processor.lastEditorWidth = getWidth();
    processor.lastEditorHeight = getHeight();

    // The host may save from another thread, which only sees the cached state.
    processor.refreshStateCache();
}

void VisualizerEditor::resized()
{
    storeEditorSize();

    if (cleanMode)
    {
        canvas.setBounds (getLocalBounds());
        exitCleanButton.setBounds (getWidth() - 170, 10, 160, 28);
        return;
    }

    auto area = getLocalBounds().reduced (8, 8);
    topBarArea = area.removeFromTop (58);
    area.removeFromTop (8);

    layOutTopBar (topBarArea.reduced (12, 13));

    const int panelWidth = juce::jmin (juce::jlimit (420, 600, (int) ((float) getWidth() * 0.36f)),
                                       area.getWidth());
    panelArea = area.removeFromRight (panelWidth);
    controlPanel->setBounds (panelArea);
    area.removeFromRight (8);
    canvasColumnArea = area;

    auto column = canvasColumnArea.reduced (10, 0);
    column.removeFromTop (32); // info line
    meters.setBounds (column.removeFromBottom (58));
    column.removeFromBottom (6);
    canvas.setBounds (column);
}

void VisualizerEditor::layOutTopBar (juce::Rectangle<int> bar)
{
    // Widths at ease and at their tightest: the tightest still fit each caption whole. When the
    // preset box would get less than its minimum, the empty room beside the brand goes first,
    // then every width and gap moves towards its tightest, all by the same share.
    struct Widths
    {
        int popOut, popOutGap, clean, cleanGap, format, formatGap, formatCaption, brand, presetCaption,
            arrow, arrowGap, save, saveGap, random, randomGap, formatLead;
    };
    static constexpr Widths easy { 78, 6, 84, 14, 44, 3, 84, 288, 76, 28, 4, 60, 8, 74, 6, 15 };
    static constexpr Widths tight { 70, 4, 56, 8, 38, 2, 64, 164, 60, 24, 2, 46, 4, 68, 4, 4 };
    constexpr int comboMinimum = 120;

    auto reserved = [n = formatButtons.size()] (const Widths& w, int brand)
    {
        return w.popOut + w.popOutGap + w.clean + w.cleanGap + n * (w.format + w.formatGap) + w.formatCaption
             + brand + w.presetCaption + 2 * (w.arrow + w.arrowGap) + w.save + w.saveGap + w.random + w.randomGap;
    };

    const auto shortBy = comboMinimum - (bar.getWidth() - reserved (easy, easy.brand));
    const auto brand = easy.brand - juce::jlimit (0, easy.brand - tight.brand, shortBy);
    const auto savings = reserved (easy, tight.brand) - reserved (tight, tight.brand);
    const auto share = juce::jlimit (0.0f, 1.0f, (float) (shortBy - (easy.brand - brand)) / (float) savings);
    auto width = [share] (int easyWidth, int tightWidth)
    {
        return juce::roundToInt ((float) easyWidth + share * (float) (tightWidth - easyWidth));
    };

    popOutButton.setBounds (bar.removeFromRight (width (easy.popOut, tight.popOut)));
    bar.removeFromRight (width (easy.popOutGap, tight.popOutGap));
    cleanButton.setBounds (bar.removeFromRight (width (easy.clean, tight.clean)));
    bar.removeFromRight (width (easy.cleanGap, tight.cleanGap));

    for (int k = formatButtons.size(); --k >= 0;)
    {
        formatButtons[k]->setBounds (bar.removeFromRight (width (easy.format, tight.format)));
        bar.removeFromRight (width (easy.formatGap, tight.formatGap));
    }

    const auto formatCaptionWidth = width (easy.formatCaption, tight.formatCaption);
    bar.removeFromRight (formatCaptionWidth);
    bar.removeFromLeft (brand);

    // The captions keep to the room set aside for them, so they never run under a control.
    const auto presetCaptionWidth = width (easy.presetCaption, tight.presetCaption);
    presetCaptionArea = bar.removeFromLeft (presetCaptionWidth).withTrimmedRight (6);

    randomButton.setBounds (bar.removeFromRight (width (easy.random, tight.random)));
    bar.removeFromRight (width (easy.randomGap, tight.randomGap));
    saveButton.setBounds (bar.removeFromRight (width (easy.save, tight.save)));
    bar.removeFromRight (width (easy.saveGap, tight.saveGap));
    nextButton.setBounds (bar.removeFromRight (width (easy.arrow, tight.arrow)));
    bar.removeFromRight (width (easy.arrowGap, tight.arrowGap));

    prevButton.setBounds (bar.removeFromLeft (width (easy.arrow, tight.arrow)));
    bar.removeFromLeft (width (easy.arrowGap, tight.arrowGap));
    presetCombo.setBounds (bar.removeFromLeft (juce::jmin (460, bar.getWidth())));

    // The right-hand group follows the combo rather than the far edge.
    nextButton.setTopLeftPosition (presetCombo.getRight() + width (easy.arrowGap, tight.arrowGap), nextButton.getY());
    saveButton.setTopLeftPosition (nextButton.getRight() + width (easy.saveGap, tight.saveGap), saveButton.getY());
    randomButton.setTopLeftPosition (saveButton.getRight() + width (easy.randomGap, tight.randomGap), randomButton.getY());

    const auto& first = *formatButtons.getFirst();
    const auto formatLead = width (easy.formatLead, tight.formatLead); // room left of the caption
    formatCaptionArea = { first.getX() - width (easy.formatGap, tight.formatGap) - formatCaptionWidth + formatLead,
                          first.getY(), formatCaptionWidth - formatLead - 3, first.getHeight() };
}

//==============================================================================
juce::String VisualizerEditor::getInfoText() const
{
    const int aspect = choiceOf (processor.settings, P::cv_aspect);
    const float ratio = getAspectRatioFor (aspect);

    int cw = 1080, ch = 1080;
    if (ratio < 1.0f)
        ch = juce::roundToInt (1080.0f / ratio);
    else
        cw = juce::roundToInt (ratio * 1080.0f);

    const juce::String renderer = canvas.gpuAttached ? "GPU"
                                : canvas.gpuFailed   ? "CPU (GPU N/A)"
                                                     : "CPU";

    return "Canvas" + dotSeparator + getAspectName (aspect) + dotSeparator
         + juce::String (cw) + " x " + juce::String (ch) + dotSeparator + renderer;
}

void VisualizerEditor::drawCaption (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text)
{
    g.setColour (kThemeAccent);
    g.fillRect (area.getX(), area.getY() + area.getHeight() / 2 - 6, 2, 12);
    drawLabelText (g, { area.getX() + 8, area.getY(), juce::jmax (0, area.getWidth() - 8), area.getHeight() },
                   text, juce::Justification::centredLeft);
}

void VisualizerEditor::paint (juce::Graphics& g)
{
    if (cleanMode)
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    g.fillAll (kThemeBackground);

    // The meter strip has no background of its own, so this runs for every meter repaint: leave
    // out the parts (and their text measuring) that such a repaint cannot reach.
    if (g.clipRegionIntersects (topBarArea.expanded (topBarMargin)))
        paintTopBar (g);

    const auto col = canvasColumnArea;
    if (! g.clipRegionIntersects (col.withBottom (col.getBottom() + 2))) // its shadow falls 2 pixels lower
        return;

    VexaLookAndFeel::drawPanelBackground (g, col.toFloat(), 6.0f);

    if (g.clipRegionIntersects (col.withHeight (32)))
        paintInfoLine (g);
}

void VisualizerEditor::paintTopBar (juce::Graphics& g)
{
    const auto r = topBarArea.toFloat();
    g.setGradientFill ({ kThemeTopBarTop, r.getX(), r.getY(), kThemeTopBarBottom, r.getX(), r.getBottom(), false });
    g.fillRoundedRectangle (r, 6.0f);

    const juce::Rectangle<float> outline (r.getX() + 0.5f, r.getY() + 0.5f,
                                          juce::jmax (0.0f, r.getWidth() - 1.0f),
                                          juce::jmax (0.0f, r.getHeight() - 1.0f));
    g.setColour (kThemeOutline);
    g.drawRoundedRectangle (outline, 6.0f, 1.0f);

    if (r.getWidth() - 12.0f > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
        g.fillRect (juce::Rectangle<float> (r.getX() + 6.0f, r.getY() + 1.0f, r.getWidth() - 12.0f, 1.0f));
    }

    VexaLookAndFeel::drawBrandHeader (g, { r.getX() + 16.0f, r.getY() + 7.0f, 360.0f, 31.0f }, "KADO", "by TALMOR");

    auto& fonts = *fontLibrary;

    const auto title = juce::String ("Pulsomat").toUpperCase();
    const auto titleFont = fonts.getFont ("Inter Bold", 10.5f).withExtraKerningFactor (0.2f);
    if (r.getX() + 16.0f + titleFont.getStringWidthFloat (title) <= (float) (prevButton.getX() - 80))
    {
        g.setFont (titleFont);
        g.setColour (kThemeTextDim);
        g.drawText (title, juce::Rectangle<float> (r.getX() + 16.0f, r.getY() + 38.0f, 360.0f, 12.0f),
                    juce::Justification::centredLeft, true);
    }

    if (prevButton.isVisible())
        drawCaption (g, presetCaptionArea, "PRESET");

    if (auto* first = formatButtons.getFirst(); first != nullptr && first->isVisible())
        drawCaption (g, formatCaptionArea, "FORMAT");
}

void VisualizerEditor::paintInfoLine (juce::Graphics& g)
{
    const auto col = canvasColumnArea;
    auto& fonts = *fontLibrary;
    const auto info = getInfoText();
    VexaLookAndFeel::drawPanelHeader (g, juce::Rectangle<int> (col.getX() + 12, col.getY(),
                                                               juce::jmax (0, col.getWidth() - 24), 30).toFloat(),
                                      info);

    const auto headerFont = fonts.getFont ("Inter Bold", 12.5f).withExtraKerningFactor (0.12f);
    const auto hintFont = fonts.getFont ("Inter Regular", 11.0f);
    const float hw = headerFont.getStringWidthFloat (info.toUpperCase());
    const float tw = hintFont.getStringWidthFloat (hintText);

    if ((float) col.getX() + 22.0f + hw + 10.0f + tw <= (float) (col.getRight() - 14))
    {
        g.setFont (hintFont);
        g.setColour (kThemeTextDim);
        g.drawText (hintText, juce::Rectangle<int> (col.getX() + 14, col.getY(), juce::jmax (0, col.getWidth() - 28), 30),
                    juce::Justification::centredRight, true);
    }
}

//==============================================================================
juce::String VisualizerEditor::getPictureRefusal (int row) const
{
    return engine.getPictureRefusal (row);
}

void VisualizerEditor::pictureChosen (int row, const juce::String& path)
{
    // The user's own choice is said at once, whatever a restore asked for before.
    restoredPicturePaths[row == P::bg_image ? 0 : 1] = {};

    // Chosen again: said again if it is still refused, now rather than later.
    for (int i = processor.pictureReportsMade.size(); --i >= 0;)
        if (processor.pictureReportsMade[i].startsWith (juce::String (row) + "\n" + path + "\n"))
            processor.pictureReportsMade.remove (i);

    const auto waiting = describePictureRefusal (row, path, {}).upToFirstOccurrenceOf (" is not shown", true, false);

    for (int i = processor.pictureReportsWaiting.size(); --i >= 0;)
        if (processor.pictureReportsWaiting[i].startsWith (waiting))
            processor.pictureReportsWaiting.remove (i);

    // The same path as before is not loaded by the setting, which did not change.
    if (engine.getPictureRefusal (row).isNotEmpty())
    {
        engine.reloadPicture (row);

        if (controlPanel != nullptr)
            controlPanel->settingChanged (row);
    }
}

juce::String VisualizerEditor::describePictureRefusal (int row, const juce::String& path, const juce::String& whyNot)
{
    const juce::String what = row == P::bg_image ? "background image" : "cover art / logo image";
    return "The " + what + " \"" + path + "\" is not shown: it " + whyNot + ".";
}

void VisualizerEditor::pictureRefused (int row, const juce::String& path, const juce::String& whyNot)
{
    // The image row stops looking loaded.
    if (controlPanel != nullptr)
        controlPanel->settingChanged (row);

    const auto key = juce::String (row) + "\n" + path + "\n" + whyNot;

    if (processor.pictureReportsMade.contains (key))
        return; // said once already

    processor.pictureReportsMade.add (key);
    const auto report = describePictureRefusal (row, path, whyNot);
    const auto slot = row == P::bg_image ? 0 : 1;

    if (restoredPicturePaths[slot].isNotEmpty() && restoredPicturePaths[slot] == path)
        processor.pictureReportsWaiting.addIfNotAlreadyThere (report);
    else
        pictureReportsToShow.addIfNotAlreadyThere (report);

    showPictureReports();
}

void VisualizerEditor::showPictureReports()
{
    if (pictureReportsToShow.isEmpty() || pictureReportBox != nullptr || ! isShowing()
        || isCurrentlyBlockedByAnotherModalComponent())
        return;

    const auto title = pictureReportsToShow.size() == 1 ? "Image not shown" : "Images not shown";
    const auto message = pictureReportsToShow.joinIntoString ("\n\n");
    pictureReportsToShow.clear();

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  [safeThis = juce::Component::SafePointer<VisualizerEditor> (this)] (int)
                                  {
                                      // Another refusal may have come while this box was open.
                                      if (safeThis != nullptr)
                                          juce::MessageManager::callAsync ([safeThis]
                                          {
                                              if (safeThis != nullptr)
                                                  safeThis->showPictureReports();
                                          });
                                  });

    // The box that just opened: kept so that a second one waits for it.
    if (auto* box = juce::Component::getCurrentlyModalComponent())
        pictureReportBox = box;
}

void VisualizerEditor::visibilityChanged()
{
    showPictureReports();
}

void VisualizerEditor::parentHierarchyChanged()
{
    showPictureReports();
}

//==============================================================================
void VisualizerEditor::restartFrameTimer()
{
    // Choice 0 is "30 fps", 1 is "60 fps".
    startTimer (choiceOf (processor.settings, P::cv_fps) != 0 ? 1000 / 60 : 1000 / 30);
}

void VisualizerEditor::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double dt = (now - lastTickMs) * 0.001;
    lastTickMs = now;

    // Nothing is drawn that nobody can see: a host may hide the editor's window rather than
    // close it, and a minimised standalone window has no picture either. The record window is
    // its own window and draws while it is seen, whatever becomes of the editor.
    editorViewable = editorWatch.isViewable (*this, now);
    const bool popOutOpen = popOutWindow != nullptr && popOutWindow->view != nullptr;
    drawingFrames = popOutOpen ? popOutWatch.isViewable (*popOutWindow, now) : editorViewable;

    if (drawingFrames)
        tickFrame (dt);
    else
        engine.keepTime (dt);

    // Freed memory would otherwise stay with the process (see releaseFreedMemory).
    // Only in a process of our own: inside a host the allocator and its timing are the host's.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone && now >= nextMemoryReleaseMs)
    {
        nextMemoryReleaseMs = now + kMemoryReleaseIntervalMs;
        releaseFreedMemory();
    }

    // A report that came while nothing of the editor could be seen.
    if (! pictureReportsToShow.isEmpty())
        showPictureReports();

    if (exitCleanButton.isVisible() && hintClockMs() > exitHintDeadlineMs)
    {
        exitCleanButton.setVisible (false);
        canvas.gpuSuppressed = false;
        canvas.updateOpenGLAttachment();
    }
}

void VisualizerEditor::tickFrame (double dtSeconds)
{
    const auto params = ReactParams::fromProcessor (processor);

    engine.update (dtSeconds, params);

    if (popOutWindow != nullptr && popOutWindow->view != nullptr)
        popOutWindow->view->repaint();
    else
        canvas.repaint();

    // The figure is frames painted, not ticks: ticks that a busy message thread delivers in a
    // bunch repaint once, and a frame that takes longer than the tick period is painted late.
    if (dtSeconds > 0.0)
        frameClockSeconds += dtSeconds;

    paintedFrameRate.update (frameClockSeconds, engine.framesPainted.load (std::memory_order_relaxed));
    fpsEstimate = paintedFrameRate.get();

    if (++tickCount % 2 == 0 && meters.isVisible() && editorViewable)
    {
        meters.fps = fpsEstimate;
        meters.repaint();
    }
}

//==============================================================================
void VisualizerEditor::setCleanMode (bool on)
{
    cleanMode = on;
    canvas.cleanMode = on;
    canvas.repaint();

    juce::Component* controls[] = { controlPanel.get(), &meters, &presetCombo, &prevButton, &nextButton, &saveButton,
                                    &randomButton, &cleanButton, &popOutButton };
    for (auto* c : controls)
        c->setVisible (! on);

    for (auto* button : formatButtons)
        button->setVisible (! on);

    exitCleanButton.setVisible (on);
    exitHintDeadlineMs = hintClockMs() + kExitHintMs;

    // The button lies over the canvas, which the OpenGL path would paint over.
    canvas.gpuSuppressed = exitCleanButton.isVisible();
    canvas.updateOpenGLAttachment();

    updateCornerResizer();
    resized();
    repaint();

    if (isShowing())
        grabKeyboardFocus();
}

void VisualizerEditor::updateCornerResizer()
{
    // The framework re-shows its corner on every resize, so in clean mode there is none at
    // all: it would otherwise sit over the canvas in recordings.
    setResizable (true, ! cleanMode);
}

void VisualizerEditor::globalFocusChanged (juce::Component* focused)
{
    // Back in the editor's window: what a host's restore refused is said now.
    if (focused != nullptr && focused->getTopLevelComponent() == getTopLevelComponent()
        && ! processor.pictureReportsWaiting.isEmpty())
    {
        pictureReportsToShow.addArray (processor.pictureReportsWaiting);
        processor.pictureReportsWaiting.clear();
        showPictureReports();
    }

    // The keys reach the editor only through the keyboard focus. When the window becomes active
    // again (after the pop-out, say), the framework gives the focus to the window around the
    // editor or to nothing: take it back. Focus inside the editor (a text field being edited
    // among it) or in another window stays where it is.
    if (focused != nullptr && (focused == this || isParentOf (focused)
                               || focused->getTopLevelComponent() != getTopLevelComponent()))
        return;

    auto* peer = getPeer();

    if (peer != nullptr && peer->isFocused() && isShowing() && ! isCurrentlyBlockedByAnotherModalComponent())
        grabKeyboardFocus();
}

bool VisualizerEditor::keyPressed (const juce::KeyPress& key)
{
    const auto c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    const auto mods = key.getModifiers();

    if (c == 'f')
    {
        setCleanMode (! cleanMode);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && cleanMode)
    {
        setCleanMode (false);
        return true;
    }

    if (c == 'p')
    {
        togglePopOut();
        return true;
    }

    return false;
}

void VisualizerEditor::togglePopOut()
{
    if (popOutWindow != nullptr)
    {
        popOutWindow.reset();
        canvas.statusMessage = {};
        canvas.repaint();
        return;
    }

    popOutWindow = std::make_unique<CanvasWindow> (engine, isOn (processor.settings, P::cv_gpu));

    // Never delete the window from inside its own close call: close on the next message-loop
    // turn, and only if both this editor and that very window are still there.
    popOutWindow->onClose = [safeEditor = juce::Component::SafePointer<VisualizerEditor> (this),
                             safeWindow = juce::Component::SafePointer<CanvasWindow> (popOutWindow.get())]
    {
        juce::MessageManager::callAsync ([safeEditor, safeWindow]
        {
            if (safeEditor != nullptr && safeWindow != nullptr
                && safeEditor->popOutWindow.get() == safeWindow.getComponent())
                safeEditor->togglePopOut();
        });
    };

    canvas.statusMessage = popOutMessage;
    canvas.repaint();
}
} // namespace zov
