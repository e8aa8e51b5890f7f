#include "app/platform/animation.h"

#include <QPropertyAnimation>
#include <cmath>

#include "app/platform/appearance.h"

namespace druvo::platform {
namespace {

QEasingCurve curve(Easing easing) {
  switch (easing) {
    case Easing::Linear: return QEasingCurve::Linear;
    case Easing::EaseIn: return QEasingCurve::InQuad;
    case Easing::EaseOut: return QEasingCurve::OutQuad;
    case Easing::EaseInOut: return QEasingCurve::InOutQuad;
  }
  return QEasingCurve::InOutQuad;
}

}  // namespace

void animate(QObject* target, const char* property, const QVariant& to, double seconds,
             std::function<void()> done, Easing easing) {
  // A new animation of the same property takes over from where the old one is.
  for (auto* old : target->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (old->propertyName() == property) {
      old->disconnect();
      old->stop();
      old->deleteLater();
    }
  }
  if (reduce_motion() || seconds <= 0) {
    target->setProperty(property, to);
    if (done) done();
    return;
  }
  auto* animation = new QPropertyAnimation(target, property, target);
  animation->setDuration(int(std::lround(seconds * 1000)));
  animation->setEndValue(to);
  animation->setEasingCurve(curve(easing));
  if (done) QObject::connect(animation, &QPropertyAnimation::finished, target, std::move(done));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void fade(View* view, double alpha, double seconds, std::function<void()> done) {
  animate(view, "alpha", alpha, seconds, std::move(done));
}

void move(View* view, Rect frame, double seconds, std::function<void()> done) {
  animate(view, "frameRect", QRectF(frame.x, frame.y, frame.width, frame.height), seconds, std::move(done));
}

int running_animations(QObject* target) {
  int count = 0;
  for (auto* a : target->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (a->state() == QAbstractAnimation::Running) ++count;
  }
  return count;
}

}  // namespace druvo::platform
