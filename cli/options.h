// The command word and options of the `druvo` command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scanner.h"

namespace druvo::cli {

enum class Command { Scan, Clean, CleanOld, Help, Unknown };

// The command named by the first argument (none at all is scan).
Command parse_command(const std::vector<std::string>& args);

// The value of the first occurrence of any of `names` that has a following argument; that
// argument is the value even when it begins with "-".
std::optional<std::string> option_value(const std::vector<std::string>& options,
                                        std::initializer_list<std::string_view> names);

// Whether "-n" or "--dry-run" appears anywhere among the options.
bool dry_run(const std::vector<std::string>& options);

// The group a "-g" value names after lower-casing, or nothing (no filter).
std::optional<ArtifactGroup> group_word(std::string_view value);

// A day count: an optional "+", then one or more ASCII digits, no overflow.
std::optional<std::uint64_t> parse_days(std::string_view value);

}  // namespace druvo::cli
