// Software updates and the version text. No update framework exists on Linux: `Updater::start`
// gives nothing there, the settings page hides its update rows and the update commands do
// nothing, as when the framework is missing from a macOS bundle.
#pragma once

#include <optional>
#include <string>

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

namespace updater {

// The version shown in the settings header ("v{}"): the build's version, "0.8.0" when the build
// sets none.
std::string bundle_version();
// The rule itself: `version` when it is set and not empty, else "0.8.0".
std::string bundle_version_from(std::optional<std::string> version);

}  // namespace updater
}  // namespace druvo
