// The SHA-1 hash component.
#pragma once

#include "HashAlgSHA1Engine_U.h"
#include "HashAlg_U.h"

#include <cstdint>
#include <functional>
#include <memory>

class THashAlgSHA1 : public THashAlg {
public:
  explicit THashAlgSHA1(TComponent* AOwner = nullptr);
  ~THashAlgSHA1() override;

  // One byte per UTF-16 code unit: its low 8 bits. Bytes 20 to 39 of the result are zero.
  THashDigest HashText(const std::u16string& Text) override;
  // FileName is a path in the file system's own bytes. Only an existing regular file is read;
  // on failure, a read error part way or a file that changed while it was read included, Digest
  // keeps its bytes.
  bool HashFile(const std::string& FileName, THashDigest& Digest) override;
  bool HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress) override;
  std::string DigestToHex(const THashDigest& Digest) const override;

private:
  std::unique_ptr<THashAlgSHA1Engine> FEngine;
};
