/*
 * Pins the texts, groups and sizes that the scanner functions give, mostly through tables of input
 * and expected answer. The values sit on the edges where an answer changes, such as 1023 and 1024
 * bytes, and the enum tests go through the kinds and groups one by one.
 */
#include "core/scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace druvo {
namespace {

TEST(HumanSize, Table) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0B"},
      {1, "1B"},
      {1023, "1023B"},
      {1024, "1.0K"},
      {1280, "1.2K"},  // 1.25: an exact half goes to the even digit
      {1536, "1.5K"},
      {1792, "1.8K"},  // 1.75: an exact half goes to the even digit
      {1126, "1.1K"},  // 1.0996…
      {1048575, "1024.0K"},  // the next unit is chosen on the unrounded quotient
      {1048576, "1.0M"},
      {1073741823, "1024.0M"},
      {1073741824, "1.0G"},
      {3435973837ULL, "3.2G"},
      {1099511627776ULL, "1.0T"},
      {1125899906842624ULL, "1024.0T"},  // no unit above T
      {std::numeric_limits<std::uint64_t>::max(), "16777216.0T"},
  };
  for (const auto& c : cases) EXPECT_EQ(human_size(c.bytes), c.text) << c.bytes;
}

TEST(Kinds, TagsAndGroups) {
  struct Case {
    TargetKind kind;
    const char* tag;
    ArtifactGroup group;
  } cases[] = {
      {TargetKind::Target, "target", ArtifactGroup::Rust},
      {TargetKind::NodeModules, "node_modules", ArtifactGroup::NodeModules},
      {TargetKind::Build, "build", ArtifactGroup::BuildOutput},
      {TargetKind::Cache, "cache", ArtifactGroup::Caches},
      {TargetKind::Toolchain, "toolchain", ArtifactGroup::Toolchains},
      {TargetKind::Simulator, "simulator", ArtifactGroup::Simulators},
      {TargetKind::TmpTarget, "tmp-target", ArtifactGroup::Rust},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tag(c.kind), c.tag);
    EXPECT_EQ(group(c.kind), c.group) << c.tag;
    // The member must agree with the free function it forwards to.
    EXPECT_EQ(TargetDir{.kind = c.kind}.group(), c.group) << c.tag;
  }
}

TEST(Groups, KeysInFixedOrder) {
  const char* keys[] = {"rust", "node_modules", "build_output", "caches", "toolchains", "simulators"};
  // Six is also the length of keys, so the loop cannot read past its end.
  ASSERT_EQ(ALL_GROUPS.size(), 6u);
  for (std::size_t i = 0; i < ALL_GROUPS.size(); ++i) {
    // The enum values double as positions, so reordering ALL_GROUPS or renumbering the enum fails
    // here.
    EXPECT_EQ(static_cast<std::size_t>(ALL_GROUPS[i]), i);
    EXPECT_EQ(key(ALL_GROUPS[i]), keys[i]);
  }
}

// Only the path is given, so this checks the defaults a record has before anything is measured.
TEST(TargetDir, NewTargetIsUnmeasuredWithEpochTime) {
  TargetDir t{.path = "/x/target"};
  EXPECT_EQ(t.size, 0u);
  EXPECT_EQ(t.modified, Timestamp::epoch());
}

}  // namespace
}  // namespace druvo
