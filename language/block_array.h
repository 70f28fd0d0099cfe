// A growable array kept in fixed-size blocks, for the lists one compile fills element by element.
//
// Elements never move, so growing never copies the array nor holds two copies of it at once;
// the last block is the only slack, and clear() releases every block in one go. A block is raw
// storage: an element is constructed when it is appended, never before.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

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
    // Blocks are allocated at a power of two, so that the blocks one list frees (the tokens
    // behind the parser) fit the blocks the next list makes (the syntax nodes) and the memory
    // is used again; the part beyond kBlockBytes is never touched.
    static constexpr std::size_t kAllocatedBytes = std::bit_ceil(kBlockBytes);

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
        const std::byte* lastStart = blocks_[last].get();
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
        blocks_.clear();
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
            if constexpr (kFindable) byAddress_.erase(blocks_[released_].get());
            blocks_[released_].reset();
        }
    }

  private:
    void addBlock() {
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kAllocatedBytes));
        free_ = blocks_.back().get();
        blockEnd_ = free_ + kBlockBytes;
        if constexpr (kFindable) byAddress_.emplace(free_, blocks_.size() - 1);
    }
    std::byte* storage(std::size_t index) {
        return blocks_[index >> kBlockBits].get() + (index & (kBlockSize - 1)) * sizeof(T);
    }
    T* address(std::size_t index) { return std::launder(reinterpret_cast<T*>(storage(index))); }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t size_ = 0;
    // Block numbers by their blocks' first bytes; kept only when kFindable.
    std::map<const std::byte*, std::size_t, std::less<>> byAddress_;
    std::size_t released_ = 0;   // blocks freed by releaseBefore, from the first on
    std::byte* free_ = nullptr;  // where the next element goes in the last block
    std::byte* blockEnd_ = nullptr;
};

}  // namespace qz
