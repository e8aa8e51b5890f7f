#include "app/platform/timer.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/platform/commands.h"

namespace druvo::platform {
namespace {

int to_msec(double seconds) {
  double ms = std::round(seconds * 1000.0);
  return static_cast<int>(std::clamp(ms, 0.0, double(std::numeric_limits<int>::max())));
}

}  // namespace

Timer::Timer(double seconds, std::string command, std::function<void()> fn, bool repeats)
    : seconds_(seconds),
      command_(std::move(command)),
      fn_(std::move(fn)),
      repeats_(repeats),
      qtimer_(new QTimer) {
  // Animation ticks (1/36 s) need better than the coarse default accuracy.
  qtimer_->setTimerType(Qt::PreciseTimer);
  qtimer_->setSingleShot(!repeats);
  qtimer_->setInterval(to_msec(seconds));
  QObject::connect(qtimer_, &QTimer::timeout, [this] { fire(); });
  qtimer_->start();
}

std::unique_ptr<Timer> Timer::start(double seconds, std::string command, bool repeats) {
  return std::unique_ptr<Timer>(new Timer(seconds, std::move(command), nullptr, repeats));
}

std::unique_ptr<Timer> Timer::start_call(double seconds, std::function<void()> fn, bool repeats) {
  return std::unique_ptr<Timer>(new Timer(seconds, {}, std::move(fn), repeats));
}

Timer::~Timer() {
  *alive_ = false;
  stop();
  // A timer destroyed by its own command is still inside the QTimer's signal; let the event loop
  // delete the QTimer once the signal has returned.
  if (firing_) {
    qtimer_->deleteLater();
  } else {
    delete qtimer_;
  }
}

void Timer::stop() {
  active_ = false;
  qtimer_->stop();
}

void Timer::fire() {
  if (!active_) return;
  if (!repeats_) stop();
  // The command may destroy this timer: run copies, and touch members afterwards only when the
  // timer is still alive.
  std::shared_ptr<bool> alive = alive_;
  firing_ = true;
  if (fn_) {
    auto fn = fn_;
    fn();
  } else {
    std::string command = command_;
    send(command);
  }
  if (*alive) firing_ = false;
}

}  // namespace druvo::platform
