#pragma once

#include <juce_graphics/juce_graphics.h>

#include <mutex>

namespace zov
{
class FramePathCache;
class VisualEngine;
class VisualSettings;

/** What the caller of VisualEngine::render asks for this frame. */
struct RenderOptions
{
    bool showGuides = true;       // safe-area guides may be drawn (they still need cv_guides)
    bool showPlaceholders = true; // the cover-art layer draws its placeholder when it has no image
};

/** Everything a layer painter needs for one frame; built once per frame by VisualEngine::render. */
struct RenderContext
{
    juce::Graphics* g = nullptr;
    juce::Rectangle<float> area;
    VisualEngine* engine = nullptr;
    VisualSettings* settings = nullptr;
    RenderOptions options;
    float width = 0.0f;
    float height = 0.0f;
    float minSide = 0.0f;
    float unit = 0.0f;

    /** The software image this context draws into one to one, when the frame renderer set it up
        itself (null for any other context): a user pixel (x, y) is its pixel
        (x + pixelOffset.x, y + pixelOffset.y). pixelRows, which the context's clip covers whole,
        is all that may be written. */
    juce::Image* pixels = nullptr;
    juce::Point<int> pixelOffset;
    juce::Rectangle<int> pixelRows;

    /** A buffer for LayeredFill, one per thread that draws a part of the frame. */
    juce::Image* fillScratch = nullptr;

    /** Set while the frame is drawn in bands: paths and strokes every band draws alike are made
        there once for the frame (see fillPathTightly). */
    FramePathCache* sharedPaths = nullptr;

    /** Set while the frame is drawn on several threads: text must then be drawn holding it,
        since the framework's glyph and font caches are not safe across threads. */
    std::mutex* textLock = nullptr;

    /** A position given as fractions of the canvas. */
    juce::Point<float> toCanvas (float fx, float fy) const noexcept
    {
        return { area.getX() + fx * width, area.getY() + fy * height };
    }
};

/** Strokes and details scale with the shorter side relative to this many pixels. */
inline constexpr float kNativeCanvasSide = 1080.0f;

/** The largest rectangle of the given width/height ratio centred in area. */
juce::Rectangle<float> fitAspect (juce::Rectangle<float> area, float aspect);

/** A value in [0, 1) that jumps unpredictably with x. */
float hashNoise (float x);

/** Eases to 1 with a small overshoot. */
float easeOutBack (float x);

/** Eases to 1, fast at first. */
float easeOutCubic (float x);

/** The camera's kick zoom, sway and shake about the canvas centre. */
juce::AffineTransform getCameraTransform (const RenderContext&);

/** A colour with its alpha set from a float, clamped to 0..1 first. */
inline juce::Colour withAlphaClamped (juce::Colour c, float alpha)
{
    return c.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}
} // namespace zov
