// Parsing TOML that other people wrote (a cloned project's rust-toolchain.toml) or that could have
// been tampered with. The parser recurses per key part and per nesting level, so a document with a
// 40,000-part dotted key overflows the stack; such documents are rejected before it sees them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <toml++/toml.h>

namespace druvo {

// Limits of an accepted document: parts of one key or table header, and arrays and inline tables
// open at once. Real files use a handful of each.
inline constexpr std::size_t TOML_MAX_KEY_PARTS = 64;
inline constexpr std::size_t TOML_MAX_NESTING = 64;

// Whether `text` stays within the limits above. It looks only at the structure outside strings and
// comments; whatever else is wrong with the text is the parser's to find.
bool within_toml_limits(std::string_view text);

// The document, or nothing when the text exceeds the limits or does not parse.
std::optional<toml::table> parse_toml(std::string_view text);

}  // namespace druvo
