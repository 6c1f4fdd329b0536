#pragma once

#include "hashing/HashAlgorithm.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// One line of a checksum list file: the path before the last comma, the checksum behind it.
struct TListFileLine {
  QString Path;
  QString Checksum;
  // What the line's own tag says; a line without one leaves the choice to its reader (LineAlgorithm).
  std::optional<THashAlgorithm> Algorithm = std::nullopt;

  bool operator==(const TListFileLine&) const = default;
};

// False for a path that no line can hold: one with CR, LF or NUL would read back as other lines.
bool ListFileCanHold(const QString& path);

// The forms a list is written in, one for the writer, --format and Export: the program's own
// ("path,CHECKSUM" lines), the untagged form of the algorithm's tool ("<hex>  <path>"), the tagged
// form ("SHA256 (<path>) = <hex>"). Sha1sum is the untagged form's former name.
enum class TListFileForm { Velmora, Sum, Tag, Sha1sum = Sum };

// A list file written line by line, for a list too long to be copied whole first: its bytes are
// those that EncodeListFile, EncodeSumFile or EncodeTaggedFile give for the same lines.
class TListFileWriter {
public:
  using TForm = TListFileForm;
  explicit TListFileWriter(TForm form) : FForm(form) {}
  // A line of the path, given as the name's bytes (text/EscapedUtf8.h), its checksum and the
  // algorithm that gave it. False, and nothing written, for a line the form cannot hold: a path with
  // CR, LF or NUL in the list form, a checksum that is not the algorithm's digest in the others. The
  // list form writes the checksum as EncodeListFile does.
  bool Add(QByteArrayView pathBytes, QStringView checksum, THashAlgorithm algorithm = THashAlgorithm::SHA1);
  // The bytes written since the last call.
  QByteArray TakeBytes() { return std::exchange(FBytes, QByteArray()); }
  qsizetype PendingSize() const { return FBytes.size(); }

private:
  TForm FForm;
  bool FFirst = true;
  QByteArray FBytes;
};

// The file's bytes: Path + "," + Checksum + CR LF per line, UTF-8 without a byte-order mark, each
// escape of a name's byte as that byte (text/EscapedUtf8.h); a UTF-8 mark is written only when the
// first path's bytes begin as a mark would (EF BB BF, FE FF or FF FE). The checksum of a line whose Algorithm is not
// SHA-1 (none is SHA-1) goes behind its tag and a colon ("SHA256:"), as does a SHA-1 checksum that bare would read as
// tagged. A line whose path ListFileCanHold refuses is left out.
QByteArray EncodeListFile(const QList<TListFileLine>& lines);

// The file's text: UTF-16 by its byte-order mark, else UTF-8 (behind a mark or not) with every byte
// that is not part of valid UTF-8 kept as its escape; cut at the first NUL.
QString DecodeListFileText(const QByteArray& bytes);

// Lines ended by CR, LF or CR LF; a break at the very end adds no empty line.
QList<QString> SplitListFileLines(const QString& text);

// The form a list's lines are read in: the program's own ("path,checksum"), or that of the other
// tools (md5sum ... b2sum, their tagged form, OpenSSL's), all of which a list may mix. A list is
// read in one form; until its lines tell, Undecided. Lists are written in a TListFileForm.
enum class TLinesForm { Undecided, Velmora, Tools };

// Tools for a list named as those tools name theirs ("SHA256SUMS", "B2SUMS", "CHECKSUMS", also with
// ".txt" behind; in any case), else Undecided. The name only breaks a tie: the lines decide the form.
TLinesForm ListFormFromName(const QString& fileName);

// A list file's lines as its bytes come, block by block: a list of a million lines is never held
// whole, as bytes or as text. The lines are those DecodeListFile gives for all the bytes at once.
//
// The form is decided by the first line that is in either: a line of the other tools' form, or a
// line of the program's that does not begin with "#" (in a list named as the other tools name
// theirs, NameForm Tools, only one that Export writes: a digest, nothing, "ERROR" or "Not exists").
// Lines that do not tell wait; if none ever does, they are the program's. In the other tools' form
// a line beginning with "#" is a comment, whatever it holds; in the program's, every line with a
// comma is a path and its checksum. A line of neither form is improperly formatted and gives no
// path. Relative paths of the other tools' lines are taken relative to ListFolder when one is given
// (a leading "./" dropped); the program's own lines give their paths as written. A list whose name
// tells BLAKE2b (NameAlgorithm) may hold bare digits of any of its sizes, as `b2sum -l` writes them.
class TListFileReader {
public:
  explicit TListFileReader(QString listFolder = QString(), TLinesForm nameForm = TLinesForm::Undecided,
                           std::optional<THashAlgorithm> nameAlgorithm = std::nullopt);
  // A NUL no longer ends the text: the lines after it are read, and the line holding it is
  // improperly formatted. For a checker, which must not pass lines it never read.
  void KeepLinesAfterNul();
  // Each line given is numbered (LineNumbers), for a writer that rewrites some lines of the list.
  void KeepLineNumbers() { FKeepNumbers = true; }
  // The lines that these next bytes of the file complete, in file order.
  QList<TListFileLine> Read(QByteArrayView bytes);
  // The lines left once the file has ended.
  QList<TListFileLine> Finish();
  // The numbers, from 1, of the lines read so far that are not blank, not comments ("#...") and did
  // not parse: improperly formatted ones, in file order.
  const QList<qsizetype>& SkippedLines() const { return FSkippedLines; }
  // The form the lines so far were read in.
  TLinesForm Form() const { return FForm; }
  // With KeepLineNumbers, the number of each line given since the last call, in the order given.
  QList<qsizetype> TakeLineNumbers() { return std::exchange(FNumbers, {}); }

private:
  enum class TMode { Start, Utf8Escaped, Utf16LE, Utf16BE, Ended };
  bool decideMode(bool atEnd);
  void readLines(bool atEnd, QList<TListFileLine>& lines);
  void addLine(QByteArrayView bytes, QList<TListFileLine>& lines);
  // Owner, when given, holds the text Line views, and may be taken for the line's path.
  void addText(QStringView line, QString* owner, QList<TListFileLine>& lines);
  void decideForm(TLinesForm form, QList<TListFileLine>& lines);
  void give(TListFileLine&& line, qsizetype number, QList<TListFileLine>& lines);
  void end(QList<TListFileLine>& lines);

  // A line of the program's form that does not yet tell the list's form, and its number.
  struct TUndecidedLine {
    qsizetype Number;
    bool Comment;
    TListFileLine Line;
  };
  // Beyond this many such lines, the list is taken to be in the program's form.
  static constexpr qsizetype MostUndecidedLines = 1000;

  QString FListFolder;
  TLinesForm FNameForm;
  bool FAnyBlake2bSize;
  bool FNulEndsText = true;
  bool FKeepNumbers = false;
  QList<qsizetype> FNumbers;
  TLinesForm FForm = TLinesForm::Undecided;
  // Whether the untagged lines so far had one blank behind the digits; none read yet when empty.
  std::optional<bool> FReversed;
  QList<TUndecidedLine> FUndecidedLines;
  // Bytes not yet read as lines; the first FScanned of them hold no line break.
  QByteArray FPending;
  qsizetype FScanned = 0;
  TMode FMode = TMode::Start;
  qsizetype FLineNumber = 0;
  QList<qsizetype> FSkippedLines;
};

// Every line of the file in its form (TListFileReader), in file order. A line in one of the forms
// other checksum tools write (see ReadsAsOtherToolsLine) gives its digits in upper case, a relative
// path taken relative to ListFolder, the algorithm its tag names. A line of the program's form is
// split at its last comma; a checksum cell that begins with a tag and a colon ("SHA256:") names its
// algorithm by it, and the checksum is the rest.
QList<TListFileLine> DecodeListFile(const QByteArray& bytes, const QString& listFolder = QString());

// True for a line that md5sum, sha1sum, sha224sum, sha256sum, sha384sum, sha512sum or b2sum writes
// ("<hex>  <path>", "<hex> *<path>"), one in the tagged form ("SHA256 (<path>) = <hex>", as cksum
// writes it; "BLAKE2b-512" as well) or in OpenSSL's ("SHA256(<path>)= <hex>", "SHA2-256(...)",
// "BLAKE2B-512(...)"); each of them escaped behind a leading backslash or not. A tagged line's digits
// must be as many as its algorithm's digest has.
bool ReadsAsOtherToolsLine(QStringView line);

// The algorithm a list's file name tells: "SHA256SUMS", "B2SUMS" and the like, also with ".txt"
// behind, or an extension such as ".sha256", ".sha256sum", ".md5", ".b2" or ".blake2b"; in any case.
// Only the name's last part, behind the last slash, counts.
std::optional<THashAlgorithm> AlgorithmFromListName(const QString& fileName);

// True for a file named as checksum lists are named: by AlgorithmFromListName (x.sha1, x.sha256,
// SHA256SUMS, B2SUMS), by ListFormFromName (CHECKSUMS, MD5SUMS.txt) or as cksum's lists (x.cksum).
bool IsChecksumListName(const QString& fileName);
// The program's own lists: "*.sha1".
bool IsOwnListName(const QString& fileName);
// cksum's tagged lists: "*.cksum".
bool IsTaggedListName(const QString& fileName);
// The list the algorithm's tool writes in a folder: "SHA256SUMS".
QString ToolListName(THashAlgorithm algorithm);
// The checksums published beside a file, in the order they are looked for: FILE.sha256,
// FILE.sha256sum and their kin for every algorithm, and FILE.b2.
QStringList SidecarPaths(const QString& path);

// The file dialogs' filters, as "Caption|patterns|Caption|patterns": Import's (the program's own
// lists, then every list the program reads), the save dialog's before Export picks its forms, and
// Export's: the program's own form, the untagged form of Common's tool when every entry is of that
// algorithm (SumIndex, from 1; 0 when none), and the tagged form (TagIndex).
QString OpenDialogFilter();
QString SaveDialogFilter();
struct TExportFilters {
  QString Filter;
  int SumIndex;
  int TagIndex;
};
TExportFilters ExportFilters(std::optional<THashAlgorithm> common);

// The algorithm a line's checksum is checked with, and the one to try when that one's digest is not
// the line's, for a line that cannot tell the two apart.
struct TLineAlgorithm {
  THashAlgorithm Algorithm;
  std::optional<THashAlgorithm> Otherwise;
};

// The algorithm of a line's checksum: the line's tag; else the family of the list's name
// (AlgorithmFromListName) when the checksum is a digest of a size that family has (BLAKE2b has
// every size `b2sum -l` writes); else the one whose digest has as many digits, Otherwise BLAKE2b of
// that size (bare digits do not tell which tool wrote them); else the fallback, which is also the
// algorithm of every cell that is not hexadecimal digits ("", "ERROR", "Not exists").
TLineAlgorithm LineAlgorithmOf(const TListFileLine& line, std::optional<THashAlgorithm> listAlgorithm,
                               THashAlgorithm fallback);
// LineAlgorithmOf's first choice.
THashAlgorithm LineAlgorithm(const TListFileLine& line, std::optional<THashAlgorithm> listAlgorithm,
                             THashAlgorithm fallback);

// True for as many hexadecimal digits, in either case, as the algorithm's digest has.
bool IsDigestOf(QStringView text, THashAlgorithm algorithm);

// True for 40 hexadecimal digits, in either case.
bool IsSha1Digest(QStringView text);

// A name as sha1sum prints it on a line of its own: a name holding a backslash, CR or LF gets them
// escaped as \\, \n and \r behind a leading backslash.
QString Sha1sumPrintedName(const QString& name);

// The lines as md5sum, sha1sum, ... and b2sum write them, "<hex in lower case>  <path>" and LF, by
// each line's Algorithm (none is SHA-1), a name holding a backslash, CR or LF escaped behind a leading
// backslash. A line whose checksum is not its algorithm's digest is left out.
QByteArray EncodeSumFile(const QList<TListFileLine>& lines);

// EncodeSumFile by its former name, from when every line was SHA-1's.
QByteArray EncodeSha1sumFile(const QList<TListFileLine>& lines);

// The lines in the tagged form, "<tag> (<path>) = <hex in lower case>" and LF, by each line's
// Algorithm (none is SHA-1), escaped names as in EncodeSumFile with the backslash before the tag.
// A line whose checksum is not its algorithm's digest is left out.
QByteArray EncodeTaggedFile(const QList<TListFileLine>& lines);
