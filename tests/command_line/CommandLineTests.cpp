// The command line: what the arguments ask for, the window opened on paths, and --check and
// --create run as the program itself, without a display.
#include "command_line/CommandLine.h"
#include "hashing/HashAlgEvp_U.h"
#include "support/ChildProcess.h"
#include "support/DeepTree.h"
#include "support/FormFixture.h"
#include "support/ListsPeopleHave.h"
#include "support/Oracle.h"
#include "support/SmallDisk.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using TMode = TCommandLine::TMode;
using TForm = TCommandLine::TListForm;

TEST(ParseCommandLine, ModesPathsAndOptions)
{
  const struct {
    QStringList arguments;
    TMode mode;
    QStringList paths;
    bool quiet = false;
    QString output = {};
    TForm form = TForm::Velmora;
    THashAlgorithm algorithm = THashAlgorithm::SHA1;
  } cases[] = {
      {{}, TMode::Window, {}},
      {{"a", "b/", "-", "--", "--help"}, TMode::Window, {"a", "b/", "-", "--help"}},
      {{"x", "--help"}, TMode::Help, {}},
      {{"-h"}, TMode::Help, {}},
      {{"--version"}, TMode::Version, {}},
      {{"--check", "l1", "l2"}, TMode::Check, {"l1", "l2"}},
      {{"l1", "--check", "-q"}, TMode::Check, {"l1"}, true},
      {{"--create", "d", "-o", "out.sha1"}, TMode::Create, {"d"}, false, "out.sha1"},
      {{"--create", "d", "--output=o", "--format", "sha1sum"}, TMode::Create, {"d"}, false, "o", TForm::Sum},
      {{"--create", "d", "--format=velmora"}, TMode::Create, {"d"}},
      {{"--create", "d", "--format", "sum", "-a", "sha256"},
       TMode::Create,
       {"d"},
       false,
       {},
       TForm::Sum,
       THashAlgorithm::SHA256},
      {{"--algorithm=blake2b", "--create", "d", "--format=tag"},
       TMode::Create,
       {"d"},
       false,
       {},
       TForm::Tag,
       THashAlgorithm::BLAKE2b},
      // SFV holds CRC32's checksums: the form asks for the algorithm.
      {{"--create", "d", "--format", "sfv"}, TMode::Create, {"d"}, false, {}, TForm::Sfv, THashAlgorithm::CRC32},
      {{"--create", "d", "-a", "crc32", "--format=sfv"},
       TMode::Create,
       {"d"},
       false,
       {},
       TForm::Sfv,
       THashAlgorithm::CRC32},
      // The last of an option given twice holds.
      {{"--create", "d", "--algorithm", "md5", "-a", "sha384", "--format", "tag", "--format", "velmora"},
       TMode::Create,
       {"d"},
       false,
       {},
       TForm::Velmora,
       THashAlgorithm::SHA384},
      {{"--create", "d", "-a", "sha1"}, TMode::Create, {"d"}},
      {{"--create", "d", "-a", "sha224"}, TMode::Create, {"d"}, false, {}, TForm::Velmora, THashAlgorithm::SHA224},
      {{"--create", "d", "-a", "sha512"}, TMode::Create, {"d"}, false, {}, TForm::Velmora, THashAlgorithm::SHA512},
      {{"--create", "--", "-a", "md5"}, TMode::Create, {"-a", "md5"}},
      // Unambiguous starts of long options, values behind "=", bundled short options.
      {{"--che", "l"}, TMode::Check, {"l"}},
      {{"--cr", "d", "--out=o", "--form", "tag", "--al=md5"},
       TMode::Create,
       {"d"},
       false,
       "o",
       TForm::Tag,
       THashAlgorithm::MD5},
      {{"-c", "l"}, TMode::Check, {"l"}},
      {{"-cq", "l"}, TMode::Check, {"l"}, true},
      {{"--create", "d", "-oout", "-asha256"},
       TMode::Create,
       {"d"},
       false,
       "out",
       TForm::Velmora,
       THashAlgorithm::SHA256},
      {{"--create", "d", "-o", "-q"}, TMode::Create, {"d"}, false, "-q"},
      // A check without a list reads standard input.
      {{"--check"}, TMode::Check, {"-"}},
      {{"-c", "--", "-q"}, TMode::Check, {"-q"}},
  };
  for (const auto& row : cases) {
    const TCommandLine line = ParseCommandLine(row.arguments);
    const std::string name = row.arguments.join(' ').toStdString();
    EXPECT_EQ(line.Mode, row.mode) << name << " " << line.Mistake.toStdString();
    EXPECT_EQ(line.Paths, row.paths) << name;
    EXPECT_EQ(line.Quiet, row.quiet) << name;
    EXPECT_EQ(line.Output, row.output) << name;
    EXPECT_EQ(line.Form, row.form) << name;
    EXPECT_EQ(line.Algorithm, row.algorithm) << name;
  }
}

TEST(ParseCommandLine, MistakesAreNamed)
{
  const struct {
    QStringList arguments;
    const char* mistake;
  } cases[] = {
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      // Qt's own options are not the program's: none of them may change the window.
      {{"-reverse"}, "unknown option \"-reverse\""},
      {{"-qwindowtitle", "Other"}, "unknown option \"-qwindowtitle\""},
      {{"--chec=x"}, "--check takes no value"},
      {{"--c", "l"}, "option \"--c\" is ambiguous: --check, --create"},
      {{"--check", "--st", "l"}, "option \"--st\" is ambiguous: --status, --strict"},
      {{"-cx", "l"}, "unknown option \"-cx\""},
      {{"--create", "d", "--status"}, "--status goes with --check, --audit or --update"},
      {{"--create", "d", "--ignore-missing", "--quiet"}, "--ignore-missing goes with --check, --audit or --update"},
      {{"--create"}, "--create needs at least one file or folder"},
      {{"--create", "d", "-o"}, "--output needs a file name"},
      {{"--create", "d", "--format", "md5"}, "--format takes velmora, sum, tag or sfv, not \"md5\""},
      {{"--create", "d", "--format"}, "--format takes velmora, sum, tag or sfv, not \"\""},
      {{"--create", "d", "--format", "Sum"}, "--format takes velmora, sum, tag or sfv, not \"Sum\""},
      {{"--create", "d", "--format", "sfv", "-a", "blake3"}, "--format sfv holds only crc32 checksums, not blake3"},
      // Spelt as cksum -a spells them, and only so.
      {{"--create", "d", "-a", "SHA256"},
       "--algorithm takes sha1, md5, sha224, sha256, sha384, sha512, blake2b, blake3, xxh128, xxh64, xxh3, xxh32 or "
       "crc32, not \"SHA256\""},
      {{"--create", "d", "--algorithm=sha3"},
       "--algorithm takes sha1, md5, sha224, sha256, sha384, sha512, blake2b, blake3, xxh128, xxh64, xxh3, xxh32 or "
       "crc32, not \"sha3\""},
      {{"--create", "d", "-a"},
       "--algorithm takes sha1, md5, sha224, sha256, sha384, sha512, blake2b, blake3, xxh128, xxh64, xxh3, xxh32 or "
       "crc32, not \"\""},
      {{"--check", "l", "--create", "d"}, "only one of --check, --audit, --update and --create can be given"},
      {{"--audit", "l", "--check"}, "only one of --check, --audit, --update and --create can be given"},
      {{"a", "-o", "x"}, "--output, --format, --algorithm, --absolute and --relative go with --create"},
      {{"--check", "l", "-a", "sha256"}, "--output, --format, --algorithm, --absolute and --relative go with --create"},
      {{"--check", "l", "--relative"}, "--output, --format, --algorithm, --absolute and --relative go with --create"},
      {{"a", "--quiet"}, "--quiet goes with --check, --audit or --update"},
      // A list is written again to its file: standard input has none.
      {{"--update"}, "--update needs the file of each list to write it again"},
      {{"--update", "l", "-"}, "--update needs the file of each list to write it again"},
      {{"--audit", "l", "--forget-missing"}, "--forget-missing goes with --update"},
      {{"--check", "l", "--accept-changed"}, "--accept-changed goes with --update"},
      {{"--update", "l", "--ignore-missing", "--forget-missing"},
       "--ignore-missing and --forget-missing cannot be given together"},
  };
  for (const auto& row : cases) {
    const TCommandLine line = ParseCommandLine(row.arguments);
    EXPECT_EQ(line.Mode, TMode::Mistake) << row.mistake;
    EXPECT_EQ(line.Mistake, row.mistake);
  }
}

struct TRun {
  int status = -1;
  QString out;
  QString err;
};

// The status of a program that could not give up root before it started.
constexpr int CouldNotDropRoot = 125;

// The files installed beside the program: the manual page as written, the others as the build fills
// them in from the tables.
QString resourceText(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
QString filledResource(const char* name)
{
  return resourceText(QStringLiteral(VELMORA_FILLED_DIR "/") + name);
}
QString sourceResource(const char* name)
{
  return resourceText(QStringLiteral(VELMORA_SOURCE_DIR "/resources/") + name);
}
QStringList captures(const QString& text, const char* pattern)
{
  QStringList found;
  for (const QRegularExpressionMatch& match : QRegularExpression(QString::fromLatin1(pattern)).globalMatch(text))
    found.append(match.captured(1));
  return found;
}
QString fromView(std::string_view text)
{
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The desktop opens with the program every list it reads by name, and nothing else: each extension
// and tool's list of the table of algorithms is a type's glob, each glob a name the program reads as
// a list, and the desktop entry and the file managers' actions name every type.
TEST(ParseCommandLine, TheDesktopsTypesHoldEveryListNameTheProgramReads)
{
  const QString types = filledResource("velmora-checksums.xml");
  const QStringList globs = captures(types, R"re(<glob pattern="([^"]+)")re");
  const QStringList typeNames = captures(types, R"re(<mime-type type="([^"]+)")re");
  ASSERT_FALSE(globs.isEmpty());
  ASSERT_FALSE(typeNames.isEmpty());
  QStringList names = {"*.cksum"};
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    for (const std::string_view extension : info.Extensions) {
      if (!extension.empty())
        names.append("*." + fromView(extension));
    }
    if (!info.ListName.empty())
      names.append(fromView(info.ListName));
  }
  for (const QString& name : std::as_const(names))
    EXPECT_TRUE(globs.contains(name)) << "no type has " << name.toStdString();
  for (const QString& glob : globs)
    EXPECT_TRUE(IsChecksumListName(QString(glob).replace(u'*', QStringLiteral("x")))) << glob.toStdString();
  const QString listed = typeNames.join(u';') + u';';
  for (const char* entry : {"velmora.desktop", "file-managers/velmora-check.nemo_action",
                            "file-managers/velmora-check.servicemenu.desktop"}) {
    const QStringList values = captures(filledResource(entry), R"(\nMime[Tt]ypes?=([^\n]*))");
    ASSERT_EQ(values.size(), 1) << entry;
    EXPECT_EQ(values.first(), listed) << entry;
  }
}

// The manual page and the shell's completion offer every option the program takes, and no other,
// every algorithm --algorithm takes and every form --format takes; the desktop entry finds the
// program by every algorithm's name.
TEST(ParseCommandLine, TheManualPageTheCompletionAndTheDesktopNameWhatTheProgramTakes)
{
  const QString manual = sourceResource("velmora.1");
  const QString completion = filledResource("velmora.bash-completion");
  const QString desktop = filledResource("velmora.desktop");
  ASSERT_FALSE(manual.isEmpty());
  ASSERT_FALSE(completion.isEmpty());
  ASSERT_FALSE(desktop.isEmpty());
  QStringList taken = OptionSpellings();
  taken.sort();
  QStringList algorithms;
  for (const THashAlgorithmInfo& info : AllAlgorithms())
    algorithms.append(fromView(info.CksumName));
  QStringList forms;
  QStringList formNames;
  for (const TListFileFormInfo& info : ListFileForms()) {
    forms.append(info.Name.toString());
    formNames << info.Name.toString();
    if (!info.Alias.isEmpty())
      formNames << info.Alias.toString();
  }

  // The headings of the manual's options: the line behind each ".TP".
  QStringList headed;
  const QString options = manual.section(QStringLiteral(".SH OPTIONS"), 1).section(QStringLiteral("\n.SH "), 0, 0);
  const QStringList lines = options.split(u'\n');
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != u".TP")
      continue;
    const QRegularExpression spelling(QStringLiteral(R"(\\-(\\-[a-z]+(?:\\-[a-z]+)*|[a-zA-Z])\b)"));
    for (const QRegularExpressionMatch& match : spelling.globalMatch(lines[i + 1]))
      headed.append(QStringLiteral("-") + match.captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-")));
  }
  headed.sort();
  headed.removeDuplicates();
  EXPECT_EQ(headed, taken) << "the manual's option headings";
  // The words the manual sets in bold under an option's heading, as ".B word" or ".BR word ,".
  const auto boldUnder = [&options](const QString& heading) {
    const QString part = options.section(heading, 1).section(QStringLiteral(".TP"), 0, 0);
    return captures(part, R"(\n\.BR? ([^ \n]+))");
  };
  const QStringList algorithmWords = boldUnder(QStringLiteral("\\-\\-algorithm"));
  for (const QString& algorithm : std::as_const(algorithms))
    EXPECT_TRUE(algorithmWords.contains(algorithm)) << "the manual's --algorithm lacks " << algorithm.toStdString();
  const QStringList formWords = boldUnder(QStringLiteral("\\-\\-format"));
  for (const QString& form : std::as_const(formNames))
    EXPECT_TRUE(formWords.contains(form)) << "the manual's --format lacks " << form.toStdString();

  const auto words = [&completion](const char* variable) {
    const QRegularExpression assignment(QStringLiteral("local %1=\"([^\"]*)\"").arg(variable));
    QStringList found = assignment.match(completion).captured(1).split(u' ', Qt::SkipEmptyParts);
    found.removeAll(QStringLiteral("--"));
    return found;
  };
  QStringList completed = words("options");
  completed.sort();
  EXPECT_EQ(completed, taken) << "the completion's options";
  EXPECT_EQ(words("algorithms"), algorithms) << "the completion's algorithms";
  EXPECT_EQ(words("formats"), forms) << "the completion's forms";

  const QStringList keywords = captures(desktop, R"(\nKeywords=([^\n]*))").value(0).split(u';');
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    EXPECT_TRUE(keywords.contains(fromView(info.Tag))) << info.Tag;
    EXPECT_TRUE(keywords.contains(fromView(info.DisplayName))) << info.DisplayName;
  }
}

TEST(ParseCommandLine, TheLastOfQuietStatusAndWarnHolds)
{
  const struct {
    QStringList arguments;
    bool quiet, status, warn, strict, ignoreMissing;
  } cases[] = {
      {{"-c"}, false, false, false, false, false},
      {{"-c", "--status"}, false, true, false, false, false},
      {{"-c", "--warn"}, false, false, true, false, false},
      {{"-c", "--strict", "--ignore-missing"}, false, false, false, true, true},
      {{"-c", "--status", "--quiet"}, true, false, false, false, false},
      {{"-c", "--quiet", "--status"}, false, true, false, false, false},
      {{"-c", "--warn", "--status"}, false, true, false, false, false},
      {{"-c", "--status", "--warn"}, false, false, true, false, false},
      {{"-cq", "--warn", "--stri"}, false, false, true, true, false},
      {{"--ig", "--warn", "-q", "--check"}, true, false, false, false, true},
  };
  for (const auto& row : cases) {
    const TCommandLine line = ParseCommandLine(row.arguments);
    const std::string name = row.arguments.join(' ').toStdString();
    ASSERT_EQ(line.Mode, TMode::Check) << name << " " << line.Mistake.toStdString();
    EXPECT_EQ(line.Quiet, row.quiet) << name;
    EXPECT_EQ(line.Status, row.status) << name;
    EXPECT_EQ(line.Warn, row.warn) << name;
    EXPECT_EQ(line.Strict, row.strict) << name;
    EXPECT_EQ(line.IgnoreMissing, row.ignoreMissing) << name;
  }
}

// The program itself, with no display and no Qt platform named: it must not need either. Run by
// root, it runs as nobody when asked, for whom permissions hold: then from a copy in the folder,
// as the build tree may lie where nobody may not go.
// With a closed pipe, standard output is a pipe nobody reads, and SIGPIPE is as a shell leaves it.
TRun runProgram(const QStringList& arguments, const QString& folder, const QString& display = QString(),
                const QByteArray& input = QByteArray(), bool unprivileged = false, int closedPipe = -1)
{
  QString program = VELMORA_PROGRAM;
  QProcess process;
  if (closedPipe >= 0) {
    process.setChildProcessModifier([closedPipe] {
      std::signal(SIGPIPE, SIG_DFL);
      ::dup2(closedPipe, STDOUT_FILENO);
    });
  }
  if (unprivileged && ::geteuid() == 0) {
    const child_process_detail::TNobody nobody = child_process_detail::Nobody();
    process.setChildProcessModifier([nobody] {
      if (!child_process_detail::DropRoot(nobody))
        ::_exit(CouldNotDropRoot);
    });
    const QString copy = folder + QStringLiteral("/velmora-as-nobody");
    if (!QFile::exists(copy) && !QFile::copy(program, copy))
      return {};
    program = copy;
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  if (!display.isEmpty())
    environment.insert("DISPLAY", display);
  environment.remove("WAYLAND_DISPLAY");
  environment.remove("QT_QPA_PLATFORM");
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(folder);
  process.start(program, arguments);
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
    return {};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// Another checksum tool run in the folder, its standard output added to the end of Listing when one is named.
int runTool(const QString& program, const QStringList& arguments, const QString& folder, const QString& listing = {})
{
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.setWorkingDirectory(folder);
  if (!listing.isEmpty())
    process.setStandardOutputFile(listing, QIODevice::Append);
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
    return -1;
  return process.exitCode();
}

// Every way of starting the window, where no display can be reached, says so in one line and
// exits 2: nothing aborts.
TEST(NoDisplay, TheWindowSaysItNeedsOneAndExitsTwo)
{
  const QString line = "velmora: the window needs a display, and none can be reached; --check and --create need none\n";
  const struct {
    QStringList arguments;
    QString display;
  } cases[] = {{{}, {}}, {{"/tmp"}, {}}, {{"--", "-x"}, {}}, {{}, ":97"}};
  for (const auto& row : cases) {
    const TRun run = runProgram(row.arguments, QDir::tempPath(), row.display);
    EXPECT_EQ(run.status, 2) << qPrintable(row.arguments.join(' ')) << " DISPLAY=" << qPrintable(row.display);
    EXPECT_EQ(run.err, line) << qPrintable(row.arguments.join(' ')) << " DISPLAY=" << qPrintable(row.display);
    EXPECT_EQ(run.out, "");
  }
}

class ConsoleRunTest : public FormTest {
protected:
  TRun run(const QStringList& arguments, const QByteArray& input = QByteArray())
  {
    return runProgram(arguments, dir.path(), QString(), input);
  }
  TRun runUnprivileged(const QStringList& arguments)
  {
    return runProgram(arguments, dir.path(), QString(), QByteArray(), true);
  }
  // Root reads anything, so permission cases run as nobody, who must still reach the fixture.
  void openToNobody() { ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); }
  void setMode(const QString& name, mode_t mode)
  {
    ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode), 0);
  }
  void makeFifo(const QString& name) { ASSERT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0); }
  void makeSocket(const QString& name)
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path(name));
    ASSERT_LT(std::size_t(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  QString sum(const std::string& bytes) { return QString::fromStdString(OracleSha1Hex(bytes)).toLower(); }
  static QByteArray readFile(const QString& name)
  {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
  }
  // Two files and the lines of a SHA-1 list naming one OK, one changed, one gone and none at all.
  std::array<QByteArray, 4> checkedFiles()
  {
    writeTree({{"ok.txt", "same"}, {"changed.txt", "after"}});
    return {(sum("same") + "  ok.txt\n").toUtf8(), (sum("before") + "  changed.txt\n").toUtf8(),
            (sum("gone") + "  gone.txt\n").toUtf8(), "not a checksum line\n"};
  }
  // The algorithm's digest in lower-case digits.
  // OpenSSL's digest where it has the algorithm, else the hash library's (held to b3sum, xxhsum and
  // rhash by its own tests).
  QString digest(THashAlgorithm algorithm, const std::string& bytes)
  {
    const THashAlgorithmInfo& info = AlgorithmInfo(algorithm);
    if (info.Maker != TMaker::Sha1Engine && info.Maker != TMaker::Libcrypto) {
      const std::unique_ptr<THashAlg> alg = CreateHashAlg(algorithm);
      const std::u16string text(bytes.begin(), bytes.end());
      return QString::fromStdString(alg->DigestToHex(alg->HashText(text))).toLower();
    }
    const std::string name = algorithm == THashAlgorithm::BLAKE2b ? "BLAKE2B-512" : std::string(info.Tag);
    return QString::fromStdString(OracleHex(name.c_str(), bytes.data(), bytes.size())).toLower();
  }
};

TEST_F(ConsoleRunTest, CheckPrintsAVerdictPerFileASummaryAndItsStatus)
{
  writeTree({{"ok.txt", "same"}, {"changed.txt", "after"}});
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
  writeFile("SHA1SUMS", (sum("same") + "  ok.txt\n" + sum("before") + "  changed.txt\n" + sum("gone") + "  gone.txt\n" +
                         sum("fifo") + " *fifo\n")
                            .toUtf8());
  const TRun all = run({"--check", "SHA1SUMS"});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.out, "ok.txt: OK\nchanged.txt: CHANGED\ngone.txt: NOT FOUND\nfifo: ERROR\n");
  EXPECT_EQ(all.err, "velmora: gone.txt: No such file or directory\nvelmora: fifo: Not a regular file\n"
                     "4 files: 1 OK, 1 changed, 1 not found, 1 unreadable\n");

  const TRun quiet = run({"--check", "--quiet", "SHA1SUMS"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "changed.txt: CHANGED\ngone.txt: NOT FOUND\nfifo: ERROR\n");

  writeFile("good.sha1", (path("ok.txt") + "," + sum("same").toUpper() + "\r\n").toUtf8());
  const TRun good = run({"--check", "good.sha1"});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, path("ok.txt") + ": OK\n");

  // A file the list holds no checksum for is new, as the window counts it: nothing was verified.
  writeFile("new.sha1", (path("ok.txt") + ",\r\n").toUtf8());
  const TRun fresh = run({"--check", "--quiet", "new.sha1"});
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(fresh.out, path("ok.txt") + ": NEW\n");
  EXPECT_EQ(fresh.err, "1 file: 0 OK, 0 changed, 0 not found, 0 unreadable, 1 new\n");

  const TRun unreadable = run({"--check", "good.sha1", "missing.sha1"});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.out, path("ok.txt") + ": OK\n") << "the lists that can be read are still checked";
  EXPECT_TRUE(unreadable.err.startsWith("velmora: cannot read the list \"missing.sha1\": No such file or directory\n"))
      << unreadable.err.toStdString();

  EXPECT_EQ(run({"--bogus"}).status, 2);
  EXPECT_TRUE(run({"--help"}).out.startsWith("Usage: velmora"));
}

// The options of --check, alone and together, on one list named LIST or on standard input: what
// goes to standard output and standard error, and the exit status.
TEST_F(ConsoleRunTest, CheckOptionsAloneAndTogether)
{
  const auto [ok, changed, gone, bad] = checkedFiles();
  const QString improper = "velmora: LIST: 2: improperly formatted checksum line\n";
  const QString counted = "velmora: LIST: 1 line is improperly formatted\n";
  const QString oneOk = "1 file: 1 OK, 0 changed, 0 not found, 0 unreadable\n";
  const QString oneOfTwo = "2 files: 1 OK, 1 changed, 0 not found, 0 unreadable\n";
  const struct {
    QByteArray list;
    QStringList arguments;
    QString out;
    // Exact, or a regular expression when it begins with "^".
    QString err;
    int status;
    QByteArray input = {};
  } cases[] = {
      {ok, {"-c", "LIST"}, "ok.txt: OK\n", oneOk, 0},
      {ok + changed, {"--check", "LIST"}, "ok.txt: OK\nchanged.txt: CHANGED\n", oneOfTwo, 1},
      {ok, {"-c", "--quiet", "LIST"}, "", "", 0},
      {ok + changed, {"-cq", "LIST"}, "changed.txt: CHANGED\n", oneOfTwo, 1},
      {ok, {"-c", "--status", "LIST"}, "", "", 0},
      {ok + changed, {"-c", "--stat", "LIST"}, "", "", 1},
      // An improperly formatted line is counted once, and told of by its number with --warn.
      {ok + bad, {"-c", "LIST"}, "ok.txt: OK\n", counted + oneOk, 0},
      {ok + bad, {"-c", "--warn", "LIST"}, "ok.txt: OK\n", improper + counted + oneOk, 0},
      {ok + bad, {"-c", "--strict", "LIST"}, "ok.txt: OK\n", counted + oneOk, 1},
      {ok + bad, {"-c", "--warn", "--strict", "LIST"}, "ok.txt: OK\n", improper + counted + oneOk, 1},
      {ok + bad, {"-c", "--status", "--strict", "LIST"}, "", "", 1},
      {ok + bad + bad, {"-c", "LIST"}, "ok.txt: OK\n", "velmora: LIST: 2 lines are improperly formatted\n" + oneOk, 0},
      // The last of --quiet, --status and --warn holds.
      {ok + bad, {"-c", "--warn", "--quiet", "LIST"}, "", counted, 0},
      {ok + bad, {"-c", "--quiet", "--warn", "LIST"}, "ok.txt: OK\n", improper + counted + oneOk, 0},
      {ok + bad, {"-c", "--warn", "--status", "LIST"}, "", "", 0},
      {ok + bad + changed, {"-c", "--status", "--quiet", "LIST"}, "changed.txt: CHANGED\n", counted + oneOfTwo, 1},
      {ok + gone,
       {"-c", "LIST"},
       "ok.txt: OK\ngone.txt: NOT FOUND\n",
       "velmora: gone.txt: No such file or directory\n2 files: 1 OK, 0 changed, 1 not found, 0 unreadable\n",
       1},
      {ok + gone, {"-c", "--ignore-missing", "LIST"}, "ok.txt: OK\n", oneOk, 0},
      // What failed says so; a summary of no files would add nothing.
      {gone, {"-c", "--ignore-missing", "LIST"}, "", "velmora: LIST: no file was verified\n", 1},
      {gone, {"-c", "--ignore-missing", "--status", "LIST"}, "", "velmora: LIST: no file was verified\n", 1},
      {bad, {"-c", "LIST"}, "", counted + "velmora: LIST: no checksum lines found\n", 1},
      {bad, {"-c", "--status", "LIST"}, "", "velmora: LIST: no checksum lines found\n", 1},
      // Standard input, named "-" or by no list at all, its paths relative to the current folder.
      {{}, {"-c"}, "ok.txt: OK\n", oneOk, 0, ok},
      {{}, {"-c", "-"}, "changed.txt: CHANGED\n", "1 file: 0 OK, 1 changed, 0 not found, 0 unreadable\n", 1, changed},
      {{},
       {"-c", "--warn"},
       "ok.txt: OK\n",
       "velmora: standard input: 2: improperly formatted checksum line\n"
       "velmora: standard input: 1 line is improperly formatted\n" +
           oneOk,
       0,
       ok + bad},
      {{},
       {"-c"},
       "",
       "velmora: standard input: 1 line is improperly formatted\n"
       "velmora: standard input: no checksum lines found\n",
       1,
       bad},
      {{}, {"-c", "--ignore-missing", "-"}, "", "velmora: standard input: no file was verified\n", 1, gone},
      {ok, {"-c", "-", "LIST"}, "changed.txt: CHANGED\nok.txt: OK\n", oneOfTwo, 1, changed},
      // A list that cannot be read, next to one that can: the other is still checked.
      {ok,
       {"-c", "missing.sha1", "LIST"},
       "ok.txt: OK\n",
       "^velmora: cannot read the list \"missing.sha1\": No such file or directory\n" +
           QRegularExpression::escape(oneOk) + "$",
       2},
      {ok, {"-c", "--status", "LIST", "."}, "", "^velmora: cannot read the list \".\": .+\n$", 2},
  };
  for (const auto& row : cases) {
    writeFile("LIST", row.list);
    const TRun checked = run(row.arguments, row.input);
    const std::string name = (row.arguments.join(' ') + " on " + row.list + row.input).toStdString();
    EXPECT_EQ(checked.status, row.status) << name;
    EXPECT_EQ(checked.out, row.out) << name;
    if (row.err.startsWith(u'^'))
      EXPECT_TRUE(QRegularExpression(row.err).match(checked.err).hasMatch()) << name << checked.err.toStdString();
    else
      EXPECT_EQ(checked.err, row.err) << name;
  }
}

// -c --status, --strict and --ignore-missing end as sha1sum's do on the same lists.
TEST_F(ConsoleRunTest, CheckEndsAsSha1sumDoes)
{
  const auto [ok, changed, gone, bad] = checkedFiles();
  const QByteArray comment = "# made by hand\n";
  const QByteArray digits = sum("same").toLatin1();
  const QByteArray wrong = sum("other").toLatin1();
  const QByteArray lists[] = {ok, ok + changed, ok + bad, bad + ok, bad, gone, ok + gone, comment + ok, "", ok + ok,
                              // The forms the checkers read besides the usual one.
                              digits + " ok.txt\n", " \t" + digits + "  ok.txt\n", "SHA1(ok.txt)= " + digits + "\n",
                              "SHA1 (ok.txt)  =  " + digits + "\n", digits + "  ok.txt\n" + digits + " ok.txt\n",
                              // A comment is a comment whatever it holds; a line is never dropped.
                              "# checksums of ok, changed\n" + ok, ok + "x,1\n", ok + wrong + "  ok.txt\n",
                              wrong + "  ok.txt\n" + ok, ok + digits + "  ./ok.txt\n", comment, "\n\n"};
  const QStringList optionSets[] = {{},
                                    {"--status"},
                                    {"--strict"},
                                    {"--status", "--strict"},
                                    {"--ignore-missing"},
                                    {"--status", "--strict", "--ignore-missing"},
                                    {"--quiet", "--warn", "--strict"}};
  for (const QByteArray& list : lists) {
    writeFile("LIST", list);
    for (const QStringList& options : optionSets) {
      const QStringList arguments = QStringList{"-c"} + options + QStringList{"LIST"};
      EXPECT_EQ(run(arguments).status, runTool("sha1sum", arguments, dir.path()))
          << arguments.join(' ').toStdString() << " on " << list.toStdString();
    }
  }
}

// Results that cannot be written are a failed run, not a passed one.
TEST_F(ConsoleRunTest, CheckFailsWhenItsResultsCannotBeWritten)
{
  const auto [ok, changed, gone, bad] = checkedFiles();
  writeFile("SHA1SUMS", ok);
  QProcess process;
  process.setWorkingDirectory(dir.path());
  process.setStandardOutputFile("/dev/full");
  process.start(VELMORA_PROGRAM, {"--check", "SHA1SUMS"});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 2);
  EXPECT_EQ(process.readAllStandardError(), "velmora: cannot write the results: No space left on device\n");
}

// On a terminal the progress line is taken away before each result, so no result begins behind it.
TEST_F(ConsoleRunTest, TheProgressLineNeverRunsIntoAResult)
{
  // Read long enough for the progress to be shown: a sparse file costs no disk.
  QFile big(path("big.bin"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 29));
  big.close();
  writeTree({{"a.txt", "a"}, {"b.txt", "b"}});
  writeFile("SHA1SUMS", (sum("x") + "  big.bin\n" + sum("a") + "  a.txt\n" + sum("b") + "  b.txt\n").toUtf8());
  QProcess process;
  process.setWorkingDirectory(dir.path());
  // script(1) gives the program a terminal for both its outputs and copies what it writes.
  process.start("script", {"-qec", QString(VELMORA_PROGRAM) + " --check SHA1SUMS", "/dev/null"});
  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished(120000));
  const QString shown = QString::fromUtf8(process.readAllStandardOutput());
  ASSERT_TRUE(shown.contains(" read")) << "no progress was shown: " << shown.toStdString();
  for (const QString result : {"big.bin: CHANGED", "a.txt: OK", "b.txt: OK"}) {
    const qsizetype at = shown.indexOf(result);
    ASSERT_GE(at, 0) << result.toStdString();
    EXPECT_TRUE(at == 0 || shown[at - 1] == u'\n' || shown.sliced(0, at).endsWith("\r\033[K"))
        << result.toStdString() << " in " << shown.toStdString();
  }
  EXPECT_TRUE(QRegularExpression("0 of 3 files, [1-9][0-9.]* MB read").match(shown).hasMatch())
      << "the bytes read are counted: " << shown.toStdString();
}

TEST_F(ConsoleRunTest, ATreeCreatedThenCheckedIsOkUntilAFileChanges)
{
  writeTree({{"tree/a.txt", "a"}, {"tree/sub/b.txt", "b"}, {"tree/sub/c, d.txt", "c"}});
  for (const char* format : {"velmora", "sha1sum"}) {
    writeFile("tree/sub/b.txt", "b");
    const QString list = path(QString("list-%1").arg(format));
    const TRun created = run({"--create", "tree", "-o", list, "--format", format});
    ASSERT_EQ(created.status, 0) << format << created.err.toStdString();
    const TRun checked = run({"--check", list});
    EXPECT_EQ(checked.status, 0) << format << checked.out.toStdString();
    EXPECT_EQ(checked.out.count(": OK\n"), 3) << format;

    writeFile("tree/sub/b.txt", "B");
    const TRun changed = run({"--check", "--quiet", list});
    EXPECT_EQ(changed.status, 1) << format;
    // The list lies above the tree: it names the files relative to its folder.
    EXPECT_EQ(changed.out, "tree/sub/b.txt: CHANGED\n") << format;
  }
  // Without -o the list goes to standard output, in the program's own form.
  const TRun printed = run({"--create", "tree/a.txt"});
  EXPECT_EQ(printed.out, path("tree/a.txt") + "," + sum("a").toUpper() + "\r\n");

  const TRun unwritable = run({"--create", "tree/a.txt", "-o", "no/such/list.sha1"});
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.err, "velmora: cannot write the list \"no/such/list.sha1\": No such file or directory\n");
}

// A folder's files in byte order of their paths, and never the list being written, there or not yet.
TEST_F(ConsoleRunTest, CreateSortsAFoldersFilesAndLeavesOutItsOwnList)
{
  writeTree({{"tree/b.txt", "b"},
             {"tree/a.txt", "a"},
             {"tree/C.txt", "C"},
             {"tree/a/z.txt", "z"},
             {"tree/\xC3\xA9.txt", "e"},
             {"tree/a-b.txt", "ab"}});
  // Named relative to the list's folder, which holds them.
  const QStringList expected = {"C.txt", "a-b.txt", "a.txt", "a/z.txt", "b.txt", "\u00e9.txt"};
  for (int time = 1; time <= 2; ++time) {
    const TRun created = run({"--create", "tree", "--format", "sum", "-o", "tree/SHA1SUMS"});
    ASSERT_EQ(created.status, 0) << time << created.err.toStdString();
    QFile file(path("tree/SHA1SUMS"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList listed;
    for (const QString& entry : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
      listed.append(entry.mid(42));
    EXPECT_EQ(listed, expected) << time;
  }
}

// A folder's other lists are none of its files to keep, for --create as for --audit: a list made beside
// a SHA1SUMS still audits clean once that one is brought up to date.
TEST_F(ConsoleRunTest, CreateLeavesOutTheOtherListsOfAFolder)
{
  writeTree({{"tree/a.txt", "a"},
             {"tree/notes.txt", "n"},
             {"tree/SHA1SUMS", (sum("a") + "  a.txt\n").toStdString()},
             {"tree/sub/x.sha256", ""},
             {"tree/sub/release.sfv", ""}});
  ASSERT_EQ(run({"--create", "tree", "-o", "tree/list.sha1", "--format", "sum"}).status, 0);
  EXPECT_EQ(readFile(path("tree/list.sha1")), (sum("a") + "  a.txt\n" + sum("n") + "  notes.txt\n").toUtf8());
  const TRun updated = run({"--update", "tree/SHA1SUMS"});
  ASSERT_EQ(updated.status, 0) << updated.err.toStdString();
  ASSERT_NE(readFile(path("tree/SHA1SUMS")), (sum("a") + "  a.txt\n").toUtf8()) << "SHA1SUMS took notes.txt";
  const TRun audited = run({"--audit", "tree/list.sha1"});
  EXPECT_EQ(audited.status, 0) << audited.out.toStdString() << audited.err.toStdString();
  // Named on its own, a list is a file like any other.
  const TRun named = run({"--create", "tree/SHA1SUMS", "--format", "sum"});
  EXPECT_EQ(named.status, 0);
  EXPECT_TRUE(named.out.endsWith(path("tree/SHA1SUMS") + "\n")) << named.out.toStdString();
}

// Paths relative to the list's folder for the files under it when the list goes to a file, else
// absolute; --absolute and --relative force either. Each list then checks from any folder.
TEST_F(ConsoleRunTest, CreateWritesPathsAsPublishedListsDo)
{
  writeTree({{"tree/a.txt", "a"}, {"tree/sub/b.txt", "b"}, {"other/c.txt", "c"}});
  const QString a = sum("a").toUpper();
  const QString b = sum("b").toUpper();
  const QString c = sum("c").toUpper();
  const struct {
    QStringList arguments;
    // The list, in the program's form, with its paths; "@" stands for the temporary folder.
    QString list;
  } cases[] = {
      {{"tree", "other/c.txt", "-o", "tree/L.sha1"}, "a.txt,A\r\nsub/b.txt,B\r\n@/other/c.txt,C\r\n"},
      {{"tree", "-o", "tree/sub/L.sha1"}, "@/tree/a.txt,A\r\nb.txt,B\r\n"},
      {{"tree", "--absolute", "-o", "tree/L.sha1"}, "@/tree/a.txt,A\r\n@/tree/sub/b.txt,B\r\n"},
      {{"tree", "other", "--relative", "-o", "tree/sub/L.sha1"}, "../a.txt,A\r\nb.txt,B\r\n../../other/c.txt,C\r\n"},
      {{"tree/sub", "--relative", "--absolute", "-o", "L.sha1"}, "@/tree/sub/b.txt,B\r\n"},
      {{"tree/sub", "--relative"}, "tree/sub/b.txt,B\r\n"},
  };
  for (const auto& row : cases) {
    const TRun created = run(QStringList{"--create"} + row.arguments);
    const std::string name = row.arguments.join(' ').toStdString();
    ASSERT_EQ(created.status, 0) << name << created.err.toStdString();
    QString expected = row.list;
    expected.replace("@", dir.path()).replace(",A", "," + a).replace(",B", "," + b).replace(",C", "," + c);
    const QString output = row.arguments.contains("-o") ? row.arguments.last() : QString();
    if (output.isEmpty()) {
      EXPECT_EQ(created.out, expected) << name;
      continue;
    }
    QFile file(path(output));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected) << name;
    QProcess elsewhere;
    elsewhere.setWorkingDirectory("/");
    elsewhere.start(VELMORA_PROGRAM, {"--check", "--status", path(output)});
    ASSERT_TRUE(elsewhere.waitForFinished(60000));
    EXPECT_EQ(elsewhere.exitCode(), 0) << name << " checked from another folder";
    QFile::remove(path(output));
  }
}

// Each tool's list, checked with the algorithm its lines' tags, its name or its digits tell.
TEST_F(ConsoleRunTest, ListsOfOtherToolsAreOkUntilAFileChanges)
{
  const QStringList files = {"a.txt", "b c.txt", "sub/d.txt"};
  writeTree({{"a.txt", "alpha"}, {"b c.txt", "beta"}, {"sub/d.txt", "delta"}});
  struct TToolRun {
    QString program;
    QStringList arguments;
  };
  const struct {
    const char* list;
    std::vector<TToolRun> tools;
  } cases[] = {
      {"SHA256SUMS", {{"sha256sum", files}}},
      {"SHA512SUMS", {{"sha512sum", files}}},
      {"MD5SUMS", {{"md5sum", files}}},
      // As many digits as SHA-512's: the name tells.
      {"B2SUMS", {{"b2sum", files}}},
      {"SHA1SUMS", {{"sha1sum", files}}},
      {"files.sha224", {{"sha224sum", files}}},
      // No name to go by: the digits tell.
      {"sums.txt", {{"sha384sum", files}}},
      {"CHECKSUMS", {{"cksum", QStringList{"-a", "sha256"} + files}}},
      {"CHECKSUMS-b2", {{"cksum", QStringList{"-a", "blake2b"} + files}}},
      // One list of two algorithms, each line by its own tag.
      {"CHECKSUMS-mixed", {{"cksum", {"-a", "sha256", "a.txt", "b c.txt"}}, {"cksum", {"-a", "blake2b", "sub/d.txt"}}}},
  };
  for (const auto& row : cases) {
    writeFile("sub/d.txt", "delta");
    const QString list = path(row.list);
    for (const TToolRun& tool : row.tools)
      ASSERT_EQ(runTool(tool.program, tool.arguments, dir.path(), list), 0) << row.list;

    const TRun checked = run({"--check", list});
    EXPECT_EQ(checked.status, 0) << row.list << checked.err.toStdString();
    // Each file by its name as the list writes it, as the tools print it.
    EXPECT_EQ(checked.out, "a.txt: OK\nb c.txt: OK\nsub/d.txt: OK\n") << row.list;

    writeFile("sub/d.txt", "delTa");
    const TRun changed = run({"--check", "--quiet", list});
    EXPECT_EQ(changed.status, 1) << row.list;
    EXPECT_EQ(changed.out, "sub/d.txt: CHANGED\n") << row.list;
  }
}

// Every line gets its verdict, however many lines name the same file (which is hashed once) and
// however the list itself is named.
TEST_F(ConsoleRunTest, EveryLineIsCheckedWhateverTheListIsCalled)
{
  writeTree({{"a.txt", "alpha"}});
  const auto line = [this](THashAlgorithm algorithm, const std::string& bytes, const char* name = "a.txt") {
    return (digest(algorithm, bytes) + "  " + name + "\n").toUtf8();
  };
  const QByteArray right256 = line(THashAlgorithm::SHA256, "alpha");
  const QByteArray wrong256 = line(THashAlgorithm::SHA256, "other");
  const struct {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> lists;
    QString out;
  } cases[] = {
      {"right, then wrong", {{"SHA256SUMS", right256 + wrong256}}, "a.txt: OK\na.txt: CHANGED\n"},
      {"wrong, then right", {{"SHA256SUMS", wrong256 + right256}}, "a.txt: CHANGED\na.txt: OK\n"},
      {"right twice", {{"SHA256SUMS", right256 + right256}}, "a.txt: OK\na.txt: OK\n"},
      {"two lists, two algorithms",
       {{"B2SUMS", line(THashAlgorithm::BLAKE2b, "alpha")}, {"SHA256SUMS", wrong256}},
       "a.txt: OK\na.txt: CHANGED\n"},
      {"the same file by two names",
       {{"SHA256SUMS", right256 + line(THashAlgorithm::SHA256, "other", "./a.txt")}},
       "a.txt: OK\n./a.txt: CHANGED\n"},
  };
  for (const auto& row : cases) {
    QStringList lists;
    for (const auto& [name, bytes] : row.lists)
      lists.append(QFileInfo(writeFile(name, bytes)).fileName());
    for (const QString& folder : {QString(), QStringLiteral("./"), dir.path() + u'/'}) {
      QStringList arguments = {"--check"};
      for (const QString& list : lists)
        arguments.append(folder + list);
      const TRun checked = run(arguments);
      EXPECT_EQ(checked.out, row.out) << row.name << " in " << folder.toStdString();
      EXPECT_EQ(checked.status, row.out.contains("CHANGED") ? 1 : 0) << row.name << " in " << folder.toStdString();
    }
  }
}

// Checking nothing would pass: a list without a line the reader understands fails instead.
TEST_F(ConsoleRunTest, AListWithoutChecksumLinesFails)
{
  writeTree({{"a.txt", "alpha"},
             {"empty.sha256", ""},
             {"SHA1SUMS", "garbage\nno checksum here\n\n"},
             {"good.sha1", (path("a.txt") + "," + sum("alpha").toUpper()).toStdString()}});
  const struct {
    QStringList lists;
    int status;
    QString out;
    QString err;
  } cases[] = {
      // What failed says so; a summary of no files would add nothing.
      {{"empty.sha256"}, 1, "", "velmora: empty.sha256: no checksum lines found\n"},
      {{"missing.sha1"}, 2, "", "velmora: cannot read the list \"missing.sha1\": No such file or directory\n"},
      {{"SHA1SUMS"},
       1,
       "",
       "velmora: SHA1SUMS: 2 lines are improperly formatted\nvelmora: SHA1SUMS: no checksum lines found\n"},
      {{path("SHA1SUMS")},
       1,
       "",
       "velmora: " + path("SHA1SUMS") + ": 2 lines are improperly formatted\nvelmora: " + path("SHA1SUMS") +
           ": no checksum lines found\n"},
      // The other lists are still checked, and all their files OK does not make the run pass.
      {{"good.sha1", "empty.sha256"},
       1,
       path("a.txt") + ": OK\n",
       "velmora: empty.sha256: no checksum lines found\n1 file: 1 OK, 0 changed, 0 not found, 0 unreadable\n"},
      {{"empty.sha256", "missing.sha1"},
       2,
       "",
       "velmora: empty.sha256: no checksum lines found\n"
       "velmora: cannot read the list \"missing.sha1\": No such file or directory\n"},
  };
  for (const auto& row : cases) {
    const TRun checked = run(QStringList{"--check"} + row.lists);
    const std::string name = row.lists.join(' ').toStdString();
    EXPECT_EQ(checked.status, row.status) << name;
    EXPECT_EQ(checked.out, row.out) << name;
    EXPECT_EQ(checked.err, row.err) << name;
  }
}

// Every list --create writes, in every algorithm and every form that holds it, under a neutral name and
// under its tool's own, checks clean with the program and with the tool whose form it is. A name that
// A list of nothing but junk, named as a tool's, holds no checksum lines, as the tool says of it:
// none of its lines is taken for a path, even those that end in a comma.
TEST_F(ConsoleRunTest, AListOfJunkHoldsNoChecksumLines)
{
  std::mt19937 rng(20261218);
  std::string junk(1 << 20, '\0');
  for (char& c : junk)
    c = char(std::uniform_int_distribution<int>(0, 255)(rng));
  writeTree({{"random.sha256", junk}});
  const TRun checked = run({"--check", "random.sha256"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out, "");
  EXPECT_TRUE(QRegularExpression("^velmora: random.sha256: [0-9,]+ lines are improperly formatted\n"
                                 "velmora: random.sha256: no checksum lines found\n$")
                  .match(checked.err)
                  .hasMatch())
      << checked.err.left(300).toStdString();
  EXPECT_EQ(runTool("sha256sum", {"-c", "--status", "random.sha256"}, dir.path()), 1);
}

// tool cannot read is left out and named; the program's own form holds every name but one with a line break.
TEST_F(ConsoleRunTest, ListsCreatedInEveryAlgorithmAndFormPassTheirToolsAndTheProgram)
{
  const std::string cr = "cr\rname", lf = "lf\nname", backslash = "back\\slash.txt", notUtf8 = "caf\xE9";
  const std::vector<std::string> names = {"a.txt", "sub/c, d.txt", " lead", "#hash", "; semi", "tab\tx",
                                          backslash, cr, lf, notUtf8};
  std::vector<TTreeEntry> tree;
  for (const std::string& name : names)
    tree.emplace_back("tree/" + name, name);
  writeTree(tree);
  // The names each tool cannot read back: coreutils escapes every one; b3sum reads no \r escape and no
  // name that is not UTF-8; xxhsum escapes none; rhash neither, takes a backslash for a folder's, drops
  // blanks at either end of a name and in SFV takes "#" and ";" lines for comments.
  const auto leftOutBy = [&](const QString& tool, const QString& form) -> std::set<std::string> {
    if (form == "velmora")
      return {cr, lf};
    if (tool == "b3sum")
      return {cr, notUtf8};
    if (tool == "xxhsum")
      return {cr, lf};
    if (tool == "rhash" && form == "tag")
      return {cr, lf, backslash, " lead"};
    if (tool == "rhash")
      return {cr, lf, backslash, " lead", "#hash", "; semi"};
    return {};
  };
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    const bool coreutils = info.Maker == TMaker::Sha1Engine || info.Maker == TMaker::Libcrypto;
    const QString tool = fromView(info.ToolName);
    // Each list's checker: the algorithm's own tool for its form, cksum (or the tool that reads tags)
    // for the tagged one. b3sum and rhash take no --strict; no tool reads a tagged BLAKE3 line.
    const auto checkerOf = [&](const QString& form) -> QStringList {
      if (form == "velmora" || (form == "tag" && info.Algorithm == THashAlgorithm::BLAKE3))
        return {};
      if (info.Algorithm == THashAlgorithm::BLAKE3)
        return {"b3sum", "--check"};
      if (info.Maker == TMaker::Crc32)
        return {"rhash", "-c"};
      return {form == "tag" && coreutils ? QString("cksum") : tool, "-c", "--strict"};
    };
    QStringList forms = {"velmora", "sum", "tag"};
    if (info.ToolForm == TToolListForm::Sfv)
      forms.append("sfv");
    for (const QString& form : std::as_const(forms)) {
      // The tool's own name tells its algorithm; the program's own lists and tagged ones keep it on their lines.
      const QString ownName = form == "velmora"       ? QString("list.sha1")
                              : form == "tag"         ? QString("list.cksum")
                              : !info.ListName.empty() ? fromView(info.ListName)
                                                       : "list." + fromView(info.ExportExtension);
      const std::set<std::string> leftOut = leftOutBy(tool, form);
      for (const QString& list : {ownName, QString("list-%1-%2.txt").arg(fromView(info.CksumName), form)}) {
        const std::string name = (fromView(info.CksumName) + " " + form + " as " + list).toStdString();
        // Written in the folder it lists, as published lists are: its names are the files' own.
        const TRun created =
            run({"--create", "tree", "-a", fromView(info.CksumName), "--format", form, "-o", "tree/" + list});
        EXPECT_EQ(created.status, leftOut.empty() ? 0 : 1) << name << created.err.toStdString();
        EXPECT_EQ(created.err.count(" is left out"), qsizetype(leftOut.size())) << name << created.err.toStdString();
        const QString written = QString::fromUtf8(readFile(path("tree/" + list)));
        EXPECT_TRUE(written.contains(digest(info.Algorithm, "a.txt"), Qt::CaseInsensitive))
            << name << written.toStdString();

        if (const QStringList checker = checkerOf(form); !checker.isEmpty()) {
          const QString listing = path(list + ".checked");
          EXPECT_EQ(runTool(checker.first(), checker.mid(1) << list, path("tree"), listing), 0)
              << name << written.toStdString();
          QFile::remove(listing);
        }
        const TRun checked = run({"--check", "--strict", "tree/" + list});
        EXPECT_EQ(checked.status, 0) << name << checked.out.toStdString() << checked.err.toStdString();
        EXPECT_EQ(checked.out.count(": OK\n"), qsizetype(names.size() - leftOut.size())) << name;
        QFile::remove(path("tree/" + list));
      }
    }
  }
}

// Lists as people have them, whatever they are called: the intact file is OK and the changed one
// CHANGED, each named as its list names it, with every line's algorithm told by the rule the README
// states.
TEST_F(ConsoleRunTest, ListsPeopleHaveAreCheckedRightWhateverTheirName)
{
  writeTree({{"tree/intact", "abc"}, {"tree/changed", "abd"}});
  for (const TListPeopleHave& row : ListsPeopleHave()) {
    writeTree({{"tree/" + std::string(row.Name), row.Lines.toStdString()}});
    const TRun checked = run({"--check", "tree/" + QString(row.Name)});
    EXPECT_EQ(checked.status, 1) << row.Name << checked.err.toStdString();
    const QStringList lines = checked.out.split(u'\n');
    EXPECT_TRUE(lines.contains("intact: OK")) << row.Name << checked.out.toStdString();
    EXPECT_TRUE(lines.contains("changed: CHANGED")) << row.Name << checked.out.toStdString();
    EXPECT_FALSE(lines.contains("intact: CHANGED")) << row.Name << checked.out.toStdString();
  }
}

// What the program writes, the program checks, however the list is named.
TEST_F(ConsoleRunTest, ABlake2bListInTheToolsFormUnderAnyNameChecks)
{
  writeTree({{"tree/a.txt", "a"}, {"tree/b.txt", "b"}});
  for (const QString list : {"tree/list.txt", "tree/list", "tree/B2SUMS"}) {
    ASSERT_EQ(run({"--create", "tree", "-a", "blake2b", "--format", "sum", "-o", list}).status, 0)
        << list.toStdString();
    const TRun checked = run({"--check", list});
    EXPECT_EQ(checked.status, 0) << list.toStdString() << checked.out.toStdString();
    EXPECT_EQ(checked.out.count(": OK\n"), 2) << list.toStdString();
    QFile::remove(path(list));
  }
}

// --audit: each file of a folder against the folder's list, in one pass: what changed, what went,
// what is new and what moved.
TEST_F(ConsoleRunTest, AuditTellsWhatChangedWentCameAndMoved)
{
  const struct {
    const char* name;
    std::function<void(const QString& root)> change;
    QStringList out;
    int status;
  } cases[] = {
      {"untouched", [](const QString&) {}, {"a: OK", "b: OK", "d1: OK", "d2: OK", "sub/c: OK"}, 0},
      {"one changed",
       [](const QString& root) {
         WriteTree(root.toStdString(), {{"b", "B"}});
       },
       {"a: OK", "b: CHANGED", "d1: OK", "d2: OK", "sub/c: OK"},
       1},
      {"one gone",
       [](const QString& root) { QFile::remove(root + "/b"); },
       {"a: OK", "d1: OK", "d2: OK", "sub/c: OK", "b: NOT FOUND"},
       1},
      {"renamed within the folder",
       [](const QString& root) { QFile::rename(root + "/b", root + "/b2"); },
       {"a: OK", "d1: OK", "d2: OK", "sub/c: OK", "b: MOVED to b2"},
       1},
      {"renamed across folders",
       [](const QString& root) { QFile::rename(root + "/sub/c", root + "/c"); },
       {"a: OK", "b: OK", "d1: OK", "d2: OK", "sub/c: MOVED to c"},
       1},
      {"renamed and changed: gone and new",
       [](const QString& root) {
         QFile::remove(root + "/b");
         WriteTree(root.toStdString(), {{"b2", "B"}});
       },
       {"a: OK", "d1: OK", "d2: OK", "sub/c: OK", "b: NOT FOUND", "b2: NEW"},
       1},
      {"one of two identical copies renamed",
       [](const QString& root) { QFile::rename(root + "/d2", root + "/e"); },
       {"a: OK", "b: OK", "d1: OK", "sub/c: OK", "d2: MOVED to e"},
       1},
      {"moved out of the list's folder",
       [](const QString& root) { QFile::rename(root + "/b", root + "/../b-outside"); },
       {"a: OK", "d1: OK", "d2: OK", "sub/c: OK", "b: NOT FOUND"},
       1},
      {"a new hidden file, a new link, and other lists that are no new files",
       [](const QString& root) {
         WriteTree(root.toStdString(), {{".hidden", "h"}, {"other.sha1", "/x,\r\n"}, {"sub/MD5SUMS", ""}});
         QFile::link(root + "/a", root + "/link");
       },
       {"a: OK", "b: OK", "d1: OK", "d2: OK", "sub/c: OK", ".hidden: NEW", "link: NEW"},
       1},
      {"a new file named as a listed one, in another folder",
       [](const QString& root) { WriteTree(root.toStdString(), {{"sub/a", "x"}}); },
       {"a: OK", "b: OK", "d1: OK", "d2: OK", "sub/c: OK", "sub/a: NEW"},
       1},
      {"a link to a sub-folder: its files are the sub-folder's",
       [](const QString& root) { QFile::link(root + "/sub", root + "/sublink"); },
       {"a: OK", "b: OK", "d1: OK", "d2: OK", "sub/c: OK"},
       0},
  };
  int n = 0;
  for (const auto& row : cases) {
    const std::string tree = "t" + std::to_string(n++);
    writeTree(
        {{tree + "/a", "a"}, {tree + "/b", "b"}, {tree + "/sub/c", "c"}, {tree + "/d1", "d"}, {tree + "/d2", "d"}});
    const QString root = path(QString::fromStdString(tree));
    ASSERT_EQ(run({"--create", root, "-a", "sha256", "--format", "sum", "-o", root + "/SHA256SUMS"}).status, 0);
    row.change(root);
    const TRun audited = run({"--audit", root + "/SHA256SUMS"});
    EXPECT_EQ(audited.out.split('\n', Qt::SkipEmptyParts), row.out) << row.name << "\n" << audited.err.toStdString();
    EXPECT_EQ(audited.status, row.status) << row.name;
  }
}

// The list's folder reached through a link, its list naming its files by their real paths: each file
// is counted once, under the list's name for it.
TEST_F(ConsoleRunTest, AnAuditThroughALinkToTheListsFolderCountsEachFileOnce)
{
  writeTree({{"real/a", "a"}, {"real/sub/b", "b"}});
  ASSERT_EQ(run({"--create", "real", "--absolute", "-o", "real/list.sha1"}).status, 0);
  ASSERT_TRUE(QFile::link(path("real"), path("view")));
  const TRun audited = run({"--audit", "view/list.sha1"});
  EXPECT_EQ(audited.out, path("real/a") + ": OK\n" + path("real/sub/b") + ": OK\n") << audited.err.toStdString();
  EXPECT_TRUE(audited.err.endsWith("2 files: 2 OK, 0 changed, 0 not found, 0 unreadable, 0 new, 0 moved\n"))
      << audited.err.toStdString();
  EXPECT_EQ(audited.status, 0);
}

// A list in the program's own form with relative names, as --create -o writes it, is checked, audited
// and updated from another current folder, which holds the same names with the old bytes: the names
// are the list's folder's.
TEST_F(ConsoleRunTest, RelativeNamesAreTheListsFoldersFromAnyCurrentFolder)
{
  writeTree({{"demo/intact.txt", "same"}, {"demo/tampered.txt", "before"}});
  ASSERT_EQ(run({"--create", "demo", "-o", "demo/checks.sha1"}).status, 0);
  EXPECT_EQ(readFile(path("demo/checks.sha1")),
            ("intact.txt," + sum("same").toUpper() + "\r\ntampered.txt," + sum("before").toUpper() + "\r\n").toUtf8());
  writeTree({{"demo/tampered.txt", "after"}, {"elsewhere/intact.txt", "same"}, {"elsewhere/tampered.txt", "before"}});
  const QString list = path("demo/checks.sha1");
  const struct {
    QStringList arguments;
    QString out;
  } runs[] = {
      {{"--check", list}, "intact.txt: OK\ntampered.txt: CHANGED\n"},
      {{"--audit", list}, "intact.txt: OK\ntampered.txt: CHANGED\n"},
      {{"--update", list}, "intact.txt: OK\ntampered.txt: CHANGED\n"},
  };
  for (const auto& row : runs) {
    const TRun done = runProgram(row.arguments, path("elsewhere"));
    EXPECT_EQ(done.out, row.out) << row.arguments.join(' ').toStdString() << "\n" << done.err.toStdString();
    EXPECT_EQ(done.status, 1) << row.arguments.join(' ').toStdString();
    EXPECT_FALSE(done.err.contains("MOVED") || done.err.contains(" 1 new")) << done.err.toStdString();
  }
}

// A listed file in a folder nobody may enter is there all the same: to an ordinary user the audit says
// ERROR and never takes its copy elsewhere for it moved, and an update that forgets gone files keeps its line.
TEST_F(ConsoleRunTest, AFileInAFolderNobodyMayEnterIsUnreadableNeverGone)
{
  writeTree({{"tree/a.txt", "a"}, {"tree/closed/secret.txt", "s"}, {"tree/copy/secret.txt", "s"}});
  const QByteArray listed = (sum("a") + "  a.txt\n" + sum("s") + "  closed/secret.txt\n").toUtf8();
  writeFile("tree/SHA1SUMS", listed);
  setMode("tree/closed", 0);
  setMode("tree", 0777);
  setMode("tree/SHA1SUMS", 0666);
  openToNobody();
  const TRun audited = runUnprivileged({"--audit", "tree/SHA1SUMS"});
  ASSERT_NE(audited.status, CouldNotDropRoot) << "the program could not give up root";
  EXPECT_EQ(audited.out, "a.txt: OK\nclosed/secret.txt: ERROR\ncopy/secret.txt: NEW\n") << audited.err.toStdString();
  EXPECT_TRUE(audited.err.contains("velmora: closed/secret.txt: Permission denied\n")) << audited.err.toStdString();
  EXPECT_EQ(audited.status, 1);
  const TRun updated = runUnprivileged({"--update", "--forget-missing", "tree/SHA1SUMS"});
  setMode("tree/closed", 0755);
  EXPECT_EQ(updated.out, "a.txt: OK\nclosed/secret.txt: ERROR\ncopy/secret.txt: NEW\n") << updated.err.toStdString();
  EXPECT_EQ(readFile(path("tree/SHA1SUMS")), listed + (sum("s") + "  copy/secret.txt\n").toUtf8());
}

// A sub-folder the audit cannot enter is named with its reason, and the run fails: a folder not
// looked through is not known to hold nothing new.
TEST_F(ConsoleRunTest, AnAuditSaysWhichFolderItCouldNotReadAndFails)
{
  writeTree({{"tree/a", "a"}, {"tree/closed/inside", "x"}});
  ASSERT_EQ(run({"--create", "tree/a", "--format", "sum", "-o", "tree/SHA1SUMS"}).status, 0);
  ASSERT_EQ(::chmod(QFile::encodeName(path("tree/closed")).constData(), 0), 0);
  // Root reads anything, so the program runs as nobody, who must still reach the fixture.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const TRun audited = runUnprivileged({"--audit", "tree/SHA1SUMS"});
  ::chmod(QFile::encodeName(path("tree/closed")).constData(), 0755);
  ASSERT_NE(audited.status, CouldNotDropRoot) << "the program could not give up root";
  EXPECT_EQ(audited.out, "a: OK\n");
  EXPECT_TRUE(audited.err.contains("closed\": Permission denied")) << audited.err.toStdString();
  EXPECT_EQ(audited.status, 1);
}

// A list on standard input audits the current folder, whose files its lines name.
TEST_F(ConsoleRunTest, AnAuditOfAListOnStandardInputLooksThroughTheCurrentFolder)
{
  writeTree({{"a", "a"}, {"b", "b"}});
  const TRun created = run({"--create", "a", "b", "--relative", "--format", "sum"});
  ASSERT_EQ(created.status, 0);
  writeTree({{"c", "c"}});
  const TRun audited = run({"--audit", "--quiet"}, created.out.toUtf8());
  EXPECT_EQ(audited.out, "c: NEW\n") << audited.err.toStdString();
  EXPECT_EQ(audited.status, 1);
  EXPECT_TRUE(audited.err.contains("3 files: 2 OK, 0 changed, 0 not found, 0 unreadable, 1 new, 0 moved"))
      << audited.err.toStdString();
}

// --update writes what is new and what moved into the list, in its form and order, and takes a
// change or a loss only when told to: a corrupted file is never made the truth by accident.
TEST_F(ConsoleRunTest, UpdateWritesNewAndMovedFilesAndTakesChangesOnlyWhenTold)
{
  const auto line = [this](const std::string& bytes, const QString& name) {
    return digest(THashAlgorithm::SHA256, bytes) + "  " + name + "\n";
  };
  const QString listed = line("a", "a") + line("b", "b") + line("d", "d1") + line("d", "d2") + line("c", "sub/c");
  const struct {
    const char* name;
    QStringList options;
    std::function<void(const QString& root)> change;
    QString list;
    int status;
  } cases[] = {
      {"untouched: left as it was", {}, [](const QString&) {}, "# photos\n" + listed, 0},
      {"new and moved files written; moved lines where they were, new ones behind in byte order",
       {},
       [](const QString& root) {
         QFile::rename(root + "/sub/c", root + "/c");
         WriteTree(root.toStdString(), {{"e", "e"}, {".h", "h"}, {"sub/B", "B"}});
       },
       "# photos\n" + line("a", "a") + line("b", "b") + line("d", "d1") + line("d", "d2") + line("c", "c") +
           line("h", ".h") + line("e", "e") + line("B", "sub/B"),
       0},
      {"a changed and a gone file keep their lines and fail",
       {},
       [](const QString& root) {
         WriteTree(root.toStdString(), {{"b", "B"}});
         QFile::remove(root + "/d1");
       },
       "# photos\n" + listed,
       1},
      {"told to, a change is taken and a gone file's line left out",
       {"--accept-changed", "--forget-missing"},
       [](const QString& root) {
         WriteTree(root.toStdString(), {{"b", "B"}});
         QFile::remove(root + "/d1");
       },
       "# photos\n" + line("a", "a") + line("B", "b") + line("d", "d2") + line("c", "sub/c"),
       0},
  };
  int n = 0;
  for (const auto& row : cases) {
    const std::string tree = "u" + std::to_string(n++);
    writeTree({{tree + "/a", "a"},
               {tree + "/b", "b"},
               {tree + "/sub/c", "c"},
               {tree + "/d1", "d"},
               {tree + "/d2", "d"},
               {tree + "/SHA256SUMS", ("# photos\n" + listed).toStdString()}});
    const QString root = path(QString::fromStdString(tree));
    row.change(root);
    const TRun updated = run(QStringList{"--update", root + "/SHA256SUMS"} + row.options);
    EXPECT_EQ(updated.status, row.status) << row.name << "\n" << updated.err.toStdString();
    EXPECT_EQ(readFile(root + "/SHA256SUMS"), row.list.toUtf8()) << row.name;
    // What passes is what the other checker passes, every line of the list strictly formed.
    if (row.status == 0) {
      EXPECT_EQ(runTool("sha256sum", {"-c", "--strict", "--quiet", "SHA256SUMS"}, root), 0) << row.name;
      EXPECT_EQ(run({"--audit", root + "/SHA256SUMS"}).status, 0) << row.name;
    }
  }
}

// The program's own list keeps its form, its line breaks and its absolute paths.
TEST_F(ConsoleRunTest, UpdateKeepsTheProgramsOwnForm)
{
  writeTree({{"tree/a", "a"}, {"tree/b", "b"}});
  const QString list = path("tree/list.sha1");
  ASSERT_EQ(run({"--create", path("tree/a"), path("tree/b"), "--absolute", "-o", list}).status, 0);
  QFile::rename(path("tree/b"), path("tree/b2"));
  writeTree({{"tree/c", "c"}});
  const TRun updated = run({"--update", list});
  EXPECT_EQ(updated.status, 0) << updated.err.toStdString();
  EXPECT_EQ(readFile(list), (path("tree/a") + "," + sum("a").toUpper() + "\r\n" + path("tree/b2") + "," +
                             sum("b").toUpper() + "\r\n" + path("tree/c") + "," + sum("c").toUpper() + "\r\n")
                                .toUtf8());
  EXPECT_TRUE(updated.err.contains("\"" + list + "\" updated: 1 line added, 1 written anew, 0 left out"))
      << updated.err.toStdString();
}

// An empty list is filled in the form and with the algorithm its name tells.
TEST_F(ConsoleRunTest, UpdateFillsAnEmptyListAsItsNameTells)
{
  const struct {
    const char* list;
    QString expected;
  } cases[] = {
      {"SHA256SUMS", digest(THashAlgorithm::SHA256, "a") + "  a\n"},
      {"x.md5", digest(THashAlgorithm::MD5, "a") + "  a\n"},
      {"B3SUMS", digest(THashAlgorithm::BLAKE3, "a") + "  a\n"},
      {"x.xxh3", "XXH3 (a) = " + digest(THashAlgorithm::XXH3, "a") + "\n"},
      {"x.sfv", "; Generated by Velmora\na " + digest(THashAlgorithm::CRC32, "a").toUpper() + "\n"},
      {"CHECKSUMS", "SHA1 (a) = " + sum("a") + "\n"},
      {"x.sha1", path("e/a") + "," + sum("a").toUpper() + "\r\n"},
  };
  for (const auto& row : cases) {
    writeTree({{"e/a", "a"}, {std::string("e/") + row.list, ""}});
    const TRun updated = run({"--update", "e/" + QString(row.list)});
    EXPECT_EQ(updated.status, 0) << row.list << "\n" << updated.err.toStdString();
    EXPECT_EQ(readFile(path("e/") + row.list), row.expected.toUtf8()) << row.list;
    QFile::remove(path("e/") + row.list);
  }
}

// A note at the top of a list named as a tool names its lists is no path: every file is checked, and
// the files an update adds are in the tool's form, which the tool then checks.
TEST_F(ConsoleRunTest, ANoteInAToolsListIsImproperAndTheUpdateKeepsTheToolsForm)
{
  const struct {
    const char* list;
    THashAlgorithm algorithm;
    const char* tool;
  } cases[] = {{"list.sha256", THashAlgorithm::SHA256, "sha256sum"},
               {"x.sha256sum", THashAlgorithm::SHA256, "sha256sum"},
               {"x.md5", THashAlgorithm::MD5, "md5sum"},
               {"x.b2", THashAlgorithm::BLAKE2b, "b2sum"}};
  for (const auto& row : cases) {
    const std::string tree = std::string("n-") + row.list;
    const QString original = "release notes, v2\n" + digest(row.algorithm, "good") + "  good.txt\n" +
                             digest(row.algorithm, "also") + "  also.txt\n";
    writeTree({{tree + "/good.txt", "good"}, {tree + "/also.txt", "also"}, {tree + "/" + row.list, original.toStdString()}});
    const QString root = path(QString::fromStdString(tree));
    const QString list = root + "/" + row.list;
    const TRun checked = run({"--check", list});
    EXPECT_EQ(checked.status, 0) << row.list << checked.out.toStdString();
    EXPECT_EQ(checked.out, "good.txt: OK\nalso.txt: OK\n") << row.list;
    EXPECT_TRUE(checked.err.contains(list + ": 1 line is improperly formatted\n")) << row.list << checked.err.toStdString();

    writeTree({{tree + "/new.txt", "new"}});
    const TRun updated = run({"--update", list});
    EXPECT_EQ(updated.status, 0) << row.list << updated.err.toStdString();
    EXPECT_EQ(readFile(list), (original + digest(row.algorithm, "new") + "  new.txt\n").toUtf8()) << row.list;
    const QString listing = root + "/checked.out";
    EXPECT_EQ(runTool(row.tool, {"-c", row.list}, root, listing), 0) << row.list;
    EXPECT_EQ(readFile(listing), "good.txt: OK\nalso.txt: OK\nnew.txt: OK\n") << row.list;
    EXPECT_EQ(runTool(row.tool, {"-c", "--strict", row.list}, root), 1) << row.list << ": the note is improper";
  }
}

// Bare digits under a neutral name tell no tool: the list's lines are of the algorithm their files
// were verified as, so a moved file is found in it and the new ones are hashed with it, and the tool
// that wrote the list checks it whole after the update.
TEST_F(ConsoleRunTest, AToolsListUnderANeutralNameGetsNewFilesInTheAlgorithmItsLinesWereVerifiedAs)
{
  const struct {
    const char* name;
    QStringList writer;
    QStringList checker;
  } cases[] = {
      {"b3sum", {"b3sum"}, {"b3sum", "--check"}},
      {"sha256sum", {"sha256sum"}, {"sha256sum", "-c", "--strict"}},
      {"b2sum", {"b2sum"}, {"b2sum", "-c", "--strict"}},
      {"sha512sum", {"sha512sum"}, {"sha512sum", "-c", "--strict"}},
      {"b2sum -l 256", {"b2sum", "-l", "256"}, {"b2sum", "-c", "--strict"}},
      {"xxhsum -H2", {"xxhsum", "-H2"}, {"xxhsum", "-c", "--strict"}},
      {"md5sum", {"md5sum"}, {"md5sum", "-c", "--strict"}},
      {"xxhsum -H1", {"xxhsum", "-H1"}, {"xxhsum", "-c", "--strict"}},
  };
  int tree = 0;
  for (const auto& row : cases) {
    const std::string folder = "neutral" + std::to_string(tree++);
    writeTree({{folder + "/a", "kept"}, {folder + "/b", "moved"}});
    const QString root = path(QString::fromStdString(folder));
    const QString list = root + "/list.txt";
    ASSERT_EQ(runTool(row.writer.first(), row.writer.mid(1) << "a" << "b", root, list), 0) << row.name;
    ASSERT_TRUE(QFile::rename(root + "/b", root + "/b2")) << row.name;
    writeTree({{folder + "/n", "new"}});

    const TRun audited = run({"--audit", list});
    EXPECT_EQ(audited.status, 1) << row.name;
    EXPECT_EQ(audited.out, "a: OK\nb: MOVED to b2\nn: NEW\n") << row.name << "\n" << audited.err.toStdString();

    const TRun updated = run({"--update", list});
    EXPECT_EQ(updated.status, 0) << row.name << "\n" << updated.err.toStdString();
    const QString listing = root + "/checked.out";
    EXPECT_EQ(runTool(row.checker.first(), row.checker.mid(1) << "list.txt", root, listing), 0)
        << row.name << "\n" << readFile(list).toStdString();
    EXPECT_EQ(readFile(listing), "a: OK\nb2: OK\nn: OK\n") << row.name;
    const TRun checked = run({"--check", "--strict", list});
    EXPECT_EQ(checked.status, 0) << row.name << "\n" << checked.err.toStdString();
    EXPECT_EQ(checked.out, "a: OK\nb2: OK\nn: OK\n") << row.name;
  }
}

// A list whose lines are in two forms takes no new line in either: it is left as it was.
TEST_F(ConsoleRunTest, UpdateRefusesAListItCannotWriteInOneForm)
{
  const QString original = "SHA256 (a) = " + digest(THashAlgorithm::SHA256, "a") + "\n" +
                           digest(THashAlgorithm::SHA256, "b") + "  b\n";
  writeTree({{"m/a", "a"}, {"m/b", "b"}, {"m/c", "c"}, {"m/CHECKSUMS", original.toStdString()}});
  const TRun updated = run({"--update", "m/CHECKSUMS"});
  EXPECT_EQ(updated.status, 2) << updated.err.toStdString();
  EXPECT_TRUE(updated.err.contains("velmora: cannot update \"m/CHECKSUMS\": its lines are in two forms, tagged and "
                                   "untagged, and a new line would be in one of them; it is left as it was\n"))
      << updated.err.toStdString();
  EXPECT_EQ(readFile(path("m/CHECKSUMS")), original.toUtf8());
  // With nothing to add, a moved file's line is written anew in its own form.
  QFile::remove(path("m/c"));
  QFile::rename(path("m/b"), path("m/b2"));
  EXPECT_EQ(run({"--update", "m/CHECKSUMS"}).status, 0);
  EXPECT_EQ(readFile(path("m/CHECKSUMS")),
            ("SHA256 (a) = " + digest(THashAlgorithm::SHA256, "a") + "\n" + digest(THashAlgorithm::SHA256, "b") +
             "  b2\n")
                .toUtf8());
}

// A list whose new bytes cannot all be written stays as it was, and the run says so and fails.
TEST_F(ConsoleRunTest, AListThatCannotBeWrittenWholeIsLeftAsItWas)
{
  const std::string original = sum("a").toStdString() + "  a\n";
  std::vector<TTreeEntry> files{{"tree/a", "a"}, {"tree/SHA1SUMS", original}};
  for (int i = 0; i < 60; ++i)
    files.emplace_back("tree/new-file-with-a-long-name-" + std::to_string(i), std::to_string(i));
  writeTree(files);
  // Files may grow to 1 KiB; the new list is four times that. SIGXFSZ ignored makes the write fail.
  QProcess process;
  process.setWorkingDirectory(dir.path());
  process.start("/bin/bash",
                {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", VELMORA_PROGRAM, "--update", "tree/SHA1SUMS"});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 2) << err.toStdString();
  EXPECT_TRUE(err.contains("cannot write the list \"tree/SHA1SUMS\": File too large; it is left as it was"))
      << err.toStdString();
  EXPECT_EQ(readFile(path("tree/SHA1SUMS")), QByteArray::fromStdString(original));
  EXPECT_EQ(QDir(path("tree")).entryList(QDir::Files | QDir::Hidden).size(), 62) << "no half-written file is left";
}

// In a folder that forbids new files a list is rewritten in place: where its new bytes cannot fit (a
// full disk, a file-size limit), --update and --create -o leave its every old byte, and say so.
class InPlaceRunTest : public ConsoleRunTest {
protected:
  void SetUp() override
  {
    ConsoleRunTest::SetUp();
    openToNobody();
    writeTree({{"out/"}, {"disk/"}});
    setMode("out", 0777);
    ASSERT_TRUE(QFile::copy(VELMORA_PROGRAM, path("velmora-as-nobody")));
  }
  // Forty files whose lines take more than a page, and the old list naming one of them.
  const std::string original = sum("0").toStdString() + "  " + std::string(80, 'f') + "0\n";
  std::vector<std::string> update() { return {encoded("velmora-as-nobody"), "--update", "locked/SHA1SUMS"}; }
  std::vector<std::string> create()
  {
    return {encoded("velmora-as-nobody"), "--create", "--format", "sum", "locked", "-o", "locked/SHA1SUMS"};
  }
  std::string encoded(const QString& name) { return QFile::encodeName(path(name)).toStdString(); }
  // Lays the files out in Folder, fills its disk when asked, and runs the program there as nobody,
  // under Limit when one is given: its exit status, what it said in "out/said" and the list after it in "out/after".
  int runInLockedFolder(const std::string& folder, const std::vector<std::string>& arguments, bool fill,
                        rlim_t limit = RLIM_INFINITY)
  {
    std::vector<TTreeEntry> files{{"locked/SHA1SUMS", original}};
    for (int i = 0; i < 40; ++i)
      files.emplace_back("locked/" + std::string(80, 'f') + std::to_string(i), std::to_string(i));
    WriteTree(folder, files);
    if (::chmod((folder + "/locked/SHA1SUMS").c_str(), 0666) != 0 || ::chmod((folder + "/locked").c_str(), 0555) != 0 ||
        (fill && !FillDisk(folder)))
      return -1;
    const child_process_detail::TNobody nobody = child_process_detail::Nobody();
    const int status = RunProgram(arguments, folder, encoded("out/said"), [&] {
      const rlimit size{limit, limit};
      return ::setrlimit(RLIMIT_FSIZE, &size) == 0 && child_process_detail::DropRoot(nobody);
    });
    std::ifstream list(folder + "/locked/SHA1SUMS", std::ios::binary);
    WriteTree(path("out").toStdString(), {{"after", std::string(std::istreambuf_iterator<char>(list), {})}});
    ::chmod((folder + "/locked").c_str(), 0755);
    return status;
  }
  void expectLeftAsItWas(int status, const char* reason, const char* what)
  {
    const QString said = QString::fromUtf8(readFile(path("out/said")));
    EXPECT_EQ(status, 2) << what << "\n" << said.toStdString();
    EXPECT_TRUE(said.contains(
        QStringLiteral("cannot write the list \"locked/SHA1SUMS\": %1; it is left as it was").arg(reason)))
        << what << "\n"
        << said.toStdString();
    EXPECT_EQ(readFile(path("out/after")).toStdString(), original) << what;
  }
};

TEST_F(InPlaceRunTest, OnAFullDisk)
{
  const std::string disk = encoded("disk");
  if (!CanMountSmallDisk(disk))
    GTEST_SKIP() << "no tmpfs can be mounted here: the test needs root and the right to mount";
  for (const auto& [what, arguments] : {std::pair("--update", update()), std::pair("--create -o", create())}) {
    const TChildResult result =
        RunOnSmallDisk(disk, 1024 * 1024, [&] { return runInLockedFolder(disk, arguments, true); });
    expectLeftAsItWas(result.End == TChildResult::TEnd::Returned ? result.Code : -1, "No space left on device", what);
  }
}

// SIGXFSZ as the shell leaves it: a write past the limit would end the program.
TEST_F(InPlaceRunTest, UnderAFileSizeLimit)
{
  for (const auto& [what, arguments] : {std::pair("--update", update()), std::pair("--create -o", create())})
    expectLeftAsItWas(runInLockedFolder(encoded("plain"), arguments, false, 1024), "File too large", what);
}

// A NUL in a list hides no line from the check: the line holding it is improperly formatted.
TEST_F(ConsoleRunTest, ANulInAListHidesNoLine)
{
  const std::string sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
  writeTree({{"tree/a", "abc"},
             {"tree/b", "abd"},
             {"tree/SHA1SUMS", sha1 + "  a\n" + sha1 + "  x" + std::string(1, '\0') + "y\n" + sha1 + "  b\n# a note" +
                                   std::string(1, '\0') + " is a comment\n"}});
  const TRun checked = run({"--check", "tree/SHA1SUMS"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_TRUE(checked.out.contains("b: CHANGED\n")) << checked.out.toStdString();
  EXPECT_TRUE(checked.err.contains("1 line is improperly formatted")) << checked.err.toStdString();
  writeTree({{"tree/b", "abc"}});
  EXPECT_EQ(run({"--check", "tree/SHA1SUMS"}).status, 0);
  EXPECT_EQ(run({"--check", "--strict", "tree/SHA1SUMS"}).status, 1);
}

// A line naming "-" names the file "-" in the list's folder; standard input is only ever a list.
TEST_F(ConsoleRunTest, ALineNamingADashChecksTheFileOfThatName)
{
  writeTree({{"d/-", "dash"}, {"d/SHA1SUMS", (sum("dash") + "  -\n").toStdString()}});
  const TRun checked = run({"--check", "d/SHA1SUMS"}, "not the file's bytes");
  EXPECT_EQ(checked.status, 0) << checked.err.toStdString();
  EXPECT_EQ(checked.out, "-: OK\n");
}

// A file without a checksum is said, with the system's reason, and fails the run; the tools' forms
// leave it out, the program's own keeps it; the rest is written.
TEST_F(ConsoleRunTest, CreateSaysWhyAFileHasNoChecksumAndLeavesItOutOfTheToolsForms)
{
  writeTree({{"a.txt", "a"}});
  const QString unread = "velmora: cannot read the file \"" + path("gone.txt") + "\": No such file or directory";
  const QString leftOut = unread + "; it is not in the list\n";
  const struct {
    const char* algorithm;
    const char* form;
    QString out;
    QString err;
  } cases[] = {
      {"sha256", "sum", digest(THashAlgorithm::SHA256, "a") + "  " + path("a.txt") + "\n", leftOut},
      {"blake2b", "tag", "BLAKE2b (" + path("a.txt") + ") = " + digest(THashAlgorithm::BLAKE2b, "a") + "\n", leftOut},
      {"md5", "velmora",
       path("a.txt") + ",MD5:" + digest(THashAlgorithm::MD5, "a").toUpper() + "\r\n" + path("gone.txt") +
           ",MD5:Not exists\r\n",
       unread + "\n"},
  };
  for (const auto& row : cases) {
    const TRun created = run({"--create", "a.txt", "gone.txt", "-a", row.algorithm, "--format", row.form});
    EXPECT_EQ(created.status, 1) << row.form;
    EXPECT_EQ(created.out, row.out) << row.form;
    EXPECT_EQ(created.err, row.err) << row.form;
  }
}

// A file deeper than the system takes a path whole is found by the scan, or taken as given, and hashed.
TEST_F(ConsoleRunTest, CreateListsAFileDeeperThanPathMaxWithItsDigest)
{
  const TDeepTree deep(dir.path().toStdString(), "deep.txt", "deep");
  const QString file = QString::fromStdString(deep.FilePath());
  const QString top = QString::fromStdString(deep.Top());
  for (const QString& given : {top.mid(dir.path().size() + 1), file}) {
    const TRun created = run({"--create", given, "--format", "sum"});
    EXPECT_EQ(created.status, 0) << qPrintable(given.left(80)) << qPrintable(created.err.left(500));
    EXPECT_EQ(created.out, sum("deep") + "  " + file + "\n") << qPrintable(given.left(80));
    EXPECT_EQ(created.err, "") << qPrintable(given.left(80));
  }
}

// A list that misses a file must not pass for whole: what could not be read is said, with the
// system's reason, and the run fails; the rest is listed.
TEST_F(ConsoleRunTest, CreateSaysWhatItCouldNotReadAndFails)
{
  writeTree({{"tree/ok.txt", "ok"}, {"tree/closed/inside.txt", "x"}, {"tree/secret.txt", "s"}});
  const QByteArray closed = QFile::encodeName(path("tree/closed"));
  const QByteArray secret = QFile::encodeName(path("tree/secret.txt"));
  ASSERT_EQ(::chmod(closed.constData(), 0), 0);
  ASSERT_EQ(::chmod(secret.constData(), 0), 0);
  // Root reads anything, so the program runs as nobody, who must still reach the fixture.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const TRun created = runUnprivileged({"--create", "tree"});
  ::chmod(closed.constData(), 0755);
  ::chmod(secret.constData(), 0644);
  ASSERT_NE(created.status, CouldNotDropRoot) << "the program could not give up root";
  EXPECT_EQ(created.status, 1);
  EXPECT_EQ(created.out,
            path("tree/ok.txt") + "," + sum("ok").toUpper() + "\r\n" + path("tree/secret.txt") + ",ERROR\r\n");
  EXPECT_EQ(created.err, "velmora: cannot read the folder \"" + path("tree/closed") +
                             "\": Permission denied; the files in it are not in the list\n"
                             "velmora: cannot read the file \"" +
                             path("tree/secret.txt") + "\": Permission denied\n");
}

// NOT FOUND only for a path that names nothing (a dangling link too), as --ignore-missing takes it;
// whatever exists and cannot be hashed is ERROR. Each says why on standard error, even with --status.
TEST_F(ConsoleRunTest, CheckTellsNotFoundOnlyForWhatDoesNotExistAndWhyEachFailed)
{
  writeTree({{"ok.txt", "same"}, {"folder/in.txt", "x"}, {"closed/inside.txt", "x"}, {"secret.txt", "s"}});
  ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
  ASSERT_TRUE(QFile::link(path("loop-b"), path("loop-a")));
  ASSERT_TRUE(QFile::link(path("loop-a"), path("loop-b")));
  makeFifo("fifo");
  makeSocket("socket");
  const struct {
    const char* name;
    const char* verdict;
    // The system's words; none for a file that was hashed.
    const char* reason;
  } lines[] = {
      {"ok.txt", "OK", nullptr},
      {"missing.txt", "NOT FOUND", "No such file or directory"},
      {"gone/missing.txt", "NOT FOUND", "No such file or directory"},
      {"dangling", "NOT FOUND", "No such file or directory"},
      {"folder", "ERROR", "Is a directory"},
      {"loop-a", "ERROR", "Too many levels of symbolic links"},
      {"fifo", "ERROR", "Not a regular file"},
      {"socket", "ERROR", "Not a regular file"},
      {"/dev/null", "ERROR", "Not a regular file"},
      {"closed/inside.txt", "ERROR", "Permission denied"},
      {"secret.txt", "ERROR", "Permission denied"},
      // Through a file, as if it were a folder: nothing is there, as the window tells it too.
      {"ok.txt/x", "NOT FOUND", "Not a directory"},
  };
  QByteArray list;
  for (const auto& line : lines)
    list += (sum("same") + "  " + line.name + "\n").toUtf8();
  writeFile("SHA1SUMS", list);
  setMode("closed", 0);
  setMode("secret.txt", 0);
  openToNobody();
  const struct {
    QStringList options;
    bool quiet = false, status = false, ignoreMissing = false;
  } optionSets[] = {{{}}, {{"--quiet"}, true}, {{"--status"}, false, true}, {{"--ignore-missing"}, false, false, true}};
  for (const auto& set : optionSets) {
    QString out, err;
    qsizetype checked = 0, notFound = 0, unreadable = 0;
    for (const auto& line : lines) {
      const bool missing = QString(line.verdict) == "NOT FOUND";
      if (set.ignoreMissing && missing)
        continue;
      ++checked;
      (missing ? notFound : unreadable) += line.reason ? 1 : 0;
      if (line.reason)
        err += QString("velmora: %1: %2\n").arg(line.name, line.reason);
      if (!set.status && !(set.quiet && !line.reason))
        out += QString("%1: %2\n").arg(line.name, line.verdict);
    }
    if (!set.status)
      err += QString("%1 files: 1 OK, 0 changed, %2 not found, %3 unreadable\n")
                 .arg(checked)
                 .arg(notFound)
                 .arg(unreadable);
    const TRun run = runUnprivileged(QStringList{"--check"} + set.options + QStringList{"SHA1SUMS"});
    const std::string name = set.options.join(' ').toStdString();
    ASSERT_NE(run.status, CouldNotDropRoot) << "the program could not give up root";
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.out, out) << name;
    EXPECT_EQ(run.err, err) << name;
  }
  setMode("closed", 0755);
  setMode("secret.txt", 0644);
}

// A file written while it is read has no checksum, and the check says why.
TEST_F(ConsoleRunTest, CheckSaysAFileChangedWhileItWasRead)
{
  // Large enough to be read for a while; a sparse file costs no disk.
  QFile growing(path("growing.bin"));
  ASSERT_TRUE(growing.open(QIODevice::WriteOnly) && growing.resize(qint64(1) << 28));
  growing.close();
  writeFile("SHA1SUMS", (sum("x") + "  growing.bin\n").toUtf8());
  std::atomic<bool> done{false};
  std::thread writer([this, &done] {
    QFile file(path("growing.bin"));
    if (!file.open(QIODevice::Append))
      return;
    while (!done) {
      file.write("x", 1);
      file.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const TRun checked = run({"--check", "SHA1SUMS"});
  done = true;
  writer.join();
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out, "growing.bin: ERROR\n");
  EXPECT_EQ(checked.err, "velmora: growing.bin: Changed while it was read\n"
                         "1 file: 0 OK, 0 changed, 0 not found, 1 unreadable\n");
}

// A name is printed as sha256sum -c prints it, whether its list line was written escaped or not.
TEST_F(ConsoleRunTest, CheckPrintsNamesAsSha256sumDoes)
{
  const std::vector<std::string> names = {"plain.txt",
                                          "back\\slash",
                                          "two\\\\backslashes",
                                          "new\nline",
                                          "back\\slash and\nline",
                                          "ends in a line break\n",
                                          "carriage\rreturn",
                                          "line\nand carriage\rreturn",
                                          "tab\tbed"};
  const QString digits = digest(THashAlgorithm::SHA256, "a");
  QByteArray list;
  for (const std::string& name : names) {
    writeFile(QString::fromStdString(name), "a");
    QString line = QString::fromStdString(name);
    // As the tool writes it: escaped when the name holds a backslash, a line break or a carriage return.
    if (line.contains('\\') || line.contains('\n') || line.contains('\r'))
      list +=
          ("\\" + digits + "  " + line.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r") + "\n").toUtf8();
    // Unescaped, as written by hand, where a line can hold the name.
    if (!QString::fromStdString(name).contains('\n') && !QString::fromStdString(name).contains('\r'))
      list += (digits + "  " + QString::fromStdString(name) + "\n").toUtf8();
  }
  writeFile("SHA256SUMS", list);
  QProcess tool;
  tool.setWorkingDirectory(dir.path());
  tool.start("sha256sum", {"-c", "SHA256SUMS"});
  ASSERT_TRUE(tool.waitForFinished(60000));
  const QString expected = QString::fromUtf8(tool.readAllStandardOutput());
  ASSERT_EQ(tool.exitCode(), 0) << expected.toStdString();
  const TRun checked = run({"--check", "SHA256SUMS"});
  EXPECT_EQ(checked.status, 0) << checked.err.toStdString();
  EXPECT_EQ(checked.out, expected);
}

// A name longer than a piece of what is printed at once comes out whole, a character that straddles
// two pieces included, on both the verdict's line and the reason's.
TEST_F(ConsoleRunTest, ALongNameIsPrintedWhole)
{
  const QString name = QString(65535, u'a') + QStringLiteral("\U0001F600") + QString(10, u'b');
  writeFile("SHA1SUMS", (sum("x") + "  " + name + "\n").toUtf8());
  const TRun checked = run({"--check", "SHA1SUMS"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_TRUE(checked.out == name + ": ERROR\n") << checked.out.size();
  EXPECT_TRUE(checked.err.startsWith("velmora: " + name + ": File name too long\n")) << checked.err.left(100).toStdString();
}

// A reader that stops reading (`| head -1`) ends the run with status 2, not by a signal, and
// with no word on standard error.
TEST_F(ConsoleRunTest, AClosedPipeEndsTheRunWithStatusTwoQuietly)
{
  const auto [ok, changed, gone, bad] = checkedFiles();
  writeFile("SHA1SUMS", ok + changed);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const QStringList cases[] = {{"--check", "SHA1SUMS"}, {"-cq", "SHA1SUMS"}, {"--create", "ok.txt"}};
  for (const QStringList& arguments : cases) {
    const TRun closed = runProgram(arguments, dir.path(), QString(), QByteArray(), false, ends[1]);
    EXPECT_EQ(closed.status, 2) << arguments.join(' ').toStdString() << " (-1: killed by a signal)";
    EXPECT_EQ(closed.err, "") << arguments.join(' ').toStdString();
  }
  ::close(ends[1]);
}

// A list made of a folder names what the scan leaves out, as it names such paths given on the
// command line, and fails; the rest is listed.
TEST_F(ConsoleRunTest, CreateNamesTheEntriesAFolderScanLeavesOut)
{
  writeTree({{"tree/ok.txt", "ok"}});
  ASSERT_TRUE(QFile::link(path("nowhere"), path("tree/dangling")));
  ASSERT_TRUE(QFile::link("/dev/null", path("tree/device")));
  makeFifo("tree/fifo");
  makeSocket("tree/socket");
  const struct {
    const char* name;
    const char* reason;
  } leftOut[] = {{"dangling", "No such file or directory"},
                 {"device", "Not a regular file"},
                 {"fifo", "Not a regular file"},
                 {"socket", "Not a regular file"}};
  for (const char* form : {"velmora", "sum"}) {
    const TRun created = run({"--create", "tree", "--format", form});
    EXPECT_EQ(created.status, 1) << form;
    EXPECT_EQ(created.out, QString(form) == "sum" ? sum("ok") + "  " + path("tree/ok.txt") + "\n"
                                                  : path("tree/ok.txt") + "," + sum("ok").toUpper() + "\r\n")
        << form;
    // In the order the file system lists them.
    QStringList told = created.err.split('\n', Qt::SkipEmptyParts);
    told.sort();
    QStringList expected;
    for (const auto& entry : leftOut)
      expected.append(QString("velmora: cannot read \"%1\": %2; it is not in the list")
                          .arg(path(QString("tree/") + entry.name), entry.reason));
    EXPECT_EQ(told, expected) << form;
  }
}

// A file, a folder and a list on the command line: added in that order, the list merged in.
TEST_F(ConsoleRunTest, TheWindowAddsAFileAFolderAndAListInOrder)
{
  writeTree({{"one.txt", "1"}, {"folder/two.txt", "2"}, {"three.txt", "3"}});
  const QString list = writeFile("SHA1SUMS", (sum("3") + "  three.txt\n").toUtf8());
  form->AddFileItem(path("earlier"), "");
  form->OpenPaths({path("one.txt"), path("folder"), list, path("nothing")});
  EXPECT_EQ(captions(), (QStringList{path("earlier"), path("one.txt"), path("folder/two.txt"), path("three.txt"),
                                     path("nothing")}));
  EXPECT_EQ(reference(3), sum("3").toUpper());
  EXPECT_TRUE(platform.Boxes.empty()) << "no question: a list is merged";
}

} // namespace
