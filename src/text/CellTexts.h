// The texts a list's checksum cell holds for a file without a checksum, and for one being hashed:
// spelled here once, for the window's cells, the list files that hold them and the shell.
#pragma once

#include <QStringView>

// The cell of a path that names no file.
inline constexpr QStringView NotExistsText = u"Not exists";
// The cell of a file that could not be read.
inline constexpr QStringView ErrorText = u"ERROR";
// The cell of the entry whose file a Generate run is hashing.
inline constexpr QStringView CalculatingText = u"Calculating...";
