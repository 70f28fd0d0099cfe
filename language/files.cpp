// Reading files.
#include "language/files.h"

#include <fstream>
#include <system_error>

namespace qz {

// Reads a file in pieces of up to 64 KiB until maxBytes or its end; an empty file gives an empty
// string, not nullopt.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return std::nullopt;
    std::string bytes;
    char buffer[64 * 1024];
    while (bytes.size() < maxBytes && file) {
        const std::size_t wanted = std::min(sizeof buffer, maxBytes - bytes.size());
        file.read(buffer, static_cast<std::streamsize>(wanted));
        // The final read may fall short, so gcount, not wanted, says how much is valid.
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
    }
    return bytes;
}

}  // namespace qz
