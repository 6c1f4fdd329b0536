#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// The file's SHA-1 checksum as 40 upper-case hexadecimal digits, or "ERROR". Never throws.
QString FileChecksumText(const QString& fileName) noexcept;

// As above; Progress is told the bytes read so far after every read and may abandon the file by
// returning false, which gives "ERROR".
QString FileChecksumText(const QString& fileName, const std::function<bool(std::uint64_t)>& progress) noexcept;
