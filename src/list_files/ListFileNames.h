// The names of checksum lists and of the checksums published beside a file, and the file dialogs'
// filters for them, which the window and the shell ask.
#pragma once

#include "hashing/HashAlgorithm.h"
#include "list_files/ListFileForm.h"

#include <QString>
#include <QStringList>

#include <optional>

// Tools for a list named as those tools name theirs ("SHA256SUMS", "B2SUMS", "CHECKSUMS", also with
// ".txt" behind; in any case), Sfv for "*.sfv", else Undecided. The name only breaks a tie between
// the program's form and the tools': their lines decide it. SFV's lines are told by the name alone.
TLinesForm ListFormFromName(const QString& fileName);

// The algorithm a list's file name tells: its tool's list ("SHA256SUMS", "B2SUMS", "B3SUMS"), also
// with ".txt" behind, or one of its extensions (".sha256", ".sha256sum", ".b2", ".b3", ".xxh128",
// ".sfv"; HashAlgorithm.h); in any case. Only the name's last part, behind the last slash, counts.
std::optional<THashAlgorithm> AlgorithmFromListName(const QString& fileName);

// True for a file named as checksum lists are named: by AlgorithmFromListName (x.sha1, x.sha256,
// SHA256SUMS, B3SUMS, x.xxh128), by ListFormFromName (CHECKSUMS, MD5SUMS.txt, x.sfv) or as cksum's
// lists (x.cksum).
bool IsChecksumListName(const QString& fileName);
// The program's own lists: "*.sha1".
bool IsOwnListName(const QString& fileName);
// cksum's tagged lists: "*.cksum".
bool IsTaggedListName(const QString& fileName);
// The list the algorithm's tool's users keep in a folder: "SHA256SUMS", "B3SUMS"; empty for none.
QString ToolListName(THashAlgorithm algorithm);
// The checksums published beside a file, in the order they are looked for: FILE.sha256,
// FILE.sha256sum, FILE.b2, FILE.b3, FILE.xxh128, FILE.sfv and the others of every algorithm.
QStringList SidecarPaths(const QString& path);

// The file dialogs' filters, as "Caption|patterns|Caption|patterns": Import's (the program's own
// lists, then every list the program reads), the save dialog's before Export picks its forms, and
// Export's: the program's own form, the form of Common's tool when every entry is of that algorithm
// (SumIndex, from 1; 0 when none), and the tagged form (TagIndex).
QString OpenDialogFilter();
QString SaveDialogFilter();
struct TExportFilters {
  QString Filter;
  int SumIndex;
  int TagIndex;
};
TExportFilters ExportFilters(std::optional<THashAlgorithm> common);
