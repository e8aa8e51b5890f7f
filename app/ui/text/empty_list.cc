/*
 * Picks which message a scan list without rows shows, and supplies the no-root wording and the
 * height for each case.
 */
#include "app/ui/text/empty_list.h"

#include "app/logic/names.h"

namespace druvo::ui::empty_list {

Kind kind(bool has_rows, bool measuring, bool has_root) {
  if (has_rows) return Kind::None;
  // Without a root nothing can be found, scanning or not; "tidy" would claim a look that never
  // happened.
  if (!has_root) return Kind::NoRoot;
  // Reached only with a root, so a running scan holds back "tidy" until it ends.
  if (measuring) return Kind::None;
  return Kind::Tidy;
}

std::string no_root_title() {
  return "No folder to scan yet";
}

// Names just the first configured folder and counts the others: three folders give "and 2 more".
std::string no_root_detail(const std::vector<std::filesystem::path>& scan_dirs) {
  if (scan_dirs.empty()) return "Add the folder that holds your projects.";
  std::string first = app::names::display_path(scan_dirs.front());
  if (scan_dirs.size() == 1) return first + " was not found. Add the folder that holds your projects.";
  return first + " and " + std::to_string(scan_dirs.size() - 1) +
         " more were not found. Add the folder that holds your projects.";
}

double height(Kind kind) {
  switch (kind) {
    case Kind::None:
      return 48;
    case Kind::Tidy:
      return 48;
    case Kind::NoRoot:
      return 112;
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return 48;
}

}  // namespace druvo::ui::empty_list
