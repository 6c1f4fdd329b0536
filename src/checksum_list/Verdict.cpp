#include "checksum_list/Verdict.h"

#include "checksum_list/ChecksumListModel.h"
#include "text/HexDigits.h"

qsizetype TRunCounts::Total() const
{
  qsizetype total = FMoved;
  for (const qsizetype count : FCounts)
    total += count;
  return total;
}

std::optional<TVerdict> VerdictOf(const TChecksumText& reference, const TChecksumText& current)
{
  if (!current.IsResult())
    return std::nullopt;
  if (current.IsNotExists())
    return TVerdict::NotFound;
  if (current.IsError())
    return TVerdict::Unreadable;
  if (reference.IsEmpty())
    return TVerdict::New;
  return current == reference ? TVerdict::Unchanged : TVerdict::Changed;
}

std::optional<TVerdict> VerdictOf(QStringView reference, const TChecksumResult& current)
{
  if (current.Kind == TChecksumResult::TKind::Digest && reference.size() == 2 * qsizetype(current.DigestBytes)) {
    bool digits = true;
    bool same = true;
    for (int i = 0; i < current.DigestBytes; ++i) {
      const int high = HexDigitValue(reference[2 * i]);
      const int low = HexDigitValue(reference[2 * i + 1]);
      digits = digits && high >= 0 && low >= 0;
      same = same && (high << 4 | low) == current.Digest[std::size_t(i)];
    }
    // A digest is a number, whatever the case of its digits.
    if (digits)
      return same ? TVerdict::Unchanged : TVerdict::Changed;
  }
  return VerdictOf(TChecksumText(reference), TChecksumText(current));
}

std::optional<TVerdict> EntryVerdict(const TChecksumEntry& entry)
{
  return VerdictOf(entry.Checksum(ReferenceSubItem), entry.Checksum(CurrentSubItem));
}

bool IsTrouble(TVerdict verdict)
{
  return verdict == TVerdict::Changed || verdict == TVerdict::NotFound || verdict == TVerdict::Unreadable;
}

QStringView VerdictWord(TVerdict verdict)
{
  switch (verdict) {
  case TVerdict::Unchanged:
    return u"OK";
  case TVerdict::Changed:
    return u"CHANGED";
  case TVerdict::NotFound:
    return u"NOT FOUND";
  case TVerdict::Unreadable:
    return ErrorText;
  case TVerdict::New:
    return u"NEW";
  }
  return u"";
}
