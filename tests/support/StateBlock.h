#pragma once

#include <juce_core/juce_core.h>

namespace zov
{
/** A state block laid out as the framework writes one ("VC2!", the text's length, the text, a
    zero byte), around any text; magic and lengthAdjust make it wrong on purpose. */
inline juce::MemoryBlock stateBlockFromText (const juce::String& text, juce::uint32 magic = 0x21324356, int lengthAdjust = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) text.getNumBytesAsUTF8() + lengthAdjust);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace zov
