// Software updates. No update framework exists on Linux: `Updater::start` gives nothing there,
// the settings page hides its update rows and the update commands do nothing, as when the
// framework is missing from a macOS bundle.
#pragma once

#include <optional>

namespace druvo {

class Updater {
 public:
  // The updater, or nothing when no update framework can be loaded (always, on Linux).
  static std::optional<Updater> start();

  bool automatic_checks() const { return automatic_; }
  void set_automatic_checks(bool on) { automatic_ = on; }
  void check_now() {}

 private:
  bool automatic_ = false;
};

}  // namespace druvo
