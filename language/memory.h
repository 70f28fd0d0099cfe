// The allocator's free memory, handed back to the system, and slabs for large lists.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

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

// A fixed-size array of plain records, zeroed, for the few arrays as long as a large program
// (the machine's copy of its code): one of several slabs' size takes slabs, a smaller one the
// ordinary heap.
template <class T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    static constexpr std::size_t kLargeBytes = 2 * kSlabBytes;

    LargeArray() = default;
    explicit LargeArray(std::size_t count) : size_(count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes == 0) return;
        // Fresh slabs read as zeros already; calloc clears what it does not map afresh.
        void* start = bytes >= kLargeBytes ? allocateSlabs(bytes) : std::calloc(count, sizeof(T));
        if (start == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(start);
    }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    LargeArray(LargeArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    LargeArray& operator=(LargeArray&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~LargeArray() { release(); }

    std::size_t size() const { return size_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t index) { return data_[index]; }
    const T& operator[](std::size_t index) const { return data_[index]; }

  private:
    void release() {
        if (data_ == nullptr) return;
        if (size_ * sizeof(T) >= kLargeBytes)
            freeSlabs(data_, size_ * sizeof(T));
        else
            std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace qz
