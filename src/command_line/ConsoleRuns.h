// --check and --create: the Generate run's hashing without a window, results on standard output.
#pragma once

#include "command_line/CommandLine.h"

#include <cstdio>
#include <optional>

// Exit statuses: every file OK, some file not OK, a list that cannot be read or written.
inline constexpr int ExitAllOk = 0;
inline constexpr int ExitNotAllOk = 1;
inline constexpr int ExitTrouble = 2;

// What the arguments ask for when it is not the window: help, the version, a mistake said, a check
// or a list made, and the exit status; none for the window.
std::optional<int> RunWithoutWindow(const TCommandLine& line);

// Checks the files of the lists against their checksums: one line per file on Out, a summary on Err.
int RunCheck(const TCommandLine& line, std::FILE* out, std::FILE* err);
// Writes a list of the files and of every file in the folders, with their checksums; each folder,
// link or file it could not read is named on Err, and makes the status ExitNotAllOk.
int RunCreate(const TCommandLine& line, std::FILE* out, std::FILE* err);
