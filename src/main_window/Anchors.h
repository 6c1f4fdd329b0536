// Places a child at its designed rectangle and keeps the edges it is anchored to as its parent resizes.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

void PlaceAnchored(QWidget* child, const QRect& designed, int anchors, const QSize& designedParentSize);
