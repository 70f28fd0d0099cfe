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

#if defined(__linux__)

void* allocateSlab() {
    // Twice the size, then the parts before and after the aligned slab go back.
    void* mapped =
        mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kSlabBytes - 1) & ~(std::uintptr_t{kSlabBytes} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + 2 * kSlabBytes;
    if (end > aligned + kSlabBytes)
        munmap(reinterpret_cast<void*>(aligned + kSlabBytes), end - aligned - kSlabBytes);
    void* slab = reinterpret_cast<void*>(aligned);
    // Only a hint: where huge pages are off or none is free, small pages back the slab.
    madvise(slab, kSlabBytes, MADV_HUGEPAGE);
    return slab;
}

void freeSlab(void* slab) {
    munmap(slab, kSlabBytes);
}

#else

void* allocateSlab() {
    return ::operator new (kSlabBytes, std::align_val_t{kSlabBytes});
}

void freeSlab(void* slab) {
    ::operator delete (slab, std::align_val_t{kSlabBytes});
}

#endif

}  // namespace qz
