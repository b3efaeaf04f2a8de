#include <gtest/gtest.h>

#include "tests/support/RenderFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

using namespace zov;

namespace
{
constexpr juce::uint32 white = 0xffffffff;

/** Each of the three layers in white, without glow, at full opacity, on an empty black canvas. */
class WaveRingParticleLayersTest : public EmptyCanvasFixture
{
protected:
    void SetUp() override
    {
        EmptyCanvasFixture::SetUp();

        // Waveform: centre (200, 200) of a 400 x 400 canvas, 320 wide from x 40, height scale 200.
        settings.setValue (P::wv_x, 0.5);
        settings.setValue (P::wv_y, 0.5);
        settings.setValue (P::wv_w, 0.8);
        settings.setValue (P::wv_h, 0.5);
        settings.setValue (P::wv_thick, 4.0);
        settings.setValue (P::wv_gain, 1.0);
        settings.setValue (P::wv_glow, 0.0);
        settings.setValue (P::wv_opacity, 1.0);
        settings.setValue (P::wv_colsrc, 3);
        settings.setColour (P::wv_col, white);

        // Rings: centre (200, 200), base radius 40, about 3 pixels thick, layer alpha 204.
        settings.setValue (P::rg_x, 0.5);
        settings.setValue (P::rg_y, 0.5);
        settings.setValue (P::rg_size, 0.2);
        settings.setValue (P::rg_react, 1.0);
        settings.setValue (P::rg_count, 1);
        settings.setValue (P::rg_thick, 8.0);
        settings.setValue (P::rg_fill, false);
        settings.setValue (P::rg_shock, false);
        settings.setValue (P::rg_glow, 0.0);
        settings.setValue (P::rg_opacity, 0.8);
        settings.setValue (P::rg_colsrc, 3);
        settings.setColour (P::rg_col, white);

        settings.setValue (P::pt_style, 0);
        settings.setValue (P::pt_size, 10.0);
        settings.setValue (P::pt_opacity, 1.0);
        settings.setValue (P::pt_colsrc, 3);
        settings.setColour (P::pt_col, white);
    }

    /** Both channels of the waveform window from one function of the sample index. */
    template <typename Fn>
    void setWaveform (Fn&& leftAndRight)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto [l, r] = leftAndRight (i);
            engine.waveform[(size_t) i] = l;
            engine.waveform[(size_t) (512 + i)] = r;
        }
    }

    Particle& placeParticle (float x, float y, float age, float life = 1.0f)
    {
        auto& p = engine.particles[7];
        p = {};
        p.x = x;
        p.y = y;
        p.age = age;
        p.life = life;
        p.size = 2.0f;
        p.alive = true;
        return p;
    }

    /** Lit pixels of the whole image that a predicate rejects. */
    template <typename Fn>
    static int countLitOutside (const juce::Image& image, Fn&& allowed, int threshold = 8)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += (brightness (image, x, y) > threshold && ! allowed (x, y)) ? 1 : 0;

        return count;
    }
};

//==============================================================================
TEST_F (WaveRingParticleLayersTest, SilentWaveformIsAFlatLineThroughTheCentre)
{
    settings.setValue (P::wv_on, true);

    for (int style = 0; style < 4; ++style)
    {
        SCOPED_TRACE (style);
        settings.setValue (P::wv_style, style);
        const auto image = render();

        // Line, Filled and Mirror run across the width on y 200; Lissajous stays on the centre.
        const auto nearCentre = [&] (int x, int y)
        {
            return std::abs (y - 200) <= 3 && (style == 3 ? std::abs (x - 200) <= 3 : x >= 37 && x <= 363);
        };

        EXPECT_EQ (countLitOutside (image, nearCentre), 0);

        // Mirror's outline is stroked thinner, at 0.8 of the colour.
        if (style != 3)
        {
            const auto expected = style == 2 ? 80 : 150;
            EXPECT_GT (brightness (image, 100, 200), expected);
            EXPECT_GT (brightness (image, 300, 199), expected);
        }
    }

    settings.setValue (P::wv_on, false);
    EXPECT_EQ (brightness (render(), 200, 200), 0);
}

TEST_F (WaveRingParticleLayersTest, WaveformFollowsTheMeanOfBothChannels)
{
    settings.setValue (P::wv_on, true);

    // Left 0.8 and right 0.2 average to 0.5: the line sits a quarter of the height scale up.
    setWaveform ([] (int) { return std::pair (0.8f, 0.2f); });

    settings.setValue (P::wv_style, 0);
    auto image = render();
    EXPECT_GT (brightness (image, 200, 150), 150);
    EXPECT_EQ (brightness (image, 200, 175), 0);

    // Filled: the area between the line and the centre at 0.35 of the colour.
    settings.setValue (P::wv_style, 1);
    image = render();
    EXPECT_NEAR (brightness (image, 200, 175), 89, 3);
    EXPECT_EQ (brightness (image, 200, 210), 0);

    // Mirror: the outline reaches half the amplitude up and down, brightest in the middle.
    settings.setValue (P::wv_style, 2);
    image = render();
    EXPECT_GT (brightness (image, 200, 200), 250);
    EXPECT_GT (brightness (image, 200, 160), 100);
    EXPECT_GT (brightness (image, 200, 240), 100);
    EXPECT_EQ (brightness (image, 200, 140), 0);
    EXPECT_EQ (brightness (image, 200, 260), 0);

    // Gain scales the samples and the clamp keeps them within the height scale.
    settings.setValue (P::wv_style, 0);
    settings.setValue (P::wv_gain, 4.0);
    image = render();
    EXPECT_GT (brightness (image, 200, 100), 150);
    EXPECT_EQ (brightness (image, 200, 90), 0);
}

TEST_F (WaveRingParticleLayersTest, MirrorLeavesOutTheLast32Samples)
{
    settings.setValue (P::wv_on, true);
    settings.setValue (P::wv_style, 2);

    struct Case { int first, last; bool rightEndLit; };

    for (auto c : { Case { 480, 511, false }, Case { 479, 479, true } })
    {
        SCOPED_TRACE (c.first);
        setWaveform ([&] (int i) { const auto v = (i >= c.first && i <= c.last) ? 1.0f : 0.0f; return std::pair (v, v); });
        const auto image = render();

        // The last column sits at the right end, x 360; a full sample reaches 100 above the centre.
        EXPECT_EQ (brightness (image, 359, 150) > 40, c.rightEndLit);
        EXPECT_EQ (brightness (image, 200, 150), 0);
    }
}

TEST_F (WaveRingParticleLayersTest, LissajousSeparatesMidAndSideAndSaturates)
{
    settings.setValue (P::wv_on, true);
    settings.setValue (P::wv_style, 3);
    settings.setValue (P::wv_h, 0.3);  // height scale 120: saturation at 144 from the centre
    settings.setValue (P::wv_gain, 4.0);

    const auto wave = [] (int i) { return std::sin ((float) i * juce::MathConstants<float>::twoPi / 64.0f); };

    // Mono content moves only vertically.
    setWaveform ([&] (int i) { return std::pair (wave (i), wave (i)); });
    auto image = render();
    EXPECT_EQ (countLitOutside (image, [] (int x, int) { return std::abs (x - 200) <= 2; }), 0);
    EXPECT_GT (brightness (image, 200, 60), 100);
    EXPECT_GT (brightness (image, 200, 340), 100);
    EXPECT_EQ (brightness (image, 200, 52), 0);

    // Side content moves only horizontally.
    setWaveform ([&] (int i) { return std::pair (wave (i), -wave (i)); });
    image = render();
    EXPECT_EQ (countLitOutside (image, [] (int, int y) { return std::abs (y - 200) <= 2; }), 0);
    EXPECT_GT (brightness (image, 340, 200), 100);
    EXPECT_GT (brightness (image, 60, 200), 100);
    EXPECT_EQ (brightness (image, 348, 200), 0);
}

//==============================================================================
TEST_F (WaveRingParticleLayersTest, RingsFadeOutwardsAndSpreadWithTheMids)
{
    settings.setValue (P::rg_on, true);

    // Ring i at 40 * (1 + 0.22 i (1 + 0.6 mid)) with alpha 204 * (1 - i / (n + 1)); probed on
    // the right of the centre. Bass swells the base radius by 35 percent.
    struct Ring { int x; int alpha; };
    struct Case { int count; float bass, mid; std::vector<Ring> rings; std::vector<int> darkX; };

    const std::vector<Case> cases {
        { 1, 0.0f, 0.0f, { { 240, 204 } }, { 230, 250 } },
        { 3, 0.0f, 0.0f, { { 240, 204 }, { 248, 153 }, { 257, 102 } }, { 244, 253, 262 } },
        { 2, 0.0f, 1.0f, { { 240, 204 }, { 254, 136 } }, { 247, 248 } },
        { 1, 1.0f, 0.0f, { { 254, 204 } }, { 240 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.count << " rings, bass " << c.bass << ", mid " << c.mid);
        settings.setValue (P::rg_count, c.count);
        engine.bass = c.bass;
        engine.mid = c.mid;
        const auto image = render();

        for (auto ring : c.rings)
            EXPECT_NEAR (image.getPixelAt (ring.x, 200).getRed(), ring.alpha, 5) << ring.x;

        for (auto x : c.darkX)
            EXPECT_EQ (brightness (image, x, 200), 0) << x;
    }
}

TEST_F (WaveRingParticleLayersTest, ShockwavesRaceOutThinningAndFading)
{
    settings.setValue (P::rg_on, true);
    settings.setValue (P::rg_count, 1);

    // Ring at radius 40 about 3 pixels thick. A new shockwave sits on it 2.5 times as thick at
    // 0.7 of the alpha; at 0.6 s it is at 3.45 times the radius, at 1.2 s at 3.8 and gone.
    struct Probe { int x; int alpha; };
    struct Case { float age; bool shock; std::vector<Probe> probes; };

    const std::vector<Case> cases {
        { 0.0f, true, { { 242, 143 }, { 338, 0 } } },
        { 0.6f, true, { { 338, 71 }, { 242, 0 }, { 330, 0 } } },
        { 0.6f, false, { { 338, 0 } } },
        { 1.2f, true, { { 352, 0 }, { 338, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "age " << c.age << (c.shock ? " on" : " off"));
        settings.setValue (P::rg_shock, c.shock);
        engine.shockwaves.fill (-1.0f);
        engine.shockwaves[3] = c.age;
        const auto image = render();

        for (auto p : c.probes)
            EXPECT_NEAR (image.getPixelAt (p.x, 200).getRed(), p.alpha, 4) << p.x;
    }
}

TEST_F (WaveRingParticleLayersTest, FilledCoreFadesFromCentreToRim)
{
    settings.setValue (P::rg_on, true);
    settings.setValue (P::rg_fill, true);

    // Radius 1.25 * 40 = 50: 0.85 of the alpha at the centre, 0.5 at 30 pixels out, nothing beyond.
    const auto image = render();
    EXPECT_NEAR (image.getPixelAt (200, 200).getRed(), 173, 4);
    EXPECT_NEAR (image.getPixelAt (230, 200).getRed(), 102, 4);
    EXPECT_EQ (brightness (image, 252, 200), 0);

    settings.setValue (P::rg_fill, false);
    EXPECT_EQ (brightness (render(), 200, 200), 0);
}

//==============================================================================
TEST_F (WaveRingParticleLayersTest, ParticlesAreDrawnWhereTheyAreInShorterSideUnits)
{
    // A 400 x 800 canvas 50 pixels in from the left: a particle at (0.25, 1.5) lands on (150, 600).
    settings.setValue (P::pt_on, true);
    placeParticle (0.25f, 1.5f, 0.5f);

    const auto image = render (500, 800, { 50.0f, 0.0f, 400.0f, 800.0f });

    // Diameter 2 * 10 * unit * size 2, about 14.8 pixels.
    EXPECT_GT (brightness (image, 150, 600), 250);
    EXPECT_EQ (countLitOutside (image, [] (int x, int y) { return std::hypot (x + 0.5f - 150.0f, y + 0.5f - 600.0f) < 8.5f; }), 0);

    // The highs make it swell by up to 60 percent.
    EXPECT_EQ (brightness (image, 160, 600), 0);
    engine.high = 1.0f;
    EXPECT_GT (brightness (render (500, 800, { 50.0f, 0.0f, 400.0f, 800.0f }), 160, 600), 200);

    settings.setValue (P::pt_on, false);
    EXPECT_EQ (brightness (render (500, 800, { 50.0f, 0.0f, 400.0f, 800.0f }), 150, 600), 0);
}

TEST_F (WaveRingParticleLayersTest, ParticlesFadeInAnEighthAndOutOverTheLastThird)
{
    settings.setValue (P::pt_on, true);

    struct Case { float age; double opacity; int expected; };

    for (auto c : { Case { 0.0f, 1.0, 0 }, Case { 0.0625f, 1.0, 128 }, Case { 0.125f, 1.0, 255 },
                    Case { 2.0f / 3.0f, 1.0, 255 }, Case { 0.9f, 1.0, 77 }, Case { 0.5f, 0.5, 128 },
                    Case { 0.9995f, 1.0, 0 } })
    {
        SCOPED_TRACE (testing::Message() << "age " << c.age << ", opacity " << c.opacity);
        settings.setValue (P::pt_opacity, c.opacity);
        placeParticle (0.5f, 0.5f, c.age);
        EXPECT_NEAR (brightness (render(), 200, 200), c.expected, 2);
    }
}

TEST_F (WaveRingParticleLayersTest, ParticleStylesSparksBokehAndSquares)
{
    settings.setValue (P::pt_on, true);

    // The particle sits at (200, 200) with size A of about 14.8 pixels.
    using Points = std::vector<juce::Point<int>>;
    struct Case { const char* name; int style; float vx, spin; Points lit, dark; };

    const std::vector<Case> cases {
        // At rest a spark streaks 2 A straight down from the centre.
        { "spark at rest", 1, 0.0f, 0.0f, { { 200, 215 }, { 200, 225 } }, { { 200, 190 }, { 210, 215 } } },
        // Moving right at 0.01 per second it streaks 2.3 A back to the left.
        { "moving spark", 1, 0.01f, 0.0f, { { 185, 200 }, { 170, 200 } }, { { 208, 200 }, { 200, 215 } } },
        // A square turned by spin * age = a quarter of pi is a diamond: corners 10.5 out on the axes.
        { "square", 3, 0.0f, juce::MathConstants<float>::halfPi, { { 208, 200 }, { 200, 191 } }, { { 205, 206 }, { 193, 193 } } },
        { "unturned square", 3, 0.0f, 0.0f, { { 205, 205 }, { 194, 194 } }, { { 209, 200 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settings.setValue (P::pt_style, c.style);
        auto& p = placeParticle (0.5f, 0.5f, 0.5f);
        p.vx = c.vx;
        p.spin = c.spin;
        const auto image = render();

        for (auto pt : c.lit)
            EXPECT_GT (brightness (image, pt.x, pt.y), 150) << pt.x << ", " << pt.y;

        for (auto pt : c.dark)
            EXPECT_LT (brightness (image, pt.x, pt.y), 24) << pt.x << ", " << pt.y;
    }

    // Bokeh: a soft disc of radius 3 A, 0.55 of the alpha in the middle and 0.35 at 0.7 of the radius.
    settings.setValue (P::pt_style, 2);
    placeParticle (0.5f, 0.5f, 0.5f);
    const auto image = render();
    EXPECT_NEAR (brightness (image, 200, 200), 140, 4);
    EXPECT_NEAR (brightness (image, 230, 200), 90, 4);
    EXPECT_EQ (brightness (image, 246, 200), 0);
}

//==============================================================================
TEST_F (WaveRingParticleLayersTest, LayersStackInDrawingOrder)
{
    // Five layers, each in its own colour, all covering the canvas centre (200, 200): each one
    // switched off reveals the one drawn before it.
    constexpr juce::uint32 ringColour = 0xffff0000, circleColour = 0xff00ff00, spectrumColour = 0xff0000ff,
                           waveColour = 0xffffff00, particleColour = 0xffff00ff;

    // Rings: radius 40 about (160, 200), 7 pixels thick, fully opaque.
    settings.setValue (P::rg_x, 0.4);
    settings.setValue (P::rg_thick, 20.0);
    settings.setValue (P::rg_opacity, 1.0);
    settings.setColour (P::rg_col, ringColour);

    // Circular spectrum about (200, 320): bar 0 runs up from 80 to 160, over the centre.
    settings.setValue (P::ci_x, 0.5);
    settings.setValue (P::ci_y, 0.8);
    settings.setValue (P::ci_radius, 0.4);
    settings.setValue (P::ci_len, 0.2);
    settings.setValue (P::ci_bars, 16);
    settings.setValue (P::ci_thick, 1.0);
    settings.setValue (P::ci_spin, 0.0);
    settings.setValue (P::ci_opacity, 1.0);
    settings.setValue (P::ci_colsrc, 3);
    settings.setColour (P::ci_col, circleColour);
    engine.circularBars.fill (1.0f);

    // Spectrum: an 80 x 80 box of full, gapless bars on the centre.
    settings.setValue (P::sp_style, 0);
    settings.setValue (P::sp_x, 0.5);
    settings.setValue (P::sp_y, 0.5);
    settings.setValue (P::sp_w, 0.2);
    settings.setValue (P::sp_h, 0.2);
    settings.setValue (P::sp_bars, 8);
    settings.setValue (P::sp_gap, 0.0);
    settings.setValue (P::sp_round, 0.0);
    settings.setValue (P::sp_glow, 0.0);
    settings.setValue (P::sp_grad, false);
    settings.setValue (P::sp_opacity, 1.0);
    settings.setValue (P::sp_colsrc, 3);
    settings.setColour (P::sp_col, spectrumColour);
    engine.spectrumBars.fill (1.0f);

    // Waveform: a silent, thick line through the centre.
    settings.setValue (P::wv_thick, 12.0);
    settings.setColour (P::wv_col, waveColour);

    // Particles: one dot on the centre.
    settings.setColour (P::pt_col, particleColour);
    placeParticle (0.5f, 0.5f, 0.5f);

    for (auto row : { P::rg_on, P::ci_on, P::sp_on, P::wv_on, P::pt_on })
        settings.setValue (row, true);

    struct Step { P switchOff; juce::uint32 expected; };

    EXPECT_EQ (render().getPixelAt (200, 200).getARGB(), particleColour);

    for (auto step : { Step { P::pt_on, waveColour }, Step { P::wv_on, spectrumColour }, Step { P::sp_on, circleColour },
                       Step { P::ci_on, ringColour }, Step { P::rg_on, 0xff000000 } })
    {
        settings.setValue (step.switchOff, false);
        EXPECT_EQ (render().getPixelAt (200, 200).getARGB(), step.expected) << step.switchOff;
    }
}
} // namespace
