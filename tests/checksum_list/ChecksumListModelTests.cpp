// How the list holds its entries: checksum texts kept compactly but given back exactly, and the
// index from caption to entry through appends and removals of every shape.
#include "checksum_list/ChecksumListModel.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

#include <random>

namespace {

const QString Digest = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";

QStringList checksumTexts()
{
  return {
      "",
      Digest,
      "0000000000000000000000000000000000000000",
      "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
      Digest.toLower(),            // another program's digits: kept as written
      Digest.first(39),            // one digit short
      Digest + "0",                // one digit too many
      Digest.first(39) + "G",      // not a digit
      Digest.first(39) + " ",      // a space where the last digit goes
      "Not exists",
      "not exists",
      "ERROR",
      "ERROR ",
      "Calculating...",
      "abc,def",
      QString("caf") + QChar(0xDCE9), // an escaped byte
      QString(100'000, u'7'),
      // The digests of the other algorithms: MD5, SHA-224, SHA-256, SHA-384, SHA-512 and BLAKE2b.
      QString(32, u'A'),
      QString(56, u'0'),
      "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855",
      QString(96, u'F'),
      QString(128, u'9'),
      QString(128, u'8'),
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", // lower case: kept as written
      "E3b0C44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", // mixed case: kept as text
      QString(62, u'A'),  // no algorithm's length
      QString(130, u'A'), // longer than any digest
  };
}

TEST(ChecksumText, GivesBackTheTextItWasMadeFromAndEqualsTheSameTextOrTheSameDigestInAnyCase)
{
  const QStringList texts = checksumTexts();
  for (const QString& text : texts) {
    const TChecksumText checksum(text);
    EXPECT_EQ(checksum.Text(), text);
    EXPECT_EQ(checksum.IsEmpty(), text.isEmpty());
    const bool digestLength = QList<qsizetype>{32, 40, 56, 64, 96, 128}.contains(text.size());
    const bool oneCase = text == text.toUpper() || text == text.toLower();
    EXPECT_EQ(checksum.IsDigest(), digestLength && oneCase && !text.contains(' ') && !text.contains('G'))
        << qPrintable(text.left(50));
    TChecksumText copy = checksum;
    EXPECT_EQ(copy.Text(), text);
    TChecksumText moved = std::move(copy);
    EXPECT_EQ(moved.Text(), text);
    // Hexadecimal digits are a number whatever their case; every other text is compared exactly.
    const auto isHex = [](const QString& t) {
      return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return isxdigit(c.unicode()) != 0; });
    };
    for (const QString& other : texts) {
      const bool same = isHex(text) && isHex(other) ? text.compare(other, Qt::CaseInsensitive) == 0 : text == other;
      EXPECT_EQ(checksum == TChecksumText(other), same) << qPrintable(text.left(50)) << " / " << qPrintable(other.left(50));
      EXPECT_EQ(checksum.IsSameText(TChecksumText(other)), text == other) << qPrintable(text.left(50)) << " / " << qPrintable(other.left(50));
    }
  }
  // Assignments over every kind leave the last one assigned, and nothing behind (sanitizers watch).
  TChecksumText cell;
  for (const QString& text : texts) {
    cell = TChecksumText(text);
    cell = TChecksumText(cell);
    EXPECT_EQ(cell.Text(), text);
  }
}

// The checksum column names the list's algorithm while every entry shares one.
TEST(ChecksumListModel, TheChecksumColumnNamesTheAlgorithmAllEntriesShare)
{
  TChecksumListModel model;
  const auto header = [&model] { return model.headerData(1, Qt::Horizontal).toString(); };
  int headerChanges = 0;
  QObject::connect(&model, &QAbstractItemModel::headerDataChanged, [&headerChanges] { ++headerChanges; });
  EXPECT_EQ(header(), "SHA1 Checksum");
  model.Append("a", "");
  model.Append("b", "");
  EXPECT_EQ(header(), "SHA1 Checksum");
  EXPECT_EQ(headerChanges, 0);
  model.Append("c", QString(64, u'A'), THashAlgorithm::SHA256);
  EXPECT_EQ(header(), "Checksum");
  EXPECT_EQ(model.CommonAlgorithm(THashAlgorithm::SHA1), std::nullopt);
  model.RemoveRows(0, 1);
  EXPECT_EQ(header(), "SHA256 Checksum");
  EXPECT_EQ(headerChanges, 2);
  model.SetAlgorithm(0, THashAlgorithm::BLAKE2b);
  EXPECT_EQ(header(), "BLAKE2b Checksum");
  EXPECT_EQ(model.Entry(0)->SubItem(CurrentSubItem), "") << "another algorithm's checksum compares with nothing";
  EXPECT_EQ(model.Entry(0)->SubItem(ReferenceSubItem), "");
  model.RemoveAll();
  model.SetEmptyListAlgorithm(THashAlgorithm::MD5);
  EXPECT_EQ(header(), "MD5 Checksum");
}

TEST(ChecksumListModel, EveryCaptionIsFoundAtItsRowThroughRemovalsOfEveryShape)
{
  TChecksumListModel model;
  constexpr int Count = 20'000;
  for (int i = 0; i < Count; ++i)
    model.Append(QString("/tree/d%1/f%2").arg(i % 97).arg(i), Digest);
  std::vector<QString> kept;
  for (int row = 0; row < model.Count(); ++row)
    kept.push_back(model.Entry(row)->Caption());

  std::mt19937 random(7);
  const auto check = [&] {
    ASSERT_EQ(model.Count(), static_cast<int>(kept.size()));
    for (int row = 0; row < model.Count(); ++row) {
      ASSERT_EQ(model.Entry(row)->Caption(), kept[static_cast<std::size_t>(row)]);
      ASSERT_EQ(model.Find(kept[static_cast<std::size_t>(row)]), model.Entry(row).get()) << row;
      ASSERT_EQ(model.RowOf(model.Entry(row).get()), row);
    }
  };
  // Scattered rows, one long run, a few runs, then the rest.
  for (int round = 0; round < 3; ++round) {
    std::vector<int> rows;
    for (int row = 0; row < model.Count(); ++row)
      if (random() % 3 == 0)
        rows.push_back(row);
    std::vector<QString> gone;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      gone.push_back(kept[static_cast<std::size_t>(*it)]);
      kept.erase(kept.begin() + *it);
    }
    model.RemoveRowSet(rows);
    check();
    for (const QString& caption : gone)
      ASSERT_EQ(model.Find(caption), nullptr) << qPrintable(caption);
  }
  model.RemoveRowSet({10, 11, 12, 500, 501});
  kept.erase(kept.begin() + 500, kept.begin() + 502);
  kept.erase(kept.begin() + 10, kept.begin() + 13);
  check();
  model.RemoveRows(100, model.Count() - 101);
  kept.erase(kept.begin() + 100, kept.end() - 100);
  check();
  // What is removed can come back.
  const int row = model.Append("/tree/d0/f0", "x");
  EXPECT_EQ(model.Find("/tree/d0/f0"), model.Entry(row).get());
  model.RemoveAll();
  EXPECT_EQ(model.Count(), 0);
  EXPECT_EQ(model.Find("/tree/d0/f0"), nullptr);
}

TEST(ChecksumListModel, ACaptionIsKeptAsTheNamesBytes)
{
  TChecksumListModel model;
  const QString escaped = QString("/caf") + QChar(0xDCE9);
  const QString pair = QString::fromUtf8("/\xF0\x9F\x98\x80");
  model.Append(escaped, "");
  model.Append(pair, "");
  model.Append("", "");
  EXPECT_EQ(model.Entry(0)->CaptionBytes(), QByteArrayView("/caf\xE9"));
  EXPECT_EQ(model.Entry(0)->Caption(), escaped);
  EXPECT_EQ(model.Entry(1)->Caption(), pair);
  EXPECT_EQ(model.Entry(2)->Caption(), QString());
  EXPECT_EQ(model.Find(""), model.Entry(2).get());
  // A lone surrogate that stands for no byte names what the system is given for it: U+FFFD.
  EXPECT_EQ(model.Find(QString("/caf") + QChar(0xFFFD)), nullptr);
  const int row = model.Append(QString("/x") + QChar(0xD800), "");
  EXPECT_EQ(model.Find(QString("/x") + QChar(0xFFFD)), model.Entry(row).get());
}

TEST(ChecksumListModel, AnEntryHeldByACommandOutlivesItsRemovalAndKnowsIt)
{
  TChecksumListModel model;
  model.Append("/a", Digest);
  model.Append("/b", "ERROR");
  const TEntryRef held = model.Entry(1);
  model.RemoveAll();
  EXPECT_EQ(model.RowOf(held.get()), -1);
  EXPECT_EQ(held->Caption(), "/b");
  EXPECT_EQ(held->SubItem(ReferenceSubItem), "ERROR");
}

} // namespace
