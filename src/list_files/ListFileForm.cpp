#include "list_files/ListFileForm.h"

#include "list_files/SfvForm.h"
#include "list_files/SumForm.h"
#include "list_files/TaggedForm.h"
#include "list_files/VelmoraForm.h"

#include <algorithm>

namespace {

// No row reads another's lines of the same list form (a test holds it); tagged ones are tried first, as always.
constexpr TListFileFormInfo Forms[] = {
    {TListFileForm::Velmora, TLinesForm::Velmora, ReadVelmoraLine, WriteVelmoraLine, "\r\n"},
    {TListFileForm::Tag, TLinesForm::Tools, ReadTaggedLine, WriteTaggedLine, "\n"},
    {TListFileForm::Sum, TLinesForm::Tools, ReadSumLine, WriteSumLine, "\n"},
    {TListFileForm::Sfv, TLinesForm::Sfv, ReadSfvLine, WriteSfvLine, "\n"},
};

} // namespace

std::span<const TListFileFormInfo> ListFileForms()
{
  return Forms;
}

const TListFileFormInfo& ListFileFormOf(TListFileForm form)
{
  return *std::find_if(std::begin(Forms), std::end(Forms),
                       [form](const TListFileFormInfo& info) { return info.Form == form; });
}

TListFileForm ToolFormOf(THashAlgorithm algorithm)
{
  switch (AlgorithmInfo(algorithm).ToolForm) {
  case TToolListForm::Tagged:
    return TListFileForm::Tag;
  case TToolListForm::Sfv:
    return TListFileForm::Sfv;
  case TToolListForm::Untagged:
    break;
  }
  return TListFileForm::Sum;
}

const TListFileFormInfo* ReadListLine(TLinesForm form, QStringView line, QString* owner, TLineReading& reading,
                                      TListFileLine& out)
{
  for (const TListFileFormInfo& info : Forms) {
    if (info.ReadAs == form && info.ReadLine(line, owner, reading, out))
      return &info;
  }
  return nullptr;
}

bool ReadsAsOtherToolsLine(QStringView line)
{
  TLineReading reading;
  TListFileLine parsed;
  return ReadListLine(TLinesForm::Tools, line, nullptr, reading, parsed) != nullptr;
}
