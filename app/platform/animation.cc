/*
 * Moves a view's named values, such as alpha or frame, to new ones over time with Qt's variant
 * animations. A request first ends the animation the view already has under that name, then either
 * writes the end value at once or starts an animation whose ticks go through View::set_value. Each
 * view carries its own set of name and animation pairs; an entry leaves it when replaced or when
 * finished, and the query functions only read it.
 */
#include "app/platform/animation.h"

#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app/platform/appearance.h"
#include "app/platform/item_animations.h"

namespace druvo::platform {

// Creates the set on first use. The const queries below go through View::animations() instead, so
// asking about a view that never animated allocates nothing.
ItemAnimations& animations_of(View* view) {
  if (!view->animations_) view->animations_ = std::make_unique<ItemAnimations>();
  return *view->animations_;
}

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

// Ends the animation of `name` on the view without running its `done`.
void stop(ItemAnimations& set, std::string_view name) {
  auto it = std::find_if(set.running.begin(), set.running.end(), [&](const auto& p) { return p.first == name; });
  if (it == set.running.end()) return;
  QVariantAnimation* old = it->second;
  set.running.erase(it);
  // Disconnecting first means that no later signal can write the value or run `done`. Deletion is
  // deferred because this may be called from inside one of the animation's own signals.
  old->disconnect();
  old->stop();
  old->deleteLater();
}

}  // namespace

void animate(View* target, const char* property, const QVariant& to, double seconds, std::function<void()> done,
             Easing easing) {
  ItemAnimations& set = animations_of(target);
  // A new animation of the same value takes over from where the old one is.
  stop(set, property);
  if (reduce_motion() || seconds <= 0) {
    target->set_value(property, to);
    if (done) done();
    return;
  }
  auto* animation = new QVariantAnimation;
  animation->setStartValue(target->value(property));
  animation->setEndValue(to);
  animation->setDuration(int(std::lround(seconds * 1000)));
  animation->setEasingCurve(curve(easing));
  // The callbacks outlive this call, so they keep their own copy of the name rather than the
  // caller's pointer.
  std::string name = property;
  QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                   [target, name](const QVariant& v) { target->set_value(name, v); });
  QObject::connect(animation, &QVariantAnimation::finished, animation,
                   [target, name, animation, done = std::move(done)] {
                     // Writes the exact end value, then drops the entry before `done` runs, so
                     // `done` can start another animation of the same value. Nothing touches the
                     // view after `done`.
                     target->set_value(name, animation->endValue());
                     ItemAnimations& s = animations_of(target);
                     std::erase_if(s.running, [&](const auto& p) { return p.second == animation; });
                     animation->disconnect();
                     animation->deleteLater();
                     if (done) done();
                   });
  // The entry must be in the set before start(): 0.0004 seconds rounds to 0 ms, and such an
  // animation finishes inside start(), where the handler above expects to find and erase it.
  set.running.emplace_back(name, animation);
  animation->start();
}

void fade(View* view, double alpha, double seconds, std::function<void()> done) {
  animate(view, "alpha", alpha, seconds, std::move(done));
}

void move(View* view, Rect frame, double seconds, std::function<void()> done) {
  // QVariantAnimation can interpolate QRectF, provided the start value read from the view has the
  // same type.
  animate(view, "frameRect", QRectF(frame.x, frame.y, frame.width, frame.height), seconds, std::move(done));
}

int running_animations(const View* target) {
  const ItemAnimations* set = target->animations();
  if (set == nullptr) return 0;
  return int(std::count_if(set->running.begin(), set->running.end(),
                           [](const auto& p) { return p.second->state() == QAbstractAnimation::Running; }));
}

QVariant animation_end(const View* target, const char* property) {
  const ItemAnimations* set = target->animations();
  if (set == nullptr) return {};
  for (const auto& [name, a] : set->running)
    if (name == property && a->state() == QAbstractAnimation::Running) return a->endValue();
  return {};
}

int animation_duration_ms(const View* target, const char* property) {
  const ItemAnimations* set = target->animations();
  if (set == nullptr) return -1;
  for (const auto& [name, a] : set->running)
    if (name == property && a->state() == QAbstractAnimation::Running) return a->duration();
  return -1;
}

}  // namespace druvo::platform
