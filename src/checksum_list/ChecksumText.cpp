#include "checksum_list/ChecksumText.h"

#include <cstring>
#include <utility>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

int upperHexValue(QChar c)
{
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9')
    return u - u'0';
  if (u >= u'A' && u <= u'F')
    return u - u'A' + 10;
  return -1;
}

QString hexText(const unsigned char* bytes, int size)
{
  QString text(2 * size, Qt::Uninitialized);
  QChar* out = text.data();
  for (int i = 0; i < size; ++i) {
    *out++ = QLatin1Char(HexDigits[bytes[i] >> 4]);
    *out++ = QLatin1Char(HexDigits[bytes[i] & 0xF]);
  }
  return text;
}

// The bytes of a digest given as upper-case hexadecimal digits of an algorithm's length.
bool upperHexBytes(QStringView text, unsigned char* bytes)
{
  if (!AlgorithmFromDigitCount(static_cast<std::size_t>(text.size())))
    return false;
  for (qsizetype i = 0; i < text.size() / 2; ++i) {
    const int high = upperHexValue(text[2 * i]);
    const int low = upperHexValue(text[2 * i + 1]);
    if (high < 0 || low < 0)
      return false;
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

} // namespace

TChecksumText::TChecksumText(QStringView text)
{
  if (text.isEmpty())
    return;
  unsigned char bytes[sizeof(THashDigest)];
  if (text.size() <= 2 * qsizetype(sizeof bytes) && upperHexBytes(text, bytes)) {
    if (text.size() == 2 * DigestBytes) {
      std::memcpy(FBytes, bytes, DigestBytes);
      FKind = TKind::Digest;
    } else {
      setLongDigest(bytes, static_cast<int>(text.size() / 2));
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
    QString* const copy = new QString(text.toString());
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
        setLongDigest(result.Digest.data(), result.DigestBytes);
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
  } else if (FKind == TKind::LongDigest) {
    setLongDigest(other.longDigest() + 1, other.longDigest()[0]);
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
  else if (FKind == TKind::LongDigest)
    delete[] longDigest();
}

unsigned char* TChecksumText::longDigest() const
{
  unsigned char* bytes = nullptr;
  std::memcpy(&bytes, FBytes, sizeof bytes);
  return bytes;
}

void TChecksumText::setLongDigest(const unsigned char* bytes, int size)
{
  unsigned char* const copy = new unsigned char[static_cast<std::size_t>(size) + 1];
  copy[0] = static_cast<unsigned char>(size);
  std::memcpy(copy + 1, bytes, static_cast<std::size_t>(size));
  std::memcpy(FBytes, &copy, sizeof copy);
  FKind = TKind::LongDigest;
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
    return hexText(FBytes, DigestBytes);
  case TKind::LongDigest:
    return hexText(longDigest() + 1, longDigest()[0]);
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

bool TChecksumText::operator==(const TChecksumText& other) const
{
  if (FKind != other.FKind)
    return false;
  if (FKind == TKind::Other)
    return *this->other() == *other.other();
  if (FKind == TKind::LongDigest)
    return longDigest()[0] == other.longDigest()[0] &&
           std::memcmp(longDigest() + 1, other.longDigest() + 1, longDigest()[0]) == 0;
  return FKind != TKind::Digest || std::memcmp(FBytes, other.FBytes, sizeof FBytes) == 0;
}
