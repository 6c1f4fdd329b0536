// The algorithms a list's lines name: by a tag as the table spells it, by their digits, by the list's name.
#pragma once

#include "hashing/HashAlgorithm.h"
#include "list_files/ListFileForm.h"

#include <QByteArrayView>
#include <QStringView>

#include <optional>

// The longest tag the table spells ("BLAKE2b-512"): a tag is looked for no further into a line.
constexpr qsizetype LongestTag = 11;

// The algorithm a tag names, spelled as the table spells it ("SHA256", "BLAKE2b", "BLAKE2b-512"), in its exact case.
std::optional<THashAlgorithm> AlgorithmFromTagText(QStringView tag);
// The algorithm a name that `openssl dgst` prints names ("SHA2-256", "BLAKE2b512", or a tag).
std::optional<THashAlgorithm> AlgorithmFromOpenSslText(QStringView name);
// The algorithm's tag, as the forms write it.
QByteArrayView TagBytes(THashAlgorithm algorithm);

// How many hexadecimal digits the algorithm's digest is written in.
qsizetype DigestDigitCount(THashAlgorithm algorithm);

// True for as many hexadecimal digits, in either case, as the algorithm's digest has.
bool IsDigestOf(QStringView text, THashAlgorithm algorithm);

// True for 40 hexadecimal digits, in either case.
bool IsSha1Digest(QStringView text);

// The algorithm a line's checksum is checked with, and the one to try when that one's digest is not
// the line's, for a line that cannot tell the two apart.
struct TLineAlgorithm {
  THashAlgorithm Algorithm;
  std::optional<THashAlgorithm> Otherwise;
};

// The algorithm of a line's checksum: the line's tag; else the family of the list's name
// (AlgorithmFromListName) when the checksum is a digest of a size that family has (BLAKE2b has
// every size `b2sum -l` writes); else the one whose digest has as many digits, Otherwise the next of
// BareDigitAlgorithms (bare digits do not tell which tool wrote them; the ones after it are tried
// too); else the fallback, which is also the algorithm of every cell that is not hexadecimal digits
// ("", "ERROR", "Not exists").
TLineAlgorithm LineAlgorithmOf(const TListFileLine& line, std::optional<THashAlgorithm> listAlgorithm,
                               THashAlgorithm fallback);
// LineAlgorithmOf's first choice.
THashAlgorithm LineAlgorithm(const TListFileLine& line, std::optional<THashAlgorithm> listAlgorithm,
                             THashAlgorithm fallback);
