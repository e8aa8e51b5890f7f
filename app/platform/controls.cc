#include "app/platform/controls.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace druvo::platform {

Button::Button(QWidget* parent, Rect frame, std::string command, int tag)
    : View(parent, frame), command_(std::move(command)), tag_(tag) {
  setFocusPolicy(Qt::NoFocus);
}

void Button::set_title(std::optional<AttributedText> title) {
  title_ = std::move(title);
  update();
}

void Button::set_image(std::optional<Image> image) {
  image_ = std::move(image);
  update();
}

void Button::set_tool_tip(const std::string& text) { setToolTip(QString::fromStdString(text)); }

void Button::click() {
  if (isEnabled()) send_for_event(command_, {.tag = tag_}, Event{});
}

void Button::draw(Canvas& canvas) {
  Rect b = bounds();
  if (!isEnabled()) canvas.set_opacity(0.5);
  if (image_ && !image_->empty()) {
    canvas.image(image_->pixels, {(b.width - image_->width) / 2, (b.height - image_->height) / 2,
                                  image_->width, image_->height});
  }
  if (title_ && !title_->text.empty()) {
    QFont font = title_->qfont();
    QFontMetricsF metrics(font);
    double w = text_advance(title_->text, font);
    // Centre the line box; the baseline sits one descent above its bottom.
    double line = metrics.ascent() + metrics.descent();
    double baseline = (b.height - line) / 2 + metrics.descent();
    canvas.text(*title_, {(b.width - w) / 2, baseline});
  }
}

bool Button::mouse_down(Point, const Event& event) {
  if (!isEnabled()) return false;
  pressed_ = !event.right_button;
  return true;
}

void Button::mouseReleaseEvent(QMouseEvent* event) {
  bool was_pressed = std::exchange(pressed_, false);
  if (!was_pressed || event->button() != Qt::LeftButton) return;
  if (!rect().contains(event->position().toPoint())) return;
  Event e{false, bool(event->modifiers() & Qt::ControlModifier)};
  send_for_event(command_, {.tag = tag_}, e);
}

namespace {
// The slider moves in whole steps of its integer range; this many steps per unit keep a
// fractional value (a restored 7.5) where it was.
constexpr double STEPS = 1000;
}  // namespace

Slider::Slider(QWidget* parent, Rect frame, double min, double max, double value,
               std::string command, int tag)
    : QSlider(Qt::Horizontal, parent), min_(min), max_(max), command_(std::move(command)), tag_(tag) {
  setRange(0, int(std::lround((max - min) * STEPS)));
  setSingleStep(int(STEPS));
  setPageStep(int(STEPS));
  setTracking(true);
  set_value(value);
  setFocusPolicy(Qt::NoFocus);
  platform::set_frame(this, frame);
  connect(this, &QSlider::sliderReleased, this, [this] { commit(); });
  // Clicks on the track and keys move the value without a drag; they count as a release.
  connect(this, &QSlider::actionTriggered, this, [this](int) {
    if (!isSliderDown()) QMetaObject::invokeMethod(this, [this] { commit(); }, Qt::QueuedConnection);
  });
}

double Slider::value_points() const { return min_ + value() / STEPS; }

void Slider::set_value(double v) {
  v = std::clamp(v, min_, max_);
  QSignalBlocker quiet(this);
  setValue(int(std::lround((v - min_) * STEPS)));
}

double Slider::knob_centre_x() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  return handle.center().x() + 0.5;
}

void Slider::wheelEvent(QWheelEvent* event) {
  // Ignored, so the event goes on to the scroll view around the slider.
  event->ignore();
}

void Slider::commit() { send(command_, {.tag = tag_, .value = value_points()}); }

}  // namespace druvo::platform
