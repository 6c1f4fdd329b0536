#pragma once

#include "file_system/FileResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <sys/types.h>
#include <unistd.h>

// How a whole-file write ended; on failure, the system's reason and what it left of the file that was there.
struct TWriteResult : TFileResult {
  // Nothing was there to keep (no file, or one that is no regular file), it is as it was, or its old
  // bytes could not be put back.
  enum class TOldFile { None, Kept, Lost };
  TOldFile OldFile = TOldFile::None;
  // Why the old bytes could not be put back, when they could not.
  QString RestoreReason;
};

// What a failed write says of itself, without a final full stop: the reason, then what became of the old file.
QString WriteFailureText(const TWriteResult& result);

// Writes a file whole, or says why it could not. An existing regular file is replaced atomically: the
// bytes go to a new file beside it, which keeps the old one's permissions and is renamed over it, so a
// failed write leaves the old file whole; a link is written through to its target. Where the folder
// forbids new files but the file itself may be written, it is rewritten in place (RewriteInPlace).
// Anything else that exists (a device, a FIFO) is written as it is. No write goes past the process's
// file-size limit, which would end the process: it fails as "File too large" first.
TWriteResult ReplaceFile(const QString& path, const QByteArray& bytes);
// As above, the bytes given block by block: Blocks returns the next bytes, and an empty block once
// all are given. A list of a million lines is written without being held whole, but for a list
// rewritten in place, whose new size must be known before its first byte is given up.
TWriteResult ReplaceFile(const QString& path, const std::function<QByteArray()>& blocks);

// Stands for pwrite(2): tests make it fail.
using TWriteAt = std::function<ssize_t(int fd, const char* data, std::size_t size, off_t offset)>;

// Writes Bytes over the open regular file Fd from its start and cuts it to their length, giving up
// none of its old bytes until the new ones are sure to fit: the new size is reserved first, and a
// size that cannot be reserved or goes past the file-size limit leaves the file untouched. Should a
// write fail all the same, a copy of the old bytes (read when Fd is open for reading) is written
// back; where the file system cannot reserve space, a file without such a copy is left untouched.
TWriteResult RewriteInPlace(int fd, QByteArrayView bytes, const TWriteAt& writeAt = ::pwrite);
