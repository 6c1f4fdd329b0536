// The file a file dialog's typed name stands for.
#include "platform/DialogPaths.h"
#include "support/FileSystemFixture.h"
#include "support/QtPrinters.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fills a temporary folder with names that differ in suffix and letter case, then checks which
// path OpenDialogFileName returns for a typed name.
TEST(OpenDialogFileName, TheTypedNameOrTheFileItStandsFor)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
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
  // An existing entry is returned as typed, even a folder. "both" has two suffix spellings and the
  // upper-case one wins, while "mixed" has neither plain spelling and so gets "mixed.SHA1", which
  // does not exist.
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
  EXPECT_EQ(OpenDialogFileName(QStringLiteral("/dev/zero"), QStringLiteral("SHA1")), QStringLiteral("/dev/zero"));
  // With an empty suffix there is nothing to add, so "new" stays as typed.
  EXPECT_EQ(OpenDialogFileName(in("new"), QString()), in("new"));
}

} // namespace
