/*
 * Settles the version text: the DRUVO_VERSION macro when the build defines it with some text, else
 * a fixed fallback.
 */
#include "app/ui/text/version_text.h"

namespace druvo::ui::version_text {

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

}  // namespace druvo::ui::version_text
