// The configured scan roots as the command line walks them. People write "~/Develop" in TOML as
// they would in a shell, so "~" and "~/…" name the home folder. Any other relative root would
// name a different folder in every working folder, so that the same clean removed different
// things depending on where it was typed: it is skipped instead.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

namespace druvo::cli {

// `dirs` with "~" expanded to `home`; each root left out is named in one line on `err`.
std::vector<std::filesystem::path> usable_scan_roots(const std::vector<std::filesystem::path>& dirs,
                                                     const std::optional<std::filesystem::path>& home,
                                                     std::ostream& err);

}  // namespace druvo::cli
