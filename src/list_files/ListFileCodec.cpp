#include "list_files/ListFileCodec.h"

#include "text/CellTexts.h"
#include "text/EscapedUtf8.h"
#include "text/HexDigits.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr QStringConverter::Flags DecoderFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// A zero byte is always U+0000 in UTF-8, so the text can be cut before decoding.
QByteArrayView upToFirstNul(QByteArrayView bytes)
{
  const qsizetype nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.first(nul);
}

QString decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding, bool nulEndsText = true)
{
  QStringDecoder fromUtf16(encoding, DecoderFlags);
  QString text = fromUtf16.decode(bytes.first(bytes.size() & ~qsizetype(1)));
  const qsizetype nul = nulEndsText ? text.indexOf(QChar(u'\0')) : -1;
  if (nul >= 0)
    text.truncate(nul);
  // A lone surrogate in UTF-16 stands for no byte of a name; it is made visible as U+FFFD right away.
  return ShownEscapedText(text);
}

// A line ends at CR, LF or CR LF; behind it at most one CR and then at most one LF are skipped.
template <typename LineHandler>
void forEachLine(QStringView text, LineHandler handleLine)
{
  const qsizetype size = text.size();
  qsizetype start = 0;
  while (start < size) {
    qsizetype end = start;
    while (end < size && text[end] != u'\r' && text[end] != u'\n')
      ++end;
    handleLine(text.sliced(start, end - start));
    if (end < size && text[end] == u'\r')
      ++end;
    if (end < size && text[end] == u'\n')
      ++end;
    start = end;
  }
}

qsizetype digitCount(THashAlgorithm algorithm)
{
  return 2 * qsizetype(AlgorithmInfo(algorithm).DigestBytes);
}

// A tag as the program's table spells it ("SHA256", "BLAKE2b", "BLAKE2b-512"), in its exact case.
constexpr qsizetype LongestTag = 11; // "BLAKE2b-512"

QByteArrayView tagBytes(THashAlgorithm algorithm)
{
  const std::string_view tag = AlgorithmInfo(algorithm).Tag;
  return QByteArrayView(tag.data(), qsizetype(tag.size()));
}

std::optional<THashAlgorithm> algorithmFromTag(QStringView tag)
{
  if (std::any_of(tag.begin(), tag.end(), [](QChar c) { return c.unicode() > 0x7F; }))
    return std::nullopt;
  const QByteArray ascii = tag.toLatin1();
  return AlgorithmFromTag(std::string_view(ascii.constData(), std::size_t(ascii.size())));
}

// The names `openssl dgst` prints before a digest; the other names are the table's tags.
std::optional<THashAlgorithm> algorithmFromOpenSslName(QStringView name)
{
  static constexpr std::pair<QStringView, THashAlgorithm> Names[] = {{u"SHA2-224", THashAlgorithm::SHA224},
                                                                     {u"SHA2-256", THashAlgorithm::SHA256},
                                                                     {u"SHA2-384", THashAlgorithm::SHA384},
                                                                     {u"SHA2-512", THashAlgorithm::SHA512},
                                                                     {u"BLAKE2B-512", THashAlgorithm::BLAKE2b},
                                                                     // OpenSSL 1.1 wrote this one.
                                                                     {u"BLAKE2b512", THashAlgorithm::BLAKE2b}};
  for (const auto& [known, algorithm] : Names) {
    if (name == known)
      return algorithm;
  }
  return algorithmFromTag(name);
}

// sha1sum's escapes: a backslash, a line feed and a carriage return as \\, \n and \r.
std::optional<QString> unescapeSha1sumName(QStringView name)
{
  QString out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (name[i] != u'\\') {
      out += name[i];
      continue;
    }
    if (++i == name.size())
      return std::nullopt;
    switch (name[i].unicode()) {
    case u'\\':
      out += u'\\';
      break;
    case u'n':
      out += u'\n';
      break;
    case u'r':
      out += u'\r';
      break;
    default:
      return std::nullopt;
    }
  }
  return out;
}

// A line of another tool's form as written: its name with escapes still in, and its digits.
struct TToolLine {
  QStringView Name;
  QStringView Digest;
  std::optional<THashAlgorithm> Algorithm;
};

bool isBlank(QChar c)
{
  return c == u' ' || c == u'\t';
}

// "<hex>  <path>" or "<hex> *<path>", the digits as many as some algorithm's digest has (or, in a
// list of BLAKE2b, as any of its sizes has: `b2sum -l`); or "<hex> <path>", with one blank, when the
// list's untagged lines are all written so (Reversed says which the earlier lines were, and learns
// it from the first).
bool parseUntaggedLine(QStringView body, bool anyBlake2bSize, std::optional<bool>& reversed, TToolLine& out)
{
  constexpr qsizetype MostDigits = 128;
  qsizetype digits = 0;
  while (digits < body.size() && digits <= MostDigits && IsHexDigit(body[digits]))
    ++digits;
  const bool digestSize = AlgorithmFromDigitCount(std::size_t(digits)) ||
                          (anyBlake2bSize && digits % 2 == 0 && Blake2bOfBytes(int(digits / 2)));
  if (digits == 0 || digits + 1 >= body.size() || !digestSize || !isBlank(body[digits]))
    return false;
  const QStringView rest = body.sliced(digits + 1);
  // Behind the blank, a second one or a '*' marks the usual form, unless the name would be empty.
  const bool usual = rest.size() > 1 && (rest[0] == u' ' || rest[0] == u'*');
  // As the coreutils checkers read them: once a list has used one blank, a second one starts the name.
  if (!reversed)
    reversed = !usual;
  else if (!*reversed && !usual)
    return false;
  out = {*reversed ? rest : rest.sliced(1), body.first(digits), std::nullopt};
  return true;
}

// "SHA256 (<path>) = <hex>" as coreutils writes it, or "SHA2-256(<path>)= <hex>" as OpenSSL does;
// the blanks around the "=" may be any, as the coreutils checkers read them.
bool parseTaggedLine(QStringView body, TToolLine& out)
{
  // A list of long names is not searched through to the end of each line.
  const qsizetype open = body.first(std::min(body.size(), LongestTag + 2)).indexOf(u'(');
  if (open <= 0)
    return false;
  const bool spaced = body[open - 1] == u' ';
  const std::optional<THashAlgorithm> algorithm =
      spaced ? algorithmFromTag(body.first(open - 1)) : algorithmFromOpenSslName(body.first(open));
  if (!algorithm)
    return false;
  const qsizetype digits = digitCount(*algorithm);
  if (body.size() < open + 1 + digits + 2 || !IsHexDigits(body.last(digits)))
    return false;
  qsizetype close = body.size() - digits - 1;
  while (close > open && isBlank(body[close]))
    --close;
  if (close <= open || body[close] != u'=')
    return false;
  --close;
  while (close > open && isBlank(body[close]))
    --close;
  if (close <= open || body[close] != u')')
    return false;
  out = {body.sliced(open + 1, close - open - 1), body.last(digits), algorithm};
  return true;
}

// A line of another tool's form, its path as written (escapes undone) and its digits in upper case.
// Blanks before the digits or the tag are allowed, as the coreutils checkers allow them.
// A long line's text may be given as Owner, which Line views: its path is then cut out of it in place,
// not copied, and Owner is left empty.
std::optional<TListFileLine> otherToolsLine(QStringView line, bool anyBlake2bSize, std::optional<bool>& reversed,
                                            QString* owner = nullptr)
{
  qsizetype start = 0;
  while (start < line.size() && isBlank(line[start]))
    ++start;
  const bool escaped = line.sliced(start).startsWith(u'\\');
  const QStringView body = line.sliced(escaped ? start + 1 : start);
  TToolLine parsed;
  if (!parseTaggedLine(body, parsed) && !parseUntaggedLine(body, anyBlake2bSize, reversed, parsed))
    return std::nullopt;
  if (parsed.Name.isEmpty())
    return std::nullopt;
  // Upper case, as Generate writes digits; else every entry would read as changed.
  TListFileLine out{QString(), parsed.Digest.toString().toUpper(), parsed.Algorithm};
  if (escaped) {
    std::optional<QString> path = unescapeSha1sumName(parsed.Name);
    if (!path)
      return std::nullopt;
    out.Path = std::move(*path);
  } else if (owner) {
    const qsizetype at = parsed.Name.data() - owner->constData();
    const qsizetype size = parsed.Name.size();
    out.Path = std::move(*owner);
    out.Path.truncate(at + size);
    out.Path.remove(0, at);
  } else {
    out.Path = parsed.Name.toString();
  }
  return out;
}

// The algorithm a cell of the program's own form names by a tag and a colon before its checksum,
// and where the checksum begins.
std::optional<THashAlgorithm> cellAlgorithm(QStringView cell, qsizetype& checksumStart)
{
  const qsizetype colon = cell.first(std::min(cell.size(), LongestTag + 1)).indexOf(u':');
  const std::optional<THashAlgorithm> algorithm = colon > 0 ? algorithmFromTag(cell.first(colon)) : std::nullopt;
  checksumStart = algorithm ? colon + 1 : 0;
  return algorithm;
}

// The other tools' lists name their files relative to the folder they are checked in, which is
// their own. (The program's own lists name them as written.)
void takeRelativeTo(const QString& listFolder, QString& path)
{
  if (path.startsWith(u'/') || listFolder.isEmpty())
    return;
  while (path.startsWith(u"./"))
    path.remove(0, 2);
  path = listFolder + (listFolder.endsWith(u'/') ? QString() : QStringLiteral("/")) + path;
}

// A line of another tool's form, its relative path taken relative to the list's folder.
bool parseToolsLine(QStringView line, QString* owner, const QString& listFolder, bool anyBlake2bSize,
                    std::optional<bool>& reversed, TListFileLine& out)
{
  std::optional<TListFileLine> other = otherToolsLine(line, anyBlake2bSize, reversed, owner);
  if (!other)
    return false;
  takeRelativeTo(listFolder, other->Path);
  out = std::move(*other);
  return true;
}

// A line of the program's own form: the path before the last comma, the checksum behind it. The path
// is cut out of Owner in place as otherToolsLine does.
bool parseVelmoraLine(QStringView line, QString* owner, TListFileLine& out)
{
  // A checksum never holds a comma; file names often do.
  const qsizetype comma = line.lastIndexOf(u',');
  if (comma <= 0)
    return false;
  const QStringView cell = line.sliced(comma + 1);
  qsizetype checksumStart = 0;
  out.Algorithm = cellAlgorithm(cell, checksumStart);
  out.Checksum = cell.sliced(checksumStart).toString();
  if (owner) {
    out.Path = std::move(*owner);
    out.Path.truncate(comma);
  } else {
    out.Path = line.first(comma).toString();
  }
  return true;
}

// A cell that Export writes: a digest (of the tagged algorithm, or of any by its length), nothing
// yet, or a status text. Such a line tells that the list is in the program's own form.
bool isExportedCell(const TListFileLine& line)
{
  if (line.Checksum.isEmpty() || line.Checksum == NotExistsText || line.Checksum == ErrorText)
    return true;
  return line.Algorithm
             ? IsDigestOf(line.Checksum, *line.Algorithm)
             : IsHexDigits(line.Checksum) && AlgorithmFromDigitCount(std::size_t(line.Checksum.size())).has_value();
}

} // namespace

bool ListFileCanHold(const QString& path)
{
  return !path.contains(u'\r') && !path.contains(u'\n') && !path.contains(QChar(u'\0'));
}

bool TListFileWriter::Add(QByteArrayView pathBytes, QStringView checksum, THashAlgorithm algorithm)
{
  if (FForm == TForm::Sum || FForm == TForm::Tag) {
    if (!IsDigestOf(checksum, algorithm))
      return false;
    // The mark of escaped names goes first, before the digits or the tag.
    const bool escaped = pathBytes.contains('\\') || pathBytes.contains('\n') || pathBytes.contains('\r');
    const auto appendName = [this, escaped, pathBytes] {
      if (!escaped) {
        FBytes += pathBytes;
        return;
      }
      for (const char c : pathBytes)
        FBytes += c == '\\' ? QByteArrayView("\\\\") : c == '\n' ? "\\n" : c == '\r' ? "\\r" : QByteArrayView(&c, 1);
    };
    if (escaped)
      FBytes += '\\';
    const QByteArray digits = checksum.toLatin1().toLower();
    if (FForm == TForm::Tag) {
      FBytes.append(tagBytes(algorithm)).append(" (");
      appendName();
      FBytes.append(") = ").append(digits);
    } else {
      FBytes.append(digits).append("  ");
      appendName();
    }
    FBytes += '\n';
    return true;
  }
  if (pathBytes.contains('\r') || pathBytes.contains('\n') || pathBytes.contains('\0'))
    return false;
  // A first name that begins as a byte-order mark would be read back as one, and the list in its
  // encoding: the list gets a UTF-8 mark of its own first.
  if (std::exchange(FFirst, false) &&
      (pathBytes.startsWith("\xEF\xBB\xBF") || pathBytes.startsWith("\xFE\xFF") || pathBytes.startsWith("\xFF\xFE")))
    FBytes += "\xEF\xBB\xBF";
  FBytes += pathBytes;
  FBytes += ',';
  // A SHA-1 cell goes bare, as it always has, unless bare it would read back as another algorithm's.
  qsizetype checksumStart = 0;
  if (algorithm != THashAlgorithm::SHA1 || cellAlgorithm(checksum, checksumStart))
    FBytes.append(tagBytes(algorithm)).append(':');
  FBytes += EncodeEscapedUtf8(checksum);
  FBytes += "\r\n";
  return true;
}

namespace {

QByteArray encodeLines(const QList<TListFileLine>& lines, TListFileWriter::TForm form)
{
  TListFileWriter writer(form);
  for (const TListFileLine& line : lines)
    writer.Add(EncodeEscapedUtf8(line.Path), line.Checksum, line.Algorithm.value_or(THashAlgorithm::SHA1));
  return writer.TakeBytes();
}

} // namespace

QByteArray EncodeListFile(const QList<TListFileLine>& lines)
{
  return encodeLines(lines, TListFileWriter::TForm::Velmora);
}

bool ReadsAsOtherToolsLine(QStringView line)
{
  std::optional<bool> reversed;
  return otherToolsLine(line, false, reversed).has_value();
}

namespace {

// A list's name without its folder, and without the ".txt" that lists are often given behind.
QStringView listNameOf(const QString& fileName, QStringView& name)
{
  name = QStringView(fileName).sliced(fileName.lastIndexOf(u'/') + 1);
  constexpr QStringView Txt = u".txt";
  return name.endsWith(Txt, Qt::CaseInsensitive) ? name.chopped(Txt.size()) : name;
}

} // namespace

TLinesForm ListFormFromName(const QString& fileName)
{
  QStringView name;
  const QStringView base = listNameOf(fileName, name);
  return base.size() > 4 && base.endsWith(u"SUMS", Qt::CaseInsensitive) ? TLinesForm::Tools : TLinesForm::Undecided;
}

bool IsChecksumListName(const QString& fileName)
{
  return ListFormFromName(fileName) == TLinesForm::Tools || AlgorithmFromListName(fileName) ||
         IsTaggedListName(fileName);
}

bool IsOwnListName(const QString& fileName)
{
  return fileName.endsWith(QStringLiteral(".sha1"), Qt::CaseInsensitive);
}

bool IsTaggedListName(const QString& fileName)
{
  return fileName.endsWith(QStringLiteral(".cksum"), Qt::CaseInsensitive);
}

QString ToolListName(THashAlgorithm algorithm)
{
  return QString::fromLatin1(AlgorithmInfo(algorithm).ToolName).chopped(3).toUpper() + QStringLiteral("SUMS");
}

QStringList SidecarPaths(const QString& path)
{
  QStringList sidecars;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    sidecars << path + u'.' + QString::fromLatin1(info.CksumName) << path + u'.' + QString::fromLatin1(info.ToolName);
    if (info.Algorithm == THashAlgorithm::BLAKE2b)
      sidecars << path + QStringLiteral(".b2");
  }
  return sidecars;
}

QString OpenDialogFilter()
{
  QString lists;
  for (const THashAlgorithmInfo& info : AllAlgorithms())
    lists +=
        QStringLiteral("*.%1 *.%2 %3 ")
            .arg(QString::fromLatin1(info.CksumName), QString::fromLatin1(info.ToolName), ToolListName(info.Algorithm));
  return QStringLiteral("SHA1 Files (*.SHA1)|*.SHA1|Checksum lists|") + lists + QStringLiteral("*.b2 *.cksum");
}

QString SaveDialogFilter()
{
  return QStringLiteral("SHA1 Files (*.sha1)|*.sha1|sha1sum files (*.sha1sum)|*.sha1sum");
}

TExportFilters ExportFilters(std::optional<THashAlgorithm> common)
{
  TExportFilters filters{QStringLiteral("SHA1 Files (*.sha1)|*.sha1"), 0, 2};
  if (common) {
    filters.Filter += QStringLiteral("|%1 files (*.%1)|*.%1").arg(QString::fromLatin1(AlgorithmInfo(*common).ToolName));
    filters.SumIndex = 2;
    filters.TagIndex = 3;
  }
  filters.Filter += QStringLiteral("|Tagged checksum files (*.cksum)|*.cksum");
  return filters;
}

QString Sha1sumPrintedName(const QString& name)
{
  if (!name.contains(u'\\') && !name.contains(u'\n') && !name.contains(u'\r'))
    return name;
  QString escaped = name;
  escaped.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'\n', QStringLiteral("\\n"))
      .replace(u'\r', QStringLiteral("\\r"));
  return u'\\' + escaped;
}

QByteArray EncodeSumFile(const QList<TListFileLine>& lines)
{
  return encodeLines(lines, TListFileWriter::TForm::Sum);
}

QByteArray EncodeSha1sumFile(const QList<TListFileLine>& lines)
{
  return EncodeSumFile(lines);
}

QByteArray EncodeTaggedFile(const QList<TListFileLine>& lines)
{
  return encodeLines(lines, TListFileWriter::TForm::Tag);
}

std::optional<THashAlgorithm> AlgorithmFromListName(const QString& fileName)
{
  QStringView name;
  const QStringView base = listNameOf(fileName, name);
  const qsizetype dot = name.lastIndexOf(u'.');
  const QStringView extension = dot < 0 ? QStringView() : name.sliced(dot + 1);
  const auto named = [](QStringView text, std::string_view known) {
    return text.compare(QLatin1String(known.data(), qsizetype(known.size())), Qt::CaseInsensitive) == 0;
  };
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    // Each tool's own list: "sha256sum" gives SHA256SUMS, "b2sum" B2SUMS.
    if (base.endsWith(u's', Qt::CaseInsensitive) && named(base.chopped(1), info.ToolName))
      return info.Algorithm;
    if (dot >= 0 && (named(extension, info.CksumName) || named(extension, info.ToolName)))
      return info.Algorithm;
  }
  if (dot >= 0 && named(extension, "b2"))
    return THashAlgorithm::BLAKE2b;
  return std::nullopt;
}

TLineAlgorithm LineAlgorithmOf(const TListFileLine& line, std::optional<THashAlgorithm> listAlgorithm,
                               THashAlgorithm fallback)
{
  if (line.Algorithm)
    return {*line.Algorithm, std::nullopt};
  const qsizetype digits = line.Checksum.size();
  // Only a digest tells an algorithm: an empty, "ERROR" or "Not exists" cell takes the fallback.
  if (digits == 0 || digits % 2 != 0 || !IsHexDigits(line.Checksum))
    return {fallback, std::nullopt};
  if (listAlgorithm) {
    // The list's name tells the family, and a BLAKE2b list may hold digests of any of its sizes.
    if (IsBlake2b(*listAlgorithm)) {
      if (const std::optional<THashAlgorithm> blake2b = Blake2bOfBytes(int(digits / 2)))
        return {*blake2b, std::nullopt};
    } else if (IsDigestOf(line.Checksum, *listAlgorithm)) {
      return {*listAlgorithm, std::nullopt};
    }
  }
  const std::optional<THashAlgorithm> byLength = AlgorithmFromDigitCount(std::size_t(digits));
  if (!byLength)
    return {fallback, std::nullopt};
  // Bare digits do not tell which tool wrote them (`b2sum` writes every length, `b3sum` SHA-256's):
  // a list that does not say may be of any algorithm of that size.
  const TBareDigitAlgorithms candidates = BareDigitAlgorithms(std::size_t(digits));
  return {*byLength, candidates.Count > 1 ? std::optional(candidates.Algorithms[1]) : std::nullopt};
}

THashAlgorithm LineAlgorithm(const TListFileLine& line, std::optional<THashAlgorithm> listAlgorithm,
                             THashAlgorithm fallback)
{
  return LineAlgorithmOf(line, listAlgorithm, fallback).Algorithm;
}

bool IsDigestOf(QStringView text, THashAlgorithm algorithm)
{
  return text.size() == digitCount(algorithm) && IsHexDigits(text);
}

bool IsSha1Digest(QStringView text)
{
  return IsDigestOf(text, THashAlgorithm::SHA1);
}

QString DecodeListFileText(const QByteArray& bytes)
{
  const QByteArrayView view(bytes);
  if (view.startsWith("\xFF\xFE"))
    return decodeUtf16(view.sliced(2), QStringConverter::Utf16LE);
  if (view.startsWith("\xFE\xFF"))
    return decodeUtf16(view.sliced(2), QStringConverter::Utf16BE);
  // UTF-8 as Linux names are, with a mark or without: a byte that is not stays itself, as an escape.
  return DecodeEscapedUtf8(upToFirstNul(view.startsWith("\xEF\xBB\xBF") ? view.sliced(3) : view));
}

QList<QString> SplitListFileLines(const QString& text)
{
  QList<QString> lines;
  forEachLine(text, [&lines](QStringView line) { lines.append(line.toString()); });
  return lines;
}

TListFileReader::TListFileReader(QString listFolder, TLinesForm nameForm, std::optional<THashAlgorithm> nameAlgorithm)
    : FListFolder(std::move(listFolder)), FNameForm(nameForm),
      FAnyBlake2bSize(nameAlgorithm && IsBlake2b(*nameAlgorithm))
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
  if (FMode == TMode::Utf16LE || FMode == TMode::Utf16BE)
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
  if (FMode == TMode::Utf16LE || FMode == TMode::Utf16BE) {
    forEachLine(decodeUtf16(QByteArrayView(FPending).sliced(2),
                            FMode == TMode::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                            FNulEndsText),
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
  // name theirs, lines that all begin with "#" are its comments.
  if (FForm == TLinesForm::Undecided && !FUndecidedLines.isEmpty()) {
    const bool comments = std::all_of(FUndecidedLines.begin(), FUndecidedLines.end(),
                                      [](const TUndecidedLine& waiting) { return waiting.Comment; });
    decideForm(FNameForm == TLinesForm::Tools && comments ? TLinesForm::Tools : TLinesForm::Velmora, lines);
  }
  FPending = QByteArray();
  FMode = TMode::Ended;
}

bool TListFileReader::decideMode(bool atEnd)
{
  // The byte-order mark, once enough of the file's start is there to tell.
  const QByteArrayView start(FPending);
  const auto startsAs = [&start, atEnd](QByteArrayView mark) {
    return start.startsWith(mark) || (!atEnd && mark.startsWith(start));
  };
  if (start.startsWith("\xFF\xFE"))
    FMode = TMode::Utf16LE;
  else if (start.startsWith("\xFE\xFF"))
    FMode = TMode::Utf16BE;
  else if (start.startsWith("\xEF\xBB\xBF"))
    // A UTF-8 list reads the same behind its mark as without one.
    FPending.remove(0, 3);
  else if (startsAs("\xFF\xFE") || startsAs("\xFE\xFF") || startsAs("\xEF\xBB\xBF"))
    return false;
  if (FMode == TMode::Start)
    FMode = TMode::Utf8Escaped;
  return true;
}

void TListFileReader::readLines(bool atEnd, QList<TListFileLine>& lines)
{
  // As forEachLine: a line ends at CR, LF or CR LF. A CR that ends the bytes so far waits for the
  // next byte, which may be its LF.
  const char* const data = FPending.constData();
  const qsizetype size = FPending.size();
  qsizetype start = 0;
  qsizetype scanned = std::min(FScanned, size);
  FScanned = 0;
  while (start < size) {
    qsizetype end = std::max(start, std::exchange(scanned, 0));
    while (end < size && data[end] != '\r' && data[end] != '\n')
      ++end;
    if (!atEnd && (end == size || (data[end] == '\r' && end + 1 == size))) {
      // A very long line is not searched again from its start with every block.
      FScanned = end - start;
      break;
    }
    addLine(QByteArrayView(data + start, end - start), lines);
    if (end < size && data[end] == '\r')
      ++end;
    if (end < size && data[end] == '\n')
      ++end;
    start = end;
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

void TListFileReader::addText(QStringView line, QString* owner, QList<TListFileLine>& lines)
{
  ++FLineNumber;
  // Blank lines are meant to be skipped; a form feed or a no-break space makes no line blank, as the
  // other checkers read them.
  if (std::all_of(line.begin(), line.end(), isBlank))
    return;
  const bool comment = line.startsWith(u'#');
  // A NUL is part of no name and no checksum: a list read past one has its line improperly formatted.
  if (line.contains(QChar(u'\0'))) {
    FSkippedLines.append(FLineNumber);
    return;
  }
  TListFileLine parsed;
  if (FForm != TLinesForm::Undecided) {
    // In the tools' form a comment is one whatever it holds; in the program's, a path may begin with "#".
    const bool parses = FForm == TLinesForm::Tools
                            ? !comment && parseToolsLine(line, owner, FListFolder, FAnyBlake2bSize, FReversed, parsed)
                            : parseVelmoraLine(line, owner, parsed);
    if (parses)
      give(std::move(parsed), FLineNumber, lines);
    else if (!comment)
      FSkippedLines.append(FLineNumber);
    return;
  }
  // The form is not known yet: the first line in one form decides it. A "#" line of the program's
  // form ("# made by hand, for a and b") waits to see which form follows, and so does any line of
  // the program's form that Export would not write in a list named as the other tools name theirs.
  if (parseToolsLine(line, owner, FListFolder, FAnyBlake2bSize, FReversed, parsed)) {
    decideForm(TLinesForm::Tools, lines);
    give(std::move(parsed), FLineNumber, lines);
  } else if (parseVelmoraLine(line, owner, parsed)) {
    const bool tells = !comment && (FNameForm != TLinesForm::Tools || isExportedCell(parsed));
    if (tells || FUndecidedLines.size() >= MostUndecidedLines) {
      decideForm(TLinesForm::Velmora, lines);
      give(std::move(parsed), FLineNumber, lines);
    } else {
      FUndecidedLines.append({FLineNumber, comment, std::move(parsed)});
    }
  } else if (!comment) {
    FSkippedLines.append(FLineNumber);
  }
}

void TListFileReader::decideForm(TLinesForm form, QList<TListFileLine>& lines)
{
  FForm = form;
  // The lines that waited were the program's lines, or, in a list of the other tools, comments and
  // improperly formatted lines; those come before any line counted since, in file order.
  QList<qsizetype> skipped;
  for (TUndecidedLine& waiting : FUndecidedLines) {
    if (form == TLinesForm::Velmora)
      give(std::move(waiting.Line), waiting.Number, lines);
    else if (!waiting.Comment)
      skipped.append(waiting.Number);
  }
  FUndecidedLines.clear();
  if (!skipped.isEmpty()) {
    skipped.append(FSkippedLines);
    std::sort(skipped.begin(), skipped.end());
    FSkippedLines = std::move(skipped);
  }
}

void TListFileReader::give(TListFileLine&& line, qsizetype number, QList<TListFileLine>& lines)
{
  lines.append(std::move(line));
  if (FKeepNumbers)
    FNumbers.append(number);
}

QList<TListFileLine> DecodeListFile(const QByteArray& bytes, const QString& listFolder)
{
  TListFileReader reader(listFolder);
  QList<TListFileLine> lines = reader.Read(bytes);
  lines.append(reader.Finish());
  return lines;
}
