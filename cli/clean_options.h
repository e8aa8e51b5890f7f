// The options of the removing commands, read strictly. `scan` may shrug off a stray word, but a
// removing command that misreads an option removes more than was asked, so every argument has to
// be an option word or its value, and a slip ends the run before anything is looked at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/scanner.h"

namespace druvo::cli {

struct CleanOptions {
  bool help = false;
  bool dry_run = false;
  std::optional<ArtifactGroup> group;
  std::optional<std::uint64_t> days;  // clean-old only; at least 1
  bool ignore_unknown_keys = false;   // clean even when config.toml holds keys no setting reads
  bool interactive = false;           // "-i": the user picks the folders in a full-screen list
};

// Why a removing command will not start.
struct OptionSlip {
  std::string message;     // lines for standard error, each ending in a line feed
  bool show_help = false;  // the help text follows on standard output
};

// The option that lets a removing command go on when config.toml holds unknown keys.
inline constexpr std::string_view IGNORE_UNKNOWN_KEYS = "--ignore-unknown-keys";

// The group words "-g" takes, for the line that follows an unknown one.
extern const std::string_view GROUP_WORDS;

// Reads the options after "clean" (`takes_days` false) or "clean-old" (true). "-h" or "--help"
// anywhere asks for help; otherwise the first slip, in argument order, is the answer. An option
// given twice must be valid both times and mean the same both times ("-g node -g node_modules"):
// with two different values (an alias's "-d 3" and the user's "-d 30") neither can be assumed.
std::variant<CleanOptions, OptionSlip> read_clean_options(const std::vector<std::string>& options, bool takes_days);

}  // namespace druvo::cli
