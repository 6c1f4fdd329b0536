// The text a failed comparison of Qt strings shows.
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(QtPrinters, AStringPrintsAsQuotedUtf8WithInvisiblesEscaped)
{
  const struct {
    QString text;
    std::string shown;
  } cases[] = {
      {"", "\"\""},
      {"abc", "\"abc\""},
      {QString::fromUtf8("Ünï 文件 😀"), "\"Ünï 文件 😀\""},
      {" a\t\r\n", "\" a\\t\\r\\n\""},
      {QString("say \"hi\" \\ bye"), "\"say \\\"hi\\\" \\\\ bye\""},
      {QString("x") + QChar(u'\0') + QChar(u'\x1f'), "\"x\\x00\\x1F\""},
  };
  for (const auto& row : cases)
    EXPECT_EQ(::testing::PrintToString(row.text), row.shown);
}

TEST(QtPrinters, AListPrintsEachStringInOrder)
{
  EXPECT_EQ(::testing::PrintToString(QStringList{}), "{}");
  EXPECT_EQ(::testing::PrintToString(QStringList{"a", QString::fromUtf8("ä b")}), "{\"a\", \"ä b\"}");
}

} // namespace
