#include "text/EscapedUtf8.h"

#include <QChar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t EscapeBase = 0xDC00;
constexpr char16_t FirstEscape = 0xDC80;
constexpr char16_t LastEscape = 0xDCFF;

bool isContinuation(unsigned char byte)
{
  return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[at], or 0; the code point in codePoint.
qsizetype validSequence(QByteArrayView bytes, qsizetype at, char32_t& codePoint)
{
  const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  qsizetype length;
  char32_t value;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size())
    return 0;
  for (qsizetype i = 1; i < length; ++i) {
    if (!isContinuation(byte(at + i)))
      return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  codePoint = value;
  return length;
}

// The ASCII bytes at the start of From, at most Size, widened to UTF-16 units in To; how many.
qsizetype widenAscii(const char* from, qsizetype size, char16_t* to)
{
  qsizetype done = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; done + 16 <= size; done += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
    if (_mm_movemask_epi8(chunk) != 0)
      break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), _mm_unpacklo_epi8(chunk, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done + 8), _mm_unpackhi_epi8(chunk, zero));
  }
#endif
  for (; done < size && static_cast<unsigned char>(from[done]) < 0x80; ++done)
    to[done] = char16_t(from[done]);
  return done;
}

// The ASCII units at the start of From, at most Size, narrowed to bytes in To; how many.
qsizetype narrowAscii(const char16_t* from, qsizetype size, char* to)
{
  qsizetype done = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  for (; done + 16 <= size; done += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + 8));
    const __m128i beyond = _mm_and_si128(_mm_or_si128(low, next), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, zero)) != 0xFFFF)
      break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + done), _mm_packus_epi16(low, next));
  }
#endif
  for (; done < size && from[done] < 0x80; ++done)
    to[done] = char(from[done]);
  return done;
}

} // namespace

QString DecodeEscapedUtf8(QByteArrayView bytes)
{
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* const begin = text.data();
  QChar* out = begin;
  const qsizetype size = bytes.size();
  qsizetype at = 0;
  while (at < size) {
    // Names are mostly ASCII: runs of it are widened many bytes at once, a line of megabytes in milliseconds.
    const qsizetype ascii = widenAscii(bytes.data() + at, size - at, reinterpret_cast<char16_t*>(out));
    out += ascii;
    at += ascii;
    if (at == size)
      break;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    char32_t codePoint = 0;
    const qsizetype length = validSequence(bytes, at, codePoint);
    if (length == 0) {
      *out++ = QChar(char16_t(EscapeBase + lead));
      ++at;
    } else if (codePoint >= 0x10000) {
      *out++ = QChar(QChar::highSurrogate(codePoint));
      *out++ = QChar(QChar::lowSurrogate(codePoint));
      at += length;
    } else {
      *out++ = QChar(char16_t(codePoint));
      at += length;
    }
  }
  // Every sequence gives at most as many UTF-16 units as it has bytes.
  text.truncate(out - begin);
  return text;
}

QByteArray EncodeEscapedUtf8(QStringView text)
{
  QByteArray bytes;
  AppendEscapedUtf8(text, bytes);
  return bytes;
}

namespace {

// Texts longer than this are measured before they are encoded: three bytes a unit, the most one may
// take, would leave twice a long ASCII name's size allocated and unused.
constexpr qsizetype LongText = 4096;

// The bytes the text encodes into.
qsizetype escapedUtf8Size(QStringView text)
{
  qsizetype bytes = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80 || (c >= FirstEscape && c <= LastEscape)) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
      bytes += 4;
      ++i;
    } else {
      // Any other character, and U+FFFD for a lone surrogate.
      bytes += 3;
    }
  }
  return bytes;
}

// The text's bytes written from Out on, which has room for them; where they end.
char* encodeEscapedUtf8(QStringView text, char* out)
{
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const qsizetype ascii = narrowAscii(text.utf16() + i, size - i, out);
    out += ascii;
    i += ascii;
    if (i == size)
      break;
    char32_t c = text[i].unicode();
    if (QChar::isSurrogate(c)) {
      if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
        c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
        ++i;
      } else if (c >= FirstEscape && c <= LastEscape) {
        *out++ = char(c - EscapeBase);
        continue;
      } else {
        c = QChar::ReplacementCharacter;
      }
    }
    if (c < 0x800) {
      *out++ = char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *out++ = char(0xE0 | (c >> 12));
      *out++ = char(0x80 | ((c >> 6) & 0x3F));
    } else {
      *out++ = char(0xF0 | (c >> 18));
      *out++ = char(0x80 | ((c >> 12) & 0x3F));
      *out++ = char(0x80 | ((c >> 6) & 0x3F));
    }
    *out++ = char(0x80 | (c & 0x3F));
  }
  return out;
}

template <typename TBytes>
void appendEscapedUtf8(QStringView text, TBytes& bytes)
{
  const std::size_t before = std::size_t(bytes.size());
  bytes.resize(before + std::size_t(text.size() > LongText ? escapedUtf8Size(text) : text.size() * 3));
  char* const end = encodeEscapedUtf8(text, bytes.data() + before);
  bytes.resize(std::size_t(end - bytes.data()));
}

} // namespace

void AppendEscapedUtf8(QStringView text, QByteArray& bytes)
{
  appendEscapedUtf8(text, bytes);
}

void AppendEscapedUtf8(QStringView text, std::string& bytes)
{
  appendEscapedUtf8(text, bytes);
}

QString ShownEscapedText(QStringView text)
{
  QString shown = text.toString();
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (!shown.at(i).isSurrogate())
      continue;
    if (shown.at(i).isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate())
      ++i;
    else
      shown[i] = QChar::ReplacementCharacter;
  }
  return shown;
}
