// Regular files read block by block or whole, and everything else refused at once.
#include "file_system/RegularFile.h"
#include "support/ChildProcess.h"
#include "support/FileSystemFixture.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

class ReadRegularFileFixture : public FileSystemFixture {
protected:
  // On another thread, so a read that blocks on the FIFO fails the test instead of hanging it.
  TFileResult ReadPromptly(const QString& path, QByteArray& bytes)
  {
    auto read = std::async(std::launch::async, [&] { return ReadRegularFile(path, bytes); });
    if (read.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << "the read blocked";
      // A writer's open releases a reader waiting for one; closing it ends the read.
      ::close(::open(Encoded(Path("fifo")).constData(), O_WRONLY | O_CLOEXEC));
    }
    return read.get();
  }
};

// A refusal says why in the system's words.
TEST_F(ReadRegularFileFixture, ReadsRegularFilesAndRefusesEverythingElse)
{
  // Three full 64 KiB blocks and a part of a fourth, so the read loop goes round more than once.
  QByteArray large(3 * 64 * 1024 + 4000, Qt::Uninitialized);
  std::mt19937 random(9);
  for (char& c : large)
    c = static_cast<char>(random());
  WriteTree(FDir, {{"large", large.toStdString()}, {"empty"}});
  const QByteArray untouched = "left as it was";
  const QString noSuchFile = QStringLiteral("No such file or directory");
  const QString notRegular = QStringLiteral("Not a regular file");

  const struct {
    const char* Name;
    QString Path;
    QString Reason;      // empty when the file is read
    QByteArray Expected; // the output after the call
  } rows[] = {
      {"small file", Path("file"), "", "x"},
      {"empty file", Path("empty"), "", QByteArray()},
      {"file of several blocks", Path("large"), "", large},
      {"link to file", Path("link-to-file"), "", "x"},
      {"missing", Path("missing"), noSuchFile, untouched},
      {"dangling link", Path("dangling"), noSuchFile, untouched},
      {"path under a regular file", Path("file/inside"), "Not a directory", untouched},
      {"folder", Path("folder"), "Is a directory", untouched},
      {"link to folder", Path("link-to-folder"), "Is a directory", untouched},
      {"FIFO without a writer", Path("fifo"), notRegular, untouched},
      {"character device", QStringLiteral("/dev/null"), notRegular, untouched},
      {"empty path", QString(), noSuchFile, untouched},
      {"NUL after a file's path", Path("file") + QChar(u'\0') + QStringLiteral("tail"), noSuchFile, untouched},
      // A regular file whose reading fails: its first bytes lie at an address nobody has mapped.
      {"read error", QStringLiteral("/proc/self/mem"), "Input/output error", untouched},
  };
  for (const auto& row : rows) {
    QByteArray bytes = untouched;
    const TFileResult result = ReadPromptly(row.Path, bytes);
    EXPECT_EQ(result.Ok, row.Reason.isEmpty()) << row.Name;
    EXPECT_EQ(result.Reason, row.Reason) << row.Name;
    EXPECT_TRUE(bytes == row.Expected) << row.Name << ": " << bytes.size() << " bytes";
  }
}

TEST_F(ReadRegularFileFixture, NonAsciiNamesAreRead)
{
  const QString name = QString::fromUtf8("Ünïcødé – 文件.sha1");
  WriteTree(FDir, {{name.toStdString(), "content"}});
  const QString file = Path(name);
  QByteArray bytes;
  ASSERT_TRUE(ReadRegularFile(file, bytes));
  EXPECT_EQ(bytes, "content");
}

TEST_F(ReadRegularFileFixture, UnreadableFileIsRefusedAndOutputKept)
{
  WriteTree(FDir, {{"secret", "hidden"}});
  ASSERT_EQ(::chmod(Encoded(FDir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(Encoded(Path("secret")).constData(), 0), 0);
  const TChildResult result = RunAsUnprivileged([&]() -> int {
    QByteArray bytes = "kept";
    const TFileResult read = ReadRegularFile(Path("secret"), bytes);
    if (read)
      return 1;
    if (bytes != "kept")
      return 2;
    return read.Reason == QStringLiteral("Permission denied") ? 0 : 3;
  });
  EXPECT_EQ(result, ChildReturned(0))
      << "1: the unreadable file was read, 2: the output changed on failure, 3: another reason was given";
}

} // namespace
