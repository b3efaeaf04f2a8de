#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace zov
{
/**
    Draws a picture as horizontal bands at once: bands are painted side by side on the calling
    thread and the process's worker threads (WorkerPool), each band clipped
    to its rows, straight into the image of the caller's software context when that can be
    reached, else into the rows it holds of one shared picture that is then drawn into the
    caller's context. Every band sees the pixels at the same places (only its clip differs), so
    coordinates round alike in every band. The painting function is called for every band at
    the same time, so whatever it shares between calls must be read-only or guarded; each band
    brings its own scratch buffer for that purpose.
    The threads are the process's, shared with every other banded frame and blur.
*/
class BandedFrame
{
public:
    struct Band
    {
        juce::Image image;          // the pixels drawn into, seen through this band's own image object
        juce::Image fillScratch;    // a scratch buffer for this band's painting alone
        juce::Rectangle<int> rows;  // the part of the region this band holds, in user coordinates
        juce::Point<int> pixelOffset; // image pixel = user point + pixelOffset
    };

    /** Up to numThreads (1..64, the calling thread among them, no more than the worker pool
        has) paint up to numThreads * bandsPerThread bands, each at least minimumRows rows high. */
    BandedFrame (int numThreads, int bandsPerThread, int minimumRows);
    ~BandedFrame();

    int getNumBands() const noexcept { return (int) bands.size(); }

    /** Paints region (in g's user coordinates) band by band with paintBand, then draws the bands
        into g. paintBand gets a context whose user coordinates are g's, clipped to the band, and
        the band it draws into. */
    void draw (juce::Graphics& g, juce::Rectangle<int> region,
               const std::function<void (juce::Graphics&, Band&)>& paintBand);

    using PaintBand = std::function<void (juce::Graphics&, Band&)>;

    /** As draw, with every band painted in turn by each of stages (each stage starting on a
        fresh context of the band, as the first), a stage starting once every band is through
        the one before. Alongside the first stage, and before its bands, sideJobs (0 ..
        sideJobCount - 1) run on the same threads, and are done before the second stage starts:
        work that later stages need, made while the threads would otherwise wait for it. */
    void draw (juce::Graphics& g, juce::Rectangle<int> region, const std::vector<PaintBand>& stages,
               int sideJobCount, const std::function<void (int)>& sideJob);

private:
    void paintOneBand (int bandIndex, bool clearFirst, const std::function<void (juce::Graphics&, Band&)>& paintBand);

    /** The picture's pixels; each band draws into them through an image object of its own,
        since an image's change notifications may only come from one thread at a time. */
    juce::Image picture;
    std::vector<Band> bands;
    int numThreads;
    int minimumRows;

    /** Bands split the rows by what they cost to paint in the frames before, so that each band
        takes about as long as the others: a layer crowded with detail in a few rows (a tall
        spectrum of dots, a block of glowing text) is then shared by several bands, while the
        plain rows go to few. Where the rows are cut changes only who paints a pixel, never what
        it shows. */
    void placeBands (int count, int height);
    void learnRowCosts (int count);

    std::vector<double> rowCost;      // each row's share of a frame's painting time, region-relative
    std::vector<int> bandTops;        // the first row of each band, and the region's height at the end
    std::vector<double> expectedCost; // each band's rows' cost as expected before it is painted
    std::vector<double> measuredCost; // what each band took, written by the thread that painted it
    std::vector<int> order;           // the bands in the order they are handed out
    bool learnedOnce = false;

    JUCE_DECLARE_NON_COPYABLE (BandedFrame)
};
} // namespace zov
