// The memory budget: what a run holds for the program, counted when the charges pass it.
#include <cstdint>

#include "machine/machine_state.h"

namespace qz {

std::size_t Machine::countHeld() const {
    std::size_t bytes = objects.heldBytes();
    if (records)
        for (const Value& record : *records)
            bytes += record.heldBytes();
    if (stackSlots)
        for (const Value& slot : *stackSlots)
            bytes += slot.heldBytes();
    for (const LocalTemplate& locals : templates) {
        bytes += heapBytes(locals.prototypes.capacity() * sizeof(Value));
        for (const Value& prototype : locals.prototypes)
            bytes += prototype.heldBytes();
    }
    for (const SharedText& text : pinnedTexts)
        bytes += text.heldShare();
    return bytes;
}

bool Machine::recount(std::size_t pending) {
    memoryHeld = countHeld();
    if (memoryHeld > memoryBudget || pending > memoryBudget - memoryHeld)
        return stop(kOutOfMemoryStop);
    memoryHeld += pending;
    return true;
}

}  // namespace qz
