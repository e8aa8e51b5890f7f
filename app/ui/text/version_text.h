// The version the settings page shows in its header ("v{}").
#pragma once

#include <optional>
#include <string>

namespace druvo::ui::version_text {

// The build's version, "0.8.0" when the build sets none.
std::string bundle_version();
// The rule itself: `version` when it is set and not empty, else "0.8.0".
std::string bundle_version_from(std::optional<std::string> version);

}  // namespace druvo::ui::version_text
