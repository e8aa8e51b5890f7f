#include "app/start/updater.h"

namespace druvo {

std::optional<Updater> Updater::start() {
  // The update framework is a macOS bundle component; Linux gets updates from its package manager.
  return std::nullopt;
}

namespace updater {

std::string bundle_version_from(std::optional<std::string> version) {
  if (!version || version->empty()) return "0.8.0";
  return *version;
}

std::string bundle_version() {
#if defined(DRUVO_VERSION)
  return bundle_version_from(std::string(DRUVO_VERSION));
#else
  return bundle_version_from(std::nullopt);
#endif
}

}  // namespace updater
}  // namespace druvo
