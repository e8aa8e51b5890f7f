// Property animations of views. Every animation honours Reduce Motion: with it on, the end
// value is set at once and `done` runs at once, before the call returns.
#pragma once

#include <QVariant>
#include <functional>

#include "app/platform/view.h"

class QObject;

namespace druvo::platform {

enum class Easing { Linear, EaseIn, EaseOut, EaseInOut };

// Animates `property` of `target` from its current value to `to` over `seconds`, replacing any
// animation of the same property still running; `done` runs when it ends (not when replaced).
void animate(QObject* target, const char* property, const QVariant& to, double seconds,
             std::function<void()> done = {}, Easing easing = Easing::EaseInOut);

// The view's alpha to `alpha`.
void fade(View* view, double alpha, double seconds, std::function<void()> done = {});
// The view's frame to `frame`.
void move(View* view, Rect frame, double seconds, std::function<void()> done = {});

// Animations of the target still running (tests, and callers that must not stack them).
int running_animations(QObject* target);

}  // namespace druvo::platform
