// Build tool: writes a resource file from its template, with the lists of the program's tables
// (options, algorithms, list forms, list names) in place of their marks, so that no resource spells
// a list of its own.
//   velmora_fill_lists TEMPLATE OUTPUT [TYPES]
// Marks: @OPTIONS@, @ALGORITHMS@ and @FORMS@ (as the shell takes them, blank-separated),
// @ALGORITHM_KEYWORDS@ (tags and names, each behind ";"), @LIST_TYPES@ (the types of the TYPES
// template, each behind ";"), and on a line of its own "@GLOBS TOOL@" (the globs of the lists of the
// tool's algorithms, indented as the mark is).
#include "command_line/CommandLine.h"
#include "hashing/HashAlgorithm.h"
#include "list_files/ListFileForm.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

namespace {

QString latin1(std::string_view text)
{
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString fileText(const char* path)
{
  QFile file(QString::fromLocal8Bit(path));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(std::string("cannot read ") + path);
  return QString::fromUtf8(file.readAll());
}

const QRegularExpression& globsMark()
{
  static const QRegularExpression mark(QStringLiteral(R"(^([ \t]*)@GLOBS ([^@\s]+)@$)"),
                                       QRegularExpression::MultilineOption);
  return mark;
}

QString algorithmKeywords()
{
  QString keywords;
  std::set<std::string_view> seen;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    for (const std::string_view word : {info.Tag, info.DisplayName}) {
      if (seen.insert(word).second)
        keywords += latin1(word) + u';';
    }
  }
  return keywords;
}

// The types of a MIME template, in its order.
QString listTypes(const QString& types)
{
  QString list;
  const QRegularExpression type(QStringLiteral(R"re(<mime-type type="([^"]+)")re"));
  for (const QRegularExpressionMatch& match : type.globalMatch(types))
    list += match.captured(1) + u';';
  if (list.isEmpty())
    throw std::runtime_error("the types template holds no type");
  return list;
}

// The glob lines of every list of the tool's algorithms: extensions first, then the folder's list.
QString globs(const QString& indent, const QString& tool)
{
  QStringList extensions;
  QStringList listNames;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    if (latin1(info.ToolName) != tool)
      continue;
    for (const std::string_view extension : info.Extensions) {
      if (!extension.empty())
        extensions << indent + QStringLiteral(R"(<glob pattern="*.%1"/>)").arg(latin1(extension));
    }
    if (!info.ListName.empty())
      listNames << indent + QStringLiteral(R"(<glob pattern="%1" case-sensitive="true"/>)").arg(latin1(info.ListName));
  }
  if (extensions.isEmpty() && listNames.isEmpty())
    throw std::runtime_error("no algorithm's tool is " + tool.toStdString());
  return (extensions + listNames).join(u'\n');
}

QString filled(QString text, const QString& types)
{
  QStringList forms;
  for (const TListFileFormInfo& info : ListFileForms())
    forms << info.Name.toString();
  QStringList algorithms;
  for (const THashAlgorithmInfo& info : AllAlgorithms())
    algorithms << latin1(info.CksumName);

  // Every tool's lists have a type, when the template gives types their globs.
  if (text.contains(globsMark())) {
    for (const THashAlgorithmInfo& info : AllAlgorithms()) {
      if (!text.contains(QStringLiteral("@GLOBS %1@").arg(latin1(info.ToolName))))
        throw std::runtime_error("no type holds the lists of " + std::string(info.ToolName));
    }
  }
  QString out;
  qsizetype at = 0;
  for (const QRegularExpressionMatch& match : globsMark().globalMatch(text)) {
    out += text.sliced(at, match.capturedStart() - at) + globs(match.captured(1), match.captured(2));
    at = match.capturedEnd();
  }
  out += text.sliced(at);

  out.replace(QStringLiteral("@OPTIONS@"), (OptionSpellings() << QStringLiteral("--")).join(u' '));
  out.replace(QStringLiteral("@ALGORITHMS@"), algorithms.join(u' '));
  out.replace(QStringLiteral("@FORMS@"), forms.join(u' '));
  out.replace(QStringLiteral("@ALGORITHM_KEYWORDS@"), algorithmKeywords());
  if (out.contains(QStringLiteral("@LIST_TYPES@")))
    out.replace(QStringLiteral("@LIST_TYPES@"), listTypes(types));
  const QRegularExpressionMatch left = QRegularExpression(QStringLiteral("@[A-Z_]+( [^@\\s]+)?@")).match(out);
  if (left.hasMatch())
    throw std::runtime_error("unknown mark " + left.captured().toStdString());
  return out;
}

} // namespace

int main(int argc, char* argv[])
{
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT [TYPES]\n", argv[0]);
    return 2;
  }
  try {
    const QString text = filled(fileText(argv[1]), argc == 4 ? fileText(argv[3]) : QString());
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
      throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.what());
    return 1;
  }
  return 0;
}
