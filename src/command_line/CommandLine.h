// What the program is asked to do by its arguments.
#pragma once

#include "hashing/HashAlgorithm.h"
#include "list_files/ListFileCodec.h"

#include <QString>
#include <QStringList>

struct TCommandLine {
  // Audit: Check, and the files under each list's folder that no line names, new or moved. Update:
  // Audit, and each list written again with its new and moved files.
  enum class TMode { Window, Help, Version, Check, Audit, Update, Create, Mistake };
  // Create's forms, those the writer and Export know.
  using TListForm = TListFileForm;
  // Create's paths: relative to the list's folder for the files under it when the list is written
  // to a file, else absolute; or all absolute; or all relative.
  enum class TPathForm { UnderTheList, Absolute, Relative };
  TMode Mode = TMode::Window;
  // Window: the paths to add; Check, Audit, Update: the lists, "-" for standard input (not for Update);
  // Create: the files and folders.
  QStringList Paths;
  // Check: at most one of Quiet, Status and Warn, the last given.
  bool Quiet = false;
  bool Status = false;
  bool Warn = false;
  bool Strict = false;                             // Check: an improperly formatted line fails the run
  bool IgnoreMissing = false;                      // Check: a file that does not exist is not checked
  bool ForgetMissing = false;                      // Update: the lines of gone files are left out
  bool AcceptChanged = false;                      // Update: changed files' lines take their new checksums
  QString Output;                                  // Create: the list file to write; empty for standard output
  TListForm Form = TListForm::Velmora;             // Create: the list's form
  THashAlgorithm Algorithm = THashAlgorithm::SHA1; // Create: the algorithm of its checksums
  TPathForm PathForm = TPathForm::UnderTheList;    // Create: how its paths are written
  QString Mistake;                                 // Mistake: what is wrong with the arguments
};

// The arguments after the program's name, each as escaped text (text/EscapedUtf8.h).
TCommandLine ParseCommandLine(const QStringList& arguments);
// The program's own arguments, as main() is given them.
TCommandLine ParseProgramArguments(int argc, char* argv[]);

QString HelpText();
// Every option as it may be given: "--check", "-c", ... in the order the help lists them.
QStringList OptionSpellings();
QString VersionText();
