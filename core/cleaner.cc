#include "core/cleaner.h"

#include <mutex>

#include "core/saturating.h"

namespace druvo {

void CleanResult::add(const TargetDir& target, const Removal& outcome) {
  if (std::holds_alternative<Removed>(outcome)) {
    freed = sat_add(freed, target.size);
    removed += 1;
  } else if (const auto* p = std::get_if<Partial>(&outcome)) {
    freed = sat_add(freed, p->freed);
    failures.emplace_back(target.path, p->message);
  } else {
    failures.emplace_back(target.path, std::get<Failed>(outcome).message);
  }
}

// The deleter arrives with the removal module; until then every target is left in place.
Removal remove_target(const TargetDir&) { return Failed{"removal is not available in this build"}; }

Removal settle(const TargetDir&, const Status& attempt) {
  if (attempt.ok()) return Removed{};
  return Failed{attempt.error()};
}

void remove_targets(const std::vector<TargetDir>& targets, const std::function<void(std::size_t)>& on_start,
                    const std::function<void(std::size_t, Removal)>& on_done,
                    const std::function<bool()>& should_stop) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (should_stop()) return;
    on_start(i);
    on_done(i, remove_target(targets[i]));
  }
}

CleanResult clean_all(const std::vector<TargetDir>& targets) {
  CleanResult result;
  std::mutex mu;
  remove_targets(
      targets, [](std::size_t) {},
      [&](std::size_t i, Removal outcome) {
        std::lock_guard lock(mu);
        result.add(targets[i], outcome);
      },
      [] { return false; });
  return result;
}

CleanResult clean_old(const std::vector<TargetDir>& targets, const VerifiedTimes& verified, Duration max_age) {
  Timestamp now = Timestamp::now();
  std::vector<TargetDir> old;
  for (const TargetDir& t : targets) {
    auto age = verified_age(t, verified, now);
    if (age && *age >= max_age) old.push_back(t);
  }
  return clean_all(old);
}

std::optional<Duration> verified_age(const TargetDir& target, const VerifiedTimes& verified, Timestamp now) {
  auto it = verified.find(target.path);
  if (it == verified.end()) return std::nullopt;
  return elapsed(it->second, now);
}

}  // namespace druvo
