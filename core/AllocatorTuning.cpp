#include "core/AllocatorTuning.h"

#include <cstdlib> // defines __GLIBC__ on that library

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace zov
{
void releaseFreedMemory()
{
   #if defined (__GLIBC__)
    // Every arena, and every whole free page inside them, not only the ends of the heaps.
    malloc_trim (0);
   #endif
}

void shareAllocatorArenas()
{
   #if defined (__GLIBC__)
    mallopt (M_ARENA_MAX, 2);
   #endif
}
} // namespace zov
