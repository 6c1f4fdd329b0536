#include "main_window/ChecksumEdit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <limits>

namespace {

constexpr QChar Ellipsis(0x2026);
// The longest text shown whole.
constexpr qsizetype LongestWhole = 2 * ShownTextEnds + 1;

} // namespace

TChecksumEdit::TChecksumEdit(QWidget* parent) : QLineEdit(parent)
{
  // A pasted text of any length is taken whole, as a checksum field may hold any imported text.
  setMaxLength(std::numeric_limits<int>::max());
  connect(this, &QLineEdit::textEdited, this, &TChecksumEdit::takeEdit);
  // A text set by other means than SetWholeText is whole; a user's edit has been taken by then.
  // The text as it is now: a user's edit is told of after the edit it made was shown.
  connect(this, &QLineEdit::textChanged, this, [this] {
    const QString shown = text();
    FEmpty = shown.isEmpty();
    if (!FShown.isEmpty() && shown != FShown)
      showWhole(shown, cursorPosition());
  });
}

bool TChecksumEdit::shortened() const
{
  return !FShown.isEmpty();
}

QString TChecksumEdit::WholeText() const
{
  return shortened() ? FWhole : text();
}

void TChecksumEdit::SetWholeText(const QString& text)
{
  // Every selection change empties the verify field: a million of them ask no text of it.
  if (text.isEmpty() && FEmpty)
    return;
  const QString whole = WholeText();
  // A field shares its text with the entry it shows: the same string is not compared character by character.
  if ((text.constData() == whole.constData() && text.size() == whole.size()) || text == whole)
    return;
  // A digest wider than the field shows its first digits, as it is read.
  showWhole(text, 0);
}

void TChecksumEdit::showWhole(const QString& whole, qsizetype cursor)
{
  if (whole.size() <= LongestWhole) {
    FWhole.clear();
    FShown.clear();
    setText(whole);
    setCursorPosition(static_cast<int>(cursor));
    return;
  }
  FHead = ShownTextEnds;
  FTail = ShownTextEnds;
  // A character outside the Basic Multilingual Plane is not cut in two.
  if (whole.at(FHead - 1).isHighSurrogate())
    --FHead;
  if (whole.at(whole.size() - FTail).isLowSurrogate())
    --FTail;
  FWhole = whole;
  FShown = whole.first(FHead) + Ellipsis + whole.last(FTail);
  setText(FShown);
  // A cursor in the hidden middle stands behind the ellipsis.
  qsizetype shown = cursor;
  if (cursor >= whole.size() - FTail)
    shown = FHead + 1 + cursor - (whole.size() - FTail);
  else if (cursor > FHead)
    shown = FHead + 1;
  setCursorPosition(static_cast<int>(shown));
}

qsizetype TChecksumEdit::wholePosition(qsizetype shown) const
{
  if (!shortened() || shown <= FHead)
    return shown;
  return FWhole.size() - FTail + (shown - FHead - 1);
}

void TChecksumEdit::replaceWhole(qsizetype from, qsizetype to, const QString& text)
{
  QString whole = WholeText();
  whole.replace(from, to - from, text);
  showWhole(whole, from + text.size());
}

void TChecksumEdit::selectedRange(qsizetype& from, qsizetype& to) const
{
  const qsizetype start = hasSelectedText() ? selectionStart() : cursorPosition();
  from = wholePosition(start);
  to = wholePosition(start + (hasSelectedText() ? selectionLength() : 0));
}

void TChecksumEdit::insertWhole(const QString& text)
{
  qsizetype from = 0;
  qsizetype to = 0;
  selectedRange(from, to);
  replaceWhole(from, to, text);
}

void TChecksumEdit::copyWhole(bool cut)
{
  qsizetype from = 0;
  qsizetype to = 0;
  selectedRange(from, to);
  if (from == to)
    return;
  QGuiApplication::clipboard()->setText(WholeText().mid(from, to - from));
  if (cut)
    replaceWhole(from, to, QString());
}

void TChecksumEdit::takeEdit(const QString& shown)
{
  if (!shortened()) {
    // Typing or a drop that makes a text long.
    if (shown.size() > LongestWhole)
      showWhole(shown, cursorPosition());
    return;
  }
  // The changed part of what is shown: what stands behind the cursor is as it was.
  const QString& before = FShown;
  const qsizetype mostSuffix = std::min(shown.size() - cursorPosition(), before.size());
  qsizetype suffix = 0;
  while (suffix < mostSuffix && shown.at(shown.size() - 1 - suffix) == before.at(before.size() - 1 - suffix))
    ++suffix;
  const qsizetype mostPrefix = std::min(shown.size(), before.size()) - suffix;
  qsizetype prefix = 0;
  while (prefix < mostPrefix && shown.at(prefix) == before.at(prefix))
    ++prefix;
  replaceWhole(wholePosition(prefix), wholePosition(before.size() - suffix),
               shown.mid(prefix, shown.size() - suffix - prefix));
}

void TChecksumEdit::keyPressEvent(QKeyEvent* event)
{
  const bool cut = event->matches(QKeySequence::Cut) && !isReadOnly();
  if (shortened() && (cut || event->matches(QKeySequence::Copy))) {
    copyWhole(cut);
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
    const QString pasted = QGuiApplication::clipboard()->text();
    if (shortened() || pasted.size() > LongestWhole) {
      insertWhole(pasted);
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TChecksumEdit::contextMenuEvent(QContextMenuEvent* event)
{
  const QString pasted = isReadOnly() ? QString() : QGuiApplication::clipboard()->text();
  if (!shortened() && pasted.size() <= LongestWhole) {
    QLineEdit::contextMenuEvent(event);
    return;
  }
  // The standard menu's commands but Undo and Redo, each on the whole text.
  QMenu menu;
  const auto add = [&menu](const QString& caption, QKeySequence::StandardKey key, bool enabled) {
    QAction* action = menu.addAction(caption + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText));
    action->setEnabled(enabled);
    return action;
  };
  if (!isReadOnly())
    connect(add(QStringLiteral("Cu&t"), QKeySequence::Cut, hasSelectedText()), &QAction::triggered, this,
            [this] { copyWhole(true); });
  connect(add(QStringLiteral("&Copy"), QKeySequence::Copy, hasSelectedText()), &QAction::triggered, this,
          [this] { copyWhole(false); });
  if (!isReadOnly()) {
    connect(add(QStringLiteral("&Paste"), QKeySequence::Paste, !pasted.isEmpty()), &QAction::triggered, this,
            [this] { insertWhole(QGuiApplication::clipboard()->text()); });
    connect(add(QStringLiteral("Delete"), QKeySequence::Delete, hasSelectedText()), &QAction::triggered, this,
            [this] { insertWhole(QString()); });
  }
  menu.addSeparator();
  connect(add(QStringLiteral("Select All"), QKeySequence::SelectAll, !text().isEmpty()), &QAction::triggered, this,
          &QLineEdit::selectAll);
  menu.exec(event->globalPos());
}

void TChecksumEdit::mouseReleaseEvent(QMouseEvent* event)
{
  // The middle button pastes the X selection.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && !isReadOnly() && clipboard->supportsSelection()) {
    const QString pasted = clipboard->text(QClipboard::Selection);
    if (shortened() || pasted.size() > LongestWhole) {
      deselect();
      insertWhole(pasted);
      return;
    }
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TChecksumEdit::dropEvent(QDropEvent* event)
{
  const QMimeData* data = event->mimeData();
  if (!isReadOnly() && data != nullptr && data->hasText() && (shortened() || data->text().size() > LongestWhole)) {
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    insertWhole(data->text());
    event->acceptProposedAction();
    return;
  }
  QLineEdit::dropEvent(event);
}
