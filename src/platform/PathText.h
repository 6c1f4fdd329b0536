#pragma once

#include <QString>

// Paths worked on as text: the entries they name are never looked at.

// A path made absolute against the current folder, with "." and ".." parts and doubled slashes
// taken out as text (links are not followed).
QString AbsolutePath(const QString& path);

// The text up to and including the last '/', or empty when there is none.
QString FolderPart(const QString& path);
