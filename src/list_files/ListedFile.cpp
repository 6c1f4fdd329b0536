#include "list_files/ListedFile.h"

#include <QStringView>

QString ListedFile(const QString& listFolder, const QString& name)
{
  if (name.startsWith(u'/') || listFolder.isEmpty())
    return name;
  QStringView rest = name;
  while (rest.startsWith(u"./"))
    rest = rest.sliced(2);
  const bool separated = listFolder.endsWith(u'/');
  QString file;
  file.reserve(listFolder.size() + (separated ? 0 : 1) + rest.size());
  file.append(listFolder);
  if (!separated)
    file.append(u'/');
  file.append(rest);
  return file;
}
