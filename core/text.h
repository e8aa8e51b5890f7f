// Text helpers for paths and file contents that may not be valid UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace druvo {

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// `s` with every ill-formed sequence replaced by U+FFFD, as the platform shows such names.
std::string utf8_lossy(std::string_view s);

// A path as it is shown to the user: its bytes, ill-formed UTF-8 replaced by U+FFFD.
inline std::string display(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

// `s` made safe to show on one line of a terminal or a label: control characters (C0, DEL, C1)
// and the bidirectional controls are written as escapes ("\n", "\t", "\r", "\x1b", "\u0085",
// "\u202e"), every byte of an ill-formed UTF-8 sequence as "\xNN" and a backslash as "\\", so a
// name can neither steer the terminal, nor show its characters in another order, nor fake a line
// of output or an escape.
std::string printable(std::string_view s);
inline std::string printable(const std::string& s) { return printable(std::string_view(s)); }
inline std::string printable(const char* s) { return printable(std::string_view(s)); }
// A path as `printable` shows it.
inline std::string printable(const std::filesystem::path& p) { return printable(std::string_view(p.native())); }

// ASCII lower-casing (other bytes unchanged).
std::string ascii_lower(std::string_view s);

// Lower-casing of UTF-8 text for case-insensitive comparisons (ASCII, Latin-1, Greek and Cyrillic
// capitals; other letters are kept as they are). Ill-formed sequences become U+FFFD first.
std::string lower_utf8(std::string_view s);

}  // namespace druvo
