// Saving through a temporary file and a rename, so that a failed write keeps the old file.
#include "workbench/saved_file.h"

#include <QSaveFile>

namespace qz {

bool writeFileWhole(const QString& path, std::string_view bytes) {
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk) shows here: a buffered one is flushed by
    // commit, which renames the cut file over the old one all the same.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        file.cancelWriting();
        file.commit();  // removes the temporary file
        return false;
    }
    return file.commit();
}

}  // namespace qz
