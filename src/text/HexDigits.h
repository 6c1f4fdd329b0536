// Hexadecimal digits, in either case: what a digest is written in.
#pragma once

#include <QString>
#include <QStringView>

inline bool IsHexDigit(QChar c)
{
  const char16_t u = c.unicode();
  // A letter's case bit set makes both cases one range.
  return char16_t(u - u'0') < 10 || char16_t((u | 0x20) - u'a') < 6;
}

// True for a text of one or more hexadecimal digits and nothing else. Every line of a list of a
// million files is tried with this, some more than once: it is a plain loop the compiler can widen.
inline bool IsHexDigits(QStringView text)
{
  bool all = !text.isEmpty();
  for (const QChar c : text)
    all &= IsHexDigit(c);
  return all;
}

// Hexadecimal digits in upper case, as Generate writes them; anything else is left as it is.
inline QString UpperCaseHexDigits(QStringView digits)
{
  QString upper(digits.size(), Qt::Uninitialized);
  QChar* out = upper.data();
  for (const QChar c : digits) {
    const char16_t u = c.unicode();
    *out++ = QChar(char16_t(u - u'a') < 6 ? char16_t(u - 0x20) : u);
  }
  return upper;
}
