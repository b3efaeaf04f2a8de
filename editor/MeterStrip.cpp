/*
 * Paints a strip of meters from a VisualEngine's current values: left and right peak bars, bass,
 * mid and high bars, momentary and short-term loudness, a kick lamp, the width value as a
 * percentage, and the frame rate with the play state. getColumns sizes four columns from the
 * content width and the widths of their widest texts. paint then takes those columns left to right
 * in that order, splitting each into a top and a bottom row. The strip ignores the mouse, and each
 * paint reads the engine's fields directly.
 */
#include "editor/MeterStrip.h"
#include "core/FontLibrary.h"
#include "editor/VexaLookAndFeel.h"
#include "engine/VisualEngine.h"

#include <cmath>

namespace zov
{
namespace
{
const juce::Colour kBarTrackColour { 0xff1c1f22 };

juce::Font valueFont (float height)
{
    if (auto* library = FontLibrary::getInstance())
        return library->getFont ("Inter Bold", height);

    return juce::Font (height, juce::Font::bold);
}
} // namespace

MeterStrip::MeterStrip (VisualEngine& engineToRead)
    : engine (&engineToRead)
{
    // Ignores clicks for itself and its children, so they reach whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

float MeterStrip::peakToFraction (float peak)
{
    if (peak <= 0.0f)
        return 0.0f;

    // Maps decibels linearly onto a -60 dB floor: a peak of 1.0 gives 1, 0.1 (-20 dB) gives about
    // 0.667, and 0.001 or lower gives 0. Peaks above 1 give more than 1, which drawBar clamps.
    const auto db = juce::jmax (20.0f * std::log10 (peak), -60.0f);
    return (db + 60.0f) / 60.0f;
}

juce::String MeterStrip::loudnessText (float lufs)
{
    // Anything at or below -69 shows "-inf"; otherwise one decimal, e.g. -14.23 reads "-14.2
    // LUFS".
    return lufs > -69.0f ? juce::String (lufs, 1) + " LUFS" : juce::String ("-inf");
}

juce::String MeterStrip::fpsText (float framesPerSecond, bool playing)
{
    return juce::String (juce::roundToInt (framesPerSecond)) + (playing ? "   PLAYING" : "   STOPPED");
}

void MeterStrip::drawBar (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& caption,
                          float fraction, juce::Colour colour, int captionWidth)
{
    const auto captionCell = row.removeFromLeft (captionWidth);
    drawLabelText (g, captionCell, caption, juce::Justification::centredLeft);

    // The track is a 6 px strip centred vertically in what remains after the caption cell.
    const juce::Rectangle<int> track (row.getX(), row.getY() + (row.getHeight() - 6) / 2, row.getWidth(), 6);
    g.setColour (kBarTrackColour);
    g.fillRoundedRectangle (track.toFloat(), 3.0f);

    const auto f = juce::jlimit (0.0f, 1.0f, fraction);
    g.setColour (colour);
    // The fill is at least 3 px wide, so an empty meter still shows a small cap.
    g.fillRoundedRectangle (track.toFloat().withWidth (juce::jmax (3.0f, (float) track.getWidth() * f)), 3.0f);
}

namespace
{
int widthOf (const juce::Font& font, const juce::String& text)
{
    // Rounds up and adds 2 px, so a measured text is never clipped by a fractional width.
    return (int) std::ceil (font.getStringWidthFloat (text)) + 2;
}

/** The widest text each read-out of the loudness and kick columns shows. */
constexpr const char* widestLoudness = "-88.8 LUFS";
constexpr const char* widestWidth = "100 %";
} // namespace

MeterStrip::Columns MeterStrip::getColumns (int contentWidth, int topRowHeight)
{
    const auto width = juce::jmax (0, contentWidth);
    const auto quarter = width / 4;

    // What the loudness and the kick column need for their texts whole (captions, values,
    // "STOPPED"), with their margins of 8 on each side.
    const auto caption = labelTextFont();
    // The loudness column needs 8 px margins on both sides, the 58 px caption and its widest
    // value.
    const auto loudness = 16 + 58 + widthOf (valueFont (14.0f), widestLoudness);
    // The kick column needs its margins, the 36 px caption, a lamp as wide as the top row is tall,
    // a 10 px gap, the WIDTH caption and the widest percentage; its bottom row must also fit the
    // wider of the PLAYING and STOPPED fps texts.
    const auto kickRow = 36 + juce::jmax (0, topRowHeight) + 10 + juce::jmax (44, widthOf (caption, "WIDTH"))
                       + widthOf (valueFont (13.0f), widestWidth);
    const auto fpsRow = 36 + juce::jmax (widthOf (caption, fpsText (60.0f, false)), widthOf (caption, fpsText (60.0f, true)));
    const auto kick = 16 + juce::jmax (kickRow, fpsRow);

    Columns columns;

    // E.g. width 1000 gives four columns of 250 when both needs fit in a quarter; width 1002 gives
    // the last column 252.
    if (quarter >= loudness && quarter >= kick)
    {
        // Room for all: four equal columns, the last taking what the division leaves.
        columns = { quarter, quarter, quarter, width - 3 * quarter, false };
    }
    else
    {
        // Narrow: the texts keep their room, the bars share what is left.
        columns.loudness = juce::jmin (width, juce::jmax (quarter, loudness));
        // The kick column gets only what the loudness column leaves, so on a very small width kick
        // and both bar columns can shrink to zero. E.g. width 500 with needs of 150 and 200 gives
        // loudness 150, kick 200, and 150 left for the bars, 75 each; bands takes any odd pixel.
        columns.kick = juce::jmin (width - columns.loudness, juce::jmax (quarter, kick));
        const auto bars = width - columns.loudness - columns.kick;
        columns.peaks = bars / 2;
        columns.bands = bars - columns.peaks;
        columns.narrow = true;
    }

    return columns;
}

void MeterStrip::paint (juce::Graphics& g)
{
    // Without an engine the strip stays blank.
    if (engine == nullptr)
        return;

    const auto& e = *engine;
    auto content = getLocalBounds().reduced (12, 6);
    const int topHeight = content.getHeight() / 2;
    // The top-row height is passed on because the kick lamp is a square that wide.
    const auto columns = getColumns (content.getWidth(), topHeight);

    const auto splitRows = [topHeight] (juce::Rectangle<int> col)
    {
        return std::make_pair (col.removeFromTop (topHeight), col);
    };

    // In a narrow strip the bar captions take only their own width, leaving the bars more.
    const auto captionCell = [&columns] (const juce::StringArray& captions, int rowWidth)
    {
        // Wide strips use a fixed 44 px caption cell; narrow ones use the widest upper-case
        // caption plus 4 px, and the cell never exceeds the row.
        auto w = 44;

        if (columns.narrow)
        {
            w = 0;
            for (const auto& c : captions)
                w = juce::jmax (w, widthOf (labelTextFont(), c.toUpperCase()) + 4);
        }

        return juce::jmin (w, juce::jmax (0, rowWidth));
    };

    // Peak meters
    {
        const auto [top, bottom] = splitRows (content.removeFromLeft (columns.peaks).reduced (4, 0));
        const auto cell = captionCell ({ "L", "R" }, top.getWidth());
        drawBar (g, top, "L", peakToFraction (e.peakHoldLeft), kThemeAccent, cell);
        drawBar (g, bottom, "R", peakToFraction (e.peakHoldRight), kThemeAccent, cell);
    }

    // Bands: levels above 1 simply show a full bar.
    {
        auto col = content.removeFromLeft (columns.bands).reduced (4, 0);
        // Bass and mid get a third of the height each, and high gets the remainder.
        const int third = content.getHeight() / 3;
        const auto bassRow = col.removeFromTop (third);
        const auto midRow = col.removeFromTop (third);
        const auto cell = captionCell ({ "BASS", "MID", "HIGH" }, col.getWidth());
        drawBar (g, bassRow, "BASS", e.bass, kThemeAccent, cell);
        drawBar (g, midRow, "MID", e.mid, kThemeAccentLight, cell);
        drawBar (g, col, "HIGH", e.high, kThemeAccentDeep, cell);
    }

    // Loudness
    {
        auto [top, bottom] = splitRows (content.removeFromLeft (columns.loudness).reduced (8, 0));
        drawLabelText (g, top.removeFromLeft (58), "LUFS M", juce::Justification::centredLeft);
        g.setColour (kThemeAccent);
        g.setFont (valueFont (14.0f));
        g.drawText (loudnessText (e.lufsMomentary), top, juce::Justification::centredLeft, true);

        drawLabelText (g, bottom.removeFromLeft (58), "LUFS S", juce::Justification::centredLeft);
        g.setColour (kThemeText); // short-term value keeps the caption font
        g.drawText (loudnessText (e.lufsShortTerm), bottom, juce::Justification::centredLeft, true);
    }

    // Kick lamp, width, frame rate and transport
    {
        // Whatever remains after the first three columns forms the kick column, which equals
        // columns.kick since the four widths sum to the content width.
        auto [top, bottom] = splitRows (content.reduced (8, 0));

        drawLabelText (g, top.removeFromLeft (36), "KICK", juce::Justification::centredLeft);
        const auto lampCell = top.removeFromLeft (topHeight);
        top.removeFromLeft (10);

        const auto lamp = lampCell.toFloat().reduced (3.0f);
        // The lamp's alpha runs from 0.15 to 1.0 with the kick envelope, e.g. 0.575 at an envelope
        // of 0.5; above 0.3 a halo 4 px larger is added.
        g.setColour (kThemeAccent.withAlpha (0.15f + 0.85f * e.kickEnv));
        g.fillEllipse (lamp);

        if (e.kickEnv > 0.3f)
        {
            g.setColour (kThemeAccent.withAlpha (0.3f * e.kickEnv));
            g.fillEllipse (lamp.expanded (4.0f));
        }

        drawLabelText (g, top.removeFromLeft (juce::jmax (44, widthOf (labelTextFont(), "WIDTH"))), "WIDTH",
                       juce::Justification::centredLeft);
        g.setColour (kThemeText);
        g.setFont (valueFont (13.0f));
        // The width value is shown as a rounded percentage, e.g. 0.85 reads "85 %".
        g.drawText (juce::String (juce::roundToInt (100.0f * e.width)) + " %", top,
                    juce::Justification::centredLeft, true);

        drawLabelText (g, bottom.removeFromLeft (36), "FPS", juce::Justification::centredLeft);
        g.setColour (kThemeTextDim); // caption font still set
        // The frame rate comes from this strip's own fps member rather than from the engine; the
        // play state comes from the engine.
        g.drawText (fpsText (fps, e.isPlaying), bottom, juce::Justification::centredLeft, true);
    }
}
} // namespace zov
