#include "core/root_probe.h"

#include <dirent.h>
#include <stdlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "core/text.h"

namespace druvo::root_probe {

namespace fs = std::filesystem;

namespace {

// What the waiting scan and its helpers share; the helpers own it too, so it outlives a scan that
// stopped waiting for them.
struct Shared {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<bool> answered;
  std::size_t left = 0;
};

// The roots whose helper has not come back although its scan gave up on it, by path. One for the
// process, behind its lock: the tray application scans again and again, and one stuck helper per
// root is enough. Never destroyed: a stuck helper may still come back while the process exits.
struct Stuck {
  std::mutex mutex;
  std::set<std::string> roots;
};
Stuck& STUCK() {
  static auto* stuck = new Stuck();
  return *stuck;
}

bool is_stuck(const fs::path& root) {
  std::lock_guard lock(STUCK().mutex);
  return STUCK().roots.count(root.native()) != 0;
}

// What the walk will do first with the root: resolve it, open it and list it.
void look_at(const fs::path& root) {
  if (char* real = ::realpath(root.c_str(), nullptr)) ::free(real);
  if (DIR* dir = ::opendir(root.c_str())) {
    ::readdir(dir);
    ::closedir(dir);
  }
}

}  // namespace

Answers probe(const std::vector<fs::path>& roots, std::chrono::milliseconds patience) {
  auto shared = std::make_shared<Shared>();
  shared->answered.assign(roots.size(), false);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (is_stuck(roots[i])) continue;
    {
      std::lock_guard lock(shared->mutex);
      ++shared->left;
    }
    try {
      std::thread([shared, i, root = roots[i]] {
        look_at(root);
        // Both locks, in the order the scan takes them: the scan either sees the answer or has
        // already noted the root as stuck, which is undone here.
        std::lock_guard stuck_lock(STUCK().mutex);
        STUCK().roots.erase(root.native());
        std::lock_guard lock(shared->mutex);
        shared->answered[i] = true;
        --shared->left;
        shared->done.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to look with: the root is walked as it is, as before there were helpers.
      std::lock_guard lock(shared->mutex);
      shared->answered[i] = true;
      --shared->left;
    }
  }
  {
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, patience, [&] { return shared->left == 0; });
  }
  Answers out;
  std::lock_guard stuck_lock(STUCK().mutex);
  std::lock_guard lock(shared->mutex);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (shared->answered[i]) {
      out.answering.push_back(roots[i]);
    } else {
      out.silent.push_back(roots[i]);
      STUCK().roots.insert(roots[i].native());
    }
  }
  return out;
}

std::string not_answering_line(const fs::path& root) { return "not answering: " + printable(root); }

}  // namespace druvo::root_probe
