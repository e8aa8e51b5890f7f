#include "core/link_census.h"

#include <gtest/gtest.h>

#include "core/sizes.h"
#include "tests/support/linked_projects.h"
#include "tests/support/temp_dir.h"

namespace druvo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

LinkedFile file(std::uint64_t ino, std::uint64_t nlink, std::uint64_t bytes) { return {1, ino, bytes, nlink}; }

TEST(LinkCensus, FreesAFileOnlyWhenEveryNameIsAmongTheRemovedTargets) {
  LinkCensus c;
  c.add("/a", file(1, 3, 100));  // a, b and the store
  c.add("/b", file(1, 3, 100));
  c.add("/s", file(1, 3, 100));
  c.add("/a", file(2, 3, 10));  // a, the store and a name nobody lists
  c.add("/s", file(2, 3, 10));
  c.add("/a", file(3, 2, 1));   // both names inside a: a's own figure has it
  c.add("/a", file(3, 2, 1));
  c.add("/b", file(4, 2, 1000));  // b and the store only
  c.add("/s", file(4, 2, 1000));
  struct Case {
    std::vector<fs::path> removed;
    std::uint64_t freed;
  };
  const Case cases[] = {
      {{"/a"}, 0},
      {{"/a", "/b"}, 0},
      {{"/a", "/s"}, 0},
      {{"/b", "/s"}, 1000},
      {{"/a", "/b", "/s"}, 1100},
      {{}, 0},
      {{"/elsewhere"}, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(c.freed_together(k.removed), k.freed) << k.removed.size();
}

TEST(LinkCensus, ReadsTheTargetsThatShareWithOutside) {
  TempDir tmp("census");
  auto p = testing::make_linked_projects(tmp / "dev");
  std::vector<TargetDir> targets(3);
  targets[0].path = p.a;
  targets[1].path = p.b;
  targets[2].path = p.store;
  scan_sizes(targets, Priority::Utility);
  for (const TargetDir& t : targets) ASSERT_EQ(t.shared, p.linked) << t.path;

  LinkCensus c = LinkCensus::of(targets);
  EXPECT_EQ(c.freed_together({p.a}), 0u);
  EXPECT_EQ(c.freed_together({p.a, p.b}), 0u);
  EXPECT_EQ(c.freed_together({p.a, p.b, p.store}), p.linked);

  // Fewer than two sharing targets: nothing can be linked between them, nothing is read.
  EXPECT_EQ(LinkCensus::of({targets[0]}).freed_together({p.a}), 0u);
}

}  // namespace
}  // namespace druvo
