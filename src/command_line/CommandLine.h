// What the program is asked to do by its arguments.
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLine {
  enum class TMode { Window, Help, Version, Check, Create, Mistake };
  TMode Mode = TMode::Window;
  // Window: the paths to add; Check: the lists; Create: the files and folders.
  QStringList Paths;
  bool Quiet = false;
  QString Output;           // Create: the list file to write; empty for standard output
  bool Sha1sumForm = false; // Create: write sha1sum's form
  QString Mistake;          // Mistake: what is wrong with the arguments
};

// The arguments after the program's name, each as escaped text (text/EscapedUtf8.h).
TCommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();
QString VersionText();
