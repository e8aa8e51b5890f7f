// The words and figures of the done page, worked out from a clean's summary and last progress.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/logic/state.h"

namespace druvo::ui::done_text {

// How long the run took: "{m}m {s}s" from 90 seconds, else "{s}s" with at least 1.
std::string elapsed_text(Duration elapsed);

// A group's name on its row ("Rust targets", "node_modules", "Build output", ...).
std::string row_text(ArtifactGroup group);

// The bytes the removed groups measured when scanned (saturating).
std::uint64_t scanned_bytes(const app::DoneSummary& summary);

// Whether the scanned bytes `a` and the rise of free space `b` differ by 5 % of the larger or
// more (with `a` above 0), so the page explains why.
bool shows_size_note(std::uint64_t a, std::uint64_t b);
std::string size_note(std::uint64_t a, std::uint64_t b);

// Targets a stopped run never started, and their scanned bytes.
struct Stopped {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};
Stopped stopped(const std::optional<app::CleanProgress>& finished);

// The rows under the captions: one per group, then the left-in-place rows, then the still-there
// row.
std::size_t row_count(const app::DoneSummary& summary, const Stopped& stopped);

// The popover page's height: 126 without a summary, else rows × 34 + 254, 86 more with the size
// note, and 10 + 62 for the buttons.
double popover_height(const std::optional<app::DoneSummary>& summary, const Stopped& stopped);

}  // namespace druvo::ui::done_text
