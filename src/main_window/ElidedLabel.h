// A label of one line that ends its text in an ellipsis where the text is wider than the label, and
// then shows it whole as its tool tip. A plain label cuts the text off at its edge, within a word.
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
