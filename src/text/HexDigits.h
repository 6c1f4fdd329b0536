// Hexadecimal digits, in either case: what a digest is written in.
#pragma once

#include <QStringView>

#include <algorithm>

inline bool IsHexDigit(QChar c)
{
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// True for a text of one or more hexadecimal digits and nothing else.
inline bool IsHexDigits(QStringView text)
{
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), IsHexDigit);
}
