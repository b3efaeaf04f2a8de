#include "engine/raster/BandedFrame.h"
#include "engine/raster/WorkerPool.h"

#include <algorithm>
#include <numeric>

#include <time.h>

namespace zov
{
namespace
{
/** The processor time the calling thread has used: a band's cost without the time the thread
    lost to other processes (a DAW beside the editor) while it painted. */
double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** Pixels owned by another image, seen as an image of their own. */
class BorrowedPixels : public juce::ImagePixelData
{
public:
    BorrowedPixels (const juce::Image& owner)
        : juce::ImagePixelData (owner.getFormat(), owner.getWidth(), owner.getHeight()),
          keepAlive (owner)
    {
        const juce::Image::BitmapData pixels (owner, juce::Image::BitmapData::readOnly);
        data = pixels.data;
        lineStride = pixels.lineStride;
        pixelStride = pixels.pixelStride;
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = data + offset;
        bitmap.size = (size_t) (height * lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    Ptr clone() override
    {
        return keepAlive.createCopy().getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override
    {
        return std::make_unique<juce::SoftwareImageType>();
    }

private:
    juce::Image keepAlive;
    juce::uint8* data = nullptr;
    int lineStride = 0, pixelStride = 0;
};
/** The software renderer keeps the image it draws into, its current translation and its clip to
    itself; this reads them. Only a context that draws one to one by a whole-pixel translation,
    clipped to a list of rectangles covering all of `area`, is answered: bands may then draw
    straight into its image. */
struct SoftwareTarget : private juce::LowLevelGraphicsSoftwareRenderer
{
    static bool find (juce::Graphics& g, juce::Rectangle<int> area, juce::Image& image, juce::Point<int>& offset)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

        if (renderer == nullptr)
            return false;

        auto& state = *(renderer->*(&SoftwareTarget::stack));

        if (! state.transform.isOnlyTranslated || state.clip == nullptr || ! state.image.isValid())
            return false;

        using RectangleClip = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;
        const auto* clip = dynamic_cast<const RectangleClip*> (state.clip.get());
        const auto deviceArea = area + state.transform.offset;

        if (clip == nullptr || ! clip->clip.containsRectangle (deviceArea) || ! state.image.getBounds().contains (deviceArea))
            return false;

        image = state.image;
        offset = state.transform.offset;
        return true;
    }
};
} // namespace

BandedFrame::BandedFrame (int threads, int bandsPerThread, int minimumRowsPerBand)
    : bands ((size_t) (juce::jlimit (1, 64, threads) * juce::jlimit (1, 8, bandsPerThread))),
      numThreads (juce::jlimit (1, 64, threads)),
      minimumRows (juce::jmax (1, minimumRowsPerBand))
{
}

BandedFrame::~BandedFrame() = default;

void BandedFrame::paintOneBand (int bandIndex, bool clearFirst, const std::function<void (juce::Graphics&, Band&)>& paintBand)
{
    auto& band = bands[(size_t) bandIndex];
    const auto& rows = band.rows;

    if (clearFirst)
        band.image.clear (rows + band.pixelOffset);

    juce::Graphics g (band.image);
    g.setOrigin (band.pixelOffset);
    g.reduceClipRegion (rows);
    paintBand (g, band);
}

void BandedFrame::placeBands (int count, int height)
{
    // A new height starts from rows that all cost the same: bands of equal height.
    if ((int) rowCost.size() != height)
    {
        rowCost.assign ((size_t) height, 1.0);
        learnedOnce = false;
    }

    bandTops.assign ((size_t) count + 1, 0);
    expectedCost.assign ((size_t) count, 0.0);
    measuredCost.assign ((size_t) count, 0.0);
    bandTops.back() = height;

    const auto total = std::accumulate (rowCost.begin(), rowCost.end(), 0.0);
    auto row = 0;
    auto sum = 0.0; // the cost of the rows above `row`

    for (int i = 1; i < count; ++i)
    {
        // The first row past an equal share of the cost, each band keeping at least its
        // minimum and leaving the minimum to every band below.
        const auto share = total * i / count;

        while (row < height && sum + rowCost[(size_t) row] <= share)
            sum += rowCost[(size_t) row++];

        const auto cut = juce::jlimit (bandTops[(size_t) i - 1] + minimumRows, height - (count - i) * minimumRows, row);

        for (; row < cut; ++row)
            sum += rowCost[(size_t) row];

        for (; row > cut; --row)
            sum -= rowCost[(size_t) row - 1];

        bandTops[(size_t) i] = cut;
    }

    for (int i = 0; i < count; ++i)
        expectedCost[(size_t) i] = std::accumulate (rowCost.begin() + bandTops[(size_t) i], rowCost.begin() + bandTops[(size_t) i + 1], 0.0);
}

void BandedFrame::learnRowCosts (int count)
{
    // Each row's cost, as the time of its band spread evenly over the band's rows, half from
    // this frame and half from the ones before: a frame differs little from the last, and a band
    // that lost its thread for a moment to another process does not throw the next split far off.
    for (int i = 0; i < count; ++i)
    {
        const auto top = bandTops[(size_t) i], bottom = bandTops[(size_t) i + 1];
        const auto perRow = juce::jmax (1.0e-6, measuredCost[(size_t) i]) / (double) (bottom - top);

        for (auto row = top; row < bottom; ++row)
            rowCost[(size_t) row] = learnedOnce ? 0.5 * (rowCost[(size_t) row] + perRow) : perRow;
    }

    learnedOnce = true;
}

void BandedFrame::draw (juce::Graphics& g, juce::Rectangle<int> region,
                        const std::function<void (juce::Graphics&, Band&)>& paintBand)
{
    draw (g, region, std::vector<PaintBand> { paintBand }, 0, {});
}

void BandedFrame::draw (juce::Graphics& g, juce::Rectangle<int> region, const std::vector<PaintBand>& stages,
                        int sideJobCount, const std::function<void (int)>& sideJob)
{
    sideJobCount = juce::jmax (0, sideJobCount);

    if (region.isEmpty() || stages.empty())
    {
        for (int i = 0; i < sideJobCount; ++i)
            sideJob (i);

        return;
    }

    const auto count = juce::jlimit (1, (int) bands.size(), region.getHeight() / minimumRows);
    const auto w = region.getWidth(), h = region.getHeight();

    // Straight into the context's own image when it can be reached: no copy, and every pixel
    // lands where the context itself would put it. Otherwise into a picture that keeps the
    // caller's user coordinates as its pixel coordinates (from the origin, not the region's
    // corner), so that positions round as they would drawn into an image in the caller's place.
    juce::Image target;
    juce::Point<int> offset;
    const auto direct = SoftwareTarget::find (g, region, target, offset);

    if (! direct)
    {
        offset = { region.getX() < 0 ? -region.getX() : 0, region.getY() < 0 ? -region.getY() : 0 };
        const auto pictureWidth = region.getRight() + offset.x, pictureHeight = region.getBottom() + offset.y;

        if (! picture.isValid() || picture.getWidth() != pictureWidth || picture.getHeight() != pictureHeight)
            picture = juce::Image (juce::Image::ARGB, pictureWidth, pictureHeight, false, juce::SoftwareImageType());

        target = picture;
    }
    else
    {
        picture = {};
    }

    placeBands (count, h);

    for (int i = 0; i < count; ++i)
    {
        auto& band = bands[(size_t) i];
        const auto top = bandTops[(size_t) i], bottom = bandTops[(size_t) i + 1];
        band.rows = { region.getX(), region.getY() + top, w, bottom - top };
        band.pixelOffset = offset;
        band.image = juce::Image (new BorrowedPixels (target));
    }

    // Bands are taken in turn by whichever thread is free, the costliest expected first, so the
    // last ones to start are short and no thread is left with a long band while the others wait.
    // The order changes only who paints a band, never what it paints. The side jobs are taken
    // before any band: they are the longest, and the next stage waits for them. A band's cost is
    // that of all its stages.
    order.resize ((size_t) count);
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(), [this] (int a, int b) { return expectedCost[(size_t) a] > expectedCost[(size_t) b]; });

    for (size_t stage = 0; stage < stages.size(); ++stage)
    {
        const auto jobs = stage == 0 ? sideJobCount : 0;

        WorkerPool::shared().forEach (jobs + count, numThreads,
                                      [this, clearFirst = ! direct && stage == 0, &paint = stages[stage], &sideJob, jobs, stage] (int index)
        {
            if (index < jobs)
            {
                sideJob (index);
                return;
            }

            const auto band = order[(size_t) (index - jobs)];
            const auto start = threadCpuSeconds();
            paintOneBand (band, clearFirst, paint);
            const auto spent = threadCpuSeconds() - start;
            measuredCost[(size_t) band] = stage == 0 ? spent : measuredCost[(size_t) band] + spent;
        });
    }

    learnRowCosts (count);

    // The bands' views hold the target only while it is drawn.
    for (auto& band : bands)
        band.image = {};

    if (! direct)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.drawImageAt (picture.getClippedImage (region + offset), region.getX(), region.getY());
    }
}
} // namespace zov
