#include "list_files/ListFileWriter.h"

#include "text/EscapedUtf8.h"

namespace {

QByteArray encodeLines(const QList<TListFileLine>& lines, TListFileForm form)
{
  TListFileWriter writer(form);
  for (const TListFileLine& line : lines)
    writer.Add(EncodeEscapedUtf8(line.Path), line.Checksum, line.Algorithm.value_or(THashAlgorithm::SHA1));
  return writer.TakeBytes();
}

} // namespace

TListFileWriter::TListFileWriter(TForm form) : FForm(&ListFileFormOf(form))
{
  if (!FForm->Header.isEmpty()) {
    FBytes.append(FForm->Header).append(FForm->LineBreak);
    FHeaderWritten = true;
  }
}

bool TListFileWriter::Add(QByteArrayView pathBytes, QStringView checksum, THashAlgorithm algorithm)
{
  // The tool's form is each algorithm's own tool's.
  const TListFileFormInfo& form = FForm->Form == TListFileForm::Sum ? ListFileFormOf(ToolFormOf(algorithm)) : *FForm;
  const qsizetype before = FBytes.size();
  if (FFirst && !form.Header.isEmpty() && !FHeaderWritten)
    FBytes.append(form.Header).append(form.LineBreak);
  if (!form.WriteLine({pathBytes, checksum, algorithm, FFirst}, FBytes)) {
    FBytes.truncate(before);
    return false;
  }
  FHeaderWritten = FHeaderWritten || !form.Header.isEmpty();
  FFirst = false;
  FBytes += form.LineBreak;
  return true;
}

QByteArray EncodeListFile(const QList<TListFileLine>& lines)
{
  return encodeLines(lines, TListFileForm::Velmora);
}

QByteArray EncodeSumFile(const QList<TListFileLine>& lines)
{
  return encodeLines(lines, TListFileForm::Sum);
}

QByteArray EncodeTaggedFile(const QList<TListFileLine>& lines)
{
  return encodeLines(lines, TListFileForm::Tag);
}
