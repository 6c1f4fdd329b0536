#pragma once

#include <QString>

// Paths as Qt's file dialogs give them and take them, made into the paths of the entries meant.

// A path as Qt's file dialogs give it back: they read names as plain UTF-8 and show each byte that
// is not as U+FFFD. Each part of the path that holds U+FFFD and names nothing as it stands is looked
// up in its folder's listing and replaced by the first name that reads the same there.
QString ExactDialogPath(const QString& path);

// The file an open dialog's typed name stands for. A name that names an existing entry is taken as
// typed. A name without an extension gets the default one, with a dot: as written when that file
// exists, else the one existing file whose extension differs from it only in letter case, else as written.
QString OpenDialogFileName(const QString& typed, const QString& defaultExt);
