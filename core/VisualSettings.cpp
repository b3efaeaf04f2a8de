#include "core/VisualSettings.h"

#include "core/SafeXml.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zov
{
namespace
{
// Saved states and presets carry booleans as text; only a non-zero leading integer or "true"
// counts as on, so words such as "yes" or "on" from foreign sources read as off.
bool textMeansOn (const juce::String& text)
{
    return text.getIntValue() != 0 || text.equalsIgnoreCase ("true");
}

// The framework's reading of a number text overflows an int on a long exponent; texts come from
// files, so they are read with a guarded reader.
double numberOf (const juce::var& value)
{
    return value.isString() ? SafeXml::readNumber (value.toString()) : static_cast<double> (value);
}

bool isNonFiniteNumber (const juce::var& value)
{
    return value.isDouble() && ! std::isfinite (static_cast<double> (value));
}

// A value no row may hold: a number that is not finite, of any row, or for a Float row a text
// that reads as one ("nan", "inf", "1e999"). The framework's number writer has undefined
// behaviour on such values, and the painters would draw nothing sensible with them.
bool isUnfitValue (int row, const juce::var& value)
{
    if (isNonFiniteNumber (value))
        return true;

    return kSettingSpecs[row].kind == SettingKind::Float && ! std::isfinite (numberOf (value));
}

bool holdsText (int row)
{
    const auto kind = kSettingSpecs[row].kind;
    return kind == SettingKind::Text || kind == SettingKind::ImageFile || kind == SettingKind::Font || kind == SettingKind::Colour;
}

// The length of the UTF-8 sequence a lead byte opens, 1 for a byte that opens none.
size_t sequenceLength (juce::uint8 lead) noexcept
{
    return lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
}

// A string can hold bytes that are not UTF-8 (made from raw bytes by code or a decoder), and the
// framework's decoder reads past the end of one whose last sequence is cut. Only whole, well-formed
// sequences are kept; a Text row is cut to the length a person types.
bool isCleanText (int row, const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    const auto numBytes = std::strlen (raw);

    if (! SafeXml::isValidUtf8 (raw, numBytes))
        return false;

    return kSettingSpecs[row].kind != SettingKind::Text || (int) numBytes <= VisualSettings::maxTextLength
        || text.length() <= VisualSettings::maxTextLength;
}

juce::String cleanText (int row, const juce::String& text)
{
    if (isCleanText (row, text))
        return text;

    const auto* raw = text.toRawUTF8();
    const auto numBytes = std::strlen (raw);
    juce::MemoryOutputStream kept (numBytes);

    for (size_t i = 0; i < numBytes;)
    {
        const auto length = juce::jmin (sequenceLength ((juce::uint8) raw[i]), numBytes - i);

        if (length > 1 || (juce::uint8) raw[i] < 0x80)
        {
            if (SafeXml::isValidUtf8 (raw + i, length))
            {
                kept.write (raw + i, length);
                i += length;
                continue;
            }
        }

        ++i; // a stray or cut byte
    }

    auto valid = kept.toUTF8();

    if (kSettingSpecs[row].kind == SettingKind::Text && valid.length() > VisualSettings::maxTextLength)
        valid = valid.substring (0, VisualSettings::maxTextLength);

    return valid;
}

// The framework's integer conversion of a number is undefined outside the int range.
int toItemIndex (const juce::var& value)
{
    if (! value.isDouble())
        return static_cast<int> (value);

    const auto x = static_cast<double> (value);
    return std::isfinite (x) ? static_cast<int> (juce::jlimit (-2147483648.0, 2147483647.0, x)) : 0;
}

// The framework writes a number with 15 to 17 significant digits depending on its size, which
// does not always read back as the same number (1.2000000476837158 comes back as
// 1.200000047683716). Such numbers are written with the shortest text that reads back exactly.
juce::String exactNumberText (double value)
{
    auto text = juce::var (value).toString();

    if (text.getDoubleValue() == value)
        return text;

    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}
} // namespace

VisualSettings::VisualSettings()
{
    const auto& ids = getSettingIdentifiers();

    for (int row = 0; row < kNumSettings; ++row)
        state.setProperty (ids[static_cast<size_t> (row)], getDefaultValue (row), nullptr);

    for (int row = 0; row < kNumSettings; ++row)
        refreshSlot (row);

    state.addListener (this);
}

VisualSettings::~VisualSettings()
{
    state.removeListener (this);
}

void VisualSettings::setValue (int row, const juce::var& value)
{
    state.setProperty (getSettingIdentifiers()[static_cast<size_t> (row)], value, nullptr);
}

void VisualSettings::setColour (int row, juce::uint32 argb)
{
    setValue (row, colourToText (argb));
}

void VisualSettings::replaceState (const juce::ValueTree& source)
{
    const auto& ids = getSettingIdentifiers();

    {
        // Slots follow each property as it is written, but nobody hears of a half-replaced look.
        const juce::ScopedValueSetter<bool> holdBack (replacing, true);

        for (int row = 0; row < kNumSettings; ++row)
        {
            const auto& id = ids[static_cast<size_t> (row)];
            const auto* given = source.isValid() ? source.getPropertyPointer (id) : nullptr;

            state.setProperty (id, given != nullptr ? coerceValue (row, *given) : getDefaultValue (row), nullptr);
        }
    }

    for (int row = 0; row < kNumSettings; ++row)
        refreshSlot (row);

    callListeners (kNumSettings);
}

juce::var VisualSettings::getDefaultValue (int row)
{
    const auto& spec = kSettingSpecs[row];

    switch (spec.kind)
    {
        case SettingKind::Float:     return static_cast<double> (spec.defaultValue);
        case SettingKind::Bool:      return spec.defaultValue > 0.5f;
        case SettingKind::Choice:    return static_cast<int> (spec.defaultValue);
        case SettingKind::Colour:
        case SettingKind::Text:
        case SettingKind::Font:      return juce::String (spec.extra);
        case SettingKind::ImageFile: return juce::String();
    }

    return {};
}

juce::var VisualSettings::coerceValue (int row, const juce::var& value)
{
    if (isUnfitValue (row, value))
        return getDefaultValue (row);

    switch (kSettingSpecs[row].kind)
    {
        case SettingKind::Float:     return numberOf (value);
        case SettingKind::Bool:      return value.isString() ? textMeansOn (value.toString()) : static_cast<bool> (value);
        case SettingKind::Choice:    return toItemIndex (value);
        case SettingKind::Colour:
        case SettingKind::Text:
        case SettingKind::ImageFile:
        case SettingKind::Font:      return cleanText (row, value.toString());
    }

    return value;
}

juce::ValueTree VisualSettings::createWritableCopy (const juce::ValueTree& look)
{
    auto copy = look.createCopy();

    for (int i = copy.getNumProperties(); --i >= 0;)
    {
        const auto name = copy.getPropertyName (i);
        const auto value = copy[name];
        bool found = false;
        const auto row = findSettingIndex (name, found);

        if (! found)
        {
            if (isNonFiniteNumber (value))
                copy.removeProperty (name, nullptr);
        }
        else if (kSettingSpecs[row].kind == SettingKind::Float)
        {
            copy.setProperty (name, exactNumberText (numberOf (coerceValue (row, value))), nullptr);
        }
        else if (isUnfitValue (row, value))
        {
            copy.setProperty (name, getDefaultValue (row), nullptr);
        }
        else if (holdsText (row) && value.isString() && ! isCleanText (row, value.toString()))
        {
            copy.setProperty (name, cleanText (row, value.toString()), nullptr);
        }
    }

    return copy;
}

juce::String VisualSettings::colourToText (juce::uint32 argb)
{
    return juce::String::toHexString (argb);
}

juce::uint32 VisualSettings::parseColourText (const juce::String& text) noexcept
{
    // The framework's hex reading skips every non-digit and keeps the last eight digits.
    return static_cast<juce::uint32> (text.getHexValue32());
}

void VisualSettings::refreshSlot (int row)
{
    const auto& spec = kSettingSpecs[row];
    const auto* stored = state.getPropertyPointer (getSettingIdentifiers()[static_cast<size_t> (row)]);
    const auto value = stored != nullptr ? *stored : getDefaultValue (row);
    auto& slot = slots[static_cast<size_t> (row)];

    switch (spec.kind)
    {
        case SettingKind::Float:
        {
            const auto x = numberOf (value);

            // "nan" or "inf" from a file would otherwise reach every painter; the tree keeps
            // what was written, as for any out-of-range value.
            if (! std::isfinite (x))
                slot.number = static_cast<double> (spec.defaultValue);
            else if (x < static_cast<double> (spec.minValue))
                slot.number = static_cast<double> (spec.minValue);
            else if (x > static_cast<double> (spec.maxValue))
                slot.number = static_cast<double> (spec.maxValue);
            else
                slot.number = x;

            break;
        }

        case SettingKind::Bool:
            slot.number = static_cast<bool> (value) ? 1.0 : 0.0;
            break;

        case SettingKind::Choice:
        {
            const auto numItems = getSettingChoices (row).size();
            const auto index = toItemIndex (value);
            slot.number = index < 0 ? 0 : juce::jmin (index, juce::jmax (0, numItems - 1));
            break;
        }

        case SettingKind::Colour:
            slot.text = cleanText (row, value.toString());
            slot.colour = parseColourText (slot.text);
            break;

        case SettingKind::Text:
        case SettingKind::ImageFile:
        case SettingKind::Font:
            slot.text = cleanText (row, value.toString());
            break;
    }
}

void VisualSettings::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != state)
        return;

    bool found = false;
    const auto row = findSettingIndex (property, found);

    if (! found)
        return;

    // Whoever wrote a non-finite number (a control, code, a file), the tree takes the row's
    // default instead; that change refreshes the slot and notifies in its own turn.
    if (const auto* written = state.getPropertyPointer (property); written != nullptr && isUnfitValue (row, *written))
    {
        state.setProperty (property, getDefaultValue (row), nullptr);
        return;
    }

    // Text that is not well-formed, or too long for its row, is replaced the same way.
    if (const auto* written = state.getPropertyPointer (property);
        written != nullptr && holdsText (row) && written->isString() && ! isCleanText (row, written->toString()))
    {
        state.setProperty (property, cleanText (row, written->toString()), nullptr);
        return;
    }

    refreshSlot (row);

    if (! replacing)
        callListeners (row);
}

void VisualSettings::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void VisualSettings::removeListener (Listener* listener)
{
    const auto removed = listeners.indexOf (listener);

    if (removed < 0)
        return;

    listeners.remove (removed);

    // Keep every pass in progress (a listener may change settings from its callback, so passes
    // nest) on the same remaining listeners: none skipped, none called twice, none removed called.
    for (auto* pass = activePasses; pass != nullptr; pass = pass->outer)
    {
        if (removed < pass->end)
            --pass->end;

        if (removed <= pass->position)
            --pass->position;
    }
}

void VisualSettings::callListeners (int index)
{
    // Listeners added during the pass are beyond its end and wait for the next one.
    Pass pass;
    pass.end = listeners.size();
    pass.outer = activePasses;
    activePasses = &pass;

    for (pass.position = 0; pass.position < pass.end; ++pass.position)
        listeners.getUnchecked (pass.position)->settingChanged (index);

    activePasses = pass.outer;
}
} // namespace zov
