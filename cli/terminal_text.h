// Text measured and cut in terminal columns: a wide character takes two, a combining mark none.
// Widths follow the C library's `wcwidth` under the process's locale (LC_CTYPE), the same table
// the terminal library draws with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace druvo::cli {

// The columns `text` (UTF-8) takes; a character the locale cannot show counts as one ("?").
std::size_t columns(std::string_view text);

// `text` cut at the end to at most `width` columns.
std::string cut(std::string_view text, std::size_t width);

// `text` shortened in the middle to at most `width` columns, the cut marked with `ellipsis`
// ("…" or "..."): a path keeps its beginning and its last folders. Text that fits is unchanged;
// below the ellipsis's own width it is simply cut.
std::string shorten_middle(std::string_view text, std::size_t width, std::string_view ellipsis);

// `text` with every character outside ASCII written as "?": what a terminal without UTF-8 can show.
std::string ascii_only(std::string_view text);

// Whether the locale's character set is UTF-8.
bool locale_is_utf8();

}  // namespace druvo::cli
