// Reading files: the one reader the loader, the driver and the window share.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace qz {

// At most maxBytes of a file's bytes; nothing when it is missing, a folder or unreadable.
std::optional<std::string> readFile(const std::filesystem::path& path,
                                    std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace qz
