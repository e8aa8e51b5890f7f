#include "core/mounts.h"

#include <fstream>
#include <vector>


namespace druvo::mounts {

namespace {

// Decodes the kernel's octal escapes of space, tab, newline and backslash.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      auto octal = [](char c) { return c >= '0' && c <= '7'; };
      if (octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
        out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

std::optional<MountInfo> parse_mountinfo_line(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  std::vector<std::string_view> f = fields_of(line);
  // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source.
  if (f.size() < 9) return std::nullopt;
  std::size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  if (dash + 2 >= f.size()) return std::nullopt;
  return MountInfo{unescape(f[3]), unescape(f[4]), unescape(f[dash + 1]), unescape(f[dash + 2])};
}

std::optional<MountInfo> mount_at(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  std::ifstream in("/proc/self/mountinfo");
  std::optional<MountInfo> found;
  for (std::string line; std::getline(in, line);) {
    // The last line for a mount point is the mount on top, the one a path reaches.
    if (auto m = parse_mountinfo_line(line); m && m->mount_point == real.native()) found = std::move(m);
  }
  return found;
}

std::string describe(const std::filesystem::path& path) {
  std::optional<MountInfo> m = mount_at(path);
  if (!m) return "a mount point";
  std::string source = m->source;
  if (!m->root.empty() && m->root != "/") source += ":" + m->root;
  return "the mount point of " + source + " (" + m->fs_type + ")";
}

std::string refusal_text(const std::filesystem::path& path) {
  return "is " + describe(path) + "; nothing was removed";
}

}  // namespace druvo::mounts
