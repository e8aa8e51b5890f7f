// The keep marker: a file named ".druvokeep" in a folder keeps that folder, and every folder
// below it, out of what is offered for removal.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace druvo {

inline constexpr const char* KEEP_MARKER = ".druvokeep";

// Answers whether a candidate is marked, remembering each folder's answer for the scan: the
// candidates of one project share their ancestors.
class KeepMarkers {
 public:
  // Whether `candidate` or a folder above it, up to and including `top`, holds the marker. When
  // `top` is nothing or does not enclose `candidate`, only the candidate itself is looked at.
  bool marked(const std::filesystem::path& candidate, const std::optional<std::filesystem::path>& top);

  // Whether `dir` holds the marker, as the caller saw a moment ago (a complete listing of it).
  void note(const std::filesystem::path& dir, bool held) { memo_.emplace(dir.native(), held); }

 private:
  bool holds_marker(const std::filesystem::path& dir);
  std::unordered_map<std::string, bool> memo_;
};

}  // namespace druvo
