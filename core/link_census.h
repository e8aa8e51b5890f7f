// Which files with several names (hard links) a list of targets holds, and how many of each
// file's names lie in each target. Removing targets frees such a file only when its last name
// goes: a pnpm project and its package store each hold one name of every installed file, so
// removing either alone frees none of them and removing both frees them once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "core/found.h"
#include "core/scanner.h"

namespace druvo {

class LinkCensus {
 public:
  // Walks the targets that share bytes with outside (`TargetDir::shared` above 0), when at least
  // two do: files linked between targets can only be among theirs. Never fails; a folder that
  // cannot be read is skipped. Symbolic links are not followed.
  static LinkCensus of(const std::vector<TargetDir>& targets);

  // The bytes of the files whose names lie in more than one target and all among `removed`
  // (paths of targets of the census' list): freed by removing those targets together, and not
  // in any one target's own figure (size less shared).
  std::uint64_t freed_together(const std::vector<std::filesystem::path>& removed) const;

  // Records one name of a file met in `target` (testing seam and the walk's own step).
  void add(const std::filesystem::path& target, const LinkedFile& file);

 private:
  struct File {
    std::uint64_t nlink = 0;
    std::uint64_t bytes = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> names;  // (target, names there)
  };
  std::vector<std::filesystem::path> targets_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, File> files_;
};

}  // namespace druvo
