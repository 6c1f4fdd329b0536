// An edit field of the checksum panel: it holds a text of any length whole, but lays out only its
// start and end around an ellipsis. A line edit shapes all of its text at every change: a checksum
// text of 50 MB (a list may hold any text behind a path's last comma) froze the window for seconds
// and took gigabytes.
#pragma once

#include "checksum_list/ChecksumListModel.h"

#include <QLineEdit>
#include <QString>

class TChecksumEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit TChecksumEdit(QWidget* parent = nullptr);

  // The whole text; text() is what is shown of it.
  QString WholeText() const;
  // Shows the text from its start, its start and end around an ellipsis when it is long, as the list
  // does. An equal text changes nothing.
  void SetWholeText(const QString& text);

protected:
  // Copy, Cut and Paste, from the keyboard, the context menu, the middle button or a drop, take
  // the whole text: the ellipsis stands for the middle it hides.
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  bool shortened() const;
  // Shows the whole text, shortened when it is long, with the cursor at a position in it.
  void showWhole(const QString& whole, qsizetype cursor);
  // The position in the whole text of a position in what is shown.
  qsizetype wholePosition(qsizetype shown) const;
  // The whole text with From..To replaced by Text, shown again with the cursor behind Text.
  void replaceWhole(qsizetype from, qsizetype to, const QString& text);
  // The part of the whole text that the selection, or else the cursor, stands for.
  void selectedRange(qsizetype& from, qsizetype& to) const;
  void insertWhole(const QString& text);
  void copyWhole(bool cut);
  // An edit the user made in what is shown, made in the whole text.
  void takeEdit(const QString& shown);

  QString FWhole;
  // What is shown of FWhole while it is shortened: its first FHead and last FTail characters.
  QString FShown;
  qsizetype FHead = 0;
  qsizetype FTail = 0;
  // What is shown is empty.
  bool FEmpty = true;
};
