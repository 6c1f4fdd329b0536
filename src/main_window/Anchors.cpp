#include "main_window/Anchors.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace {

constexpr const char* KeeperProperty = "velmoraAnchorKeeper";

struct TAnchoredChild {
  QWidget* Child;
  QRect Designed;
  int Anchors;
};

// Lives on the parent and moves its anchored children at every resize.
class TAnchorKeeper : public QObject {
public:
  TAnchorKeeper(QWidget* parent, const QSize& designedSize) : QObject(parent), FParent(parent), FDesigned(designedSize)
  {
    parent->installEventFilter(this);
  }

  void Add(QWidget* child, const QRect& designed, int anchors)
  {
    FChildren.push_back({child, designed, anchors});
    place(FChildren.back());
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched == FParent && event->type() == QEvent::Resize) {
      for (const auto& child : FChildren)
        place(child);
    }
    return false;
  }

private:
  void place(const TAnchoredChild& c) const
  {
    const QSize now = FParent->size();
    const int growX = now.width() - FDesigned.width();
    const int growY = now.height() - FDesigned.height();
    QRect r = c.Designed;
    if ((c.Anchors & akRight) && (c.Anchors & akLeft))
      r.setWidth(qMax(0, r.width() + growX));
    else if (c.Anchors & akRight)
      r.moveLeft(r.left() + growX);
    if ((c.Anchors & akBottom) && (c.Anchors & akTop))
      r.setHeight(qMax(0, r.height() + growY));
    else if (c.Anchors & akBottom)
      r.moveTop(r.top() + growY);
    c.Child->setGeometry(r);
  }

  QWidget* FParent;
  QSize FDesigned;
  std::vector<TAnchoredChild> FChildren;
};

} // namespace

void PlaceAnchored(QWidget* child, const QRect& designed, int anchors, const QSize& designedParentSize)
{
  QWidget* parent = child->parentWidget();
  auto* keeper = static_cast<TAnchorKeeper*>(parent->property(KeeperProperty).value<QObject*>());
  if (keeper == nullptr) {
    keeper = new TAnchorKeeper(parent, designedParentSize);
    parent->setProperty(KeeperProperty, QVariant::fromValue<QObject*>(keeper));
  }
  keeper->Add(child, designed, anchors);
}
