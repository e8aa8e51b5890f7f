#include "app/platform/controls.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

#include "app/platform/host.h"

namespace druvo::platform {

Button::Button(View* parent, Rect frame, std::string command, int tag)
    : View(parent, frame), command_(std::move(command)), tag_(tag) {}

void Button::set_enabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  update();
}

void Button::set_title(std::optional<AttributedText> title) {
  title_ = std::move(title);
  update();
}

void Button::set_image(std::optional<Image> image) {
  image_ = std::move(image);
  update();
}

void Button::click() {
  if (enabled_) send_for_event(command_, {.tag = tag_}, Event{});
}

bool Button::focused_key(QKeyCombination key) {
  if (key.keyboardModifiers() & ~Qt::KeypadModifier) return false;
  switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: click(); return enabled_;
    default: return false;
  }
}

bool Button::key_pressed(QKeyCombination key) {
  if (key_.isEmpty() || key_ != QKeySequence(key)) return false;
  click();
  return true;
}

void Button::draw(Canvas& canvas) {
  Rect b = bounds();
  if (!enabled_) canvas.set_opacity(0.5);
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
  if (!enabled_) return false;
  pressed_ = !event.right_button;
  return true;
}

void Button::mouse_up(Point at, bool left, const Event& event) {
  bool was_pressed = std::exchange(pressed_, false);
  if (!was_pressed || !left) return;
  Rect b = bounds();
  if (at.x < 0 || at.y < 0 || at.x >= std::ceil(b.width) || at.y > std::ceil(b.height)) return;
  send_for_event(command_, {.tag = tag_}, Event{false, event.control});
}

namespace {

// The slider moves in whole steps of its integer range; this many steps per unit keep a
// fractional value (a restored 7.5) where it was.
constexpr double STEPS = 1000;

// The real slider: a wheel turn over it goes on to whatever holds it. A class of its own to Qt
// (Q_OBJECT): assistive technology asks for its interface by class name, and this one answers in
// the slider's units (accessible.cc) before Qt's own slider interface is asked.
class WheelPassingSlider : public QSlider {
  Q_OBJECT

 public:
  WheelPassingSlider() : QSlider(Qt::Horizontal) {}

  double knob_centre_x() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    return handle.center().x() + 0.5;
  }

 protected:
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

}  // namespace

Slider::Slider(View* parent, Rect frame, double min, double max, double value, std::string command, int tag)
    : View(parent, frame), slider_(new WheelPassingSlider), min_(min), max_(max), command_(std::move(command)), tag_(tag) {
  // Assistive technology reads the value in the slider's own units (accessible.cc), not in
  // steps; set before anything else, since the first change may already ask for its interface.
  install_accessibility();
  slider_->setProperty("druvo_steps", STEPS);
  slider_->setProperty("druvo_minimum", min);
  slider_->setRange(0, int(std::lround((max - min) * STEPS)));
  slider_->setSingleStep(int(STEPS));
  slider_->setPageStep(int(STEPS));
  slider_->setTracking(true);
  set_value(value);
  slider_->setFocusPolicy(Qt::NoFocus);
  slider_->resize(int(std::ceil(frame.width)), int(std::ceil(frame.height)));
  embed(slider_);
  QObject::connect(slider_, &QSlider::sliderReleased, slider_, [this] { commit(); });
  // Clicks on the track and keys move the value without a drag; they count as a release.
  QObject::connect(slider_, &QSlider::actionTriggered, slider_, [this](int) {
    if (!slider_->isSliderDown()) QMetaObject::invokeMethod(slider_, [this] { commit(); }, Qt::QueuedConnection);
  });
}

double Slider::value_points() const { return min_ + slider_->value() / STEPS; }

void Slider::set_value(double v) {
  v = std::clamp(v, min_, max_);
  QSignalBlocker quiet(slider_);
  slider_->setValue(int(std::lround((v - min_) * STEPS)));
}

double Slider::knob_centre_x() const { return static_cast<WheelPassingSlider*>(slider_)->knob_centre_x(); }

void Slider::commit() { send(command_, {.tag = tag_, .value = value_points()}); }

}  // namespace druvo::platform

#include "controls.moc"
