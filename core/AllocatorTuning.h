#pragma once

namespace zov
{
/**
    Hands the memory that the C library's allocator holds free back to the system.

    The frame is drawn in bands on worker threads, and glibc gives every thread that allocates an
    arena of its own. An arena keeps what its thread freed (the paths and edge tables of every
    band, every frame) for that thread alone and returns only a free stretch at its very end, so
    the program's resident size grew with the largest frame each thread had drawn and kept
    creeping (a 5-minute editor soak: 27 MB held free after a minute, 39 MB after six). Capping
    the arenas instead made the drawing threads wait on each other (2 ms more per frame of the
    editor's canvas), so the free pages are given back from time to time instead; they are
    faulted in again only by the frames that need them.

    Takes a few milliseconds on a heap of tens of megabytes; does nothing where the C library is
    not glibc.
*/
void releaseFreedMemory();
} // namespace zov
