// File tests, folder identity and enumeration, as the folder scan and the Generate run use them, and whole-file reads.
#include "platform/FileSystem.h"
#include "support/ChildProcess.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Runs the file functions against real files, folders, links and FIFOs in temporary folders and
// compares their results with what the system reports. The fixtures build the entries in SetUp and
// hand out absolute paths through Path, which Encoded turns into the bytes that direct system
// calls need. Permission tests set modes first, do the access in RunAsUnprivileged, and get a
// small number back that says which step went wrong. Modes that would hinder removal of the
// temporary folder are restored before the result is checked.
QByteArray Encoded(const QString& path)
{
  return QFile::encodeName(path);
}

// Lets the tests pass the temporary folder itself. The leading :: selects the support function
// that takes a path, not this overload.
void WriteTree(const QTemporaryDir& dir, const std::vector<TTreeEntry>& entries)
{
  ::WriteTree(dir.path().toStdString(), entries);
}

// One folder with every kind of entry the tests classify.
class FileSystemFixture : public ::testing::Test {
protected:
  // A failed ASSERT here makes the test framework skip the test body, so tests can rely on these
  // entries being present.
  void SetUp() override
  {
    ASSERT_TRUE(FDir.isValid());
    WriteTree(FDir, {{"file", "x"}, {"folder/"}});
    // A link's text is resolved from the folder holding the link, so the short names work whatever
    // the current directory is.
    ASSERT_EQ(::symlink("file", Encoded(Path("link-to-file")).constData()), 0);
    ASSERT_EQ(::symlink("folder", Encoded(Path("link-to-folder")).constData()), 0);
    // Tests that use this link need "missing" to stay absent; creating it would turn the dangling
    // link into a valid one.
    ASSERT_EQ(::symlink("missing", Encoded(Path("dangling")).constData()), 0);
    // Nobody opens the write end, so a plain blocking open for reading would wait here.
    // ReadPromptly below exists for that case.
    ASSERT_EQ(::mkfifo(Encoded(Path("fifo")).constData(), 0600), 0);
  }

  QString Path(const QString& name) const { return FDir.filePath(name); }

  // Removes the folder and its contents when the fixture is destroyed, one fixture object per
  // test.
  QTemporaryDir FDir;
};

// One path with the answer expected from each test function. File is wider than Regular: a FIFO or
// a device sets File but not Regular, and a folder sets neither.
struct TKindRow {
  const char* Name;
  QString Path; // relative to the fixture folder unless absolute or empty
  bool File;
  bool Regular;
  bool Folder;
};

TEST_F(FileSystemFixture, EachKindOfEntryIsClassified)
{
  // A QString can hold a NUL, but a C string ends at it. Passed on unchecked, this path would
  // reach the system as plain "file" and be found, so the expected answer is false.
  const QString nulInside = Path("file") + QChar(u'\0') + QStringLiteral("tail");
  const QString nulAfterFolder = Path("folder") + QChar(u'\0');
  // Links are judged by their target, which makes the dangling one count as nothing. A trailing
  // slash demands a folder: "folder/" is still a folder, but "file/" is neither file nor folder.
  const TKindRow rows[] = {
      {"regular file", Path("file"), true, true, false},
      {"folder", Path("folder"), false, false, true},
      {"folder with trailing slash", Path("folder") + "/", false, false, true},
      {"missing", Path("missing"), false, false, false},
      {"dangling link", Path("dangling"), false, false, false},
      {"link to file", Path("link-to-file"), true, true, false},
      {"link to folder", Path("link-to-folder"), false, false, true},
      {"FIFO", Path("fifo"), true, false, false},
      {"character device", QStringLiteral("/dev/null"), true, false, false},
      {"file with trailing slash", Path("file") + "/", false, false, false},
      {"empty path", QString(), false, false, false},
      {"NUL inside a file's path", nulInside, false, false, false},
      {"NUL after a folder's path", nulAfterFolder, false, false, false},
  };
  for (const TKindRow& row : rows) {
    EXPECT_EQ(FileExists(row.Path), row.File) << row.Name;
    EXPECT_EQ(IsRegularFile(row.Path), row.Regular) << row.Name;
    EXPECT_EQ(FolderExists(row.Path), row.Folder) << row.Name;
    // Getting an identity must succeed for exactly the rows that count as folders, so the Folder
    // column serves both checks.
    TFolderIdentity id;
    EXPECT_EQ(GetFolderIdentity(row.Path, id), row.Folder) << row.Name;
  }
}

TEST_F(FileSystemFixture, NonAsciiNamesAreFound)
{
  // The names mix accented Latin letters, a dash and Chinese characters, so a conversion through a
  // narrower encoding would lose some of them and the lookups below would fail.
  WriteTree(FDir, {{"Ünïcødé – 文件.txt", "x"}, {"Ordner – 目录/"}});
  const QString file = Path(QString::fromUtf8("Ünïcødé – 文件.txt"));
  const QString folder = Path(QString::fromUtf8("Ordner – 目录"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(IsRegularFile(file));
  EXPECT_TRUE(FolderExists(folder));
  EXPECT_FALSE(FolderExists(file));
}

TEST_F(FileSystemFixture, FolderIdentityFollowsLinksAndTellsFoldersApart)
{
  WriteTree(FDir, {{"other/"}});
  // Three spellings of one folder and one different folder. Equality has to come from the folder
  // reached, since the path texts all differ.
  TFolderIdentity folder, viaLink, viaDotDot, other;
  ASSERT_TRUE(GetFolderIdentity(Path("folder"), folder));
  ASSERT_TRUE(GetFolderIdentity(Path("link-to-folder"), viaLink));
  ASSERT_TRUE(GetFolderIdentity(Path("other/../folder/"), viaDotDot));
  ASSERT_TRUE(GetFolderIdentity(Path("other"), other));
  EXPECT_EQ(folder, viaLink);
  EXPECT_EQ(folder, viaDotDot);
  // Written with == inside EXPECT_FALSE, so the type needs no != operator.
  EXPECT_FALSE(folder == other);
}

TEST_F(FileSystemFixture, LinkLoopIsSeenAsTheFolderAlreadyOnThePath)
{
  // folder/up leads back to the fixture folder: a scan following it would never end.
  ASSERT_EQ(::symlink("..", Encoded(Path("folder/up")).constData()), 0);
  // The link's ".." is resolved from inside "folder" and so leads to the fixture folder. A scan
  // can compare this identity with those of the folders above it and stop.
  TFolderIdentity top, throughLink;
  ASSERT_TRUE(GetFolderIdentity(FDir.path(), top));
  ASSERT_TRUE(GetFolderIdentity(Path("folder/up"), throughLink));
  EXPECT_EQ(top, throughLink);
  // Going round the loop twice still ends at a real folder, so existence alone cannot reveal the
  // loop; the identity is needed.
  EXPECT_TRUE(FolderExists(Path("folder/up/folder/up/folder")));
}

// Works on the text, with no need for the paths to exist. The slash is kept, so the result can be
// put straight before another name: "/a/b/c.txt" gives "/a/b/". Without a slash the result is
// empty, and a path ending in a slash comes back whole.
TEST(FolderPart, KeepsTheTextUpToTheLastSlash)
{
  const struct {
    QString Path;
    QString Expected;
  } rows[] = {
      {"/a/b/c.txt", "/a/b/"},
      {"c.txt", ""},
      {"/c", "/"},
      {"/a/b/", "/a/b/"},
      {"a/b", "a/"},
      {"", ""},
      {"/", "/"},
      {QString::fromUtf8("/tmp/Ordner – 目录/x"), QString::fromUtf8("/tmp/Ordner – 目录/")},
  };
  for (const auto& row : rows)
    EXPECT_EQ(FolderPart(row.Path), row.Expected) << row.Path.toStdString();
}

// Collects names until Next returns false, keeping their order. The enumerator must already be
// open and is used up afterwards; a second call needs a new Open.
QStringList Enumerate(TFolderEnumerator& enumerator)
{
  QStringList names;
  QString name;
  while (enumerator.Next(name))
    names << name;
  return names;
}

TEST(FolderEnumerator, YieldsEveryNameInTheSystemsOwnOrder)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Enough names that a sorted listing would almost surely differ from the directory's order.
  std::vector<TTreeEntry> entries = {{".hidden-file", "x"}, {".hidden-folder/"}, {"sub/"}, {"ünïcødé", "x"}};
  for (int i = 0; i < 24; ++i)
    entries.push_back({"file-" + std::to_string(i), "x"});
  WriteTree(dir, entries);
  ASSERT_EQ(::symlink("missing", Encoded(dir.filePath("dangling")).constData()), 0);

  // Unsorted keeps the order in which the system returns the names, which is the order the
  // enumerator must match. The System flag is needed for the dangling link to be listed. The
  // folder must not change between this listing and the enumeration.
  const QStringList expected =
      QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Unsorted);
  ASSERT_TRUE(expected.contains(".") && expected.contains(".."));
  // 24 numbered files, 4 fixed entries plus the dangling link, and the 2 dot entries make 31. This
  // confirms the reference list is complete before it is used for comparison.
  ASSERT_EQ(expected.size(), 24 + 5 + 2);

  TFolderEnumerator enumerator;
  ASSERT_TRUE(enumerator.Open(dir.path()));
  EXPECT_EQ(Enumerate(enumerator), expected);
  QString name = "unchanged";
  EXPECT_FALSE(enumerator.Next(name)) << "the end is reported again";
}

TEST(FolderEnumerator, EmptyFolderYieldsOnlyDotEntries)
{
  QTemporaryDir dir;
  TFolderEnumerator enumerator;
  ASSERT_TRUE(enumerator.Open(dir.path()));
  QStringList names = Enumerate(enumerator);
  // The system may return the two dot entries in either order, so they are sorted before the
  // comparison.
  names.sort();
  EXPECT_EQ(names, QStringList({".", ".."}));
}

TEST(FolderEnumerator, OpenFailsForWhatIsNoReadableFolder)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"file", "x"}});
  ASSERT_EQ(::symlink("missing", Encoded(dir.filePath("dangling")).constData()), 0);
  // The empty path must not be taken for the current directory, and the last path must not be cut
  // at its NUL, which would leave the existing temporary folder.
  const QString rows[] = {dir.filePath("missing"), dir.filePath("file"), dir.filePath("dangling"), QString(),
                          dir.path() + QChar(u'\0')};
  for (const QString& path : rows) {
    // A new enumerator per path keeps one row from affecting the next. After a failed Open, Next
    // must report the end at once.
    TFolderEnumerator enumerator;
    EXPECT_FALSE(enumerator.Open(path)) << path.toStdString();
    QString name;
    EXPECT_FALSE(enumerator.Next(name)) << path.toStdString();
  }
}

TEST(FolderEnumerator, CloseEndsAndReopenStartsAgain)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"only", "x"}});
  TFolderEnumerator enumerator;
  QString name;
  EXPECT_FALSE(enumerator.Next(name)) << "nothing open yet";
  ASSERT_TRUE(enumerator.Open(dir.path()));
  ASSERT_TRUE(enumerator.Next(name));
  // One of the three entries has been read, so the false result that follows comes from Close and
  // not from reaching the end.
  enumerator.Close();
  EXPECT_FALSE(enumerator.Next(name));
  ASSERT_TRUE(enumerator.Open(dir.path()));
  // Three names: "only" and the two dot entries. The full count shows that the earlier partial
  // reading left no position behind.
  EXPECT_EQ(Enumerate(enumerator).size(), 3);
  // Opening while open starts over on the new folder.
  ASSERT_TRUE(enumerator.Open(dir.path()));
  EXPECT_EQ(Enumerate(enumerator).size(), 3);
}

TEST(FolderEnumerator, EveryOpenIsClosed)
{
  QTemporaryDir dir;
  const auto openDescriptors = [] { return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size(); };
  const qsizetype before = openDescriptors();
  for (int i = 0; i < 5; ++i) {
    TFolderEnumerator enumerator;
    ASSERT_TRUE(enumerator.Open(dir.path()));
    ASSERT_TRUE(enumerator.Open(dir.path()));
  }
  EXPECT_EQ(openDescriptors(), before);
}

// Root reads any folder, so the check runs as an unprivileged user.
TEST(FolderEnumerator, UnreadableFolderCannotBeOpened)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"readable/"}, {"unreadable/"}});
  // A QTemporaryDir is private to its owner. Without this the other user could not get past the
  // top folder, and both opens would fail.
  ASSERT_EQ(::chmod(Encoded(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(Encoded(dir.filePath("unreadable")).constData(), 0), 0);

  // The outcome travels back as a return value, with distinct numbers for the two ways to fail.
  const TChildResult result = RunAsUnprivileged([&]() -> int {
    TFolderEnumerator enumerator;
    // Opening the readable folder first proves that the path can be reached, so the refusal that
    // follows is due to the folder's own mode.
    if (!enumerator.Open(dir.filePath("readable")))
      return 2;
    return enumerator.Open(dir.filePath("unreadable")) ? 1 : 0;
  });
  ::chmod(Encoded(dir.filePath("unreadable")).constData(), 0700);
  EXPECT_EQ(result, ChildReturned(0)) << "1: the unreadable folder opened, 2: the readable folder did not";
}

// In a folder that may be listed but not searched, a file still exists (it reads "ERROR" when hashed,
// not "Not exists"); a sub-folder, a missing name and the folder's own entries do not count.
TEST(FileExists, AFolderThatCanBeListedButNotSearchedStillShowsItsFiles)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"listed/file", "x"}, {"listed/sub/"}});
  ASSERT_EQ(::chmod(Encoded(dir.path()).constData(), 0755), 0);
  // Read permission without search permission: the names can be listed, but looking up the
  // attributes of an entry fails. FileExists must therefore find its answer in the listing.
  ASSERT_EQ(::chmod(Encoded(dir.filePath("listed")).constData(), 0444), 0);

  const TChildResult result = RunAsUnprivileged([&]() -> int {
    if (!FileExists(dir.filePath("listed/file")))
      return 1;
    // Falling back on the listing must not turn a listed folder into a file, nor accept a name
    // that the listing lacks.
    if (FileExists(dir.filePath("listed/sub")) || FileExists(dir.filePath("listed/missing")))
      return 2;
    // The dot entries do occur in the listing, so finding the name there is not enough; they are
    // folders and must be left out.
    if (FileExists(dir.filePath("listed/..")) || FileExists(dir.filePath("listed/.")))
      return 3;
    // FolderExists has no such fallback in this case: without the attributes its answer is false,
    // even for a real sub-folder.
    return FolderExists(dir.filePath("listed/sub")) ? 4 : 0;
  });
  ::chmod(Encoded(dir.filePath("listed")).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0))
      << "1: the file was not found, 2: a folder or a missing name counted, 3: a dot entry counted, "
         "4: a folder's attributes were read";
}

// A pipe whose write end a TFileDescriptor owns: the read end sees end-of-file once that end is closed.
class DescriptorFixture : public ::testing::Test {
protected:
  // Non-blocking mode is what makes WriteEndClosed usable: while a write end is open, reading the
  // empty pipe fails at once instead of waiting.
  void SetUp() override { ASSERT_EQ(::pipe2(FEnds, O_CLOEXEC | O_NONBLOCK), 0); }
  void TearDown() override
  {
    ::close(FEnds[0]);
    if (FEnds[1] >= 0)
      ::close(FEnds[1]);
  }

  // Gives the descriptor away and leaves -1, so TearDown does not close a number that now belongs
  // to someone else. A second call returns -1.
  int TakeWriteEnd() { return std::exchange(FEnds[1], -1); }
  // A read result of 0 means end-of-file, which needs all write ends closed. An open but empty
  // pipe gives -1. Nothing may be written to the pipe, or the read would return 1 instead.
  bool WriteEndClosed() const
  {
    char byte;
    return ::read(FEnds[0], &byte, 1) == 0;
  }

  // Read end first, write end second, as pipe2 fills them. -1 marks an end the fixture does not
  // hold.
  int FEnds[2] = {-1, -1};
};

TEST_F(DescriptorFixture, ClosesWhenItGoesOutOfScope)
{
  {
    // The inner block ends the owner's life before the last check, so the pipe shows what the
    // destructor did.
    const TFileDescriptor owner(TakeWriteEnd());
    EXPECT_TRUE(owner.IsOpen());
    EXPECT_FALSE(WriteEndClosed());
  }
  EXPECT_TRUE(WriteEndClosed());
}

TEST_F(DescriptorFixture, ReleaseHandsOverWithoutClosing)
{
  // The plain number is kept for comparison, because after Release the owner no longer knows it.
  const int writeEnd = TakeWriteEnd();
  int released = -1;
  {
    TFileDescriptor owner(writeEnd);
    released = owner.Release();
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_EQ(owner.Fd(), -1);
  }
  EXPECT_EQ(released, writeEnd);
  // The owner has been destroyed by now, yet the pipe is still open: the caller holds the
  // descriptor and has to close it.
  EXPECT_FALSE(WriteEndClosed());
  ::close(released);
  EXPECT_TRUE(WriteEndClosed());
}

TEST_F(DescriptorFixture, MovingTransfersOwnershipOnce)
{
  const int writeEnd = TakeWriteEnd();
  // Declared outside the block so that it outlives the two owners the descriptor passes through,
  // first by move construction and then by move assignment.
  TFileDescriptor target;
  {
    TFileDescriptor source(writeEnd);
    TFileDescriptor moved(std::move(source));
    // Looking at a moved-from object is deliberate here: being left at -1 is what keeps its
    // destructor from closing the descriptor.
    EXPECT_EQ(source.Fd(), -1);
    target = std::move(moved);
    EXPECT_EQ(moved.Fd(), -1);
  }
  EXPECT_EQ(target.Fd(), writeEnd);
  EXPECT_FALSE(WriteEndClosed()) << "an emptied owner closed what it gave away";
  // Assigning over an open descriptor closes it.
  target = TFileDescriptor();
  EXPECT_TRUE(WriteEndClosed());
}

// Reuses the entries of FileSystemFixture, above all its FIFO, and adds a read with a time limit.
class ReadRegularFileFixture : public FileSystemFixture {
protected:
  // On another thread, so a read that blocks on the FIFO fails the test instead of hanging it.
  bool ReadPromptly(const QString& path, QByteArray& bytes)
  {
    // The thread works on the caller's path and bytes by reference, so this function must not
    // return before the thread has finished.
    auto read = std::async(std::launch::async, [&] { return ReadRegularFile(path, bytes); });
    if (read.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << "the read blocked";
      // A writer's open releases a reader waiting for one; closing it ends the read.
      ::close(::open(Encoded(Path("fifo")).constData(), O_WRONLY | O_CLOEXEC));
    }
    // Waits for the thread to end, which also makes it correct for the caller to look at the
    // output bytes afterwards.
    return read.get();
  }
};

TEST_F(ReadRegularFileFixture, ReadsRegularFilesAndRefusesEverythingElse)
{
  // Three full 64 KiB blocks and a part of a fourth, so the read loop goes round more than once.
  QByteArray large(3 * 64 * 1024 + 4000, Qt::Uninitialized);
  // A fixed seed gives the same content in every run, and irregular content lets a repeated,
  // dropped or swapped block show up in the comparison. The length is 3 * 65536 + 4000 = 200608
  // bytes.
  std::mt19937 random(9);
  for (char& c : large)
    c = static_cast<char>(random());
  // An entry without content and without a trailing slash becomes an empty file.
  WriteTree(FDir, {{"large", large.toStdString()}, {"empty"}});
  // Put into the output before each read. It tells a refused read, which must keep it, from a
  // successful read of an empty file, which must replace it with nothing.
  const QByteArray untouched = "left as it was";

  // FileExists accepts a FIFO and a device, but reading refuses both, since neither is a regular
  // file.
  const struct {
    const char* Name;
    QString Path;
    bool Read;
    QByteArray Expected; // the output after the call
  } rows[] = {
      {"small file", Path("file"), true, "x"},
      {"empty file", Path("empty"), true, QByteArray()},
      {"file of several blocks", Path("large"), true, large},
      {"link to file", Path("link-to-file"), true, "x"},
      {"missing", Path("missing"), false, untouched},
      {"dangling link", Path("dangling"), false, untouched},
      {"folder", Path("folder"), false, untouched},
      {"link to folder", Path("link-to-folder"), false, untouched},
      {"FIFO without a writer", Path("fifo"), false, untouched},
      {"character device", QStringLiteral("/dev/null"), false, untouched},
      {"empty path", QString(), false, untouched},
      {"NUL after a file's path", Path("file") + QChar(u'\0') + QStringLiteral("tail"), false, untouched},
  };
  for (const auto& row : rows) {
    QByteArray bytes = untouched;
    EXPECT_EQ(ReadPromptly(row.Path, bytes), row.Read) << row.Name;
    // Compared inside EXPECT_TRUE so that a mismatch in the large file reports its size instead of
    // printing 200608 bytes.
    EXPECT_TRUE(bytes == row.Expected) << row.Name << ": " << bytes.size() << " bytes";
  }
}

TEST_F(ReadRegularFileFixture, NonAsciiNamesAreRead)
{
  const QString name = QString::fromUtf8("Ünïcødé – 文件.sha1");
  WriteTree(FDir, {{name.toStdString(), "content"}});
  const QString file = Path(name);
  QByteArray bytes;
  // Called directly, without the time limit, because reading an ordinary file does not wait for a
  // writer.
  ASSERT_TRUE(ReadRegularFile(file, bytes));
  EXPECT_EQ(bytes, "content");
}

TEST_F(ReadRegularFileFixture, UnreadableFileIsRefusedAndOutputKept)
{
  WriteTree(FDir, {{"secret", "hidden"}});
  // Opens the temporary folder to other users, so that the refusal comes from the file's mode and
  // not from the way to it.
  ASSERT_EQ(::chmod(Encoded(FDir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(Encoded(Path("secret")).constData(), 0), 0);
  const TChildResult result = RunAsUnprivileged([&]() -> int {
    QByteArray bytes = "kept";
    if (ReadRegularFile(Path("secret"), bytes))
      return 1;
    // A refused read must leave the caller's old bytes alone, and a separate number tells that
    // failure from an unwanted success.
    return bytes == "kept" ? 0 : 2;
  });
  EXPECT_EQ(result, ChildReturned(0)) << "1: the unreadable file was read, 2: the output changed on failure";
}

} // namespace

namespace {

// A fresh temporary folder per test, with helpers that look at the result of ReplaceFile from
// outside: content, attributes and the names present.
class ReplaceFileFixture : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QString Path(const QString& name) const { return FDir.filePath(name); }
  // The marker text keeps a failed read apart from an empty file, which gives an empty array.
  QByteArray Contents(const QString& path) const
  {
    QByteArray bytes;
    return ReadRegularFile(path, bytes) ? bytes : QByteArray("<unreadable>");
  }
  // Uses lstat, so a link is described itself and not its target; the link test depends on that.
  // If the call fails the structure stays zeroed and matches no file type.
  struct stat Stat(const QString& path) const
  {
    struct stat info {};
    ::lstat(Encoded(path).constData(), &info);
    return info;
  }
  // Hidden and special entries are included so that a leftover temporary file would show up in the
  // comparison.
  QStringList Names() const
  {
    return QDir(FDir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir FDir;
};

TEST_F(ReplaceFileFixture, ANewFileGetsTheUsualPermissions)
{
  // The mask is shared by the whole process, so it is set to a known value and put back right
  // after the call. The usual 0666 without the 022 bits gives the 0644 expected below.
  const mode_t mask = ::umask(022);
  EXPECT_TRUE(ReplaceFile(Path("new.sha1"), "a,1\r\n"));
  ::umask(mask);
  EXPECT_EQ(Contents(Path("new.sha1")), "a,1\r\n");
  // Masking with 07777 removes the file type bits and keeps the permission bits along with set-id
  // and sticky.
  EXPECT_EQ(Stat(Path("new.sha1")).st_mode & 07777, 0644u);
  EXPECT_EQ(Names(), QStringList{"new.sha1"});
}

// A new file renamed over the old one: another inode, the old permissions, nothing left beside it.
TEST_F(ReplaceFileFixture, AnExistingFileIsReplacedWholeAndKeepsItsPermissions)
{
  // The old content is longer than the new, so an overwrite without truncation would leave a
  // visible tail.
  WriteTree(FDir, {{"old.sha1", "a much longer old list,1\r\n"}});
  // 0640 differs from the usual 0644, which shows that the mode is carried over and not merely the
  // default for a new file.
  ASSERT_EQ(::chmod(Encoded(Path("old.sha1")).constData(), 0640), 0);
  const ino_t before = Stat(Path("old.sha1")).st_ino;
  EXPECT_TRUE(ReplaceFile(Path("old.sha1"), "b,2\r\n"));
  EXPECT_EQ(Contents(Path("old.sha1")), "b,2\r\n");
  EXPECT_EQ(Stat(Path("old.sha1")).st_mode & 07777, 0640u);
  // The old and the new file exist side by side until the rename, so they cannot share an inode
  // number.
  EXPECT_NE(Stat(Path("old.sha1")).st_ino, before);
  EXPECT_EQ(Names(), QStringList{"old.sha1"});
}

TEST_F(ReplaceFileFixture, ALinkIsWrittenThroughToItsTarget)
{
  WriteTree(FDir, {{"lists/real.sha1", "old\r\n"}});
  ASSERT_EQ(::symlink("lists/real.sha1", Encoded(Path("link.sha1")).constData()), 0);
  EXPECT_TRUE(ReplaceFile(Path("link.sha1"), "new\r\n"));
  // The link itself must survive. Renaming over the link's own name would have turned it into a
  // regular file and left the target with the old list.
  EXPECT_TRUE(S_ISLNK(Stat(Path("link.sha1")).st_mode));
  EXPECT_EQ(Contents(Path("lists/real.sha1")), "new\r\n");
  // Looks in the target's folder, because Names covers just the top folder and would miss a
  // temporary file left there.
  EXPECT_EQ(QDir(Path("lists")).entryList(QDir::Files | QDir::Hidden), QStringList{"real.sha1"});
}

TEST_F(ReplaceFileFixture, ANameThatIsNotUtf8IsWrittenWithItsOwnBytes)
{
  // The lone surrogate 0xDCE9 stands for the raw byte 0xE9, that is 0xDC00 + 0xE9. It must be
  // turned back into that one byte when the file is created.
  const QString name = Path(QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".sha1"));
  EXPECT_TRUE(ReplaceFile(name, "x"));
  // The expected name is built from bytes and given straight to the system, so the check does not
  // depend on the conversion being tested.
  const std::string raw = FDir.path().toStdString() + "/caf\xE9.sha1";
  EXPECT_EQ(::access(raw.c_str(), F_OK), 0);
  // QTemporaryDir could not remove a name that is not UTF-8.
  ::unlink(raw.c_str());
}

TEST_F(ReplaceFileFixture, WhatCannotBeWrittenFailsAndLeavesNothing)
{
  WriteTree(FDir, {{"folder/"}});
  EXPECT_FALSE(ReplaceFile(Path("folder"), "x"));
  EXPECT_FALSE(ReplaceFile(Path("no/such/list.sha1"), "x"));
  EXPECT_FALSE(ReplaceFile(QString(), "x"));
  // The literal keeps its embedded NUL. Cut there, the name would be "nul" and the write would
  // succeed under the wrong name.
  EXPECT_FALSE(ReplaceFile(Path(QStringLiteral("nul\0.sha1")), "x"));
  ASSERT_EQ(::mkfifo(Encoded(Path("fifo")).constData(), 0600), 0);
  EXPECT_FALSE(ReplaceFile(Path("fifo"), "x")) << "a FIFO without a reader does not wait";
  // Failure alone is not enough: the FIFO must not have been replaced by a regular file on the
  // way.
  EXPECT_TRUE(S_ISFIFO(Stat(Path("fifo")).st_mode));
  EXPECT_TRUE(ReplaceFile(QStringLiteral("/dev/null"), "x")) << "a device is written, not replaced";
  EXPECT_TRUE(S_ISCHR(Stat(QStringLiteral("/dev/null")).st_mode));
  // Besides the two entries made by the test nothing may remain, neither a partial list nor a
  // temporary file.
  EXPECT_EQ(Names(), (QStringList{"fifo", "folder"}));
}

// A folder that forbids new files: a writable list in it is written in place; a new one cannot be made.
TEST_F(ReplaceFileFixture, AFolderThatForbidsNewFilesHasItsWritableListWrittenInPlace)
{
  WriteTree(FDir, {{"locked/list.sha1", "a much longer old list,1\r\n"}, {"locked/fixed.sha1", "kept\r\n"}});
  // Other users may write this list but not the next one, whose mode 0644 reserves writing for the
  // owner.
  ASSERT_EQ(::chmod(Encoded(Path("locked/list.sha1")).constData(), 0666), 0);
  ASSERT_EQ(::chmod(Encoded(Path("locked/fixed.sha1")).constData(), 0644), 0);
  // Without write permission on the folder no entry can be added or renamed, which rules out the
  // usual way of replacing a file.
  ASSERT_EQ(::chmod(Encoded(Path("locked")).constData(), 0555), 0);
  ASSERT_EQ(::chmod(Encoded(FDir.path()).constData(), 0755), 0);
  const ino_t before = Stat(Path("locked/list.sha1")).st_ino;
  const TChildResult result = RunAsUnprivileged([&] {
    // The distinct results separate a list that should have been written from writes that should
    // have been refused.
    if (!ReplaceFile(Path("locked/list.sha1"), "b,2\r\n"))
      return 1;
    if (ReplaceFile(Path("locked/fixed.sha1"), "x") || ReplaceFile(Path("locked/new.sha1"), "x"))
      return 2;
    return 0;
  });
  ::chmod(Encoded(Path("locked")).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0)) << "1: the writable list was not written, 2: a forbidden write succeeded";
  EXPECT_EQ(Contents(Path("locked/list.sha1")), "b,2\r\n");
  // The opposite of the ordinary replacement: the same inode shows that the existing file was
  // written in place. The shorter content above also shows that it was truncated.
  EXPECT_EQ(Stat(Path("locked/list.sha1")).st_ino, before);
  EXPECT_EQ(Contents(Path("locked/fixed.sha1")), "kept\r\n");
  EXPECT_EQ(QDir(Path("locked")).entryList(QDir::Files | QDir::Hidden), (QStringList{"fixed.sha1", "list.sha1"}));
}

} // namespace

namespace {

TEST(OpenDialogFileName, TheTypedNameOrTheFileItStandsFor)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // "both" and "mixed" each have two files that differ in letter case alone, so the test needs a
  // case-sensitive file system.
  WriteTree(dir, {{"plain", "x"},
                  {"lower.sha1", "x"},
                  {"upper.SHA1", "x"},
                  {"both.sha1", "x"},
                  {"both.SHA1", "x"},
                  {"mixed.Sha1", "x"},
                  {"mixed.sHA1", "x"},
                  {"folder.sha1/"},
                  {"folder/"}});
  const auto in = [&dir](const char* name) { return dir.filePath(name); };
  // A name with its own extension, "new.txt", gets no suffix. The leading dot of ".hidden" does
  // not count as one, so the result is ".hidden.SHA1". "folder" is returned as it is although
  // "folder.sha1" exists too.
  const struct {
    const char* typed;
    QString expected;
  } cases[] = {
      {"plain", in("plain")},      {"lower", in("lower.sha1")},
      {"upper", in("upper.SHA1")}, {"both", in("both.SHA1")},
      {"mixed", in("mixed.SHA1")}, {"new", in("new.SHA1")},
      {"new.txt", in("new.txt")},  {".hidden", in(".hidden.SHA1")},
      {"folder", in("folder")},    {"folder.sha1", in("folder.sha1")},
  };
  for (const auto& row : cases)
    EXPECT_EQ(OpenDialogFileName(in(row.typed), QStringLiteral("SHA1")), row.expected) << row.typed;
  // A device is an existing entry as well, so its path comes back without a suffix.
  EXPECT_EQ(OpenDialogFileName(QStringLiteral("/dev/zero"), QStringLiteral("SHA1")), QStringLiteral("/dev/zero"));
  EXPECT_EQ(OpenDialogFileName(in("new"), QString()), in("new"));
}

} // namespace

namespace {

TEST_F(FileSystemFixture, TheListingTellsWhatEachEntryIsLinksFollowed)
{
  // Keyed by name, so the comparison does not depend on the order in which the system lists the
  // entries.
  std::map<QString, TEntryKind> kinds;
  TFolderEnumerator names;
  ASSERT_TRUE(names.Open(FDir.path()));
  QString name;
  TEntryKind kind;
  while (names.Next(name, kind))
    kinds[name] = kind;
  // Links carry the kind of their target, and the dangling one is still listed, as Missing. The
  // FIFO is Other, although FileExists counts it as a file.
  const std::map<QString, TEntryKind> expected = {{".", TEntryKind::Folder},
                                                  {"..", TEntryKind::Folder},
                                                  {"file", TEntryKind::Regular},
                                                  {"folder", TEntryKind::Folder},
                                                  {"link-to-file", TEntryKind::Regular},
                                                  {"link-to-folder", TEntryKind::Folder},
                                                  {"dangling", TEntryKind::Missing},
                                                  {"fifo", TEntryKind::Other}};
  EXPECT_EQ(kinds, expected);
}

} // namespace
