// The allocator's free memory, handed back to the system.
#pragma once

namespace qz {

// A large compile frees its lists block by block; the allocator would keep those pages
// resident for itself, beside the large new allocations that come after (the code image and
// the machine's copy of it), which cannot use them.
void returnFreedMemory();

}  // namespace qz
