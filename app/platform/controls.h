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
 public:
  Button(View* parent, Rect frame, std::string command, int tag);

  void set_title(std::optional<AttributedText> title);
  const std::optional<AttributedText>& title() const { return title_; }
  void set_image(std::optional<Image> image);
  const std::string& command() const { return command_; }
  int tag() const { return tag_; }
  void set_tag(int tag) { tag_ = tag; }
  void set_enabled(bool on);
  bool enabled() const { return enabled_; }

  // Sends the command as a click would (keyboard activation, tests).
  void click();
  // A key that clicks the button while its surface has the keyboard.
  void set_key_equivalent(QKeySequence key) { key_ = key; }

  // A button that stands for a check box says so, with its state, to assistive technology.
  enum class Check { None, Off, Mixed, On };
  void set_check(Check check) { check_ = check; }
  Check check() const { return check_; }

  // Tab reaches an enabled button; Space and Return press it.
  bool focusable() const override { return enabled_ && !command_.empty(); }
  bool focused_key(QKeyCombination key) override;
  std::string focus_key() const override { return command_ + "#" + std::to_string(tag_); }

 protected:
  void draw(Canvas& canvas) override;
  bool mouse_down(Point, const Event& event) override;
  void mouse_up(Point at, bool left, const Event& event) override;
  bool key_pressed(QKeyCombination key) override;

 private:
  std::string command_;
  int tag_;
  bool enabled_ = true;
  QKeySequence key_;
  Check check_ = Check::None;
  std::optional<AttributedText> title_;
  std::optional<Image> image_;
  bool pressed_ = false;
};

// A horizontal slider over [min, max]. Not continuous: it sends its command once, when the knob
// is released (or moved by a click on the track or the keyboard), with the value in the sender.
// The mouse wheel never moves it: a wheel turn over it scrolls whatever holds it, so a page
// scrolled past the slider cannot change a setting by accident. It is a real slider (something
// a person drags) embedded in the view tree.
class Slider : public View {
 public:
  Slider(View* parent, Rect frame, double min, double max, double value, std::string command, int tag);

  double value_points() const;  // the value in the slider's own units
  void set_value(double value);
  double minimum_value() const { return min_; }
  double maximum_value() const { return max_; }
  int tag() const { return tag_; }
  const std::string& command() const { return command_; }
  // Where the knob's centre sits, in points from the slider's left edge.
  double knob_centre_x() const;
  // The real slider (tests drive it as a person would).
  QSlider* native() const { return slider_; }

  // Tab reaches the slider; its arrow and Page keys then move it (the real slider takes them).
  bool focusable() const override { return true; }
  std::string focus_key() const override { return command_ + "#" + std::to_string(tag_); }

 private:
  void commit();

  QSlider* slider_;
  double min_;
  double max_;
  std::string command_;
  int tag_;
};

}  // namespace druvo::platform
