// A small deterministic random source for the tree generator. The standard distributions are
// implementation-defined, so the same seed could give another tree with another library; this
// uses only integer arithmetic (splitmix64), which gives the same numbers everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace druvo::bench {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // An independent stream for one part of the tree (a project, the caches), so that a part's
  // shape depends only on the seed and its own number, never on what was drawn before it.
  Rng(std::uint64_t seed, std::uint64_t stream) : state_(mix(seed ^ mix(stream + 0x632BE59BD9B4E019ULL))) {}

  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    return mix(state_);
  }

  // A number in [0, n); n must be above 0. The bias of the multiply-shift is below 2^-32 for
  // every n used here, which does not matter for a tree's shape.
  std::uint64_t below(std::uint64_t n) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }

  // A number in [lo, hi].
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + below(hi - lo + 1); }

  // True with probability percent / 100.
  bool percent(unsigned percent) { return below(100) < percent; }

  // A number in [lo, hi) spread evenly over the octaves between them, the way file sizes and
  // folder sizes spread in real trees: as many values between 1 and 2 KiB as between 1 and 2 MiB.
  std::uint64_t spread(std::uint64_t lo, std::uint64_t hi) {
    if (lo == 0) lo = 1;
    if (hi <= lo) return lo;
    unsigned octaves = 0;
    while ((lo << (octaves + 1)) <= hi && octaves < 62) ++octaves;
    std::uint64_t base = lo << below(octaves + 1);
    std::uint64_t value = base + below(base);
    return value < hi ? value : hi - 1;
  }

  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

}  // namespace druvo::bench
