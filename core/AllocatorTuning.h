#pragma once

namespace zov
{
/**
    Hands the memory that the C library's allocator holds free back to the system.

    glibc keeps freed memory for reuse, and once a large block has been freed it serves even
    large blocks from the heap, whose pages then stay resident after they are freed whenever
    anything smaller lives above them. A frame that once needed tens of megabytes for a moment
    (a long stroked path's edge table, a picture being scaled) so kept them for the life of the
    process: a 15-minute editor soak held 42 to 58 MB free and resident at 62 to 69 MB; released
    every 5 seconds it stayed at 25 to 41 MB. Only the whole free pages inside the heaps go back;
    glibc leaves the free end of another thread's arena to that thread's own frees.

    Takes a few milliseconds on a heap of tens of megabytes; does nothing where the C library is
    not glibc.
*/
void releaseFreedMemory();

/**
    Caps the C library's allocator at two arenas for the whole process. Call it before any thread
    allocates: only the standalone program (which owns its process) and tools that stand in for it
    do so; a plug-in never changes its host's allocator.

    glibc gives each thread that allocates under contention an arena of its own and keeps the
    free end of that arena for the thread, grown to the largest frame it ever drew. The frame's
    band workers so held 4 to 6 MB each and the editor's memory crept by about 24 MB over a
    15-minute soak; with two shared arenas freed memory is reused across threads and the soak
    stays flat, at a cost of about a millisecond per frame. Does nothing where the C library is
    not glibc.
*/
void shareAllocatorArenas();
} // namespace zov
