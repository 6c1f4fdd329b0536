#include "file_system/PathText.h"

#include "text/EscapedUtf8.h"

#include <QByteArrayView>
#include <QDir>

#include <cerrno>
#include <string>
#include <unistd.h>

QString AbsolutePath(const QString& path)
{
  QString absolute = path;
  if (!path.startsWith(u'/')) {
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
      if (errno != ERANGE)
        return path;
      folder.resize(folder.size() * 2);
    }
    absolute = DecodeEscapedUtf8(QByteArrayView(folder.c_str())) + u'/' + path;
  }
  return QDir::cleanPath(absolute);
}

QString RelativePath(const QString& folder, const QString& path)
{
  const QStringList from = folder.split(u'/', Qt::SkipEmptyParts);
  const QStringList to = path.split(u'/', Qt::SkipEmptyParts);
  qsizetype common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
    ++common;
  QStringList parts;
  for (qsizetype i = common; i < from.size(); ++i)
    parts.append(QStringLiteral(".."));
  parts.append(to.mid(common));
  return parts.join(u'/');
}

QString FolderPart(const QString& path)
{
  return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<QByteArray> SystemPath(const QString& path)
{
  QByteArray encoded = EncodeEscapedUtf8(path);
  if (encoded.isEmpty() || encoded.contains('\0'))
    return std::nullopt;
  return encoded;
}
