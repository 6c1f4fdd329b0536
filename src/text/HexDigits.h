// Hexadecimal digits, in either case: what a digest is written in.
#pragma once

#include <QString>
#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline bool IsHexDigit(QChar c)
{
  const char16_t u = c.unicode();
  // A letter's case bit set makes both cases one range.
  return char16_t(u - u'0') < 10 || char16_t((u | 0x20) - u'a') < 6;
}

// The value of a hexadecimal digit, in either case; -1 for anything else.
inline int HexDigitValue(QChar c)
{
  const char16_t u = c.unicode();
  if (char16_t(u - u'0') < 10)
    return u - u'0';
  return char16_t((u | 0x20) - u'a') < 6 ? (u | 0x20) - u'a' + 10 : -1;
}

// How many hexadecimal digits Text begins with. Every line of a list of a million files is looked
// at with this, some more than once: eight characters at a time where the processor allows.
inline qsizetype HexDigitsAtStart(QStringView text)
{
  const char16_t* const units = text.utf16();
  const qsizetype size = text.size();
  qsizetype at = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; at + 8 <= size; at += 8) {
    const __m128i units8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
    // 0-9 and a-f (either case) as distances of at most 9 and 5 from their first, unsigned.
    const __m128i digit = _mm_subs_epu16(_mm_sub_epi16(units8, _mm_set1_epi16(u'0')), _mm_set1_epi16(9));
    const __m128i letter = _mm_subs_epu16(
        _mm_sub_epi16(_mm_or_si128(units8, _mm_set1_epi16(0x20)), _mm_set1_epi16(u'a')), _mm_set1_epi16(5));
    const int hex = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(digit, zero), _mm_cmpeq_epi16(letter, zero)));
    if (hex != 0xFFFF)
      return at + __builtin_ctz(~unsigned(hex)) / 2;
  }
#endif
  while (at < size && IsHexDigit(units[at]))
    ++at;
  return at;
}

// True for a text of one or more hexadecimal digits and nothing else.
inline bool IsHexDigits(QStringView text)
{
  return !text.isEmpty() && HexDigitsAtStart(text) == text.size();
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
