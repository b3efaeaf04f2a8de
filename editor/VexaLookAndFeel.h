#pragma once

#include "core/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace zov
{
class FontLibrary;

//==============================================================================
/** The editor's look-and-feel: themed widgets, and the embedded Inter faces wherever a
    component asks for the default sans-serif font. */
class VexaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VexaLookAndFeel();
    ~VexaLookAndFeel() override;

    /** Makes this the framework's default look-and-feel, which is one for the whole process:
        every open editor claims it for its dialogs and message boxes. When a claim ends (here
        or in the destructor) the default passes to the latest claim still held, or back to the
        framework's own when none is left, so closing one editor leaves the others' dialogs
        themed. Message thread only. */
    void claimDefault();
    void releaseDefault();

    // ScrollBar
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    // LookAndFeel
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** A text button whose properties hold these (numbers) draws its text at that font height
        and horizontal scale instead of the size derived from its own height, so a row of
        buttons can share one font. */
    static const juce::Identifier textButtonFontHeight, textButtonFontScale;

    /** Gives every one of these buttons the same font: the largest, never above each button's
        usual size and narrowed to no less than 85 %, at which every text fits its button on
        one line, neither squeezed further nor cut. */
    void shareTextButtonFont (const juce::Array<juce::TextButton*>& buttons);
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // TextEditor
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    /** Behind selected text in a field, and the selected text itself. */
    static inline const juce::Colour kTextSelectionColour = kThemeAccentLight;
    static inline const juce::Colour kSelectedTextColour { 0xff000000 };

    // PopupMenu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // ComboBox
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Label
    juce::Font getLabelFont (juce::Label&) override;

    //==============================================================================
    // Combo box texts on one line, and menus that fit their window.

    /** A combo box whose properties hold this (a text, such as "  (user)") draws a text that
        ends in it with that ending kept whole, in the preset list's user tag colour, and the part before it cut
        with an ellipsis when the two do not fit: in the box and in its menu. */
    static const juce::Identifier comboTextMark;

    /** A combo box's text: one line, cut with an ellipsis (before its mark) when it does not fit. */
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** A menu item is never wider than the room from its menu's box to the right edge of the
        window (nor than the window); longer texts are cut. */
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;

    /** A menu item's text on one line, cut with an ellipsis (before its combo box's mark). */
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;

    // Slider
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    // TooltipWindow
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // CallOutBox
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&,
                                   juce::Image& cachedImage) override;

    //==============================================================================
    /** The top bar's product word with its glow and gradient, and the byline to its right. */
    static void drawBrandHeader (juce::Graphics&, juce::Rectangle<float> area,
                                 const juce::String& productWord, const juce::String& brandLine);

    /** Accent bar plus upper-case title, as used above every panel and section. */
    static void drawPanelHeader (juce::Graphics&, juce::Rectangle<float> area, const juce::String& title);

    /** The raised, rounded panel surface with shadow, sheen, outline and top highlight. */
    static void drawPanelBackground (juce::Graphics&, juce::Rectangle<float> area, float cornerSize);

    /** Keeps the shared font library alive for as long as the look-and-feel is in use. */
    std::shared_ptr<FontLibrary> fontLibrary;

private:
    juce::Font getFont (const juce::String& face, float height) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexaLookAndFeel)
};

//==============================================================================
/** Draws a caption: upper case, dim, "Inter Bold" 11 with wide tracking. The colour and font
    stay set on the context so callers can draw matching text afterwards. */
void drawLabelText (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text,
                    juce::Justification justification);

/** The font drawLabelText draws its (upper-case) captions in. */
juce::Font labelTextFont();

//==============================================================================
/** A titled panel background. It takes no clicks itself: the controls that sit on it are its
    siblings, placed above it. */
class VexaPanel : public juce::Component
{
public:
    explicit VexaPanel (const juce::String& title);
    ~VexaPanel() override = default;

    void paint (juce::Graphics&) override;

    juce::String title;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VexaPanel)
};
} // namespace zov
