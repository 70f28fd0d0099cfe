// The objects of a run: dynamic-array cursors, lists and record tables, owned by the machine.
//
// Values hold generation-checked handles (ObjectRef) into this table. Releasing an object bumps
// its entry's generation, so every stale copy of a handle reads as "no object": no double
// release and no use after release, however many values still carry the handle.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "language/text.h"
#include "machine/value.h"

namespace qz {

// The iteration cursor of a dynamic array; the elements live in the variable itself.
struct ArrayCursor {
    std::int64_t first = 0;  // set when iteration starts, never read
    std::int64_t last = 0;   // the element count when iteration started
    std::int64_t pos = 0;    // the current element
};

// One typed value in a list, a row or a record table's key. flags are those of the value the
// item was made from; their Integer, Float or String bit tells which field is meaningful.
struct ObjectItem {
    std::int64_t integer = 0;
    double real = 0.0;
    Text text;
    std::uint16_t flags = 0;
};

// An ordered sequence with a current position that is one entry or none (-1).
template <class Entry>
struct PositionedList {
    std::vector<Entry> entries;
    std::int64_t current = -1;

    std::int64_t count() const { return static_cast<std::int64_t>(entries.size()); }
    bool hasCurrent() const { return current >= 0 && current < count(); }
    Entry& currentEntry() { return entries[static_cast<std::size_t>(current)]; }

    void reset() { current = -1; }
    // The entry after the current one (the first from none) becomes current; at the end the
    // current entry stays and the call fails.
    bool next() {
        if (current + 1 >= count()) return false;
        ++current;
        return true;
    }
    // Inserts after the current entry, or at the front when there is none; the new entry
    // becomes current.
    void add(Entry entry) {
        const std::int64_t at = hasCurrent() ? current + 1 : 0;
        entries.insert(entries.begin() + at, std::move(entry));
        current = at;
    }
    // Entry k becomes current; outside 0..count-1 none is.
    void select(std::int64_t k) { current = k >= 0 && k < count() ? k : -1; }
    // Removes the current entry; the one before it becomes current (none after the first).
    void deleteCurrent() {
        if (!hasCurrent()) return;
        entries.erase(entries.begin() + current);
        --current;
    }
    void clear() {
        entries.clear();
        current = -1;
    }
};

using ItemList = PositionedList<ObjectItem>;

// Rows of items with a current row, and one key for the whole table.
struct RecordTable {
    PositionedList<ItemList> rows;
    ObjectItem key;
};

using ObjectBody = std::variant<ArrayCursor, ItemList, RecordTable>;

class ObjectTable {
  public:
    ObjectTable();

    ObjectRef create(ObjectBody body);
    // The object a handle names; nullptr for no object or a released one.
    ObjectBody* get(ObjectRef ref) {
        if (ref.none() || ref.index >= entries_.size()) return nullptr;
        Entry& entry = entries_[ref.index];
        if (!entry.live || entry.generation != ref.generation) return nullptr;
        return &entry.body;
    }
    // The object a handle names when it is of kind Body; nullptr otherwise.
    template <class Body>
    Body* find(ObjectRef ref) {
        ObjectBody* body = get(ref);
        return body != nullptr ? std::get_if<Body>(body) : nullptr;
    }
    // Releases the object; a handle that names nothing is ignored.
    void release(ObjectRef ref);
    std::size_t liveCount() const { return live_; }
    // The heap the table and its live objects hold, texts included.
    std::size_t heldBytes() const;
    // What one more object may cost the table: its entry, twice while the table doubles.
    static std::size_t growthBytes();
    // The heap one object holds beside its entry.
    static std::size_t bytesOf(const ObjectBody& body);
    static std::size_t bytesOf(const ItemList& list);
    // Entries ever made; released ones are reused before the table grows.
    std::size_t slotCount() const { return entries_.size() - 1; }

  private:
    struct Entry {
        std::uint32_t generation = 1;
        bool live = false;
        ObjectBody body;
    };
    std::vector<Entry> entries_;  // entry 0 stands for "no object" and is never handed out
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
};

}  // namespace qz
