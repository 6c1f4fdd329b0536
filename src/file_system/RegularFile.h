#pragma once

#include "file_system/RegularFileOpen.h"
#include "file_system/FileResult.h"

#include <QByteArray>
#include <QString>

// A list file read block by block, so that a list of a million lines is never held whole. FIFOs,
// devices and folders fail at Open, at once. A failure says why.
class TRegularFileReader {
public:
  TFileResult Open(const QString& path);
  // The next bytes of the file, at most Size of them; empty at its end, and on failure.
  TFileResult Read(QByteArray& block, qsizetype size);
  // The file's size when it was opened.
  qsizetype Size() const { return FSize; }

private:
  TFileDescriptor FFile;
  qsizetype FSize = 0;
};

// A list file is read whole, or its first Limit bytes when Limit is not negative; FIFOs, devices
// and folders fail at once, and a failure leaves bytes as it was and says why.
TFileResult ReadRegularFile(const QString& path, QByteArray& bytes, qsizetype limit = -1);
