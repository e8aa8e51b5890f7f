// The picker for terminals that cannot move their cursor (TERM=dumb, an editor's shell buffer):
// the measured list printed once with numbers, in plain characters, and one question answered
// with the numbers of the folders to remove.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/picker_list.h"

namespace druvo::cli {

// The list's targets in the order shown, numbered from 1, under the scan's group headings;
// folders in `marked` carry a "*". Returns the entries in number order.
std::vector<std::size_t> print_numbered(std::ostream& out, const PickerList& list, const std::vector<bool>& marked);

// The numbers an answer names, 0-based and in the order given, each once: "3", "3-5" (or "5-3"),
// "a" or "all" for every folder, separated by spaces or commas. An empty answer names none. Or
// what is wrong with the answer ("not a number: x", "no folder 9: the numbers go from 1 to 7").
std::variant<std::vector<std::size_t>, std::string> parse_numbers(std::string_view answer, std::size_t count);

}  // namespace druvo::cli
