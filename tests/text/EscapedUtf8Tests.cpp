// File names and list files as bytes: every byte sequence survives text and comes back whole.
#include "text/EscapedUtf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace {

QString units(std::u16string_view text)
{
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

QByteArray bytes(std::string_view raw)
{
  return QByteArray(raw.data(), qsizetype(raw.size()));
}

std::string shown(const QString& value)
{
  std::string out;
  for (const QChar c : value) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "%04X ", unsigned(c.unicode()));
    out += unit;
  }
  return out;
}

std::string shown(const QByteArray& raw)
{
  return raw.toHex(' ').toStdString();
}

TEST(EscapedUtf8, DecodesAndEncodesBackToTheSameBytes)
{
  const struct {
    const char* name;
    QByteArray bytes;
    QString text;
  } cases[] = {
      {"ASCII", bytes("/tmp/a b,c.txt"), units(u"/tmp/a b,c.txt")},
      {"valid UTF-8 of every length", bytes("\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80"), units(u"é文😀")},
      {"a Latin-1 byte alone", bytes("caf\xE9.txt"), units(u"caf\xDCE9.txt")},
      {"the lowest and highest bytes that are not UTF-8", bytes("\x80\xFF"), units(u"\xDC80\xDCFF")},
      {"a byte that is not UTF-8 inside valid UTF-8", bytes("\xC3\xA9\xE9\xC3\xA9"), units(u"é\xDCE9é")},
      {"a lead byte without its continuation", bytes("\xE6\x96."), units(u"\xDCE6\xDC96.")},
      {"a sequence cut short at the end", bytes("a\xF0\x9F\x98"), units(u"a\xDCF0\xDC9F\xDC98")},
      {"a continuation byte alone", bytes("\x9F"), units(u"\xDC9F")},
      {"overlong slash", bytes("\xC0\xAF"), units(u"\xDCC0\xDCAF")},
      {"overlong three-byte form", bytes("\xE0\x80\xAF"), units(u"\xDCE0\xDC80\xDCAF")},
      {"overlong four-byte form", bytes("\xF0\x80\x80\xAF"), units(u"\xDCF0\xDC80\xDC80\xDCAF")},
      {"an encoded high surrogate", bytes("\xED\xA0\x80"), units(u"\xDCED\xDCA0\xDC80")},
      {"an encoded escape", bytes("\xED\xB3\xA9"), units(u"\xDCED\xDCB3\xDCA9")},
      {"above U+10FFFF", bytes("\xF4\x90\x80\x80"), units(u"\xDCF4\xDC90\xDC80\xDC80")},
      {"the highest code point", bytes("\xF4\x8F\xBF\xBF"), units(u"\xDBFF\xDFFF")},
      {"a Windows-1252 list without a mark", bytes("C:\\\x80\xE9\x9F.txt,ABC\r\n"),
       units(u"C:\\\xDC80\xDCE9\xDC9F.txt,ABC\r\n")},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(shown(DecodeEscapedUtf8(row.bytes)), shown(row.text)) << row.name;
    EXPECT_EQ(shown(EncodeEscapedUtf8(row.text)), shown(row.bytes)) << row.name;
  }
}

TEST(EscapedUtf8, EveryByteAloneComesBack)
{
  for (int byte = 0; byte < 256; ++byte) {
    const QByteArray one(1, char(byte));
    const QString text = DecodeEscapedUtf8(one);
    ASSERT_EQ(text.size(), 1) << byte;
    EXPECT_EQ(text.at(0).unicode(), byte < 0x80 ? byte : 0xDC00 + byte) << byte;
    EXPECT_EQ(EncodeEscapedUtf8(text), one) << byte;
  }
}

TEST(EscapedUtf8, RandomBytesComeBack)
{
  std::mt19937 rng(20261215);
  for (int round = 0; round < 2000; ++round) {
    QByteArray raw(std::uniform_int_distribution<int>(0, 24)(rng), Qt::Uninitialized);
    for (char& c : raw) {
      // Bytes around the UTF-8 boundaries more often than chance would give them.
      static constexpr unsigned char Interesting[] = {0x00, 0x2F, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF,
                                                      0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
      c = std::uniform_int_distribution<int>(0, 1)(rng) == 0
              ? char(Interesting[std::uniform_int_distribution<std::size_t>(0, std::size(Interesting) - 1)(rng)])
              : char(std::uniform_int_distribution<int>(0, 255)(rng));
    }
    ASSERT_EQ(shown(EncodeEscapedUtf8(DecodeEscapedUtf8(raw))), shown(raw)) << "round " << round;
  }
}

TEST(EscapedUtf8, LoneSurrogatesThatAreNoEscapeHaveNoBytes)
{
  EXPECT_EQ(shown(EncodeEscapedUtf8(units(u"a\xD800"
                                          u"b\xDC7F\xDD00\xDFFF\xDBFF"))),
            shown(bytes("a\xEF\xBF\xBD"
                        "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")));
}

// A long text is measured before it is encoded: its bytes, into a byte array or a string, are those of
// its pieces encoded one by one, whatever it holds and wherever a piece ends.
TEST(EscapedUtf8, ALongTextEncodesAsItsPiecesDo)
{
  // No piece ends in a high surrogate: two pieces never make a pair that neither is alone.
  const std::u16string_view pieces[] = {u"a", u"\x00E9", u"\x20AC", u"\xD83D\xDE00", u"\xDCE9", u"\xDFFF"};
  std::mt19937 rng(20261218);
  for (const qsizetype size : {4095, 4096, 4097, 70000}) {
    QString text;
    QByteArray expected;
    while (text.size() < size) {
      const QString piece = units(pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)]);
      text += piece;
      expected += EncodeEscapedUtf8(piece);
    }
    QByteArray array("before ");
    AppendEscapedUtf8(text, array);
    EXPECT_TRUE(array == "before " + expected) << size;
    std::string string = "before ";
    AppendEscapedUtf8(text, string);
    EXPECT_TRUE(string == ("before " + expected).toStdString()) << size;
  }
}

// Long runs of ASCII are converted many at a time: a byte or unit of any other kind, at any place
// in or around such a run, is converted as it is alone.
TEST(EscapedUtf8, AnyByteWithinALongAsciiRunIsConvertedAsItIsAlone)
{
  const struct {
    const char* name;
    QByteArray bytes;
  } others[] = {{"two-byte", bytes("\xC3\xA9")},      {"four-byte", bytes("\xF0\x9F\x98\x80")},
                {"Latin-1", bytes("\xE9")},           {"cut short", bytes("\xE6\x96")},
                {"DEL then 0x80", bytes("\x7F\x80")}, {"a NUL", bytes(std::string_view("\0", 1))}};
  for (const auto& other : others) {
    for (int before = 0; before <= 40; ++before) {
      for (const int after : {0, 1, 15, 16, 17, 33}) {
        const QByteArray head(before, 'a');
        const QByteArray tail(after, 'z');
        const QByteArray raw = head + other.bytes + tail;
        const QString expected = DecodeEscapedUtf8(head) + DecodeEscapedUtf8(other.bytes) + DecodeEscapedUtf8(tail);
        ASSERT_EQ(shown(DecodeEscapedUtf8(raw)), shown(expected)) << other.name << " after " << before << " bytes";
        ASSERT_EQ(shown(EncodeEscapedUtf8(expected)), shown(raw)) << other.name << " after " << before << " units";
      }
    }
  }
  // A unit just above ASCII in either half of sixteen.
  for (int at = 0; at < 32; ++at) {
    QString text(32, u'q');
    text[at] = QChar(u'\x80');
    EXPECT_EQ(EncodeEscapedUtf8(text), QByteArray(at, 'q') + "\xC2\x80" + QByteArray(31 - at, 'q')) << at;
  }
}

TEST(EscapedUtf8, ShownTextDrawsEveryLoneSurrogateAsReplacement)
{
  EXPECT_EQ(shown(ShownEscapedText(units(u"caf\xDCE9 😀 \xDC7F\xD800"))), shown(units(u"caf\xFFFD 😀 \xFFFD\xFFFD")));
}

} // namespace
