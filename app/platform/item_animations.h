// The animations running on one view (animation.h), owned by the view so that they stop when
// it goes. Private to the platform layer.
#pragma once

#include <QVariantAnimation>
#include <string>
#include <utility>
#include <vector>

namespace druvo::platform {

struct ItemAnimations {
  std::vector<std::pair<std::string, QVariantAnimation*>> running;

  ~ItemAnimations() {
    for (auto& [name, a] : running) {
      a->disconnect();
      a->stop();
      delete a;
    }
  }
};

}  // namespace druvo::platform
