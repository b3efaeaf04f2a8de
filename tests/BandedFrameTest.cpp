#include <gtest/gtest.h>

#include "bench/HeadlessRenderer.h"
#include "engine/raster/BandedFrame.h"
#include "engine/raster/FramePathCache.h"
#include "engine/VisualEngine.h"
#include "tests/support/ImageChecks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <time.h>

using namespace zov;

namespace
{
struct Difference
{
    int largest = 0;  // the largest difference of any channel of any pixel
    double mean = 0.0; // over every channel of every pixel
    juce::Point<int> where; // a pixel with the largest difference
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    double sum = 0.0;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);

            for (const auto delta : { ca.getAlpha() - cb.getAlpha(), ca.getRed() - cb.getRed(),
                                      ca.getGreen() - cb.getGreen(), ca.getBlue() - cb.getBlue() })
            {
                if (std::abs (delta) > d.largest)
                {
                    d.largest = std::abs (delta);
                    d.where = { x, y };
                }

                sum += std::abs (delta);
            }
        }
    }

    d.mean = sum / (4.0 * a.getWidth() * a.getHeight());
    return d;
}

TEST (BandedFrame, EveryRowOfTheRegionIsPaintedByOneBandAndNothingOutsideIt)
{
    // Straight into the image (a context clipped to rectangles), and through a picture of its
    // own (a context clipped to a path, whose image the bands cannot draw into directly).
    for (const auto clipToPath : { false, true })
    {
        BandedFrame frame (3, 2, 4); // six bands on three threads
        auto image = makeImage (40, 60, juce::Colours::black);
        const juce::Rectangle<int> region (3, 7, 30, 41);
        std::atomic<int> calls { 0 };
        std::set<std::thread::id> threads;
        std::mutex threadsLock;

        {
            juce::Graphics g (image);

            if (clipToPath)
            {
                juce::Path wholeImage;
                wholeImage.addRectangle (image.getBounds().toFloat());
                g.reduceClipRegion (wholeImage);
            }

            frame.draw (g, region, [&] (juce::Graphics& bandGraphics, BandedFrame::Band& band)
            {
                // Each band paints far beyond its rows: only its rows of the region may show it.
                const auto index = ++calls;
                bandGraphics.setColour (juce::Colour ((juce::uint8) (40 * index), 200, 100));
                bandGraphics.fillRect (-100, -100, 400, 400);
                EXPECT_EQ (band.rows.getX(), region.getX());
                EXPECT_EQ (band.rows.getWidth(), region.getWidth());

                {
                    const std::lock_guard<std::mutex> hold (threadsLock);
                    threads.insert (std::this_thread::get_id());
                }

                // Long enough that the workers wake before the calling thread has taken every band.
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            });
        }

        EXPECT_EQ (calls.load(), 6) << clipToPath;
        EXPECT_GT (threads.size(), 1u) << "the bands are painted on several threads";

        std::set<juce::uint32> bandColours;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto rowColour = image.getPixelAt (region.getX(), y);

            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (! region.contains (x, y))
                    EXPECT_EQ (c.getARGB(), 0xff000000u) << x << ", " << y << (clipToPath ? " through a picture" : "");
                else
                    EXPECT_EQ (c.getARGB(), rowColour.getARGB()) << "one band per row: " << x << ", " << y;
            }

            if (y >= region.getY() && y < region.getBottom())
                bandColours.insert (rowColour.getARGB());
        }

        EXPECT_EQ (bandColours.size(), 6u) << clipToPath;
    }
}

TEST (BandedFrame, ShortRegionsUseFewerBands)
{
    BandedFrame frame (4, 2, 10);
    auto image = makeImage (20, 25);
    std::atomic<int> calls { 0 };

    juce::Graphics g (image);
    frame.draw (g, { 0, 0, 20, 25 }, [&] (juce::Graphics&, BandedFrame::Band& band)
    {
        ++calls;
        EXPECT_GE (band.rows.getHeight(), 10);
    });

    EXPECT_EQ (calls.load(), 2);
}

// A frame painted in stages (the text lines' halos made beside the layers under the text, the
// text drawn once they are made): every band goes through every stage in turn, a later stage
// over what the earlier one painted, and no band starts its second stage before the side jobs
// are done, though they take far longer than any band's first stage. Both where the bands
// draw straight into the context's image and where they draw into a picture of their own.
TEST (BandedFrame, StagesPaintEveryBandInTurnOnceTheSideJobsAreDone)
{
    for (const auto direct : { true, false })
    {
        SCOPED_TRACE (direct ? "straight into the image" : "through a picture");

        BandedFrame frame (4, 2, 4);
        auto image = makeImage (40, 64, juce::Colours::black);
        constexpr int sideJobs = 3;
        std::atomic<int> sideJobsDone { 0 }, earlyBands { 0 }, secondStages { 0 };

        juce::Graphics g (image);

        // A transform that is not a whole-pixel move keeps the bands off the image.
        if (! direct)
            g.addTransform (juce::AffineTransform::scale (1.0f, 1.0f + 1.0e-7f));

        frame.draw (g, { 0, 0, 40, 64 },
                    { [] (juce::Graphics& band, BandedFrame::Band& b)
                      {
                          band.setColour (juce::Colours::red);
                          band.fillRect (b.rows);
                      },
                      [&] (juce::Graphics& band, BandedFrame::Band& b)
                      {
                          if (sideJobsDone.load() != sideJobs)
                              ++earlyBands;

                          ++secondStages;
                          band.setColour (juce::Colours::blue);
                          band.fillRect (b.rows.withWidth (20));
                      } },
                    sideJobs, [&] (int)
                    {
                        std::this_thread::sleep_for (std::chrono::milliseconds (30));
                        ++sideJobsDone;
                    });

        EXPECT_EQ (sideJobsDone.load(), sideJobs);
        EXPECT_EQ (earlyBands.load(), 0);
        EXPECT_EQ (secondStages.load(), frame.getNumBands());

        for (int y = 0; y < 64; ++y)
            for (int x : { 0, 19, 20, 39 })
                ASSERT_EQ (image.getPixelAt (x, y), x < 20 ? juce::Colours::blue : juce::Colours::red) << x << ", " << y;
    }
}

// Bands are cut where they cost the same to paint: after a few frames whose top rows cost far
// more than the rest, those rows are shared by several bands and the plain rows below go to one,
// and every row is still painted by exactly one band.
TEST (BandedFrame, RowsThatCostMoreAreSharedByMoreBands)
{
    BandedFrame frame (2, 2, 4);
    auto image = makeImage (50, 200);
    const juce::Rectangle<int> region (0, 0, 50, 200);
    constexpr int costlyRows = 40;

    // Processor time rather than a sleep: the split follows what a band costs its thread.
    const auto spin = [] (double seconds)
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        const auto until = (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec + seconds;

        for (;;)
        {
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);

            if ((double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec >= until)
                return;
        }
    };

    std::vector<juce::Rectangle<int>> rows;
    std::mutex rowsLock;

    for (int drawn = 0; drawn < 6; ++drawn)
    {
        rows.clear();
        juce::Graphics g (image);

        frame.draw (g, region, [&] (juce::Graphics&, BandedFrame::Band& band)
        {
            const auto costly = band.rows.getIntersection (region.withHeight (costlyRows)).getHeight();
            spin (0.0005 * costly);

            const std::lock_guard<std::mutex> hold (rowsLock);
            rows.push_back (band.rows);
        });
    }

    ASSERT_EQ (rows.size(), 4u);
    std::sort (rows.begin(), rows.end(), [] (auto a, auto b) { return a.getY() < b.getY(); });

    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i].getY(), i == 0 ? 0 : rows[i - 1].getBottom()) << "band " << i;

    EXPECT_EQ (rows.back().getBottom(), region.getBottom());
    EXPECT_LE (rows[2].getY(), costlyRows) << "three bands share the costly rows";
    EXPECT_GE (rows[3].getHeight(), region.getHeight() - costlyRows) << "one band paints the plain rows";
}

// Every factory look, drawn in bands on several threads and on one thread from the same engine
// state, at the clip's size and at the editor's canvas (whose letterboxed canvas has fractional
// edges). A few frames each, among them frames just after a kick. The two agree within what the
// eye cannot tell: every channel within 4 levels and the mean under a quarter of a level.
TEST (BandedFrame, EveryLookDrawsTheSameInBandsAsOnOneThread)
{
    struct Size { int w, h; int frames; bool rgb; };

    // An opaque window's picture is RGB: the bands draw into it just the same. Under the thread
    // checker, which runs many times slower, the editor's size alone.
   #if defined (__SANITIZE_THREAD__)
    const std::vector<Size> sizes { { 776, 542, 32, false } };
   #else
    const std::vector<Size> sizes { { 776, 542, 40, false }, { 1080, 1920, 32, false }, { 776, 542, 16, true } };
   #endif

    for (const auto size : sizes)
    {
        for (int look = 0; look < (int) getFactoryPresets().size(); ++look)
        {
            RenderJob job;
            job.factoryIndex = look;
            job.width = size.w;
            job.height = size.h;
            HeadlessRenderer renderer (job);
            ASSERT_TRUE (renderer.isReady()) << renderer.getError();

            const auto makeFrame = [&]
            {
                return size.rgb ? juce::Image (juce::Image::RGB, size.w, size.h, true, juce::SoftwareImageType())
                                : renderer.createFrameImage();
            };
            auto banded = makeFrame();
            auto single = makeFrame();

            for (int frame = 1; frame <= size.frames; ++frame)
            {
                renderer.advanceFrame();

                // Frames 30 and 32 follow the kick at 0.5 s.
                if (frame % 8 != 0 && frame != 30)
                    continue;

                renderer.getEngine().drawInBands = true;
                renderer.paintFrame (banded);
                renderer.getEngine().drawInBands = false;
                renderer.paintFrame (single);

                const auto d = compare (banded, single);
                EXPECT_LE (d.largest, 4) << "look " << look << " at " << size.w << "x" << size.h << ", frame " << frame
                                         << ", pixel " << d.where.x << ", " << d.where.y;
                EXPECT_LT (d.mean, 0.25) << "look " << look << " at " << size.w << "x" << size.h << ", frame " << frame;
            }
        }
    }
}
} // namespace

namespace
{
/** A picture with detail at every pixel, written to a file of the test's own. */
void writeDetailedPicture (const juce::File& file, int w, int h, bool seeThrough)
{
    juce::Image picture (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    juce::Random random (11);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 255 / w), (juce::uint8) (y * 255 / h), (juce::uint8) random.nextInt (256),
                                                    seeThrough ? (juce::uint8) (40 + random.nextInt (200)) : (juce::uint8) 255));

    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (picture, out);
}

// The background picture is scaled straight into each band's pixels; on one thread the
// framework draws it. At full blur an opaque blurred copy hides the sharp picture, which is then
// drawn only at its edges: a blur a hair below full (drawn whole) must look the same, and with a
// see-through picture the sharp one must still show through.
TEST (BandedFrame, BackgroundPictureDrawsTheSameInBandsAsOnOneThread)
{
    struct Case { const char* name; int fit; float blur; bool seeThrough; };
    const Case cases[] = {
        { "cover, full blur", 0, 1.0f, false },
        { "contain, half blur", 1, 0.5f, false },
        { "stretch, sharp", 2, 0.0f, false },
        { "cover, see-through picture, full blur", 0, 1.0f, true },
    };

    const juce::TemporaryFile pictureFile (".png");
    const auto picture = pictureFile.getFile();

    for (const auto& c : cases)
    {
        writeDetailedPicture (picture, 900, 700, c.seeThrough);

        RenderJob job;
        job.factoryIndex = 0;
        job.width = 776;
        job.height = 542;
        HeadlessRenderer renderer (job);
        ASSERT_TRUE (renderer.isReady()) << renderer.getError();

        auto& settings = renderer.getProcessor().settings;
        settings.setValue (P::bg_type, 4);
        settings.setValue (P::bg_image, picture.getFullPathName());
        settings.setValue (P::bg_fit, c.fit);
        settings.setValue (P::bg_imgblur, c.blur);
        settings.setValue (P::bg_imgshake, 1.0f);
        settings.setValue (P::bg_imgzreact, 1.0f);

        auto banded = renderer.createFrameImage(), single = renderer.createFrameImage(), nearlyFull = renderer.createFrameImage();

        for (int frame = 1; frame <= 32; ++frame)
        {
            renderer.advanceFrame();

            if (frame % 8 != 0 && frame != 30)
                continue;

            ASSERT_TRUE (renderer.getEngine().bgImage.isValid()) << c.name;

            renderer.getEngine().drawInBands = true;
            renderer.paintFrame (banded);
            renderer.getEngine().drawInBands = false;
            renderer.paintFrame (single);

            const auto d = compare (banded, single);
            EXPECT_LE (d.largest, 4) << c.name << ", frame " << frame << ", pixel " << d.where.x << ", " << d.where.y;
            EXPECT_LT (d.mean, 0.25) << c.name << ", frame " << frame;

            if (c.blur >= 1.0f)
            {
                settings.setValue (P::bg_imgblur, 0.998f);
                renderer.paintFrame (nearlyFull);
                settings.setValue (P::bg_imgblur, c.blur);

                const auto n = compare (single, nearlyFull);
                EXPECT_LE (n.largest, 2) << c.name << ", frame " << frame << ", pixel " << n.where.x << ", " << n.where.y;
            }
        }
    }
}
} // namespace

namespace
{
// Strokes and paths that every band draws alike are made once a frame and shared by the bands.
// Layers that stroke one path at several widths (glow) and at several shifts (the kick's colour
// split, a text shadow), with the camera swaying, zooming and shaking so that nothing stays put
// from one frame to the next: the banded frames keep matching frames drawn in one go, and the
// bands did share paths.
TEST (BandedFrame, SharedStrokesFollowTheLayersFromFrameToFrame)
{
    RenderJob job;
    job.factoryIndex = 0;
    job.width = 540;
    job.height = 960;
    HeadlessRenderer renderer (job);
    ASSERT_TRUE (renderer.isReady()) << renderer.getError();

    auto& s = renderer.getProcessor().settings;
    s.setValue (P::rg_on, true);
    s.setValue (P::rg_count, 4);
    s.setValue (P::rg_thick, 12.0);
    s.setValue (P::rg_glow, 1.0);
    s.setValue (P::rg_react, 2.0);
    s.setValue (P::ci_on, true);
    s.setValue (P::ci_style, 1); // Line
    s.setValue (P::ci_bars, 90);
    s.setValue (P::wv_on, true);
    s.setValue (P::wv_style, 3); // Lissajous
    s.setValue (P::wv_gain, 4.0);
    s.setValue (P::wv_glow, 1.0);
    s.setValue (P::sp_on, true);
    s.setValue (P::sp_style, 2); // Line
    s.setValue (P::sp_glow, 1.0);
    s.setValue (P::sp_reflect, true);
    s.setValue (P::chroma_amt, 1.0);
    s.setValue (P::t1_on, true);
    s.setValue (P::t1_outline, 1.0);
    s.setValue (P::t1_shadow, 1.0);
    s.setValue (P::cv_rotate, 1.0);
    s.setValue (P::cv_zoom, 1.0);
    s.setValue (P::cv_shake, 1.0);

    auto banded = renderer.createFrameImage(), single = renderer.createFrameImage();
    int framesWithSharedPaths = 0;

    for (int frame = 1; frame <= 24; ++frame)
    {
        renderer.advanceFrame();

        // Every third frame: a different camera, different music.
        if (frame % 3 != 0)
            continue;

        auto& engine = renderer.getEngine();
        engine.drawInBands = true;
        renderer.paintFrame (banded);

        if (engine.framePaths != nullptr && engine.framePaths->getNumShared() > 0)
            ++framesWithSharedPaths;

        engine.drawInBands = false;
        renderer.paintFrame (single);

        const auto d = compare (banded, single);
        EXPECT_LE (d.largest, 4) << "frame " << frame << ", pixel " << d.where.x << ", " << d.where.y;
        EXPECT_LT (d.mean, 0.25) << "frame " << frame;
    }

    EXPECT_EQ (framesWithSharedPaths, 8);
}
} // namespace
