// Paths taken apart as text.
#include "file_system/PathText.h"
#include "support/QtPrinters.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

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

} // namespace
