// A list brought up to date: untouched lines byte for byte, the rest in the list's own form.
#include "list_files/ListFileCodec.h"
#include "list_files/ListFileUpdate.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <string_view>
#include <variant>
#include <vector>

namespace {

QByteArray bytes(std::string_view raw)
{
  return QByteArray(raw.data(), qsizetype(raw.size()));
}

const QString Sha1A = QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D");
const QString Sha256A = QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");

// What is done to a list: a line replaced, a line dropped, a line added.
struct TReplace {
  qsizetype Number;
  std::string_view Path;
  QString Checksum;
  THashAlgorithm Algorithm;
};
struct TDrop {
  qsizetype Number;
};
struct TAppend {
  std::string_view Path;
  QString Checksum;
  THashAlgorithm Algorithm;
};
using TStep = std::variant<TReplace, TDrop, TAppend>;

struct TUpdateCase {
  const char* Name;
  std::string_view Original;
  TLinesForm Form;
  std::vector<TStep> Steps;
  std::string_view Expected;
  // The list's name, for a list with no line of a checksum yet.
  const char* ListName = "list.txt";
};

QByteArray updated(const TUpdateCase& test)
{
  TListFileUpdate update(bytes(test.Original), test.Form, ListNameForm(test.ListName));
  for (const TStep& step : test.Steps) {
    if (const auto* replace = std::get_if<TReplace>(&step)) {
      EXPECT_TRUE(update.Replace(replace->Number, bytes(replace->Path), replace->Checksum, replace->Algorithm));
    } else if (const auto* drop = std::get_if<TDrop>(&step)) {
      update.Drop(drop->Number);
    } else if (const auto* append = std::get_if<TAppend>(&step)) {
      EXPECT_TRUE(update.Append(bytes(append->Path), append->Checksum, append->Algorithm));
    }
  }
  EXPECT_EQ(update.Changed(), !test.Steps.empty());
  return update.Bytes();
}

TEST(ListFileUpdateTest, RewritesOnlyTheLinesItIsToldOfInTheListsOwnForm)
{
  const auto sha1 = THashAlgorithm::SHA1;
  const auto sha256 = THashAlgorithm::SHA256;
  const TUpdateCase cases[] = {
      {"SFV: comments kept, a moved line and a new one in its form",
       "; made by hand\r\nold/a.jpg 352441C2\r\nb.jpg 352441C2\r\n",
       TLinesForm::Sfv,
       {TReplace{2, "new/a b.jpg", "352441c2", THashAlgorithm::CRC32},
        TAppend{"c.jpg", "352441C2", THashAlgorithm::CRC32}},
       "; made by hand\r\nnew/a b.jpg 352441C2\r\nb.jpg 352441C2\r\nc.jpg 352441C2\r\n"},
      {"untagged: a new line untagged too",
       "44bc2cf5ad770999  a\n",
       TLinesForm::Tools,
       {TAppend{"c", "44BC2CF5AD770999", THashAlgorithm::XXH64}},
       "44bc2cf5ad770999  a\n44bc2cf5ad770999  c\n"},
      {"a tagged XXH3 line moved stays tagged among untagged ones, a bare one stays bare",
       "XXH3 (a) = 78af5f94892f3950\n44bc2cf5ad770999  b\n",
       TLinesForm::Tools,
       {TReplace{1, "x/a", "78AF5F94892F3950", THashAlgorithm::XXH3},
        TReplace{2, "x/b", "44BC2CF5AD770999", THashAlgorithm::XXH64}},
       "XXH3 (x/a) = 78af5f94892f3950\n44bc2cf5ad770999  x/b\n"},
      {"nothing done keeps every byte",
       "# made by hand\r\nabc  a\n\n  \nbad line\r",
       TLinesForm::Tools,
       {},
       "# made by hand\r\nabc  a\n\n  \nbad line\r"},
      {"untagged: moved, gone and new lines; comments and blank lines kept",
       "# photos\n"
       "a9993e364706816aba3e25717850c26c9cd0d89d  old/a.jpg\n\n"
       "a9993e364706816aba3e25717850c26c9cd0d89d *gone.jpg\n"
       "junk\n",
       TLinesForm::Tools,
       {TReplace{2, "new/a.jpg", Sha1A, sha1}, TDrop{4}, TAppend{"z.jpg", Sha1A, sha1}},
       "# photos\n"
       "a9993e364706816aba3e25717850c26c9cd0d89d  new/a.jpg\n\n"
       "junk\n"
       "a9993e364706816aba3e25717850c26c9cd0d89d  z.jpg\n"},
      {"tagged lines stay tagged, and new ones are tagged too",
       "SHA256 (a) = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n",
       TLinesForm::Tools,
       {TReplace{1, "b", Sha256A, sha256}, TAppend{"c", Sha256A, sha256}},
       "SHA256 (b) = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
       "SHA256 (c) = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"},
      {"a list of one blank gets lines of one blank",
       "a9993e364706816aba3e25717850c26c9cd0d89d a\n",
       TLinesForm::Tools,
       {TAppend{"b c", Sha1A, sha1}},
       "a9993e364706816aba3e25717850c26c9cd0d89d a\n"
       "a9993e364706816aba3e25717850c26c9cd0d89d b c\n"},
      {"blanks before the digits are no blank behind them",
       " a9993e364706816aba3e25717850c26c9cd0d89d  a\n",
       TLinesForm::Tools,
       {TAppend{"b", Sha1A, sha1}},
       " a9993e364706816aba3e25717850c26c9cd0d89d  a\n"
       "a9993e364706816aba3e25717850c26c9cd0d89d  b\n"},
      {"a name the untagged form escapes",
       "a9993e364706816aba3e25717850c26c9cd0d89d  a\n",
       TLinesForm::Tools,
       {TAppend{"x\\y\nz", Sha1A, sha1}},
       "a9993e364706816aba3e25717850c26c9cd0d89d  a\n"
       "\\a9993e364706816aba3e25717850c26c9cd0d89d  x\\\\y\\nz\n"},
      {"the program's form: CR LF, tags, a checksum's case as given",
       "C:\\old.txt,A9993E364706816ABA3E25717850C26C9CD0D89D\r\n/x,ERROR\r\n",
       TLinesForm::Velmora,
       {TReplace{2, "/x", Sha1A.toLower(), sha1}, TAppend{"/y", Sha256A, sha256}},
       "C:\\old.txt,A9993E364706816ABA3E25717850C26C9CD0D89D\r\n/x,a9993e364706816aba3e25717850c26c9cd0d89d\r\n"
       "/y,SHA256:BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\r\n"},
      {"a last line without a break gets one before new lines",
       "/a,A9993E364706816ABA3E25717850C26C9CD0D89D",
       TLinesForm::Velmora,
       {TAppend{"/b", Sha1A, sha1}},
       "/a,A9993E364706816ABA3E25717850C26C9CD0D89D\r\n/b,A9993E364706816ABA3E25717850C26C9CD0D89D\r\n"},
      {"a replaced last line keeps having no break",
       "/a,A9993E364706816ABA3E25717850C26C9CD0D89D",
       TLinesForm::Velmora,
       {TReplace{1, "/b", Sha1A, sha1}},
       "/b,A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"a dropped last line without a break leaves no blank line",
       "/a,A9993E364706816ABA3E25717850C26C9CD0D89D\n/b,A9993E364706816ABA3E25717850C26C9CD0D89D",
       TLinesForm::Velmora,
       {TDrop{2}, TAppend{"/c", Sha1A, sha1}},
       "/a,A9993E364706816ABA3E25717850C26C9CD0D89D\n/c,A9993E364706816ABA3E25717850C26C9CD0D89D\n"},
      {"a UTF-8 mark is kept, and a first name that begins as one gets none",
       "\xEF\xBB\xBF/a,A9993E364706816ABA3E25717850C26C9CD0D89D\r\n",
       TLinesForm::Velmora,
       {TReplace{1, "\xEF\xBB\xBFx", Sha1A, sha1}},
       "\xEF\xBB\xBF\xEF\xBB\xBFx,A9993E364706816ABA3E25717850C26C9CD0D89D\r\n"},
      {"UTF-16 stays UTF-16, with its byte order",
       std::string_view("\xFF\xFE/\0a\0,\0A\0\r\0\n\0/\0b\0,\0B\0\r\0\n\0", 26),
       TLinesForm::Velmora,
       {TDrop{1}, TAppend{"/c", QStringLiteral("C"), sha1}},
       std::string_view("\xFF\xFE/\0b\0,\0B\0\r\0\n\0/\0c\0,\0C\0\r\0\n\0", 26)},
      {"an empty list named as sha256sum's gets its form", "", TLinesForm::Undecided,
       {TAppend{"a", Sha256A, sha256}},
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  a\n", "SHA256SUMS"},
      {"a list of nothing but a note, named as md5sum's, gets md5sum's form", "release notes, v2\n",
       TLinesForm::Tools, {TAppend{"a", "900150983CD24FB0D6963F7D28E17F72", THashAlgorithm::MD5}},
       "release notes, v2\n900150983cd24fb0d6963f7d28e17f72  a\n", "x.md5"},
      {"an empty CHECKSUMS gets the tagged form, which holds any algorithm", "", TLinesForm::Undecided,
       {TAppend{"a", Sha256A, sha256}},
       "SHA256 (a) = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n", "CHECKSUMS"},
      {"an empty list of another name gets the program's", "", TLinesForm::Undecided,
       {TAppend{"/a", Sha1A, sha1}}, "/a,A9993E364706816ABA3E25717850C26C9CD0D89D\r\n", "x.sha1"},
      {"untagged XXH3 lines in a list named as XXH3's stay untagged", "78af5f94892f3950  a\n", TLinesForm::Tools,
       {TAppend{"b", "78AF5F94892F3950", THashAlgorithm::XXH3}}, "78af5f94892f3950  a\n78af5f94892f3950  b\n",
       "x.xxh3"},
  };
  for (const TUpdateCase& test : cases)
    EXPECT_EQ(updated(test), bytes(test.Expected)) << test.Name;
}

// New lines are in the one form of the list's lines, or none is added: a list in two forms, or one
// whose untagged digits would read as another algorithm's, takes no line.
TEST(ListFileUpdateTest, AddsNoLineInASecondForm)
{
  const QByteArray xxh3 = "XXH3 (a) = 78af5f94892f3950\n";
  const QByteArray sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d  b\n";
  const struct {
    const char* Name;
    QByteArray Original;
    const char* ListName;
    THashAlgorithm Algorithm;
    std::optional<TListFileForm> Form;
    TLinesForm LinesForm = TLinesForm::Tools;
  } cases[] = {
      {"tagged and untagged lines", xxh3 + sha1, "CHECKSUMS", THashAlgorithm::SHA1, std::nullopt},
      {"untagged and tagged lines", sha1 + xxh3, "SHA1SUMS", THashAlgorithm::SHA1, std::nullopt},
      {"XXH3 among untagged lines would read as XXH64", sha1, "list.txt", THashAlgorithm::XXH3, TListFileForm::Sum},
      {"CRC32 among untagged lines would read as XXH32", sha1, "SHA1SUMS", THashAlgorithm::CRC32, TListFileForm::Sum},
      {"BLAKE3 in an untagged list not named as b3sum's would read as SHA-256", sha1, "list.txt",
       THashAlgorithm::BLAKE3, TListFileForm::Sum},
      {"SFV holds CRC32 only", "a 352441C2\n", "x.sfv", THashAlgorithm::SHA1, TListFileForm::Sfv, TLinesForm::Sfv},
  };
  for (const auto& test : cases) {
    TListFileUpdate update(test.Original, test.LinesForm, ListNameForm(test.ListName));
    EXPECT_EQ(update.NewLinesForm(), test.Form) << test.Name;
    EXPECT_FALSE(update.CanAdd(test.Algorithm)) << test.Name;
    const QString digits(DigestDigitCount(test.Algorithm), u'A');
    EXPECT_FALSE(update.Append(bytes("new"), digits, test.Algorithm)) << test.Name;
    EXPECT_FALSE(update.Changed()) << test.Name;
    EXPECT_EQ(update.Bytes(), test.Original) << test.Name;
  }
}

// Untagged digits the list's lines were verified as, another algorithm of their size than their
// count tells first, are added untagged; another algorithm still is not.
TEST(ListFileUpdateTest, AddsBareDigitsOfTheAlgorithmTheListWasVerifiedAs)
{
  const QByteArray b3 = "ab" + QByteArray(62, '0') + "  a\n";
  const QString blake3(64, u'c');
  TListFileUpdate verified(b3, TLinesForm::Tools, ListNameForm("list.txt"));
  verified.TakeBareDigitsAs(THashAlgorithm::BLAKE3);
  EXPECT_TRUE(verified.CanAdd(THashAlgorithm::SHA256));
  EXPECT_FALSE(verified.CanAdd(THashAlgorithm::XXH3));
  EXPECT_TRUE(verified.Append(bytes("b"), blake3, THashAlgorithm::BLAKE3));
  EXPECT_EQ(verified.Bytes(), b3 + blake3.toLatin1() + "  b\n");
}

TEST(ListFileUpdateTest, RefusesALineItsFormCannotHold)
{
  TListFileUpdate velmora(bytes("/a,B\r\n"), TLinesForm::Velmora);
  EXPECT_FALSE(velmora.Append(bytes("/x\ny"), Sha1A, THashAlgorithm::SHA1));
  EXPECT_FALSE(velmora.Replace(1, bytes("/x\ry"), Sha1A, THashAlgorithm::SHA1));
  TListFileUpdate tools(bytes("a9993e364706816aba3e25717850c26c9cd0d89d  a\n"), TLinesForm::Tools);
  EXPECT_FALSE(tools.Append(bytes("b"), QStringLiteral("ERROR"), THashAlgorithm::SHA1));
  EXPECT_FALSE(tools.Replace(1, bytes("b"), Sha1A, THashAlgorithm::SHA256));
  EXPECT_FALSE(velmora.Changed());
  EXPECT_FALSE(tools.Changed());
  EXPECT_EQ(tools.Bytes(), bytes("a9993e364706816aba3e25717850c26c9cd0d89d  a\n"));
}

// The reader's numbers are the lines the update counts: blank lines, comments, improper lines and
// lines that waited for the list's form included.
TEST(ListFileUpdateTest, TheReadersLineNumbersNameTheLinesOfTheFile)
{
  const struct {
    const char* Name;
    std::string_view List;
    QList<qsizetype> Numbers;
  } cases[] = {
      {"the program's form after comments that waited", "# note, one\r\n\r\n# two\n/a,B\r/b,C\n", {1, 4, 5}},
      {"the tools' form",
       "# x\n\nbad\r\na9993e364706816aba3e25717850c26c9cd0d89d  a\n\\a9993e364706816aba3e25717850c26c9cd0d89d  b\\n\n",
       {4, 5}},
      {"a NUL spoils only its line", std::string_view("/a,B\n/b\0,C\n/c,D\n", 16), {1, 3}},
  };
  for (const auto& test : cases) {
    TListFileReader reader;
    reader.KeepLinesAfterNul();
    reader.KeepLineNumbers();
    QList<TListFileLine> lines = reader.Read(bytes(test.List));
    QList<qsizetype> numbers = reader.TakeLineNumbers();
    lines.append(reader.Finish());
    numbers.append(reader.TakeLineNumbers());
    EXPECT_EQ(numbers, test.Numbers) << test.Name;
    EXPECT_EQ(numbers.size(), lines.size()) << test.Name;
  }
}

} // namespace
