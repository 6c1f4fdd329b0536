// The audit's own rules on lines and files as hashing left them: which algorithm new files take,
// which files no line names, and which gone lines pair with a new file.
#include "checksum_list/Audit.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const QString X = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const QString Y = "CB4CC28DF0FDBE0ECF9D9662E294B118092A5735";
const QString Md5 = "900150983CD24FB0D6963F7D28E17F72";

TChecksumText gone()
{
  return TChecksumText(TChecksumResult::NotFound());
}

TAuditLine line(const QString& path, const QString& reference, const TChecksumText& current,
                THashAlgorithm algorithm = THashAlgorithm::SHA1)
{
  return {path, TChecksumText(reference), algorithm, current};
}

// The folder scanned on a thread of its own while the lines come: whenever a line is handed, before the
// scan has reached its file or after, a file a line names is never new, whether named relative to the
// folder, absolute or by a way that cleaning shortens; the files Keep refuses are not kept; the lines'
// digests vote for new files' algorithm.
TEST(Audit, AFolderScannedBesideItsLinesKeepsTheFilesNoLineNames)
{
  TTempTree tree;
  WriteTree(tree.Root(), {{"a"}, {"b"}, {"sub/c"}, {"sub/d"}, {"e.sha1"}});
  const QString root = QDir::cleanPath(QString::fromStdString(tree.Root()));
  const QString folder = root + u'/';
  for (const bool scannedFirst : {false, true}) {
    TFolderAudit audit(root);
    audit.AddLine(folder + "a", folder.size(), false, X, THashAlgorithm::SHA1);
    audit.Hand();
    if (scannedFirst)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    audit.AddLine(root + "/sub/./c", 0, true, Md5, THashAlgorithm::MD5);
    audit.AddLine(folder + "gone", folder.size(), false, Md5, THashAlgorithm::MD5);
    audit.AddLine(folder + "sub/../sub/c", folder.size(), false, QStringLiteral("not digits"), THashAlgorithm::SHA1);
    audit.End([](const QString& path) { return !path.endsWith(u".sha1"); });
    TFolderAudit::TFound found = audit.Finish();
    std::sort(found.Unlisted.begin(), found.Unlisted.end());
    EXPECT_EQ(found.Unlisted, (std::vector<QString>{folder + "b", folder + "sub/d"})) << scannedFirst;
    EXPECT_EQ(found.Algorithm.Most(), THashAlgorithm::MD5) << scannedFirst;
    EXPECT_TRUE(found.Unreadable.isEmpty()) << scannedFirst;
  }
}

TEST(Audit, GoneLinesPairWithTheNewFileOfTheirDigestInOrder)
{
  const struct {
    const char* name;
    std::vector<TAuditLine> lines;
    std::vector<TAuditFile> files;
    std::vector<TMovedPair> pairs;
  } cases[] = {
      {"untouched", {line("/d/a", X, TChecksumText(X))}, {}, {}},
      {"renamed", {line("/d/a", X, gone())}, {{"/d/sub/b", TChecksumText(X)}}, {{0, 0}}},
      {"renamed and changed: gone and new", {line("/d/a", X, gone())}, {{"/d/b", TChecksumText(Y)}}, {}},
      {"one of two identical copies renamed",
       {line("/d/a", X, TChecksumText(X)), line("/d/b", X, gone())},
       {{"/d/c", TChecksumText(X)}},
       {{1, 0}}},
      {"two identical copies renamed pair in order",
       {line("/d/a", X, gone()), line("/d/b", X, gone())},
       {{"/d/c", TChecksumText(X)}, {"/d/d", TChecksumText(X)}},
       {{0, 0}, {1, 1}}},
      {"more gone copies than new ones", {line("/d/a", X, gone()), line("/d/b", X, gone())},
       {{"/d/c", TChecksumText(X)}}, {{0, 0}}},
      {"a digest in lower case is the same digest", {line("/d/a", X.toLower(), gone())},
       {{"/d/b", TChecksumText(X)}}, {{0, 0}}},
      {"a line of another algorithm than the new files'", {line("/d/a", Md5, gone(), THashAlgorithm::MD5)},
       {{"/d/b", TChecksumText(Md5)}}, {}},
      {"a gone line without a checksum", {line("/d/a", "", gone())}, {{"/d/b", TChecksumText(X)}}, {}},
      {"an unreadable line is not gone", {line("/d/a", X, TChecksumText(TChecksumResult::Unreadable()))},
       {{"/d/b", TChecksumText(X)}}, {}},
      {"an unreadable new file", {line("/d/a", X, gone())},
       {{"/d/b", TChecksumText(TChecksumResult::Unreadable())}}, {}},
  };
  for (const auto& row : cases)
    EXPECT_EQ(PairMoved(row.lines, row.files, THashAlgorithm::SHA1), row.pairs) << row.name;
}

TEST(Audit, NewFilesTakeTheAlgorithmOfMostLines)
{
  using enum THashAlgorithm;
  const QString sha256(64, u'A');
  const struct {
    const char* name;
    std::vector<TAuditLine> lines;
    THashAlgorithm algorithm;
  } cases[] = {
      {"no lines", {}, SHA1},
      {"lines without a digest", {line("/a", "", gone(), MD5), line("/b", "ERROR", gone(), MD5)}, SHA1},
      {"one algorithm", {line("/a", sha256, gone(), SHA256)}, SHA256},
      {"most lines",
       {line("/a", Md5, gone(), MD5), line("/b", sha256, gone(), SHA256), line("/c", sha256, gone(), SHA256)},
       SHA256},
      {"as many: the first", {line("/a", Md5, gone(), MD5), line("/b", sha256, gone(), SHA256)}, MD5},
  };
  for (const auto& row : cases) {
    TAuditAlgorithm most;
    for (const TAuditLine& line : row.lines)
      most.Add(line.Reference, line.Algorithm);
    EXPECT_EQ(most.Most(), row.algorithm) << row.name;
  }
}

// Bare digits count as what their files were verified as: all of a size once one of them matched
// by another algorithm than its size's first, and as their first while none did.
TEST(Audit, AmbiguousDigitsCountAsTheAlgorithmTheirFilesWereVerifiedAs)
{
  using enum THashAlgorithm;
  const QString digits64(64, u'A');
  const THashAlgorithm blake2b256 = *Blake2bOfBytes(32);
  // A line read, and what its file was verified as (none: changed or gone).
  struct TRead {
    THashAlgorithm First;
    bool Ambiguous;
    std::optional<THashAlgorithm> VerifiedAs;
  };
  const struct {
    const char* name;
    std::vector<TRead> lines;
    THashAlgorithm most;
    THashAlgorithm gone;
    bool learnt;
  } cases[] = {
      {"none verified: the first algorithm", {{SHA256, true, {}}, {SHA256, true, {}}}, SHA256, SHA256, false},
      {"verified as the first", {{SHA256, true, SHA256}, {SHA256, true, {}}}, SHA256, SHA256, false},
      {"one verified as BLAKE3 carries the changed and gone ones",
       {{SHA256, true, {}}, {SHA256, true, BLAKE3}, {SHA256, true, {}}}, BLAKE3, BLAKE3, true},
      {"most verified as the first", {{SHA256, true, SHA256}, {SHA256, true, SHA256}, {SHA256, true, BLAKE3}},
       SHA256, SHA256, false},
      {"BLAKE2b of 256 bits", {{SHA256, true, blake2b256}}, blake2b256, blake2b256, true},
      {"lines of a known algorithm outnumber the learnt ones",
       {{SHA1, false, {}}, {SHA1, false, {}}, {SHA256, true, BLAKE3}}, SHA1, BLAKE3, true},
      {"as many: the first line's, learnt or not",
       {{SHA256, true, {}}, {SHA1, false, {}}, {SHA256, true, BLAKE3}, {SHA1, false, {}}}, BLAKE3, BLAKE3, true},
  };
  for (const auto& row : cases) {
    TAuditAlgorithm counted;
    for (const TRead& line : row.lines)
      counted.Add(TChecksumText(line.First == SHA1 ? X : digits64), line.First, line.Ambiguous);
    for (const TRead& line : row.lines) {
      if (line.VerifiedAs)
        counted.Verified(line.First, *line.VerifiedAs);
    }
    EXPECT_EQ(counted.Most(), row.most) << row.name;
    EXPECT_EQ(counted.Resolved(SHA256), row.gone) << row.name;
    EXPECT_EQ(counted.Learnt(row.gone), row.learnt) << row.name;
  }
}

TEST(Audit, UnlistedFilesLeaveOutTheListInTheirBytesOrder)
{
  // U+FF5E before U+1F600 in UTF-8, after it in UTF-16.
  const QString wide = QString(QChar(0xFF5E));
  const QString emoji = QString::fromUcs4(U"\U0001F600");
  const std::vector<QString> scanned = {"/d/z", "/d/" + emoji, "/d/SHA1SUMS", "/d/" + wide, "/d/.hidden"};
  EXPECT_EQ(UnlistedFiles(scanned, "/d/SHA1SUMS"),
            (std::vector<QString>{"/d/.hidden", "/d/z", "/d/" + wide, "/d/" + emoji}));
}

} // namespace
