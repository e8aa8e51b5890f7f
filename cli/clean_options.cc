/*
 * Turns the words typed after a clean command into CleanOptions, or into an OptionSlip with the
 * message to show. The words are read left to right and the first mistake ends the reading. Typed
 * words pass through printable() before they enter a message.
 */
#include "cli/clean_options.h"

#include <algorithm>

#include "cli/options.h"
#include "core/text.h"

namespace druvo::cli {

const std::string_view GROUP_WORDS =
    "Groups: r, rust, n, node, node_modules, b, build, cache, caches, t, toolchain, toolchains, sim, simulator, "
    "simulators\n";

namespace {

const char* DAYS_NOT_A_NUMBER = "Error: --days must be a whole number of days >= 1\n";

bool is_help(const std::string& a) { return a == "-h" || a == "--help"; }

std::string conflict(const std::string& first, const std::string& second) {
  return "Conflicting options: " + printable(first) + " and " + printable(second) + "\n";
}

}  // namespace

std::variant<CleanOptions, OptionSlip> read_clean_options(const std::vector<std::string>& options, bool takes_days) {
  CleanOptions read;
  std::string group_given, days_given;  // the first occurrence as typed, for a conflict's message
  // Looked for before anything else, so help wins over any mistake in the other words, even where
  // it stands as a value, as in "-g --help".
  if (std::any_of(options.begin(), options.end(), is_help)) {
    read.help = true;
    return read;
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& word = options[i];
    const bool has_value = i + 1 < options.size();
    if (word == "-n" || word == "--dry-run") {
      read.dry_run = true;
    } else if (word == "-i" || word == "--interactive") {
      read.interactive = true;
    } else if (word == IGNORE_UNKNOWN_KEYS) {
      read.ignore_unknown_keys = true;
    } else if (word == "-g" || word == "--group") {
      if (!has_value) return OptionSlip{"Missing group after " + printable(word) + "\n" + std::string(GROUP_WORDS)};
      // Takes the next word whatever it looks like: in "-g -n" the "-n" is read as a group, not as
      // a dry run.
      const std::string& value = options[++i];
      std::optional<ArtifactGroup> group = group_word(value);
      if (!group) return OptionSlip{"Unknown group: " + printable(value) + "\n" + std::string(GROUP_WORDS)};
      // Groups are compared by meaning, not spelling, so two words for the same group may be given
      // together; only different groups conflict.
      if (read.group && *read.group != *group) return OptionSlip{conflict(group_given, word + " " + value)};
      if (!read.group) group_given = word + " " + value;
      read.group = group;
    } else if ((word == "-d" || word == "--days") && takes_days) {
      if (!has_value) return OptionSlip{DAYS_NOT_A_NUMBER};
      const std::string& value = options[++i];
      std::optional<std::uint64_t> days = parse_days(value);
      if (!days) return OptionSlip{DAYS_NOT_A_NUMBER};
      if (*days == 0) return OptionSlip{"Error: --days must be >= 1\n"};
      // "-d 7 -d 7" passes, while "-d 7 -d 30" is refused with "Conflicting options: -d 7 and -d
      // 30".
      if (read.days && *read.days != *days) return OptionSlip{conflict(days_given, word + " " + value)};
      if (!read.days) days_given = word + " " + value;
      read.days = days;
    } else if (word == "-d" || word == "--days") {
      // "clean" removes every target whatever its age; "clean-old" was surely meant.
      return OptionSlip{"Option " + printable(word) + " is only for clean-old\n", true};
    } else {
      return OptionSlip{"Unknown option: " + printable(word) + "\n", true};
    }
  }
  return read;
}

}  // namespace druvo::cli
