#include "command_line/CommandLine.h"

namespace {

// For an option that takes a value: "--long=value", "--long value" or "-s value". False when the
// argument is not this option; an empty value when it is missing.
bool optionValue(const QStringList& arguments, qsizetype& i, QStringView longName, QStringView shortName,
                 QString& value)
{
  const QString& argument = arguments[i];
  if (argument.startsWith(longName) && argument.size() > longName.size() && argument[longName.size()] == u'=') {
    value = argument.mid(longName.size() + 1);
    return true;
  }
  if (argument != longName && (shortName.isEmpty() || argument != shortName))
    return false;
  value = i + 1 < arguments.size() ? arguments[++i] : QString();
  return true;
}

TCommandLine only(TCommandLine::TMode mode)
{
  TCommandLine line;
  line.Mode = mode;
  return line;
}

// "sha1, md5, ... or blake2b", as --algorithm takes them.
QString algorithmNames()
{
  QStringList names;
  for (const THashAlgorithmInfo& info : AllAlgorithms())
    names.append(QString::fromLatin1(info.CksumName.data(), qsizetype(info.CksumName.size())));
  const QString last = names.takeLast();
  return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

TCommandLine mistake(const QString& text)
{
  TCommandLine line = only(TCommandLine::TMode::Mistake);
  line.Mistake = text;
  return line;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments)
{
  TCommandLine line;
  bool optionsEnded = false;
  bool outputGiven = false;
  bool formatGiven = false;
  bool algorithmGiven = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
      line.Paths.append(argument);
      continue;
    }
    QString value;
    if (argument == u"--") {
      optionsEnded = true;
    } else if (argument == u"--help" || argument == u"-h") {
      return only(TCommandLine::TMode::Help);
    } else if (argument == u"--version") {
      return only(TCommandLine::TMode::Version);
    } else if (argument == u"--check" || argument == u"--create") {
      const auto mode = argument == u"--check" ? TCommandLine::TMode::Check : TCommandLine::TMode::Create;
      if (line.Mode != TCommandLine::TMode::Window && line.Mode != mode)
        return mistake(QStringLiteral("--check and --create cannot be given together"));
      line.Mode = mode;
    } else if (argument == u"--quiet" || argument == u"-q") {
      line.Quiet = true;
    } else if (optionValue(arguments, i, u"--output", u"-o", value)) {
      if (value.isEmpty())
        return mistake(QStringLiteral("--output needs a file name"));
      line.Output = value;
      outputGiven = true;
    } else if (optionValue(arguments, i, u"--format", QStringView(), value)) {
      if (value == u"velmora")
        line.Form = TCommandLine::TListForm::Velmora;
      else if (value == u"sum" || value == u"sha1sum")
        line.Form = TCommandLine::TListForm::Sum;
      else if (value == u"tag")
        line.Form = TCommandLine::TListForm::Tag;
      else
        return mistake(QStringLiteral("--format takes velmora, sum or tag, not \"%1\"").arg(value));
      formatGiven = true;
    } else if (optionValue(arguments, i, u"--algorithm", u"-a", value)) {
      const std::optional<THashAlgorithm> algorithm = AlgorithmFromCksumName(value.toUtf8().toStdString());
      if (!algorithm)
        return mistake(QStringLiteral("--algorithm takes %1, not \"%2\"").arg(algorithmNames(), value));
      line.Algorithm = *algorithm;
      algorithmGiven = true;
    } else {
      return mistake(QStringLiteral("unknown option \"%1\"").arg(argument));
    }
  }
  if (line.Mode == TCommandLine::TMode::Check && line.Paths.isEmpty())
    return mistake(QStringLiteral("--check needs at least one list file"));
  if (line.Mode == TCommandLine::TMode::Create && line.Paths.isEmpty())
    return mistake(QStringLiteral("--create needs at least one file or folder"));
  if (line.Mode != TCommandLine::TMode::Create && (outputGiven || formatGiven || algorithmGiven))
    return mistake(QStringLiteral("--output, --format and --algorithm go with --create"));
  if (line.Mode != TCommandLine::TMode::Check && line.Quiet)
    return mistake(QStringLiteral("--quiet goes with --check"));
  return line;
}

QString HelpText()
{
  return QStringLiteral("Usage: velmora [PATH]...\n"
                        "       velmora --check [--quiet] LIST...\n"
                        "       velmora --create PATH... [-o FILE] [-a ALGORITHM] [--format FORM]\n"
                        "\n"
                        "Checksums of files, and checks of files against them.\n"
                        "\n"
                        "Without options, opens the window and adds each PATH in order: a folder with every\n"
                        "file in it, a checksum list (a .sha1 or .sha1sum file, or a file in sha1sum's form)\n"
                        "with its entries, and any other path as a file.\n"
                        "\n"
                        "  --check LIST...    check the files each list names, and print one line per file:\n"
                        "                     \"PATH: OK\", \": CHANGED\", \": NOT FOUND\" or \": ERROR\"; a summary\n"
                        "                     goes to standard error. A list may be what md5sum, sha1sum,\n"
                        "                     sha224sum, sha256sum, sha384sum, sha512sum or b2sum writes, a\n"
                        "                     tagged list (cksum --tag) or Velmora's own. A line's algorithm\n"
                        "                     is the one its tag, the list's name (SHA256SUMS, x.sha256) or\n"
                        "                     its number of digits tells, else SHA-1.\n"
                        "  -q, --quiet        with --check, print only the files that are not OK\n"
                        "  --create PATH...   write a list of the files with their checksums; a folder adds\n"
                        "                     every file in it and in its sub-folders\n"
                        "  -o, --output FILE  with --create, write the list to FILE, not to standard output\n"
                        "  -a, --algorithm ALGORITHM\n"
                        "                     with --create: sha1 (the default), md5, sha224, sha256,\n"
                        "                     sha384, sha512 or blake2b\n"
                        "  --format FORM      with --create: velmora (\"path,CHECKSUM\" lines, the default),\n"
                        "                     sum (what sha256sum -c, b2sum -c and the like check; sha1sum\n"
                        "                     is another name for it) or tag (\"SHA256 (path) = checksum\"\n"
                        "                     lines, what cksum -c checks)\n"
                        "  -h, --help         print this help and exit\n"
                        "  --version          print the version and exit\n"
                        "\n"
                        "Exit status of --check and --create: 0 when every file is OK, 1 when any is not\n"
                        "(changed, not found or unreadable) or a list holds no checksum line, 2 when a list\n"
                        "cannot be read or written or the arguments are wrong.\n");
}

QString VersionText()
{
  return QStringLiteral("Velmora " VELMORA_VERSION "\n");
}
