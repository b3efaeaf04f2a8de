#pragma once

#include "core/SettingsSchema.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace zov
{
/** The cached, already clamped and converted value of one setting. Only the fields of the
    row's kind are written; the others stay at their initial values. */
struct SettingSlot
{
    double number = 0.0;      // Float: clamped value; Bool: 0 or 1; Choice: item index
    juce::uint32 colour = 0;  // Colour: ARGB
    juce::String text;        // Colour: its text as stored; Text, ImageFile, Font: the text
};

/** The current look: a VISUAL tree with one property per schema key, plus one typed slot per
    row that drawing code reads directly. Every property change, whoever makes it, refreshes its
    slot and then tells the listeners which row changed. Message thread only. */
class VisualSettings : public juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The row that changed, or kNumSettings when the whole look may have changed. */
        virtual void settingChanged (int index) = 0;
    };

    VisualSettings();
    ~VisualSettings() override;

    /** Writes a row's property (no undo); listeners hear of it before this returns, and an
        equal value tells nobody. */
    void setValue (int row, const juce::var& value);

    /** Writes a row's property as colour text (lower-case hex without leading zeros). */
    void setColour (int row, juce::uint32 argb);

    /** Makes the look that of the source: each schema key it has, coerced to the row's kind;
        every other row its default. Listeners hear once, with kNumSettings. */
    void replaceState (const juce::ValueTree& source);

    /** A Text row holds at most this many characters: longer text from a file, a host's state or
        code is cut to it. */
    static constexpr int maxTextLength = 1000;

    static juce::var getDefaultValue (int row);

    /** The value in its kind's form; a number that is not finite (or a Float text that reads as
        one) gives the row's default. Text of any row keeps only its well-formed UTF-8 sequences,
        and a Text row at most maxTextLength characters. */
    static juce::var coerceValue (int row, const juce::var& value);

    /** A deep copy of a look tree fit to be written out: every Float as a text that reads back
        as exactly the same number, and no value anywhere that is not a finite number. */
    static juce::ValueTree createWritableCopy (const juce::ValueTree& look);

    /** The text a colour is stored as. */
    static juce::String colourToText (juce::uint32 argb);

    /** Every hex digit of the text in order, keeping the last eight; other characters skipped. */
    static juce::uint32 parseColourText (const juce::String& text) noexcept;

    void refreshSlot (int row);

    /** The store's own tree listener: refreshes the row of a changed schema key and, outside
        replaceState, notifies. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    int getNumListeners() const noexcept { return listeners.size(); }

    juce::ValueTree state { "VISUAL" };
    std::array<SettingSlot, kNumSettings> slots;

private:
    void callListeners (int index);

    // The store keeps its own list: listeners are called in the order they registered, and a
    // pass must survive listeners being added or removed from inside a callback.
    struct Pass
    {
        int position = 0;
        int end = 0;
        Pass* outer = nullptr;
    };

    juce::Array<Listener*> listeners;
    Pass* activePasses = nullptr;
    bool replacing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualSettings)
};
} // namespace zov
