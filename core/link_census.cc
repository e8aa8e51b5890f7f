/*
 * Tells how many bytes come free only when several targets go together. The walk reads each target
 * that shares bytes and hands every linked name it finds to the recording step, which keys files
 * by device and inode and keeps targets as indexes into one list. The query then works from those
 * tables alone, without reading the disk again.
 */
#include "core/link_census.h"

#include <algorithm>
#include <set>

#include "core/dir_reader.h"
#include "core/mounts.h"
#include "core/saturating.h"

namespace druvo {

LinkCensus LinkCensus::of(const std::vector<TargetDir>& targets) {
  LinkCensus census;
  std::vector<const TargetDir*> sharing;
  for (const TargetDir& t : targets)
    if (t.shared > 0) sharing.push_back(&t);
  if (sharing.size() < 2) return census;
  const std::shared_ptr<const mounts::MountTable> table = mounts::system_table();
  for (const TargetDir* t : sharing) {
    std::vector<std::filesystem::path> stack = {t->path};
    bool root = true;
    while (!stack.empty()) {
      std::filesystem::path dir = std::move(stack.back());
      stack.pop_back();
      Found found = sizes::read_dir(dir, root, *table);
      root = false;
      for (const LinkedFile& f : found.linked) census.add(t->path, f);
      for (auto& sub : found.subdirs) stack.push_back(std::move(sub));
    }
  }
  return census;
}

void LinkCensus::add(const std::filesystem::path& target, const LinkedFile& file) {
  // Targets come one after another, so the last one is nearly always the one asked for.
  auto at = !targets_.empty() && targets_.back() == target ? targets_.end() - 1
                                                           : std::find(targets_.begin(), targets_.end(), target);
  // Files keep indexes, not iterators, because growing the list may move its storage.
  if (at == targets_.end()) at = targets_.insert(targets_.end(), target);
  const auto index = static_cast<std::uint32_t>(at - targets_.begin());
  File& f = files_[{file.dev, file.ino}];
  // The link count may change while the walk runs; keeping the largest one seen makes a file
  // harder to count as freed, so the total errs low.
  f.nlink = std::max(f.nlink, file.nlink);
  f.bytes = file.bytes;
  auto names = std::find_if(f.names.begin(), f.names.end(), [&](const auto& n) { return n.first == index; });
  if (names == f.names.end()) names = f.names.insert(f.names.end(), {index, 0});
  ++names->second;
}

std::uint64_t LinkCensus::freed_together(const std::vector<std::filesystem::path>& removed) const {
  std::set<std::filesystem::path> set(removed.begin(), removed.end());
  std::vector<bool> gone(targets_.size());
  for (std::size_t i = 0; i < targets_.size(); ++i) gone[i] = set.count(targets_[i]) > 0;
  std::uint64_t total = 0;
  for (const auto& [id, f] : files_) {
    if (f.names.size() < 2) continue;  // within one target: that target's own figure has it
    std::uint64_t names = 0;
    bool all_gone = true;
    for (const auto& [target, n] : f.names) {
      if (!gone[target]) all_gone = false;
      names = sat_add(names, n);
    }
    // With a link count of 3 and one name each in /a and /s, removing both asks 2 >= 3, which
    // fails: a name elsewhere keeps the bytes.
    if (all_gone && names >= f.nlink) total = sat_add(total, f.bytes);
  }
  return total;
}

}  // namespace druvo
