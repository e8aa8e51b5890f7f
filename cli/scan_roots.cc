/*
 * Turns the configured roots into paths by their text alone, in the order given. No folder is
 * looked up, so missing folders and duplicates pass through.
 */
#include "cli/scan_roots.h"

#include <string_view>

#include "core/text.h"

namespace druvo::cli {

namespace fs = std::filesystem;

std::vector<fs::path> usable_scan_roots(const std::vector<fs::path>& dirs, const std::optional<fs::path>& home,
                                        std::ostream& err) {
  std::vector<fs::path> usable;
  for (const fs::path& dir : dirs) {
    std::string_view text = dir.native();
    if (dir.is_absolute()) {
      usable.push_back(dir);
    } else if (text == "~" || text.starts_with("~/")) {
      // With home "/home/u", "~/Develop" leaves "Develop" and gives "/home/u/Develop".
      std::string_view rest = text.substr(1);
      // "~//x" is still below the home folder, not the absolute "/x".
      while (rest.starts_with('/')) rest.remove_prefix(1);
      if (home) {
        // Joining an empty rest would end the path in a slash, so "~" yields the home folder
        // itself.
        usable.push_back(rest.empty() ? *home : *home / rest);
      } else {
        err << "druvo: skipping scan root \"" << printable(dir) << "\": there is no home folder\n";
      }
    } else {
      err << "druvo: skipping relative scan root \"" << printable(dir)
          << "\": write it as an absolute path or start it with ~/\n";
    }
  }
  return usable;
}

}  // namespace druvo::cli
