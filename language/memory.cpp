// Returning freed memory, and slabs: the C library's allocator keeps freed pages unless asked,
// and backs its memory with small pages.
#include "language/memory.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ where the C library is glibc
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qz {

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

std::size_t wholeSlabs(std::size_t bytes) {
    return (bytes + kSlabBytes - 1) / kSlabBytes * kSlabBytes;
}

}  // namespace

#if defined(__linux__)

void* allocateSlabs(std::size_t bytes) {
    const std::size_t size = wholeSlabs(bytes);
    // One slab more, then the parts before and after the aligned run go back.
    const std::size_t mappedSize = size + kSlabBytes;
    void* mapped =
        mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kSlabBytes - 1) & ~(std::uintptr_t{kSlabBytes} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + mappedSize;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    void* slabs = reinterpret_cast<void*>(aligned);
    // Only a hint: where huge pages are off or none is free, small pages back the slabs.
    madvise(slabs, size, MADV_HUGEPAGE);
    return slabs;
}

void freeSlabs(void* start, std::size_t bytes) {
    munmap(start, wholeSlabs(bytes));
}

#else

void* allocateSlabs(std::size_t bytes) {
    return ::operator new (wholeSlabs(bytes), std::align_val_t{kSlabBytes});
}

void freeSlabs(void* start, std::size_t) {
    ::operator delete (start, std::align_val_t{kSlabBytes});
}

#endif

void* allocateSlab() {
    return allocateSlabs(kSlabBytes);
}

void freeSlab(void* slab) {
    freeSlabs(slab, kSlabBytes);
}

}  // namespace qz
