#include <gtest/gtest.h>

#include "core/AllocatorTuning.h"

#include <juce_core/juce_core.h>

#include <cstdlib> // defines __GLIBC__ on that library
#include <cstring>
#include <thread>
#include <vector>

using namespace zov;

namespace
{
double residentMegabytes()
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

    return -1.0;
}

// What a drawing thread leaves behind: blocks of several pages, freed, each followed by a small
// block that stays, so the allocator cannot shrink the thread's arena at its end by itself.
TEST (AllocatorTuningTest, FreedMemoryOfAnotherThreadGoesBackToTheSystem)
{
   #if ! defined (__GLIBC__)
    GTEST_SKIP() << "only the GNU C library keeps freed memory this way";
   #endif

    if (residentMegabytes() < 0.0)
        GTEST_SKIP() << "no /proc/self/status";

    constexpr size_t blockSize = 64 * 1024, blockCount = 1024; // 64 MB, below the size that is mapped apart

    std::vector<char*> pins;
    std::thread worker ([&pins]
    {
        std::vector<char*> blocks;

        for (size_t i = 0; i < blockCount; ++i)
        {
            auto* block = new char[blockSize];
            std::memset (block, 1, blockSize); // touched, so resident
            blocks.push_back (block);
            pins.push_back (new char[64]);
        }

        for (auto* block : blocks)
            delete[] block;
    });
    worker.join();

    const auto before = residentMegabytes();
    releaseFreedMemory();
    const auto after = residentMegabytes();

    EXPECT_GT (before - after, 32.0) << "resident " << before << " MB before, " << after << " MB after";

    for (auto* pin : pins)
        delete[] pin;
}
} // namespace
