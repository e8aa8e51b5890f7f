// Controls that send commands: the borderless button (a title or an image over a transparent
// area) and the slider. Both carry an integer tag and send their command to the one handler
// (commands.h).
#pragma once

#include <QSlider>
#include <optional>
#include <string>

#include "app/platform/symbol.h"
#include "app/platform/view.h"

namespace druvo::platform {

// A borderless button. A click (press and release inside with the left button) sends the
// command with the button's tag; a disabled button sends nothing. The title is drawn centred;
// an image, when set, is drawn centred at its own size.
class Button : public View {
  Q_OBJECT
 public:
  Button(QWidget* parent, Rect frame, std::string command, int tag);

  void set_title(std::optional<AttributedText> title);
  const std::optional<AttributedText>& title() const { return title_; }
  void set_image(std::optional<Image> image);
  const std::string& command() const { return command_; }
  int tag() const { return tag_; }
  void set_tag(int tag) { tag_ = tag; }
  void set_enabled(bool on) { setEnabled(on); }
  bool enabled() const { return isEnabled(); }
  void set_tool_tip(const std::string& text);

  // Sends the command as a click would (keyboard activation, tests).
  void click();

 protected:
  void draw(Canvas& canvas) override;
  bool mouse_down(Point, const Event& event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::string command_;
  int tag_;
  std::optional<AttributedText> title_;
  std::optional<Image> image_;
  bool pressed_ = false;
};

// A horizontal slider over [min, max]. Not continuous: it sends its command once, when the knob
// is released (or moved by a click on the track or the keyboard), with the value in the sender.
// The mouse wheel never moves it: a wheel turn over it scrolls whatever holds it, so a page
// scrolled past the slider cannot change a setting by accident.
class Slider : public QSlider {
  Q_OBJECT
 public:
  Slider(QWidget* parent, Rect frame, double min, double max, double value, std::string command,
         int tag);

  double value_points() const;  // the value in the slider's own units
  void set_value(double value);
  double minimum_value() const { return min_; }
  double maximum_value() const { return max_; }
  int tag() const { return tag_; }
  const std::string& command() const { return command_; }
  // Where the knob's centre sits, in points from the slider's left edge.
  double knob_centre_x() const;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  void commit();

  double min_;
  double max_;
  std::string command_;
  int tag_;
};

}  // namespace druvo::platform
