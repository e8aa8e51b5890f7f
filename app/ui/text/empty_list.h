// What the scan list says when it has no rows: still measuring, tidy after a real scan, or a
// first run with no folder to scan, which says so and offers to add one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace druvo::ui::empty_list {

enum class Kind {
  None,    // rows are shown, or the scan is still running: nothing to say yet
  Tidy,    // folders were scanned and nothing was found
  NoRoot,  // no scan root could be read, so nothing was scanned at all
};

Kind kind(bool has_rows, bool measuring, bool has_root);

// Heading and detail of the no-root case: which configured root is missing, or that none is set.
std::string no_root_title();
std::string no_root_detail(const std::vector<std::filesystem::path>& scan_dirs);

// The height the list's document needs for what it says with no rows.
double height(Kind kind);

}  // namespace druvo::ui::empty_list
