#include "command_line/CommandLine.h"

#include "text/EscapedUtf8.h"

namespace {

enum class TOption {
  Help,
  Version,
  Check,
  Audit,
  Update,
  Create,
  Quiet,
  Status,
  Warn,
  Strict,
  IgnoreMissing,
  ForgetMissing,
  AcceptChanged,
  Output,
  Format,
  Algorithm,
  Absolute,
  Relative
};

struct TOptionName {
  QStringView Long;
  char16_t Short;
  bool TakesValue;
  TOption Option;
  // The help's left column behind the option's names ("LIST...", "FILE"), and what it does: lines
  // broken where the help breaks them; "%1" stands for the algorithms --algorithm takes, or the forms
  // --format takes.
  QStringView Value;
  QStringView Help;
};

constexpr TOptionName OptionNames[] = {
    {u"check", u'c', false, TOption::Check, u"LIST...",
     u"check the files each list names, and print one line per line:\n"
     u"\"NAME: OK\", \": CHANGED\", \": NOT FOUND\", \": ERROR\" or \": NEW\"\n"
     u"(the list holds no checksum for it); a summary and the\n"
     u"count of improperly formatted lines go to standard error.\n"
     u"NOT FOUND is for a path that does not exist, ERROR for one\n"
     u"that cannot be hashed; each says why on standard error.\n"
     u"A list may be what md5sum, sha1sum, sha224sum, sha256sum,\n"
     u"sha384sum, sha512sum, b2sum, b3sum or xxhsum writes, a tagged\n"
     u"list (cksum --tag), an SFV file (x.sfv) or Velmora's own.\n"
     u"A line's algorithm is the one its tag, the list's name\n"
     u"(SHA256SUMS, B3SUMS, x.sha256, x.xxh128) or its number of\n"
     u"digits tells (each of that size is tried), else SHA-1.\n"
     u"Relative paths are the list's folder's. A LIST of \"-\", or\n"
     u"none, is read from standard input."},
    {u"audit", 0, false, TOption::Audit, u"LIST...",
     u"what --check does, and look through each list's folder (the\n"
     u"current folder for standard input): \"NAME: NEW\" for a file\n"
     u"no line names, \"OLD: MOVED to NEW\" for a gone file found\n"
     u"under another name with its very checksum; the status is 0\n"
     u"only when nothing changed, went, is unreadable, new or moved\n"
     u"(the options of --check go with --audit too)"},
    {u"update", 0, false, TOption::Update, u"LIST...",
     u"what --audit does, and write each list again: new files\n"
     u"added, moved ones' lines following them, every other\n"
     u"line kept as it was; the status is 0 only when the lists\n"
     u"then say what their folders hold"},
    {u"accept-changed", 0, false, TOption::AcceptChanged, u"", u"with --update, write changed files' new checksums"},
    {u"forget-missing", 0, false, TOption::ForgetMissing, u"", u"with --update, leave out the lines of gone files"},
    {u"quiet", u'q', false, TOption::Quiet, u"",
     u"with --check, print only the files that are not OK, and the\n"
     u"summary only when something is not"},
    {u"status", 0, false, TOption::Status, u"", u"with --check, print nothing for the files: the exit status tells"},
    {u"warn", 0, false, TOption::Warn, u"",
     u"with --check, name each improperly formatted line\n"
     u"(the last of --quiet, --status and --warn holds)"},
    {u"strict", 0, false, TOption::Strict, u"", u"with --check, fail on any improperly formatted line"},
    {u"ignore-missing", 0, false, TOption::IgnoreMissing, u"",
     u"with --check, neither check nor fail a file that does not\n"
     u"exist; a list of which none was checked fails"},
    {u"create", 0, false, TOption::Create, u"PATH...",
     u"write a list of the files with their checksums; a folder adds\n"
     u"every file in it and in its sub-folders"},
    {u"output", u'o', true, TOption::Output, u"FILE",
     u"with --create, write the list to FILE, not to standard output;\n"
     u"the files under FILE's folder are written relative to it"},
    {u"absolute", 0, false, TOption::Absolute, u"", u"with --create, write every path absolute"},
    {u"relative", 0, false, TOption::Relative, u"",
     u"with --create, write every path relative to the list's folder\n"
     u"(to the current folder without -o)"},
    {u"algorithm", u'a', true, TOption::Algorithm, u"ALGORITHM", u"with --create: %1"},
    {u"format", 0, true, TOption::Format, u"FORM", u"with --create: %1"},
    {u"help", u'h', false, TOption::Help, u"", u"print this help and exit"},
    {u"version", 0, false, TOption::Version, u"", u"print the version and exit"},
};

TCommandLine only(TCommandLine::TMode mode)
{
  TCommandLine line;
  line.Mode = mode;
  return line;
}

// "a, b or c".
QString oneOf(QStringList names)
{
  const QString last = names.takeLast();
  return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// "sha1, md5, ... or crc32", as --algorithm takes them.
QString algorithmNames()
{
  QStringList names;
  for (const THashAlgorithmInfo& info : AllAlgorithms())
    names.append(QString::fromLatin1(info.CksumName.data(), qsizetype(info.CksumName.size())));
  return oneOf(names);
}

// "velmora, sum, tag or sfv", as --format takes them; with what each holds for the help.
QString formNames(bool withWhatTheyHold = false)
{
  QStringList names;
  for (const TListFileFormInfo& info : ListFileForms()) {
    QString name = info.Name.toString();
    if (withWhatTheyHold) {
      name += QStringLiteral(" (%1").arg(info.Holds);
      if (info.Form == TCommandLine().Form)
        name += QStringLiteral(", the default");
      if (!info.Alias.isEmpty())
        name += QStringLiteral("; %1 is another name for it").arg(info.Alias);
      name += u')';
    }
    names.append(name);
  }
  return oneOf(names);
}

TCommandLine mistake(const QString& text)
{
  TCommandLine line = only(TCommandLine::TMode::Mistake);
  line.Mistake = text;
  return line;
}

// One option as it was given, with its value when it takes one.
struct TGivenOption {
  const TOptionName* Name = nullptr;
  QString Value;
};

// The long option a name or an unambiguous start of one stands for; else what is wrong with it.
const TOptionName* longOption(QStringView name, QString& wrong)
{
  QList<const TOptionName*> candidates;
  for (const TOptionName& option : OptionNames) {
    if (option.Long == name)
      return &option;
    if (option.Long.startsWith(name))
      candidates.append(&option);
  }
  if (candidates.size() == 1)
    return candidates.first();
  if (candidates.isEmpty()) {
    wrong = QStringLiteral("unknown option \"--%1\"").arg(name);
    return nullptr;
  }
  QStringList spelt;
  for (const TOptionName* option : candidates)
    spelt.append(QStringLiteral("--") + option->Long.toString());
  wrong = QStringLiteral("option \"--%1\" is ambiguous: %2").arg(name, spelt.join(QStringLiteral(", ")));
  return nullptr;
}

const TOptionName* shortOption(QChar letter)
{
  for (const TOptionName& option : OptionNames) {
    if (option.Short != 0 && option.Short == letter.unicode())
      return &option;
  }
  return nullptr;
}

// The options of one argument: "--name", "--name=value", "--name value", "-x", "-xyz", "-oFILE",
// "-o FILE". An option that lacks its value gets an empty one. False, with Wrong said, for a mistake.
bool readOptions(const QStringList& arguments, qsizetype& i, QList<TGivenOption>& given, QString& wrong)
{
  const QString& argument = arguments[i];
  const auto nextValue = [&arguments, &i] { return i + 1 < arguments.size() ? arguments[++i] : QString(); };
  if (argument.startsWith(u"--")) {
    const qsizetype equals = argument.indexOf(u'=');
    const QStringView name = QStringView(argument).sliced(2, (equals < 0 ? argument.size() : equals) - 2);
    const TOptionName* option = longOption(name, wrong);
    if (!option)
      return false;
    if (!option->TakesValue && equals >= 0) {
      wrong = QStringLiteral("--%1 takes no value").arg(option->Long);
      return false;
    }
    given.append({option, !option->TakesValue ? QString() : equals >= 0 ? argument.mid(equals + 1) : nextValue()});
    return true;
  }
  for (qsizetype at = 1; at < argument.size(); ++at) {
    const TOptionName* option = shortOption(argument[at]);
    // Qt's own options, such as -reverse, are named whole: none of them is the program's.
    if (!option) {
      wrong = QStringLiteral("unknown option \"%1\"").arg(argument);
      return false;
    }
    if (option->TakesValue) {
      given.append({option, at + 1 < argument.size() ? argument.mid(at + 1) : nextValue()});
      return true;
    }
    given.append({option, QString()});
  }
  return true;
}

// Words joined by blanks into lines of at most Width characters.
QString wrapped(const QString& text, qsizetype width)
{
  QString lines;
  qsizetype lineStart = 0;
  for (const QString& word : text.split(u' ')) {
    if (lines.size() > lineStart && lines.size() - lineStart + 1 + word.size() > width) {
      lines += u'\n';
      lineStart = lines.size();
    } else if (lines.size() > lineStart) {
      lines += u' ';
    }
    lines += word;
  }
  return lines;
}

// The options' part of the help, from the table: names and value on the left, what each does from
// the 22nd column, on a line of its own after a long left part.
QString optionsHelp()
{
  constexpr qsizetype HelpColumn = 21;
  QString text;
  for (const TOptionName& option : OptionNames) {
    QString left = QStringLiteral("--") + option.Long.toString();
    if (option.Short != 0)
      left = QStringLiteral("-") + QChar(option.Short) + QStringLiteral(", ") + left;
    if (!option.Value.isEmpty())
      left += u' ' + option.Value.toString();
    QString help = option.Help.toString();
    if (option.Option == TOption::Algorithm)
      help = help.arg(wrapped(algorithmNames().replace(QStringLiteral("sha1,"), QStringLiteral("sha1 (the default),")),
                              80 - HelpColumn - 16));
    // As wide as the help's widest lines of options.
    if (option.Option == TOption::Format)
      help = wrapped(help.arg(formNames(true)), 80 - HelpColumn + 3);
    text += QStringLiteral("  ") + left;
    text += left.size() + 2 < HelpColumn - 1 ? QString(HelpColumn - 2 - left.size(), u' ')
                                             : u'\n' + QString(HelpColumn, u' ');
    text += help.replace(u'\n', u'\n' + QString(HelpColumn, u' ')) + u'\n';
  }
  return text;
}

} // namespace

TCommandLine ParseProgramArguments(int argc, char* argv[])
{
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments.append(DecodeEscapedUtf8(argv[i]));
  return ParseCommandLine(arguments);
}

QStringList OptionSpellings()
{
  QStringList spellings;
  for (const TOptionName& option : OptionNames) {
    spellings.append(QStringLiteral("--") + option.Long.toString());
    if (option.Short != 0)
      spellings.append(QStringLiteral("-") + QChar(option.Short));
  }
  return spellings;
}

TCommandLine ParseCommandLine(const QStringList& arguments)
{
  TCommandLine line;
  bool optionsEnded = false;
  bool createOptionGiven = false;
  bool algorithmGiven = false;
  QString updateOption;
  QString checkOption;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
      line.Paths.append(argument);
      continue;
    }
    if (argument == u"--") {
      optionsEnded = true;
      continue;
    }
    QList<TGivenOption> given;
    QString wrong;
    if (!readOptions(arguments, i, given, wrong))
      return mistake(wrong);
    for (const TGivenOption& option : given) {
      const QString& value = option.Value;
      const QString longName = QStringLiteral("--") + option.Name->Long.toString();
      switch (option.Name->Option) {
      case TOption::Help:
        return only(TCommandLine::TMode::Help);
      case TOption::Version:
        return only(TCommandLine::TMode::Version);
      case TOption::Check:
      case TOption::Audit:
      case TOption::Update:
      case TOption::Create: {
        const auto mode = option.Name->Option == TOption::Check    ? TCommandLine::TMode::Check
                          : option.Name->Option == TOption::Audit  ? TCommandLine::TMode::Audit
                          : option.Name->Option == TOption::Update ? TCommandLine::TMode::Update
                                                                   : TCommandLine::TMode::Create;
        if (line.Mode != TCommandLine::TMode::Window && line.Mode != mode)
          return mistake(QStringLiteral("only one of --check, --audit, --update and --create can be given"));
        line.Mode = mode;
        break;
      }
      // As in the other checksum tools, the last of --quiet, --status and --warn holds.
      case TOption::Quiet:
      case TOption::Status:
      case TOption::Warn:
        line.Quiet = option.Name->Option == TOption::Quiet;
        line.Status = option.Name->Option == TOption::Status;
        line.Warn = option.Name->Option == TOption::Warn;
        checkOption = checkOption.isEmpty() ? longName : checkOption;
        break;
      case TOption::Strict:
        line.Strict = true;
        checkOption = checkOption.isEmpty() ? longName : checkOption;
        break;
      case TOption::IgnoreMissing:
        line.IgnoreMissing = true;
        checkOption = checkOption.isEmpty() ? longName : checkOption;
        break;
      case TOption::ForgetMissing:
      case TOption::AcceptChanged:
        (option.Name->Option == TOption::ForgetMissing ? line.ForgetMissing : line.AcceptChanged) = true;
        updateOption = updateOption.isEmpty() ? longName : updateOption;
        break;
      case TOption::Output:
        if (value.isEmpty())
          return mistake(QStringLiteral("--output needs a file name"));
        line.Output = value;
        createOptionGiven = true;
        break;
      case TOption::Format: {
        const TListFileFormInfo* form = ListFileFormNamed(value);
        if (!form)
          return mistake(QStringLiteral("--format takes %1, not \"%2\"").arg(formNames(), value));
        line.Form = form->Form;
        createOptionGiven = true;
        break;
      }
      case TOption::Algorithm: {
        const std::optional<THashAlgorithm> algorithm = AlgorithmFromCksumName(value.toUtf8().toStdString());
        if (!algorithm)
          return mistake(QStringLiteral("--algorithm takes %1, not \"%2\"").arg(algorithmNames(), value));
        line.Algorithm = *algorithm;
        algorithmGiven = true;
        createOptionGiven = true;
        break;
      }
      // The last of --absolute and --relative holds.
      case TOption::Absolute:
      case TOption::Relative:
        line.PathForm = option.Name->Option == TOption::Absolute ? TCommandLine::TPathForm::Absolute
                                                                 : TCommandLine::TPathForm::Relative;
        createOptionGiven = true;
        break;
      }
    }
  }
  const bool checks = line.Mode == TCommandLine::TMode::Check || line.Mode == TCommandLine::TMode::Audit ||
                      line.Mode == TCommandLine::TMode::Update;
  // As the other checksum tools do, a check without a list reads one from standard input.
  if (checks && line.Mode != TCommandLine::TMode::Update && line.Paths.isEmpty())
    line.Paths.append(QStringLiteral("-"));
  if (line.Mode == TCommandLine::TMode::Update && (line.Paths.isEmpty() || line.Paths.contains(QStringLiteral("-"))))
    return mistake(QStringLiteral("--update needs the file of each list to write it again"));
  if (line.Mode == TCommandLine::TMode::Create && line.Paths.isEmpty())
    return mistake(QStringLiteral("--create needs at least one file or folder"));
  if (line.Mode != TCommandLine::TMode::Create && createOptionGiven)
    return mistake(QStringLiteral("--output, --format, --algorithm, --absolute and --relative go with --create"));
  if (!checks && !checkOption.isEmpty())
    return mistake(QStringLiteral("%1 goes with --check, --audit or --update").arg(checkOption));
  if (line.Mode != TCommandLine::TMode::Update && !updateOption.isEmpty())
    return mistake(QStringLiteral("%1 goes with --update").arg(updateOption));
  // An SFV file holds CRC32's checksums and no others.
  if (line.Form == TCommandLine::TListForm::Sfv) {
    if (algorithmGiven && line.Algorithm != THashAlgorithm::CRC32)
      return mistake(QStringLiteral("--format %1 holds only %2 checksums, not %3")
                         .arg(ListFileFormOf(TCommandLine::TListForm::Sfv).Name,
                              QLatin1StringView(AlgorithmInfo(THashAlgorithm::CRC32).CksumName),
                              QLatin1StringView(AlgorithmInfo(line.Algorithm).CksumName)));
    line.Algorithm = THashAlgorithm::CRC32;
  }
  // A gone file's line cannot be both kept unchecked and left out.
  if (line.IgnoreMissing && line.ForgetMissing)
    return mistake(QStringLiteral("--ignore-missing and --forget-missing cannot be given together"));
  return line;
}

QString HelpText()
{
  return QStringLiteral("Usage: velmora [PATH]...\n"
                        "       velmora -c|--check [--status|--quiet|--warn] [--strict] [--ignore-missing] [LIST]...\n"
                        "       velmora --audit [OPTION]... [LIST]...\n"
                        "       velmora --update [--accept-changed] [--forget-missing] [OPTION]... LIST...\n"
                        "       velmora --create PATH... [-o FILE] [-a ALGORITHM] [--format FORM]\n"
                        "\n"
                        "Checksums of files, and checks of files against them.\n"
                        "\n"
                        "Without options, opens the window and adds each PATH in order: a folder with every\n"
                        "file in it, a checksum list (.sha1, SHA256SUMS, x.sha256 and the like, or a file in\n"
                        "another checksum tool's form) with its entries, and any other path as a file, with\n"
                        "the checksum published beside it (FILE.sha256, a SHA256SUMS naming it) as its reference.\n"
                        "\n"
                        "%1"
                        "\n"
                        "Long options may be shortened while unambiguous and take a value behind \"=\"; short\n"
                        "options bundle (-cq); \"--\" ends the options.\n"
                        "\n"
                        "Exit status: 0 when every file is OK (--update: when the lists then say what their\n"
                        "folders hold), 1 when any is not (changed, not found, unreadable; new or moved with\n"
                        "--audit) or a list holds no checksum line, 2 when a list\n"
                        "cannot be read or written, the results cannot be written, or the arguments are wrong.\n")
      .arg(optionsHelp());
}

QString VersionText()
{
  return QStringLiteral("Velmora " VELMORA_VERSION "\n");
}
