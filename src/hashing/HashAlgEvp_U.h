// The hash components of the algorithms beside SHA-1, over OpenSSL's libcrypto.
#pragma once

#include "HashAlg_U.h"
#include "HashAlgorithm.h"

#include <memory>

// One algorithm of libcrypto's message digests. Texts are hashed as THashAlgSHA1 hashes them (the
// low byte of each UTF-16 code unit), files as whole blocks, read as THashAlgSHA1 reads them.
class THashAlgEvp : public THashAlg {
public:
  THashAlgEvp(THashAlgorithm Algorithm, TComponent* AOwner = nullptr);

  THashAlgorithm Algorithm() const { return FAlgorithm; }
  THashDigest HashText(const std::u16string& Text) override;
  using THashAlg::HashFile;
  bool HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress) override;

private:
  THashAlgorithm FAlgorithm;
};

// The component of an algorithm, made as its row of the table says (HashAlgorithm.h).
std::unique_ptr<THashAlg> CreateHashAlg(THashAlgorithm Algorithm);
