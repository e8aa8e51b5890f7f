#include "core/second_look.h"

#include <system_error>

#include "core/mounts.h"
#include "core/os_error.h"

namespace druvo {

namespace fs = std::filesystem;

namespace {

std::string refused_for(KeepReason reason, std::string detail = {}) {
  return kept_why(KeptDir{{}, TargetKind::Target, reason, std::move(detail)}) +
         std::string(NOTHING_WAS_REMOVED);
}

// The mount point that holds the target back: the target itself, or a folder on its way up to
// its scan root, named with what is mounted there.
std::string mount_refusal(const TargetDir& target, const fs::path& real, const fs::path& mount) {
  if (mount == target.path || mount == real) return mounts::refusal_text(mount);
  return "lies on " + mount.native() + ", " + mounts::describe(mount) + std::string(NOTHING_WAS_REMOVED);
}

}  // namespace

SecondLook::SecondLook(const GuardPlaces& places, GitQuestion git)
    : guard_(places),
      user_(places.user),
      git_(git ? std::move(git) : GitQuestion([answers = std::make_shared<FreshGitAnswers>(places.git)](
                                                  const std::string& real) { return answers->answer_for(real); })) {}

std::optional<std::string> SecondLook::refusal(const TargetDir& target) const {
  std::error_code ec;
  fs::path real = fs::canonical(target.path, ec);
  // Git and the exclusions are asked about the real folder too; one that cannot be resolved
  // cannot be asked about, and what cannot be checked is not removed.
  if (ec)
    return "could not be checked again: " + os_error_text(ec.value()) + std::string(NOTHING_WAS_REMOVED);

  fs::path mount;
  GuardVerdict verdict = guard_.check(target, real.native(), &mount);
  if (verdict.excluded) return std::string(EXCLUDED_NOW);
  if (verdict.reason == KeepReason::OtherUser) {
    // Named with the owner's uid, as the removal's own ownership check names it.
    TargetDir outside = target;
    outside.under_scan_root = false;
    if (std::optional<std::string> text = ownership_refusal(outside, user_)) return text;
    return refused_for(KeepReason::OtherUser);
  }
  if (verdict.reason == KeepReason::MountPoint) return mount_refusal(target, real, mount);
  if (verdict.reason) return refused_for(*verdict.reason);

  GitAnswer git = git_(real.native());
  switch (git.state) {
    case GitAnswer::State::Untracked:
      return std::nullopt;
    case GitAnswer::State::Tracked:
      return refused_for(KeepReason::GitTracked);
    case GitAnswer::State::Unreadable:
      return refused_for(KeepReason::GitUnreadable, git.why);
  }
  return refused_for(KeepReason::GitUnreadable, "no answer");
}

}  // namespace druvo
