// After a Generate run: the counts of what it found, each a link to its entries, and F3 / Shift+F3
// to step through the entries that need a look.
#include "checksum_list/ChecksumListView.h"
#include "main_window/SHA1Forms.h"

#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct TOutcomeName {
  TEntryOutcome Outcome;
  const char* Link;
  const char* Words;
};

constexpr std::array<TOutcomeName, 5> OutcomeNames = {{
    {TEntryOutcome::Unchanged, "unchanged", "unchanged"},
    {TEntryOutcome::Changed, "changed", "changed"},
    {TEntryOutcome::NotFound, "not-found", "not found"},
    {TEntryOutcome::Unreadable, "unreadable", "unreadable"},
    {TEntryOutcome::New, "new", "new"},
}};

} // namespace

void TSHA1Form::showRunSummary()
{
  std::array<int, OutcomeNames.size()> counts{};
  for (int row = 0; row < FListModel->Count(); ++row)
    ++counts[static_cast<std::size_t>(EntryOutcome(*FListModel->Entry(row)))];

  const QLocale english(QLocale::English, QLocale::UnitedStates);
  QString text = english.toString(FListModel->Count()) +
                 (FListModel->Count() == 1 ? QStringLiteral(" file: ") : QStringLiteral(" files: "));
  for (std::size_t i = 0; i < OutcomeNames.size(); ++i) {
    const TOutcomeName& name = OutcomeNames[i];
    const int count = counts[static_cast<std::size_t>(name.Outcome)];
    // Entries without a reference are told of only when there are some.
    if (name.Outcome == TEntryOutcome::New && count == 0)
      continue;
    const QString words = english.toString(count) + u' ' + QLatin1StringView(name.Words);
    if (i > 0)
      text += QStringLiteral(", ");
    text += count == 0
                ? words
                : QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1StringView(name.Link), words.toHtmlEscaped());
  }
  RunSummaryLabel->setText(text);
  RunSummaryLabel->show();
}

void TSHA1Form::selectOutcome(const QString& outcome)
{
  const auto name = std::find_if(OutcomeNames.begin(), OutcomeNames.end(),
                                 [&outcome](const TOutcomeName& n) { return outcome == QLatin1StringView(n.Link); });
  if (name == OutcomeNames.end())
    return;
  std::vector<int> rows;
  for (int row = 0; row < FListModel->Count(); ++row) {
    if (EntryOutcome(*FListModel->Entry(row)) == name->Outcome)
      rows.push_back(row);
  }
  ListView->SelectExactly(rows);
}

void TSHA1Form::moveToMarked(bool forward)
{
  const int count = FListModel->Count();
  if (count == 0)
    return;
  const QModelIndex current = ListView->currentIndex();
  const int from = current.isValid() ? current.row() : (forward ? -1 : count);
  for (int step = 1; step <= count; ++step) {
    const int row = ((from + (forward ? step : -step)) % count + count) % count;
    if (IsMarkedEntry(*FListModel->Entry(row))) {
      ListView->SelectExactly({row});
      return;
    }
  }
}

void TSHA1Form::NextMarkActionClick(QObject*)
{
  moveToMarked(true);
}

void TSHA1Form::PreviousMarkActionClick(QObject*)
{
  moveToMarked(false);
}
