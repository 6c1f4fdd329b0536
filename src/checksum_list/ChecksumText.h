// A file's checksum as a value, and a checksum cell of the list. The texts a user reads for them
// ("ERROR", "Not exists", "Calculating...") are those of text/CellTexts.h.
#pragma once

#include "hashing/HashAlg_U.h"
#include "hashing/HashAlgorithm.h"
#include "text/CellTexts.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// What hashing one file gave: its digest, or why there is none.
struct TChecksumResult {
  enum class TKind : std::uint8_t { Digest, NotFound, Unreadable };

  TKind Kind = TKind::Unreadable;
  THashDigest Digest{};
  // How many bytes of Digest hold the digest.
  int DigestBytes = 20;
  // Why there is no digest: an errno value or one of hashing/RegularFileOpen.h; 0 when not known.
  int Error = 0;
  // The digest is of this algorithm, not the target's own: one of the others its digits may be of
  // (THashTarget::Otherwise), which the file matched.
  std::optional<THashAlgorithm> ByOtherwise = std::nullopt;

  static TChecksumResult Unreadable() { return {}; }
  static TChecksumResult NotFound() { return {TKind::NotFound, {}, 0, 0}; }
};

// A checksum cell as the list holds it. A digest of 40 hexadecimal digits of one case is kept as its
// 20 bytes and the texts the program writes itself as a kind, so a verified list of a million
// entries holds no text for them at all; the longer digests of other algorithms are kept as their
// bytes on the heap, and any other text (an imported list may hold anything behind its last comma)
// as it is. Text() gives back exactly the text it was made from.
class TChecksumText {
public:
  TChecksumText() noexcept = default;
  explicit TChecksumText(QStringView text);
  explicit TChecksumText(const QString& text);
  explicit TChecksumText(const TChecksumResult& result) noexcept;
  TChecksumText(const TChecksumText& other);
  TChecksumText(TChecksumText&& other) noexcept;
  TChecksumText& operator=(TChecksumText other) noexcept;
  ~TChecksumText();

  static TChecksumText Calculating() noexcept;

  QString Text() const;
  bool IsEmpty() const { return FKind == TKind::Empty; }
  bool IsDigest() const { return FKind == TKind::Digest || FKind == TKind::LowerDigest || isLongDigest(); }
  bool IsNotExists() const { return FKind == TKind::NotExists; }
  bool IsError() const { return FKind == TKind::Error; }
  // True for a cell that holds what hashing gave or a list said, not a passing state.
  bool IsResult() const { return FKind != TKind::Empty && FKind != TKind::Calculating; }
  // Digests are equal whatever the case of their digits; other texts only when they are the same.
  bool operator==(const TChecksumText& other) const;
  // True when Text() of both is the same, letter case included.
  bool IsSameText(const TChecksumText& other) const;

private:
  // A digest written in lower case is kept as its bytes too, and given back in lower case.
  enum class TKind : std::uint8_t {
    Empty,
    Digest,
    LongDigest,
    NotExists,
    Error,
    Calculating,
    Other,
    LowerDigest,
    LowerLongDigest
  };
  static constexpr int DigestBytes = 20;

  // Other text and long digests (a length byte, then the digest) live on the heap; the pointer is
  // kept in the digest's bytes.
  QString* other() const;
  unsigned char* longDigest() const;
  void setLongDigest(const unsigned char* bytes, int size, bool lower);
  bool isLongDigest() const { return FKind == TKind::LongDigest || FKind == TKind::LowerLongDigest; }
  void release() noexcept;
  // Takes the text, held as Whole itself where Whole is given and the text must be kept as it is.
  void take(QStringView text, const QString* whole);

  unsigned char FBytes[DigestBytes] = {};
  TKind FKind = TKind::Empty;
};
