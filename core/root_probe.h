// Scan roots that answer. A root on a network or FUSE file system whose server is gone (or whose
// daemon is stopped) makes every look at it wait, maybe forever, and a scan that waited on it
// would never end. So each root is first looked at (resolved, opened and listed once) on a helper
// thread of its own, and the scan waits for the answers a few seconds at most; it goes on without
// the roots that gave none. A helper that stays blocked is left behind, and nothing ever waits
// for it; while it is blocked, the same root is reported at once, without another helper.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace druvo::root_probe {

// How long a scan waits for its roots to answer.
inline constexpr std::chrono::milliseconds DEFAULT_PATIENCE{3000};

struct Answers {
  std::vector<std::filesystem::path> answering;  // in the order given; a missing root answers too
  std::vector<std::filesystem::path> silent;     // in the order given
};

// Looks at every root at once and sorts them by whether the look ended within `patience`.
Answers probe(const std::vector<std::filesystem::path>& roots, std::chrono::milliseconds patience = DEFAULT_PATIENCE);

// How both programs name a root left out: "not answering: /home/dev/Develop".
std::string not_answering_line(const std::filesystem::path& root);

}  // namespace druvo::root_probe
