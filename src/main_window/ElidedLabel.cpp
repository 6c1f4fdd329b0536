#include "main_window/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

QString TElidedLabel::ShownText() const
{
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void TElidedLabel::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(),
                        foregroundRole());
}

bool TElidedLabel::event(QEvent* event)
{
  if (event->type() != QEvent::ToolTip || !toolTip().isEmpty())
    return QLabel::event(event);
  // The whole text, only when part of it is not drawn.
  if (ShownText() != text())
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
  else
    QToolTip::hideText();
  return true;
}
