// Time and peak memory of decoding JPEGs that make the decoder pass over a large picture many
// times: progressive files with many (empty) scans, and ordinary progressive photos at the size
// limit for comparison. Run one case per process so the peak memory belongs to it:
//   jpeg_scan_bench scans <width> <height> <components> <scans> <huffman|arithmetic>
//   jpeg_scan_bench photo <width> <height> <progressive|baseline>
// (then /usr/bin/time -v for the peak).

#include "engine/ImageDecoder.h"
#include "tests/support/SampleImages.h"
#include "tests/support/ScanHeavyJpeg.h"

#include <cstdio>
#include <jpeglib.h>

#include <sys/resource.h>

namespace
{
juce::MemoryBlock writePhoto (int width, int height, bool progressive)
{
    juce::Random random (1);

    return zov::samples::compressJpeg (width, height, 3, JCS_RGB,
        [progressive] (jpeg_compress_struct& info)
        {
            jpeg_set_quality (&info, 90, TRUE);

            if (progressive)
                jpeg_simple_progression (&info);
        },
        [&] (int y, JSAMPLE* row)
        {
            for (int x = 0; x < width; ++x)
            {
                // Gradients with noise: detail in every block, as in a photo.
                row[(size_t) x * 3] = (JSAMPLE) ((x / 7 + random.nextInt (40)) & 0xff);
                row[(size_t) x * 3 + 1] = (JSAMPLE) ((y / 5 + random.nextInt (40)) & 0xff);
                row[(size_t) x * 3 + 2] = (JSAMPLE) (((x + y) / 11 + random.nextInt (40)) & 0xff);
            }
        });
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    juce::MemoryBlock bytes;

    if (args.size() == 6 && args[0] == "scans")
        bytes = zov::samples::writeScanHeavyJpeg (args[1].getIntValue(), args[2].getIntValue(), args[3].getIntValue(),
                                                  args[4].getIntValue(), args[5] == "arithmetic");
    else if (args.size() == 4 && args[0] == "photo")
        bytes = writePhoto (args[1].getIntValue(), args[2].getIntValue(), args[3] == "progressive");
    else
    {
        std::fprintf (stderr, "usage: jpeg_scan_bench scans <w> <h> <components> <scans> <huffman|arithmetic>\n"
                              "       jpeg_scan_bench photo <w> <h> <progressive|baseline>\n");
        return 2;
    }

    // The background layer's size: the decoder reduces large pictures while decoding.
    for (const auto minLongSide : { 0, 2560 })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto image = zov::ImageDecoder::decode (bytes.getData(), bytes.getSize(), minLongSide);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        std::printf ("%s, %zu bytes, long side asked %d: %s in %.3f s\n", args.joinIntoString (" ").toRawUTF8(),
                     bytes.getSize(), minLongSide,
                     image.isValid() ? (juce::String (image.getWidth()) + " x " + juce::String (image.getHeight())).toRawUTF8() : "refused",
                     seconds);
    }

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    std::printf ("peak resident memory %.0f MB\n", (double) usage.ru_maxrss / 1024.0);
    return 0;
}
