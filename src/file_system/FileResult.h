#pragma once

#include <QString>

// Whether a file could be read or written, and when not, why: the system's words for it, such as
// "No such file or directory" or "Permission denied"; a path that names nothing (empty, or holding
// a NUL) gives the first. Tests true when it could.
struct TFileResult {
  bool Ok = true;
  QString Reason;

  explicit operator bool() const { return Ok; }
};

// Success for 0; else the failure an errno value stands for, or one of OpenRegularFile's
// (hashing/RegularFileOpen.h).
TFileResult FileResultOf(int error);
