/*
 * Turns the progress of a clean into the figures and short texts that describe it. Nothing is
 * stored between calls: the counts and sums are worked out again from the items each time, and the
 * text functions build on them. The strip line, for instance, combines the finished test with the
 * bytes still to free, while the path line and the stop title take the number of items being
 * removed as an argument.
 */
#include "app/ui/text/clean_text.h"

#include <algorithm>

#include "app/ui/text/size_text.h"
#include "core/saturating.h"

namespace druvo::ui::clean_text {

using app::ItemState;

// The subtraction stops at 0 for each item, so one that freed more than its size cannot hide what
// another still holds: sizes 10 and 20 with 15 and 0 freed give 20, not 15.
std::uint64_t still_to_free(const app::CleanProgress& progress) {
  std::uint64_t sum = 0;
  for (const app::CleanItem& item : progress.items) sum = sat_add(sum, sat_sub(item.size, item.freed));
  return sum;
}

std::uint64_t total_size(const app::CleanProgress& progress) {
  std::uint64_t sum = 0;
  for (const app::CleanItem& item : progress.items) sum = sat_add(sum, item.size);
  return sum;
}

std::size_t removing_count(const app::CleanProgress& progress) {
  return std::size_t(std::count_if(progress.items.begin(), progress.items.end(),
                                   [](const app::CleanItem& i) { return i.state == ItemState::Removing; }));
}

// True for an empty list as well, which is why strip_line deals with that case first.
bool all_finished(const app::CleanProgress& progress) {
  return std::all_of(progress.items.begin(), progress.items.end(),
                     [](const app::CleanItem& i) { return app::is_final(i.state); });
}

std::string strip_line(const app::CleanProgress& progress) {
  if (progress.items.empty()) return "Nothing to remove";
  auto left = std::count_if(progress.items.begin(), progress.items.end(),
                            [](const app::CleanItem& i) { return i.state == ItemState::LeftInPlace; });
  bool finished = all_finished(progress);
  if (left > 0 && finished) return "Stopped — " + std::to_string(left) + " left in place";
  std::uint64_t still = still_to_free(progress);
  // Being finished is not enough: 1024 bytes removed plus a 2048-byte item with 1024 freed still
  // leaves 1.0 KB, so the last line is used.
  if (finished && still == 0)
    return progress.total == 1 ? std::string("1 target clear")
                               : "All " + std::to_string(progress.total) + " targets clear";
  return header::scan_size(still) + " of crust left";
}

std::uint64_t cleared_count(const app::CleanProgress& progress) {
  return std::uint64_t(std::count_if(progress.items.begin(), progress.items.end(),
                                     [](const app::CleanItem& i) { return i.state == ItemState::Removed; }));
}

std::string count_line(const app::CleanProgress& progress) {
  return std::to_string(cleared_count(progress)) + " of " + std::to_string(progress.total);
}

std::string freed_caption(const app::CleanProgress& progress) {
  bool finished = all_finished(progress);
  if (progress.freed == 0) return finished ? "Nothing freed" : "Freeing…";
  return header::scan_size(progress.freed) + (finished ? " freed" : " freed so far");
}

std::string shortened(const std::string& path) {
  // Count characters, not bytes: a UTF-8 continuation byte starts no character.
  std::size_t chars = 0;
  for (unsigned char c : path) chars += (c & 0xC0) != 0x80;
  if (chars <= 44) return path;
  // Walks back from the end and counts a character only at its first byte, so the cut never splits
  // one. For 45 two-byte letters (90 bytes) it stops at byte 4 and keeps 43 letters.
  std::size_t keep = 43, at = path.size();
  while (keep > 0 && at > 0) {
    --at;
    if ((static_cast<unsigned char>(path[at]) & 0xC0) != 0x80) --keep;
  }
  return "…" + path.substr(at);
}

std::string path_line(const std::optional<std::string>& display_path, std::size_t removing) {
  if (!display_path || display_path->empty()) return "…";
  std::string line = shortened(*display_path);
  // The path on the line is itself one of those being removed, so 3 gives "+2 more".
  if (removing > 1) line += "  +" + std::to_string(removing - 1) + " more";
  return line;
}

std::string stop_title(bool stop_after, std::size_t removing) {
  if (!stop_after) {
    if (removing <= 1) return "Stop after this target";
    return "Stop after these " + std::to_string(removing) + " targets";
  }
  if (removing == 0) return "Stopping…";
  if (removing == 1) return "Stopping after this target";
  return "Stopping after these " + std::to_string(removing) + " targets";
}

}  // namespace druvo::ui::clean_text
