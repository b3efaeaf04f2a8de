#pragma once

#include "core/AudioAnalyser.h"
#include "core/FontLibrary.h"
#include "core/VisualSettings.h"
#include "engine/RenderContext.h"
#include "engine/VisualEngine.h"
#include "tests/BackgroundOnly.h"
#include "tests/support/ImageChecks.h"

#include <gtest/gtest.h>

#include <memory>

namespace zov
{
//==============================================================================
/** A flat background of one colour: not from the palette, without gloss or reaction to the music. */
inline void usePlainBackground (VisualSettings& settings, juce::uint32 argb)
{
    settings.setValue (P::bg_type, 0);
    settings.setValue (P::bg_usepal, false);
    settings.setColour (P::bg_col1, argb);
    settings.setValue (P::bg_gloss, 0.0);
    settings.setValue (P::bg_react, 0.0);
}

/** No kick zoom, sway, shake or flash: every frame sees the canvas straight on. */
inline void holdCameraStill (VisualSettings& settings)
{
    for (auto row : { P::cv_shake, P::cv_zoom, P::cv_rotate, P::cv_flash })
        settings.setValue (row, 0.0);
}

//==============================================================================
/** The engine with the analyser and look it reads, as a plug-in instance has them, and ways to
    draw it into software images. */
class RenderFixture : public ::testing::Test
{
protected:
    AudioAnalyser analyser;
    VisualSettings settings;
    VisualEngine engine { analyser, settings };

    /** What VisualEngine::render hands each painter for a canvas covering area. */
    RenderContext contextFor (juce::Rectangle<float> area, juce::Graphics* g = nullptr, RenderOptions options = {})
    {
        RenderContext ctx;
        ctx.g = g;
        ctx.area = area;
        ctx.engine = &engine;
        ctx.settings = &settings;
        ctx.options = options;
        ctx.width = area.getWidth();
        ctx.height = area.getHeight();
        ctx.minSide = juce::jmin (ctx.width, ctx.height);
        ctx.unit = ctx.minSide / kNativeCanvasSide;
        return ctx;
    }

    /** One frame of a canvas covering area, drawn into a w x h image first filled with `under`. */
    juce::Image renderArea (int w, int h, juce::Rectangle<float> area, RenderOptions options = {},
                            juce::Colour under = juce::Colours::black)
    {
        auto image = makeImage (w, h, under);
        juce::Graphics g (image);
        VisualEngine::render (g, area, engine, options);
        return image;
    }

    /** One frame of a canvas covering the whole w x h image. */
    juce::Image renderFrame (int w, int h, RenderOptions options = {}, juce::Colour under = juce::Colours::black)
    {
        return renderArea (w, h, { 0.0f, 0.0f, (float) w, (float) h }, options, under);
    }
};

/** Holds the shared font library, so that text draws in the embedded faces. */
struct HeldFontLibrary
{
    std::shared_ptr<FontLibrary> fonts = FontLibrary::getSharedInstance();
};

/** A RenderFixture whose font library is loaded before the engine is made and kept until after it goes. */
class RenderFixtureWithFonts : protected HeldFontLibrary, public RenderFixture
{
};

//==============================================================================
/** Every layer, overlay, text line and the grid off on a plain black background, the camera
    still: a layer switched on is all there is to see. */
class EmptyCanvasFixture : public RenderFixture
{
protected:
    void SetUp() override
    {
        showBackgroundOnly (settings);
        settings.setValue (P::grid_on, false);
        usePlainBackground (settings, 0xff000000);
        holdCameraStill (settings);
    }

    /** A frame without guides or placeholders over a clear image, the whole image canvas unless
        an area is given. */
    juce::Image render (int w = 400, int h = 400, juce::Rectangle<float> area = {})
    {
        if (area.isEmpty())
            area = { 0.0f, 0.0f, (float) w, (float) h };

        return renderArea (w, h, area, { false, false }, juce::Colours::transparentBlack);
    }
};
} // namespace zov
