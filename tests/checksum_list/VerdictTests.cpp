// The one verdict rule: a reference and what the file gives now.
#include "checksum_list/Verdict.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QString Digest = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
const QString Other = "A9993E364706816ABA3E25717850C26C9CD0D89D";

TEST(Verdict, OfAReferenceAndTheCurrentChecksum)
{
  const struct {
    QString reference;
    TChecksumText current;
    std::optional<TVerdict> verdict;
  } cases[] = {
      {Digest, TChecksumText(Digest), TVerdict::Unchanged},
      {Digest, TChecksumText(Other), TVerdict::Changed},
      {Digest.toLower(), TChecksumText(Digest), TVerdict::Unchanged}, // a digest is a number, in any case
      {Other.toLower(), TChecksumText(Digest), TVerdict::Changed},
      {Digest.left(20).toLower() + Digest.mid(20), TChecksumText(Digest), TVerdict::Unchanged},
      {QString(128, u'a'), TChecksumText(QString(128, u'A')), TVerdict::Unchanged},
      {"error", TChecksumText(TChecksumResult::Unreadable()), TVerdict::Unreadable},
      {"garbage", TChecksumText(Digest), TVerdict::Changed},
      {Digest, TChecksumText(TChecksumResult::NotFound()), TVerdict::NotFound},
      {"Not exists", TChecksumText(TChecksumResult::NotFound()), TVerdict::NotFound},
      {"", TChecksumText(TChecksumResult::NotFound()), TVerdict::NotFound},
      {Digest, TChecksumText(TChecksumResult::Unreadable()), TVerdict::Unreadable},
      {"ERROR", TChecksumText(TChecksumResult::Unreadable()), TVerdict::Unreadable},
      {"", TChecksumText(Digest), TVerdict::New},
      {Digest, TChecksumText(), std::nullopt},
      {Digest, TChecksumText::Calculating(), std::nullopt},
      {"", TChecksumText(), std::nullopt},
  };
  for (const auto& row : cases)
    EXPECT_EQ(VerdictOf(TChecksumText(row.reference), row.current), row.verdict)
        << qPrintable(row.reference) << " / " << qPrintable(row.current.Text());
}

// The shell compares a list's digits with the digest as they stand: the same rule as for cells.
TEST(Verdict, OfAListsDigitsAndTheFilesDigest)
{
  TChecksumResult sha1{TChecksumResult::TKind::Digest, {}};
  for (int i = 0; i < 20; ++i)
    sha1.Digest[std::size_t(i)] = std::uint8_t(QStringView(Digest).sliced(2 * i, 2).toUInt(nullptr, 16));
  TChecksumResult crc32{TChecksumResult::TKind::Digest, {}, 4};
  crc32.Digest = {0xCB, 0xF4, 0x39, 0x26};
  const struct {
    QString reference;
    TChecksumResult current;
    std::optional<TVerdict> verdict;
  } cases[] = {
      {Digest, sha1, TVerdict::Unchanged},
      {Digest.toLower(), sha1, TVerdict::Unchanged},
      {Digest.left(7).toLower() + Digest.mid(7), sha1, TVerdict::Unchanged},
      {Other, sha1, TVerdict::Changed},
      {Digest.left(39) + u'8', sha1, TVerdict::Changed},
      {u'8' + Digest.mid(1), sha1, TVerdict::Changed},
      {Digest.left(39) + u'g', sha1, TVerdict::Changed},
      {Digest.left(38), sha1, TVerdict::Changed},
      {Digest + u'0', sha1, TVerdict::Changed},
      {"", sha1, TVerdict::New},
      {"ERROR", sha1, TVerdict::Changed},
      {"cbf43926", crc32, TVerdict::Unchanged},
      {"CBF43927", crc32, TVerdict::Changed},
      {"CBF4392", crc32, TVerdict::Changed},
      {Digest, TChecksumResult::NotFound(), TVerdict::NotFound},
      {Digest, TChecksumResult::Unreadable(), TVerdict::Unreadable},
      {"", TChecksumResult::Unreadable(), TVerdict::Unreadable},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(VerdictOf(QStringView(row.reference), row.current), row.verdict) << qPrintable(row.reference);
    EXPECT_EQ(VerdictOf(QStringView(row.reference), row.current),
              VerdictOf(TChecksumText(row.reference), TChecksumText(row.current)))
        << qPrintable(row.reference);
  }
}

// The shell's words for the verdicts are checked end to end, by the command-line tests.
TEST(Verdict, WhatNeedsALook)
{
  const struct {
    TVerdict verdict;
    bool trouble;
  } cases[] = {
      {TVerdict::Unchanged, false}, {TVerdict::Changed, true}, {TVerdict::NotFound, true},
      {TVerdict::Unreadable, true}, {TVerdict::New, false},
  };
  for (const auto& row : cases)
    EXPECT_EQ(IsTrouble(row.verdict), row.trouble) << int(row.verdict);
}

TEST(Verdict, AResultBecomesTheCellTheListShows)
{
  TChecksumResult digest{TChecksumResult::TKind::Digest, {}};
  for (int i = 0; i < 20; ++i)
    digest.Digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 13);
  EXPECT_EQ(TChecksumText(digest).Text(), "000D1A2734414E5B6875828F9CA9B6C3D0DDEAF7");
  EXPECT_EQ(TChecksumText(digest), TChecksumText(QStringLiteral("000D1A2734414E5B6875828F9CA9B6C3D0DDEAF7")));
  TChecksumResult md5{TChecksumResult::TKind::Digest, {}, 16};
  md5.Digest[15] = 0xAB;
  EXPECT_EQ(TChecksumText(md5).Text(), "000000000000000000000000000000AB");
  EXPECT_EQ(TChecksumText(md5), TChecksumText(QStringLiteral("000000000000000000000000000000AB")));
  EXPECT_FALSE(TChecksumText(md5) == TChecksumText(QStringLiteral("000000000000000000000000000000AC")));
  EXPECT_EQ(TChecksumText(TChecksumResult::NotFound()).Text(), "Not exists");
  EXPECT_EQ(TChecksumText(TChecksumResult::Unreadable()).Text(), "ERROR");
  EXPECT_EQ(TChecksumText::Calculating().Text(), "Calculating...");
}

} // namespace
