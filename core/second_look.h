// The look right before a removal. The guards (core/guards.h) ran when the scan found the
// targets, but a removal can come minutes or hours later: a folder ticked long after the scan,
// the automatic clean, a clean that measured for minutes first. Whatever changed meanwhile (a
// `.druvokeep` added, a file `git add`ed, an exclusion saved, a mount made, the owner changed)
// counts: each target is checked again by every guard immediately before it is removed.
//
// The look reads everything afresh for its one target: the keep marker in the target and in each
// folder above it up to its scan root (or the home folder when it lies under no root), the
// exclusions as given, the owner, the mount points from the target up to its scan root, and the
// git index of every repository the target lies in. It does not walk the target's contents.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/git_tracked.h"
#include "core/guards.h"
#include "core/scanner.h"

namespace druvo {

// How every refusal of a removal ends: the target was left as it was.
inline constexpr std::string_view NOTHING_WAS_REMOVED = "; nothing was removed";

// The message of a target the exclusions now leave out.
inline constexpr const char* EXCLUDED_NOW = "excluded by exclude_dirs; nothing was removed";

// What git says about the folder at a real path (core/git_tracked.h) unless a test stands in
// for it; called from several removal workers at once.
using GitQuestion = std::function<GitAnswer(const std::string& real_path)>;

class SecondLook {
 public:
  // The guards as configured now: the scan roots, home folder, exclusions and user. Git is
  // asked through `places.git` unless `git` stands in for it.
  explicit SecondLook(const GuardPlaces& places, GitQuestion git = {});

  // Why `target` must not be removed now, worded as removal reports its refusals ("marked with
  // .druvokeep; nothing was removed", "holds files tracked by git; nothing was removed", ...);
  // nothing when every guard lets it go. Nothing is remembered between calls, so any number of
  // removal workers may ask at once.
  std::optional<std::string> refusal(const TargetDir& target) const;

 private:
  FreshGuard guard_;
  uid_t user_;
  // By default the look's own `FreshGitAnswers`: an index is read again only when it changed,
  // so a clean of many targets in one repository reads it once. Called from any worker.
  GitQuestion git_;
};

}  // namespace druvo
