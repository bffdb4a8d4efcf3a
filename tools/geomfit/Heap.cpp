// Heap preparation through glibc's malloc options and madvise (a no-op elsewhere); the peak from
// the process's status file.

#include "Heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace geomfit {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// The most memory prepared in advance, whatever the input (and never more than a quarter of the
// memory the system has free): beyond this pages are faulted in as they are used, as usual.
constexpr std::size_t kMaxPrepared = std::size_t{256} << 20;
// Blocks below the largest threshold glibc accepts for serving requests from the heap.
constexpr std::size_t kBlock = std::size_t{16} << 20;
constexpr int kMmapThreshold = 32 << 20;

}  // namespace

void PrepareHeap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    bytes = std::min(bytes, kMaxPrepared);
    const long freePages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (freePages > 0 && pageSize > 0) {
        bytes = std::min(bytes, static_cast<std::size_t>(freePages) / 4 * static_cast<std::size_t>(pageSize));
    }
    if (bytes < kHugePage) return;
    // Every allocation from the one main heap, whose freed memory stays for reuse: large blocks
    // would otherwise be fresh mappings each time, and each thread would grow its own heap.
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kMaxPrepared));
    mallopt(M_ARENA_MAX, 1);
    std::vector<void*> blocks;
    for (std::size_t grown = 0; grown < bytes;) {
        const std::size_t size = std::min(kBlock, bytes - grown + kHugePage);  // room to align
        void* block = std::malloc(size);
        if (block == nullptr) break;
        blocks.push_back(block);
        grown += size - kHugePage;
        const auto begin = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHugePage - 1);
        if (end <= begin) continue;
        void* at = reinterpret_cast<void*>(begin);
        madvise(at, end - begin, MADV_HUGEPAGE);
        madvise(at, end - begin, MADV_POPULATE_WRITE);
    }
    for (void* block : blocks) std::free(block);
#else
    (void)bytes;
#endif
}

double PeakMemoryMiB() {
    // The high-water mark of this program's own memory: unlike getrusage, it does not count
    // what the process held before it became this program (a large parent it was forked from).
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;  // in kB
    }
    return -1.0;
}

}  // namespace geomfit
