// A map from text keys with the language's fixed iteration order.
//
// The order decides where each function's code stands, the order of listing lines and the
// order in which the machine builds its store, so it is part of the language:
//   - 512 buckets; a key's bucket is h mod 512, h = h * 65599 + code unit over the key,
//     starting from 0, in 32-bit unsigned arithmetic;
//   - iteration visits buckets 0..511 and, within a bucket, the most recently added key first;
//   - a key that is added again keeps its place (its entry is replaced by a fresh one).
// Lookups go through a hash index, so they stay constant-time however full a bucket gets.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "language/text.h"

namespace qz {

inline constexpr int kKeyedTableBuckets = 512;

constexpr std::uint32_t keyHash(TextView key) {
    std::uint32_t h = 0;
    for (char16_t unit : key)
        h = h * 65599u + unit;
    return h;
}
constexpr int keyBucket(TextView key) {
    return static_cast<int>(keyHash(key) % kKeyedTableBuckets);
}

// Hashes texts and text views alike, so lookups need not build a key.
struct TextKeyHash {
    using is_transparent = void;
    std::size_t operator()(TextView key) const { return std::hash<TextView>{}(key); }
};

template <class Entry>
class KeyedTable {
  public:
    struct Slot {
        Text key;
        Entry entry;
    };

    // Finds a key; a hit makes the entry current, a miss leaves the current entry alone.
    Entry* find(TextView key) {
        Slot* slot = findSlot(key);
        if (slot == nullptr) return nullptr;
        current_ = slot;
        return &slot->entry;
    }
    const Entry* peek(TextView key) const {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &slots_[found->second].entry;
    }
    bool contains(TextView key) const { return index_.find(key) != index_.end(); }

    // Adds a fresh entry under key (replacing any entry there, which keeps its place) and
    // makes it current.
    Entry& add(TextView key, Entry entry = Entry{}) {
        Slot* slot = findSlot(key);
        if (slot == nullptr) {
            const auto number = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back(Slot{Text(key), std::move(entry)});
            slot = &slots_.back();
            index_.emplace(slot->key, number);
            buckets_[keyBucket(key)].push_back(number);
        } else {
            slot->entry = std::move(entry);
        }
        current_ = slot;
        return slot->entry;
    }

    Entry* current() { return current_ == nullptr ? nullptr : &current_->entry; }
    const Text* currentKey() const { return current_ == nullptr ? nullptr : &current_->key; }
    // The current position, for callers that save it around a nested lookup and restore it.
    Slot* position() const { return current_; }
    void restore(Slot* position) { current_ = position; }

    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }

    void clear() {
        slots_.clear();
        index_.clear();
        for (auto& bucket : buckets_)
            bucket.clear();
        current_ = nullptr;
    }

    // Visits every entry in the language's iteration order: visit(key, entry).
    template <class Visit>
    void forEach(Visit&& visit) {
        for (auto& bucket : buckets_)
            for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
                visit(std::as_const(slots_[*it].key), slots_[*it].entry);
    }
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (const auto& bucket : buckets_)
            for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
                visit(slots_[*it].key, slots_[*it].entry);
    }

  private:
    Slot* findSlot(TextView key) {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &slots_[found->second];
    }

    std::deque<Slot> slots_;  // a deque keeps entries in place as the table grows
    std::unordered_map<Text, std::uint32_t, TextKeyHash, std::equal_to<>> index_;
    std::array<std::vector<std::uint32_t>, kKeyedTableBuckets> buckets_;
    Slot* current_ = nullptr;
};

}  // namespace qz
