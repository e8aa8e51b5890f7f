// The words and figures of the clean page, worked out from a progress: the strip line, the
// bytes still to free, the path line and the stop button's title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/logic/state.h"

namespace druvo::ui::clean_text {

// Saturating sum over the items of what each has still to give back (size minus freed, at
// least 0).
std::uint64_t still_to_free(const app::CleanProgress& progress);
// Sum of all item sizes, saturating.
std::uint64_t total_size(const app::CleanProgress& progress);
// Items being removed now.
std::size_t removing_count(const app::CleanProgress& progress);
bool all_finished(const app::CleanProgress& progress);

// The strip's line: "Nothing to remove", "Stopped — {n} left in place", "All {n} targets clear"
// or "{size} of crust left".
std::string strip_line(const app::CleanProgress& progress);

// The disk header's caption: "{size} freed so far" while anything is unfinished, "{size} freed"
// after.
std::string freed_caption(const app::CleanProgress& progress);

// A path shown in one line: more than 44 characters become "…" and the last 43.
std::string shortened(const std::string& path);

// The path line: the shortened path, "{path}  +{n} more" while several targets are being
// removed, "…" without a path.
std::string path_line(const std::optional<std::string>& display_path, std::size_t removing);

// The stop button's title for the STOP_AFTER flag and the number of targets being removed.
std::string stop_title(bool stop_after, std::size_t removing);

}  // namespace druvo::ui::clean_text
