// A growable array kept in fixed-size blocks, for the lists one compile fills element by element.
//
// Elements never move, so growing never copies the array nor holds two copies of it at once;
// the last block is the only slack, and clear() releases every block in one go.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qz {

template <class T, std::size_t kBlockBits = 12>
class BlockArray {
  public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

    T& operator[](std::size_t index) {
        return blocks_[index >> kBlockBits][index & (kBlockSize - 1)];
    }
    const T& operator[](std::size_t index) const {
        return blocks_[index >> kBlockBits][index & (kBlockSize - 1)];
    }

    // Appends a copy of value and returns the element, whose address stays valid until clear().
    T& push_back(const T& value) {
        if (size_ == blocks_.size() * kBlockSize)
            blocks_.push_back(std::make_unique<T[]>(kBlockSize));
        T& element = (*this)[size_++];
        element = value;
        return element;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }

  private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace qz
