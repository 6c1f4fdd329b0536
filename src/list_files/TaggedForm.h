// The tagged form: "SHA256 (<name>) = <hex>" as cksum and the *sum tools' --tag write it, and
// OpenSSL's "SHA2-256(<name>)= <hex>"; names escaped as in the untagged form (ToolLines.h).
#pragma once

#include "list_files/ListFileForm.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// A tagged line, its digits as many as its tag's algorithm's digest has; the blanks around the "="
// may be any, as the coreutils checkers read them. The tag is the table's or a name OpenSSL prints.
bool ReadTaggedLine(QStringView line, QString* owner, TLineReading& reading, TListFileLine& out);
// "<tag> (<path>) = <hex in lower case>"; false for a checksum that is not the algorithm's digest.
bool WriteTaggedLine(const TLineToWrite& line, QByteArray& out);
