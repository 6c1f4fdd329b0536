// The forms a list's lines are written in, and what each form gives the reader and the writer: a
// new form is one unit of its own (as VelmoraForm, SumForm, TaggedForm) and one row of ListFileForms.
#pragma once

#include "hashing/HashAlgorithm.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

// One line of a checksum list file: the path before the last comma, the checksum behind it.
struct TListFileLine {
  QString Path;
  QString Checksum;
  // What the line's own tag says; a line without one leaves the choice to its reader (LineAlgorithm).
  std::optional<THashAlgorithm> Algorithm = std::nullopt;
  // The list named the file relative to its folder, which Path now begins with (ListedFile).
  bool Relative = false;

  bool operator==(const TListFileLine&) const = default;
};

// The forms a list is written in, one for the writer, --format and Export: the program's own
// ("path,CHECKSUM" lines), the form of the algorithm's tool (for most the untagged "<hex>  <path>";
// the tagged one for XXH3, whose digits xxhsum would take for XXH64's; SFV for CRC32), the tagged
// form ("SHA256 (<path>) = <hex>"), SFV ("<path> <CRC32>").
enum class TListFileForm { Velmora, Sum, Tag, Sfv };

// The form a list's lines are read in: the program's own ("path,checksum"), that of the other
// tools (md5sum ... b2sum, b3sum, xxhsum, their tagged form, OpenSSL's), all of which a list may mix,
// or SFV's, which only a list's name tells. A list is read in one form; until its lines tell,
// Undecided. Lists are written in a TListFileForm.
enum class TLinesForm { Undecided, Velmora, Tools, Sfv };

// What a form's line reader is told of the list, and what it learns from the list's earlier lines.
struct TLineReading {
  // Whether bare digits may be of any of BLAKE2b's sizes, as in a list whose name tells BLAKE2b.
  bool AnyBlake2bSize = false;
  // Whether the untagged lines so far had one blank behind the digits; none read yet when empty.
  std::optional<bool> Reversed;
};

// A line to be written: its path as the name's bytes (text/EscapedUtf8.h), its checksum and the
// algorithm that gave it.
struct TLineToWrite {
  QByteArrayView PathBytes;
  QStringView Checksum;
  THashAlgorithm Algorithm;
  // Whether the line is the list's first; whether untagged digits have one blank behind them, not two.
  bool First = false;
  bool OneBlank = false;
};

// One form of lines, as the reader and the writer reach it, and as the shell names it.
struct TListFileFormInfo {
  TListFileForm Form;
  // As --format names it ("velmora", "sum", "tag", "sfv"), and the other name it goes by, if any:
  // "sha1sum" for sum, its name from when every line was SHA-1's.
  QStringView Name;
  QStringView Alias;
  // What its lists hold, as the help says it.
  QStringView Holds;
  // The form of lists whose lines may be in this one.
  TLinesForm ReadAs;
  // The line, when it is in this form: its path as the list names its file, its checksum, the
  // algorithm its tag names. Owner, when given, holds the text Line views, and may be taken for the
  // path (a long line is then held once); it is left as it was when the line is in another form.
  bool (*ReadLine)(QStringView line, QString* owner, TLineReading& reading, TListFileLine& out);
  // The line's bytes, without its break, appended to Out; false, and nothing appended, for a line
  // the form cannot hold.
  bool (*WriteLine)(const TLineToWrite& line, QByteArray& out);
  // What ends each line the form writes.
  QByteArrayView LineBreak;
  // The line a list in this form begins with, when its lines alone would not tell the form: SFV's
  // comment, as rhash --sfv writes one. Empty for the others.
  QByteArrayView Header;
};

// Every form, in the order of TListFileForm, which is the order a line is tried in them and the
// order the help names them.
std::span<const TListFileFormInfo> ListFileForms();
const TListFileFormInfo& ListFileFormOf(TListFileForm form);
// The form of this name or alias, in its exact case; null for none.
const TListFileFormInfo* ListFileFormNamed(QStringView name);
// The form the algorithm's own tool writes its lists in: Sum, Tag or Sfv.
TListFileForm ToolFormOf(THashAlgorithm algorithm);

// The line in one of the forms a list of Form may hold, tried in ListFileForms' order: the form that
// read it, or null when none did.
const TListFileFormInfo* ReadListLine(TLinesForm form, QStringView line, QString* owner, TLineReading& reading,
                                      TListFileLine& out);

// True for a line that md5sum, sha1sum, sha224sum, sha256sum, sha384sum, sha512sum or b2sum writes
// ("<hex>  <path>", "<hex> *<path>"), one in the tagged form ("SHA256 (<path>) = <hex>", as cksum
// writes it; "BLAKE2b-512" as well) or in OpenSSL's ("SHA256(<path>)= <hex>", "SHA2-256(...)",
// "BLAKE2B-512(...)"); each of them escaped behind a leading backslash or not. A tagged line's digits
// must be as many as its algorithm's digest has.
bool ReadsAsOtherToolsLine(QStringView line);
