#pragma once
// Heap settings for a process that draws frames.
//
// Every frame the renderer hands the GL driver a fresh vertex buffer, and the driver
// (llvmpipe) allocates and frees its own vertex stores per draw: megabytes a frame in a
// scene of thousands of sprites. glibc gives blocks that size back to the kernel as soon as
// they are freed and takes them back next frame page by page, so every frame paid hundreds
// of page faults, whose cost swings widely on a busy or virtual machine.

namespace ge2d::platform {

// Keeps freed memory in the process for reuse: blocks up to 32 MB come from the heap, and
// the heap is not trimmed until 256 MB lie free at its top. Called before a GL context is
// made; once is enough, later calls do nothing. Returns false when the C library refused.
bool keepFreedMemoryForFrames();

}  // namespace ge2d::platform
