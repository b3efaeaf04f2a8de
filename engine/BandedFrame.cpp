/*
 * Paints one region of a frame in horizontal bands at once, then draws the whole result into the
 * caller's graphics. The constructor starts one worker thread per band past the first; draw paints
 * band 0 itself. Each draw publishes the paint function, the band count and a new generation
 * number under the lock, then waits until `pending` falls to zero. All bands paint into one shared
 * picture through `BorrowedPixels` views, each clipped to its own rows, so no band touches
 * another's pixels.
 */
#include "engine/BandedFrame.h"

namespace zov
{
namespace
{
/** Pixels owned by another image, seen as an image of their own. */
class BorrowedPixels : public juce::ImagePixelData
{
public:
    // Holding `keepAlive` keeps the owner's pixel memory alive while this view points into it.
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
        // For x = 2, y = 3, pixelStride 4 and lineStride 400, the offset is 8 + 1200 = 1208 bytes,
        // and size counts the bytes from there to the end.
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
        // The clone copies the owner's pixels, so it no longer shares them.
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
} // namespace

// Between 1 and 16 bands; workers are created only for bands 1 and up.
BandedFrame::BandedFrame (int numBands, int minimumRowsPerBand)
    : bands ((size_t) juce::jlimit (1, 16, numBands)),
      minimumRows (juce::jmax (1, minimumRowsPerBand))
{
    // Band 0 is painted by the calling thread.
    for (int i = 1; i < (int) bands.size(); ++i)
        workers.emplace_back ([this, i] { workerLoop (i); });
}

BandedFrame::~BandedFrame()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Set under the lock so a worker's wait predicate cannot miss it.
        quitting = true;
    }

    wake.notify_all();

    for (auto& worker : workers)
        worker.join();
}

void BandedFrame::workerLoop (int bandIndex)
{
    juce::uint64 seen = 0;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> hold (lock);
            // A worker paints at most once per generation, since it waits for a number it has not
            // yet seen.
            wake.wait (hold, [&] { return quitting || generation != seen; });

            if (quitting)
                return;

            seen = generation;

            // A band unused in this draw is not counted in `pending`, so it must not decrement it.
            if (bandIndex >= usedBands)
                continue;
        }

        paintOneBand (bandIndex);

        {
            const std::lock_guard<std::mutex> hold (lock);
            --pending;
        }

        finished.notify_one();
    }
}

void BandedFrame::paintOneBand (int bandIndex)
{
    auto& band = bands[(size_t) bandIndex];
    const auto& rows = band.rows;

    // Only this band's rows are cleared, shifted into picture coordinates.
    band.image.clear (rows + band.pixelOffset);

    juce::Graphics g (band.image);
    g.setOrigin (band.pixelOffset);
    g.reduceClipRegion (rows);
    (*currentPaint) (g, band);
}

void BandedFrame::draw (juce::Graphics& g, juce::Rectangle<int> region,
                        const std::function<void (juce::Graphics&, Band&)>& paintBand)
{
    if (region.isEmpty())
        return;

    // Height 100 with minimumRows 30 gives 3 bands; height 10 gives 0, raised to 1.
    const auto count = juce::jlimit (1, (int) bands.size(), region.getHeight() / minimumRows);
    const auto w = region.getWidth(), h = region.getHeight();

    // The picture keeps the caller's user coordinates as its pixel coordinates (from the origin,
    // not from the region's corner), so that every position rounds as it would drawn straight
    // into an image in the caller's place.
    const juce::Point<int> offset (region.getX() < 0 ? -region.getX() : 0, region.getY() < 0 ? -region.getY() : 0);
    // Region x = -5, y = 10, 20 x 30 gives offset (5, 0) and a 20 x 40 picture.
    const auto pictureWidth = region.getRight() + offset.x, pictureHeight = region.getBottom() + offset.y;

    // A new picture means every band view must be rebuilt over it.
    if (! picture.isValid() || picture.getWidth() != pictureWidth || picture.getHeight() != pictureHeight)
    {
        picture = juce::Image (juce::Image::ARGB, pictureWidth, pictureHeight, false, juce::SoftwareImageType());

        for (auto& band : bands)
            band.image = juce::Image (new BorrowedPixels (picture));
    }

    for (int i = 0; i < count; ++i)
    {
        auto& band = bands[(size_t) i];
        // Height 100 in 3 bands splits at 0, 33, 66 and 100, so bands share no rows and leave no
        // gaps.
        const auto top = region.getY() + h * i / count;
        const auto bottom = region.getY() + h * (i + 1) / count;
        band.rows = { region.getX(), top, w, bottom - top };
        band.pixelOffset = offset;
    }

    {
        const std::lock_guard<std::mutex> hold (lock);
        currentPaint = &paintBand;
        usedBands = count;
        // Band 0 is painted on this thread, so only the workers are counted.
        pending = count - 1;
        ++generation;
    }

    wake.notify_all();
    paintOneBand (0);

    {
        std::unique_lock<std::mutex> hold (lock);
        finished.wait (hold, [this] { return pending == 0; });
        // Cleared because `paintBand` belongs to the caller and ends with this call.
        currentPaint = nullptr;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImageAt (picture.getClippedImage (region + offset), region.getX(), region.getY());
}
} // namespace zov
