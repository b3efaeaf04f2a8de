#include "core/AllocatorTuning.h"

// The standalone program owns its process: its allocator is set up before main, and so before
// the framework or the frame's band workers start any thread.
namespace
{
const bool arenasShared = (zov::shareAllocatorArenas(), true);
}
