// What the program is asked to do by its arguments.
#pragma once

#include "hashing/HashAlgorithm.h"

#include <QString>
#include <QStringList>

struct TCommandLine {
  enum class TMode { Window, Help, Version, Check, Create, Mistake };
  // Create's forms: the program's own, the untagged form of the algorithm's tool, the tagged form.
  enum class TListForm { Velmora, Sum, Tag };
  TMode Mode = TMode::Window;
  // Window: the paths to add; Check: the lists; Create: the files and folders.
  QStringList Paths;
  bool Quiet = false;
  QString Output;                                  // Create: the list file to write; empty for standard output
  TListForm Form = TListForm::Velmora;             // Create: the list's form
  THashAlgorithm Algorithm = THashAlgorithm::SHA1; // Create: the algorithm of its checksums
  QString Mistake;                                 // Mistake: what is wrong with the arguments
};

// The arguments after the program's name, each as escaped text (text/EscapedUtf8.h).
TCommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();
QString VersionText();
