// Paths compared by their components, the way the platform's path type compares them: repeated
// and trailing separators and "." parts do not count, so "/a//b/" and "/a/b" are the same path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace druvo::app {

// The components of a path: "/" first for an absolute path, then every non-empty part other
// than ".". The views point into the path's own text, which must outlive them.
std::vector<std::string_view> components(const std::filesystem::path& p);

// Whether both paths have the same components.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `p` begins with every component of `prefix` (equal paths included).
bool starts_with(const std::filesystem::path& p, const std::filesystem::path& prefix);

// Whether the last components of `p` are those of the relative `suffix`.
bool ends_with(const std::filesystem::path& p, const std::filesystem::path& suffix);

// The components of `p` after those of `prefix`, joined with "/"; nothing when `p` does not
// start with `prefix`. Equal paths give an empty text.
std::optional<std::string> strip_prefix(const std::filesystem::path& p, const std::filesystem::path& prefix);

}  // namespace druvo::app
