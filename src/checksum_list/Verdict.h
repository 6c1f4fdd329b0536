// What a check found for one file: the one rule that the window's summary, F3 and the shell share.
#pragma once

#include "checksum_list/ChecksumText.h"

#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

class TChecksumEntry;

enum class TVerdict { Unchanged, Changed, NotFound, Unreadable, New };

// What a run found, counted one way for the window's summary and the shell's (each says it in its own
// words): files by verdict, and gone files an audit found under another name, which count under none.
class TRunCounts {
public:
  void Add(TVerdict verdict) { ++FCounts[static_cast<std::size_t>(verdict)]; }
  void AddMoved() { ++FMoved; }
  qsizetype Count(TVerdict verdict) const { return FCounts[static_cast<std::size_t>(verdict)]; }
  qsizetype Moved() const { return FMoved; }
  // Every file counted, moved ones included.
  qsizetype Total() const;

private:
  std::array<qsizetype, 5> FCounts{};
  qsizetype FMoved = 0;
};

// The verdict on a file whose reference checksum was Reference and that now gives Current; none
// while Current holds no result yet (empty, or being calculated). A file with no reference to
// compare with is New, whatever its checksum: nothing was verified.
std::optional<TVerdict> VerdictOf(const TChecksumText& reference, const TChecksumText& current);

// The same verdict on a list's checksum as written and what hashing the file gave: the shell's, for
// every line of a list. Digits of the digest's length are compared with no cell made of either.
std::optional<TVerdict> VerdictOf(QStringView reference, const TChecksumResult& current);

// The verdict on an entry of the list: its reference against its current checksum.
std::optional<TVerdict> EntryVerdict(const TChecksumEntry& entry);

// True for the verdicts a user looks for after a run: changed, not found or unreadable.
bool IsTrouble(TVerdict verdict);

// The shell's word for a verdict: OK, CHANGED, NOT FOUND, ERROR (as the list's cell reads), NEW.
QStringView VerdictWord(TVerdict verdict);
