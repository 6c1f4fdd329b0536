#include "checksum_list/ChecksumText.h"

#include "text/HexDigits.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr char UpperHexDigits[] = "0123456789ABCDEF";
constexpr char LowerHexDigits[] = "0123456789abcdef";

// The value of a hexadecimal digit, and which case its letter is in (a digit 0-9 is of neither).
int hexValue(QChar c, bool& lower, bool& upper)
{
  const int value = HexDigitValue(c);
  if (value >= 10)
    (c.unicode() & 0x20 ? lower : upper) = true;
  return value;
}

QString hexText(const unsigned char* bytes, int size, bool lower)
{
  const char* const digits = lower ? LowerHexDigits : UpperHexDigits;
  QString text(2 * size, Qt::Uninitialized);
  QChar* out = text.data();
  for (int i = 0; i < size; ++i) {
    *out++ = QLatin1Char(digits[bytes[i] >> 4]);
    *out++ = QLatin1Char(digits[bytes[i] & 0xF]);
  }
  return text;
}

// The bytes of a digest given as hexadecimal digits of an algorithm's length, all in one case, and
// whether that case is lower; a text of mixed case is kept as text.
bool hexBytes(QStringView text, unsigned char* bytes, bool& lower)
{
  if (!AlgorithmFromDigitCount(static_cast<std::size_t>(text.size())))
    return false;
  bool upper = false;
  lower = false;
  for (qsizetype i = 0; i < text.size() / 2; ++i) {
    const int high = hexValue(text[2 * i], lower, upper);
    const int low = hexValue(text[2 * i + 1], lower, upper);
    if (high < 0 || low < 0)
      return false;
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return !(lower && upper);
}


} // namespace

TChecksumText::TChecksumText(QStringView text)
{
  take(text, nullptr);
}

TChecksumText::TChecksumText(const QString& text)
{
  take(text, &text);
}

void TChecksumText::take(QStringView text, const QString* whole)
{
  if (text.isEmpty())
    return;
  unsigned char bytes[sizeof(THashDigest)];
  bool lower = false;
  if (text.size() <= 2 * qsizetype(sizeof bytes) && hexBytes(text, bytes, lower)) {
    if (text.size() == 2 * DigestBytes) {
      std::memcpy(FBytes, bytes, DigestBytes);
      FKind = lower ? TKind::LowerDigest : TKind::Digest;
    } else {
      setLongDigest(bytes, static_cast<int>(text.size() / 2), lower);
    }
    return;
  }
  if (text == NotExistsText) {
    FKind = TKind::NotExists;
  } else if (text == ErrorText) {
    FKind = TKind::Error;
  } else if (text == CalculatingText) {
    FKind = TKind::Calculating;
  } else {
    // An imported text of megabytes is shared with the list's line, not copied.
    QString* const copy = new QString(whole != nullptr ? *whole : text.toString());
    std::memcpy(FBytes, &copy, sizeof copy);
    FKind = TKind::Other;
    return;
  }
  std::memset(FBytes, 0, sizeof FBytes);
}

TChecksumText::TChecksumText(const TChecksumResult& result) noexcept
{
  switch (result.Kind) {
  case TChecksumResult::TKind::Digest:
    if (result.DigestBytes == DigestBytes) {
      std::memcpy(FBytes, result.Digest.data(), DigestBytes);
      FKind = TKind::Digest;
    } else {
      try {
        setLongDigest(result.Digest.data(), result.DigestBytes, false);
      } catch (...) {
        FKind = TKind::Error;
      }
    }
    break;
  case TChecksumResult::TKind::NotFound:
    FKind = TKind::NotExists;
    break;
  case TChecksumResult::TKind::Unreadable:
    FKind = TKind::Error;
    break;
  }
}

TChecksumText TChecksumText::Calculating() noexcept
{
  TChecksumText text;
  text.FKind = TKind::Calculating;
  return text;
}

TChecksumText::TChecksumText(const TChecksumText& other) : FKind(other.FKind)
{
  if (FKind == TKind::Other) {
    QString* const copy = new QString(*other.other());
    std::memcpy(FBytes, &copy, sizeof copy);
  } else if (other.isLongDigest()) {
    setLongDigest(other.longDigest() + 1, other.longDigest()[0], FKind == TKind::LowerLongDigest);
  } else {
    std::memcpy(FBytes, other.FBytes, sizeof FBytes);
  }
}

TChecksumText::TChecksumText(TChecksumText&& other) noexcept : FKind(std::exchange(other.FKind, TKind::Empty))
{
  std::memcpy(FBytes, other.FBytes, sizeof FBytes);
}

TChecksumText& TChecksumText::operator=(TChecksumText other) noexcept
{
  std::swap(FKind, other.FKind);
  std::swap(FBytes, other.FBytes);
  return *this;
}

TChecksumText::~TChecksumText()
{
  release();
}

void TChecksumText::release() noexcept
{
  if (FKind == TKind::Other)
    delete other();
  else if (isLongDigest())
    delete[] longDigest();
}

unsigned char* TChecksumText::longDigest() const
{
  unsigned char* bytes = nullptr;
  std::memcpy(&bytes, FBytes, sizeof bytes);
  return bytes;
}

void TChecksumText::setLongDigest(const unsigned char* bytes, int size, bool lower)
{
  unsigned char* const copy = new unsigned char[static_cast<std::size_t>(size) + 1];
  copy[0] = static_cast<unsigned char>(size);
  std::memcpy(copy + 1, bytes, static_cast<std::size_t>(size));
  std::memcpy(FBytes, &copy, sizeof copy);
  FKind = lower ? TKind::LowerLongDigest : TKind::LongDigest;
}

QString* TChecksumText::other() const
{
  QString* text = nullptr;
  std::memcpy(&text, FBytes, sizeof text);
  return text;
}

QString TChecksumText::Text() const
{
  switch (FKind) {
  case TKind::Empty:
    break;
  case TKind::Digest:
  case TKind::LowerDigest:
    return hexText(FBytes, DigestBytes, FKind == TKind::LowerDigest);
  case TKind::LongDigest:
  case TKind::LowerLongDigest:
    return hexText(longDigest() + 1, longDigest()[0], FKind == TKind::LowerLongDigest);
  case TKind::NotExists:
    return NotExistsText.toString();
  case TKind::Error:
    return ErrorText.toString();
  case TKind::Calculating:
    return CalculatingText.toString();
  case TKind::Other:
    return *other();
  }
  return QString();
}

bool TChecksumText::IsSameText(const TChecksumText& other) const
{
  if (FKind != other.FKind)
    return false;
  return FKind == TKind::Other ? *this->other() == *other.other() : *this == other;
}

bool TChecksumText::operator==(const TChecksumText& other) const
{
  // A digest is a number: the case its digits were written in does not make it another.
  if (IsDigest() && other.IsDigest()) {
    if (isLongDigest() != other.isLongDigest())
      return false;
    if (!isLongDigest())
      return std::memcmp(FBytes, other.FBytes, sizeof FBytes) == 0;
    return longDigest()[0] == other.longDigest()[0] &&
           std::memcmp(longDigest() + 1, other.longDigest() + 1, longDigest()[0]) == 0;
  }
  if (FKind == TKind::Other || other.FKind == TKind::Other) {
    // Digits of mixed case, or of no algorithm's length, are kept as text.
    const QString text = Text();
    const QString otherText = other.Text();
    if (IsHexDigits(text) && IsHexDigits(otherText))
      return text.compare(otherText, Qt::CaseInsensitive) == 0;
    return text == otherText;
  }
  return FKind == other.FKind;
}
