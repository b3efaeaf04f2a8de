/*
 * Checks the factory looks against the settings store: their order and names, that each look's
 * apply function writes values of the type and range its settings row demands, and that applying a
 * look can be repeated. makeDefaults supplies a full tree of default settings to compare against.
 * applied runs a look on a tree and returns that tree. propertyNames lists a tree's keys, so
 * running a look on an empty VISUAL tree shows exactly which settings it assigns. The last test
 * covers the setter helpers: their stored types, their chaining and how they treat an invalid
 * tree.
 */
#include <gtest/gtest.h>

#include "core/FactoryPresets.h"
#include "core/FontLibrary.h"
#include "core/SettingsSchema.h"
#include "core/VisualSettings.h"

#include <set>

using namespace zov;

namespace
{
// Returns a deep copy of a fresh store's state, so no test writes into a live store.
juce::ValueTree makeDefaults()
{
    VisualSettings store;
    return store.state.createCopy();
}

// A ValueTree copy shares its data with the original, so apply changes the caller's tree too;
// callers pass createCopy() or a new tree whenever the source must stay as it was.
juce::ValueTree applied (const FactoryPreset& look, juce::ValueTree tree)
{
    look.apply (tree);
    return tree;
}

// Collects only the tree's own property names, not those of its children, as strings so that sets
// compare them by text.
std::set<juce::String> propertyNames (const juce::ValueTree& tree)
{
    std::set<juce::String> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.insert (tree.getPropertyName (i).toString());

    return names;
}
} // namespace

TEST (FactoryPresets, ElevenLooksInOrder)
{
    // Order matters: later tests take looks by position, with 0 as the defaults, 1 as Vexa Orb and
    // 5 as Minimal White.
    const char* const expectedNames[] = {
        "Vexa theme", "Vexa Orb", "Neon Club", "Lo-Fi Sunset", "Cyber Grid", "Minimal White",
        "Trap Purple", "Golden Hour", "Ocean Deep", "Mono Noir", "Fire Drill",
    };

    const auto& looks = getFactoryPresets();
    ASSERT_EQ (looks.size(), std::size (expectedNames));
    // Two calls give the same address, so the list is one shared object rather than rebuilt on
    // each call.
    EXPECT_EQ (&looks, &getFactoryPresets()) << "built once";

    for (size_t i = 0; i < looks.size(); ++i)
    {
        EXPECT_EQ (looks[i].name, expectedNames[i]);
        EXPECT_TRUE (looks[i].description.isNotEmpty()) << expectedNames[i];
        EXPECT_TRUE (looks[i].apply != nullptr) << expectedNames[i];
    }

    // Only the first look's description is pinned word for word; the others need only be
    // non-empty.
    EXPECT_EQ (looks[0].description, "TALMOR signature: piano-black gloss, neon green mirror bars, pulse rings.");
}

TEST (FactoryPresets, FirstLookIsExactlyTheDefaults)
{
    const auto defaults = makeDefaults();
    // The defaults hold one property per settings row, so comparing whole trees below compares
    // every setting.
    ASSERT_EQ (defaults.getNumProperties(), kNumSettings);

    // The first look leaves a full tree equivalent to the defaults, and on an empty tree it adds
    // nothing, so it assigns no property at all rather than re-assigning the defaults.
    EXPECT_TRUE (applied (getFactoryPresets()[0], defaults.createCopy()).isEquivalentTo (defaults));
    EXPECT_EQ (applied (getFactoryPresets()[0], juce::ValueTree ("VISUAL")).getNumProperties(), 0);
}

TEST (FactoryPresets, VexaOrbAssignsExactlyItsEighteenProperties)
{
    const auto& orb = getFactoryPresets()[1];
    ASSERT_EQ (orb.name, "Vexa Orb");

    // A tree that lacks properties only gains the assigned ones.
    const auto onlyAssigned = applied (orb, juce::ValueTree ("VISUAL"));
    // Comparing sets fails on any missing or extra key, so a new assignment in this look needs its
    // name here and an updated count below.
    const std::set<juce::String> expected {
        "sp_on", "ci_on", "ci_style", "ci_y", "ci_radius", "ci_len", "rg_y", "rg_size", "rg_fill",
        "rg_opacity", "pt_motion", "pt_count", "br_on", "br_y", "t1_y", "t2_y", "t4_y", "t4_box",
    };
    EXPECT_EQ (propertyNames (onlyAssigned), expected);

    const auto defaults = makeDefaults();
    // A copy again, because the unchanged defaults are the reference for every row in the loop.
    const auto look = applied (orb, defaults.createCopy());
    EXPECT_EQ (look.getNumProperties(), kNumSettings);

    // Two of the eighteen (ci_style, pt_motion) assign their default.
    int changed = 0;

    // Rows the look does not assign keep their default and never count, so the total is 18
    // assigned minus the 2 that equal their default, giving 16.
    for (int row = 0; row < kNumSettings; ++row)
        if (look[getSettingIdentifier (row)] != defaults[getSettingIdentifier (row)])
            ++changed;

    EXPECT_EQ (changed, 16);
    // pal_primary is not among the eighteen, so it must keep its default value.
    EXPECT_EQ (look["pal_primary"], defaults["pal_primary"]);
    EXPECT_EQ (look["ci_style"], defaults["ci_style"]);
    EXPECT_FALSE ((bool) look["sp_on"]);
    EXPECT_DOUBLE_EQ ((double) look["pt_count"], 220.0);
}

TEST (FactoryPresets, EveryAssignmentFitsItsRow)
{
    // A font value must match one of the library's embedded face names exactly; system names and
    // file paths are not accepted here.
    std::set<juce::String> embeddedNames;

    for (const auto& face : FontLibrary().embedded)
        embeddedNames.insert (face.name);

    const auto* specs = getSettingSpecs();
    int negativeValues = 0;

    for (const auto& look : getFactoryPresets())
    {
        // The empty starting tree means every property seen in this loop is one the look itself
        // wrote.
        const auto tree = applied (look, juce::ValueTree ("VISUAL"));

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto key = tree.getPropertyName (i);
            const auto& value = tree[key];
            SCOPED_TRACE (look.name + " " + key.toString() + " = " + value.toString());

            bool found = false;
            // findSettingIndex reports success through found, and row is used only after that is
            // asserted, so an unknown key stops this look instead of indexing the specs.
            const auto row = findSettingIndex (key, found);
            ASSERT_TRUE (found);
            const auto& spec = specs[row];

            switch (spec.kind)
            {
                case SettingKind::Float:
                    // Numbers must be stored as doubles, not ints, and lie within the row's
                    // minimum and maximum, inclusive.
                    ASSERT_TRUE (value.isDouble());
                    EXPECT_GE ((double) value, spec.minValue);
                    EXPECT_LE ((double) value, spec.maxValue);
                    // Negative values are counted across all looks so that the total can be pinned
                    // after the loop.
                    negativeValues += (double) value < 0.0 ? 1 : 0;
                    break;

                case SettingKind::Bool:
                    EXPECT_TRUE (value.isBool());
                    break;

                case SettingKind::Choice:
                    // A choice is an int index from 0 up to, but not including, the number of
                    // choices in its row.
                    ASSERT_TRUE (value.isInt());
                    EXPECT_GE ((int) value, 0);
                    EXPECT_LT ((int) value, getSettingChoices (row).size());
                    break;

                case SettingKind::Colour:
                {
                    // Eight lower-case hex digits beginning with ff means every look's colours are
                    // fully opaque; a lower alpha would give fewer digits and fail the length
                    // check.
                    ASSERT_TRUE (value.isString());
                    const auto text = value.toString();
                    EXPECT_EQ (text.length(), 8);
                    EXPECT_TRUE (text.containsOnly ("0123456789abcdef"));
                    EXPECT_TRUE (text.startsWith ("ff"));
                    break;
                }

                case SettingKind::Font:
                    EXPECT_EQ (embeddedNames.count (value.toString()), 1u);
                    break;

                case SettingKind::Text:
                case SettingKind::ImageFile:
                    // Text and image rows hold the user's own content, so a look that writes them
                    // fails.
                    ADD_FAILURE() << "looks never assign the user's texts or images";
                    break;
            }
        }
    }

    // Exactly one assigned number is negative across all looks, so adding or dropping a negative
    // value changes this count.
    EXPECT_EQ (negativeValues, 1);

    const auto& minimalWhiteLook = getFactoryPresets()[5];
    ASSERT_EQ (minimalWhiteLook.name, "Minimal White");
    const auto minimalWhite = applied (minimalWhiteLook, makeDefaults());
    EXPECT_EQ (minimalWhite["pal_bg"], juce::var ("fff4f4f2"));
    // A negative spacing still lies within its row's range, as the Float case above checked.
    EXPECT_DOUBLE_EQ ((double) minimalWhite["t1_spacing"], -0.02);
}

TEST (FactoryPresets, ApplyingTwiceGivesTheSameTree)
{
    const auto defaults = makeDefaults();

    for (const auto& look : getFactoryPresets())
    {
        const auto once = applied (look, defaults.createCopy());
        // Applying a look over its own result changes nothing, so apply only sets values and never
        // toggles or adds to them.
        const auto twice = applied (look, once.createCopy());

        EXPECT_TRUE (twice.isEquivalentTo (once)) << look.name;
        // A second application to a fresh copy matches the first, so apply keeps no state between
        // calls.
        EXPECT_TRUE (applied (look, defaults.createCopy()).isEquivalentTo (once)) << look.name;
        // The count stays at one property per row, so no look adds a key the store does not know.
        EXPECT_EQ (once.getNumProperties(), kNumSettings) << look.name;
    }
}

TEST (FactoryPresets, SettersStoreTheStoresFormsAndChain)
{
    juce::ValueTree tree ("VISUAL");

    // Each setter returns the tree it was given, so calls nest; the innermost setter runs first.
    auto& result = setPresetChoice (setPresetBool (setPresetNumber (tree, P::cv_shake, 0.5), P::cv_gpu, false),
                                    P::bg_type, 3);
    EXPECT_EQ (&result, &tree);

    // Each setter stores its own var type: a number as a double, a flag as a bool and a choice as
    // an int.
    EXPECT_TRUE (tree["cv_shake"].isDouble());
    EXPECT_TRUE (tree["cv_gpu"].isBool());
    EXPECT_FALSE ((bool) tree["cv_gpu"]);
    EXPECT_TRUE (tree["bg_type"].isInt());
    EXPECT_EQ ((int) tree["bg_type"], 3);

    // Colours are lower-case hex without leading zeros, so a low alpha gives fewer digits.
    setPresetColour (tree, P::grid_col, 0x0a0b0c0d);
    EXPECT_EQ (tree["grid_col"], juce::var ("a0b0c0d"));
    setPresetColour (tree, P::sp_col, 0);
    // A zero colour gives the single digit "0", because no padding is added.
    EXPECT_EQ (tree["sp_col"], juce::var ("0"));

    // The palette setter writes its four colours in the order primary, accent, background and
    // text.
    setPresetPalette (tree, 0xff000001, 0xff000002, 0xff000003, 0xff000004);
    EXPECT_EQ (tree["pal_primary"], juce::var ("ff000001"));
    EXPECT_EQ (tree["pal_accent"], juce::var ("ff000002"));
    EXPECT_EQ (tree["pal_bg"], juce::var ("ff000003"));
    EXPECT_EQ (tree["pal_text"], juce::var ("ff000004"));

    setPresetText (tree, P::t2_font, "Anton");
    EXPECT_EQ (tree["t2_font"], juce::var ("Anton"));

    // A default-constructed ValueTree is invalid; the setters hand it back unchanged, and the
    // palette call leaves it invalid.
    juce::ValueTree invalid;
    EXPECT_EQ (&setPresetNumber (invalid, P::cv_shake, 0.5), &invalid);
    setPresetPalette (invalid, 1, 2, 3, 4);
    EXPECT_FALSE (invalid.isValid());
}
