// The allocator's free memory, handed back to the system, and slabs for large lists.
#pragma once

#include <cstddef>
#include <memory>

namespace qz {

// A large compile frees its lists block by block; the allocator would keep those pages
// resident for itself, beside the large new allocations that come after (the code image and
// the machine's copy of it), which cannot use them.
void returnFreedMemory();

// A slab: kSlabBytes at an address aligned to kSlabBytes, which the system may back with one
// huge page. A list of a large program touches every page it takes, one page fault each; a
// huge page takes one fault for 512 of them. Throws std::bad_alloc when none can be had.
inline constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
void* allocateSlab();
void freeSlab(void* slab);

// The same for one array of bytes bytes, in whole slabs; free it with the same size.
void* allocateSlabs(std::size_t bytes);
void freeSlabs(void* start, std::size_t bytes);

// An allocator for the few arrays as long as a large program (the machine's copy of its code):
// arrays of several slabs take slabs, smaller ones the ordinary heap.
template <class T>
struct LargeArrayAllocator {
    using value_type = T;
    static constexpr std::size_t kLargeBytes = 2 * kSlabBytes;

    LargeArrayAllocator() = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBytes) return std::allocator<T>().allocate(count);
        return static_cast<T*>(allocateSlabs(bytes));
    }
    void deallocate(T* start, std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBytes) return std::allocator<T>().deallocate(start, count);
        freeSlabs(start, bytes);
    }
    template <class U>
    bool operator==(const LargeArrayAllocator<U>&) const {
        return true;
    }
};

}  // namespace qz
