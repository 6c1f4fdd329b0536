// The hash components over libxxhash (XXH128, XXH3-64, XXH64, XXH32) and zlib (the CRC32 of zip
// and SFV files): fast checksums for finding accidents, not attacks.
#pragma once

#include "HashAlg_U.h"
#include "HashAlgorithm.h"

// How the maker computes one of them (HashAlgXxhash_U.cpp).
struct TFastKind;

// One of the algorithms made by TMaker::Xxhash or TMaker::Crc32. Texts are hashed as THashAlgSHA1
// hashes them (the low byte of each UTF-16 code unit), files as whole blocks, read as
// THashAlgSHA1 reads them. Digests are in the byte order their tools print them: big-endian.
class THashAlgXxhash : public THashAlg {
public:
  explicit THashAlgXxhash(THashAlgorithm Algorithm, TComponent* AOwner = nullptr);

  THashAlgorithm Algorithm() const { return FAlgorithm; }
  THashDigest HashText(const std::u16string& Text) override;
  using THashAlg::HashFile;
  bool HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress) override;

private:
  THashAlgorithm FAlgorithm;
  const TFastKind* FKind;
};
