// A growable array kept in fixed-size blocks, for the lists one compile fills element by element.
//
// Elements never move, so growing never copies the array nor holds two copies of it at once;
// the last block is the only slack, and clear() releases every block in one go. A block is raw
// storage: an element is constructed when it is appended, never before.
#pragma once

#include <algorithm>
#include <cstddef>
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

template <class T, std::size_t kBlockBits = QZ_BLOCK_BITS>
class BlockArray {
    // Blocks are released without running destructors, and hold T at new's own alignment.
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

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

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        blocks_.clear();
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
        for (; released_ < whole; ++released_)
            if (!keep(released_)) blocks_[released_].reset();
    }

  private:
    void addBlock() {
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockSize * sizeof(T)));
        free_ = blocks_.back().get();
        blockEnd_ = free_ + kBlockSize * sizeof(T);
    }
    std::byte* storage(std::size_t index) {
        return blocks_[index >> kBlockBits].get() + (index & (kBlockSize - 1)) * sizeof(T);
    }
    T* address(std::size_t index) { return std::launder(reinterpret_cast<T*>(storage(index))); }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t size_ = 0;
    std::size_t released_ = 0;   // blocks freed by releaseBefore, from the first on
    std::byte* free_ = nullptr;  // where the next element goes in the last block
    std::byte* blockEnd_ = nullptr;
};

}  // namespace qz
