// The list-file codec: bytes to lines and back, without a window.
#include "list_files/ListFileCodec.h"
#include "hashing/HashAlgEvp_U.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace {

QString text(std::u16string_view units)
{
  return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

QByteArray bytes(std::string_view raw)
{
  return QByteArray(raw.data(), qsizetype(raw.size()));
}

QByteArray utf8(std::u8string_view raw)
{
  return QByteArray(reinterpret_cast<const char*>(raw.data()), qsizetype(raw.size()));
}

// Code units as they are, lone surrogates included, which no encoder would let through.
QByteArray utf16(std::u16string_view units, bool bigEndian)
{
  QByteArray out;
  for (const char16_t unit : units) {
    const char high = char(unit >> 8), low = char(unit & 0xFF);
    out.append(bigEndian ? high : low).append(bigEndian ? low : high);
  }
  return out;
}

// Every code unit that is not plain printable ASCII shows as \uXXXX, so a failure names the exact unit.
std::string shown(const QString& value)
{
  std::string out = "\"";
  for (const QChar c : value) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'"' && c != u'\\') {
      out += char(c.unicode());
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(c.unicode()));
      out += escaped;
    }
  }
  return out + "\"";
}

std::string shown(const QList<TListFileLine>& lines)
{
  std::string out;
  for (const TListFileLine& line : lines) {
    out += "(" + shown(line.Path) + ", " + shown(line.Checksum);
    if (line.Algorithm)
      out += ", " + std::string(AlgorithmInfo(*line.Algorithm).Tag);
    out += ") ";
  }
  return out;
}

std::string shown(const QList<QString>& lines)
{
  std::string out;
  for (const QString& line : lines)
    out += shown(line) + " ";
  return out;
}

std::string shown(std::optional<THashAlgorithm> algorithm)
{
  return algorithm ? std::string(AlgorithmInfo(*algorithm).Tag) : "none";
}

std::string shown(const QByteArray& raw)
{
  return raw.toHex(' ').toStdString();
}

struct TCodecCase {
  const char* name;
  QByteArray bytes;
  QList<TListFileLine> lines;
  bool exportWritesTheseBytes;
};

std::vector<TCodecCase> codecCases()
{
  return {
      {"two entries, the second without a checksum",
       bytes("C:\\a.txt,ABC\r\nD:\\b,\r\n"),
       {{"C:\\a.txt", "ABC"}, {"D:\\b", ""}},
       true},
      {"empty list", QByteArray(), {}, true},
      {"commas inside a path",
       bytes("C:\\x,y.txt,ABC\r\nReport, final.pdf,1\r\n"),
       {{"C:\\x,y.txt", "ABC"}, {"Report, final.pdf", "1"}},
       true},
      {"blanks and lower case kept", bytes(" c:\\a.txt , abc \r\n"), {{" c:\\a.txt ", " abc "}}, true},
      {"non-ASCII path", utf8(u8"/tmp/é文😀.txt,ABC\r\n"), {{text(u"/tmp/é文😀.txt"), "ABC"}}, true},
      {"first path beginning with U+FEFF keeps it behind a mark",
       bytes("\xEF\xBB\xBF\xEF\xBB\xBF"
             "a,1\r\n"),
       {{text(u"\uFEFFa"), "1"}},
       true},
      {"no comma, empty line and leading comma skipped",
       bytes("no comma\r\n\r\n,ABC\r\nC:\\a,1\r\n"),
       {{"C:\\a", "1"}},
       false},
      {"LF only", bytes("C:\\a,1\nC:\\b,2\n"), {{"C:\\a", "1"}, {"C:\\b", "2"}}, false},
      {"CR only", bytes("C:\\a,1\rC:\\b,2\r"), {{"C:\\a", "1"}, {"C:\\b", "2"}}, false},
      {"LF CR", bytes("C:\\a,1\n\rC:\\b,2\n\r"), {{"C:\\a", "1"}, {"C:\\b", "2"}}, false},
      {"last line without a break", bytes("C:\\a,1\r\nC:\\b,2"), {{"C:\\a", "1"}, {"C:\\b", "2"}}, false},
      {"UTF-16 LE mark",
       "\xFF\xFE" + utf16(u"C:\\é,1\r\n文,2\r\n", false),
       {{text(u"C:\\é"), "1"}, {text(u"文"), "2"}},
       false},
      {"UTF-16 BE mark",
       "\xFE\xFF" + utf16(u"C:\\é,1\r\n文,2\r\n", true),
       {{text(u"C:\\é"), "1"}, {text(u"文"), "2"}},
       false},
      {"UTF-8 mark",
       "\xEF\xBB\xBF" + utf8(u8"C:\\é,1\r\n文,2\r\n"),
       {{text(u"C:\\é"), "1"}, {text(u"文"), "2"}},
       false},
      {"UTF-16 LE without a mark is narrow text ending at the first zero byte",
       utf16(u"C:\\a.txt,ABC\r\n", false),
       {},
       false},
      {"odd last byte of UTF-16 ignored", "\xFF\xFE" + utf16(u"C:\\a,1", false) + "A", {{"C:\\a", "1"}}, false},
      {"narrow text ends at a NUL",
       bytes("C:\\a,1\r\nC:\\b,2\0C:\\c,3\r\n"sv),
       {{"C:\\a", "1"}, {"C:\\b", "2"}},
       false},
      {"UTF-16 text ends at a NUL", "\xFF\xFE" + utf16(u"C:\\a,1\0C:\\c,3\r\n"sv, false), {{"C:\\a", "1"}}, false},
      {"a name's byte that is not UTF-8 comes back as it was",
       bytes("/srv/caf\xE9.txt,ABC\r\n"),
       {{text(u"/srv/caf\xDCE9.txt"), "ABC"}},
       true},
      {"a Windows-1252 list keeps its bytes",
       bytes("C:\\\x80\xE9\x9F.txt,ABC\r\n\x81\x8D,1\r\n"),
       {{text(u"C:\\\xDC80\xDCE9\xDC9F.txt"), "ABC"}, {text(u"\xDC81\xDC8D"), "1"}},
       true},
      {"UTF-8 and bytes that are not, line by line and inside one line",
       bytes("\xC3\xA9,1\r\n\xE9,2\r\n\xC3\xA9\xE9\xC3,3\r\n"),
       {{text(u"é"), "1"}, {text(u"\xDCE9"), "2"}, {text(u"é\xDCE9\xDCC3"), "3"}},
       true},
      {"bytes that are not UTF-8 behind a UTF-8 mark keep their bytes, as without one",
       bytes("\xEF\xBB\xBF"
             "a\xFF,1\r\n\xFE,2\r\n"),
       {{text(u"a\xDCFF"), "1"}, {text(u"\xDCFE"), "2"}},
       false},
      {"a first name beginning as a UTF-16 mark gets a UTF-8 mark before it",
       bytes("\xEF\xBB\xBF\xFE\xFF"
             "a,1\r\nb\xFF,2\r\n"),
       {{text(u"\xDCFE\xDCFF" u"a"), "1"}, {text(u"b\xDCFF"), "2"}},
       true},
      {"and so does one beginning as the other UTF-16 mark",
       bytes("\xEF\xBB\xBF\xFF\xFE,1\r\n"),
       {{text(u"\xDCFF\xDCFE"), "1"}},
       true},
      {"lone surrogates in UTF-16 become U+FFFD",
       "\xFF\xFE" + utf16(u"\xD800"
                          "a,\xDC00"
                          "1😀\xDE00",
                          false),
       {{text(u"\uFFFDa"), text(u"\uFFFD1😀\uFFFD")}},
       false},
      {"cells tagged with their algorithm, a digest, a word or nothing behind the colon",
       bytes("/a,SHA256:AB\r\n/b,BLAKE2b:\r\n/c,MD5:ERROR\r\n/d,SHA512:Not exists\r\n"),
       {{"/a", "AB", THashAlgorithm::SHA256},
        {"/b", "", THashAlgorithm::BLAKE2b},
        {"/c", "ERROR", THashAlgorithm::MD5},
        {"/d", "Not exists", THashAlgorithm::SHA512}},
       true},
      {"a SHA-1 cell that would read as tagged is marked as SHA-1's",
       bytes("/a,SHA1:MD5:x\r\n"),
       {{"/a", "MD5:x", THashAlgorithm::SHA1}},
       true},
      {"every kind of line break, and a CR LF of a million-line list",
       bytes("a,1\rb,2\nc,3\r\nd,4\n\re,5\r\rf,6\r\n\ng,7"),
       {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}, {"g", "7"}},
       false},
  };
}

TEST(ListFileCodec, FilesReadAndWrittenByteForByte)
{
  for (const TCodecCase& row : codecCases()) {
    EXPECT_EQ(shown(DecodeListFile(row.bytes)), shown(row.lines)) << row.name;
    if (row.exportWritesTheseBytes) {
      EXPECT_EQ(shown(EncodeListFile(row.lines)), shown(row.bytes)) << row.name;
    }
  }
}

// Import reads a list block by block: wherever the blocks end (inside a mark, a UTF-8 sequence, a
// CR LF, a line), the lines are those of the whole file.
TEST(ListFileCodec, AListReadInBlocksGivesTheLinesOfTheWholeFile)
{
  std::mt19937 random(11);
  for (const TCodecCase& row : codecCases()) {
    const QByteArray& all = row.bytes;
    for (const int size : {1, 2, 3, 5, 64, 0}) {
      TListFileReader reader(QStringLiteral("/lists"));
      QList<TListFileLine> lines;
      for (qsizetype at = 0; at < all.size();) {
        // Size 0: blocks of random sizes, empty ones included.
        const qsizetype take = size > 0 ? size : qsizetype(random() % 9);
        const QByteArrayView block = QByteArrayView(all).sliced(at, std::min(take, all.size() - at));
        lines.append(reader.Read(block));
        at += block.size();
      }
      lines.append(reader.Finish());
      EXPECT_EQ(shown(lines), shown(DecodeListFile(all, QStringLiteral("/lists")))) << row.name << ", blocks of " << size;
      EXPECT_TRUE(reader.Read("late,1\r\n").isEmpty()) << "nothing is read after the end";
    }
  }
}

// The lines a reader could not read, by number, for the shell's --warn and --strict.
TEST(ListFileCodec, TheReaderNumbersTheLinesItCouldNotRead)
{
  const struct {
    const char* name;
    QByteArray bytes;
    QList<qsizetype> skipped;
  } cases[] = {
      {"none", "a,1\r\nb,2\r\n", {}},
      {"blank lines and comments are no mistakes", "\r\n  \t\r\na,1\r\n# a comment\n\n", {}},
      {"no comma, an empty path", "garbage\n,ABC\na,1\n", {1, 2}},
      {"numbered across CR, LF and CR LF ends", "a,1\rbad\nb,2\r\nworse\r\n", {2, 4}},
      {"a last line without its break", "a,1\nbad", {2}},
      {"a byte-order mark is no line", "\xEF\xBB\xBF" "bad\na,1\n", {1}},
      {"UTF-16", QByteArray("\xFF\xFEx\0\n\0a\0,\0\x31\0\n\0", 14), {1}},
      {"nothing after the NUL", QByteArray("bad\n\0bad\n", 9), {1}},
  };
  for (const auto& row : cases) {
    for (const qsizetype size : {1, 4, 1000}) {
      TListFileReader reader;
      for (qsizetype at = 0; at < row.bytes.size(); at += size)
        reader.Read(QByteArrayView(row.bytes).sliced(at, std::min(size, row.bytes.size() - at)));
      reader.Finish();
      EXPECT_EQ(reader.SkippedLines(), row.skipped) << row.name << ", blocks of " << size;
    }
  }
}

TEST(ListFileCodec, LoneSurrogatesThatStandForNoByteAreWrittenAsReplacementCharacters)
{
  const QList<TListFileLine> lines = {{text(u"é\xD800😀\xDC00"), text(u"ABC\xD83D")}, {text(u"\xDC00\xD800"), "1"}};
  const QByteArray written = EncodeListFile(lines);
  EXPECT_EQ(shown(written), shown(bytes("\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD,ABC\xEF\xBF\xBD\r\n"
                                        "\xEF\xBF\xBD\xEF\xBF\xBD,1\r\n")));
  // Still valid UTF-8: everything but the lone surrogates reads back unchanged.
  EXPECT_EQ(shown(DecodeListFile(written)),
            shown(QList<TListFileLine>{{text(u"é\uFFFD😀\uFFFD"), text(u"ABC\uFFFD")}, {text(u"\uFFFD\uFFFD"), "1"}}));
}

TEST(ListFileCodec, LineBreaks)
{
  const struct {
    QString text;
    QList<QString> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"\r\n\r\n", {"", ""}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\r\n\nb", {"a", "", "b"}},
  };
  for (const auto& row : cases)
    EXPECT_EQ(shown(SplitListFileLines(row.text)), shown(row.lines)) << shown(row.text);
}

// Whatever a list file's bytes, Import then Export writes them again: lines of random bytes, each
// with a path and a comma, ended by CR LF.
TEST(ListFileCodec, ListsOfRandomBytesComeBackWhole)
{
  std::mt19937 rng(20261215);
  for (int round = 0; round < 500; ++round) {
    QByteArray file;
    const int count = std::uniform_int_distribution<int>(1, 5)(rng);
    for (int line = 0; line < count; ++line) {
      const int length = std::uniform_int_distribution<int>(1, 16)(rng);
      for (int i = 0; i < length; ++i) {
        char c;
        do
          c = char(std::uniform_int_distribution<int>(1, 255)(rng));
        while (c == '\r' || c == '\n' || c == ',');
        file += c;
      }
      file += ",ABC\r\n";
    }
    // A leading U+FEFF would be read as a byte-order mark, as it always was.
    if (file.startsWith("\xEF\xBB\xBF"))
      continue;
    ASSERT_EQ(shown(EncodeListFile(DecodeListFile(file))), shown(file)) << "round " << round;
  }
}

// Any code point but the surrogate range; now and then U+FEFF, C1 controls or a pair beyond the BMP.
char32_t randomCodePoint(std::mt19937& rng)
{
  switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
  case 0:
    return U'\uFEFF';
  case 1:
    return std::uniform_int_distribution<char32_t>(0x80, 0xFF)(rng);
  case 2:
    return std::uniform_int_distribution<char32_t>(0x100, 0xD7FF)(rng);
  case 3:
    return std::uniform_int_distribution<char32_t>(0xE000, 0xFFFF)(rng);
  case 4:
    return std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(rng);
  default:
    return std::uniform_int_distribution<char32_t>(0x01, 0x7F)(rng);
  }
}

// What survives a round trip: no CR, LF or NUL anywhere, no comma in a checksum, and a path never empty.
QString randomField(std::mt19937& rng, bool isPath)
{
  const int length = std::uniform_int_distribution<int>(isPath ? 1 : 0, 12)(rng);
  QString field;
  while (field.size() < length) {
    const char32_t code = randomCodePoint(rng);
    if (code == U'\r' || code == U'\n' || (!isPath && code == U','))
      continue;
    // Not QString::fromUcs4, which would take a leading U+FEFF for a byte-order mark and drop it.
    if (QChar::requiresSurrogates(code)) {
      field += QChar(QChar::highSurrogate(code));
      field += QChar(QChar::lowSurrogate(code));
    } else {
      field += QChar(char16_t(code));
    }
  }
  return field;
}

TEST(ListFileCodec, RandomListsRoundTrip)
{
  std::mt19937 rng(20240917);
  for (int round = 0; round < 500; ++round) {
    QList<TListFileLine> lines;
    const int count = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int i = 0; i < count; ++i)
      lines.append({randomField(rng, true), randomField(rng, false)});
    ASSERT_EQ(shown(DecodeListFile(EncodeListFile(lines))), shown(lines)) << "round " << round;
  }
}

} // namespace

namespace {

const QString Hex = "a9993e364706816aba3e25717850c26c9cd0d89d";
const QString HEX = Hex.toUpper();

// Qt's own hashes are the oracle of what each algorithm's digits are, where Qt has the algorithm;
// the others are the hash library's, which its own tests hold to b3sum, xxhsum and rhash.
std::optional<QCryptographicHash::Algorithm> qtAlgorithm(THashAlgorithm algorithm)
{
  switch (algorithm) {
  case THashAlgorithm::SHA1:
    return QCryptographicHash::Sha1;
  case THashAlgorithm::MD5:
    return QCryptographicHash::Md5;
  case THashAlgorithm::SHA224:
    return QCryptographicHash::Sha224;
  case THashAlgorithm::SHA256:
    return QCryptographicHash::Sha256;
  case THashAlgorithm::SHA384:
    return QCryptographicHash::Sha384;
  case THashAlgorithm::SHA512:
    return QCryptographicHash::Sha512;
  case THashAlgorithm::BLAKE2b:
    return QCryptographicHash::Blake2b_512;
  default:
    break;
  }
  return std::nullopt;
}

// In lower case, as the tools print it.
QString digestOf(const QByteArray& content, THashAlgorithm algorithm)
{
  if (const std::optional<QCryptographicHash::Algorithm> qt = qtAlgorithm(algorithm))
    return QString::fromLatin1(QCryptographicHash::hash(content, *qt).toHex());
  const std::unique_ptr<THashAlg> alg = CreateHashAlg(algorithm);
  std::u16string text;
  for (const char c : content)
    text += char16_t(static_cast<unsigned char>(c));
  return QString::fromStdString(alg->DigestToHex(alg->HashText(text))).toLower();
}

QString abcDigest(THashAlgorithm algorithm)
{
  return digestOf("abc", algorithm);
}

QString tagOf(THashAlgorithm algorithm)
{
  return QString::fromLatin1(AlgorithmInfo(algorithm).Tag);
}

struct TLineCase {
  std::string name;
  QString line;
  QList<TListFileLine> lines;
};

// Every algorithm in every form its tools write, plain and with escaped names.
std::vector<TLineCase> everyToolsLines()
{
  std::vector<TLineCase> cases;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    const QString hex = abcDigest(info.Algorithm);
    const QString upper = hex.toUpper();
    const QString tag = tagOf(info.Algorithm);
    const std::string tool(info.ToolName);
    cases.push_back({tool + ", text mark", hex + "  sub/a b.iso", {{"/dl/sub/a b.iso", upper}}});
    cases.push_back({tool + ", binary mark", hex + " */srv/b.iso", {{"/srv/b.iso", upper}}});
    cases.push_back({tool + ", upper-case digits", upper + "  ./c", {{"/dl/c", upper}}});
    cases.push_back({tool + ", escaped name", "\\" + hex + "  e\\\\f\\ng\\rh", {{"/dl/e\\f\ng\rh", upper}}});
    cases.push_back({tool + " --tag", tag + " (x (1).iso) = " + hex, {{"/dl/x (1).iso", upper, info.Algorithm}}});
    cases.push_back(
        {tool + " --tag, escaped name", "\\" + tag + " (a\\nb) = " + hex, {{"/dl/a\nb", upper, info.Algorithm}}});
    cases.push_back({tool + " --tag, a name ending as the line does",
                     tag + " (p) = q) = " + hex,
                     {{"/dl/p) = q", upper, info.Algorithm}}});
    cases.push_back(
        {"openssl dgst of OpenSSL 1, " + tool, tag + "(/srv/y)= " + hex, {{"/srv/y", upper, info.Algorithm}}});
    for (const std::string_view name : info.OpenSslNames) {
      if (!name.empty())
        cases.push_back({"openssl dgst, " + std::string(name), QString::fromLatin1(name) + "(/srv/y)= " + hex,
                         {{"/srv/y", upper, info.Algorithm}}});
    }
  }
  return cases;
}

// `b2sum -l 256` of "abc".
const QString Blake2b256Abc = "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319";

// What each line reads as, its list in /dl; a line that no tool's form takes keeps the comma rule.
std::vector<TLineCase> linesOfOtherTools()
{
  const QString sha256 = abcDigest(THashAlgorithm::SHA256);
  const QString sha512 = abcDigest(THashAlgorithm::SHA512);
  const QString blake2b = abcDigest(THashAlgorithm::BLAKE2b);
  std::vector<TLineCase> cases = everyToolsLines();
  const std::vector<TLineCase> more = {
      {"openssl dgst -sha224",
       "SHA2-224(y)= " + abcDigest(THashAlgorithm::SHA224),
       {{"/dl/y", abcDigest(THashAlgorithm::SHA224).toUpper(), THashAlgorithm::SHA224}}},
      {"openssl dgst -sha256", "SHA2-256(y)= " + sha256, {{"/dl/y", sha256.toUpper(), THashAlgorithm::SHA256}}},
      {"openssl dgst -sha384",
       "SHA2-384(y)= " + abcDigest(THashAlgorithm::SHA384),
       {{"/dl/y", abcDigest(THashAlgorithm::SHA384).toUpper(), THashAlgorithm::SHA384}}},
      {"openssl dgst -sha512", "SHA2-512(y)= " + sha512, {{"/dl/y", sha512.toUpper(), THashAlgorithm::SHA512}}},
      {"openssl dgst -blake2b512",
       "BLAKE2B-512(y)= " + blake2b,
       {{"/dl/y", blake2b.toUpper(), THashAlgorithm::BLAKE2b}}},
      {"cksum's longer BLAKE2b tag",
       "BLAKE2b-512 (z) = " + blake2b,
       {{"/dl/z", blake2b.toUpper(), THashAlgorithm::BLAKE2b}}},
      {"128 digits untagged say no algorithm", blake2b + "  z", {{"/dl/z", blake2b.toUpper()}}},
      {"cksum -a blake2b -l 256",
       "BLAKE2b-256 (z) = " + Blake2b256Abc,
       {{"/dl/z", Blake2b256Abc.toUpper(), *Blake2bOfBytes(32)}}},
      {"openssl dgst -blake2b512 of OpenSSL 1.1",
       "BLAKE2b512(y)= " + blake2b,
       {{"/dl/y", blake2b.toUpper(), THashAlgorithm::BLAKE2b}}},
      {"a BLAKE2b tag of no whole number of bytes", "BLAKE2b-252 (a,b) = " + sha256, {{"/dl/BLAKE2b-252 (a", "b) = " + sha256}}},
      {"a BLAKE2b tag longer than its digest", "BLAKE2b-520 (a,b) = " + sha256, {{"/dl/BLAKE2b-520 (a", "b) = " + sha256}}},
      {"cell tagged BLAKE2b-256", "/a,BLAKE2b-256:" + Blake2b256Abc, {{"/a", Blake2b256Abc, *Blake2bOfBytes(32)}}},
      {"relative path behind ./", Hex + "  ./sub/c, final.pdf", {{"/dl/sub/c, final.pdf", HEX}}},
      {"one blank behind the digits, as the checkers also read", Hex + " x,1", {{"/dl/x,1", HEX}}},
      {"a tab behind the digits", Hex + "\t x", {{"/dl/x", HEX}}},
      {"blanks and tabs before the digits", " \t " + Hex + "  x", {{"/dl/x", HEX}}},
      {"blanks before an escaped line", "  \\" + Hex + "  a\\nb", {{"/dl/a\nb", HEX}}},
      {"blanks before a tag, and around its =",
       "\tSHA256 (a b)  =\t " + sha256,
       {{"/dl/a b", sha256.toUpper(), THashAlgorithm::SHA256}}},
      {"OpenSSL's line with no blank behind its =",
       "SHA2-256(y)=" + sha256,
       {{"/dl/y", sha256.toUpper(), THashAlgorithm::SHA256}}},
      {"rhash --bsd's tag padded to five", "MD5   (a b) = 900150983cd24fb0d6963f7d28e17f72",
       {{"/dl/a b", "900150983CD24FB0D6963F7D28E17F72", THashAlgorithm::MD5}}},
      {"and a SHA1 tag so padded", "SHA1  (y) = " + Hex, {{"/dl/y", HEX, THashAlgorithm::SHA1}}},
      {"39 digits", Hex.left(39) + "   x,1", {{"/dl/" + Hex.left(39) + "   x", "1"}}},
      {"33 digits", sha256.left(33) + "  x,1", {{"/dl/" + sha256.left(33) + "  x", "1"}}},
      {"130 digits", sha512 + "ab  x,1", {{"/dl/" + sha512 + "ab  x", "1"}}},
      {"no digits", "  x,1", {{"/dl/  x", "1"}}},
      {"a digit that is no hex", "g" + Hex.mid(1) + "  x,1", {{"/dl/g" + Hex.mid(1) + "  x", "1"}}},
      {"a name of one blank", Hex + "  ", {{"/dl/ ", HEX}}},
      {"an empty tagged name", "SHA256 () = " + sha256, {}},
      {"a bad escape keeps the comma rule", "\\" + Hex + "  a\\tb,1", {{"/dl/\\" + Hex + "  a\\tb", "1"}}},
      {"a tag whose digits are SHA-1's", "MD5 (x) = " + Hex + ",1", {{"/dl/MD5 (x) = " + Hex, "1"}}},
      {"a SHA256 tag on 128 digits", "SHA256 (a,b) = " + sha512, {{"/dl/SHA256 (a", "b) = " + sha512}}},
      {"a SHA512 tag on 64 digits", "SHA512 (a,b) = " + sha256, {{"/dl/SHA512 (a", "b) = " + sha256}}},
      {"an OpenSSL name with a tag's spacing", "SHA2-256 (a,b) = " + sha256, {{"/dl/SHA2-256 (a", "b) = " + sha256}}},
      {"a tag in lower case", "sha256 (a,b) = " + sha256, {{"/dl/sha256 (a", "b) = " + sha256}}},
      {"an unknown tag", "SHA3-256 (a,b) = " + sha256, {{"/dl/SHA3-256 (a", "b) = " + sha256}}},
      {"tagged without its closing", "SHA1 (x = " + Hex, {}},
      {"cell of a SHA-1 list", "/a," + HEX, {{"/a", HEX}}},
      {"cell tagged SHA256", "/a,SHA256:" + sha256.toUpper(), {{"/a", sha256.toUpper(), THashAlgorithm::SHA256}}},
      {"cell tagged BLAKE2b, relative path from the list's folder",
       "a,BLAKE2b:" + blake2b,
       {{"/dl/a", blake2b, THashAlgorithm::BLAKE2b}}},
      {"cell tagged SHA512 and a word", "/a,SHA512:Not exists", {{"/a", "Not exists", THashAlgorithm::SHA512}}},
      {"cell tagged MD5 and nothing", "/a,MD5:", {{"/a", "", THashAlgorithm::MD5}}},
      {"cell tagged SHA1", "/a,SHA1:" + HEX, {{"/a", HEX, THashAlgorithm::SHA1}}},
      {"cell tagged BLAKE2b-512", "/a,BLAKE2b-512:ERROR", {{"/a", "ERROR", THashAlgorithm::BLAKE2b}}},
      {"cell with a lower-case tag", "/a,sha256:x", {{"/a", "sha256:x"}}},
      {"cell with an unknown tag", "/a,SHA3:x", {{"/a", "SHA3:x"}}},
      {"cell with a tag but no colon", "/a,SHA256", {{"/a", "SHA256"}}},
      {"cell with a colon behind the checksum's start", "/a,x SHA256:y", {{"/a", "x SHA256:y"}}},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// Every line the reader gives for the bytes handed to it in blocks of Size.
QList<TListFileLine> readInBlocks(TListFileReader& reader, const QByteArray& bytes, qsizetype size)
{
  QList<TListFileLine> lines;
  for (qsizetype at = 0; at < bytes.size(); at += size)
    lines += reader.Read(QByteArrayView(bytes).sliced(at, std::min(size, bytes.size() - at)));
  lines += reader.Finish();
  return lines;
}

// A list is read in one form, chosen from its name or else its first lines: in the other tools'
// form a "#" line is a comment and a line of no form is improperly formatted, never a path.
TEST(ListFileCodec, AListIsReadInOneForm)
{
  const QByteArray hex = Hex.toLatin1();
  const struct {
    const char* name;
    QByteArray bytes;
    TLinesForm given;
    QList<TListFileLine> lines;
    QList<qsizetype> skipped;
    TLinesForm form;
  } cases[] = {
      {"a comment with a comma before the tools' lines",
       "# checksums of good, bad\n" + hex + "  a\n",
       TLinesForm::Undecided,
       {{"a", HEX}},
       {},
       TLinesForm::Tools},
      {"a comment with a comma among them", hex + "  a\n# b, c\n" + hex + "  d\n", TLinesForm::Undecided,
       {{"a", HEX}, {"d", HEX}}, {}, TLinesForm::Tools},
      {"a line with a comma among them is no path", hex + "  a\nx,1\n\n" + hex + "  b\n", TLinesForm::Undecided,
       {{"a", HEX}, {"b", HEX}}, {2}, TLinesForm::Tools},
      {"a title before them in a list named as the tools name theirs", "Checksums of a, b\n" + hex + "  a\n",
       TLinesForm::Tools, {{"a", HEX}}, {1}, TLinesForm::Tools},
      {"a title and a comment, counted in file order", "Title, one\nno form\n#c, d\n" + hex + "  a\n",
       TLinesForm::Tools, {{"a", HEX}}, {1, 2}, TLinesForm::Tools},
      {"the name says SHA256SUMS", "x,1\n" + hex + "  a\n", TLinesForm::Tools, {{"a", HEX}}, {1},
       TLinesForm::Tools},
      {"a cell of free text is the program's, and so are the lines after a tools' line",
       "/a.txt,see notes\r\n" + hex + "  b\r\n/c," + HEX.toLatin1() + "\r\n", TLinesForm::Undecided,
       {{"/a.txt", "see notes"}, {"/c", HEX}}, {2}, TLinesForm::Velmora},
      {"the program's lines in a list named as the tools name theirs",
       "/a," + HEX.toLatin1() + "\r\n/b,\r\n/c,ERROR\r\n/d,text\r\n", TLinesForm::Tools,
       {{"/a", HEX}, {"/b", ""}, {"/c", "ERROR"}, {"/d", "text"}}, {}, TLinesForm::Velmora},
      {"a list named so that holds nothing but cells of text holds no checksum line, as the tools read it",
       "/a,one\r\n/b,two\r\n", TLinesForm::Tools, {}, {1, 2}, TLinesForm::Tools},
      {"but one of nothing but comments with a comma is the tools'", "# a, b\n# c, d\n", TLinesForm::Tools, {}, {},
       TLinesForm::Tools},
      {"lower-case digits in the program's form are kept as written",
       "/a," + HEX.toLower().toLatin1() + "\r\n", TLinesForm::Undecided, {{"/a", HEX.toLower()}}, {},
       TLinesForm::Velmora},
      {"the program's lines, one of them beginning with #", "/a,\r\n#b," + HEX.toLatin1() + "\r\n# c\r\n",
       TLinesForm::Undecided, {{"/a", ""}, {"#b", HEX}}, {}, TLinesForm::Velmora},
      {"a first line of the program's that Export would not write waits for the next",
       "#a,text\r\n/b," + HEX.toLatin1() + "\r\n", TLinesForm::Undecided, {{"#a", "text"}, {"/b", HEX}}, {},
       TLinesForm::Velmora},
      {"and is the program's when no other follows", "# a, b\n", TLinesForm::Undecided, {{"# a", " b"}}, {},
       TLinesForm::Velmora},
      {"a tools' line among the program's is improperly formatted",
       "/a,\r\n" + hex + "  b\r\n/c,\r\n", TLinesForm::Undecided, {{"/a", ""}, {"/c", ""}}, {2},
       TLinesForm::Velmora},
      {"one blank behind the digits, then two: the name begins with a blank", hex + " a\n" + hex + "  b\n",
       TLinesForm::Undecided, {{"a", HEX}, {" b", HEX}}, {}, TLinesForm::Tools},
      {"two blanks, then one: not both in one list", hex + "  a\n" + hex + " b\n", TLinesForm::Undecided,
       {{"a", HEX}}, {2}, TLinesForm::Tools},
      {"nothing in either form", "garbage\nmore\n", TLinesForm::Undecided, {}, {1, 2}, TLinesForm::Undecided},
      {"only blanks and tabs make a line blank", hex + "  a\n \t\n\f\n\xC2\xA0\n", TLinesForm::Undecided,
       {{"a", HEX}}, {3, 4}, TLinesForm::Tools},
  };
  for (const auto& row : cases) {
    for (const qsizetype size : {1, 7, 1000}) {
      TListFileReader reader(QString(), row.given);
      const QList<TListFileLine> lines = readInBlocks(reader, row.bytes, size);
      EXPECT_EQ(shown(lines), shown(row.lines)) << row.name << ", blocks of " << size;
      EXPECT_EQ(reader.SkippedLines(), row.skipped) << row.name << ", blocks of " << size;
      EXPECT_EQ(reader.Form(), row.form) << row.name;
    }
  }
}

// A name asks for one form, the same to Export, to an empty list brought up to date and to the reader's tie-break.
TEST(ListFileCodec, AListsNameAsksForOneForm)
{
  using enum TListFileForm;
  using enum THashAlgorithm;
  const struct {
    const char* name;
    std::optional<TListFileForm> form;
    std::optional<THashAlgorithm> algorithm;
    TLinesForm tieBreak;
  } cases[] = {
      {"/x/SHA256SUMS", Sum, SHA256, TLinesForm::Tools},
      {"b2sums.txt", Sum, BLAKE2b, TLinesForm::Tools},
      {"a.sha256", Sum, SHA256, TLinesForm::Tools},
      {"a.SHA512SUM", Sum, SHA512, TLinesForm::Tools},
      {"a.md5", Sum, MD5, TLinesForm::Tools},
      {"a.sha1sum", Sum, SHA1, TLinesForm::Tools},
      {"SHA1SUMS", Sum, SHA1, TLinesForm::Tools},
      {"a.b2", Sum, BLAKE2b, TLinesForm::Tools},
      {"a.b3", Sum, BLAKE3, TLinesForm::Tools},
      {"B3SUMS", Sum, BLAKE3, TLinesForm::Tools},
      {"a.xxh128", Sum, XXH128, TLinesForm::Tools},
      {"a.xxh32", Sum, XXH32, TLinesForm::Tools},
      {"a.xxh3", Tag, XXH3, TLinesForm::Tools},
      {"a.sfv", Sfv, CRC32, TLinesForm::Sfv},
      {"CHECKSUMS", Tag, std::nullopt, TLinesForm::Tools},
      {"a.cksum", Tag, std::nullopt, TLinesForm::Tools},
      {"SUMS.d/list.sha1", std::nullopt, SHA1, TLinesForm::Undecided},
      {"list.txt", std::nullopt, std::nullopt, TLinesForm::Undecided},
      {"a.sha256.bak", std::nullopt, std::nullopt, TLinesForm::Undecided},
  };
  for (const auto& row : cases) {
    const TListNameForm named = ListNameForm(row.name);
    EXPECT_EQ(named.Form, row.form) << row.name;
    EXPECT_EQ(shown(named.Algorithm), shown(row.algorithm)) << row.name;
    EXPECT_EQ(named.TieBreak, row.tieBreak) << row.name;
  }
}

// The tools' extensions break a tie as their lists' names do: a note with a comma waits, and a list of
// nothing but such lines holds no checksum line.
TEST(ListFileCodec, TheToolsExtensionsBreakATieAsTheirListsNamesDo)
{
  const QByteArray hex = Hex.toLatin1();
  for (const char* name : {"list.sha256", "x.sha256sum", "x.md5", "x.b2", "x.b3", "x.xxh128", "x.cksum", "SHA256SUMS"}) {
    const TListNameForm named = ListNameForm(name);
    TListFileReader reader(QString(), named.TieBreak, named.Algorithm);
    const QList<TListFileLine> lines = readInBlocks(reader, "release notes, v2\n" + hex + "  good.txt\n", 5);
    EXPECT_EQ(shown(lines), shown(QList<TListFileLine>{{"good.txt", HEX}})) << name;
    EXPECT_EQ(reader.SkippedLines(), QList<qsizetype>{1}) << name;
    TListFileReader junk(QString(), named.TieBreak, named.Algorithm);
    QByteArray notes;
    for (int i = 0; i < 1500; ++i)
      notes += "note " + QByteArray::number(i) + ", more\n";
    EXPECT_TRUE(readInBlocks(junk, notes, 4096).isEmpty()) << name;
    EXPECT_EQ(junk.SkippedLines().size(), 1500) << name;
    EXPECT_EQ(junk.Form(), TLinesForm::Tools) << name;
  }
}

// A checker reads past a NUL: every line after it is checked, the one holding it is improper. Import
// ends the text there, as always.
TEST(ListFileCodec, ACheckersReaderReadsPastANul)
{
  // Each '@' is a NUL.
  const auto withNuls = [](QByteArray bytes) { return bytes.replace('@', '\0'); };
  const QByteArray hex = Hex.toLatin1();
  const struct {
    const char* name;
    QByteArray bytes;
    QList<TListFileLine> lines;
    QList<qsizetype> skipped;
    // What Import reads: the text up to the NUL.
    QList<TListFileLine> imported;
  } cases[] = {
      {"a NUL in a name", withNuls(hex + "  a\n" + hex + "  b@c\n" + hex + "  d\n"), {{"a", HEX}, {"d", HEX}}, {2},
       {{"a", HEX}, {"b", HEX}}},
      {"a NUL alone on a line", withNuls(hex + "  a\n@\n" + hex + "  d\n"), {{"a", HEX}, {"d", HEX}}, {2},
       {{"a", HEX}}},
      {"a NUL in a comment, which is one whatever it holds", withNuls(hex + "  a\n# x@y, z\n" + hex + "  d\n"),
       {{"a", HEX}, {"d", HEX}}, {}, {{"a", HEX}}},
      {"a NUL in a comment before the form is told", withNuls("# x@y\n" + hex + "  d\n"), {{"d", HEX}}, {}, {}},
      {"a NUL in a path that begins with # in the program's form",
       withNuls("/a,\r\n#b@," + HEX.toLatin1() + "\r\n# c\r\n"), {{"/a", ""}}, {2}, {{"/a", ""}}},
      {"a NUL in the program's form", withNuls("/a,\r\n/b@," + HEX.toLatin1() + "\r\n/c," + HEX.toLatin1() + "\r\n"),
       {{"/a", ""}, {"/c", HEX}}, {2}, {{"/a", ""}}},
      {"UTF-16", withNuls("\xFF\xFE/@a@,@\n@/@@@,@\n@/@c@,@"), {{"/a", ""}, {"/c", ""}}, {2}, {{"/a", ""}}},
  };
  for (const auto& row : cases) {
    for (const qsizetype size : {1, 5, 1000}) {
      TListFileReader reader;
      reader.KeepLinesAfterNul();
      const QList<TListFileLine> lines = readInBlocks(reader, row.bytes, size);
      EXPECT_EQ(shown(lines), shown(row.lines)) << row.name << ", blocks of " << size;
      EXPECT_EQ(reader.SkippedLines(), row.skipped) << row.name << ", blocks of " << size;
    }
    EXPECT_EQ(shown(DecodeListFile(row.bytes)), shown(row.imported)) << row.name << ", Import";
  }
}

// A long line's longer part, its path or its checksum, is cut out of its text rather than copied:
// it reads as a short one does.
TEST(ListFileCodec, ALongLineReadsAsAShortOne)
{
  const QString name = QString(100'000, u'n') + QStringLiteral("é,");
  const QString sha256 = abcDigest(THashAlgorithm::SHA256);
  const QString text = QStringLiteral("é") + QString(100'000, u't') + QStringLiteral("é");
  const struct {
    const char* name;
    QString line;
    TListFileLine expected;
  } cases[] = {
      {"untagged", Hex + "  " + name, {"/dl/" + name, HEX}},
      {"untagged, behind ./", Hex + "  ./" + name, {"/dl/" + name, HEX}},
      {"tagged", "SHA256 (" + name + ") = " + sha256, {"/dl/" + name, sha256.toUpper(), THashAlgorithm::SHA256}},
      {"escaped", "\\" + Hex + "  a\\n" + name, {"/dl/a\n" + name, HEX}},
      {"the program's form", "/" + name + "," + HEX, {"/" + name, HEX}},
      {"the program's form, tagged", "/" + name + ",SHA256:" + sha256, {"/" + name, sha256, THashAlgorithm::SHA256}},
      {"a long checksum", "/a,b," + text, {"/a,b", text}},
      {"a long checksum, tagged", "/a,b,SHA256:" + text, {"/a,b", text, THashAlgorithm::SHA256}},
  };
  for (const auto& row : cases)
    EXPECT_EQ(shown(DecodeListFile((row.line + "\r\n").toUtf8(), "/dl")), shown(QList<TListFileLine>{row.expected}))
        << row.name;
}

// The file a line names, one rule for every form and face: an absolute name as written, a relative one
// under the list's folder, whatever the current folder, told apart so that a list written there again
// names it relative.
TEST(ListFileCodec, ARelativeNameInAnyFormIsTheListsFolders)
{
  const struct {
    const char* name;
    QString line;
    QString path;
    bool relative;
  } cases[] = {
      {"the program's form", "a.txt," + HEX, "/dl/a.txt", true},
      {"the program's form, behind ./", "./sub/a.txt," + HEX, "/dl/sub/a.txt", true},
      {"the program's form, upwards", "../up.txt," + HEX, "/dl/../up.txt", true},
      {"the program's form, absolute", "/srv/a.txt," + HEX, "/srv/a.txt", false},
      {"sha1sum's form", Hex + "  ./b", "/dl/b", true},
      {"sha1sum's form, absolute", Hex + "  /srv/b", "/srv/b", false},
      {"the tagged form", "SHA1 (c) = " + Hex, "/dl/c", true},
  };
  for (const auto& row : cases) {
    for (const QString& folder : {QStringLiteral("/dl"), QStringLiteral("/dl/")}) {
      const QList<TListFileLine> lines = DecodeListFile((row.line + "\n").toUtf8(), folder);
      ASSERT_EQ(lines.size(), 1) << row.name;
      EXPECT_EQ(lines[0].Path, row.path) << row.name;
      EXPECT_EQ(lines[0].Relative, row.relative) << row.name;
    }
    // Without a folder the name is as written, the current folder's.
    EXPECT_FALSE(DecodeListFile((row.line + "\n").toUtf8()).at(0).Relative) << row.name;
  }
  EXPECT_EQ(ListedFile(QString(), "./a"), "./a") << "a list on standard input";
  EXPECT_EQ(ListedFile("/dl/", "./"), "/dl/") << "the list's folder itself";
  EXPECT_EQ(ListedFile("demo/", "a"), "demo/a") << "a list named relative to the current folder";
}

// A list named as BLAKE2b's holds bare digits of every size `b2sum -l` writes; another list only those
// of some algorithm's size.
TEST(ListFileCodec, BareDigitsOfEveryBlake2bSizeInABlake2bList)
{
  const QByteArray bytes = "ab  one\n" + Blake2b256Abc.toLatin1() + "  two\n" + Hex.toLatin1() + "ab  three\n";
  TListFileReader b2sums(QString(), ListNameForm("B2SUMS").TieBreak, AlgorithmFromListName("B2SUMS"));
  QList<TListFileLine> lines = b2sums.Read(bytes);
  lines += b2sums.Finish();
  EXPECT_EQ(shown(lines), shown(QList<TListFileLine>{{"one", "AB"}, {"two", Blake2b256Abc.toUpper()},
                                                     {"three", HEX + "AB"}}));
  EXPECT_TRUE(b2sums.SkippedLines().isEmpty());
  TListFileReader sha256sums(QString(), ListNameForm("SHA256SUMS").TieBreak, AlgorithmFromListName("SHA256SUMS"));
  lines = sha256sums.Read(bytes);
  lines += sha256sums.Finish();
  EXPECT_EQ(shown(lines), shown(QList<TListFileLine>{{"two", Blake2b256Abc.toUpper()}}));
  EXPECT_EQ(sha256sums.SkippedLines(), (QList<qsizetype>{1, 3}));
}

TEST(ListFileCodec, LinesOfOtherChecksumTools)
{
  for (const TLineCase& row : linesOfOtherTools()) {
    EXPECT_EQ(shown(DecodeListFile((row.line + "\r\n").toUtf8(), "/dl")), shown(row.lines)) << row.name;
    EXPECT_EQ(shown(DecodeListFile((row.line + "\n").toUtf8(), "/dl/")), shown(row.lines)) << row.name << ", LF";
  }
}

// A dropped file is imported as a list when its first line is in another tool's form.
TEST(ListFileCodec, ToolsLinesAreToldFromTheProgramsOwn)
{
  for (const TLineCase& row : everyToolsLines())
    EXPECT_TRUE(ReadsAsOtherToolsLine(row.line)) << row.name;
  for (const QString& line : {"/a," + HEX, "/a,SHA256:" + abcDigest(THashAlgorithm::SHA256), Hex + " ",
                              "SHA256 (x) = " + Hex, "SHA2-256 (x) = " + abcDigest(THashAlgorithm::SHA256)})
    EXPECT_FALSE(ReadsAsOtherToolsLine(line)) << line.toStdString();
}

TEST(ListFileCodec, AListMixingAlgorithmsReadsEachLineInItsOwnForm)
{
  QByteArray list;
  QList<TListFileLine> expected;
  for (const TLineCase& row : everyToolsLines()) {
    list += (row.line + "\r\n").toUtf8();
    expected += row.lines;
  }
  EXPECT_EQ(shown(DecodeListFile(list, "/dl")), shown(expected));
}

TEST(ListFileCodec, AListsNameTellsItsAlgorithm)
{
  using enum THashAlgorithm;
  const struct {
    QString name;
    std::optional<THashAlgorithm> algorithm;
  } cases[] = {
      {"MD5SUMS", MD5},
      {"SHA1SUMS", SHA1},
      {"SHA224SUMS", SHA224},
      {"SHA256SUMS", SHA256},
      {"SHA384SUMS", SHA384},
      {"SHA512SUMS", SHA512},
      {"B2SUMS", BLAKE2b},
      {"sha256sums", SHA256},
      {"Sha512Sums.TXT", SHA512},
      {"/srv/dl/SHA256SUMS.txt", SHA256},
      {"a.md5", MD5},
      {"a.md5sum", MD5},
      {"a.sha1", SHA1},
      {"a.SHA1SUM", SHA1},
      {"a.sha224", SHA224},
      {"a.sha224sum", SHA224},
      {"a.tar.sha256", SHA256},
      {"a.sha256sum", SHA256},
      {"a.sha384", SHA384},
      {"a.sha384sum", SHA384},
      {"a.Sha512", SHA512},
      {"a.sha512sum", SHA512},
      {"a.b2", BLAKE2b},
      {"a.B2SUM", BLAKE2b},
      {"a.blake2b", BLAKE2b},
      {"SHA256SUMS.asc", std::nullopt},
      {"SHA256SUM", std::nullopt},
      {"SHA256SUMSS", std::nullopt},
      {"MYSHA256SUMS", std::nullopt},
      {"SUMS", std::nullopt},
      {"a.sha256.txt", std::nullopt},
      {"sha256", std::nullopt},
      {"a.sha", std::nullopt},
      {"a.blake2", std::nullopt},
      {"a.sha256x", std::nullopt},
      {"/srv/lists.sha256/SHA1SUMS.bak", std::nullopt},
      {"list.txt", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : cases)
    EXPECT_EQ(shown(AlgorithmFromListName(row.name)), shown(row.algorithm)) << row.name.toStdString();
}

// A folder's other lists are not among the files it keeps.
TEST(ListFileCodec, AChecksumListIsKnownByItsName)
{
  for (const char* list : {"/p/SHA256SUMS", "CHECKSUMS.txt", "a.sha1", "a.SHA512SUM", "B2SUMS", "x.b2", "x.cksum",
                           "B3SUMS", "x.b3", "x.xxh128", "x.XXH3", "release.sfv"})
    EXPECT_TRUE(IsChecksumListName(list)) << list;
  for (const char* other : {"/p/a.jpg", "SUMS", "sha256", "/srv/lists.sha256/notes", "x.cksum.bak"})
    EXPECT_FALSE(IsChecksumListName(other)) << other;
}

TEST(ListFileCodec, ALinesAlgorithmByItsTagTheListsNameItsDigitsOrTheFallback)
{
  using enum THashAlgorithm;
  const QString sha256 = abcDigest(SHA256);
  const QString sha512 = abcDigest(SHA512).toUpper();
  const struct {
    const char* name;
    TListFileLine line;
    std::optional<THashAlgorithm> listAlgorithm;
    THashAlgorithm fallback;
    THashAlgorithm algorithm;
    // The next algorithm tried when the first choice does not match.
    std::optional<THashAlgorithm> otherwise = std::nullopt;
  } cases[] = {
      {"the tag over the list's name", {"/a", sha512, BLAKE2b}, SHA512, SHA1, BLAKE2b},
      {"the tag over the digits", {"/a", HEX, SHA256}, std::nullopt, SHA1, SHA256},
      {"the tag of a cell without a checksum", {"/a", "", SHA384}, std::nullopt, SHA1, SHA384},
      {"the list's name when the digits fit it", {"/a", sha256}, SHA256, SHA1, SHA256},
      {"the list's name over the digits of a same-length digest", {"/a", sha512}, BLAKE2b, SHA1, BLAKE2b},
      {"a BLAKE2b list's 64 digits are BLAKE2b-256", {"/a", sha256}, BLAKE2b, SHA1, *Blake2bOfBytes(32)},
      {"a BLAKE2b list's 40 digits are BLAKE2b-160", {"/a", HEX}, BLAKE2b, SHA1, *Blake2bOfBytes(20)},
      {"a BLAKE2b list's 2 digits are BLAKE2b-8", {"/a", "ab"}, *Blake2bOfBytes(32), SHA1, *Blake2bOfBytes(1)},
      {"the digits over a list's name they do not fit", {"/a", HEX}, SHA256, MD5, SHA1, Blake2bOfBytes(20)},
      {"never the list's name for a word", {"/a", "ERROR"}, MD5, SHA1, SHA1},
      {"nor for no checksum", {"/a", ""}, SHA256, SHA512, SHA512},
      {"8 digits are XXH32's, then CRC32's", {"/a", "32d153ff"}, std::nullopt, SHA1, XXH32, CRC32},
      {"16 digits are XXH64's, then XXH3's", {"/a", "44bc2cf5ad770999"}, std::nullopt, SHA1, XXH64, XXH3},
      {"32 digits are MD5's, then XXH128's", {"/a", abcDigest(MD5)}, std::nullopt, BLAKE2b, MD5, XXH128},
      {"40 digits", {"/a", HEX}, std::nullopt, BLAKE2b, SHA1, Blake2bOfBytes(20)},
      {"40 lower-case digits", {"/a", HEX.toLower()}, std::nullopt, BLAKE2b, SHA1, Blake2bOfBytes(20)},
      {"56 digits", {"/a", abcDigest(SHA224)}, std::nullopt, BLAKE2b, SHA224, Blake2bOfBytes(28)},
      {"64 digits are SHA-256's, then BLAKE3's", {"/a", sha256}, std::nullopt, BLAKE2b, SHA256, BLAKE3},
      {"96 digits", {"/a", abcDigest(SHA384)}, std::nullopt, BLAKE2b, SHA384, Blake2bOfBytes(48)},
      {"128 digits are SHA-512's, then BLAKE2b's", {"/a", sha512}, std::nullopt, MD5, SHA512, BLAKE2b},
      {"a B3SUMS list's 64 digits are BLAKE3's", {"/a", sha256}, AlgorithmFromListName("B3SUMS"), SHA1, BLAKE3},
      {"an .xxh3 list's 16 digits are XXH3's", {"/a", "78af5f94892f3950"}, AlgorithmFromListName("x.xxh3"), SHA1,
       XXH3},
      {"an .sfv list's 8 digits are CRC32's", {"/a", "352441C2"}, AlgorithmFromListName("x.sfv"), SHA1, CRC32},
      {"no checksum", {"/a", ""}, std::nullopt, SHA256, SHA256},
      {"a word", {"/a", "Not exists"}, std::nullopt, SHA256, SHA256},
      {"41 digits", {"/a", HEX + "0"}, std::nullopt, SHA256, SHA256},
      {"42 digits, no algorithm's size", {"/a", HEX + "00"}, std::nullopt, SHA256, SHA256},
      {"40 characters, one no digit", {"/a", "G" + HEX.mid(1)}, std::nullopt, SHA256, SHA256},
      {"64 digits behind a blank", {"/a", " " + sha256}, std::nullopt, MD5, MD5},
  };
  for (const auto& row : cases) {
    const TLineAlgorithm chosen = LineAlgorithmOf(row.line, row.listAlgorithm, row.fallback);
    EXPECT_EQ(shown(chosen.Algorithm), shown(row.algorithm)) << row.name;
    EXPECT_EQ(shown(chosen.Otherwise), shown(row.otherwise)) << row.name;
  }
}

TEST(ListFileCodec, TheSumFormWritesSha1InLowerCaseDigitsAndEscapesNames)
{
  const QList<TListFileLine> lines = {
      {"/a b", HEX}, {"/c\\d\ne", HEX}, {"/none", ""}, {"/gone", "Not exists"}, {"/bad", "ERROR"}};
  EXPECT_EQ(EncodeSumFile(lines).toStdString(), (Hex + "  /a b\n\\" + Hex + "  /c\\\\d\\ne\n").toStdString());
  // And reads back as it was written, line breaks included.
  EXPECT_EQ(shown(DecodeListFile(EncodeSumFile(lines))), shown(lines.first(2)));
}

TEST(ListFileCodec, EachFormWritesALineOrRefusesIt)
{
  using enum THashAlgorithm;
  using TForm = TListFileWriter::TForm;
  const QString sha256 = abcDigest(SHA256);
  const QString blake2b = abcDigest(BLAKE2b);
  const QByteArray sha256Bytes = sha256.toLatin1();
  const struct {
    const char* name;
    TForm form;
    QByteArray path;
    QString checksum;
    THashAlgorithm algorithm;
    QByteArray bytes; // empty: refused
  } cases[] = {
      {"untagged, digits in lower case", TForm::Sum, "/a b", sha256.toUpper(), SHA256, sha256Bytes + "  /a b\n"},
      {"untagged, escaped name", TForm::Sum, "c\\d\ne\rf", abcDigest(MD5), MD5,
       "\\" + abcDigest(MD5).toLatin1() + "  c\\\\d\\ne\\rf\n"},
      {"untagged BLAKE2b", TForm::Sum, "x", blake2b, BLAKE2b, blake2b.toLatin1() + "  x\n"},
      {"untagged SHA-1", TForm::Sum, "x", HEX, SHA1, Hex.toLatin1() + "  x\n"},
      {"untagged, SHA-1's digits for SHA-256", TForm::Sum, "x", Hex, SHA256, {}},
      {"untagged, one digit short", TForm::Sum, "x", sha256.chopped(1), SHA256, {}},
      {"untagged, no hex digit", TForm::Sum, "x", "g" + sha256.mid(1), SHA256, {}},
      {"untagged, a word", TForm::Sum, "x", "ERROR", SHA256, {}},
      {"untagged, no checksum", TForm::Sum, "x", "", SHA1, {}},
      {"tagged", TForm::Tag, "/a b", sha256.toUpper(), SHA256, "SHA256 (/a b) = " + sha256Bytes + "\n"},
      {"tagged, escaped name", TForm::Tag, "a\\b\nc", blake2b, BLAKE2b,
       "\\BLAKE2b (a\\\\b\\nc) = " + blake2b.toLatin1() + "\n"},
      {"tagged SHA-1", TForm::Tag, "x", HEX, SHA1, "SHA1 (x) = " + Hex.toLatin1() + "\n"},
      {"tagged, SHA-256's digits for MD5", TForm::Tag, "x", sha256, MD5, {}},
      {"tagged, a word", TForm::Tag, "x", "Not exists", SHA384, {}},
      {"list form, SHA-256 behind its tag and as given", TForm::Velmora, "/x", sha256, SHA256,
       "/x,SHA256:" + sha256Bytes + "\r\n"},
      {"list form, a word behind its tag", TForm::Velmora, "/x", "ERROR", MD5, "/x,MD5:ERROR\r\n"},
      {"list form, no checksum behind its tag", TForm::Velmora, "/x", "", BLAKE2b, "/x,BLAKE2b:\r\n"},
      {"list form, SHA-1 bare", TForm::Velmora, "/x", HEX, SHA1, "/x," + HEX.toLatin1() + "\r\n"},
      {"list form, SHA-1's empty cell bare", TForm::Velmora, "/x", "", SHA1, "/x,\r\n"},
      {"list form, a path with a line break", TForm::Velmora, "/x\ny", sha256, SHA256, {}},
  };
  for (const auto& row : cases) {
    TListFileWriter writer(row.form);
    EXPECT_EQ(writer.Add(row.path, row.checksum, row.algorithm), !row.bytes.isEmpty()) << row.name;
    EXPECT_EQ(shown(writer.TakeBytes()), shown(row.bytes)) << row.name;
  }
}

// The algorithm of an entry, whether it has a checksum or not, read back from each form as Import sees it.
TEST(ListFileCodec, AnEntrysAlgorithmComesBackThroughEveryForm)
{
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    const THashAlgorithm algorithm = info.Algorithm;
    const std::string name(info.ToolName);
    const QString digits = abcDigest(algorithm).toUpper();
    const QList<TListFileLine> digests = {{"/d/a b", digits, algorithm}, {"/d/c\\d", digits, algorithm}};
    const QList<TListFileLine> others = {{"/d/e", "", algorithm}, {"/d/f", "ERROR", algorithm}};
    const auto untagged = [](QList<TListFileLine> lines) {
      for (TListFileLine& line : lines)
        line.Algorithm.reset();
      return lines;
    };
    const auto expectAlgorithm = [algorithm](const QList<TListFileLine>& lines, const QString& listName,
                                             const std::string& form) {
      for (const TListFileLine& line : lines)
        EXPECT_EQ(shown(LineAlgorithm(line, AlgorithmFromListName(listName), THashAlgorithm::SHA1)), shown(algorithm))
            << form << ": " << shown(line.Path);
    };

    // SHA-1's cells stay bare; a list without any tag is taken for SHA-1's.
    const QList<TListFileLine> fromList = DecodeListFile(EncodeListFile(digests + others), "/elsewhere");
    EXPECT_EQ(shown(fromList), shown(algorithm == THashAlgorithm::SHA1 ? untagged(digests + others) : digests + others))
        << name << ", list form";
    expectAlgorithm(fromList, "list.txt", name + ", list form");

    // The tool's form is read as a list of the tool's own name is: SHA256SUMS, x.xxh128, x.sfv.
    const QString sumsName = "list." + QString::fromLatin1(info.ExportExtension);
    TListFileReader sums("/d", ListNameForm(sumsName).TieBreak, AlgorithmFromListName(sumsName));
    QList<TListFileLine> fromSums = sums.Read(EncodeSumFile(digests + others));
    fromSums += sums.Finish();
    // rhash takes a backslash for a folder's separator: its forms leave such a name out.
    const QList<TListFileLine> held =
        info.ToolNames == TToolNames::UnescapedPlain ? digests.first(1) : digests;
    EXPECT_EQ(shown(fromSums), shown(info.ToolForm == TToolListForm::Untagged ? untagged(held) : held))
        << name << ", the tool's form";
    expectAlgorithm(fromSums, sumsName, name + ", the tool's form");

    const QList<TListFileLine> fromTagged = DecodeListFile(EncodeTaggedFile(digests + others), "/d");
    EXPECT_EQ(shown(fromTagged), shown(held)) << name << ", tagged";
    expectAlgorithm(fromTagged, "CHECKSUMS", name + ", tagged");
  }
}

TEST(ListFileCodec, ATaggedListMixesAlgorithms)
{
  QList<TListFileLine> lines;
  for (const THashAlgorithmInfo& info : AllAlgorithms())
    lines.append({"/d/" + QString::fromLatin1(info.CksumName), abcDigest(info.Algorithm).toUpper(), info.Algorithm});
  EXPECT_EQ(shown(DecodeListFile(EncodeTaggedFile(lines))), shown(lines));
  lines.append({"/d/untagged", HEX});
  EXPECT_EQ(shown(DecodeListFile(EncodeTaggedFile(lines)).last(1)),
            shown(QList<TListFileLine>{{"/d/untagged", HEX, THashAlgorithm::SHA1}}))
      << "a line without an algorithm is SHA-1's";
}

// The checksum tools themselves, on two files in a folder of their own: one plain, one whose name
// they must escape.
class ChecksumToolsTest : public ::testing::Test {
protected:
  struct TRun {
    int ExitCode = -1;
    QByteArray Output;
  };

  void SetUp() override
  {
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(QDir(Folder.path()).mkpath("sub"));
    for (const auto& [name, content] : Files) {
      QFile file(Folder.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size()) << name.toStdString();
    }
  }

  // Run in the folder, on names relative to it.
  TRun run(const QString& program, const QStringList& arguments) const
  {
    QProcess process;
    process.setWorkingDirectory(Folder.path());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
      return {};
    return {process.exitCode(), process.readAllStandardOutput()};
  }

  // Each file as a tool's list gives it: the path in the folder, the digits in upper case.
  QList<TListFileLine> expectedLines(THashAlgorithm algorithm, bool tagged, qsizetype count) const
  {
    QList<TListFileLine> lines;
    for (const auto& [name, content] : Files.first(count)) {
      lines.append({Folder.path() + "/" + name, digestOf(content, algorithm).toUpper()});
      if (tagged)
        lines.last().Algorithm = algorithm;
    }
    return lines;
  }

  QTemporaryDir Folder;
  const QList<std::pair<QString, QByteArray>> Files = {{"a b.txt", "abc"}, {"sub/c\\d\ne.bin", "x\\y\n"}};
};

TEST_F(ChecksumToolsTest, TheirListsReadWithEveryEntrysAlgorithmAndDigits)
{
  struct TToolRow {
    std::string name;
    QString program;
    QStringList options;
    // The name the tool's list goes by, which tells its algorithm when its lines do not.
    QString listName;
    THashAlgorithm algorithm;
    bool tagged;
    // OpenSSL escapes no name: only the plain file goes in.
    bool plainNamesOnly = false;
  };
  std::vector<TToolRow> rows;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    // The coreutils tools' algorithms; cksum knows no other.
    if (info.Maker != TMaker::Sha1Engine && info.Maker != TMaker::Libcrypto)
      continue;
    const QString tool = QString::fromLatin1(info.ToolName);
    const QString cksumName = QString::fromLatin1(info.CksumName);
    const QString sumsName = tool.toUpper() + "S";
    rows.push_back({tool.toStdString(), tool, {}, sumsName, info.Algorithm, false});
    const std::string cksum = "cksum -a " + cksumName.toStdString();
    rows.push_back({cksum, "cksum", {"-a", cksumName}, "CHECKSUMS", info.Algorithm, true});
    rows.push_back({cksum + " --untagged", "cksum", {"-a", cksumName, "--untagged"}, sumsName, info.Algorithm, false});
  }
  rows.push_back({"sha256sum --tag", "sha256sum", {"--tag"}, "CHECKSUMS", THashAlgorithm::SHA256, true});
  rows.push_back({"b2sum --tag", "b2sum", {"--tag"}, "CHECKSUMS", THashAlgorithm::BLAKE2b, true});
  rows.push_back({"md5sum --binary", "md5sum", {"--binary"}, "MD5SUMS", THashAlgorithm::MD5, false});
  // The fast algorithms' tools; xxhsum and rhash escape no name.
  rows.push_back({"b3sum", "b3sum", {}, "B3SUMS", THashAlgorithm::BLAKE3, false});
  for (const auto& [option, algorithm] : {std::pair{"-H2", THashAlgorithm::XXH128},
                                          {"-H1", THashAlgorithm::XXH64},
                                          {"-H0", THashAlgorithm::XXH32}}) {
    const QString list = "list." + QString::fromLatin1(AlgorithmInfo(algorithm).ExportExtension);
    rows.push_back({std::string("xxhsum ") + option, "xxhsum", {option}, list, algorithm, false, true});
    rows.push_back(
        {std::string("xxhsum --tag ") + option, "xxhsum", {"--tag", option}, "CHECKSUMS", algorithm, true, true});
  }
  // XXH3's lines are tagged: its 16 digits would read as XXH64's.
  rows.push_back({"xxhsum -H3", "xxhsum", {"-H3"}, "CHECKSUMS", THashAlgorithm::XXH3, true, true});
  rows.push_back({"rhash --sfv", "rhash", {"--sfv"}, "list.sfv", THashAlgorithm::CRC32, true, true});
  if (!QStandardPaths::findExecutable("openssl").isEmpty()) {
    for (const auto& [option, algorithm] : {std::pair{"-md5", THashAlgorithm::MD5},
                                            {"-sha1", THashAlgorithm::SHA1},
                                            {"-sha224", THashAlgorithm::SHA224},
                                            {"-sha256", THashAlgorithm::SHA256},
                                            {"-sha384", THashAlgorithm::SHA384},
                                            {"-sha512", THashAlgorithm::SHA512},
                                            {"-blake2b512", THashAlgorithm::BLAKE2b}})
      rows.push_back(
          {std::string("openssl dgst ") + option, "openssl", {"dgst", option}, "digests.txt", algorithm, true, true});
  }

  for (const TToolRow& row : rows) {
    const qsizetype count = row.plainNamesOnly ? 1 : Files.size();
    QStringList arguments = row.options;
    for (const auto& [name, content] : Files.first(count))
      arguments.append(name);
    const TRun result = run(row.program, arguments);
    ASSERT_EQ(result.ExitCode, 0) << row.name;

    TListFileReader reader(Folder.path(), ListNameForm(row.listName).TieBreak, AlgorithmFromListName(row.listName));
    QList<TListFileLine> lines = reader.Read(result.Output);
    lines += reader.Finish();
    EXPECT_EQ(shown(lines), shown(expectedLines(row.algorithm, row.tagged, count)))
        << row.name << ": " << result.Output.toStdString();
    for (const TListFileLine& line : lines)
      EXPECT_EQ(shown(LineAlgorithm(line, AlgorithmFromListName(row.listName), THashAlgorithm::SHA1)),
                shown(row.algorithm))
          << row.name << ": " << shown(line.Path);
  }
}

TEST_F(ChecksumToolsTest, TheyCheckTheListsWrittenInTheirForms)
{
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    const QString tool = QString::fromLatin1(info.ToolName);
    const bool coreutils = info.Maker == TMaker::Sha1Engine || info.Maker == TMaker::Libcrypto;
    // xxhsum and rhash read no escaped name.
    const qsizetype count = coreutils || info.Algorithm == THashAlgorithm::BLAKE3 ? Files.size() : 1;
    QList<TListFileLine> lines;
    for (const auto& [name, content] : Files.first(count))
      lines.append({name, digestOf(content, info.Algorithm).toUpper(), info.Algorithm});
    // b3sum and rhash take no --strict; rhash tells each file in words of its own.
    const auto check = [this, &tool, count](const QByteArray& list, const QString& listName, const QString& program,
                                            const std::string& form) {
      QFile file(Folder.filePath(listName));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(list) == list.size());
      file.close();
      const bool strict = program != "rhash" && program != "b3sum";
      const TRun result = run(program, strict ? QStringList{"-c", "--strict", listName} : QStringList{"-c", listName});
      EXPECT_EQ(result.ExitCode, 0) << program.toStdString() << " on " << tool.toStdString() << "'s " << form
                                    << " list:\n"
                                    << list.toStdString() << result.Output.toStdString();
      if (program != "rhash") {
        EXPECT_EQ(result.Output.count(": OK\n"), count) << result.Output.toStdString();
      }
    };
    const QString listName = "list." + QString::fromLatin1(info.ExportExtension);
    check(EncodeSumFile(lines), listName, tool, "own");
    // b3sum reads no tagged line.
    if (info.Algorithm == THashAlgorithm::BLAKE3)
      continue;
    check(EncodeTaggedFile(lines), "list", tool, "tagged");
    if (coreutils)
      check(EncodeTaggedFile(lines), "list", "cksum", "tagged");
  }
}

} // namespace

namespace {

// SFV's lines: a name that may hold blanks, then the CRC32's 8 digits ending the line; ";" comments.
TEST(ListFileCodec, SfvFilesAreReadByTheirName)
{
  const QByteArray bytes = "; Generated by a tool\r\n"
                           ";            3  01:37.34 2026-12-18 a b.txt\r\n"
                           "a b.txt 352441C2\r\n"
                           "sub/tabbed\t352441c2  \r\n"
                           "  lead 352441C2\r\n"
                           "two  blanks  352441C2\n"
                           "\n"
                           "short 352441C\n"
                           "glued352441C2\n"
                           "bad 352441CG\n"
                           "/abs/x.bin 00000000\n";
  TListFileReader reader("/dl", ListNameForm("x.SFV").TieBreak, AlgorithmFromListName("x.SFV"));
  QList<TListFileLine> lines = reader.Read(bytes);
  lines += reader.Finish();
  const auto crc = THashAlgorithm::CRC32;
  EXPECT_EQ(shown(lines), shown(QList<TListFileLine>{{"/dl/a b.txt", "352441C2", crc},
                                                     {"/dl/sub/tabbed", "352441C2", crc},
                                                     {"/dl/  lead", "352441C2", crc},
                                                     {"/dl/two  blanks", "352441C2", crc},
                                                     {"/abs/x.bin", "00000000", crc}}));
  EXPECT_EQ(reader.SkippedLines(), (QList<qsizetype>{8, 9, 10}));
  // Named otherwise, the same lines are no list of the tools'.
  EXPECT_TRUE(DecodeListFile("a b.txt 352441C2\n").isEmpty());
}

// SFV's comments tell an SFV file under any name, as rhash reads one; without them only its name
// does; and no list of another form is taken for SFV's.
TEST(ListFileCodec, SfvFilesAreToldByTheirCommentsAndOtherListsNeverAre)
{
  const QByteArray hex = Hex.toLatin1();
  const auto crc = THashAlgorithm::CRC32;
  QByteArray rhashComments = "; Generated by RHash v1.4.3 on 2026-12-18 at 07:18.55\n;\n";
  for (int i = 0; i < 1200; ++i)
    rhashComments += ";            1  07:18.55 2026-12-18 f" + QByteArray::number(i) + "\n";
  const struct {
    const char* name;
    const char* listName;
    QByteArray bytes;
    TLinesForm form;
    QList<TListFileLine> lines;
    QList<qsizetype> skipped;
  } cases[] = {
      {"a header tells SFV", "list-crc32.txt", "; Generated by Velmora\na b.txt 352441C2\n", TLinesForm::Sfv,
       {{"/dl/a b.txt", "352441C2", crc}}, {}},
      {"so do more comments than lines wait", "list", rhashComments + "a, b.txt 352441C2\n", TLinesForm::Sfv,
       {{"/dl/a, b.txt", "352441C2", crc}}, {}},
      {"a list of nothing but SFV's comments is SFV's", "list.txt", "; Generated by Velmora\n", TLinesForm::Sfv, {},
       {}},
      {"without them, SFV's lines are in no form", "list.txt", "a b.txt 352441C2\n", TLinesForm::Undecided, {}, {1}},
      {"in a list named as SFV's, \"#\" begins a name", "x.sfv", "#1 a.mp3 352441C2\n", TLinesForm::Sfv,
       {{"/dl/#1 a.mp3", "352441C2", crc}}, {}},
      {"a note whose last word is 8 digits is no SFV line", "list.txt", "Release 20240101\n" + hex + "  a\n",
       TLinesForm::Tools, {{"/dl/a", HEX}}, {1}},
      {"nor in a list named as the tools name theirs", "SHA256SUMS", "Release 20240101\n" + hex + "  a\n",
       TLinesForm::Tools, {{"/dl/a", HEX}}, {1}},
      {"the tools' lines named as SFV's are the tools'", "x.sfv", hex + "  a\n", TLinesForm::Tools, {{"/dl/a", HEX}},
       {}},
      {"the program's lines named as SFV's are the program's", "x.sfv", "/a,CRC32:352441C2\r\n/b,\r\n",
       TLinesForm::Velmora, {{"/a", "352441C2", crc}, {"/b", ""}}, {}},
      {"a \";\" line of the program's with a checksum is the program's", "list.txt",
       ";a," + HEX.toLatin1() + "\r\n", TLinesForm::Velmora, {{"/dl/;a", HEX}}, {}},
      {"a \";\" note with a comma waits, and is the program's line then", "list.txt",
       "; made by hand, today\r\n/a," + HEX.toLatin1() + "\r\n", TLinesForm::Velmora,
       {{"/dl/; made by hand", " today"}, {"/a", HEX}}, {}},
      {"a \";\" note among the tools' lines is improperly formatted", "list.txt", "; note\n" + hex + "  a\n",
       TLinesForm::Tools, {{"/dl/a", HEX}}, {1}},
  };
  for (const auto& row : cases) {
    for (const qsizetype size : {3, 1 << 16}) {
      const TListNameForm named = ListNameForm(row.listName);
      TListFileReader reader("/dl", named.TieBreak, named.Algorithm);
      EXPECT_EQ(shown(readInBlocks(reader, row.bytes, size)), shown(row.lines)) << row.name;
      EXPECT_EQ(reader.SkippedLines(), row.skipped) << row.name;
      EXPECT_EQ(reader.Form(), row.form) << row.name;
    }
  }
}

} // namespace
