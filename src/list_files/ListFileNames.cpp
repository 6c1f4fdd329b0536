#include "list_files/ListFileNames.h"

#include <QStringView>

#include <string_view>

namespace {

// The extensions of the program's own lists and of cksum's tagged ones.
constexpr QStringView OwnExtension = u"sha1";
constexpr QStringView TaggedExtension = u"cksum";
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

// Each of the algorithm's list and sidecar extensions, in the table's order.
template <typename TUse>
void forEachExtension(const THashAlgorithmInfo& info, TUse use)
{
  for (const std::string_view extension : info.Extensions) {
    if (!extension.empty())
      use(extension);
  }
}

} // namespace

TListNameForm ListNameForm(const QString& fileName)
{
  TListNameForm named{std::nullopt, AlgorithmFromListName(fileName)};
  const QStringView base = withoutTxt(nameOf(fileName));
  if (named.Algorithm && !IsOwnListName(fileName))
    named.Form = ToolFormOf(*named.Algorithm);
  // cksum's lists, and the tools' lists that tell no algorithm, hold lines of any algorithm: tagged.
  else if (!named.Algorithm && (IsTaggedListName(fileName) ||
                                (base.size() > ToolListEnd.size() && base.endsWith(ToolListEnd, Qt::CaseInsensitive))))
    named.Form = TListFileForm::Tag;
  if (named.Form)
    named.TieBreak = ListFileFormOf(*named.Form).ReadAs;
  return named;
}

std::optional<THashAlgorithm> AlgorithmFromListName(const QString& fileName)
{
  const QStringView name = nameOf(fileName);
  const QStringView base = withoutTxt(name);
  const qsizetype dot = name.lastIndexOf(u'.');
  const QStringView extension = dot < 0 ? QStringView() : name.sliced(dot + 1);
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    // Each tool's own list: SHA256SUMS, B2SUMS, B3SUMS.
    bool extensionNamed = false;
    forEachExtension(info, [&](std::string_view known) { extensionNamed = extensionNamed || named(extension, known); });
    if ((!info.ListName.empty() && named(base, info.ListName)) || (dot >= 0 && extensionNamed))
      return info.Algorithm;
  }
  return std::nullopt;
}

bool IsChecksumListName(const QString& fileName)
{
  return IsOwnListName(fileName) || ListNameForm(fileName).Form.has_value();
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
  return latin1(AlgorithmInfo(algorithm).ListName);
}

QStringList SidecarPaths(const QString& path)
{
  QStringList sidecars;
  for (const THashAlgorithmInfo& info : AllAlgorithms())
    forEachExtension(info, [&](std::string_view extension) { sidecars << path + u'.' + latin1(extension); });
  return sidecars;
}

QString OpenDialogFilter()
{
  QString lists;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    forEachExtension(info,
                     [&](std::string_view extension) { lists += QStringLiteral("*.%1 ").arg(latin1(extension)); });
    if (!info.ListName.empty())
      lists += latin1(info.ListName) + u' ';
  }
  const QString own = OwnExtension.toString().toUpper();
  return QStringLiteral("SHA1 Files (*.%1)|*.%1|Checksum lists|%2*.%3").arg(own, lists, TaggedExtension);
}

QString SaveDialogFilter()
{
  return QStringLiteral("SHA1 Files (*.%1)|*.%1|sha1sum files (*.sha1sum)|*.sha1sum").arg(OwnExtension);
}

TExportFilters ExportFilters(std::optional<THashAlgorithm> common)
{
  TExportFilters filters{QStringLiteral("SHA1 Files (*.%1)|*.%1").arg(OwnExtension), 0, 2};
  if (common) {
    const THashAlgorithmInfo& info = AlgorithmInfo(*common);
    // Named for the tool that checks them, SFV files for their form, which several tools check.
    const QString caption = info.ToolForm == TToolListForm::Sfv ? QStringLiteral("SFV files")
                                                                : latin1(info.ToolName) + QStringLiteral(" files");
    filters.Filter += QStringLiteral("|%1 (*.%2)|*.%2").arg(caption, latin1(info.ExportExtension));
    filters.SumIndex = 2;
    filters.TagIndex = 3;
  }
  filters.Filter += QStringLiteral("|Tagged checksum files (*.%1)|*.%1").arg(TaggedExtension);
  return filters;
}
