#include "file_system/FileResult.h"

#include "file_system/RegularFileOpen.h"

TFileResult FileResultOf(int error)
{
  if (error == 0)
    return {};
  // The system words its errors in the user's locale.
  return {false, QString::fromLocal8Bit(FileErrorText(error))};
}
