#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Paths worked on as text: the entries they name are never looked at.

// A path made absolute against the current folder, with "." and ".." parts and doubled slashes
// taken out as text (links are not followed).
QString AbsolutePath(const QString& path);

// An absolute path as seen from an absolute folder: "sub/file", or "../other/file" outside it.
QString RelativePath(const QString& folder, const QString& path);

// The text up to and including the last '/', or empty when there is none.
QString FolderPart(const QString& path);

// The bytes the system is given for a path, each escape as the byte it stands for (text/EscapedUtf8.h);
// none for a path that names nothing: an empty one, or one holding a NUL, which would cut it short.
std::optional<QByteArray> SystemPath(const QString& path);
