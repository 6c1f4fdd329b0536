// Each form of lines on its own, as the reader and the writer reach it through the table of forms.
#include "list_files/ListFileCodec.h"
#include "support/QtPrinters.h"
#include "text/EscapedUtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Digits of the algorithm's size, in upper case as the reader gives the other tools' digits.
QString digitsOf(THashAlgorithm algorithm)
{
  const char pattern[] = "0123456789ABCDEF";
  QString digits;
  for (qsizetype i = 0; i < DigestDigitCount(algorithm); ++i)
    digits += QChar(pattern[(i * 7 + 3) % 16]);
  return digits;
}

std::string formName(TListFileForm form)
{
  return ListFileFormOf(form).Name.toString().toStdString();
}

// The lines a form has no room for: a line break in a name in the program's form and where the
// algorithm's tool escapes no name; in SFV, which trims the blanks around a name and takes ";" for a
// comment, those too, and any checksum but CRC32's.
bool formHolds(TListFileForm form, const QByteArray& path, THashAlgorithm algorithm)
{
  if (form == TListFileForm::Velmora)
    return ListFileCanHold(DecodeEscapedUtf8(path));
  const bool lineBreak = path.contains('\n') || path.contains('\r');
  // rhash takes a backslash for a folder's separator, drops the blanks at either end of a name, and in
  // SFV takes a line that begins with ";" or "#" for a comment.
  if (algorithm == THashAlgorithm::CRC32 &&
      (path.contains('\\') || path.startsWith(' ') || path.endsWith(' ') || path.startsWith('\t')))
    return false;
  if (form == TListFileForm::Sfv)
    return algorithm == THashAlgorithm::CRC32 && !lineBreak && !path.startsWith(';') && !path.startsWith('#');
  switch (AlgorithmInfo(algorithm).ToolNames) {
  case TToolNames::Escaped:
    return true;
  // b3sum reads no \r escape, and no name that is not UTF-8.
  case TToolNames::EscapedUtf8:
    return !path.contains('\r') && DecodeEscapedUtf8(path).toUtf8() == path;
  // xxhsum and rhash escape no name.
  case TToolNames::Unescaped:
  case TToolNames::UnescapedPlain:
    break;
  }
  return !lineBreak;
}

// A row of the table reads back the one line it writes, path, checksum and algorithm, for names each
// form has to take care of; a line another row of the same list form writes is not its own; a line it
// cannot hold adds nothing.
TEST(ListFileForm, EachFormReadsBackTheLinesItWrites)
{
  const QByteArray paths[] = {
      "a",           "/srv/with, comma.txt", "x\\y",   "# not a comment", " lead blank", "p) = q",
      "caf\xC3\xA9", "caf\xE9 not UTF-8",    "a\nb\rc",          "; not a comment", "trailing blank ",
      "a\nb",        "a\rb",                 "overlong \xC0\xAF", "surrogate \xED\xA0\x80", "\ttab"};
  for (const TListFileFormInfo& form : ListFileForms()) {
    for (const THashAlgorithmInfo& info : AllAlgorithms()) {
      for (const QByteArray& path : paths) {
        const std::string name = formName(form.Form) + ", " + std::string(info.Tag) + ", " + path.toStdString();
        const QString digits = digitsOf(info.Algorithm);
        QByteArray written;
        const bool holds = formHolds(form.Form, path, info.Algorithm);
        ASSERT_EQ(form.WriteLine({path, digits, info.Algorithm}, written), holds) << name;
        if (!holds) {
          EXPECT_TRUE(written.isEmpty()) << name;
          continue;
        }
        // One line, whatever the name holds.
        const QList<QString> lines = SplitListFileLines(DecodeEscapedUtf8(written + form.LineBreak.toByteArray()));
        ASSERT_EQ(lines.size(), 1) << name << ": " << written.toStdString();
        const QString& line = lines.first();
        TLineReading reading;
        TListFileLine read;
        ASSERT_TRUE(form.ReadLine(line, nullptr, reading, read)) << name << ": " << line.toStdString();
        EXPECT_EQ(read.Path, DecodeEscapedUtf8(path)) << name;
        EXPECT_EQ(read.Checksum, digits) << name;
        // A form may leave the algorithm to the list's name, never name another.
        if (read.Algorithm) {
          EXPECT_EQ(*read.Algorithm, info.Algorithm) << name;
        }
        EXPECT_EQ(LineAlgorithm(read, info.Algorithm, THashAlgorithm::SHA1), info.Algorithm) << name;
        for (const TListFileFormInfo& other : ListFileForms()) {
          TLineReading otherReading;
          TListFileLine otherRead;
          if (other.Form != form.Form && other.ReadAs == form.ReadAs) {
            EXPECT_FALSE(other.ReadLine(line, nullptr, otherReading, otherRead))
                << name << ", read as " << formName(other.Form);
          }
        }
      }
    }
  }
}

} // namespace
