// Building small file trees for tests in one line: "a/b/" is a folder, "a/c" an empty file,
// "a/l -> ../x" a symbolic link (its target taken as written).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace druvo::testing {

inline void make_tree(const std::filesystem::path& root, std::initializer_list<std::string_view> specs) {
  namespace fs = std::filesystem;
  for (std::string_view spec : specs) {
    if (auto arrow = spec.find(" -> "); arrow != std::string_view::npos) {
      fs::path link = root / std::string(spec.substr(0, arrow));
      fs::create_directories(link.parent_path());
      fs::create_symlink(std::string(spec.substr(arrow + 4)), link);
    } else if (spec.ends_with('/')) {
      fs::create_directories(root / std::string(spec));
    } else {
      write_file(root / std::string(spec));
    }
  }
}

}  // namespace druvo::testing
