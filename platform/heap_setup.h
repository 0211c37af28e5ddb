#pragma once
// How the process's allocator is set up before any work starts.

// Large blocks come from the heap and go back to it, not to mappings of their own.
// A job's encoders hold a few hundred blocks of a few hundred kilobytes; unmapped one
// by one while the encoders' threads live, each costs every processor those threads ran
// on a flush of its address cache, and the job's end waits for all of them. Kept on the
// heap, they are reused by the next job, and what is left goes back at once at the end.
// The heap grows in large steps, so that those blocks do not each cost a system call.
void KeepLargeBlocksOnTheHeap();
