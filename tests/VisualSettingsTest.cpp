/*
 * Tests the VisualSettings store, which keeps one tree property per schema row and a parallel
 * array of slots holding each row's parsed number, colour or text. A write can come through
 * setValue, setColour, replaceState or a Value bound to the tree. Whichever path it takes, the
 * slot is refreshed and listeners hear the row index. A replaceState sends one call carrying
 * kNumSettings instead of one call per row. The later tests pin down the listener list: order of
 * registration, duplicates, and removals or additions made from inside a callback. They also check
 * that a write made during a pass runs its own pass before the outer one resumes.
 */
#include <gtest/gtest.h>

#include "core/VisualSettings.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace zov;

namespace
{
// Records every notification, and can run an action from inside its callback.
struct Recorder final : VisualSettings::Listener
{
    // Several recorders may share one log, so a test can check the order in which different
    // listeners were called; each one also keeps its own list of indices.
    Recorder (std::vector<juce::String>& logToUse, juce::String nameToUse)
        : log (logToUse), name (std::move (nameToUse)) {}

    // Records the call before running onCall, so a nested change made by the action is logged
    // after the call that caused it.
    void settingChanged (int index) override
    {
        calls.push_back (index);
        log.push_back (name + ":" + juce::String (index));

        // onCall is empty unless a test sets it; the list-change tests use it to add or remove
        // listeners, or to write another setting, in the middle of a pass.
        if (onCall)
            onCall (index);
    }

    // Refers to a vector owned by the test, which must outlive the recorder.
    std::vector<juce::String>& log;
    juce::String name;
    std::vector<int> calls;
    std::function<void (int)> onCall;
};

// Reads a row straight from the tree, which keeps the value as written rather than the clamped
// slot value.
juce::var propertyOf (const VisualSettings& s, int row)
{
    return s.state[getSettingIdentifier (row)];
}

// The slot is the parsed, clamped form of the row that the rest of the program reads.
const SettingSlot& slotOf (const VisualSettings& s, int row)
{
    return s.slots[static_cast<size_t> (row)];
}

// Values of different forms compare by their text, as they would be saved. The framework's text of
// a number that is not finite is undefined, so those are spelled here.
juce::String describe (const juce::var& v)
{
    // Both sides of each comparison go through this function, so a written NaN or infinity and the
    // stored value compare by the same spelling.
    if (v.isDouble() && ! std::isfinite (static_cast<double> (v)))
        return std::to_string (static_cast<double> (v));

    return v.toString();
}
} // namespace

TEST (VisualSettings, NewStoreHoldsEveryDefault)
{
    VisualSettings s;

    // The store's tree is typed "VISUAL"; replaceState does not require the source tree to have
    // that type (see ReplaceCoercesToTheFormOfEachKind).
    EXPECT_EQ (s.state.getType(), juce::Identifier ("VISUAL"));
    // One property per schema row and no child trees; the partial-replace test checks that the
    // same shape holds after a replace.
    EXPECT_EQ (s.state.getNumProperties(), kNumSettings);
    EXPECT_EQ (s.state.getNumChildren(), 0);

    // Checks the tree against getDefaultValue for every row, so the table's default and the
    // freshly built store cannot drift apart.
    for (int row = 0; row < kNumSettings; ++row)
        EXPECT_EQ (propertyOf (s, row), VisualSettings::getDefaultValue (row)) << kSettingSpecs[row].id;

    // For choice rows the slot number is the item index: cv_aspect starts at item 0 and cv_fps at
    // item 1.
    EXPECT_EQ (slotOf (s, P::cv_aspect).number, 0.0);
    EXPECT_EQ (slotOf (s, P::cv_guides).number, 1.0);
    EXPECT_EQ (slotOf (s, P::cv_fps).number, 1.0);
    EXPECT_EQ (slotOf (s, P::bg_col1).colour, 0xff050608u);
    EXPECT_EQ (slotOf (s, P::bg_col1).text, "ff050608");
    EXPECT_EQ (slotOf (s, P::t1_text).text, "TRACK TITLE");
    EXPECT_EQ (slotOf (s, P::t3_font).text, "Inter Regular");
    EXPECT_TRUE (slotOf (s, P::bg_image).text.isEmpty());
    EXPECT_DOUBLE_EQ (slotOf (s, P::sp_bars).number, 48.0);
    // The default is compared with 0.15f widened to double, not the double literal 0.15; the two
    // differ in their low bits, so this shows the slot was filled from a 32-bit number.
    EXPECT_DOUBLE_EQ (slotOf (s, P::cv_shake).number, static_cast<double> (0.15f));

    // Only the fields of a row's kind are written.
    EXPECT_EQ (slotOf (s, P::sp_bars).colour, 0u);
    // A number row leaves the slot's text empty, and a text row below leaves its number at zero.
    EXPECT_TRUE (slotOf (s, P::sp_bars).text.isEmpty());
    EXPECT_EQ (slotOf (s, P::t1_text).number, 0.0);
}

TEST (VisualSettings, DefaultValuesHaveTheStoredFormOfTheirKind)
{
    // Each kind has one stored form: numbers are doubles, switches are bools, choices are ints,
    // and colours, texts and images are strings.
    EXPECT_TRUE (VisualSettings::getDefaultValue (P::sp_bars).isDouble());
    EXPECT_TRUE (VisualSettings::getDefaultValue (P::sp_on).isBool());
    EXPECT_TRUE (VisualSettings::getDefaultValue (P::bg_type).isInt());
    // The bg_type default is item 2, which the partial-replace test expects again after a reset.
    EXPECT_EQ (VisualSettings::getDefaultValue (P::bg_type), juce::var (2));
    EXPECT_EQ (VisualSettings::getDefaultValue (P::pal_text), juce::var ("fff2fff5"));
    EXPECT_TRUE (VisualSettings::getDefaultValue (P::lg_image).isString());
    EXPECT_TRUE (VisualSettings::getDefaultValue (P::lg_image).toString().isEmpty());
}

// A number row's slot is clamped to the row's range, while the tree keeps exactly what was
// written, text included.
TEST (VisualSettings, NumbersAreClampedInTheSlotWhileTheTreeKeepsTheWrittenValue)
{
    struct Case { int row; juce::var written; double slot; };
    // The cases show sp_bars clamped to 8..128, ci_spin to at least -1, t1_spacing to at least
    // -0.1f and br_length to at most 600. Text is read as a number, and text that reads as 0 is
    // then raised to the lower bound.
    const Case cases[] = {
        { P::sp_bars, 500, 128.0 },
        { P::sp_bars, 3, 8.0 },
        { P::sp_bars, 64.5, 64.5 },
        { P::sp_bars, "100", 100.0 },
        { P::sp_bars, "abc", 8.0 },        // reads as 0, then clamped
        { P::ci_spin, -5.0, -1.0 },
        { P::ci_spin, "-0.25", -0.25 },
        { P::t1_spacing, -1, static_cast<double> (-0.1f) },
        { P::br_length, 1.0e9, 600.0 },
        { P::br_length, 1.0e300, 600.0 },
    };

    // Each case uses a fresh store, so no earlier write can affect the expected value.
    for (const auto& c : cases)
    {
        VisualSettings s;
        s.setValue (c.row, c.written);
        SCOPED_TRACE (juce::String (kSettingSpecs[c.row].id) + " <- " + describe (c.written));

        // Exact equality is intended; the expected values are either the written number or a range
        // bound.
        EXPECT_EQ (slotOf (s, c.row).number, c.slot);
        // Compares the written and stored values as text, so a string written as "100" must stay a
        // string in the tree and not become the number 100.
        EXPECT_EQ (describe (propertyOf (s, c.row)), describe (c.written));
    }
}

// NaN and infinity, whether written as numbers or as text, are never kept; every kind of row falls
// back to its default in both the tree and the slot.
TEST (VisualSettings, ValuesThatAreNoFiniteNumberGiveTheRowDefaultInSlotAndTree)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Written by code or a control, or read from a file into a whole look: the tree never keeps
    // such a value, so nothing written out later can hold one.
    struct Case { int row; juce::var written; };
    // The covered kinds are number, choice, colour, text, font and bool, so the fallback is not
    // limited to number rows.
    const Case cases[] = {
        { P::pt_count, "nan" },
        { P::pt_count, "inf" },
        { P::pt_count, "-inf" },
        { P::pt_count, nan },
        { P::pt_count, inf },
        { P::cv_loop, "1e999" },
        { P::cv_loop, "1e4294967297" },  // the framework's own reading wraps this exponent to 1
        { P::bg_type, nan },          // Choice
        { P::bg_type, -inf },
        { P::bg_col1, nan },          // Colour
        { P::t1_text, nan },          // Text
        { P::t1_font, inf },          // Font
        { P::sp_on, nan },            // Bool
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (kSettingSpecs[c.row].id) + " <- " + describe (c.written));
        // The row default is the value both the first write path and the replace path must end up
        // storing.
        const auto expected = VisualSettings::getDefaultValue (c.row);

        {
            // First path: a direct setValue on a live store with a listener attached.
            VisualSettings s;
            s.setValue (c.row, 1); // a value other than the default first, so the write is a change
            std::vector<juce::String> log;
            Recorder listener (log, "l");
            s.addListener (&listener);
            // Only one notification is expected here, so the rejected value must be swapped for
            // the default before listeners hear of the change.
            s.setValue (c.row, c.written);

            EXPECT_EQ (describe (propertyOf (s, c.row)), describe (expected));
            EXPECT_EQ (listener.calls, std::vector<int> { c.row }) << "one notification, for the value kept";
            s.removeListener (&listener);

            VisualSettings defaults;
            // The slot must match a fresh store's slot in all three fields, so no partial value
            // from the rejected write is left behind.
            EXPECT_EQ (slotOf (s, c.row).number, slotOf (defaults, c.row).number);
            EXPECT_EQ (slotOf (s, c.row).text, slotOf (defaults, c.row).text);
            EXPECT_EQ (slotOf (s, c.row).colour, slotOf (defaults, c.row).colour);
        }

        {
            // Second path: the value arrives inside a whole look given to replaceState.
            VisualSettings s;
            juce::ValueTree source ("VISUAL");
            source.setProperty (getSettingIdentifier (c.row), c.written, nullptr);
            s.replaceState (source);
            EXPECT_EQ (describe (propertyOf (s, c.row)), describe (expected));
        }
    }
}

// A choice row's slot holds an index clamped to its item count; the tree keeps the written value.
TEST (VisualSettings, ChoiceIndicesAreClampedToTheirItems)
{
    struct Case { int row; juce::var written; double slot; };
    // Going by the cases, bg_type has items 0..4, cv_fps only 0..1 and t4_anim 0..6. Text that
    // reads as no number is taken as 0.
    const Case cases[] = {
        { P::bg_type, 9, 4.0 },
        { P::bg_type, -2, 0.0 },
        { P::bg_type, 3, 3.0 },
        { P::bg_type, "1", 1.0 },
        { P::bg_type, "junk", 0.0 },
        { P::cv_fps, 5, 1.0 },
        { P::t4_anim, 6, 6.0 },
        { P::t4_anim, 7, 6.0 },
    };

    for (const auto& c : cases)
    {
        VisualSettings s;
        s.setValue (c.row, c.written);
        SCOPED_TRACE (juce::String (kSettingSpecs[c.row].id) + " <- " + describe (c.written));

        EXPECT_EQ (slotOf (s, c.row).number, c.slot);
        EXPECT_EQ (describe (propertyOf (s, c.row)), describe (c.written));
    }
}

// Colour text is parsed leniently into the slot's colour, while the slot's text and the tree keep
// the string unchanged.
TEST (VisualSettings, ColourTextsReadEveryAcceptedForm)
{
    struct Case { const char* text; juce::uint32 colour; };
    const Case cases[] = {
        { "ff4dfd7e", 0xff4dfd7eu },
        { "FF4DFD7E", 0xff4dfd7eu },
        { "#ff4dfd7e", 0xff4dfd7eu },
        { "0xff4dfd7e", 0xff4dfd7eu },
        { "0XFF4DFD7E", 0xff4dfd7eu },
        { "affffff", 0x0affffffu },     // written without the leading zero
        { "0affffff", 0x0affffffu },
        { "12ff4dfd7e", 0xff4dfd7eu },  // more than eight digits keep the last eight
        { "ff 4d-fd:7e", 0xff4dfd7eu }, // other characters are skipped
        { "0", 0u },
        { "", 0u },
        { "#", 0u },
        { "none", 0x0000000eu },        // only the "e" is a digit
        { "zz", 0u },
    };

    for (const auto& c : cases)
    {
        VisualSettings s;
        // pal_primary stands in for every colour row, since the parse is per kind.
        s.setValue (P::pal_primary, c.text);
        SCOPED_TRACE (c.text);

        EXPECT_EQ (slotOf (s, P::pal_primary).colour, c.colour);
        EXPECT_EQ (slotOf (s, P::pal_primary).text, c.text);
        EXPECT_EQ (propertyOf (s, P::pal_primary).toString(), c.text);
    }
}

// setColour stores lower-case hex with no leading zeros; the previous test shows that such text,
// for example "affffff", parses back to the same colour.
TEST (VisualSettings, SetColourWritesLowerCaseHexWithoutLeadingZeros)
{
    struct Case { juce::uint32 colour; const char* text; };
    const Case cases[] = {
        { 0xff4dfd7eu, "ff4dfd7e" },
        { 0x0affffffu, "affffff" },
        { 0x00000000u, "0" },
        { 0x0000000fu, "f" },
        { 0xffffffffu, "ffffffff" },
        { 0x80000000u, "80000000" },
    };

    for (const auto& c : cases)
    {
        VisualSettings s;
        // The slot colour is checked as well, so the written text must parse back to exactly the
        // colour given.
        s.setColour (P::pal_accent, c.colour);
        SCOPED_TRACE (c.text);

        EXPECT_EQ (propertyOf (s, P::pal_accent).toString(), c.text);
        EXPECT_EQ (slotOf (s, P::pal_accent).colour, c.colour);
    }
}

// When a look is replaced, a bool row accepts "true" in any case, or text whose leading integer is
// not zero. Other text, such as "yes", "on" or "true " with a trailing space, is false. Numbers
// count as true when not zero.
TEST (VisualSettings, BoolTextsAreCoercedOnReplace)
{
    struct Case { juce::var given; bool on; };
    const Case cases[] = {
        { "TRUE", true }, { "true", true }, { "1", true }, { "-3", true }, { " 2", true }, { "12abc", true },
        { "yes", false }, { "on", false }, { "", false }, { "0", false }, { "false", false }, { "true ", false },
        { 1, true }, { 0, false }, { 0.25, true }, { true, true }, { false, false },
    };

    for (const auto& c : cases)
    {
        VisualSettings s;
        juce::ValueTree source ("VISUAL");
        source.setProperty ("sp_on", c.given, nullptr);
        // After the replace the tree holds a real bool, whatever form was given.
        s.replaceState (source);
        SCOPED_TRACE ("\"" + describe (c.given) + "\"");

        EXPECT_TRUE (propertyOf (s, P::sp_on).isBool());
        EXPECT_EQ (static_cast<bool> (propertyOf (s, P::sp_on)), c.on);
        EXPECT_EQ (slotOf (s, P::sp_on).number, c.on ? 1.0 : 0.0);
    }
}

// One replace covers a string for a number, a string for a choice, an int for a colour, an int for
// a text, and text that reads as NaN.
TEST (VisualSettings, ReplaceCoercesToTheFormOfEachKind)
{
    VisualSettings s;
    juce::ValueTree source ("ZOVPRESET"); // the type is not examined
    source.setProperty ("sp_bars", "500", nullptr);
    source.setProperty ("bg_type", "3", nullptr);
    // The colour parse reads the int's text "255" as hex digits, so the slot colour below is 0x255
    // and not 255.
    source.setProperty ("pal_bg", 255, nullptr);
    source.setProperty ("t2_text", 42, nullptr);
    // Text that reads as NaN falls back to the pt_count default, which the slot check below shows
    // is 160.
    source.setProperty ("pt_count", "nan", nullptr);
    s.replaceState (source);

    // The string "500" becomes a double in the tree and keeps its written value of 500, while the
    // slot is clamped to 128.
    EXPECT_TRUE (propertyOf (s, P::sp_bars).isDouble());
    EXPECT_EQ (static_cast<double> (propertyOf (s, P::sp_bars)), 500.0);
    EXPECT_EQ (slotOf (s, P::sp_bars).number, 128.0);

    EXPECT_TRUE (propertyOf (s, P::bg_type).isInt());
    EXPECT_EQ (slotOf (s, P::bg_type).number, 3.0);

    EXPECT_TRUE (propertyOf (s, P::pal_bg).isString());
    EXPECT_EQ (slotOf (s, P::pal_bg).colour, 0x255u);

    EXPECT_EQ (slotOf (s, P::t2_text).text, "42");
    EXPECT_EQ (slotOf (s, P::pt_count).number, 160.0);
}

// Unlike the replace path, a direct write goes through the framework's own conversion, so "yes"
// and " TRUE " count as on here.
TEST (VisualSettings, BoolRowWrittenDirectlyUsesTheFrameworkTruth)
{
    // Controls and files may write their own forms; the slot reads them the framework's way.
    struct Case { juce::var written; double slot; };
    const Case cases[] = { { "yes", 1.0 }, { " TRUE ", 1.0 }, { "0", 0.0 }, { 2, 1.0 }, { 0.0, 0.0 }, { "no", 0.0 } };

    for (const auto& c : cases)
    {
        VisualSettings s;
        s.setValue (P::grid_on, c.written);
        SCOPED_TRACE (describe (c.written));
        EXPECT_EQ (slotOf (s, P::grid_on).number, c.slot);
    }
}

// A write equal to the stored value sends nothing. This holds for numbers, texts and colours, and
// for a float equal to a double default.
TEST (VisualSettings, OnlyRealChangesNotify)
{
    VisualSettings s;
    std::vector<juce::String> log;
    Recorder a (log, "a");
    s.addListener (&a);

    // 48.0f equals the default sp_bars of 48, so this write is not a change.
    s.setValue (P::sp_bars, 48.0f);     // equal to the default: nobody hears
    s.setValue (P::sp_bars, 64.0);
    s.setValue (P::sp_bars, 64.0);
    s.setValue (P::t1_text, "TRACK TITLE");
    s.setColour (P::bg_col1, 0xff050608u);
    s.setColour (P::bg_col1, 0xff000000u);

    // Only the first 64 and the change to 0xff000000 reach the listener; the repeated 64, the
    // unchanged title and the unchanged colour are silent.
    EXPECT_EQ (a.calls, (std::vector<int> { P::sp_bars, P::bg_col1 }));
    EXPECT_EQ (slotOf (s, P::sp_bars).number, 64.0);
    EXPECT_EQ (slotOf (s, P::bg_col1).colour, 0xff000000u);

    s.removeListener (&a);
}

// The store hears writes made to its tree through any route, not only through its own setters.
TEST (VisualSettings, ChangesThroughABoundValueReachTheSlotAndListeners)
{
    VisualSettings s;
    std::vector<juce::String> log;
    Recorder a (log, "a");
    s.addListener (&a);

    // A juce::Value bound to the tree property writes straight into the tree, bypassing setValue.
    auto value = s.state.getPropertyAsValue (getSettingIdentifier (P::rg_count), nullptr);
    value = 20.0;

    // 20 is clamped to rg_count's upper bound of 8, so the tree listener both clamps the slot and
    // sends the notification.
    EXPECT_EQ (slotOf (s, P::rg_count).number, 8.0);
    EXPECT_EQ (a.calls, (std::vector<int> { P::rg_count }));

    s.removeListener (&a);
}

// Rows missing from the source return to their defaults, and properties outside the schema and
// child trees are dropped. Each listener hears one call with index kNumSettings.
TEST (VisualSettings, ReplaceWithAPartialTreeSetsEveryOtherRowToItsDefault)
{
    VisualSettings s;
    s.setValue (P::sp_bars, 100.0);
    s.setValue (P::t1_text, "MINE");
    s.setColour (P::pal_primary, 0xff123456u);
    s.setValue (P::bg_type, 4);

    std::vector<juce::String> log;
    Recorder a (log, "a"), b (log, "b");
    s.addListener (&a);
    s.addListener (&b);

    juce::ValueTree source ("VISUAL");
    source.setProperty ("sp_on", "0", nullptr);
    // A key is matched exactly: "not_a_key" is unknown and "SP_BARS" differs in case, so neither
    // is copied in.
    source.setProperty ("not_a_key", 7, nullptr);
    source.setProperty ("SP_BARS", 99, nullptr);
    source.appendChild (juce::ValueTree ("CHILD"), nullptr);
    s.replaceState (source);

    EXPECT_FALSE (static_cast<bool> (propertyOf (s, P::sp_on)));
    EXPECT_EQ (slotOf (s, P::sp_on).number, 0.0);

    for (int row = 0; row < kNumSettings; ++row)
    {
        if (row != P::sp_on)
        {
            EXPECT_EQ (propertyOf (s, row), VisualSettings::getDefaultValue (row)) << kSettingSpecs[row].id;
        }
    }

    EXPECT_EQ (slotOf (s, P::sp_bars).number, 48.0);
    EXPECT_EQ (slotOf (s, P::t1_text).text, "TRACK TITLE");
    EXPECT_EQ (slotOf (s, P::pal_primary).colour, 0xff4dfd7eu);
    EXPECT_EQ (slotOf (s, P::bg_type).number, 2.0);

    EXPECT_EQ (s.state.getNumProperties(), kNumSettings);
    EXPECT_EQ (s.state.getNumChildren(), 0);
    // The whole-look index kNumSettings sits one past the last row, so a listener can tell it
    // apart from any single row.
    EXPECT_EQ (a.calls, std::vector<int> { kNumSettings });
    EXPECT_EQ (b.calls, std::vector<int> { kNumSettings });

    s.removeListener (&a);
    s.removeListener (&b);
}

// An invalid tree given to replaceState is treated as an empty look, so every row is reset.
TEST (VisualSettings, ReplaceWithAnInvalidTreeGivesEveryDefault)
{
    VisualSettings s;
    s.setValue (P::cv_aspect, 3);
    s.setValue (P::t4_text, "");

    std::vector<juce::String> log;
    Recorder a (log, "a");
    s.addListener (&a);

    // A default-constructed ValueTree is invalid.
    s.replaceState (juce::ValueTree());

    for (int row = 0; row < kNumSettings; ++row)
        EXPECT_EQ (propertyOf (s, row), VisualSettings::getDefaultValue (row)) << kSettingSpecs[row].id;

    EXPECT_EQ (slotOf (s, P::cv_aspect).number, 0.0);
    EXPECT_EQ (slotOf (s, P::t4_text).text, "OUT NOW");
    // One whole-look notification is sent even though two rows actually changed.
    EXPECT_EQ (a.calls, std::vector<int> { kNumSettings });

    s.removeListener (&a);
}

// A look saved as XML and read back gives the same slots. Out-of-range numbers survive in the tree
// as written and are clamped again on reading.
TEST (VisualSettings, ReplaceRoundTripsAnotherStoresLook)
{
    VisualSettings source;
    source.setValue (P::sp_bars, 500);  // out of range: kept as written
    source.setValue (P::t2_text, "SOMEONE");
    source.setColour (P::wv_col, 0x0a0b0c0du);
    source.setValue (P::lg_image, "/tmp/cover.png");

    VisualSettings s;
    // The XML round trip turns every property into text, so this also exercises the replace
    // coercion of each kind.
    s.replaceState (juce::ValueTree::fromXml (*source.state.createXml()));

    // The tree still holds 500 after the trip, and only the slot is clamped.
    EXPECT_EQ (static_cast<double> (propertyOf (s, P::sp_bars)), 500.0);
    EXPECT_EQ (slotOf (s, P::sp_bars).number, 128.0);
    EXPECT_EQ (slotOf (s, P::t2_text).text, "SOMEONE");
    EXPECT_EQ (slotOf (s, P::wv_col).colour, 0x0a0b0c0du);
    EXPECT_EQ (slotOf (s, P::lg_image).text, "/tmp/cover.png");

    for (int row = 0; row < kNumSettings; ++row)
    {
        // Saved text carries about fifteen digits, enough for the table's 32-bit numbers.
        EXPECT_FLOAT_EQ (static_cast<float> (slotOf (s, row).number), static_cast<float> (slotOf (source, row).number))
            << kSettingSpecs[row].id;
        EXPECT_EQ (slotOf (s, row).colour, slotOf (source, row).colour) << kSettingSpecs[row].id;
        EXPECT_EQ (slotOf (s, row).text, slotOf (source, row).text) << kSettingSpecs[row].id;
    }
}

// Writes to keys outside the schema, or to a child tree, neither change a slot nor notify.
TEST (VisualSettings, PropertiesOutsideTheSchemaAreIgnored)
{
    VisualSettings s;
    std::vector<juce::String> log;
    Recorder a (log, "a");
    s.addListener (&a);

    // These go straight into the store's tree, past setValue.
    s.state.setProperty ("not_a_key", 5, nullptr);
    s.state.setProperty ("SP_BARS", 5, nullptr);

    // A child tree that happens to use a schema key is not the look.
    juce::ValueTree child ("CHILD");
    s.state.appendChild (child, nullptr);
    child.setProperty (getSettingIdentifier (P::sp_bars), 100.0, nullptr);

    // No call was made, so the tree listener must filter both by key and by which tree changed.
    EXPECT_TRUE (a.calls.empty());
    EXPECT_EQ (slotOf (s, P::sp_bars).number, 48.0);

    s.removeListener (&a);
}

// Listeners are called in the order they were first added. A null pointer and a second add of the
// same listener are ignored, and removing an absent listener does nothing.
TEST (VisualSettings, ListenersAreCalledInTheOrderTheyRegistered)
{
    VisualSettings s;
    std::vector<juce::String> log;
    Recorder a (log, "a"), b (log, "b"), c (log, "c");

    s.addListener (&a);
    s.addListener (&b);
    s.addListener (nullptr);
    s.addListener (&c);
    s.addListener (&a); // already there: still called once, in its first place

    s.setValue (P::cv_aspect, 2);
    // cv_aspect is row 0, hence the ":0" suffix on each entry.
    EXPECT_EQ (log, (std::vector<juce::String> { "a:0", "b:0", "c:0" }));

    s.removeListener (&b);
    s.removeListener (&b); // not registered any more: nothing happens
    log.clear();
    s.setValue (P::cv_aspect, 1);
    // After b is removed, a and c keep their relative order.
    EXPECT_EQ (log, (std::vector<juce::String> { "a:0", "c:0" }));

    s.removeListener (&a);
    s.removeListener (&c);
}

// Listeners added or removed from inside a callback, checked against a four-listener list a, b, c,
// d over two passes.
TEST (VisualSettings, ListenerListChangesDuringAPass)
{
    struct Case
    {
        const char* what;
        std::function<void (VisualSettings&, Recorder&, Recorder&, Recorder&, Recorder&)> arrange;
        std::vector<juce::String> firstPass, secondPass;
    };

    // The cases show the rules. A listener removed before its turn in a pass is skipped. One
    // already called is unaffected this pass. A listener added during a pass joins at the end but
    // is not called until the next pass.
    const Case cases[] = {
        { "b removes itself",
          [] (VisualSettings& s, Recorder&, Recorder& b, Recorder&, Recorder&) { b.onCall = [&] (int) { s.removeListener (&b); }; },
          { "a:0", "b:0", "c:0", "d:0" }, { "a:0", "c:0", "d:0" } },
        { "b removes the later c",
          [] (VisualSettings& s, Recorder&, Recorder& b, Recorder& c, Recorder&) { b.onCall = [&] (int) { s.removeListener (&c); }; },
          { "a:0", "b:0", "d:0" }, { "a:0", "b:0", "d:0" } },
        { "c removes the earlier a",
          [] (VisualSettings& s, Recorder& a, Recorder&, Recorder& c, Recorder&) { c.onCall = [&] (int) { s.removeListener (&a); }; },
          { "a:0", "b:0", "c:0", "d:0" }, { "b:0", "c:0", "d:0" } },
        { "c removes the last one, then itself",
          [] (VisualSettings& s, Recorder&, Recorder&, Recorder& c, Recorder& d)
          { c.onCall = [&] (int) { s.removeListener (&d); s.removeListener (&c); }; },
          { "a:0", "b:0", "c:0" }, { "a:0", "b:0" } },
        { "a removes everyone",
          [] (VisualSettings& s, Recorder& a, Recorder& b, Recorder& c, Recorder& d)
          { a.onCall = [&] (int) { s.removeListener (&d); s.removeListener (&b); s.removeListener (&a); s.removeListener (&c); }; },
          { "a:0" }, {} },
        { "b adds a removed listener back",
          [] (VisualSettings& s, Recorder& a, Recorder& b, Recorder&, Recorder&)
          { b.onCall = [&] (int) { if (b.calls.size() == 1) { s.removeListener (&a); s.addListener (&a); } }; },
          { "a:0", "b:0", "c:0", "d:0" }, { "b:0", "c:0", "d:0", "a:0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VisualSettings s;
        std::vector<juce::String> log;
        Recorder ra (log, "a"), rb (log, "b"), rc (log, "c"), rd (log, "d");

        for (auto* r : { &ra, &rb, &rc, &rd })
            s.addListener (r);

        // Callbacks are set up after all four are registered, so each case starts from the same
        // list.
        c.arrange (s, ra, rb, rc, rd);

        s.setValue (P::cv_aspect, 1);
        // The first pass shows what happens while the list changes; the second shows the list left
        // behind.
        EXPECT_EQ (log, c.firstPass);

        log.clear();
        s.setValue (P::cv_aspect, 2);
        // In the re-add case a now comes last, after d, because it was added again at the end.
        EXPECT_EQ (log, c.secondPass);

        for (auto* r : { &ra, &rb, &rc, &rd })
            s.removeListener (r);
    }
}

// A listener added during a pass is first called on the next pass.
TEST (VisualSettings, ListenerAddedDuringAPassWaitsForTheNextOne)
{
    VisualSettings s;
    std::vector<juce::String> log;
    Recorder a (log, "a"), late (log, "late");
    a.onCall = [&] (int) { s.addListener (&late); };
    s.addListener (&a);

    s.setValue (P::cv_fps, 0);
    // cv_fps is row 2; late was added during this call but does not hear it.
    EXPECT_EQ (log, std::vector<juce::String> { "a:2" });

    log.clear();
    s.setValue (P::cv_fps, 1);
    // The second write (from 0 back to 1) is a change, so both are notified.
    EXPECT_EQ (log, (std::vector<juce::String> { "a:2", "late:2" }));

    s.removeListener (&a);
    s.removeListener (&late);
}

// A change made from inside a callback completes its own pass before the outer pass continues;
// removals made in the meantime also apply to the outer pass.
TEST (VisualSettings, AChangeFromInsideACallbackRunsItsOwnPassFirst)
{
    VisualSettings s;
    std::vector<juce::String> log;
    Recorder a (log, "a"), b (log, "b"), c (log, "c");

    // b reacts to the aspect by switching the guides off, and removes c while doing so.
    b.onCall = [&] (int index)
    {
        if (index == P::cv_aspect)
        {
            s.setValue (P::cv_guides, false);
            s.removeListener (&c);
        }
    };

    s.addListener (&a);
    s.addListener (&b);
    s.addListener (&c);

    s.setValue (P::cv_aspect, 4);

    // Trace: the aspect pass calls a, then b. b writes cv_guides (row 1), whose pass calls a, b
    // and c. b then removes c, so the outer pass ends without calling c for row 0.
    EXPECT_EQ (log, (std::vector<juce::String> { "a:0", "b:0", "a:1", "b:1", "c:1" }));
    EXPECT_EQ (slotOf (s, P::cv_guides).number, 0.0);

    s.removeListener (&a);
    s.removeListener (&b);
}

// A listener's write during the whole-look notification gets its own row pass; the whole-look call
// still reaches every listener once.
TEST (VisualSettings, ReplaceNotifiesOnceEvenWhenAListenerChangesAnotherSetting)
{
    VisualSettings s;
    std::vector<juce::String> log;
    Recorder a (log, "a"), b (log, "b");
    a.onCall = [&] (int index)
    {
        if (index == kNumSettings)
            s.setValue (P::t1_text, "FROM A");
    };
    s.addListener (&a);
    s.addListener (&b);

    s.replaceState (juce::ValueTree ("VISUAL"));

    // The whole-look call carries kNumSettings, 228 in this log; the nested write to t1_text shows
    // as 133. a hears 228, the nested 133 pass calls a and b, and only then does b hear 228.
    EXPECT_EQ (log, (std::vector<juce::String> { "a:228", "a:133", "b:133", "b:228" }));
    EXPECT_EQ (slotOf (s, P::t1_text).text, "FROM A");

    s.removeListener (&a);
    s.removeListener (&b);
}
