#include "engine/raster/BandedFrame.h"
#include "engine/raster/WorkerPool.h"

namespace zov
{
namespace
{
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

    for (int i = 0; i < count; ++i)
    {
        auto& band = bands[(size_t) i];
        const auto top = region.getY() + h * i / count;
        const auto bottom = region.getY() + h * (i + 1) / count;
        band.rows = { region.getX(), top, w, bottom - top };
        band.pixelOffset = offset;
        band.image = juce::Image (new BorrowedPixels (target));
    }

    // Bands are taken in turn by whichever thread is free, so a band crowded with detail does
    // not hold up the others. The side jobs are taken first: they are the longest, and the
    // next stage waits for them.
    WorkerPool::shared().forEach (sideJobCount + count, numThreads,
                                  [this, clearFirst = ! direct, &stages, &sideJob, sideJobCount] (int index)
    {
        if (index < sideJobCount)
            sideJob (index);
        else
            paintOneBand (index - sideJobCount, clearFirst, stages.front());
    });

    for (size_t stage = 1; stage < stages.size(); ++stage)
    {
        WorkerPool::shared().forEach (count, numThreads, [this, &stages, stage] (int index)
        {
            paintOneBand (index, false, stages[stage]);
        });
    }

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
