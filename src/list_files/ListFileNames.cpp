#include "list_files/ListFileNames.h"

#include <QStringView>

#include <string_view>

namespace {

// The extensions of the program's own lists, of cksum's tagged ones and BLAKE2b's short one.
constexpr QStringView OwnExtension = u"sha1";
constexpr QStringView TaggedExtension = u"cksum";
constexpr QStringView Blake2bShortExtension = u"b2";
// What the tools' lists end with ("SHA256SUMS"), and what lists are often given behind.
constexpr QStringView ToolListEnd = u"SUMS";
constexpr QStringView Txt = u".txt";

// A file's name without its folder.
QStringView nameOf(const QString& fileName)
{
  return QStringView(fileName).sliced(fileName.lastIndexOf(u'/') + 1);
}

// A list's name without the ".txt" behind it.
QStringView withoutTxt(QStringView name)
{
  return name.endsWith(Txt, Qt::CaseInsensitive) ? name.chopped(Txt.size()) : name;
}

bool hasExtension(const QString& fileName, QStringView extension)
{
  const QStringView name = nameOf(fileName);
  return name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive) &&
         name[name.size() - extension.size() - 1] == u'.';
}

bool named(QStringView text, std::string_view known)
{
  return text.compare(QLatin1String(known.data(), qsizetype(known.size())), Qt::CaseInsensitive) == 0;
}

QString latin1(std::string_view text)
{
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

TLinesForm ListFormFromName(const QString& fileName)
{
  const QStringView base = withoutTxt(nameOf(fileName));
  return base.size() > ToolListEnd.size() && base.endsWith(ToolListEnd, Qt::CaseInsensitive) ? TLinesForm::Tools
                                                                                             : TLinesForm::Undecided;
}

std::optional<THashAlgorithm> AlgorithmFromListName(const QString& fileName)
{
  const QStringView name = nameOf(fileName);
  const QStringView base = withoutTxt(name);
  const qsizetype dot = name.lastIndexOf(u'.');
  const QStringView extension = dot < 0 ? QStringView() : name.sliced(dot + 1);
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    // Each tool's own list: "sha256sum" gives SHA256SUMS, "b2sum" B2SUMS.
    if (base.endsWith(u's', Qt::CaseInsensitive) && named(base.chopped(1), info.ToolName))
      return info.Algorithm;
    if (dot >= 0 && (named(extension, info.CksumName) || named(extension, info.ToolName)))
      return info.Algorithm;
  }
  if (dot >= 0 && extension.compare(Blake2bShortExtension, Qt::CaseInsensitive) == 0)
    return THashAlgorithm::BLAKE2b;
  return std::nullopt;
}

bool IsChecksumListName(const QString& fileName)
{
  return ListFormFromName(fileName) == TLinesForm::Tools || AlgorithmFromListName(fileName) ||
         IsTaggedListName(fileName);
}

bool IsOwnListName(const QString& fileName)
{
  return hasExtension(fileName, OwnExtension);
}

bool IsTaggedListName(const QString& fileName)
{
  return hasExtension(fileName, TaggedExtension);
}

QString ToolListName(THashAlgorithm algorithm)
{
  return latin1(AlgorithmInfo(algorithm).ToolName).chopped(3).toUpper() + ToolListEnd.toString();
}

QStringList SidecarPaths(const QString& path)
{
  QStringList sidecars;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    sidecars << path + u'.' + latin1(info.CksumName) << path + u'.' + latin1(info.ToolName);
    if (info.Algorithm == THashAlgorithm::BLAKE2b)
      sidecars << path + u'.' + Blake2bShortExtension.toString();
  }
  return sidecars;
}

QString OpenDialogFilter()
{
  QString lists;
  for (const THashAlgorithmInfo& info : AllAlgorithms())
    lists += QStringLiteral("*.%1 *.%2 %3 ")
                 .arg(latin1(info.CksumName), latin1(info.ToolName), ToolListName(info.Algorithm));
  const QString own = OwnExtension.toString().toUpper();
  return QStringLiteral("SHA1 Files (*.%1)|*.%1|Checksum lists|%2*.%3 *.%4")
      .arg(own, lists, Blake2bShortExtension, TaggedExtension);
}

QString SaveDialogFilter()
{
  return QStringLiteral("SHA1 Files (*.%1)|*.%1|sha1sum files (*.sha1sum)|*.sha1sum").arg(OwnExtension);
}

TExportFilters ExportFilters(std::optional<THashAlgorithm> common)
{
  TExportFilters filters{QStringLiteral("SHA1 Files (*.%1)|*.%1").arg(OwnExtension), 0, 2};
  if (common) {
    filters.Filter += QStringLiteral("|%1 files (*.%1)|*.%1").arg(latin1(AlgorithmInfo(*common).ToolName));
    filters.SumIndex = 2;
    filters.TagIndex = 3;
  }
  filters.Filter += QStringLiteral("|Tagged checksum files (*.%1)|*.%1").arg(TaggedExtension);
  return filters;
}
