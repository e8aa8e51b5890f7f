// Animations of views' values (alpha, frame, or a value a view adds). Every animation honours
// Reduce Motion: with it on, the end value is set at once and `done` runs at once, before the
// call returns.
#pragma once

#include <QVariant>
#include <functional>

#include "app/platform/view.h"

namespace druvo::platform {

enum class Easing { Linear, EaseIn, EaseOut, EaseInOut };

// Animates the value `property` of `target` (View::set_value) from its current value to `to`
// over `seconds`, replacing any animation of the same value still running; `done` runs when it
// ends (not when replaced, nor when the view goes first).
void animate(View* target, const char* property, const QVariant& to, double seconds,
             std::function<void()> done = {}, Easing easing = Easing::EaseInOut);

// The view's alpha to `alpha`.
void fade(View* view, double alpha, double seconds, std::function<void()> done = {});
// The view's frame to `frame`.
void move(View* view, Rect frame, double seconds, std::function<void()> done = {});

// Animations of the target still running (tests, and callers that must not stack them).
int running_animations(const View* target);
// The value the running animation of `property` ends at, or nothing when none runs.
QVariant animation_end(const View* target, const char* property);
// The length in milliseconds of the running animation of `property`, or -1 when none runs.
int animation_duration_ms(const View* target, const char* property);

}  // namespace druvo::platform
