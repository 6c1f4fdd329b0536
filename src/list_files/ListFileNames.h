// The names of checksum lists and of the checksums published beside a file, and the file dialogs'
// filters for them, which the window and the shell ask.
#pragma once

#include "hashing/HashAlgorithm.h"
#include "list_files/ListFileForm.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a list's name asks for: the form a list so named is written in when nothing else tells (Export,
// an empty list brought up to date), the algorithm the name tells, and the form its lines are taken to
// be in when a line could be in two.
struct TListNameForm {
  // The tool's form for a name as a tool names its lists ("SHA256SUMS", "x.sha256", "x.md5", "B3SUMS",
  // "x.xxh128": Sum, "x.xxh3": Tag, "x.sfv": Sfv; ToolFormOf); the tagged one for "x.cksum" and for a
  // tools' name that tells no algorithm ("CHECKSUMS"); none for the program's own "x.sha1" and any other name.
  std::optional<TListFileForm> Form;
  // AlgorithmFromListName: SHA-256 for "SHA256SUMS" and "x.sha256", SHA-1 for "x.sha1".
  std::optional<THashAlgorithm> Algorithm;
  // The lines' form Form belongs to (Tools, Sfv), Undecided for no Form: the name only breaks a tie,
  // the lines decide (TListFileReader).
  TLinesForm TieBreak = TLinesForm::Undecided;
};
// Only the name's last part, behind the last slash, counts; in any case, also with ".txt" behind.
TListNameForm ListNameForm(const QString& fileName);

// The algorithm a list's file name tells: its tool's list ("SHA256SUMS", "B2SUMS", "B3SUMS"), also
// with ".txt" behind, or one of its extensions (".sha256", ".sha256sum", ".b2", ".b3", ".xxh128",
// ".sfv"; HashAlgorithm.h); in any case. Only the name's last part, behind the last slash, counts.
std::optional<THashAlgorithm> AlgorithmFromListName(const QString& fileName);

// True for a file named as checksum lists are named: the program's own (x.sha1) and every name
// ListNameForm gives a form (x.sha256, SHA256SUMS, CHECKSUMS, B3SUMS, x.xxh128, x.sfv, x.cksum). Such a
// file under a folder is none of the folder's files to keep, in an audit, an update, Verify Folder or
// a list created of the folder.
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
