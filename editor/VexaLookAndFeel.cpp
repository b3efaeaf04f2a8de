/*
 * Dark theme look-and-feel for the editor. The constructor sets the colour scheme and per-widget
 * colours, fonts come from the FontLibrary held for the object's lifetime, and the overrides paint
 * buttons, fields, combo boxes, menus, sliders, tooltips and call-out boxes in that theme. The
 * static painters (brand header, panel header and panel background) use the process-wide library
 * when one exists and a bold system font otherwise, so they also run without an instance.
 * Instances that claim the process default are kept in a stack, so releasing one hands the default
 * back to the latest remaining claimant. Text buttons can share one fitted font through
 * properties, and combo boxes can mark a trailing piece of text to be drawn in the light accent.
 */
#include "editor/VexaLookAndFeel.h"
#include "core/FontLibrary.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <vector>

namespace zov
{
namespace
{
// The static painters run only inside an editor, which holds the shared library. Outside one
// (a headless render, say) they fall back to the platform's bold sans-serif instead of crashing.
juce::Font sharedFont (const juce::String& face, float height)
{
    if (auto* library = FontLibrary::getInstance())
        return library->getFont (face, height);

    return juce::Font (height, juce::Font::bold);
}

juce::Rectangle<float> shrunkByHalf (juce::Rectangle<float> b)
{
    // Insets by half a pixel so that a 1 px outline drawn on this rectangle lands on pixel
    // centres; sizes below 1 px clamp to zero.
    return { b.getX() + 0.5f, b.getY() + 0.5f,
             juce::jmax (0.0f, b.getWidth() - 1.0f), juce::jmax (0.0f, b.getHeight() - 1.0f) };
}

// The whole pixels that lie entirely within r.
juce::Rectangle<int> pixelsInside (juce::Rectangle<float> r)
{
    // Rounds left and top up and right and bottom down: (0.5, 1.2, 10 x 5) gives (1, 2, 9 x 4).
    // Clip exclusions built from this skip only pixels that an opaque fill covers completely,
    // never a partly covered edge pixel.
    const auto left = (int) std::ceil (r.getX()), top = (int) std::ceil (r.getY());
    const auto right = (int) std::floor (r.getRight()), bottom = (int) std::floor (r.getBottom());
    return { left, top, juce::jmax (0, right - left), juce::jmax (0, bottom - top) };
}

juce::Rectangle<int> textInset (juce::Component& c)
{
    // The text box of a button: 4 px in at each side and 2 px at top and bottom, never negative.
    // shareTextButtonFont measures against the same box that drawButtonText draws into.
    return { 4, 2, juce::jmax (0, c.getWidth() - 8), juce::jmax (0, c.getHeight() - 4) };
}

const juce::Colour kTrackColour { 0xff1c1f22 };
// Shared by measuring and drawing, so a width measured in shareTextButtonFont matches the text
// drawn later.
constexpr float buttonTextKerning = 0.06f;
const juce::Colour kMenuColour  { 0xff0b0c0e };
const juce::Colour kDialogColour { 0xff121417 };

/** The caret of a text field. It hides while text is selected: no one colour stands out both
    on the dark field and on the light selection, and the selection shows where typing goes. */
class FieldCaret : public juce::CaretComponent
{
public:
    // field is null when the focus owner is not a TextEditor; such carets always paint.
    explicit FieldCaret (juce::Component* keyFocusOwner)
        : juce::CaretComponent (keyFocusOwner), field (dynamic_cast<juce::TextEditor*> (keyFocusOwner))
    {
    }

    void paint (juce::Graphics& g) override
    {
        if (field == nullptr || field->getHighlightedRegion().isEmpty())
            juce::CaretComponent::paint (g);
    }

private:
    // Held as a SafePointer, so a caret that outlives its field sees null and simply paints.
    juce::Component::SafePointer<juce::TextEditor> field;
};
// The look-and-feels that claimed the process-wide default, oldest first.
std::vector<VexaLookAndFeel*>& defaultClaims()
{
    // A function-local static created on first use, so the list exists whichever instance claims
    // first.
    static std::vector<VexaLookAndFeel*> claims;
    return claims;
}
} // namespace

//==============================================================================
VexaLookAndFeel::VexaLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme()),
      fontLibrary (FontLibrary::getSharedInstance())
{
    // Sets the base scheme first; the setColour calls after it override individual widget colours
    // on top of it.
    setColourScheme ({ kThemeBackground, kThemeWidget, kThemeWidget,
                       kThemeOutline, kThemeText, kThemeAccent,
                       juce::Colour (0xff000000), kThemeAccent, kThemeText });

    setColour (juce::ResizableWindow::backgroundColourId, kThemeBackground);
    setColour (juce::Label::textColourId, kThemeText);
    setColour (juce::Slider::rotarySliderFillColourId, kThemeAccent);
    setColour (juce::Slider::textBoxTextColourId, kThemeAccent);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::backgroundColourId, kThemeWidget);
    setColour (juce::ComboBox::textColourId, kThemeText);
    setColour (juce::ComboBox::outlineColourId, kThemeOutline);
    setColour (juce::ComboBox::arrowColourId, kThemeAccent);
    setColour (juce::PopupMenu::backgroundColourId, kMenuColour);
    setColour (juce::PopupMenu::textColourId, kThemeText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, kThemeSelection);
    setColour (juce::PopupMenu::highlightedTextColourId, kThemeAccent);
    setColour (juce::TextEditor::backgroundColourId, kThemeWidget);
    setColour (juce::TextEditor::textColourId, kThemeText);
    setColour (juce::TextEditor::outlineColourId, kThemeOutline);
    setColour (juce::TextEditor::focusedOutlineColourId, kThemeAccent);
    // Selected text is dark on the light accent: both keep 4.5:1 against what lies behind them,
    // also at the half strength the framework draws the selection of a field without focus
    // (the dark selection green left near-black text at about 1.4:1).
    setColour (juce::TextEditor::highlightColourId, kTextSelectionColour);
    setColour (juce::TextEditor::highlightedTextColourId, kSelectedTextColour);
    setColour (juce::CaretComponent::caretColourId, kThemeAccent);
    // drawScrollbar paints its thumb from kThemeAccent directly, not from this colour.
    setColour (juce::ScrollBar::thumbColourId, kThemeAccent.withAlpha (0.5f));
    setColour (juce::ListBox::backgroundColourId, kThemeWidget);
    setColour (juce::ListBox::outlineColourId, kThemeOutline);
    setColour (juce::TooltipWindow::backgroundColourId, kMenuColour);
    setColour (juce::TooltipWindow::textColourId, kThemeText);
    setColour (juce::AlertWindow::backgroundColourId, kDialogColour);
    setColour (juce::AlertWindow::textColourId, kThemeText);
    setColour (juce::AlertWindow::outlineColourId, kThemeAccent);
    setColour (juce::TextButton::buttonColourId, kThemeWidget);
    setColour (juce::TextButton::buttonOnColourId, kThemeSelection);
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd3d7db));
    setColour (juce::TextButton::textColourOnId, kThemeAccent);
    setColour (juce::ColourSelector::backgroundColourId, kDialogColour);
    setColour (juce::ColourSelector::labelTextColourId, kThemeText);
}

VexaLookAndFeel::~VexaLookAndFeel()
{
    // Releasing first hands the process default on, if this look holds it through a claim, before
    // the font library is dropped. A look that never claimed is not in the list and changes
    // nothing.
    releaseDefault();
    fontLibrary.reset();
}

void VexaLookAndFeel::claimDefault()
{
    auto& claims = defaultClaims();
    // Removing any earlier entry first keeps one entry per look, so a repeated claim just moves
    // that look to the top.
    claims.erase (std::remove (claims.begin(), claims.end(), this), claims.end());
    claims.push_back (this);
    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

void VexaLookAndFeel::releaseDefault()
{
    auto& claims = defaultClaims();
    const auto held = std::find (claims.begin(), claims.end(), this);

    if (held == claims.end())
        return;

    claims.erase (held);

    // Only the look that is the current default changes it. The latest remaining claimant takes
    // over, or, with no claims left, null restores the framework's own default. Example: A then B
    // claim, and B is destroyed, so A is default again. If A is destroyed first, B stays default
    // and A only leaves the list.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (claims.empty() ? nullptr : claims.back());
}

juce::Font VexaLookAndFeel::getFont (const juce::String& face, float height) const
{
    // Same bold system-font fallback as the static painters use when no library is held.
    return fontLibrary != nullptr ? fontLibrary->getFont (face, height)
                                  : juce::Font (height, juce::Font::bold);
}

//==============================================================================
void VexaLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                     bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                     bool isMouseOver, bool isMouseDown)
{
    // Only the thumb is drawn, inset 2 px across the bar, at 35% accent or 70% while hovered or
    // pressed; the track is left bare.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + 2, thumbStartPosition, width - 4, thumbSize)
                           : juce::Rectangle<int> (thumbStartPosition, y + 2, thumbSize, height - 4);

    g.setColour (kThemeAccent.withAlpha (isMouseOver || isMouseDown ? 0.7f : 0.35f));
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

int VexaLookAndFeel::getDefaultScrollbarWidth()
{
    // An 8 px bar leaves a 4 px thumb after drawScrollbar's 2 px insets.
    return 8;
}

juce::Typeface::Ptr VexaLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only fonts asking for the default sans-serif face are mapped, to Inter Bold or Inter Regular
    // by the bold flag. Named faces, or a library that lacks the face, go to the base lookup.
    if (fontLibrary != nullptr && font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        if (auto typeface = fontLibrary->getTypeface (font.isBold() ? "Inter Bold" : "Inter Regular"))
            return typeface;

    return juce::LookAndFeel::getTypefaceForFont (font);
}

//==============================================================================
void VexaLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The colour the framework passes is ignored; the toggle state alone picks the off or on
    // styling.
    const auto b = shrunkByHalf (button.getLocalBounds().toFloat());

    // Off: a dark vertical gradient body whose outline lightens on hover, with a faint accent wash
    // while pressed.
    if (! button.getToggleState())
    {
        g.setGradientFill ({ juce::Colour (0xff121417), 0.5f, 0.5f, kThemeWidget, 0.5f, b.getBottom(), false });
        g.fillRoundedRectangle (b, 4.0f);

        g.setColour (shouldDrawButtonAsHighlighted ? juce::Colour (0xff4a5057) : kThemeOutline);
        g.drawRoundedRectangle (b, 4.0f, 1.0f);

        if (shouldDrawButtonAsDown)
        {
            g.setColour (kThemeAccent.withAlpha (0.12f));
            g.fillRoundedRectangle (b, 4.0f);
        }
        return;
    }

    // Switched on: a soft glow around a green body; hovering adds nothing here.
    g.setColour (kThemeAccent.withAlpha (0.12f));
    // The glow starts at -1 and ends 1 px past the right and bottom edges, so it spreads 1.5 px
    // beyond the half-pixel-inset body on every side.
    g.fillRoundedRectangle ({ -1.0f, -1.0f, juce::jmax (0.0f, b.getWidth() + 3.0f),
                              juce::jmax (0.0f, b.getHeight() + 3.0f) }, 5.5f);

    g.setGradientFill ({ juce::Colour (0xff134a22), 0.5f, 0.5f, kThemeSelection, 0.5f, b.getBottom(), false });
    g.fillRoundedRectangle (b, 4.0f);

    // Pressing brings the outline to full strength.
    g.setColour (kThemeAccent.withAlpha (shouldDrawButtonAsDown ? 1.0f : 0.85f));
    g.drawRoundedRectangle (b, 4.0f, 1.2f);
}

// Property keys that shareTextButtonFont writes on each button and getTextButtonFont reads back.
const juce::Identifier VexaLookAndFeel::textButtonFontHeight ("textButtonFontHeight");
const juce::Identifier VexaLookAndFeel::textButtonFontScale ("textButtonFontScale");

juce::Font VexaLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto& properties = button.getProperties();

    // A shared height set by shareTextButtonFont wins, with its horizontal scale (1 when absent).
    // Otherwise the height follows the button: 0.46 of it, kept within 10 to 14 px, so a 22 px
    // button gives 10.12 and a 34 px one is capped at 14.
    if (const auto* shared = properties.getVarPointer (textButtonFontHeight))
        return getFont ("Inter Bold", (float) *shared)
            .withHorizontalScale ((float) properties.getWithDefault (textButtonFontScale, 1.0f));

    return getFont ("Inter Bold", juce::jlimit (10.0f, 14.0f, (float) buttonHeight * 0.46f));
}

// Gives a group of buttons one font that fits the tightest label. For each button the natural
// height and the label width are measured; usual becomes the smallest natural height and fit the
// smallest ratio of room to width. An empty list changes no button. Example: usual 12.88 and fit
// 0.8 give scale 0.85 and height floor (12.88 x 0.8 / 0.85 x 10) / 10 = 12.1. With fit 0.9, height
// stays 12.8 and the letters narrow to 0.9.
void VexaLookAndFeel::shareTextButtonFont (const juce::Array<juce::TextButton*>& buttons)
{
    // How much of its usual width the tightest label may have.
    auto fit = 1.0f;
    auto usual = 14.0f;

    for (auto* button : buttons)
    {
        const auto height = juce::jlimit (10.0f, 14.0f, (float) button->getHeight() * 0.46f);
        const auto width = getFont ("Inter Bold", height).withExtraKerningFactor (buttonTextKerning)
                               .getStringWidthFloat (button->getButtonText());
        // A hair of room, so the fitted text never takes its own squeezing path on rounding.
        const auto room = juce::jmax (0.0f, (float) textInset (*button).getWidth() - 1.0f);

        usual = juce::jmin (usual, height);

        if (width > room)
            fit = juce::jmin (fit, room / width);
    }

    // Narrow the letters a little first, as long as they stay easy to read, then make them
    // smaller; whole tenths of a pixel, rounded down, so a size that fits stays fitting.
    const auto scale = juce::jmax (fit, 0.85f);
    // The 0.001 keeps a product that should be a whole number of tenths from landing just below
    // one in floating point.
    const auto height = std::floor (usual * fit / scale * 10.0f + 0.001f) / 10.0f;

    for (auto* button : buttons)
    {
        auto& properties = button->getProperties();
        const auto changed = properties.set (textButtonFontHeight, height);

        // NamedValueSet::set reports whether the value changed. Both sets always run, and the
        // button repaints only if either value changed.
        if (properties.set (textButtonFontScale, scale) || changed)
            button->repaint();
    }
}

void VexaLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Same font and kerning that shareTextButtonFont measured with, so a shared size drawn here
    // fits its room.
    g.setFont (getTextButtonFont (button, button.getHeight()).withExtraKerningFactor (buttonTextKerning));

    // isEnabled() also reports a disabled ancestor.
    g.setColour (! button.isEnabled()       ? kThemeTextMuted
                 : button.getToggleState() ? kThemeAccent
                                           : juce::Colour (0xffd3d7db));

    // One line at most; drawFittedText squeezes or cuts any text that still does not fit.
    g.drawFittedText (button.getButtonText(), textInset (button), juce::Justification::centred, 1);
}

void VexaLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Toggles look like text buttons: no tick box.
    drawButtonBackground (g, button, juce::Colours::transparentBlack,
                          shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // Toggle buttons have their own size rule: 0.44 of the height within 10 to 13 px, and a paler
    // off colour than text buttons.
    const auto height = juce::jlimit (10.0f, 13.0f, (float) button.getHeight() * 0.44f);
    g.setFont (getFont ("Inter Bold", height).withExtraKerningFactor (0.06f));
    g.setColour (button.getToggleState() ? kThemeAccent : juce::Colour (0xffb9bec4));
    g.drawFittedText (button.getButtonText(), textInset (button), juce::Justification::centred, 1);
}

//==============================================================================
void VexaLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // Rounded fill only; the outline comes from drawTextEditorOutline.
    g.setColour (kThemeWidget);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
}

void VexaLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor.
    g.setColour (editor.hasKeyboardFocus (true) ? kThemeAccent : kThemeOutline);
    g.drawRoundedRectangle (shrunkByHalf ({ (float) width, (float) height }), 4.0f, 1.0f);
}

juce::CaretComponent* VexaLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // Makes a new caret for each focused field; the framework owns it and deletes it.
    return new FieldCaret (keyFocusOwner);
}

//==============================================================================
void VexaLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (kMenuColour);
    g.setColour (kThemeAccent.withAlpha (0.5f));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font VexaLookAndFeel::getPopupMenuFont()
{
    return getFont ("Inter Regular", 14.0f);
}

//==============================================================================
void VexaLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    const auto b = shrunkByHalf ({ (float) width, (float) height });
    g.setColour (kThemeWidget);
    g.fillRoundedRectangle (b, 4.0f);

    // Full accent outline while the box has focus or its list is open, dimmer otherwise; the
    // button geometry arguments are not used.
    const bool active = box.hasKeyboardFocus (true) || box.isPopupActive();
    g.setColour (active ? kThemeAccent : kThemeAccent.withAlpha (0.55f));
    g.drawRoundedRectangle (b, 4.0f, 1.0f);

    // The arrow is a 9 px wide triangle centred 14 px from the right edge, inside the strip that
    // positionComboBoxText leaves free.
    const auto cx = (float) width - 14.0f;
    const auto cy = (float) height / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (cx - 4.5f, cy - 2.5f, cx + 4.5f, cy - 2.5f, cx, cy + 3.0f);
    g.setColour (kThemeAccent);
    g.fillPath (arrow);
}

juce::Font VexaLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Half the box height, kept within 11 to 14 px.
    return getFont ("Inter Bold", juce::jlimit (11.0f, 14.0f, (float) box.getHeight() * 0.5f));
}

void VexaLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Starts 6 px in and ends 20 px before the right edge, clear of the arrow, which reaches left
    // to width - 18.5.
    label.setBounds (6, 1, box.getWidth() - 26, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font VexaLookAndFeel::getLabelFont (juce::Label& label)
{
    // Returns the label's own font, so a font set on a label is never replaced by the look.
    return label.getFont();
}

//==============================================================================
void VexaLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float minSliderPos, float maxSliderPos,
                                        juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool horizontal = style == juce::Slider::LinearHorizontal;

    // Only plain horizontal and vertical sliders are drawn here; every other style goes to the
    // base look.
    if (! horizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos,
                                                minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const auto track = horizontal ? juce::Rectangle<float> (fx, fy + fh / 2.0f - 2.0f, fw, 4.0f)
                                  : juce::Rectangle<float> (fx + fw / 2.0f - 2.0f, fy, 4.0f, fh);
    g.setColour (kTrackColour);
    g.fillRoundedRectangle (track, 2.0f);

    // The filled part runs from the start of the track to the thumb: left to right when
    // horizontal, from the thumb down to the bottom when vertical.
    const auto value = horizontal
        ? juce::Rectangle<float> (juce::jmin (sliderPos, track.getX()), track.getY(),
                                  juce::jmax (0.0f, sliderPos - track.getX()), 4.0f)
        : juce::Rectangle<float> (track.getX(), sliderPos, 4.0f,
                                  juce::jmax (0.0f, track.getBottom() - sliderPos));
    g.setColour (kThemeAccent);
    g.fillRoundedRectangle (value, 2.0f);

    const auto centre = horizontal ? juce::Point<float> (sliderPos, fy + fh / 2.0f)
                                   : juce::Point<float> (fx + fw / 2.0f, sliderPos);
    const juce::Rectangle<float> thumb (centre.x - 6.0f, centre.y - 6.0f, 12.0f, 12.0f);
    g.setColour (juce::Colour (0xff2b2e33));
    g.fillEllipse (thumb);
    g.setColour (kThemeAccent);
    g.drawEllipse (thumb, 1.5f);
}

void VexaLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float startAngle, float endAngle,
                                        juce::Slider& slider)
{
    // Geometry example: an 80 x 80 knob gives a 76 px box, radius 36, line width max (2.5, 5.7) =
    // 5.7, and a body radius of 36 - 9.12 = 26.88.
    const auto bw = (float) juce::jmax (0, width - 4);
    const auto bh = (float) juce::jmax (0, height - 4);
    const auto size = juce::jmin (bw, bh);
    const auto cx = (float) x + 2.0f + bw / 2.0f;
    const auto cy = (float) y + 2.0f + bh / 2.0f;
    const auto radius = size / 2.0f - 2.0f;
    const auto lineWidth = juce::jmax (2.5f, size * 0.075f);
    // sliderPos is the 0 to 1 proportion of travel, mapped linearly between the start and end
    // angles.
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);

    const bool enabled = slider.isEnabled();
    const auto colour = enabled ? kThemeAccent : kThemeTextMuted;
    const juce::PathStrokeType arcStroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (kTrackColour);
    g.strokePath (track, arcStroke);

    // A range that straddles zero grows its arc from the middle, so 0 reads as "centre".
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const auto origin = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;

    juce::Path valueArc;
    // jmin and jmax order the two ends, so a value below the bipolar origin still draws an arc
    // back to it.
    valueArc.addCentredArc (cx, cy, radius, radius, 0.0f, juce::jmin (angle, origin), juce::jmax (angle, origin), true);

    // The wide faint halo is drawn only when enabled; a disabled knob shows a flat arc in the
    // muted text colour.
    if (enabled)
    {
        g.setColour (colour.withAlpha (0.18f));
        g.strokePath (valueArc, juce::PathStrokeType (2.6f * lineWidth, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
    }
    g.setColour (colour);
    g.strokePath (valueArc, arcStroke);

    // Body
    const auto r = radius - 1.6f * lineWidth;
    const juce::Rectangle<float> body (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // The shadow sits 8% of the radius lower and 1.5 px wider all round, so it shows mostly below
    // the body.
    const auto shadow = body.translated (0.0f, 0.08f * r);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (shadow.getX() - 1.5f, shadow.getY() - 1.5f,
                   juce::jmax (0.0f, shadow.getWidth() + 3.0f), juce::jmax (0.0f, shadow.getHeight() + 3.0f));

    juce::ColourGradient bodyFill (juce::Colour (0xff3a3e44), cx, cy - r, juce::Colour (0xff050506), cx, cy + r, false);
    bodyFill.addColour (0.45, juce::Colour (0xff17191c));
    g.setGradientFill (bodyFill);
    g.fillEllipse (body);

    g.setColour (juce::Colour (0xff2e3237));
    g.drawEllipse (body, 1.0f);

    // A faint white highlight across the upper part of the body, fading out towards the centre.
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.22f), cx, cy - 0.9f * r,
                         juce::Colours::white.withAlpha (0.0f), cx, cy - 0.1f * r, false });
    g.fillEllipse (cx - 0.6f * r, cy - 0.85f * r, 1.2f * r, 0.7f * r);

    // Pointer
    const auto pointAt = [&] (float distance)
    {
        // Angles run clockwise from 12 o'clock: sin gives the x offset and minus cos the y offset.
        return juce::Point<float> (cx + distance * std::sin (angle), cy - distance * std::cos (angle));
    };
    // The pointer spans 25% to 85% of the body radius.
    const juce::Line<float> pointer (pointAt (0.25f * r), pointAt (0.85f * r));

    // The wider faint pointer underneath is drawn only when enabled. The solid line is 2 px or
    // 3.5% of the size, whichever is more.
    if (enabled)
    {
        g.setColour (colour.withAlpha (0.3f));
        g.drawLine (pointer, juce::jmax (3.0f, size * 0.07f));
    }
    g.setColour (colour);
    g.drawLine (pointer, juce::jmax (2.0f, size * 0.035f));
}

//==============================================================================
void VexaLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (kMenuColour);
    g.setColour (kThemeAccent.withAlpha (0.6f));
    g.drawRect (0, 0, width, height, 1);

    g.setColour (kThemeText);
    g.setFont (getFont ("Inter Regular", 13.0f));
    // Up to three lines, inset 6 px at each side; text that still does not fit is squeezed or cut.
    g.drawFittedText (text, { 6, 2, juce::jmax (0, width - 12), juce::jmax (0, height - 4) },
                      juce::Justification::centredLeft, 3);
}

void VexaLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path,
                                                juce::Image&)
{
    // The cached image is not used; the outline path is filled and stroked directly each time.
    g.setColour (juce::Colour (0xff111316));
    g.fillPath (path);
    g.setColour (kThemeAccent.withAlpha (0.6f));
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
void VexaLookAndFeel::drawBrandHeader (juce::Graphics& g, juce::Rectangle<float> area,
                                       const juce::String& productWord, const juce::String& brandLine)
{
    const auto h = area.getHeight();
    const auto wordFont = sharedFont ("Orbitron Black", 0.78f * h).withExtraKerningFactor (0.02f);

    juce::GlyphArrangement glyphs;
    // Baseline at 0.8 of the height, glyphs 0.78 of it. The laid-out glyphs become a path, so the
    // shadow, gradient and outline all follow the letter shapes.
    glyphs.addLineOfText (wordFont, productWord, area.getX(), area.getY() + 0.8f * h);
    juce::Path word;
    glyphs.createPath (word);
    // Bounds of the drawn letters, used for the gradient span and to place the brand line after
    // the word.
    const auto bounds = word.getBounds();

    // The shadow radius grows with the header: 0.35 of the height, cut to whole pixels.
    juce::DropShadow (kThemeAccent.withAlpha (0.55f), (int) (0.35f * h), {}).drawForPath (g, word);

    g.setGradientFill ({ kThemeAccentLight, bounds.getX(), bounds.getY(),
                         kThemeAccentDeep, bounds.getX(), bounds.getBottom(), false });
    g.fillPath (word);

    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.strokePath (word, juce::PathStrokeType (0.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Skipped when empty; otherwise the line starts 0.3 of the height past the word, in small,
    // widely spaced letters.
    if (brandLine.isNotEmpty())
    {
        g.setColour (juce::Colour (0xff6d737a));
        g.setFont (sharedFont ("Inter Regular", 0.3f * h).withExtraKerningFactor (0.35f));
        g.drawText (brandLine,
                    juce::Rectangle<float> (bounds.getRight() + 0.3f * h, area.getY() + 0.12f * h,
                                            area.getRight() - bounds.getRight(), h),
                    juce::Justification::centredLeft, false);
    }
}

void VexaLookAndFeel::drawPanelHeader (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    const auto cy = area.getY() + area.getHeight() / 2.0f;

    g.setColour (kThemeAccent);
    // A 2.5 x 12 px accent bar centred on the title line, with a fainter halo 1 px larger all
    // round drawn over it.
    g.fillRect (juce::Rectangle<float> (area.getX(), cy - 6.0f, 2.5f, 12.0f));
    g.setColour (kThemeAccent.withAlpha (0.3f));
    g.fillRect (juce::Rectangle<float> (area.getX() - 1.0f, cy - 7.0f, 4.5f, 14.0f));

    g.setColour (kThemeText);
    g.setFont (sharedFont ("Inter Bold", 12.5f).withExtraKerningFactor (0.12f));
    // The title is upper-cased and starts 10 px right of the bar; a title too long for the area
    // ends in an ellipsis.
    g.drawText (title.toUpperCase(),
                juce::Rectangle<float> (area.getX() + 10.0f, area.getY(),
                                        juce::jmax (0.0f, area.getWidth() - 10.0f), area.getHeight()),
                juce::Justification::centredLeft, true);
}

void VexaLookAndFeel::drawPanelBackground (juce::Graphics& g, juce::Rectangle<float> area, float c)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The meter strip has no background, so this panel is repainted under it many times a second.
    // The two steps below therefore leave out pixels where they cannot change the picture.
    {
        // The opaque body covers all of the shadow but its lower rim and corners.
        const juce::Graphics::ScopedSaveState state (g);
        // Together the two rectangles cover the body minus its rounded corners, a cross shape, and
        // pixelsInside keeps only pixels that the opaque body hides completely.
        g.excludeClipRegion (pixelsInside ({ x, y + c, w, h - 2.0f * c }));
        g.excludeClipRegion (pixelsInside ({ x + c, y, w - 2.0f * c, h }));
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        // The shadow is the panel shape moved 2 px down, in half-transparent black.
        g.fillRoundedRectangle ({ x, y + 2.0f, w, h }, c);
    }

    // Body: a vertical gradient from the panel top colour to the bottom colour over the full
    // height.
    g.setGradientFill ({ kThemePanelTop, x, y, kThemePanelBottom, x, y + h, false });
    g.fillRoundedRectangle (area, c);

    // The sheen fades from the top-left corner towards a point 40% across and 60% down.
    const juce::Point<float> sheenStart (x, y), sheenEnd (x + 0.4f * w, y + 0.6f * h);
    const auto sheenLength = sheenStart.getDistanceFrom (sheenEnd);

    if (sheenLength > 0.0f)
    {
        // Past its end line the sheen is fully clear: fill only the corner before that line
        // (plus two pixels, so the clip's soft edge falls where nothing is drawn anyway).
        const auto along = (sheenEnd - sheenStart) / sheenLength;
        const juce::Point<float> across (-along.y, along.x);
        const auto edge = sheenEnd + along * 2.0f;
        const auto reach = w + h + sheenLength;
        juce::Path before;
        // Two points lie far out along the line just past the sheen's end, and two more are pushed
        // back behind it, each reach away. Because reach (w + h + sheenLength) exceeds the panel's
        // extent, the shape covers every part of the panel before that line.
        before.addQuadrilateral (edge.x + across.x * reach, edge.y + across.y * reach,
                                 edge.x - across.x * reach, edge.y - across.y * reach,
                                 edge.x - (across.x + along.x) * reach, edge.y - (across.y + along.y) * reach,
                                 edge.x + (across.x - along.x) * reach, edge.y + (across.y - along.y) * reach);

        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (before);
        // Alpha 9 of 255 at the corner, fading to 0 at the end line.
        g.setGradientFill ({ juce::Colours::white.withAlpha ((juce::uint8) 9), sheenStart.x, sheenStart.y,
                             juce::Colours::white.withAlpha ((juce::uint8) 0), sheenEnd.x, sheenEnd.y, false });
        g.fillRoundedRectangle (area, c);
    }

    g.setColour (kThemeOutline);
    g.drawRoundedRectangle (shrunkByHalf (area), c, 1.0f);

    // Narrower than two corners: no room for the highlight line.
    if (x + w - c > x + c)
    {
        // The 1 px highlight sits one row below the top, snapped to a whole row by truncating y.
        // It spans only the straight edge between the corners.
        const auto top = (float) (int) y;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
        g.fillRect (juce::Rectangle<float> (x + c, top + 1.0f, (x + w - c) - (x + c), 1.0f));
    }
}

//==============================================================================
namespace
{
juce::String comboMarkOf (const juce::Component* box)
{
    // Reads the box's mark property; a null box, or a box without the property, gives an empty
    // string, meaning no mark.
    return box != nullptr ? box->getProperties()[VexaLookAndFeel::comboTextMark].toString() : juce::String();
}

/** Draws text on one line in area with the context's font, cut with an ellipsis when it does not
    fit. A text ending in mark keeps the mark whole, right after what is shown of the rest, in
    markColour. */
void drawOneLineKeepingMark (juce::Graphics& g, const juce::String& text, const juce::String& mark,
                             juce::Rectangle<int> area, juce::Justification justification,
                             juce::Colour textColour, juce::Colour markColour)
{
    const auto box = area.toFloat();

    // The plain path covers no mark, a text that is only the mark, or a text not ending in it; its
    // drawText cuts long text with an ellipsis.
    if (mark.isEmpty() || text.length() <= mark.length() || ! text.endsWith (mark))
    {
        g.setColour (textColour);
        g.drawText (text, box, justification, true);
        return;
    }

    const auto& font = g.getCurrentFont();
    const auto name = text.dropLastCharacters (mark.length());
    const auto markWidth = font.getStringWidthFloat (mark); // its leading blanks are the gap
    // One px of slack avoids a needless ellipsis on rounding, and the name may use only what the
    // mark leaves. Example: box 100, mark 30 and name 120 wide give nameWidth 70, so the name is
    // cut into 70 px and the mark is drawn from 70 to 100.
    const auto nameWidth = juce::jmin (font.getStringWidthFloat (name) + 1.0f, box.getWidth() - markWidth);
    // Both parts are left-aligned whatever horizontal justification was asked for, keeping only
    // the vertical flags, so the mark follows the name directly.
    const auto left = juce::Justification (justification.getOnlyVerticalFlags() | juce::Justification::left);

    // When the box is no wider than the mark, nameWidth is not positive: the name is dropped and
    // the mark is drawn from the left edge.
    if (nameWidth > 0.0f)
    {
        g.setColour (textColour);
        g.drawText (name, box.withWidth (nameWidth), left, true);
    }

    g.setColour (markColour);
    // The mark is never cut with an ellipsis.
    g.drawText (mark, box.withTrimmedLeft (juce::jmax (0.0f, nameWidth)), left, false);
}
} // namespace

const juce::Identifier VexaLookAndFeel::comboTextMark ("comboTextMark");

void VexaLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only labels inside a combo box get the one-line drawing; other labels, and a combo label
    // while it is being edited, go to the base look.
    auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent());

    // The framework wraps a long text over as many lines as the height holds, splitting words.
    if (box == nullptr || label.isBeingEdited())
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // A disabled label draws text, mark and outline at half alpha.
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setFont (getLabelFont (label));
    drawOneLineKeepingMark (g, label.getText(), comboMarkOf (box),
                            getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()),
                            label.getJustificationType(),
                            label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha),
                            kThemeAccentLight.withMultipliedAlpha (alpha));

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

void VexaLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                            int standardMenuItemHeight, int& idealWidth,
                                                            int& idealHeight, const juce::PopupMenu::Options& options)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSizeWithOptions (text, isSeparator, standardMenuItemHeight,
                                                                idealWidth, idealHeight, options);

    // A menu as wide as its longest item would reach far past the window for a long preset name.
    // It opens at its box's left edge, so it keeps to the room from there to the window's right
    // edge (never less than the box's own width).
    if (auto* target = options.getTargetComponent())
    {
        const auto* window = target->getTopLevelComponent();
        const auto left = juce::jmax (0, window->getLocalPoint (target, juce::Point<int>()).x);
        const auto room = juce::jmin (window->getWidth(), juce::jmax (target->getWidth(), window->getWidth() - left));
        // Example: in an 800 px window, a 150 px box at x = 600 leaves a room of 200; at x = 700
        // the room is the box width, 150. The width is capped at that room less the menu border on
        // both sides, and is at least 1.
        idealWidth = juce::jmin (idealWidth, juce::jmax (1, room - 2 * getPopupMenuBorderSizeWithOptions (options)));
    }
}

void VexaLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    bool isHighlighted, const juce::PopupMenu::Item& item,
                                                    const juce::PopupMenu::Options& options)
{
    // An item counts as having a submenu only if it has one and either has no id or the submenu
    // has items; this decides the arrow and the space kept for it.
    const auto hasSubMenu = item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0);
    // A pointer only when the item carries its own colour; a default-constructed colour means
    // none.
    const auto* colour = item.colour != juce::Colour() ? &item.colour : nullptr;

    if (item.isSeparator)
    {
        juce::LookAndFeel_V4::drawPopupMenuItemWithOptions (g, area, isHighlighted, item, options);
        return;
    }

    // Highlight, tick, icon and arrow as the framework draws them; the text drawn here instead,
    // in the place the framework gives it (the framework squeezes a long text, then cuts it).
    juce::LookAndFeel_V4::drawPopupMenuItem (g, area, false, item.isEnabled, isHighlighted, item.isTicked, hasSubMenu,
                                             {}, item.shortcutKeyDescription, item.image.get(), colour);

    // The steps below repeat how the base places item text: a 1 px inset, then a side margin of 5
    // px or a twentieth of the width, whichever is less.
    auto r = area.reduced (1);
    const auto highlighted = isHighlighted && item.isEnabled;
    const auto textColour = highlighted ? findColour (juce::PopupMenu::highlightedTextColourId)
                                        : (colour != nullptr ? *colour : findColour (juce::PopupMenu::textColourId))
                                              .withMultipliedAlpha (item.isEnabled ? 1.0f : 0.5f);
    // Keeps the mark distinct from the text: 70% of the highlight text colour on a highlighted
    // row, the light accent otherwise, halved for disabled items.
    const auto markColour = highlighted ? textColour.withMultipliedAlpha (0.7f)
                                        : kThemeAccentLight.withMultipliedAlpha (item.isEnabled ? 1.0f : 0.5f);

    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // The font height is capped at the row height divided by 1.3; a 26 px row allows 20 px, so the
    // 14 px menu font is kept.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    // A strip as wide as the font cap is kept for the tick on the left; an image takes half as
    // much again.
    r.removeFromLeft (juce::roundToInt (maxFontHeight));

    if (item.image != nullptr)
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));

    // A submenu arrow keeps 0.6 of the font ascent clear at the right, and every item keeps a
    // further 3 px.
    if (hasSubMenu)
        r.removeFromRight ((int) (0.6f * getPopupMenuFont().getAscent()));

    r.removeFromRight (3);

    g.setFont (font);
    // Only menus opened from a component with a mark get the mark colouring; the target's property
    // decides.
    drawOneLineKeepingMark (g, item.text, comboMarkOf (options.getTargetComponent()), r,
                            juce::Justification::centredLeft, textColour, markColour);
}

//==============================================================================
juce::Font labelTextFont()
{
    // Caption font for control labels: 11 px bold, widely spaced.
    return sharedFont ("Inter Bold", 11.0f).withExtraKerningFactor (0.14f);
}

void drawLabelText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text,
                    juce::Justification justification)
{
    g.setColour (kThemeTextDim);
    g.setFont (labelTextFont());
    // Upper-cased in the dim text colour, and cut with an ellipsis when too long.
    g.drawText (text.toUpperCase(), area.toFloat(), justification, true);
}

//==============================================================================
VexaPanel::VexaPanel (const juce::String& panelTitle)
    : title (panelTitle)
{
    // The panel itself lets clicks pass through, while its children still receive them.
    setInterceptsMouseClicks (false, true);
}

void VexaPanel::paint (juce::Graphics& g)
{
    VexaLookAndFeel::drawPanelBackground (g, getLocalBounds().toFloat(), 6.0f);

    // An empty title draws no header; the header spans the width less 12 px at each side.
    if (title.isNotEmpty())
        VexaLookAndFeel::drawPanelHeader (g, { 12.0f, 0.0f, (float) juce::jmax (0, getWidth() - 24), 30.0f }, title);
}
} // namespace zov
