// A growable array kept in fixed-size blocks, for the lists one compile fills element by element.
//
// Elements never move, so growing never copies the array nor holds two copies of it at once;
// the last block is the only slack, and clear() releases every block in one go. A block is raw
// storage: an element is constructed when it is appended, never before.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "language/memory.h"

namespace qz {

// The sanitizer trees build with blocks of four (QZ_SMALL_BLOCKS), so that even a small
// program crosses blocks and frees them behind its readers.
#ifndef QZ_BLOCK_BITS
#define QZ_BLOCK_BITS 12
#endif

// kFindable: the array can tell an element's index from its address (indexOf), at the cost of
// an index of its blocks by address.
template <class T, std::size_t kBlockBits = QZ_BLOCK_BITS, bool kFindable = false>
class BlockArray {
    // Blocks are released without running destructors, and hold T at new's own alignment.
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
    static constexpr std::size_t kBlockBytes = kBlockSize * sizeof(T);
    // The first blocks are allocated at a power of two, so that the blocks one list frees (the
    // tokens behind the parser) fit the blocks the next list makes (the syntax nodes) and the
    // memory is used again; the part beyond kBlockBytes is never touched.
    static constexpr std::size_t kAllocatedBytes = std::bit_ceil(kBlockBytes);
    // A list longer than that takes its further blocks from slabs (language/memory.h), packed
    // without gaps, since a slab's pages are all resident once touched. Blocks of a few
    // elements (the sanitizer trees') never do: each is its own allocation there, so that a
    // read of a released one is seen.
    static constexpr std::size_t kHeapBlocks = 16;
    static constexpr bool kUsesSlabs = kBlockBytes >= (std::size_t{16} << 10);
    static constexpr std::size_t kBlocksPerSlab = kUsesSlabs ? kSlabBytes / kBlockBytes : 1;
    // Blocks below this number are allocations of their own.
    static constexpr std::size_t kOwnBlocks = kUsesSlabs ? kHeapBlocks : SIZE_MAX;

    BlockArray() = default;
    BlockArray(const BlockArray&) = delete;
    BlockArray& operator=(const BlockArray&) = delete;
    BlockArray(BlockArray&& other) noexcept { take(other); }
    BlockArray& operator=(BlockArray&& other) noexcept {
        if (this != &other) {
            clear();
            take(other);
        }
        return *this;
    }
    ~BlockArray() { clear(); }

    T& operator[](std::size_t index) { return *address(index); }
    const T& operator[](std::size_t index) const {
        return *const_cast<BlockArray*>(this)->address(index);
    }

    // Appends a copy of value and returns the element, whose address stays valid until clear().
    T& push_back(const T& value) { return emplace_back(value); }
    // Appends T{parts...} made in its place, so that a record is written once, not copied in.
    template <class... Parts>
    T& emplace_back(Parts&&... parts) {
        // The free end of the last block is kept at hand: appends are the lists' hot path.
        if (free_ == blockEnd_) addBlock();
        T* element = ::new (static_cast<void*>(free_)) T{std::forward<Parts>(parts)...};
        free_ += sizeof(T);
        ++size_;
        return *element;
    }

    // The index of an element by its address. Elements are nearly always looked up just after
    // they were made, so the last block is tried before the index of the blocks.
    std::size_t indexOf(const T* element) const requires kFindable {
        const auto* at = reinterpret_cast<const std::byte*>(element);
        const std::size_t last = blocks_.size() - 1;
        const std::byte* lastStart = blocks_[last];
        if (std::greater_equal<>()(at, lastStart) && std::less<>()(at, lastStart + kBlockBytes))
            return (last << kBlockBits) + static_cast<std::size_t>(at - lastStart) / sizeof(T);
        auto found = byAddress_.upper_bound(at);
        --found;  // the block that starts last at or before the element
        return (found->second << kBlockBits) +
               static_cast<std::size_t>(at - found->first) / sizeof(T);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        for (std::size_t block = 0; block < blocks_.size() && block < kOwnBlocks; ++block)
            if (blocks_[block] != nullptr) ::operator delete[](blocks_[block]);
        for (void* slab : slabs_)
            if (slab != nullptr) freeSlab(slab);
        blocks_.clear();
        slabs_.clear();
        slabReleased_.clear();
        byAddress_.clear();
        released_ = 0;
        size_ = 0;
        free_ = blockEnd_ = nullptr;
    }

    // Frees the blocks whose elements all stand before index, so that a list read front to back
    // need not be held whole; those elements must not be read again. The last block stays, and
    // so do the places of the rest.
    void releaseBefore(std::size_t index) {
        releaseBefore(index, [](std::size_t) { return false; });
    }
    // The same, keeping the blocks for which keep(block number) holds.
    template <class Keep>
    void releaseBefore(std::size_t index, Keep&& keep) {
        if (blocks_.empty()) return;
        const std::size_t whole = std::min(index >> kBlockBits, blocks_.size() - 1);
        for (; released_ < whole; ++released_) {
            if (keep(released_)) continue;
            // A freed block's addresses may come back as a new block's.
            if constexpr (kFindable) byAddress_.erase(blocks_[released_]);
            releaseBlock(released_);
        }
    }

  private:
    // Moves other's blocks here and leaves other empty; this one holds none.
    void take(BlockArray& other) noexcept {
        blocks_ = std::move(other.blocks_);
        slabs_ = std::move(other.slabs_);
        slabReleased_ = std::move(other.slabReleased_);
        byAddress_ = std::move(other.byAddress_);
        size_ = std::exchange(other.size_, 0);
        released_ = std::exchange(other.released_, 0);
        free_ = std::exchange(other.free_, nullptr);
        blockEnd_ = std::exchange(other.blockEnd_, nullptr);
        other.blocks_.clear();
        other.slabs_.clear();
        other.slabReleased_.clear();
        other.byAddress_.clear();
    }
    void addBlock() {
        const std::size_t block = blocks_.size();
        std::byte* start = nullptr;
        if (block < kOwnBlocks) {
            start = static_cast<std::byte*>(::operator new[](kAllocatedBytes));
        } else {
            const std::size_t inSlab = (block - kHeapBlocks) % kBlocksPerSlab;
            if (inSlab == 0) {
                slabs_.push_back(allocateSlab());
                slabReleased_.push_back(0);
            }
            start = static_cast<std::byte*>(slabs_.back()) + inSlab * kBlockBytes;
        }
        blocks_.push_back(start);
        free_ = start;
        blockEnd_ = free_ + kBlockBytes;
        if constexpr (kFindable) byAddress_.emplace(free_, block);
    }
    // A slab goes once all its blocks have gone, kept ones and the last block included.
    void releaseBlock(std::size_t block) {
        if (block < kOwnBlocks) {
            ::operator delete[](blocks_[block]);
        } else {
            const std::size_t slab = (block - kHeapBlocks) / kBlocksPerSlab;
            if (++slabReleased_[slab] == kBlocksPerSlab) {
                freeSlab(slabs_[slab]);
                slabs_[slab] = nullptr;
            }
        }
        blocks_[block] = nullptr;
    }
    std::byte* storage(std::size_t index) {
        return blocks_[index >> kBlockBits] + (index & (kBlockSize - 1)) * sizeof(T);
    }
    T* address(std::size_t index) { return std::launder(reinterpret_cast<T*>(storage(index))); }

    // Block starts; null once released. The first kHeapBlocks are allocations of their own,
    // the rest lie in slabs_ in order.
    std::vector<std::byte*> blocks_;
    std::vector<void*> slabs_;  // null once freed
    std::vector<std::uint32_t> slabReleased_;
    std::size_t size_ = 0;
    // Block numbers by their blocks' first bytes; kept only when kFindable.
    std::map<const std::byte*, std::size_t, std::less<>> byAddress_;
    std::size_t released_ = 0;   // blocks freed by releaseBefore, from the first on
    std::byte* free_ = nullptr;  // where the next element goes in the last block
    std::byte* blockEnd_ = nullptr;
};

}  // namespace qz
