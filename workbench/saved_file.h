// Files written whole or not at all: the window's Save and its copies of unsaved text.
#pragma once

#include <QString>

#include <string_view>

namespace qz {

// Writes bytes to a temporary file beside path and renames it over path once every byte is
// on disk. A write that fails (a full disk, a removed device) leaves the file at path as it
// was and no temporary file beside it; false then.
bool writeFileWhole(const QString& path, std::string_view bytes);

}  // namespace qz
