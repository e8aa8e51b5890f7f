/*
 * Reads the command word and the option values out of plain argument strings, with no state
 * between calls. Input that is not accepted comes back as `Unknown` or an empty optional without a
 * message, so telling the user is left to the caller.
 */
#include "cli/options.h"

#include <algorithm>

#include "core/text.h"

namespace druvo::cli {

Command parse_command(const std::vector<std::string>& args) {
  if (args.empty()) return Command::Scan;
  const std::string& w = args[0];
  if (w == "scan" || w == "s") return Command::Scan;
  if (w == "clean" || w == "c") return Command::Clean;
  if (w == "clean-old" || w == "co") return Command::CleanOld;
  if (w == "help" || w == "-h" || w == "--help") return Command::Help;
  return Command::Unknown;
}

std::optional<std::string> option_value(const std::vector<std::string>& options,
                                        std::initializer_list<std::string_view> names) {
  // Written as `i + 1 < size()` because `size() - 1` would wrap around on an empty list.
  for (std::size_t i = 0; i + 1 < options.size(); ++i) {
    if (std::find(names.begin(), names.end(), options[i]) != names.end()) return options[i + 1];
  }
  return std::nullopt;
}

bool dry_run(const std::vector<std::string>& options) {
  return std::any_of(options.begin(), options.end(),
                     [](const std::string& o) { return o == "-n" || o == "--dry-run"; });
}

std::optional<ArtifactGroup> group_word(std::string_view value) {
  // Lower-casing Unicode text never turns a non-ASCII letter into one of these ASCII words.
  std::string v = ascii_lower(value);
  if (v == "r" || v == "rust") return ArtifactGroup::Rust;
  if (v == "n" || v == "node" || v == "node_modules") return ArtifactGroup::NodeModules;
  if (v == "b" || v == "build") return ArtifactGroup::BuildOutput;
  if (v == "cache" || v == "caches") return ArtifactGroup::Caches;
  if (v == "t" || v == "toolchain" || v == "toolchains") return ArtifactGroup::Toolchains;
  if (v == "sim" || v == "simulator" || v == "simulators") return ArtifactGroup::Simulators;
  return std::nullopt;
}

std::optional<std::uint64_t> parse_days(std::string_view value) {
  // One sign at most is dropped, so "++3" still has a "+" when the digit check below meets it.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic wraps silently. With n =
    // 1844674407370955161, d = 5 passes and gives the largest value, while d = 6 is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace druvo::cli
