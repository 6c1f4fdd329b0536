// A list written in one of its forms (ListFileForm.h), line by line or whole.
#pragma once

#include "hashing/HashAlgorithm.h"
#include "list_files/ListFileForm.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <utility>

// A list file written line by line, for a list too long to be copied whole first: its bytes are
// those that EncodeListFile, EncodeSumFile or EncodeTaggedFile give for the same lines.
class TListFileWriter {
public:
  using TForm = TListFileForm;
  // A form whose lines need it begins with its header line (ListFileFormInfo's Header), lines or none.
  explicit TListFileWriter(TForm form);
  // A line of the path, given as the name's bytes (text/EscapedUtf8.h), its checksum and the
  // algorithm that gave it, in the form's row of ListFileForms (Sum: the row of the algorithm's tool's
  // form, ToolFormOf). False, and nothing written, for a line the form cannot hold: a path with CR, LF
  // or NUL in the list form, a checksum that is not the algorithm's digest in the others, a name SFV
  // or the algorithm's tool cannot read back (ToolCanReadName). The list form writes the checksum as
  // EncodeListFile does.
  bool Add(QByteArrayView pathBytes, QStringView checksum, THashAlgorithm algorithm = THashAlgorithm::SHA1);
  // The bytes written since the last call.
  QByteArray TakeBytes() { return std::exchange(FBytes, QByteArray()); }
  qsizetype PendingSize() const { return FBytes.size(); }

private:
  const TListFileFormInfo* FForm;
  bool FFirst = true;
  // Whether the header of the form of the lines written so far is written.
  bool FHeaderWritten = false;
  QByteArray FBytes;
};

// The file's bytes: Path + "," + Checksum + CR LF per line, UTF-8 without a byte-order mark, each
// escape of a name's byte as that byte (text/EscapedUtf8.h); a UTF-8 mark is written only when the
// first path's bytes begin as a mark would (EF BB BF, FE FF or FF FE). The checksum of a line whose Algorithm is not
// SHA-1 (none is SHA-1) goes behind its tag and a colon ("SHA256:"), as does a SHA-1 checksum that bare would read as
// tagged. A line whose path ListFileCanHold refuses is left out.
QByteArray EncodeListFile(const QList<TListFileLine>& lines);

// The lines as each line's Algorithm's tool writes them (none is SHA-1): "<hex in lower case>  <path>"
// and LF, a name holding a backslash, CR or LF escaped behind a leading backslash where the tool
// escapes names; XXH3's tagged, CRC32's as SFV. A line the form cannot hold is left out.
QByteArray EncodeSumFile(const QList<TListFileLine>& lines);

// The lines in the tagged form, "<tag> (<path>) = <hex in lower case>" and LF, by each line's
// Algorithm (none is SHA-1), escaped names as in EncodeSumFile with the backslash before the tag.
// A line whose checksum is not its algorithm's digest is left out.
QByteArray EncodeTaggedFile(const QList<TListFileLine>& lines);
