// A list file brought up to date in place of being written anew: a user's list keeps its comments,
// its order, its line breaks and every line nothing happened to, byte for byte.
#pragma once

#include "hashing/HashAlgorithm.h"
#include "list_files/ListFileForm.h"
#include "list_files/ListFileNames.h"
#include "list_files/ListFileText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <map>
#include <optional>

class TListFileUpdate {
public:
  // Original: the list's bytes as they were read; Form: the form TListFileReader read them in
  // (Undecided when no line was in one); Name: what the list's name asks for (ListNameForm).
  TListFileUpdate(QByteArray original, TLinesForm form, const TListNameForm& name = {});

  // The one form new lines are written in: that of the list's lines of a checksum, or for a list that
  // has none, the form its name asks for (the program's own when it asks for none). None when its lines
  // are in two forms (tagged and untagged): any line added would mix them.
  std::optional<TListFileForm> NewLinesForm() const { return FNewForm; }
  // Whether lines of the algorithm can be added in NewLinesForm, and read back as that algorithm's:
  // untagged digits tell an algorithm only by their count or the list's name (XXH3's read as XXH64's).
  bool CanAdd(THashAlgorithm algorithm) const;
  // The list's untagged digits were verified as Algorithm's, another of their size than the one
  // their count tells first (a b3sum list under any name): new untagged lines of it read back as the list's do.
  void TakeBareDigitsAs(THashAlgorithm algorithm) { FBareDigitsOf = algorithm; }

  // Line Number (from 1, as TListFileReader numbers its lines) is written anew for the path, given as
  // its name's bytes (text/EscapedUtf8.h), and the checksum; in the tools' form tagged or not as the
  // line was. False, and the line kept as it is, when the form cannot hold the path or the checksum.
  bool Replace(qsizetype number, QByteArrayView pathBytes, QStringView checksum, THashAlgorithm algorithm);
  // Line Number is left out.
  void Drop(qsizetype number);
  // A new line behind the others, in NewLinesForm. False, and nothing added, when CanAdd is false or
  // the form cannot hold the path or the checksum.
  bool Append(QByteArrayView pathBytes, QStringView checksum, THashAlgorithm algorithm);

  // True once anything was replaced, dropped or added.
  bool Changed() const { return !FEdits.empty() || !FAppended.isEmpty(); }
  // The list's new bytes, in its encoding (UTF-8, or UTF-16 behind its mark) and with its line break.
  QByteArray Bytes() const;

private:
  // A line to be written: its path's bytes, its checksum and their algorithm.
  struct TNewLine {
    QByteArray PathBytes;
    QString Checksum;
    THashAlgorithm Algorithm;
  };
  // The bytes of a line in the form and the list's encoding, without its break; none when the form cannot hold it.
  std::optional<QByteArray> lineBytes(const TNewLine& line, TListFileForm form) const;
  // The form of a line of the list read in its form, a line in the tools' tagged or not.
  TListFileForm lineForm(bool tagged) const;
  // A line's text, from its bytes in the list's encoding.
  QString text(QByteArrayView content) const;
  // Text of the list's encoding for UTF-8 bytes.
  QByteArray encoded(QByteArrayView utf8) const;
  // Calls HandleLine(number, content, lineBreak) for each line of the original, in order.
  template <typename LineHandler>
  void forEachOriginalLine(LineHandler handleLine) const;

  QByteArray FOriginal;
  TLinesForm FForm;
  // The list's encoding and its byte-order mark's size; 1 byte a unit for UTF-8, 2 for UTF-16.
  TListFileEncoding FEncoding = TListFileEncoding::Utf8;
  qsizetype FMarkSize = 0;
  int FUnit = 1;
  // The break the list's lines end with (CR LF, LF or CR), in its encoding; whether its last line has one.
  QByteArray FBreak;
  bool FEndsWithBreak = true;
  // The algorithm the list's name tells; the form of new lines; whether untagged lines have one blank
  // behind the digits, not two.
  std::optional<THashAlgorithm> FListAlgorithm;
  std::optional<THashAlgorithm> FBareDigitsOf;
  std::optional<TListFileForm> FNewForm;
  bool FOneBlank = false;
  // Lines replaced (what they become) or dropped (none), by number.
  std::map<qsizetype, std::optional<TNewLine>> FEdits;
  QByteArray FAppended;
};
