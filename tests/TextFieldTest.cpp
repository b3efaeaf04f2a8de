#include <gtest/gtest.h>

#include "core/SettingsSchema.h"
#include "core/VisualizerProcessor.h"
#include "editor/ControlPanel.h"
#include "editor/PresetPanel.h"
#include "editor/VexaLookAndFeel.h"
#include "editor/VisualizerEditor.h"
#include "tests/support/EditorOnScreen.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/UserInput.h"

#include <cmath>
#include <map>

using namespace zov;

namespace
{
/** Relative luminance and contrast ratio as the accessibility guidelines define them. */
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

/** The colour most pixels of area have. */
juce::Colour commonestColour (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    auto best = counts.begin();
    for (auto i = counts.begin(); i != counts.end(); ++i)
        if (i->second > best->second)
            best = i;

    return juce::Colour (best->first);
}

/** The pixel of area that stands out most from background (the core of a glyph's stroke). */
juce::Colour mostDistinctColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    auto best = background;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); contrast (c, background) > contrast (best, background))
                best = c;
    return best;
}

struct DrawnSelection
{
    juce::Colour field, fill, text;
};

/** The field as it is drawn on screen: its background beside the text, the selection's fill
    and the selected text's strongest ink. */
DrawnSelection drawnSelection (juce::TextEditor& field)
{
    const auto image = field.createComponentSnapshot (field.getLocalBounds(), true, 1.0f);
    const auto selected = field.getTextBounds (field.getHighlightedRegion()).getBounds()
                              .getIntersection (field.getLocalBounds().reduced (2));
    const auto fill = commonestColour (image, selected);
    const auto text = mostDistinctColour (image, selected, fill);
    const auto field0 = image.getPixelAt (field.getWidth() - 4, field.getHeight() / 2);
    return { field0, fill, text };
}

class TextFieldTest : public EditorOnScreen
{
protected:
    /** The text field of a text row, on its tab, shown. */
    juce::TextEditor& textField (int row)
    {
        if (auto* labelled = dynamic_cast<Section::Labelled*> (&controlOf (row)))
            if (auto* field = dynamic_cast<juce::TextEditor*> (labelled->child.get()))
                return *field;

        throw std::runtime_error ("no text field");
    }

    /** Clicks a row's field as a user does: scrolled into view just before, so that the click
        lands on the field and not on whatever the panel's last layout left at that point. */
    bool clickOnField (int row)
    {
        auto& field = textField (row);
        const auto at = editor->getLocalPoint (&field, field.getLocalBounds().getCentre());
        auto* hit = editor->getComponentAt (at);

        if (hit != &field && ! field.isParentOf (hit))
            return false;

        return clickOn (field);
    }

    juce::AlertWindow& openSaveBox()
    {
        auto* save = findChild<juce::TextButton> (*editor, "SAVE");
        if (save == nullptr || ! clickOn (*save) || box() == nullptr)
            throw std::runtime_error ("no save box");
        return *box();
    }
};

//==============================================================================
// Selected text, the selection and the caret keep 4.5:1 against what lies behind them, as
// drawn: in the save box, which pre-selects the proposed name, and in the control panel's text
// fields with and without the keyboard focus (the framework draws an unfocused selection at
// half strength).
TEST_F (TextFieldTest, SelectionAndCaretAreReadableAsDrawn)
{
    auto& saveBox = openSaveBox();
    auto* nameField = saveBox.getTextEditor ("name");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return nameField->hasKeyboardFocus (false); }));
    ASSERT_FALSE (nameField->getHighlightedRegion().isEmpty()) << "the proposed name comes selected";

    auto& title = textField (P::t1_text);
    title.setText ("Night Drive", false);
    title.selectAll();

    struct Case { const char* what; juce::TextEditor* field; };
    const Case cases[] = { { "save box, focused", nameField }, { "text field, unfocused", &title } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_FALSE (c.field->getHighlightedRegion().isEmpty());
        const auto drawn = drawnSelection (*c.field);
        EXPECT_GE (contrast (drawn.text, drawn.fill), 4.5) << drawn.text.toDisplayString (false) << " on " << drawn.fill.toDisplayString (false);
        EXPECT_GE (contrast (drawn.fill, drawn.field), 4.5) << drawn.fill.toDisplayString (false) << " on " << drawn.field.toDisplayString (false);
    }

    saveBox.exitModalState (0);
    ASSERT_TRUE (runMessageLoopUntil ([] { return box() == nullptr; }));

    // A desktop's window manager gives the editor's window back its focus when the box goes.
    editor->toFront (true);
    deliverPostedMessages();

    // Focused, with the selection made backwards so the caret stands inside it, and then with
    // no selection: where a caret is drawn it stands out from what is behind it.
    ASSERT_TRUE (clickOnField (P::t1_text));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return title.hasKeyboardFocus (false); }));
    title.moveCaretToEnd();
    pressKey (*editor, juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_EQ (title.getHighlightedRegion(), juce::Range<int> (0, title.getTotalNumChars()));
    ASSERT_EQ (title.getCaretPosition(), 0);
    {
        const auto drawn = drawnSelection (title);
        EXPECT_GE (contrast (drawn.text, drawn.fill), 4.5);
        EXPECT_GE (contrast (drawn.fill, drawn.field), 4.5);
    }

    for (const bool selecting : { true, false })
    {
        SCOPED_TRACE (selecting ? "caret in a selection" : "caret alone");
        if (! selecting)
            title.moveCaretToEnd();

        auto* caret = findDeep<juce::CaretComponent> (title);
        ASSERT_NE (caret, nullptr);
        caret->setVisible (true); // whatever the blink
        const auto image = title.createComponentSnapshot (title.getLocalBounds(), true, 1.0f);
        const auto at = title.getLocalArea (caret, caret->getLocalBounds()).getCentre();
        const auto behind = selecting ? drawnSelection (title).fill : image.getPixelAt (title.getWidth() - 4, at.y);
        const auto caretPixel = image.getPixelAt (at.x, at.y);

        if (caretPixel != behind) // a caret hidden inside a selection draws nothing
            EXPECT_GE (contrast (caretPixel, behind), 4.5) << caretPixel.toDisplayString (false) << " on " << behind.toDisplayString (false);
        else
            EXPECT_TRUE (selecting) << "a caret is drawn where there is no selection";
    }

    // The highlighted item of a menu (the preset box's, the choice boxes').
    auto& lookAndFeel = dynamic_cast<VexaLookAndFeel&> (editor->getLookAndFeel());
    auto image = makeImage (240, 28, juce::Colour (0xff0b0c0e));
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 240, 28 }, false, true, true, false, false, "Neon Club", {}, nullptr, nullptr);
    }
    const auto fill = commonestColour (image, { 0, 0, 240, 28 });
    EXPECT_GE (contrast (mostDistinctColour (image, { 0, 0, 240, 28 }, fill), fill), 4.5);
}

//==============================================================================
// Return and Escape end the edit in a text field: the next F or P is the window's again.
TEST_F (TextFieldTest, ReturnAndEscapeGiveTheKeysBackToTheEditor)
{
    auto& title = textField (P::t1_text);
    title.setText ({}, true);

    // A key at a time, as a user types, each once the field has the keys: the test display's
    // focus events from the clicks and clean mode before can still be on their way, and while
    // the window is between losing and getting back the focus a key goes nowhere.
    const auto pressInField = [&] (const juce::KeyPress& key)
    {
        const auto ready = runMessageLoopUntil ([&] { return title.hasKeyboardFocus (false) && editor->getPeer()->isFocused(); });
        EXPECT_TRUE (ready) << "the field never had the keys";
        pressKey (*editor, key);
    };

    const auto pressInEditor = [&] (const juce::KeyPress& key)
    {
        const auto ready = runMessageLoopUntil ([&] { return editor->hasKeyboardFocus (false) && editor->getPeer()->isFocused(); });
        EXPECT_TRUE (ready) << "the editor never had the keys";
        pressKey (*editor, key);
    };

    struct Case { const char* typed; int endKey; juce::juce_wchar next; };
    const Case cases[] = { { "Go", juce::KeyPress::returnKey, 'f' }, { "Now", juce::KeyPress::escapeKey, 'p' } };
    juce::String expected;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        ASSERT_TRUE (clickOnField (P::t1_text));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return title.hasKeyboardFocus (false); }));
        title.moveCaretToEnd();
        for (auto character : juce::String (c.typed))
            pressInField (juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (character), {}, character));

        expected += c.typed;
        EXPECT_EQ (title.getText(), expected);
        EXPECT_EQ (processor->settings.slots[P::t1_text].text, expected) << "written as it is typed";

        pressInField (juce::KeyPress (c.endKey));
        EXPECT_FALSE (title.hasKeyboardFocus (false));
        EXPECT_TRUE (editor->hasKeyboardFocus (false));

        pressInEditor (juce::KeyPress ((int) c.next, {}, c.next));
        EXPECT_EQ (title.getText(), expected) << "the key went into the field";

        if (c.next == 'f')
        {
            EXPECT_TRUE (editor->isCleanMode()) << "F after Return";
            pressInEditor (juce::KeyPress ((int) 'f', {}, 'f'));
            EXPECT_FALSE (editor->isCleanMode());

            // Clean mode on and off hands the window's focus to the display server and back; its
            // focus events arrive a moment later and, on a busy machine, after the next click,
            // moving the keys out of the field being typed into. A user's next click comes later.
            ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->hasKeyboardFocus (false); }));
            runMessageLoop (150);
        }
        else
        {
            EXPECT_NE (editor->getPopOutWindow(), nullptr) << "P after Escape";
        }
    }

    EXPECT_EQ (processor->settings.slots[P::t1_text].text, "GoNow");
}

//==============================================================================
// Korean: a Hangul syllable typed into a field is drawn from an installed face that has it, in
// the field and on the canvas, not as the box a character no face has gets.
TEST_F (TextFieldTest, HangulTypedIntoAFieldDrawsInTheFieldAndOnTheCanvas)
{
    auto& title = textField (P::t1_text);
    processor->settings.setValue (P::t1_anim, 0); // no intro: the line stands still
    processor->settings.setValue (P::t1_on, true);

    const auto hangul = juce::String::charToString ((juce::juce_wchar) 0xd55c);  // HAN
    const auto noFaceHasIt = juce::String::charToString ((juce::juce_wchar) 0x10fffd);

    const auto drawnWith = [&] (const juce::String& text)
    {
        ASSERT_TRUE (clickOnField (P::t1_text));
        title.selectAll();
        typeText (*editor, text);
        pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    };

    struct Drawn { juce::Image field, canvas; };
    // Frames of one moment, so that only the text differs between them.
    editor->tickFrame (1.0 / 60.0);
    const auto draw = [&]
    {
        auto& canvas = editor->getCanvas();
        return Drawn { title.createComponentSnapshot (title.getLocalBounds(), true, 1.0f),
                       canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f) };
    };

    drawnWith (noFaceHasIt);
    ASSERT_EQ (processor->settings.slots[P::t1_text].text, noFaceHasIt);
    const auto box = draw();

    drawnWith ({});
    const auto empty = draw();

    drawnWith (hangul + hangul);
    ASSERT_EQ (processor->settings.slots[P::t1_text].text, hangul + hangul);
    const auto korean = draw();

    const auto inkBetween = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    EXPECT_GT (inkBetween (korean.field, empty.field), 40) << "the field draws the syllables";
    EXPECT_GT (inkBetween (korean.canvas, empty.canvas), 200) << "the canvas draws the line";

    // Two syllables against a box of one character: only real glyphs differ so much from it,
    // a pair of boxes would be two copies of it. The box field is compared with the first
    // syllable alone for the same reason.
    drawnWith (hangul);
    const auto one = draw();
    EXPECT_FALSE (sameImages (one.field, box.field));
    EXPECT_GT (compareImages (one.field, box.field).meanChannel, 0.5) << "the field draws a box";
    EXPECT_FALSE (sameImages (one.canvas, box.canvas)) << "the canvas draws a box";
    EXPECT_TRUE (sameImages (draw().canvas, one.canvas)) << "frames of one moment are alike";
}

//==============================================================================
// A name a file name cannot hold as typed: the save box says what it is saved as, and why,
// before anything is saved.
TEST_F (TextFieldTest, TheSaveBoxSaysWhatANameBecomesBeforeSaving)
{
    struct Case { const char* typed; const char* savedAs; juce::StringArray named; };
    const Case cases[] = {
        { "Club Night", nullptr, {} },
        { "AC/DC: \"live\"?", "ACDC live", { "/", ":", "\"", "?" } },
        { "a<b>|c", "abc", { "<", ">", "|" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        auto& saveBox = openSaveBox();
        auto* field = saveBox.getTextEditor ("name");
        ASSERT_TRUE (runMessageLoopUntil ([&] { return field->hasKeyboardFocus (false); }));

        auto* note = dynamic_cast<juce::Label*> (saveBox.findChildWithID ("nameNote"));
        ASSERT_NE (note, nullptr) << "the box has a line for what the name becomes";

        typeText (saveBox, juce::String::fromUTF8 (c.typed));
        EXPECT_EQ (field->getText(), juce::String::fromUTF8 (c.typed));

        const auto said = note->getText();
        if (c.savedAs == nullptr)
        {
            EXPECT_TRUE (said.isEmpty()) << said;
        }
        else
        {
            EXPECT_TRUE (said.contains ("\"" + juce::String (c.savedAs) + "\"")) << said;
            for (const auto& ch : c.named)
                EXPECT_TRUE (said.fromFirstOccurrenceOf (":", false, false).contains (ch)) << ch << " in " << said;

            // On screen, inside the box and below the field, whole.
            EXPECT_TRUE (note->isShowing());
            EXPECT_TRUE (note->getName().isEmpty()) << "the box would draw a name as a caption above it";
            EXPECT_TRUE (saveBox.getLocalBounds().contains (note->getBounds()));
            EXPECT_GE (note->getY(), field->getBottom());
            EXPECT_LE (note->getFont().getStringWidthFloat (said), 2.0f * (float) note->getWidth());
        }

        // Saving then saves under that name.
        const juce::Component::SafePointer<juce::Component> answered { &saveBox };
        pressKey (saveBox, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return answered == nullptr; }));
        deliverPostedMessages();
        const auto savedName = c.savedAs != nullptr ? juce::String (c.savedAs) : juce::String (c.typed);
        EXPECT_TRUE (scratchPresetFolder().getChildFile (savedName + ".zovpreset").existsAsFile());
        EXPECT_EQ (processor->presetManager.getCurrentName(), savedName);
    }
}
} // namespace
