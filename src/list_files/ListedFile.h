// The file a line of a list names, decided once for every face that reads a list.
#pragma once

#include <QString>

// The file a list's line names: an absolute name as it stands; a relative one under the list's
// folder (a leading "./" dropped, so "./a" and "a" are one file), whatever the current folder, as
// the list was written to be checked from anywhere. With no folder (a list on standard input) the
// name stays as written, the current folder's.
QString ListedFile(const QString& listFolder, const QString& name);
