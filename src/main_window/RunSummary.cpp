// After a Generate run: the counts of what it found, each a link to its entries, and F3 / Shift+F3
// to step through the entries that need a look.
#include "checksum_list/Verdict.h"
#include "main_window/ChecksumListView.h"
#include "main_window/SHA1Forms.h"

#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

// The verdicts, and after Verify Folder one more: a gone file found under another name.
enum class TOutcome { Unchanged, Changed, NotFound, Unreadable, New, Moved };

struct TOutcomeName {
  TOutcome Outcome;
  const char* Link;
  const char* Words;
};

constexpr std::array<TOutcomeName, 6> OutcomeNames = {{
    {TOutcome::Unchanged, "unchanged", "unchanged"},
    {TOutcome::Changed, "changed", "changed"},
    {TOutcome::NotFound, "not-found", "not found"},
    {TOutcome::Unreadable, "unreadable", "unreadable"},
    {TOutcome::New, "new", "new"},
    {TOutcome::Moved, "moved", "moved"},
}};

// An entry's count in the summary: moved ones are those Verify Folder found.
std::optional<TOutcome> outcomeOf(const TChecksumEntry& entry, const std::unordered_set<const TChecksumEntry*>& moved)
{
  const std::optional<TVerdict> verdict = EntryVerdict(entry);
  if (!verdict)
    return std::nullopt;
  // The verdicts lead the outcomes, in their order.
  return moved.contains(&entry) ? TOutcome::Moved : static_cast<TOutcome>(*verdict);
}

} // namespace

void TSHA1Form::showRunSummary(const std::vector<TEntryRef>& results, bool verified)
{
  // Only what the run itself found: an entry a nested Import added holds the list's checksum as
  // both its reference and its current one, and would count as unchanged without being hashed.
  TRunCounts counts;
  FSummaryRows.clear();
  for (const TEntryRef& entry : results) {
    const int row = FListModel->RowOf(entry.get());
    if (const auto outcome = row >= 0 ? outcomeOf(*entry, FMovedEntries) : std::nullopt) {
      if (*outcome == TOutcome::Moved)
        counts.AddMoved();
      else
        counts.Add(static_cast<TVerdict>(*outcome));
      FSummaryRows.push_back(row);
    }
  }
  const int total = static_cast<int>(FSummaryRows.size());
  if (total == 0)
    return;

  const QLocale english(QLocale::English, QLocale::UnitedStates);
  QString text = english.toString(total) + (total == 1 ? QStringLiteral(" file: ") : QStringLiteral(" files: "));
  for (std::size_t i = 0; i < OutcomeNames.size(); ++i) {
    const TOutcomeName& name = OutcomeNames[i];
    const int count =
        int(name.Outcome == TOutcome::Moved ? counts.Moved() : counts.Count(static_cast<TVerdict>(name.Outcome)));
    // Entries without a reference are told of only when there are some; after Verify Folder, always,
    // as are the moved ones: none of either says the folder is as its list says.
    if (!verified && (name.Outcome == TOutcome::New || name.Outcome == TOutcome::Moved) && count == 0)
      continue;
    const QString words = english.toString(count) + u' ' + QLatin1StringView(name.Words);
    if (i > 0)
      text += QStringLiteral(", ");
    text += count == 0
                ? words
                : QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1StringView(name.Link), words.toHtmlEscaped());
  }
  FSummaryOfVerify = verified;
  RunSummaryLabel->setText(text);
  RunSummaryLabel->show();
}

void TSHA1Form::hideRunSummary()
{
  RunSummaryLabel->hide();
  FSummaryRows = std::vector<int>();
  FMovedEntries.clear();
  FSummaryOfVerify = false;
}

void TSHA1Form::selectOutcome(const QString& outcome)
{
  const auto name = std::find_if(OutcomeNames.begin(), OutcomeNames.end(),
                                 [&outcome](const TOutcomeName& n) { return outcome == QLatin1StringView(n.Link); });
  if (name == OutcomeNames.end())
    return;
  std::vector<int> rows;
  for (const int row : FSummaryRows) {
    if (outcomeOf(*FListModel->Entry(row), FMovedEntries) == name->Outcome)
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
    if (isMarked(*FListModel->Entry(row))) {
      ListView->SelectExactly({row});
      return;
    }
  }
}

bool TSHA1Form::isMarked(const TChecksumEntry& entry) const
{
  const std::optional<TVerdict> verdict = EntryVerdict(entry);
  if (!verdict)
    return false;
  return IsTrouble(*verdict) || (FSummaryOfVerify && (*verdict == TVerdict::New || FMovedEntries.contains(&entry)));
}

void TSHA1Form::NextMarkActionClick(QObject*)
{
  moveToMarked(true);
}

void TSHA1Form::PreviousMarkActionClick(QObject*)
{
  moveToMarked(false);
}
