#include "list_files/ListFileReader.h"

#include "list_files/ListedFile.h"
#include "list_files/VelmoraForm.h"
#include "text/EscapedUtf8.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the line that goes on at From ends, as ListLineEnd tells it, found with memchr: a line of
// megabytes is searched at the speed of memory.
qsizetype byteLineEnd(const char* data, qsizetype from, qsizetype size)
{
  // Window by window: a list of CR alone is not searched to its end for an LF at every line.
  constexpr qsizetype Window = 4096;
  while (from < size) {
    const qsizetype length = std::min(Window, size - from);
    const char* const window = data + from;
    const auto* lf = static_cast<const char*>(std::memchr(window, '\n', std::size_t(length)));
    const qsizetype bound = lf ? lf - window : length;
    if (const auto* cr = static_cast<const char*>(std::memchr(window, '\r', std::size_t(bound))))
      return from + (cr - window);
    if (lf)
      return from + bound;
    from += length;
  }
  return size;
}

} // namespace

TListFileReader::TListFileReader(QString listFolder, TLinesForm nameForm, std::optional<THashAlgorithm> nameAlgorithm)
    : FListFolder(std::move(listFolder)), FReading{nameAlgorithm && IsBlake2b(*nameAlgorithm), std::nullopt},
      FNameForm(nameForm)
{
}

void TListFileReader::KeepLinesAfterNul()
{
  FNulEndsText = false;
}

QList<TListFileLine> TListFileReader::Read(QByteArrayView bytes)
{
  QList<TListFileLine> lines;
  if (FMode == TMode::Ended)
    return lines;
  FPending.append(bytes);
  if (FMode == TMode::Start && !decideMode(false))
    return lines;
  // Text in UTF-16 is rare and small: it is decoded whole at the end.
  if (FMode == TMode::Utf16)
    return lines;
  // The text ends at the first NUL, unless a NUL only spoils its line.
  const qsizetype nul =
      FNulEndsText ? FPending.indexOf('\0', std::max<qsizetype>(0, FPending.size() - bytes.size())) : -1;
  if (nul >= 0) {
    FPending.truncate(nul);
    readLines(true, lines);
    end(lines);
    return lines;
  }
  readLines(false, lines);
  return lines;
}

QList<TListFileLine> TListFileReader::Finish()
{
  QList<TListFileLine> lines;
  if (FMode == TMode::Ended)
    return lines;
  if (FMode == TMode::Start)
    decideMode(true);
  if (FMode == TMode::Utf16) {
    ForEachListLine(DecodeUtf16ListText(FPending, FEncoding, FNulEndsText),
                    [this, &lines](QStringView line) { addText(line, nullptr, lines); });
  } else {
    readLines(true, lines);
  }
  end(lines);
  return lines;
}

void TListFileReader::end(QList<TListFileLine>& lines)
{
  // Lines of no other form than the program's are the program's; but in a list named as the tools
  // name theirs, lines that never told are its comments and lines in no form (a note, junk), and so
  // in a list of nothing but SFV's comments.
  if (FForm == TLinesForm::Undecided && !FUndecidedLines.isEmpty()) {
    const bool sfvComments = std::all_of(FUndecidedLines.begin(), FUndecidedLines.end(),
                                         [](const TUndecidedLine& waiting) { return waiting.Text.startsWith(u';'); });
    decideForm(FNameForm == TLinesForm::Undecided && sfvComments ? TLinesForm::Sfv : fallbackForm(), lines);
  }
  FPending = QByteArray();
  FMode = TMode::Ended;
}

bool TListFileReader::decideMode(bool atEnd)
{
  // The byte-order mark, once enough of the file's start is there to tell.
  const TByteOrderMark mark = ByteOrderMarkOf(FPending);
  if (mark.Size == 0 && !atEnd && MayBecomeByteOrderMark(FPending))
    return false;
  // A UTF-8 list reads the same behind its mark as without one.
  FPending.remove(0, mark.Size);
  FEncoding = mark.Encoding;
  FMode = FEncoding == TListFileEncoding::Utf8 ? TMode::Utf8Escaped : TMode::Utf16;
  return true;
}

void TListFileReader::readLines(bool atEnd, QList<TListFileLine>& lines)
{
  // A CR that ends the bytes so far waits for the next byte, which may be its LF.
  const char* const data = FPending.constData();
  const auto unitAt = [data](qsizetype at) { return data[at]; };
  const qsizetype size = FPending.size();
  qsizetype start = 0;
  qsizetype scanned = std::min(FScanned, size);
  FScanned = 0;
  while (start < size) {
    const qsizetype end = byteLineEnd(data, std::max(start, std::exchange(scanned, 0)), size);
    if (!atEnd && (end == size || (data[end] == '\r' && end + 1 == size))) {
      // A very long line is not searched again from its start with every block.
      FScanned = end - start;
      break;
    }
    addLine(QByteArrayView(data + start, end - start), lines);
    start = ListLineNext(unitAt, end, size);
  }
  FPending.remove(0, start);
  // What a long line took is given back once it is read.
  if (FPending.capacity() > 4 * 1024 * 1024 && FPending.size() < FPending.capacity() / 4)
    FPending.squeeze();
}

void TListFileReader::addLine(QByteArrayView bytes, QList<TListFileLine>& lines)
{
  // CR, LF and NUL are never part of a longer UTF-8 sequence: each line decodes as it would within
  // the whole text.
  QString text = DecodeEscapedUtf8(bytes);
  // A long line's path is cut out of its text in place: a line of 100 MB is held once, not twice.
  constexpr qsizetype LongLine = 64 * 1024;
  addText(text, text.size() > LongLine ? &text : nullptr, lines);
}

TLinesForm TListFileReader::fallbackForm() const
{
  if (FNameForm == TLinesForm::Tools || FNameForm == TLinesForm::Sfv)
    return FNameForm;
  return FSfvComments ? TLinesForm::Sfv : TLinesForm::Velmora;
}

void TListFileReader::addText(QStringView line, QString* owner, QList<TListFileLine>& lines)
{
  ++FLineNumber;
  // Blank lines are meant to be skipped; a form feed or a no-break space makes no line blank, as the
  // other checkers read them.
  if (std::all_of(line.begin(), line.end(), IsLineBlank))
    return;
  if (FForm != TLinesForm::Undecided) {
    readInForm(line, owner, FLineNumber, lines);
    return;
  }
  // The form is not known yet: the first line in one form decides it. A "#" line of the program's
  // form ("# made by hand, for a and b") waits to see which form follows, and so does any line of
  // the program's form that Export would not write in a list named as the other tools name theirs,
  // and a ";" line, which is SFV's comment (rhash writes a few before the first line of an SFV file).
  const bool hashComment = line.startsWith(u'#');
  const bool sfvComment = line.startsWith(u';');
  const bool nul = line.contains(QChar(u'\0'));
  TListFileLine parsed;
  // SFV's lines, "name CRC32", are tried first where its name or its comments tell of SFV.
  if (!sfvComment && !nul && (FNameForm == TLinesForm::Sfv || FSfvComments) &&
      ReadListLine(TLinesForm::Sfv, line, owner, FReading, parsed)) {
    decideForm(TLinesForm::Sfv, lines);
    give(std::move(parsed), FLineNumber, lines);
    return;
  }
  if (!nul && ReadListLine(TLinesForm::Tools, line, owner, FReading, parsed)) {
    decideForm(TLinesForm::Tools, lines);
    give(std::move(parsed), FLineNumber, lines);
    return;
  }
  const TVelmoraCell cell = nul ? TVelmoraCell() : VelmoraCellOf(line);
  const bool velmora = cell.InForm;
  const bool tieBroken = FNameForm == TLinesForm::Tools || FNameForm == TLinesForm::Sfv || sfvComment;
  if (velmora && !hashComment && (!tieBroken || cell.Telling)) {
    decideForm(TLinesForm::Velmora, lines);
    readInForm(line, owner, FLineNumber, lines);
    return;
  }
  // A "#" line of no comma is a comment in the tools' form and in the program's; a line of no form is in none.
  if (!sfvComment && !velmora && !(hashComment && nul)) {
    if (!hashComment)
      FSkippedLines.append(FLineNumber);
    return;
  }
  // So many lines that tell nothing: the form the name tells, or SFV's after its comments, or the program's.
  if (FUndecidedLines.size() >= MostUndecidedLines) {
    decideForm(fallbackForm(), lines);
    readInForm(line, owner, FLineNumber, lines);
    return;
  }
  FSfvComments = FSfvComments || sfvComment;
  // A long line that waits is held once: its own text is taken.
  const bool whole = owner && line.data() == owner->constData() && line.size() == owner->size();
  FUndecidedLines.append({FLineNumber, whole ? std::move(*owner) : line.toString()});
}

void TListFileReader::readInForm(QStringView line, QString* owner, qsizetype number, QList<TListFileLine>& lines)
{
  // In the tools' forms a comment is one whatever it holds; in the program's, a path may begin with "#".
  const bool comment = line.startsWith(FForm == TLinesForm::Sfv ? u';' : u'#');
  if (comment && FForm != TLinesForm::Velmora)
    return;
  // A NUL is part of no name and no checksum: a list read past one has its line improperly formatted.
  const bool nul = line.contains(QChar(u'\0'));
  TListFileLine parsed;
  const bool parses = !nul && ReadListLine(FForm, line, owner, FReading, parsed);
  if (parses) {
    give(std::move(parsed), number, lines);
  } else if (!comment || nul) {
    FSkippedLines.append(number);
    if (!nul && inOtherForm(line) && (FOtherFormLines.Count++ == 0 || number < FOtherFormLines.First))
      FOtherFormLines.First = number;
  }
}

bool TListFileReader::inOtherForm(QStringView line) const
{
  // Tried on a copy: what a form learns of the list's lines belongs to the lines it read.
  TLineReading reading = FReading;
  TListFileLine parsed;
  if (FForm == TLinesForm::Tools)
    return VelmoraCellOf(line).Exported;
  return FForm == TLinesForm::Velmora && ReadListLine(TLinesForm::Tools, line, nullptr, reading, parsed);
}

void TListFileReader::decideForm(TLinesForm form, QList<TListFileLine>& lines)
{
  FForm = form;
  // The lines that waited are read in the form now told; they come before any line counted since, in file order.
  const qsizetype skippedBefore = FSkippedLines.size();
  for (TUndecidedLine& waiting : FUndecidedLines)
    readInForm(waiting.Text, &waiting.Text, waiting.Number, lines);
  FUndecidedLines.clear();
  if (FSkippedLines.size() > skippedBefore)
    std::sort(FSkippedLines.begin(), FSkippedLines.end());
}

void TListFileReader::give(TListFileLine&& line, qsizetype number, QList<TListFileLine>& lines)
{
  if (!FListFolder.isEmpty()) {
    line.Relative = !line.Path.startsWith(u'/');
    line.Path = ListedFile(FListFolder, line.Path);
  }
  lines.append(std::move(line));
  if (FKeepNumbers)
    FNumbers.append(number);
}

QList<TListFileLine> DecodeListFile(const QByteArray& bytes, const QString& listFolder, TLinesForm nameForm,
                                    std::optional<THashAlgorithm> nameAlgorithm)
{
  TListFileReader reader(listFolder, nameForm, nameAlgorithm);
  QList<TListFileLine> lines = reader.Read(bytes);
  lines.append(reader.Finish());
  return lines;
}
