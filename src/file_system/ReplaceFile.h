#pragma once

#include "file_system/FileResult.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Writes a file whole, or says why it could not. An existing regular file is replaced atomically: the
// bytes go to a new file beside it, which keeps the old one's permissions and is renamed over it, so a
// failed write leaves the old file whole; a link is written through to its target. Where the folder
// forbids new files but the file itself may be written, it is written in place. Anything else that
// exists (a device, a FIFO) is written as it is.
TFileResult ReplaceFile(const QString& path, const QByteArray& bytes);
// As above, the bytes given block by block: Blocks returns the next bytes, and an empty block once
// all are given. A list of a million lines is written without being held whole.
TFileResult ReplaceFile(const QString& path, const std::function<QByteArray()>& blocks);
