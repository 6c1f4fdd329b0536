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

} // namespace

TChecksumText::TChecksumText(QStringView text)
{
  if (text.isEmpty())
    return;
  if (text.size() == 2 * DigestBytes) {
    bool digest = true;
    for (int i = 0; i < DigestBytes && digest; ++i) {
      const int high = upperHexValue(text[2 * i]);
      const int low = upperHexValue(text[2 * i + 1]);
      digest = high >= 0 && low >= 0;
      FBytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    if (digest) {
      FKind = TKind::Digest;
      return;
    }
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
    std::memcpy(FBytes, result.Digest.data(), DigestBytes);
    FKind = TKind::Digest;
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
  if (FKind == TKind::Other)
    delete other();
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
  case TKind::Digest: {
    QString text(2 * DigestBytes, Qt::Uninitialized);
    QChar* out = text.data();
    for (const unsigned char byte : FBytes) {
      *out++ = QLatin1Char(HexDigits[byte >> 4]);
      *out++ = QLatin1Char(HexDigits[byte & 0xF]);
    }
    return text;
  }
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
  return FKind != TKind::Digest || std::memcmp(FBytes, other.FBytes, sizeof FBytes) == 0;
}
