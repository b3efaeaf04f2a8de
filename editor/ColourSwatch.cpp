#include "editor/ColourSwatch.h"

#include "core/VisualSettings.h"
#include "editor/VexaLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace zov
{
namespace
{
int chipWidthFor (int width)
{
    return juce::jmin (width / 2, 64, width);
}

/** The picker shown in a call-out box. It may outlive the swatch that opened it (the editor can
    close while the box is open), so it reaches the swatch only through a safe pointer. */
class SwatchSelector : public juce::ColourSelector,
                       public juce::ChangeListener
{
public:
    explicit SwatchSelector (juce::Component* swatchToEdit)
        : swatch (swatchToEdit)
    {
        addChangeListener (this);
    }

    ~SwatchSelector() override
    {
        removeChangeListener (this);
        swatch = nullptr;
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Several quick changes may arrive as one call: the current colour is the latest.
        if (auto* target = dynamic_cast<ColourSwatch*> (swatch.getComponent()))
            target->setColour (getCurrentColour().getARGB());
    }

    juce::Component::SafePointer<juce::Component> swatch;
};
} // namespace

ColourSwatch::ColourSwatch (VisualSettings& settingsToUse, int row, const juce::String& labelText)
    : settings (&settingsToUse), index (row), label (labelText)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Click to pick a colour");
    setRepaintsOnMouseActivity (true); // the chip's outline shows the hover
}

juce::Rectangle<float> ColourSwatch::getChipArea (int width, int height)
{
    const auto c = chipWidthFor (width);
    return { (float) (width - c + 1), 3.0f, (float) juce::jmax (0, c - 2), (float) juce::jmax (0, height - 6) };
}

void ColourSwatch::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto c = chipWidthFor (w);

    drawLabelText (g, { 0, 0, w - c, h }, label, juce::Justification::centredLeft);

    const auto chip = getChipArea (w, h);

    // A dark backing, so a translucent colour reads as translucent.
    g.setColour (juce::Colour (0xff2a2a2a));
    g.fillRoundedRectangle (chip, 4.0f);
    g.setColour (juce::Colour (settings->slots[(size_t) index].colour));
    g.fillRoundedRectangle (chip, 4.0f);

    g.setColour (isMouseOver() ? kThemeAccent : kThemeOutline.brighter (0.3f));
    g.drawRoundedRectangle (chip, 4.0f, 1.0f);
}

void ColourSwatch::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    auto selector = std::make_unique<SwatchSelector> (this);
    selector->setName ("colour");
    selector->setCurrentColour (juce::Colour (settings->slots[(size_t) index].colour), juce::dontSendNotification);
    selector->setSize (300, 380);

    // The box lives inside the window the swatch is in (the editor, in a plug-in host the editor
    // rather than the host's frame around it): it draws with that window's look-and-feel and
    // closes when the window goes, however many editors are open. A swatch in no window at all
    // gets a box of its own on the desktop. The box owns the picker and deletes it when
    // dismissed; the swatch keeps no pointer to it.
    juce::Component* window = findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (window == nullptr && getParentComponent() != nullptr)
        window = getTopLevelComponent();

    if (window != nullptr)
        juce::CallOutBox::launchAsynchronously (std::move (selector), window->getLocalArea (this, getLocalBounds()), window);
    else
        juce::CallOutBox::launchAsynchronously (std::move (selector), getScreenBounds(), nullptr);
}

void ColourSwatch::setColour (juce::uint32 argb)
{
    settings->setColour (index, argb);
    repaint();
}
} // namespace zov
