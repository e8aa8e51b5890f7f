#include "app/start/updater.h"

namespace druvo {

std::optional<Updater> Updater::start() {
  // The update framework is a macOS bundle component; Linux gets updates from its package manager.
  return std::nullopt;
}

}  // namespace druvo
