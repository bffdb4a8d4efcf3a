#pragma once
// Preparing the process heap for a command that is about to allocate a lot at once, and reading
// how much memory the process took.
//
// On virtual machines a first touch of a 4 KiB page can cost some ten microseconds (measured:
// 11 us), so a command that builds tens of megabytes of runs, fits and output text spends a
// good part of its time in page faults. Asking for the memory up front, backed by huge pages
// and populated in one call, costs a fraction of that; on hosts where faults are cheap it does
// no harm. Nothing here changes what a program computes.

#include <cstddef>

namespace geomfit {

/// Grows the heap by about `bytes`, populated at once where the system allows it, and keeps
/// freed memory in the heap for reuse. Large allocations then come from that memory too, and
/// all threads allocate from it. Call once, early, before other threads start.
void PrepareHeap(std::size_t bytes);

/// The most memory the process has held resident since it started this program, in MiB; -1
/// where the system does not say.
double PeakMemoryMiB();

}  // namespace geomfit
