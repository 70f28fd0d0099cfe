// The allocator's free memory, handed back to the system, and slabs for large lists.
#pragma once

#include <cstddef>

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

}  // namespace qz
