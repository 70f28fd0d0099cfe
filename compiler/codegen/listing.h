// The code listing written after a build when the options ask for it.
#pragma once

namespace qz {

struct CompileContext;
struct OutputTarget;

// Writes the data and code sections to the Output list and rebuilds the listing text.
void writeListing(CompileContext& context, OutputTarget* destination);

}  // namespace qz
