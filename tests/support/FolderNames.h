// The names a folder yields, in the file system's own order, for tests that depend on that order.
#pragma once

#include "file_system/FolderEnumerator.h"

#include <QStringList>

inline QStringList EnumeratedNames(const QString& folder)
{
  QStringList names;
  TFolderEnumerator enumerator;
  QString name;
  if (enumerator.Open(folder))
    while (enumerator.Next(name))
      names << name;
  return names;
}
