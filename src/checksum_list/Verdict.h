// What a check found for one file: the one rule that the window's summary, F3 and the shell share.
#pragma once

#include "checksum_list/ChecksumText.h"

#include <QStringView>

#include <optional>

class TChecksumEntry;

enum class TVerdict { Unchanged, Changed, NotFound, Unreadable, New };

// The verdict on a file whose reference checksum was Reference and that now gives Current; none
// while Current holds no result yet (empty, or being calculated). A file with no reference to
// compare with is New, whatever its checksum: nothing was verified.
std::optional<TVerdict> VerdictOf(const TChecksumText& reference, const TChecksumText& current);

// The verdict on an entry of the list: its reference against its current checksum.
std::optional<TVerdict> EntryVerdict(const TChecksumEntry& entry);

// True for the verdicts a user looks for after a run: changed, not found or unreadable.
bool IsTrouble(TVerdict verdict);

// The shell's word for a verdict: OK, CHANGED, NOT FOUND, ERROR (as the list's cell reads), NEW.
QStringView VerdictWord(TVerdict verdict);
