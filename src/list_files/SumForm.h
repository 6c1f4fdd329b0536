// The untagged form of md5sum, sha1sum ... b2sum: "<hex>  <name>" and LF, a name holding a
// backslash, CR or LF escaped behind a leading backslash (ToolLines.h).
#pragma once

#include "list_files/ListFileForm.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// "<hex>  <path>" or "<hex> *<path>", the digits as many as some algorithm's digest has (or, in a
// list of BLAKE2b, as any of its sizes has: `b2sum -l`); or "<hex> <path>", with one blank, when the
// list's untagged lines are all written so (Reading's Reversed says which the earlier lines were, and
// learns it from the first). The digits name no algorithm.
bool ReadSumLine(QStringView line, QString* owner, TLineReading& reading, TListFileLine& out);
// "<hex in lower case>  <path>"; false for a checksum that is not the algorithm's digest.
bool WriteSumLine(const TLineToWrite& line, QByteArray& out);

// True for digits and then a blank, escaped behind a backslash or not: a line that is no tagged one.
bool BeginsAsSumLine(QStringView line);
