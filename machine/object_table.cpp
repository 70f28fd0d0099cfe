// The run's objects: slots with generations, so stale handles read as none.
#include "machine/object_table.h"

#include <utility>

namespace qz {

namespace {

// Only the text's heap counts here; the item itself lies in storage its holder already counts.
std::size_t itemBytes(const ObjectItem& item) {
    return textHeapBytes(item.text);
}

}  // namespace

std::size_t ObjectTable::bytesOf(const ItemList& list) {
    // Capacity, not size, is what the vector holds: 3 items in room for 4 count as 4.
    std::size_t bytes = heapBytes(list.entries.capacity() * sizeof(ObjectItem));
    for (const ObjectItem& item : list.entries)
        bytes += itemBytes(item);
    return bytes;
}

std::size_t ObjectTable::bytesOf(const ObjectBody& body) {
    if (const auto* list = std::get_if<ItemList>(&body)) return bytesOf(*list);
    const auto* table = std::get_if<RecordTable>(&body);
    // An ArrayCursor lies wholly inside its entry and owns no heap.
    if (table == nullptr) return 0;
    std::size_t bytes = heapBytes(table->rows.entries.capacity() * sizeof(ItemList));
    for (const ItemList& row : table->rows.entries)
        bytes += bytesOf(row);
    return bytes + itemBytes(table->key);
}

ObjectTable::ObjectTable() : entries_(1) {}

std::size_t ObjectTable::growthBytes() {
    return 2 * sizeof(Entry);
}

std::size_t ObjectTable::heldBytes() const {
    std::size_t bytes = heapBytes(entries_.capacity() * sizeof(Entry)) +
                        heapBytes(free_.capacity() * sizeof(std::uint32_t));
    for (const Entry& entry : entries_)
        if (entry.live) bytes += bytesOf(entry.body);
    return bytes;
}

ObjectRef ObjectTable::create(ObjectBody body) {
    std::uint32_t index = 0;
    if (free_.empty()) {
        index = static_cast<std::uint32_t>(entries_.size());
        // Growth may move the entries, so a pointer from get() or find() must not be kept across a
        // create.
        entries_.emplace_back();
    } else {
        index = free_.back();
        free_.pop_back();
    }
    Entry& entry = entries_[index];
    entry.live = true;
    entry.body = std::move(body);
    ++live_;
    return ObjectRef{index, entry.generation};
}

void ObjectTable::release(ObjectRef ref) {
    // A stale or repeated release ends here, so no index enters free_ twice.
    if (get(ref) == nullptr) return;
    Entry& entry = entries_[ref.index];
    entry.live = false;
    // The empty body drops the object's items and rows now, not at the slot's reuse.
    entry.body = ObjectBody{};
    // Generation 0 is never handed out, so a wrapped counter cannot revive the empty handle.
    if (++entry.generation == 0) entry.generation = 1;
    // Slot 3 released at generation 1 comes back from create as {3, 2}, which an old {3, 1} cannot
    // match.
    free_.push_back(ref.index);
    --live_;
}

}  // namespace qz
