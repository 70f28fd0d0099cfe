// The run's objects: slots with generations, so stale handles read as none.
#include "machine/object_table.h"

#include <utility>

namespace qz {

ObjectTable::ObjectTable() : entries_(1) {}

ObjectRef ObjectTable::create(ObjectBody body) {
    std::uint32_t index = 0;
    if (free_.empty()) {
        index = static_cast<std::uint32_t>(entries_.size());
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
    if (get(ref) == nullptr) return;
    Entry& entry = entries_[ref.index];
    entry.live = false;
    entry.body = ObjectBody{};
    // Generation 0 is never handed out, so a wrapped counter cannot revive the empty handle.
    if (++entry.generation == 0) entry.generation = 1;
    free_.push_back(ref.index);
    --live_;
}

}  // namespace qz
