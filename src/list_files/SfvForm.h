// SFV files, as rhash --sfv and the older tools of archives write them: "<name> <CRC32 in upper
// case>" and LF, comment lines beginning with ";".
#pragma once

#include "list_files/ListFileForm.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// "<name> <8 hexadecimal digits>": the digits are the last 8 of the line (blanks behind them are
// dropped), the name all before the blanks that end it; a name may hold blanks. The line's algorithm
// is CRC32. Names are taken relative to the list's folder.
bool ReadSfvLine(QStringView line, QString* owner, TLineReading& reading, TListFileLine& out);
// "<name> <HEX>"; false for a checksum that is not CRC32's, and for a name SFV cannot hold: one rhash
// cannot read back (ToolCanReadName), or one that begins with ";" or "#".
bool WriteSfvLine(const TLineToWrite& line, QByteArray& out);
