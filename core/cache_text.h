// A fast reader of cache.toml as `format_store` writes it. A general TOML parser builds a node for
// every value, which for a home of tens of thousands of targets costs more than a start of the
// tray application may take; this reader goes through the text once, as written, line by line.
// It accepts only the exact layout the writer produces and declines anything else (other spacing,
// sub-tables, comments, unknown keys, another order), which the general parser then decides.
// Whatever it accepts, it reads exactly as the general parser does.
#pragma once

#include <optional>
#include <string_view>

#include "core/cache.h"

namespace druvo::cache {

// The store of a text in the writer's own layout; nothing when the text is laid out otherwise or
// would not be a valid store (a number beyond TOML's range, a duplicate path, invalid UTF-8).
std::optional<Store> read_written_store(std::string_view text);

}  // namespace druvo::cache
