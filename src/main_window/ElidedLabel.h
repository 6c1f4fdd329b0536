// A label of one line that shortens its text by an ellipsis in its middle where the text is wider
// than the label, keeping what it begins and ends with, and then shows it whole as its tool tip. A
// plain label cuts the text off at its edge, within a word.
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel {
public:
  using QLabel::QLabel;

  // What the label draws of its text in its width now.
  QString ShownText() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};
