// Key lookup in the code image's store layout.
#include "bytecode/code_image.h"

namespace qz {

// Looks up variables by key through a hash index of slot positions, which indexKeys must rebuild
// whenever the slots change, and functions by a linear scan.
const SlotLayout* CodeImage::find(TextView key) const {
    const auto found = keys_.find(key);
    return found == keys_.end() ? nullptr : &slots[found->second];
}

const FunctionLayout* CodeImage::function(std::uint16_t entry) const {
    for (const FunctionLayout& layout : functions)
        if (layout.entry == entry) return &layout;
    return nullptr;
}

void CodeImage::indexKeys() {
    keys_.clear();
    // A later slot with the same key replaces the earlier one.
    for (std::uint32_t index = 0; index < slots.size(); ++index)
        if (!slots[index].constant) keys_.insert_or_assign(slots[index].key, index);
}

}  // namespace qz
