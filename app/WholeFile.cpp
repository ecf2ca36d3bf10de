/*
 * WriteWholeFile opens an unbuffered QSaveFile, writes the bytes and commits only when the write
 * reports the whole span size.
 */
#include "app/WholeFile.h"

namespace klt {

bool OpenWholeFile(QSaveFile& file) {
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool WriteAndCommit(QSaveFile& file, std::span<const std::uint8_t> bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool WriteWholeFile(const QString& path, std::span<const std::uint8_t> bytes, QString* error) {
    QSaveFile file(path);
    const bool ok = OpenWholeFile(file) && WriteAndCommit(file, bytes);
    // The && skips the write when the open fails; error is left untouched on success.
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace klt
