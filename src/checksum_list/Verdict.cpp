#include "checksum_list/Verdict.h"

#include "checksum_list/ChecksumListModel.h"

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
