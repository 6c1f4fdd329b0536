// A list's lines read from its bytes, in the form its lines tell (ListFileForm.h).
#pragma once

#include "hashing/HashAlgorithm.h"
#include "list_files/ListFileForm.h"
#include "list_files/ListFileText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// A list file's lines as its bytes come, block by block: a list of a million lines is never held
// whole, as bytes or as text. The lines are those DecodeListFile gives for all the bytes at once.
//
// The form is decided by the first line that is in either: a line of the other tools' form, or a
// line of the program's that does not begin with "#" (in a list named as the other tools name
// theirs, NameForm Tools, only one whose cell is a checksum as Export writes one: a digest, "ERROR"
// or "Not exists"; in a list named as SFV's, or after SFV's ";" comments, an SFV line first). Lines
// that do not tell wait; if none ever does, they are the program's (in a list of NameForm Tools,
// comments and improperly formatted lines, as the tools read them). In the other tools' form
// a line beginning with "#" is a comment, whatever it holds; in the program's, every line with a
// comma is a path and its checksum. A line of neither form is improperly formatted and gives no
// path. With a ListFolder, each line's path is the file it names (ListedFile), in every form;
// without one, the name as written. A list whose name tells BLAKE2b (NameAlgorithm) may hold bare
// digits of any of its sizes, as `b2sum -l` writes them.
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
  // Of those, the lines in the other form than the list's: a line of the program's form as Export
  // writes it in a list of the other tools, or one of the other tools' lines in a list of the program's.
  struct TLinesInOtherForm {
    qsizetype Count = 0;
    qsizetype First = 0;
  };
  const TLinesInOtherForm& OtherFormLines() const { return FOtherFormLines; }
  // The form the lines so far were read in.
  TLinesForm Form() const { return FForm; }
  // With KeepLineNumbers, the number of each line given since the last call, in the order given.
  QList<qsizetype> TakeLineNumbers() { return std::exchange(FNumbers, {}); }

private:
  enum class TMode { Start, Utf8Escaped, Utf16, Ended };
  bool decideMode(bool atEnd);
  void readLines(bool atEnd, QList<TListFileLine>& lines);
  void addLine(QByteArrayView bytes, QList<TListFileLine>& lines);
  // Owner, when given, holds the text Line views, and may be taken for the line's path.
  void addText(QStringView line, QString* owner, QList<TListFileLine>& lines);
  // The line read in the form decided: a line, a comment, or an improperly formatted line.
  void readInForm(QStringView line, QString* owner, qsizetype number, QList<TListFileLine>& lines);
  void decideForm(TLinesForm form, QList<TListFileLine>& lines);
  // The form lines that never told are read in.
  TLinesForm fallbackForm() const;
  // Whether a line that the list's form does not read is one of the other form's.
  bool inOtherForm(QStringView line) const;
  void give(TListFileLine&& line, qsizetype number, QList<TListFileLine>& lines);
  void end(QList<TListFileLine>& lines);

  // A line that does not yet tell the list's form, and its number.
  struct TUndecidedLine {
    qsizetype Number;
    QString Text;
  };
  // Beyond this many such lines, the list is taken to be in the program's form (in the tools' when NameForm is theirs).
  static constexpr qsizetype MostUndecidedLines = 1000;

  QString FListFolder;
  TLineReading FReading;
  TLinesForm FNameForm;
  bool FNulEndsText = true;
  bool FKeepNumbers = false;
  QList<qsizetype> FNumbers;
  TLinesForm FForm = TLinesForm::Undecided;
  QList<TUndecidedLine> FUndecidedLines;
  // Whether a line of SFV's comments (";") waited among them.
  bool FSfvComments = false;
  // Bytes not yet read as lines, behind the byte-order mark; the first FScanned of them hold no line break.
  QByteArray FPending;
  qsizetype FScanned = 0;
  TMode FMode = TMode::Start;
  TListFileEncoding FEncoding = TListFileEncoding::Utf8;
  qsizetype FLineNumber = 0;
  QList<qsizetype> FSkippedLines;
  TLinesInOtherForm FOtherFormLines;
};

// Every line of the file in its form (TListFileReader), in file order. A line in one of the forms
// other checksum tools write (see ReadsAsOtherToolsLine) gives its digits in upper case and the
// algorithm its tag names. A line of the program's form is split at its last comma; a checksum cell
// that begins with a tag and a colon ("SHA256:") names its algorithm by it, and the checksum is the
// rest. With a ListFolder, every line's path is the file it names (ListedFile). NameForm and NameAlgorithm are what the list's name
// tells, as TListFileReader takes them.
QList<TListFileLine> DecodeListFile(const QByteArray& bytes, const QString& listFolder = QString(),
                                    TLinesForm nameForm = TLinesForm::Undecided,
                                    std::optional<THashAlgorithm> nameAlgorithm = std::nullopt);
