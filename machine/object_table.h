// The objects of a run: dynamic-array cursors, lists and record tables, owned by the machine.
//
// Values hold generation-checked handles (ObjectRef) into this table. Releasing an object bumps
// its entry's generation, so every stale copy of a handle reads as "no object": no double
// release and no use after release, however many values still carry the handle.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "language/text.h"
#include "machine/value.h"

namespace qz {

// The iteration cursor of a dynamic array; the elements live in the variable itself.
struct ArrayCursor {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t pos = 0;
};

// One typed value in a list, a row or a record table's key.
struct ObjectItem {
    std::int64_t integer = 0;
    double real = 0.0;
    Text text;
    std::uint16_t flags = 0;
};

// An ordered list of items with a current position (-1: none).
struct ItemList {
    std::vector<ObjectItem> items;
    int current = -1;
};

struct RecordTable {
    std::vector<ItemList> rows;
    int currentRow = -1;
    ObjectItem key;
};

using ObjectBody = std::variant<ArrayCursor, ItemList, RecordTable>;

class ObjectTable {
  public:
    ObjectTable();

    ObjectRef create(ObjectBody body);
    // The object a handle names; nullptr for no object or a released one.
    ObjectBody* get(ObjectRef ref);
    // Releases the object; a handle that names nothing is ignored.
    void release(ObjectRef ref);
    std::size_t liveCount() const { return live_; }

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
