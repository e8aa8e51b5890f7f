// Targets inside other targets: each is measured in full by itself, and the enclosing target is
// published with the nested targets' bytes taken out, so a list never counts a byte twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace druvo {

// The components of a path as whole names: "/" first for an absolute path, then each name;
// repeated slashes, a trailing slash and "." names (except a leading one) are not components.
// The views point into `p`.
std::vector<std::string_view> path_components(const std::filesystem::path& p);

// The nearest other target whose root encloses target `i`'s root by whole components (/a/b
// encloses /a/b/c, not /a/bc); equal roots never enclose each other. Among equally deep
// enclosing roots the highest index wins.
std::optional<std::size_t> nearest_ancestor(const std::vector<std::filesystem::path>& roots, std::size_t i);
// `nearest_ancestor` of every target at once.
std::vector<std::optional<std::size_t>> nearest_ancestors(const std::vector<std::filesystem::path>& roots);

// The nesting bookkeeping of one measurement. Not thread-safe: the caller guards it.
class Publisher {
 public:
  explicit Publisher(const std::vector<std::filesystem::path>& roots);

  // Records a target's full size; answers the targets that became final, each with its published
  // size: the target itself once all its direct children are recorded, and its parent when this
  // was the parent's last child and the parent is recorded.
  std::vector<std::pair<std::size_t, std::uint64_t>> record(std::size_t target, std::uint64_t size);

  // The recorded size less the recorded sizes of the direct children (never below 0).
  std::uint64_t exclusive(std::size_t target) const;

  const std::optional<std::size_t>& parent(std::size_t target) const { return parent_[target]; }

 private:
  std::vector<std::optional<std::size_t>> parent_;
  std::vector<std::vector<std::size_t>> children_;
  std::vector<std::size_t> remaining_;
  std::vector<std::optional<std::uint64_t>> size_;
};

}  // namespace druvo
