#pragma once

#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <span>

namespace klt {

// A file is written beside its final place and put there only once every byte is on disk,
// so an existing file of the name is either replaced whole or left as it was.
//
// QSaveFile::commit() alone is not enough: it reports success after a write that came back
// short (a full disk, a file-size limit) and puts the cut file in place. The file is
// therefore written unbuffered, and the count each write returns decides.
bool OpenWholeFile(QSaveFile& file);
// Writes all bytes and commits; on any failure the file is discarded and the old one stays.
bool WriteAndCommit(QSaveFile& file, std::span<const std::uint8_t> bytes);
// Both in one; false with the reason when the bytes did not all reach the disk.
bool WriteWholeFile(const QString& path, std::span<const std::uint8_t> bytes, QString* error = nullptr);

} // namespace klt
