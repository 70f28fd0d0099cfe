// A map from text keys with the language's fixed iteration order.
//
// The order decides where each function's code stands, the order of listing lines and the
// order in which the machine builds its store, so it is part of the language:
//   - 512 buckets; a key's bucket is h mod 512, h = h * 65599 + code unit over the key,
//     starting from 0, in 32-bit unsigned arithmetic;
//   - iteration visits buckets 0..511 and, within a bucket, the most recently added key first;
//   - a key that is added again keeps its place (its entry is replaced by a fresh one).
// A table may hold several classes of key: the same text under two classes is two entries that
// never find one another, while both hash, bucket and iterate by the text alone.
// Lookups go through a hash index, so they stay constant-time however full a bucket gets.
// The index is open addressing over the slots themselves: a lookup hashes the key once and
// compares texts only where the full hashes agree.
#pragma once

#include <array>
#include <cstddef>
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

// Hashes texts and text views alike, so lookups need not build a key. The language's own hash
// is cheaper than the library's for the short names programs use, and spreads them as well.
struct TextKeyHash {
    using is_transparent = void;
    std::size_t operator()(TextView key) const { return keyHash(key); }
};

// The key class of a table whose keys are all of one kind.
enum class OneKeyClass : std::uint8_t { Key };

// KeyClass is an enumeration whose values run from 0 to kKeyClasses - 1; its value 0 is the
// class a lookup uses when none is given.
template <class Entry, class KeyClass = OneKeyClass, std::size_t kKeyClasses = 1>
class KeyedTable {
  public:
    struct Slot {
        Text key;
        Entry entry;
    };

    // Finds a key; a hit makes the entry current, a miss leaves the current entry alone.
    Entry* find(TextView key, KeyClass keyClass = KeyClass{}) {
        Slot* slot = findSlot(key, keyClass);
        if (slot == nullptr) return nullptr;
        current_ = slot;
        return &slot->entry;
    }
    const Entry* peek(TextView key, KeyClass keyClass = KeyClass{}) const {
        const Slot* slot = findSlot(key, keyClass);
        return slot == nullptr ? nullptr : &slot->entry;
    }
    bool contains(TextView key, KeyClass keyClass = KeyClass{}) const {
        return findSlot(key, keyClass) != nullptr;
    }

    // Adds a fresh entry under key (replacing any entry there, which keeps its place) and
    // makes it current.
    Entry& add(TextView key, Entry entry = Entry{}) {
        return add(key, KeyClass{}, std::move(entry));
    }
    Entry& add(TextView key, KeyClass keyClass, Entry entry) {
        Slot* slot = findSlot(key, keyClass);
        if (slot == nullptr) {
            const auto number = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back(Slot{Text(key), std::move(entry)});
            slot = &slots_.back();
            if ((used_ + 1) * 4 > places_.size() * 3) grow();
            const std::uint32_t hash = keyHash(key);
            Place& place = places_[placeOf(key, hash)];
            if (place.text == nullptr) {
                place.hash = hash;
                place.text = slot;
                ++used_;
            }
            place.slots[classIndex(keyClass)] = slot;
            buckets_[hash % kKeyedTableBuckets].push_back(number);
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
        places_.clear();
        mask_ = 0;
        used_ = 0;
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
    // One text in the index: its hash, the slot of each class under it (null where the class
    // has none), and `text`, a slot whose key is the text (null while the place is free).
    // Slots stay in place as the table grows, so the index holds their addresses.
    struct Place {
        std::uint32_t hash = 0;
        Slot* text = nullptr;
        std::array<Slot*, kKeyClasses> slots{};
    };

    static std::size_t classIndex(KeyClass keyClass) { return static_cast<std::size_t>(keyClass); }
    // Short names hash to nearby values; mixing spreads them over the whole index.
    static std::size_t start(std::uint32_t hash) {
        hash ^= hash >> 16;
        hash *= 0x7FEB352Du;
        hash ^= hash >> 15;
        return hash;
    }
    // The place holding key, or the free place where it would go. The index is never full.
    std::size_t placeOf(TextView key, std::uint32_t hash) const {
        for (std::size_t at = start(hash) & mask_;; at = (at + 1) & mask_) {
            const Place& place = places_[at];
            if (place.text == nullptr) return at;
            if (place.hash == hash && TextView(place.text->key) == key) return at;
        }
    }
    // Doubles the index (at least 64 places) and places every text again.
    void grow() {
        std::vector<Place> old = std::move(places_);
        places_.assign(old.empty() ? 64 : old.size() * 2, Place{});
        mask_ = places_.size() - 1;
        const std::size_t mask = mask_;
        for (const Place& place : old) {
            if (place.text == nullptr) continue;
            std::size_t at = start(place.hash) & mask;
            while (places_[at].text != nullptr)
                at = (at + 1) & mask;
            places_[at] = place;
        }
    }
    Slot* findSlot(TextView key, KeyClass keyClass) const {
        if (places_.empty()) return nullptr;
        return places_[placeOf(key, keyHash(key))].slots[classIndex(keyClass)];
    }

    std::deque<Slot> slots_;     // a deque keeps entries in place as the table grows
    std::vector<Place> places_;  // a power of two in size, at most three quarters used
    std::size_t mask_ = 0;       // places_.size() - 1 once there is an index (64 places or more)
    std::size_t used_ = 0;
    std::array<std::vector<std::uint32_t>, kKeyedTableBuckets> buckets_;
    Slot* current_ = nullptr;
};

}  // namespace qz
