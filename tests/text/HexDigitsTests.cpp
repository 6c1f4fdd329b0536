// Digits of a digest: where a run of hexadecimal digits ends, at every position of a line.
#include "text/HexDigits.h"

#include <gtest/gtest.h>

namespace {

TEST(HexDigits, TheRunEndsAtTheFirstCharacterThatIsNoDigit)
{
  // Each just outside a range, a letter of no digit, or one that only looks like a digit.
  const char16_t notDigits[] = {u'/', u':', u'@', u'G', u'`', u'g', u' ', 0x10, 0x0130, 0xFF10, 0xFF21, 0x0660, 0xD800};
  const QString digits = QStringLiteral("0123456789abcdefABCDEF0123456789abcdef");
  for (qsizetype length = 0; length <= digits.size(); ++length) {
    const QString run = digits.left(length);
    EXPECT_EQ(HexDigitsAtStart(run), length);
    EXPECT_EQ(IsHexDigits(run), length > 0);
    for (qsizetype at = 0; at < length; ++at) {
      for (const char16_t notDigit : notDigits) {
        QString line = run;
        line[at] = QChar(notDigit);
        EXPECT_EQ(HexDigitsAtStart(line), at) << length << " " << at << " " << int(notDigit);
        EXPECT_FALSE(IsHexDigits(line));
      }
    }
  }
}

TEST(HexDigits, EachDigitHasItsValueInEitherCase)
{
  const QString digits = QStringLiteral("0123456789abcdef");
  for (int value = 0; value < 16; ++value) {
    EXPECT_EQ(HexDigitValue(digits[value]), value);
    EXPECT_EQ(HexDigitValue(digits[value].toUpper()), value);
  }
  for (const char16_t notDigit : {u'/', u':', u'@', u'G', u'`', u'g', char16_t(0x10), char16_t(0xFF10)})
    EXPECT_EQ(HexDigitValue(QChar(notDigit)), -1) << int(notDigit);
}

TEST(HexDigits, UpperCaseTouchesOnlyLetters)
{
  EXPECT_EQ(UpperCaseHexDigits(u"09afAF"), QStringLiteral("09AFAF"));
  EXPECT_EQ(UpperCaseHexDigits(u""), QString());
}

} // namespace
