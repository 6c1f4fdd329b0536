// The program's own form: "path,CHECKSUM" and CR LF, UTF-8, a checksum other than SHA-1's behind its
// tag and a colon ("SHA256:").
#pragma once

#include "list_files/ListFileForm.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// False for a path that no line can hold: one with CR, LF or NUL would read back as other lines.
bool ListFileCanHold(const QString& path);

// The path before the last comma, as written; the checksum behind it, and the algorithm a tag and a
// colon before the checksum name ("SHA256:").
bool ReadVelmoraLine(QStringView line, QString* owner, TLineReading& reading, TListFileLine& out);
// Path + "," + checksum, each escape of a name's byte as that byte; the checksum of an algorithm other
// than SHA-1 behind its tag, as is a SHA-1 checksum that bare would read as tagged. A first path that
// begins as a byte-order mark does gets a UTF-8 mark before it. False for a path with CR, LF or NUL.
bool WriteVelmoraLine(const TLineToWrite& line, QByteArray& out);

// What a line tells of the program's form before its path is read: whether it is in that form (a
// comma behind a path), whether its cell is one Export writes (a digest, of the tagged algorithm or of
// any by its length, nothing yet, or a status text), and whether it is such a cell but an empty one.
// A telling cell says that a list named as the tools name theirs is in the program's form after all;
// an empty one does not, as a list of junk has many lines that end in a comma.
struct TVelmoraCell {
  bool InForm = false;
  bool Exported = false;
  bool Telling = false;
};
TVelmoraCell VelmoraCellOf(QStringView line);
