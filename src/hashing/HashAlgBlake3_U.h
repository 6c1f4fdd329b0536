// The BLAKE3 hash component, over our own BLAKE3 (Blake3.h).
#pragma once

#include "HashAlg_U.h"

// Texts are hashed as the other components hash them (the low byte of each UTF-16 code unit),
// files as whole blocks, read as theirs are. The digest is 32 bytes.
class THashAlgBLAKE3 : public THashAlg {
public:
  explicit THashAlgBLAKE3(TComponent* AOwner = nullptr);

  THashDigest HashText(const std::u16string& Text) override;
  using THashAlg::HashFile;
  // On failure, a read error midway or a file that changed while it was read included, Digest keeps its bytes.
  bool HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress) override;
};
