#include "HashAlg_U.h"

std::vector<std::uint8_t> TextBytes(const std::u16string& Text)
{
  std::vector<std::uint8_t> bytes(Text.size());
  for (std::size_t k = 0; k < Text.size(); ++k)
    bytes[k] = static_cast<std::uint8_t>(Text[k] & 0xFF);
  return bytes;
}

THashAlg::THashAlg(TComponent* AOwner) : TComponent(AOwner), FDigestSize(0)
{
}

std::string THashAlg::DigestToHex(const THashDigest& Digest) const
{
  static constexpr char HexDigits[] = "0123456789ABCDEF";
  int n = FDigestSize / 8;
  if (n < 0)
    n = 0;
  if (n > static_cast<int>(Digest.size()))
    n = static_cast<int>(Digest.size());
  std::string text(static_cast<std::size_t>(n) * 2, '0');
  for (int i = 0; i < n; ++i) {
    text[2 * i] = HexDigits[Digest[i] >> 4];
    text[2 * i + 1] = HexDigits[Digest[i] & 0x0F];
  }
  return text;
}
