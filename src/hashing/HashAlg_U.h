// Digest record and the base of every hash component.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The digest of one hash operation; its first DigestSize() / 8 bytes hold the digest. Room for
// the longest digest of every algorithm the program computes (SHA-512 and BLAKE2b: 64 bytes).
using THashDigest = std::array<std::uint8_t, 64>;

// The smallest component base: an optional owner that is only remembered, never used to free.
class TComponent {
public:
  explicit TComponent(TComponent* AOwner = nullptr) : FOwner(AOwner) {}
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }

private:
  TComponent* FOwner;
};

// The bytes a text is hashed as: the low 8 bits of each UTF-16 code unit, as every component hashes texts.
std::vector<std::uint8_t> TextBytes(const std::u16string& Text);

class THashAlg : public TComponent {
public:
  explicit THashAlg(TComponent* AOwner = nullptr);
  ~THashAlg() override = default;

  // Digest length in bits; fixed once construction has ended.
  int DigestSize() const { return FDigestSize; }

  // The digest of the text's characters as the algorithm defines it.
  virtual THashDigest HashText(const std::u16string& Text) = 0;
  // Told the number of bytes read so far after every read; returning false abandons the file.
  using TReadProgress = std::function<bool(std::uint64_t BytesRead)>;
  // The digest of the named file's bytes into Digest; false on any failure, Digest then untouched.
  virtual bool HashFile(const std::string& FileName, THashDigest& Digest)
  {
    return HashFile(FileName, Digest, TReadProgress());
  }
  // As HashFile; an abandoned file is a failure.
  virtual bool HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress) = 0;
  // The first DigestSize() / 8 bytes as upper-case hexadecimal digits, high half first.
  virtual std::string DigestToHex(const THashDigest& Digest) const;

protected:
  std::int32_t FDigestSize;
};
