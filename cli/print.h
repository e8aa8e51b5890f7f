// What the `druvo` program prints: the grouped table, the result line and the unmeasured note.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "core/cleaner.h"
#include "core/scanner.h"
#include "core/timestamp.h"

namespace druvo::cli {

// The heading of a group in the table ("Rust", "Node Modules", ...).
std::string_view heading(ArtifactGroup group);

// One table row: "  {size:>8}  {days:>3}d  [{tag}]  {name}".
void print_row(std::ostream& out, const TargetDir& target, std::uint64_t days, std::string_view name);

// The grouped table of `targets`, ages taken against `now`.
void print_table(std::ostream& out, const std::vector<TargetDir>& targets, Timestamp now);

// "Done: freed …" on `out`, then one "  error: {path}: {message} (partly removed)" line per
// failure on `err` ("(nothing removed)" for a target that is all still there, unless the message
// says so itself: a refusal's "…; nothing was removed").
void print_result(std::ostream& out, std::ostream& err, const CleanResult& result);

// The note about targets whose age is unknown (nothing for 0).
void print_unmeasured(std::ostream& out, std::uint64_t n);

}  // namespace druvo::cli
