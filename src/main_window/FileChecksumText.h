#pragma once

#include <QString>

// The file's SHA-1 checksum as 40 upper-case hexadecimal digits, or "ERROR". Never throws.
QString FileChecksumText(const QString& fileName) noexcept;
